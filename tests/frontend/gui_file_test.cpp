// The GUI description and the skin: the generated "Data/GUI/GUI.txt" holds
// every dialog and control the screens use, of the kind they need, inside
// their dialogs and on the fixed boxes; damaged descriptions and skins stop
// cleanly; skin elements are looked up and drawn piece by piece with exact
// clipping.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "frontend/gui/GUI_Button.h"
#include "frontend/gui/GUI_Slider.h"
#include "engine/TgaReader.h"
#include "frontend/gui/GUI_Static.h"
#include "tests/frontend/gui_test_skin.h"

namespace {

using T = GUI_ControlType;

// Runs a manager of its own on the plain skin, so a test needs files only if it calls LoadDemo.
// TearDown resets the globals while gui still exists, since the fixture is destroyed after it.
class GuiFile : public ::testing::Test {
protected:
    void SetUp() override {
        guitest::ResetGlobals();
        g_ActiveGUI = &gui;
        guitest::FillPlainSkin(gui.skin);
        gui.root.Init(gui.skin);
    }
    void TearDown() override { guitest::ResetGlobals(); }
    void Read(const std::string& text) {
        std::istringstream in(text);
        gui.ReadGUI(in);
    }
    // The name has to exist: FindIndex gives -1 for an unknown one, and the result is used as an
    // index unchecked.
    T TypeOf(const char* name) const { return gui.controls[gui.FindIndex(name)].type; }
    // The generated skin and description, as the game loads them.
    void LoadDemo() {
        // The plain skin's elements from SetUp are dropped, so the test sees those of the file
        // alone.
        gui.skin.elements.clear();
        ASSERT_TRUE(gui.skin.Load("Data/Skin.txt"));
        gui.LoadGUI("Data\\GUI\\GUI.txt");
        ASSERT_GT(gui.count, 100);
    }

