// The HUD node: its scene-file body, its editor and its drawing.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "RaceTestDevice.h"
#include "race/RegisterRaceKinds.h"
#include "race/TNode_HUD.h"
#include "scene/SceneTokens.h"
#include "scene/TNode_Desc.h"
#include "scene/TScene.h"
#include "tests/terrain/terra_fixture.h"

namespace {

// Builds a visible element from its centre, size and alpha. The angle and texture stay as
// HudElement constructs them, so a test that needs either sets it afterwards.
HudElement Element(const char* name, float x, float y, float w, float h, int alpha = 255) {
    HudElement e;
    CopyText(e.name, sizeof e.name, name);
    e.x = x;
    e.y = y;
    e.w = w;
    e.h = h;
    e.uLeft = e.vTop = 0.0f;
    e.uRight = e.vBottom = 1.0f;
    e.alpha = alpha;
    e.visible = 1;
    return e;
}

// Loads a body as the scene reader would, with its "End" and a next token
// after it; rest gets what the body left unread.
void LoadBody(TNode_HUD& hud, const std::string& body, std::string* rest = nullptr) {
    std::istringstream in(body + "\nEnd Next");
    hud.Load(in);
    // Load may leave the stream in a failed or end-of-file state. Without this reset the loop
    // below would read nothing, and the rest would look empty although text was left.
    in.clear();
    // The leftover tokens are joined by single blanks, so a test can compare them with "End Next"
    // whatever line breaks the body held.
    std::string tail, tok;
    while (in >> tok) tail += (tail.empty() ? "" : " ") + tok;
    if (rest) *rest = tail;
}

// Writes the fields in the order Load reads them: count, name, centre, size, two pairs of texture
// coordinates, angle, alpha, texture. The name and texture go in as given, so the caller supplies
// their quotes.
std::string OneElementBody(const std::string& name, const std::string& texture) {
    return "1\n" + name + "\n0.5 0.5\n0.2 0.1\n0 0\n1 1\n0\n255\n" + texture + "\n";
}

}  // namespace

TEST(HudNode, RegisteredAsPostEffect) {
    // The lookup by type needs the kinds registered first. The scene-file test makes the same
    // call, so either test can run alone.
    RegisterRaceKinds();
    TNode_Desc* desc = TNode_Desc::FindByType("HUD");
    ASSERT_NE(desc, nullptr);
    EXPECT_STREQ(desc->GetCategory(), "PostEffects");
    TNode* node = desc->Create();
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->GetDesc(), desc);
    delete node;
}

TEST(HudNode, SaveThenLoadGivesTheSameListAndEveryElementVisible) {
    TNode_HUD a;
    HudElement e1 = Element("Speed Dial", 0.125f, 0.875f, 2.0f / 15.0f, 0.2f, 200);
    e1.angle = -90.0f;
    e1.uLeft = 0.01f;
    e1.vTop = 0.02f;
    e1.uRight = 0.98f;
    e1.vBottom = 0.97f;
    // The element is saved hidden but is expected back visible: visibility does not survive a save
    // and load.
    e1.visible = 0;
    CopyText(e1.texture.name, sizeof e1.texture.name, "dial.tga");
    a.elements.push_back(e1);
    // The alpha of 256 is one above the byte range; saving and loading must keep it unclamped.
    a.elements.push_back(Element("Map", 0.85f, 0.2f, 0.25f, 0.3f, 256));
    std::ostringstream out;
    a.Save(out);

    TNode_HUD b;
    std::string rest;
    LoadBody(b, out.str(), &rest);
    EXPECT_EQ(rest, "End Next");
    ASSERT_EQ(b.elements.size(), 2u);
    const HudElement& r = b.elements[0];
    EXPECT_STREQ(r.name, "Speed Dial");
    EXPECT_FLOAT_EQ(r.x, 0.125f);
    // 2/15 has no finite decimal form, so its trip through text is compared with a tolerance.
    EXPECT_NEAR(r.w, 2.0f / 15.0f, 1e-6);
    EXPECT_FLOAT_EQ(r.angle, -90.0f);
    EXPECT_FLOAT_EQ(r.vTop, 0.02f);
    EXPECT_FLOAT_EQ(r.vBottom, 0.97f);
    EXPECT_EQ(r.alpha, 200);
    EXPECT_EQ(r.visible, 1);
    EXPECT_STREQ(r.texture.name, "dial.tga");
    EXPECT_STREQ(r.texture.dir, "Texture//HUD//");
    EXPECT_STREQ(b.elements[1].name, "Map");
    EXPECT_EQ(b.elements[1].alpha, 256);
    // An index of -1 marks an element without a texture.
    EXPECT_EQ(b.elements[1].texture.index, -1);

    // An element without texture is written as "none".
    EXPECT_NE(out.str().find("\"none\""), std::string::npos);
}

// A run of blanks inside a quoted name shrinks to one, so a lookup after loading has to use the
// single-blank spelling.
TEST(HudNode, NameWithTwoBlanksComesBackWithOne) {
    TNode_HUD hud;
    LoadBody(hud, OneElementBody("\"Bonus  meter\"", "\"none\""));
    ASSERT_EQ(hud.elements.size(), 1u);
    EXPECT_STREQ(hud.elements[0].name, "Bonus meter");
    EXPECT_EQ(hud.elements[0].texture.index, -1);
}

// An element counts only when all its fields were read. With "B" 0.5 0.5 0.2 the height is missing
// and the next token is "End", so the second element is dropped and the first stays. The "End"
// must remain in the stream even when the search for a closing quote or a number runs into it,
// because the scene reader needs it to find the next node.
TEST(HudNode, DamagedBodiesKeepWhatWasReadAndLeaveTheEnd) {
    const std::string good = "\"A\"\n0.5 0.5\n0.2 0.1\n0 0\n1 1\n0\n255\n\"none\"\n";
    struct Case {
        const char* what;
        std::string body;
        size_t elements;
    } cases[] = {
        {"count above the elements", "3\n" + good, 1},
        {"name never closed", "2\n" + good + "\"B and more", 1},
        {"values cut short", "2\n" + good + "\"B\" 0.5 0.5 0.2", 1},
        {"texture never closed", "2\n" + good + "\"B\" 0.5 0.5 0.2 0.1 0 0 1 1 0 255 \"tex", 1},
        {"lone quote: an empty name", "1\n\" 0.5 0.5 0.2 0.1 0 0 1 1 0 255 \"none\"", 1},
        {"no count", "", 0},
    };
    for (const Case& c : cases) {
        TNode_HUD hud;
        // A damaged body may leave some of its own tokens unread, so only the last eight
        // characters, the length of "End Next", are compared.
        std::string rest;
        LoadBody(hud, c.body, &rest);
        EXPECT_EQ(hud.elements.size(), c.elements) << c.what;
        // What is left before the "End" the scene reader passes over.
        EXPECT_TRUE(rest.size() >= 8 && rest.compare(rest.size() - 8, 8, "End Next") == 0) << c.what << ": " << rest;
    }
    TNode_HUD negative;  // the scene reader passes over what such a body leaves
    LoadBody(negative, "-4\n" + good);
    EXPECT_TRUE(negative.elements.empty());
}

// The fields hold 64 and 128 bytes with the closing zero, which leaves 63 and 127 characters. The
// surplus must still be consumed, or it would be taken for the numbers that follow.
TEST(HudNode, LongNamesAreCutToTheirFields) {
    std::string name(100, 'n'), texture(200, 't');
    TNode_HUD hud;
    std::string rest;
    LoadBody(hud, OneElementBody("\"" + name + "\"", "\"" + texture + "\""), &rest);
    ASSERT_EQ(hud.elements.size(), 1u);
    EXPECT_EQ(std::string(hud.elements[0].name), name.substr(0, 63));
    EXPECT_EQ(std::string(hud.elements[0].texture.name), texture.substr(0, 127));
    EXPECT_EQ(hud.elements[0].texture.index, -1);
    EXPECT_EQ(rest, "End Next");
}