    GUI_Manager gui;
};

// ---- the generated description

struct DialogControls {
    const char* window;
    std::vector<const char*> controls;
};

std::vector<std::string> Numbered(const char* prefix, int n) {
    std::vector<std::string> v;
    for (int i = 1; i <= n; ++i) v.push_back(prefix + std::to_string(i));
    return v;
}

TEST_F(GuiFile, TheDemoDescriptionHoldsEveryControlTheScreensUse) {
    LoadDemo();

    // Buttons of style 0 take the focus; 1 and 2 are the spinners' arrows.
    const std::map<std::string, std::pair<T, int>> kinds = [] {
        // Maps a control's name to its type and button style. The style is compared for buttons
        // only, so the 0 that other types get here has no meaning.
        std::map<std::string, std::pair<T, int>> k;
        auto add = [&](std::vector<std::string> names, T type, int style = 0) {
            for (const std::string& n : names) k[n] = {type, style};
        };
        add({"IDSP_SS", "IDSP_SS2", "IDSP_Splash", "IDSP_Anykey", "IDM_ScreenShot", "IDM_ScreenShot2",
             "IDGS_ScreenShot", "IDGS_ScreenShot2", "IDGS_User", "IDC_Static0", "IDM_Label1", "IDM_Label2",
             "IDTST_Label1", "IDTST_Label2", "IDTSL_TourLaps", "IDTSL_TourTracks", "IDTSL_TourDif"},
            T::Static);
        for (const char* p : {"IDTST_PlName", "IDTST_PlScore", "IDTTS_PlName", "IDTTS_PlScore"})
            add(Numbered(p, 4), T::Static);
        add(Numbered("IDTPS_PlName", 10), T::Static);
        add(Numbered("IDTPS_PlTime", 10), T::Static);
        add({"IDCS_SLCarSpeed", "IDCS_SLCarAccel", "IDCS_SLCarHandle", "IDCS_SLCarMass", "IDO_TrBright",
             "IDO_TrGrDet", "IDO_TrSound", "IDO_TrMusic"},
            T::Slider);
        add({"IDM_Start", "IDM_Options", "IDM_TopScores", "IDM_Help", "IDM_Credits", "IDM_Exit", "IDGS_Quick",
             "IDGS_Tour", "IDGS_Main", "IDGS_Exit", "IDO_Resolution", "IDO_Fullscreen", "IDO_Brightness",
             "IDO_GraphicDet", "IDO_Sound", "IDO_Music", "IDCS_CarName", "IDTS_TrackName", "IDTS_Direction",
             "IDTS_LapsNum", "IDTS_AINum", "IDTS_AIStr", "IDDP_Yes", "IDDP_No", "IDCT_New", "IDCT_Cont",
             "IDSTD_Normal", "IDSTD_Harcore", "IDTSL_TourName", "IDTTS_TrackName", "IDTPS_TrackName",
             "IDGM_Resume", "IDGM_Restart", "IDGM_Back"},
            T::Button);
        for (const char* p : {"IDPS_PLSEL", "IDPS_DelPL", "IDPS_OkPL"}) add(Numbered(p, 5), T::Button);
        add({"IDCS_PrevCar", "IDTS_PrevTrack", "IDTSL_PrevTour", "IDTTS_PrevTrack", "IDTPS_PrevTrack"}, T::Button,
            1);
        add({"IDCS_NextCar", "IDTS_NextTrack", "IDTSL_NextTour", "IDTTS_NextTrack", "IDTPS_NextTrack"}, T::Button,
            2);
        add({"IDO_Apply", "IDO_Back", "IDH_Back", "IDC_Back", "IDCS_Back", "IDCS_Cont", "IDTS_Back", "IDTS_Cont",
             "IDQM_Yes", "IDQM_No", "IDPS_Back", "IDCT_Back", "IDSTD_Back", "IDTSL_Back", "IDTSL_Cont",
             "IDTTS_Back", "IDTTS_Cont", "IDM_Ok", "IDTST_Ok", "IDTPS_Back"},
            T::WinButton);
        return k;
    }();
    for (const auto& [name, kind] : kinds) {
        SCOPED_TRACE(name);
        int i = gui.FindIndex(name.c_str());
        ASSERT_GE(i, 0);
        EXPECT_EQ(gui.controls[i].type, kind.first);
        if (kind.first == T::Button) {
            EXPECT_EQ(gui.GetStyle(name.c_str()), kind.second);
        }
        // IsVisible tells a control's own flag: the controls count as shown although the windows
        // that hold them start hidden, as checked further down.
        EXPECT_TRUE(gui.IsVisible(name.c_str())) << "controls start shown";
    }
    const char* windows[] = {"IDD_Splash", "IDD_Main", "IDD_GameSelect", "IDD_Options", "IDD_Help",
                             "IDD_Credits", "IDD_CarSel", "IDD_TrackSel", "IDD_QuitMenu", "IDD_PlayerSelect",
                             "IDD_DelProfile", "IDD_ContTour", "IDD_SelTourDifficulty", "IDD_TourSel",
                             "IDD_TourTrackSel", "IDD_Message", "IDD_TourStat", "IDD_TopScores", "IDD_GameMenu"};
    for (const char* w : windows) {
        ASSERT_GE(gui.FindIndex(w), 0) << w;
        EXPECT_EQ(TypeOf(w), T::Window) << w;
        EXPECT_FALSE(gui.IsVisible(w)) << "windows start hidden: " << w;
    }
    // Ids run from 1 in file order; every name is there once.
    for (int i = 0; i < gui.count; ++i) {
        // Ids are one above the table index. For a name used twice, FindIndex would give the same
        // index for both records, so one of them would fail the second check.
        EXPECT_EQ(gui.controls[i].controlId, i + 1);
        EXPECT_EQ(gui.FindIndex(gui.controls[i].name), i) << gui.controls[i].name;
    }
    // Pictures that the code sets have none of their own.
    for (const char* p : {"IDSP_SS", "IDM_ScreenShot", "IDGS_ScreenShot2", "IDC_Static0"}) {
        EXPECT_TRUE(gui.HasPicture(p)) << p;
        EXPECT_EQ(gui.GetTexture(p).index, -1) << p;
    }
}

TEST_F(GuiFile, EveryDemoControlLiesInsideItsDialog) {
    LoadDemo();
    for (int i = 0; i < gui.count; ++i) {
        const GUI_ControlRecord& r = gui.controls[i];
        Base_Widget* w = r.widget;
        Base_Widget* dialog = w->GetParent();
        if (r.type == T::Window) continue;
        SCOPED_TRACE(r.name);
        float ax = 0, ay = 0, dx = 0, dy = 0;
        w->GetAbsolutePos(ax, ay);
        dialog->GetAbsolutePos(dx, dy);
        // About a tenth of a layout pixel, 0.0001 * 1024 = 0.1, against rounding in the float
        // sums.
        const float e = 1e-4f;
        EXPECT_GE(ax, dx - e);
        EXPECT_GE(ay, dy - e);
        EXPECT_LE(ax + w->GetWidth(), dx + dialog->GetWidth() + e);
        EXPECT_LE(ay + w->GetHeight(), dy + dialog->GetHeight() + e);
        // Window buttons are placed from the window's bottom edge and take no account of its
        // margins, so only the check against the whole dialog applies to them.
        if (r.type != T::WinButton) {
            // Ordinary controls stay in the client area, below the caption band.
            GUI_Rect client = dialog->GetClientRect(true);
            EXPECT_GE(ay, client.y - e);
            EXPECT_LE(ay + w->GetHeight(), client.y + client.h + e);
        }
    }
}

// The screens place the dialogs; the boxes drawn and read at fixed pixels
// must then fall on the controls made for them.
TEST_F(GuiFile, DemoDialogsPutTheirBoxesWhereTheFrontEndDrawsAndReads) {
    LoadDemo();
    // Centres the dialog across the screen and puts its top at y, both as fractions of the screen;
    // the controls move with it, because their own positions are relative.
    auto open = [&](const char* name, float y) {
        gui.SetX(name, 0.5f - gui.GetWidth(name) / 2);
        gui.SetY(name, y);
    };
    auto pixels = [&](const char* name) {
        Base_Widget* w = gui.FindWidget(name);
        float x = 0, y = 0;
        w->GetAbsolutePos(x, y);
        return GUI_Rect{x * 1024, y * 768, w->GetWidth() * 1024, w->GetHeight() * 768};
    };
    // The dialog is centred on 0.585. Each IDPS_OkPL button must then fill x 665 to 765, in rows
    // 40 pixels apart and 26 high: row 1 from 360 to 386, row 5 from 520 to 546.
    open("IDD_PlayerSelect", 0.585f - gui.GetHeight("IDD_PlayerSelect") / 2);
    for (int n = 1; n <= 5; ++n) {
        GUI_Rect ok = pixels(("IDPS_OkPL" + std::to_string(n)).c_str());
        EXPECT_NEAR(ok.x, 665, 0.5f) << n;
        EXPECT_NEAR(ok.x + ok.w, 765, 0.5f) << n;
        EXPECT_NEAR(ok.y, 360 + 40 * (n - 1), 0.5f) << n;
        EXPECT_NEAR(ok.y + ok.h, 386 + 40 * (n - 1), 0.5f) << n;
    }
    // The sign of y picks the placement: 0.355 is the dialog's top, while -0.645 puts its middle
    // at 0.645, so the top is 0.645 less half the height.
    struct Map {
        const char* dialog;
        float y;  // placement; below 0: centred on -y
        const char* frame;
        GUI_Rect box;
    } maps[] = {
        {"IDD_TrackSel", -0.645f, "IDTS_MapFrame", {411, 355.5f, 207, 184}},
        {"IDD_TourSel", -0.645f, "IDTSL_MapFrame", {411, 355.5f, 207, 184}},
        {"IDD_TourTrackSel", 0.355f, "IDTTS_MapFrame", {411, 355.5f, 207, 184}},
        {"IDD_TopScores", 0.355f, "IDTPS_MapFrame", {204, 375.5f, 204, 184}},
    };
    for (const Map& m : maps) {
        SCOPED_TRACE(m.dialog);
        open(m.dialog, m.y < 0 ? -m.y - gui.GetHeight(m.dialog) / 2 : m.y);
        // The frame has to stand 5 pixels outside the box on all four sides. For the box at 411,
        // 355.5 of 207 x 184 that is a frame from 406 to 623 across and from 350.5 to 544.5 down.
        GUI_Rect f = pixels(m.frame);
        EXPECT_NEAR(m.box.x - f.x, 5, 0.5f);
        EXPECT_NEAR(m.box.y - f.y, 5, 0.5f);
        EXPECT_NEAR(f.x + f.w - (m.box.x + m.box.w), 5, 0.5f);
        EXPECT_NEAR(f.y + f.h - (m.box.y + m.box.h), 5, 0.5f);
    }
}

// ---- reading

TEST_F(GuiFile, OneWindowBlockWithoutControls) {
    // Line breaks are not needed, only the order of the words: name, rectangle in layout pixels,
    // caption, then the block. 1024 x 768 is the whole screen, so both sizes become 1.
    Read("Window IDD_Only 0 0 1024 768 \"A caption\" begin end");
    ASSERT_EQ(gui.count, 1);
    EXPECT_EQ(gui.controls[0].controlId, 1);
    EXPECT_EQ(TypeOf("IDD_Only"), T::Window);
    EXPECT_FLOAT_EQ(gui.GetWidth("IDD_Only"), 1.0f);
    EXPECT_FLOAT_EQ(gui.GetHeight("IDD_Only"), 1.0f);
    EXPECT_FALSE(gui.IsVisible("IDD_Only"));
    EXPECT_STREQ(gui.GetText("IDD_Only"), "A caption");
    EXPECT_FLOAT_EQ(gui.FindWidget("IDD_Only")->GetMarginTop(), 0.05f) << "margins of skin element 1";
}

TEST_F(GuiFile, ControlLinesAndTheirFields) {
    // A static takes three flags after its rectangle: centred, framed, picture. With the picture
    // flag at 1, a picture name comes before the caption. A button's second number is its style,
    // and window buttons and sliders have only the text.
    Read("Window W 102.4 76.8 512 384 \"W\" begin\n"
         "  Static Plain 10.24 7.68 102.4 76.8 0 0 0 \"text after the picture flag\"\n"
         "  Static Flags 0 0 10 10 2 -1 0 \"two\n   lines\"\n"
         "  Static Framed 0 0 10 10 1 1 0 \"\"\n"
         "  Static Pic 0 0 10 10 0 0 1 \"none\" \"caption\"\n"
         "  Button Spin 0 0 10 10 1 2 \"Slider\"\n"
         "  WinButton Ok 0 300 10 10 \"OK\"\n"
         "  Slider Bar 0 0 10 10 \"never drawn\"\n"
         "end\n");
    ASSERT_EQ(gui.count, 8);
    // 102.4 of 1024 and 76.8 of 768 both give 0.1. A control's x and y are kept relative to its
    // window: Plain has 0.01, without the window's 0.1.
    EXPECT_FLOAT_EQ(gui.GetX("W"), 0.1f);
    EXPECT_FLOAT_EQ(gui.GetY("W"), 0.1f);
    EXPECT_FLOAT_EQ(gui.GetX("Plain"), 0.01f);
    EXPECT_FLOAT_EQ(gui.GetHeight("Plain"), 0.1f);
    EXPECT_STREQ(gui.GetText("Plain"), "text after the picture flag");
    EXPECT_FALSE(gui.IsCentred("Flags")) << "2 is not true";
    EXPECT_FALSE(gui.IsFramed("Flags")) << "-1 is not true";
    // The line break and the spaces that indent the next line come out as one space.
    EXPECT_STREQ(gui.GetText("Flags"), "two lines");
    EXPECT_TRUE(gui.IsCentred("Framed"));
    EXPECT_TRUE(gui.IsFramed("Framed"));
    EXPECT_STREQ(gui.GetText("Framed"), "");
    EXPECT_TRUE(gui.HasPicture("Pic"));
    EXPECT_STREQ(gui.GetText("Pic"), "caption");
    EXPECT_EQ(TypeOf("Spin"), T::Button);
    EXPECT_EQ(gui.GetStyle("Spin"), 2);
    EXPECT_STREQ(gui.GetText("Spin"), "Slider") << "a caption never starts a line";
    EXPECT_EQ(TypeOf("Ok"), T::WinButton);
    EXPECT_EQ(TypeOf("Bar"), T::Slider);
    for (int i = 1; i < 8; ++i) EXPECT_EQ(gui.controls[i].widget->GetParent(), gui.FindWidget("W"));
}

TEST_F(GuiFile, DamagedDescriptionsStopCleanlyAndKeepWhatWasMade) {
    // Where this block follows the damage it shows whether reading went on: its names turn up only
    // if the reader found its way back.
    const std::string good = "Window G 0 0 100 100 \"g\" begin Button GB 0 0 10 10 0 0 \"b\" end ";
    // A window counts once its name is read, even with the rectangle cut short, while a control
    // needs its whole rectangle: B is missing from the row cut after three numbers, but S is there
    // with a bad flag. In the unclosed caption row the text runs on to the quote before g, so G is
    // lost, and GB is then read as part of A's block.
    struct Case {
        const char* what;
        std::string text;
        std::vector<const char*> made;
    } cases[] = {
        {"empty", "", {}},
        {"no window first", "Button B 0 0 1 1 0 0 \"b\" " + good, {}},
        {"cut in the rectangle", "Window A 0 0", {"A"}},
        {"cut in the caption", "Window A 0 0 10 10 \"open caption", {"A"}},
        {"no begin", "Window A 0 0 10 10 \"a\" Button B 0 0 1 1 0 0 \"b\" end " + good, {"A"}},
        {"a word for a number", "Window A 0 x 10 10 \"a\" begin end " + good, {"A"}},
        {"a word for a flag", "Window A 0 0 10 10 \"a\" begin Static S 0 0 1 1 yes 0 0 \"s\" end " + good,
         {"A", "S"}},
        {"cut in a control line", "Window A 0 0 10 10 \"a\" begin Button B 0 0 1", {"A"}},
        {"misspelt lines are skipped token by token",
         "Window A 0 0 10 10 \"a\" begin Statc X 1 2 3 4 0 0 0 Button B 0 0 1 1 0 0 \"b\" end " + good,
         {"A", "B", "G", "GB"}},
        {"no end", "Window A 0 0 10 10 \"a\" begin Button B 0 0 1 1 0 0 \"b\"", {"A", "B"}},
        {"a stray word after a block", "Window A 0 0 10 10 \"a\" begin end Windo " + good, {"A"}},
        {"an unclosed caption inside a block",
         "Window A 0 0 10 10 \"a\" begin Button B 0 0 1 1 0 0 \"never closed end " + good, {"A", "B", "GB"}},
        {"zero bytes", std::string("Window A 0 0 10 10 \"a") + '\0' + "b\" begin end " + good, {"A", "G", "GB"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        gui.Clear();
        Read(c.text);
        ASSERT_EQ(gui.count, (int)c.made.size());
        for (size_t i = 0; i < c.made.size(); ++i) EXPECT_STREQ(gui.controls[i].name, c.made[i]);
    }
}

TEST_F(GuiFile, ALongFileFillsTheTableAndAnOverlongNameIsSkippedWithItsBlock) {
    std::string text = "Window " + std::string(300, 'L') + " 0 0 10 10 \"long\" begin Button Inside 0 0 1 1 0 0 "
                       "\"x\" end ";
    for (int i = 0; i < 300; ++i)
        text += "Window W" + std::to_string(i) + " 0 0 10 10 \"w\" begin Static S" + std::to_string(i) +
                " 0 0 1 1 0 0 0 \"s\" end ";
    Read(text);
    // The 300 blocks hold 600 records, but the table ends at 250. Windows take the even places and
    // statics the odd ones, so the last place, 249 = 2 * 124 + 1, goes to S124. W0 at place 0
    // shows that the refused block left no gap.
    EXPECT_EQ(gui.count, 250);
    EXPECT_EQ(gui.FindIndex("Inside"), -1) << "its window was refused";
    EXPECT_EQ(std::string(gui.controls[0].name), "W0");
    EXPECT_EQ(std::string(gui.controls[249].name), "S124");
}

// ---- the skin

class SkinFile : public ::testing::Test {
protected:
    int Read(const std::string& text) {
        std::istringstream in(text);
        return skin.Read(in);
    }
    guitest::RecordingSkin skin;
};

TEST_F(SkinFile, TheDemoSkinHasTheSixteenElementsTheControlsUse) {
    ASSERT_TRUE(skin.Load("Data/Skin.txt"));
    ASSERT_EQ(skin.elements.size(), 16u);
    for (int i = 0; i < 16; ++i) {
        const GUI_SkinElement* e = skin.Element(i);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ((int)e->pieces.size(), SkinPieceCount(e->type)) << i;
        for (const GUI_SkinPiece& p : e->pieces) {
            EXPECT_GT(p.w, 0) << i;
            EXPECT_GT(p.h, 0) << i;
            EXPECT_GE(p.uLeft, 0) << i;
            EXPECT_LE(p.uRight, 1) << i;
            EXPECT_LE(p.vBottom, 1) << i;
        }
    }
    EXPECT_EQ(skin.Element(2)->type, (int)GUI_SkinType::Frame);
    // Margins and piece sizes come from pixels of the 1024 x 768 layout: the top margin of element
    // 1 is 52 of them, and the slider's thumb, element 7, is 18 wide.
    EXPECT_FLOAT_EQ(skin.Element(1)->marginTop, 52.0f / 768);
    EXPECT_NEAR(skin.Piece(7, 0)->w, 18.0f / 1024, 1e-7f);
    EXPECT_EQ(skin.Element(16), nullptr);
    EXPECT_EQ(skin.Element(-1), nullptr);
    EXPECT_EQ(skin.Piece(7, 1), nullptr);
    // A load that fails must leave the elements alone, because the loop below still reads them.
    EXPECT_FALSE(skin.Load("Data/no_such_skin.txt"));

    // Every piece a control draws is cut from a painted part of the picture.
    TgaImage* img = LoadTga("Texture/gui_skin.tga");
    ASSERT_NE(img, nullptr);
    ASSERT_EQ(img->status, TGA_OK);
    ASSERT_EQ(img->bitsPerPixel, 32);
    for (int i = 0; i < 16; ++i) {
        if (i == 8) continue;  // used by no control
        for (const GUI_SkinPiece& p : skin.Element(i)->pieces) {
            // Turns texture fractions back into texels of the 512 x 512 picture; adding 0.5 rounds
            // to the nearest, where a plain cut could lose one to float error.
            int x0 = int(p.uLeft * 512 + 0.5f), x1 = int(p.uRight * 512 + 0.5f);
            int y0 = int(p.vTop * 512 + 0.5f), y1 = int(p.vBottom * 512 + 0.5f);
            int painted = 0;
            // The picture's rows are stored bottom up, so texel row y is found at height - 1 - y:
            // row 0 is the last one in pixels. One texel with alpha above 0 is enough for a piece
            // to pass.
            for (int y = y0; y < y1; ++y)
                for (int x = x0; x < x1; ++x)
                    painted += img->pixels[(size_t(img->height - 1 - y) * img->width + x) * 4 + 3] > 0;
            EXPECT_GT(painted, 0) << "element " << i;
        }
    }
    FreeTga(img);
}

TEST_F(SkinFile, PiecesAreConvertedFromLayoutPixelsAndTexels) {
    // The count comes first, then for each element its type, four margins and the left, top, right
    // and bottom edges of each piece in texels. One pair of edges gives two sizes: 64 across is 64
    // / 1024 of the screen and 64 / 512 of the texture.
    ASSERT_EQ(Read("2\n0  8 16 -4 0  0 0 64 128\n5  0 0 0 0  1 2 3 4\n"), 2);
    const GUI_SkinElement* e = skin.Element(0);
    EXPECT_FLOAT_EQ(e->marginLeft, 8.0f / 1024);
    EXPECT_FLOAT_EQ(e->marginTop, 16.0f / 768);
    EXPECT_FLOAT_EQ(e->marginRight, -4.0f / 1024);
    EXPECT_FLOAT_EQ(e->pieces[0].w, 64.0f / 1024);
    EXPECT_FLOAT_EQ(e->pieces[0].h, 128.0f / 768);
    EXPECT_FLOAT_EQ(e->pieces[0].uRight, 64.0f / 512);
    EXPECT_FLOAT_EQ(e->pieces[0].vBottom, 128.0f / 512);
    EXPECT_EQ(skin.Element(1)->pieces.size(), 1u) << "an unknown type holds one piece";
    skin.DrawElement(1, GUI_Rect{0, 0, 1, 1}, 0, 0, 1, 1, 0xFFFFFFFF);
    EXPECT_TRUE(skin.quads.empty()) << "and draws nothing";
}

TEST_F(SkinFile, DamagedSkinsKeepTheElementsReadBeforeTheDamage) {
    // Only whole elements count; the one the damage falls in is dropped. The number at the start
    // of the text is just an upper limit: 2000000000 with one type 1 element of three pieces gives
    // 1, and -3 gives 0.
    struct Case {
        const char* what;
        const char* text;
        int elements;
    } cases[] = {
        {"empty", "", 0},
        {"a word for the count", "many 0 0 0 0 0 1 2 3 4", 0},
        {"fewer elements than counted", "5  0 0 0 0 0 1 2 3 4  0 0 0 0 0 1 2 3 4", 2},
        {"cut inside a piece", "3  0 0 0 0 0 1 2 3 4  3 0 0 0 0 1 2 3 4 5 6", 1},
        {"a word inside an element", "3  0 0 0 0 0 1 2 3 4  0 0 x 0 0 1 2 3 4  0 0 0 0 0 1 2 3 4", 1},
        {"a negative count", "-3  0 0 0 0 0 1 2 3 4", 0},
        {"a huge count", "2000000000  1 0 0 0 0 1 2 3 4 1 2 3 4 1 2 3 4", 1},
    };
    for (const Case& c : cases) {
        skin.elements.clear();
        EXPECT_EQ(Read(c.text), c.elements) << c.what;
        EXPECT_EQ((int)skin.elements.size(), c.elements) << c.what;
    }
}

TEST_F(SkinFile, ASkinShortOfElementsOrWithEmptyPiecesDrawsNothingForThem) {
    // Three elements: an empty single piece, a 64 x 64 one, and a row of three whose middle piece
    // runs from 8 to 8. The row must still draw its two ends.
    ASSERT_EQ(Read("3  0 0 0 0 0 0 0 0 0  0 0 0 0 0 0 0 64 64  1 0 0 0 0 0 0 8 8 8 0 8 0 8 0 16 8"), 3);
    skin.font.texture.index = 0;
    GUI_Rect all{0, 0, 1, 1};
    skin.DrawElement(0, all, 0, 0, 0.5f, 0.5f, 0xFFFFFFFF);  // its piece is 0 x 0 texels
    skin.DrawElement(15, all, 0, 0, 0.5f, 0.5f, 0xFFFFFFFF);  // past the table
    EXPECT_TRUE(skin.quads.empty());
    skin.DrawElement(2, all, 0, 0, 0.5f, 0.5f, 0xFFFFFFFF);  // a row whose middle piece is 0 wide
    EXPECT_EQ(skin.quads.size(), 2u);

    // The controls draw on such a skin without reading past it.
    Base_Widget window;
    window.Init(skin);
    window.Show();
    // The slider looks for elements 5, 6 and 7 and the button of style 2 for 13, which all lie
    // past this skin's three. The missing thumb counts as 0 wide.
    GUI_Slider* slider = new GUI_Slider;
    slider->Init(skin);
    EXPECT_FLOAT_EQ(slider->GetThumbWidth(), 0.0f);
    window.AddChild(slider);
    GUI_Button* button = new GUI_Button;
    button->Init(skin);
    button->SetStyle(2);
    window.AddChild(button);
    slider->Show();
    button->Show();
    slider->SetSize(0.2f, 0.03f);
    skin.quads.clear();
    window.DrawTree(skin);
    EXPECT_TRUE(skin.quads.empty());
    window.DestroyChildren();
}

// ---- drawing elements, pieces and text

class SkinDrawing : public ::testing::Test {
protected:
    // One element for each type from 0 to 3, at the index equal to the type, with all pieces 0.02
    // x 0.03. A test can thus name a type by its index, and can change an element freely, as each
    // test gets a fresh skin.
    void SetUp() override {
        for (int type = 0; type < 4; ++type) {
            GUI_SkinElement e;
            e.type = type;
            int n = SkinPieceCount(type);
            for (int i = 0; i < n; ++i) e.pieces.push_back({0.02f, 0.03f, 0.0f, 0.0f, 0.1f, 0.1f});
            skin.elements.push_back(e);
        }
    }
    guitest::RecordingSkin skin;
    GUI_Rect all{0, 0, 1, 1};
};

TEST_F(SkinDrawing, RowsAtThePiecesHeightsOrFilledFramesRoundAnEmptyCentre) {
    // Type 1 keeps its pieces' height of 0.03 though 0.2 is asked for. The ends keep their width
    // of 0.02 and the middle takes the rest: 0.4 - 2 * 0.02 = 0.36, from 0.12 to 0.48.
    skin.DrawElement(1, all, 0.1f, 0.1f, 0.4f, 0.2f, 0xFFFFFFFF);
    ASSERT_EQ(skin.quads.size(), 3u);
    for (const auto& q : skin.quads) EXPECT_FLOAT_EQ(q.h, 0.03f);
    EXPECT_FLOAT_EQ(skin.quads[1].x, 0.12f);
    EXPECT_FLOAT_EQ(skin.quads[1].w, 0.36f);
    EXPECT_FLOAT_EQ(skin.quads[2].x, 0.48f);

    skin.quads.clear();
    skin.DrawElement(2, all, 0.1f, 0.1f, 0.4f, 0.2f, 0xFFFFFFFF);
    for (const auto& q : skin.quads) EXPECT_FLOAT_EQ(q.h, 0.2f);

    skin.quads.clear();
    // The left margin moves only the left edge, to 0.11, so the top and bottom middles shrink to
    // 0.48 - 0.13 = 0.35. The side pieces fill what the corners leave in height, 0.2 - 2 * 0.03 =
    // 0.14.
    skin.elements[3].marginLeft = 0.01f;
    skin.DrawElement(3, all, 0.1f, 0.1f, 0.4f, 0.2f, 0xFFFFFFFF);
    ASSERT_EQ(skin.quads.size(), 8u);
    struct Expected {
        float x, y, w, h;
    } expected[] = {
        {0.11f, 0.1f, 0.02f, 0.03f}, {0.13f, 0.1f, 0.35f, 0.03f}, {0.48f, 0.1f, 0.02f, 0.03f},
        {0.11f, 0.13f, 0.02f, 0.14f}, {0.48f, 0.13f, 0.02f, 0.14f}, {0.11f, 0.27f, 0.02f, 0.03f},
        {0.13f, 0.27f, 0.35f, 0.03f}, {0.48f, 0.27f, 0.02f, 0.03f},
    };
    for (int i = 0; i < 8; ++i) {
        EXPECT_NEAR(skin.quads[i].x, expected[i].x, 1e-6f) << i;
        EXPECT_NEAR(skin.quads[i].y, expected[i].y, 1e-6f) << i;
        EXPECT_NEAR(skin.quads[i].w, expected[i].w, 1e-6f) << i;
        EXPECT_NEAR(skin.quads[i].h, expected[i].h, 1e-6f) << i;
        // No piece may cover 0.3, 0.2, the middle of the box: a frame leaves its inside undrawn.
        bool coversCentre = skin.quads[i].x < 0.3f && 0.3f < skin.quads[i].x + skin.quads[i].w &&
                            skin.quads[i].y < 0.2f && 0.2f < skin.quads[i].y + skin.quads[i].h;
        EXPECT_FALSE(coversCentre) << i;
    }
}

TEST_F(SkinDrawing, ClippingCutsPiecesAndPicturesInProportion) {
    GUI_SkinPiece p{0.4f, 0.4f, 0.0f, 0.0f, 1.0f, 1.0f};
    using Quad = guitest::Quad;
    // The piece spans 0.2 to 0.6 both ways, and the clip is x, y, width, height. In the second row
    // the clip keeps 0.3 to 0.5, so the texture starts at (0.3 - 0.2) / 0.4 = 0.25 and ends at
    // 0.75: the picture is cut, not squeezed into the smaller quad.
    struct Row {
        GUI_Rect clip;
        bool drawn;
        float x, y, w, h, u0, v0, u1, v1;
    } rows[] = {
        {{0, 0, 1, 1}, true, 0.2f, 0.2f, 0.4f, 0.4f, 0, 0, 1, 1},                   // inside
        {{0.3f, 0.3f, 0.2f, 0.2f}, true, 0.3f, 0.3f, 0.2f, 0.2f, 0.25f, 0.25f, 0.75f, 0.75f},  // both sides
        {{0.5f, 0, 1, 1}, true, 0.5f, 0.2f, 0.1f, 0.4f, 0.75f, 0, 1, 1},             // left part cut
        {{0.7f, 0, 1, 1}, false, 0, 0, 0, 0, 0, 0, 0, 0},                            // wholly right of the piece
        {{0, 0, 0.1f, 1}, false, 0, 0, 0, 0, 0, 0, 0, 0},                            // wholly left
        {{0, 0.65f, 1, 1}, false, 0, 0, 0, 0, 0, 0, 0, 0},                           // wholly above
    };
    for (const Row& r : rows) {
        skin.quads.clear();
        skin.DrawPiece(r.clip, 0.2f, 0.2f, 0.4f, 0.4f, 0xFFFFFFFF, p);
        ASSERT_EQ(skin.quads.size(), r.drawn ? 1u : 0u) << r.clip.x << "," << r.clip.y;
        if (!r.drawn) continue;
        const Quad& q = skin.quads[0];
        EXPECT_NEAR(q.x, r.x, 1e-6f);
        EXPECT_NEAR(q.w, r.w, 1e-6f);
        EXPECT_NEAR(q.y, r.y, 1e-6f);
        EXPECT_NEAR(q.h, r.h, 1e-6f);
        EXPECT_NEAR(q.u0, r.u0, 1e-6f);
        EXPECT_NEAR(q.v0, r.v0, 1e-6f);
        EXPECT_NEAR(q.u1, r.u1, 1e-6f);
        EXPECT_NEAR(q.v1, r.v1, 1e-6f);
    }
    TextureRef picture;
    picture.index = 9;
    skin.quads.clear();
    skin.DrawTexture(GUI_Rect{0.4f, 0, 1, 1}, 0.2f, 0.2f, 0.4f, 0.4f, 0xFFFFFFFF, picture);
    ASSERT_EQ(skin.quads.size(), 1u);
    EXPECT_EQ(skin.quads[0].texture, 9);
    EXPECT_NEAR(skin.quads[0].u0, 0.001f + 0.2f * 0.98f / 0.4f, 1e-6f);
    EXPECT_NEAR(skin.quads[0].u1, 0.999f, 1e-6f);
    EXPECT_NEAR(skin.quads[0].v0, 0.001f, 1e-6f);
}

TEST_F(SkinDrawing, TextIsMeasuredCentredAndCutAtTheClipEdges) {
    GUI_Font& f = skin.font;
    f.glyphCount = 128;
    // Glyph indexes are the character code less 32: A is 65, so 33, and the blank is 0.
    f.widths[33] = 14;  // 'A'
    f.widths[34] = 16;  // 'B'
    f.widths[0] = 8;    // the blank
    f.texture.index = 1;
    // A width of 14 gives 14 * 0.024 / 32 = 0.0105 at this height. A glyph with another after it
    // counts at 0.95 of its width, the last one in full, so AB measures 0.009975 + 0.012 =
    // 0.021975.
    EXPECT_NEAR(f.TextWidth("AB", 0.03f), 14 * 0.024f / 32 * 0.95f + 16 * 0.024f / 32, 1e-7f);
    EXPECT_NEAR(f.TextWidth("\xE0", 0.03f), f.TextWidth(" ", 0.03f), 1e-7f) << "bytes above 127 are blanks";
    EXPECT_EQ(f.GlyphOf('\xE0'), 0);

    float x = 0.1f, y = 0.1f;
    // x and y go in as the corner of the box and come back as the start of the text. The box runs
    // from 0.1 to 0.5, so its middle is 0.3; in height, 0.1 + (0.1 - 0.03) / 2 = 0.135.
    skin.CentreText("AB", x, y, 0.4f, 0.1f, 0.03f);
    EXPECT_NEAR(x, 0.3f - f.TextWidth("AB", 0.03f) / 2, 1e-6f);
    EXPECT_NEAR(y, 0.135f, 1e-6f);

    // The first glyph starts left of the clip and is cut there; the pen still
    // advances by its whole width.
    float aw = 14 * 0.024f / 32;
    // The clip starts at 0.10525, in the middle of A. B starts at 0.1 + 0.0105 * 0.95 = 0.109975,
    // right of it, so only A is cut.
    skin.DrawText("AB", GUI_Rect{0.1f + aw / 2, 0, 1, 1}, 0.1f, 0.2f, 0.03f, 0xFFFFFFFF);
    ASSERT_EQ(skin.quads.size(), 2u);
    EXPECT_NEAR(skin.quads[0].x, 0.1f + aw / 2, 1e-6f);
    EXPECT_NEAR(skin.quads[0].w, aw / 2, 1e-6f);
    GUI_Font::GlyphQuad whole;
    // Lays out the same glyph without a clip, to get the full texture span that the cut one is
    // compared with: half the width gone means u0 at the midpoint.
    f.LayoutGlyph(33, 0.1f, 0.2f, 0.03f, whole);
    EXPECT_NEAR(skin.quads[0].u0, (whole.u0 + whole.u1) / 2, 1e-6f) << "texture cut in proportion";
    EXPECT_NEAR(skin.quads[0].u1, whole.u1, 1e-6f);
    EXPECT_NEAR(skin.quads[1].x, 0.1f + aw * 0.95f, 1e-6f);
    skin.quads.clear();
    skin.DrawText("AB", GUI_Rect{0.5f, 0, 1, 1}, 0.1f, 0.2f, 0.03f, 0xFFFFFFFF);
    EXPECT_TRUE(skin.quads.empty()) << "glyphs wholly left of the clip are skipped";
    f.texture.index = -1;
    skin.DrawText("AB", GUI_Rect{0, 0, 1, 1}, 0.1f, 0.2f, 0.03f, 0xFFFFFFFF);
    EXPECT_TRUE(skin.quads.empty()) << "no font texture, no text";
}

}  // namespace