// There is no "End" here to stop the search for the closing quote, so Load has to give up at the
// end of the stream. The complete first element is kept.
TEST(HudNode, BodyCutAtTheEndOfTheFileStops) {
    TNode_HUD hud;
    std::istringstream in("2\n\"A\" 0.5 0.5 0.2 0.1 0 0 1 1 0 255 \"none\"\n\"B and no closing quote");
    hud.Load(in);
    EXPECT_EQ(hud.elements.size(), 1u);
}

// Names match exactly, including case, and the lowest index wins. A null name is a legal argument
// and finds nothing.
TEST(HudNode, FindElementGivesTheFirstOfTwoWithTheSameName) {
    TNode_HUD hud;
    hud.elements = {Element("Map", 0, 0, 1, 1), Element("Dot", 0, 0, 1, 1), Element("Dot", 0, 0, 1, 1)};
    EXPECT_EQ(hud.FindElement("Dot"), 1);
    EXPECT_EQ(hud.FindElement("Map"), 0);
    EXPECT_EQ(hud.FindElement("map"), -1);
    EXPECT_EQ(hud.FindElement(nullptr), -1);
}

TEST(HudEditor, SelectsTheLastElementUnderTheCursorAndMovesAndResizesIt) {
    TNode_HUD hud;
    hud.Init();
    hud.editing = 1;
    hud.elements = {Element("Back", 0.5f, 0.5f, 0.6f, 0.6f), Element("Front", 0.5f, 0.5f, 0.2f, 0.2f),
                    Element("Away", 0.1f, 0.1f, 0.05f, 0.05f)};
    // One byte per key as DirectInput reports it; the bit 0x80 means the key is held.
    BYTE keys[256] = {};
    DIMOUSESTATE mouse{};

    hud.OnKeyboard(keys, nullptr, 0);
    // Event 1 is a press and event 2 a drag. The point lies in both Back (0.4 to 0.8 is shared
    // ground, Back spans 0.2 to 0.8) and Front (0.4 to 0.6); the later element wins.
    hud.OnMouse(nullptr, mouse, 1, 0.55f, 0.55f);
    EXPECT_EQ(hud.selected, 1);
    // A drag moves by the distance from the previous mouse point: 0.65 - 0.55 = 0.1 across and 0.5
    // - 0.55 = -0.05 down.
    hud.OnMouse(nullptr, mouse, 2, 0.65f, 0.5f);  // drag: move
    EXPECT_NEAR(hud.elements[1].x, 0.6f, 1e-6);
    EXPECT_NEAR(hud.elements[1].y, 0.45f, 1e-6);

    keys[DIK_LSHIFT] = 0x80;
    hud.OnKeyboard(keys, nullptr, 0);
    // The point is outside every element and would otherwise clear the selection. It still becomes
    // the start of the next drag, which therefore changes the size by 0.05 and -0.1.
    hud.OnMouse(nullptr, mouse, 1, 0.9f, 0.9f);  // a press while resizing keeps the selection
    EXPECT_EQ(hud.selected, 1);
    hud.OnMouse(nullptr, mouse, 2, 0.95f, 0.8f);
    EXPECT_NEAR(hud.elements[1].w, 0.25f, 1e-6);
    EXPECT_NEAR(hud.elements[1].h, 0.1f, 1e-6);

    keys[DIK_Z] = 0x80;  // square: width and height in the ratio 3 to 4
    hud.OnKeyboard(keys, nullptr, 0);
    // Only the sideways distance counts in square mode: 1.03 - 0.95 = 0.08 goes to the height, and
    // 0.08 * 3/4 = 0.06 to the width. The -0.8 downwards is ignored.
    hud.OnMouse(nullptr, mouse, 2, 1.03f, 0.0f);
    EXPECT_NEAR(hud.elements[1].w, 0.31f, 1e-5);
    EXPECT_NEAR(hud.elements[1].h, 0.18f, 1e-5);

    // Both sizes would fall below zero here; they stop at 0.001 instead.
    hud.ResizeElement(-1.0f, -1.0f);
    EXPECT_FLOAT_EQ(hud.elements[1].w, 0.001f);
    EXPECT_FLOAT_EQ(hud.elements[1].h, 0.001f);

    // The box test is strict and ignores visibility.
    keys[DIK_LSHIFT] = keys[DIK_Z] = 0;
    // The node keeps the key state of the last call, so the release takes effect only once the
    // keys are passed again.
    hud.OnKeyboard(keys, nullptr, 0);
    hud.elements[2].visible = 0;
    hud.OnMouse(nullptr, mouse, 1, 0.1f, 0.1f);
    EXPECT_EQ(hud.selected, 2);
    // Away ends at 0.1 + 0.025 = 0.125, so 0.13 misses it, and a press on no element clears the
    // selection.
    hud.OnMouse(nullptr, mouse, 1, 0.13f, 0.1f);
    EXPECT_EQ(hud.selected, -1);
    hud.MoveElement(1, 1);  // nothing selected: nothing moves
    hud.ResizeElement(1, 1);
    EXPECT_FLOAT_EQ(hud.elements[0].x, 0.5f);
    EXPECT_FLOAT_EQ(hud.elements[0].w, 0.6f);
    hud.Release();
}

// The flag gates the keyboard as well as the mouse: even the held resize key is not recorded.
TEST(HudEditor, DoesNothingWithoutTheEditingFlag) {
    TNode_HUD hud;
    hud.Init();
    hud.elements = {Element("A", 0.5f, 0.5f, 0.5f, 0.5f)};
    BYTE keys[256] = {};
    keys[DIK_LSHIFT] = 0x80;
    DIMOUSESTATE mouse{};
    hud.OnKeyboard(keys, nullptr, 0);
    hud.OnMouse(nullptr, mouse, 1, 0.5f, 0.5f);
    hud.OnMouse(nullptr, mouse, 2, 0.6f, 0.6f);
    EXPECT_EQ(hud.resizeKey, 0);
    EXPECT_EQ(hud.selected, -1);
    EXPECT_FLOAT_EQ(hud.elements[0].x, 0.5f);
    hud.Release();
}

TEST(HudEditor, AddElementAppendsAnUntexturedElem) {
    TNode_HUD hud;
    hud.AddElement(0.3f, 0.4f, 0.1f, 0.2f, 45.0f);
    ASSERT_EQ(hud.elements.size(), 1u);
    const HudElement& e = hud.elements[0];
    EXPECT_STREQ(e.name, "Elem");
    EXPECT_FLOAT_EQ(e.angle, 45.0f);
    // A new element's texture coordinates run from 0.01 to 0.99, not over the full 0 to 1.
    EXPECT_FLOAT_EQ(e.uLeft, 0.01f);
    EXPECT_FLOAT_EQ(e.vBottom, 0.99f);
    EXPECT_EQ(e.alpha, 255);
    EXPECT_EQ(e.visible, 1);
    EXPECT_EQ(e.texture.index, -1);
}

namespace {

// A 4 by 3 target; the sizes expected of the turned element depend on this ratio.
const int kW = 320, kH = 240;

// The tests share one device, while each gets its own node and its own texture folder as working
// directory. The device must exist before SetUp and outlive the node's Release.
class HudPixels : public ::testing::Test {
protected:
    static void SetUpTestSuite() { dev = new RaceTestDevice(kW, kH); }
    static void TearDownTestSuite() {
        delete dev;
        dev = nullptr;
    }
    void SetUp() override {
        namespace fs = std::filesystem;
        // GoogleTest runs TearDown even after a skip, so TearDown repeats this check; otherwise it
        // would work with paths that were never set.
        if (!dev->device) GTEST_SKIP() << "no device";
        before = fs::current_path();
        // The process id keeps test processes running side by side out of each other's folders.
        dir = fs::path(VD_BUILD_DIR) / "test-tmp" / ("race_hud_" + std::to_string(getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir / "Texture" / "HUD");
        std::vector<uint8_t> bmp = SolidBmp(0, 200, 0);
        // The unnamed stream closes at the end of this statement, so the file is complete before a
        // test loads it.
        std::ofstream(dir / "Texture" / "HUD" / "green.bmp", std::ios::binary)
            .write((const char*)bmp.data(), (std::streamsize)bmp.size());
        // Textures are found by a path relative to the working directory, so this has to come
        // before any body that names one is loaded.
        fs::current_path(dir);
        g_App.InitRenderStates();
        hud.Init();
    }
    void TearDown() override {
        if (!dev->device) return;
        hud.Release();
        // Leave the folder before deleting it, so the process does not stay in a directory that is
        // gone.
        std::filesystem::current_path(before);
        std::filesystem::remove_all(dir);
    }
    RaceFrame Draw() {
        IDirect3DDevice8* d = dev->device;
        d->BeginScene();
        // The background is 0x20, or 32, in each channel; the pixel tests look for this value
        // where nothing should show.
        d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF202020, 1.0f, 0);
        hud.Render(d);
        d->EndScene();
        d->Present(nullptr, nullptr, nullptr, nullptr);
        return dev->LastFrame();
    }
    static RaceTestDevice* dev;
    TNode_HUD hud;
    std::filesystem::path before, dir;
};

RaceTestDevice* HudPixels::dev = nullptr;

}  // namespace

TEST_F(HudPixels, ElementsDrawByAlphaVisibilitySelectionAndTexture) {
    LoadBody(hud,
             "6\n"
             "\"Textured\" 0.125 0.25 0.2 0.3 0 0 1 1 0 255 \"green.bmp\"\n"
             "\"Plain\" 0.375 0.25 0.2 0.3 0 0 1 1 0 255 \"none\"\n"
             "\"Zero\" 0.625 0.25 0.2 0.3 0 0 1 1 0 0 \"none\"\n"
             "\"Wrapped\" 0.875 0.25 0.2 0.3 0 0 1 1 0 256 \"none\"\n"
             "\"Hidden\" 0.125 0.75 0.2 0.3 0 0 1 1 0 255 \"none\"\n"
             "\"Picked\" 0.375 0.75 0.2 0.3 0 0 1 1 0 40 \"none\"\n");
    ASSERT_EQ(hud.elements.size(), 6u);
    // This has to follow the load, which makes each element visible.
    hud.elements[4].visible = 0;
    hud.selected = 5;
    // The counter adds up over draws, so it starts from zero to hold this frame alone.
    g_Scene.drawnCount = 0;
    RaceFrame f = Draw();
    ASSERT_FALSE(f.rgba.empty());
    WriteRacePng(f, "hud-elements.png");
    EXPECT_LE(ColourDistance(f.AtFraction(0.125f, 0.25f), 0, 200, 0), 6) << "textured";
    EXPECT_LE(ColourDistance(f.AtFraction(0.375f, 0.25f), 255, 255, 255), 6) << "no texture: white";
    EXPECT_LE(ColourDistance(f.AtFraction(0.625f, 0.25f), 32, 32, 32), 6) << "alpha 0";
    EXPECT_LE(ColourDistance(f.AtFraction(0.875f, 0.25f), 32, 32, 32), 6) << "alpha 256";
    EXPECT_LE(ColourDistance(f.AtFraction(0.125f, 0.75f), 32, 32, 32), 6) << "hidden";
    EXPECT_LE(ColourDistance(f.AtFraction(0.375f, 0.75f), 255, 0, 255), 6) << "selected: opaque magenta";
    EXPECT_EQ(g_Scene.drawnCount, 8);  // four quads of two triangles (alpha 256 is drawn, transparent)

    // Render has to leave these states behind, since whatever draws next inherits them.
    EXPECT_EQ(dev->RenderState(D3DRS_ALPHABLENDENABLE), (DWORD)FALSE);
    EXPECT_EQ(dev->RenderState(D3DRS_ALPHATESTENABLE), (DWORD)FALSE);
    EXPECT_EQ(dev->RenderState(D3DRS_ALPHAREF), 5u);
    EXPECT_EQ(dev->RenderState(D3DRS_ZENABLE), (DWORD)TRUE);
    EXPECT_EQ(dev->RenderState(D3DRS_LIGHTING), (DWORD)TRUE);
    EXPECT_EQ(dev->RenderState(D3DRS_SRCBLEND), (DWORD)D3DBLEND_SRCALPHA);
    EXPECT_EQ(dev->RenderState(D3DRS_DESTBLEND), (DWORD)D3DBLEND_ONE);
}

TEST_F(HudPixels, TurnedElementKeepsItsShapeOnAFourByThreeScreen) {
    // At 90 degrees a 0.2 x 0.15 element covers 0.15 * 0.75 across and 0.2 * 4/3 down.
    LoadBody(hud, "1\n\"Turned\" 0.5 0.5 0.2 0.15 0 0 1 1 90 255 \"none\"\n");
    RaceFrame f = Draw();
    ASSERT_FALSE(f.rgba.empty());
    // On 320 x 240 the width of 0.2 is 64 pixels, which upright is 64 / 240 = 0.267 of the height;
    // the height of 0.15 is 36 pixels, or 36 / 320 = 0.1125 of the width.
    const float halfW = 0.15f * 0.75f / 2, halfH = 0.2f * 4.0f / 3.0f / 2;
    struct Probe {
        float x, y;
        bool inside;
    } probes[] = {
        {0.5f, 0.5f, true},
        {0.5f - halfW + 0.01f, 0.5f, true},  {0.5f + halfW - 0.01f, 0.5f, true},
        {0.5f - halfW - 0.01f, 0.5f, false}, {0.5f + halfW + 0.01f, 0.5f, false},
        {0.5f, 0.5f - halfH + 0.01f, true},  {0.5f, 0.5f + halfH - 0.01f, true},
        {0.5f, 0.5f - halfH - 0.01f, false}, {0.5f, 0.5f + halfH + 0.01f, false},
    };
    // The probes sit 0.01 either side of each edge, about three pixels across and two down, so a
    // small error in the turned size shows.
    for (const Probe& p : probes) {
        int expected = p.inside ? 255 : 32;
        EXPECT_LE(ColourDistance(f.AtFraction(p.x, p.y), expected, expected, expected), 6) << p.x << "," << p.y;
    }
}

TEST_F(HudPixels, CopyHasItsOwnBufferAndTheSameElements) {
    LoadBody(hud, "1\n\"Textured\" 0.5 0.5 0.2 0.3 0 0 1 1 0 255 \"green.bmp\"\n");
    TNode* clone = TNode_Desc::CloneNode(&hud);
    ASSERT_NE(clone, nullptr);
    TNode_HUD* copy = static_cast<TNode_HUD*>(clone);
    ASSERT_EQ(copy->elements.size(), 1u);
    // The copy shares the texture index with the original, but needs a vertex buffer of its own.
    EXPECT_EQ(copy->elements[0].texture.index, hud.elements[0].texture.index);
    EXPECT_TRUE(g_BufferManager.IsValidVB(copy->quadVB));
    EXPECT_NE((int)copy->quadVB, (int)hud.quadVB);
    // The buffer is released by hand because a full Release of the copy would also give up the
    // shared textures.
    g_BufferManager.ReleaseVB(copy->quadVB);
    copy->elements.clear();  // the textures are the original's to release
    delete clone;
    EXPECT_TRUE(g_BufferManager.IsValidVB(hud.quadVB));
}

TEST(HudNode, ReadFromASceneFileAmongThePostEffects) {
    RegisterRaceKinds();
    g_Scene.Init(nullptr);
    std::istringstream in(
        "1\nPostEffects\nBegin\nHUD\nHUD\nBegin\n2\n"
        "\"Map\" 0.865 0.18 0.225 0.3 0 0 1 1 0 255 \"none\"\n"
        "\"Bonus  meter\" 0.975 0.85 0.03 0.3 0 0 1 1 0 256 \"none\"\n\nEnd\n"
        "Fade\nFade\nBegin\n0 0 0\n30\nEnd\nEnd\n");
    // The Fade node after the HUD is found only if the HUD body stopped exactly at its "End".
    g_Scene.ReadScene(in);
    TNode_HUD* hud = dynamic_cast<TNode_HUD*>(TScene::FindNodeByName("HUD").node);
    ASSERT_NE(hud, nullptr);
    ASSERT_EQ(hud->elements.size(), 2u);
    EXPECT_STREQ(hud->elements[1].name, "Bonus meter");
    EXPECT_EQ(hud->selected, -1);
    EXPECT_NE(TScene::FindNodeByName("Fade").node, nullptr);  // the next node read in step
    // The scene is global, so its nodes would otherwise still be there for later tests.
    g_Scene.Clear();
}
