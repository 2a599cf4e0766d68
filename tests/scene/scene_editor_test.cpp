// The scene editor: tool and axis keys and mouse drags through the input
// layer, the pick of the nearest node, the gizmo, "Scene.ini" and the
// editor's scene-file helpers.
#include <SDL.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "SceneTestDevice.h"
#include "SceneTestKinds.h"
#include "engine/Input.h"
#include "engine/Math3D.h"
#include "platform/testing.h"
#include "scene/TNode_Desc.h"
#include "scene/TScene.h"
#include "tests/common/TestFolder.h"

namespace {

// A node that records what the editor hands it. Like the mesh node, a
// "mesh-like" one clears its editing flag again when selected.
class EditNode : public TNode {
public:
    explicit EditNode(const char* n, bool meshLike = false) : meshLike(meshLike) { std::strcpy(name, n); }
    // The scene sets the editing flag before it calls this, so the clear in a mesh-like node
    // lasts. With the flag at 0 the scene keeps handling the mouse itself with its tools and pick;
    // with the flag at 1 the mouse goes to OnMouse of the node.
    void OnSelect(bool on) override {
        calls.push_back(on ? "select" : "unselect");
        if (meshLike) editing = 0;
    }
    // Keeps the raw horizontal movement and the button state, for example "mouse 20 1". The cursor
    // position is not recorded.
    void OnMouse(IDirect3DDevice8*, DIMOUSESTATE s, int button, float, float) override {
        calls.push_back("mouse " + std::to_string(s.lX) + " " + std::to_string(button));
    }
    void OnKeyboard(const BYTE*, DIDEVICEOBJECTDATA*, int count) override {
        calls.push_back("keys " + std::to_string(count));
    }
    bool meshLike;
    std::vector<std::string> calls;
};

// Adds the node to the scene's objects, and the scene has it from then on: the tests do not delete
// it, they call g_Scene.Clear(). The radius gives the sphere around the position that a click has
// to hit.
EditNode* AddNode(const char* name, float x, float y, float z, float radius, bool meshLike = false) {
    EditNode* n = new EditNode(name, meshLike);
    n->position = D3DXVECTOR3(x, y, z);
    n->radius = radius;
    g_Scene.sceneObjects.children.push_back(n);
    return n;
}

// Only the address is used, as a window handle that is not null. There is no window behind it.
int g_windowTag;

// Keys and mouse go through the DirectInput layer and CInput, as in the game.
class SceneEditor : public ::testing::Test {
protected:
    // The fed input is reset before Init, so nothing left by an earlier test reaches this one.
    // Tool 1 is the select tool, which does not move, turn or scale anything.
    void SetUp() override {
        ResetScene();
        g_Scene.editTool = 1;
        g_Scene.axisX = g_Scene.axisY = g_Scene.axisZ = 0;
        DInputTest_Reset();
        ASSERT_TRUE(input.Init(reinterpret_cast<HWND>(&g_windowTag), false));
    }
    // g_Scene is global and outlives the fixture, so the tool and axis switches go back to their
    // starting values here. TearDown also runs after a skipped SetUp, and then releases an input
    // on which Init was not called.
    void TearDown() override {
        input.Release();
        DInputTest_Reset();
        g_Scene.Clear();
        g_Scene.editTool = 1;
        g_Scene.axisX = g_Scene.axisY = g_Scene.axisZ = 0;
    }
    // Holds exactly these keys (DIK_ codes) for one keyboard frame of the scene.
    void KeyFrame(const std::vector<int>& held) {
        // Starting the input layer afresh forgets the keys of the previous frame, so the keys held
        // are exactly those in the list. Each key gives one event: P and F12 make an event count
        // of 2. An ASSERT that fails in here leaves only this helper, not the calling test.
        DInputTest_Reset();
        input.Release();
        ASSERT_TRUE(input.Init(reinterpret_cast<HWND>(&g_windowTag), false));
        for (int dik : held) DInputTest_FeedKey(dik, true);
        input.PollKeyboard();
        g_Scene.OnKeyboard(input.keys, input.events, (int)input.eventCount);
    }
    // Runs one mouse frame through the input layer into the scene. In these tests buttonState 0 is
    // no button, 1 a fresh left press and 2 a held button; x and y are fractions of the screen.
    // With dx at 0 no motion event is fed, so the frame reports no movement.
    void MouseFrame(int dx, int buttonState, float x = 0.5f, float y = 0.5f) {
        if (dx) {
            SDL_Event ev{};
            ev.type = SDL_MOUSEMOTION;
            ev.motion.xrel = dx;
            DInputTest_Feed(&ev);
        }
        input.PollMouse();
        g_Scene.OnMouse(input.mouseState, buttonState, x, y);
    }
    CInput input;
};

}  // namespace

TEST_F(SceneEditor, ToolAndAxisKeys) {
    struct Case {
        std::vector<int> keys;
        int toolBefore, tool;
        int ax, ay, az;
    } cases[] = {
        {{DIK_LSHIFT, DIK_E}, 3, 1, 0, 0, 0},
        {{DIK_LSHIFT, DIK_R}, 1, 2, 0, 0, 0},
        {{DIK_LSHIFT, DIK_T}, 1, 3, 0, 0, 0},
        {{DIK_LSHIFT, DIK_Y}, 1, 4, 0, 0, 0},
        {{DIK_LSHIFT, DIK_R, DIK_T}, 1, 3, 0, 0, 0},  // the last tested wins
        {{DIK_LSHIFT, DIK_E, DIK_Y}, 2, 4, 0, 0, 0},
        {{DIK_R}, 1, 1, 0, 0, 0},                                        // no Shift, no tool
        {{DIK_RSHIFT, DIK_Y}, 2, 2, 0, 0, 0},                   // only the left Shift
        {{DIK_Z}, 1, 1, 1, 0, 0},
        {{DIK_X, DIK_C}, 1, 1, 0, 1, 1},
        {{DIK_LSHIFT, DIK_T, DIK_Z, DIK_X, DIK_C}, 1, 3, 1, 1, 1},
        {{}, 4, 4, 0, 0, 0},  // the switches follow the keys: released, they are off
    };
    for (const Case& c : cases) {
        // The axis switches start at 1, so an expected 0 must come from the key frame switching
        // them off. Left Shift with E, R, T or Y chooses tools 1 to 4, while Z, X and C stand for
        // the x, y and z axes and need no Shift.
        g_Scene.editTool = c.toolBefore;
        g_Scene.axisX = g_Scene.axisY = g_Scene.axisZ = 1;
        KeyFrame(c.keys);
        SCOPED_TRACE(testing::Message() << "case with " << c.keys.size() << " keys, tool " << c.tool);
        EXPECT_EQ(g_Scene.editTool, c.tool);
        EXPECT_EQ(g_Scene.axisX, c.ax);
        EXPECT_EQ(g_Scene.axisY, c.ay);
        EXPECT_EQ(g_Scene.axisZ, c.az);
    }
    // With an empty scene a click picks nothing and calls no handler.
    MouseFrame(0, 1);
    EXPECT_EQ(g_Scene.selected, nullptr);
    EXPECT_TRUE(g_Calls.empty());
}

TEST_F(SceneEditor, KeysReachThePickedNodeWithTheirEvents) {
    EditNode* n = AddNode("n", 0, 0, 0, 1);
    // Selected directly and not by a click, so OnSelect is not called and the key entry is the
    // only one recorded.
    g_Scene.selected = n;
    KeyFrame({DIK_P, DIK_F12});
    EXPECT_EQ(n->calls, (std::vector<std::string>{"keys 2"}));
}

// The amounts are 0.05 for each mouse count. Moving by 20 gives 20 * 0.05 = 1 unit, negated on the
// y axis; turning by 600 gives 30 degrees; scaling by 20 takes a scale of 1 to 2. The values that
// a case leaves at their defaults are checked as well, so a tool that changes something else
// fails.
TEST_F(SceneEditor, DragAmountsFollowToolAxesAndMouseX) {
    struct Case {
        const char* what;
        int tool;
        std::vector<int> axes;
        int dx;
        D3DXVECTOR3 position;
        float scale;
        float angleX, angleY, angleZ;  // degrees turned about each axis
    } cases[] = {
        {"move x", 2, {DIK_Z}, 20, {1, 0, 0}, 1, 0, 0, 0},
        {"move y runs the other way", 2, {DIK_X}, 20, {0, -1, 0}, 1, 0, 0, 0},
        {"move z back", 2, {DIK_C}, -40, {0, 0, -2}, 1, 0, 0, 0},
        {"move x and z", 2, {DIK_Z, DIK_C}, 10, {0.5f, 0, 0.5f}, 1, 0, 0, 0},
        {"no axis", 2, {}, 20, {0, 0, 0}, 1, 0, 0, 0},
        {"select tool does nothing", 1, {DIK_Z}, 20, {0, 0, 0}, 1, 0, 0, 0},
        {"rotate about x", 3, {DIK_Z}, 600, {0, 0, 0}, 1, 30, 0, 0},
        {"rotate about y", 3, {DIK_X}, 600, {0, 0, 0}, 1, 0, 30, 0},
        {"rotate about z", 3, {DIK_C}, -600, {0, 0, 0}, 1, 0, 0, -30},
        {"scale", 4, {DIK_Y}, 0, {0, 0, 0}, 1, 0, 0, 0},
        {"scale up", 4, {DIK_X}, 20, {0, 0, 0}, 2, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_Scene.Clear();
        EditNode* n = AddNode("n", 0, 0, 0, 1);
        g_Scene.selected = n;  // picked, editing flag clear (as a mesh node)
        // Cleared so that a value of 2 after the drag can only come from the tool step.
        n->dirty = 0;
        n->scale = D3DXVECTOR3(1, 1, 1);
        g_Scene.editTool = c.tool;
        // Sets the axis switches through the keys. None of the cases holds Shift, so the tool
        // chosen above stays, even for the one that holds Y. The selected node gets this key frame
        // too, which is why its calls are cleared before the mouse moves.
        KeyFrame(c.axes);
        n->calls.clear();
        // Button state 0: the tools act on movement alone, and no pick can change the selection
        // during the drag.
        MouseFrame(c.dx, 0);
        EXPECT_NEAR(n->position.x, c.position.x, 1e-5);
        EXPECT_NEAR(n->position.y, c.position.y, 1e-5);
        EXPECT_NEAR(n->position.z, c.position.z, 1e-5);
        EXPECT_NEAR(n->scale.x, c.scale, 1e-5);
        // One degree in radians.
        const float k = 0.017453292f;
        // Reads the angles back from the matrix. With row vectors, a turn about x leaves its
        // cosine in _22 and sine in _23, about y the cosine in _11 and minus the sine in _13,
        // about z the cosine in _11 and the sine in _12. Each case turns about one axis at most,
        // so the other two must read 0.
        EXPECT_NEAR(std::atan2(n->rotation._23, n->rotation._22), c.angleX * k, 1e-4);
        EXPECT_NEAR(std::atan2(-n->rotation._13, n->rotation._11), c.angleY * k, 1e-4);
        EXPECT_NEAR(std::atan2(n->rotation._12, n->rotation._11), c.angleZ * k, 1e-4);
        // Tools 2 to 4 act at every mouse call, so the node stays dirty.
        EXPECT_EQ(n->dirty, c.tool == 1 ? 0 : 2);
        // The editing flag is clear, so the scene does the dragging itself and the node's OnMouse
        // is not called.
        EXPECT_TRUE(n->calls.empty());
    }
}

// ---------------------------------------------------------------- pick

namespace {

const int kW = 256, kH = 192;

// Adds a real device to the input fixture. The cursor reaches the scene as two fractions only, so
// the camera for the pick and the gizmo has to come from the transforms set on this device.
class SceneEditorDevice : public SceneEditor {
protected:
    static void SetUpTestSuite() {
        dev = new SceneTestDevice(kW, kH);
        if (dev->device) g_Scene.Init(dev->device);
    }
    static void TearDownTestSuite() {
        g_Scene.Clear();
        g_Scene.Init(nullptr);
        delete dev;
        dev = nullptr;
    }
    void SetUp() override {
        // Skipping leaves SetUp before the base class runs, so neither the scene nor the input is
        // prepared for a test that will not run.
        if (!dev->device) GTEST_SKIP() << "no device";
        SceneEditor::SetUp();
        // Eye at z = -10 looking along +z.
        D3DXMATRIX identity;
        D3DXMatrixIdentity(&identity);
        D3DXVECTOR3 eye(0, 0, -10), at(0, 0, 0), up(0, 1, 0);
        D3DXMatrixLookAtLH(&view, &eye, &at, &up);
        D3DXMatrixPerspectiveFovLH(&proj, 0.8f, (float)kW / kH, 1.0f, 1000.0f);
        dev->device->SetTransform(D3DTS_WORLD, &identity);
        dev->device->SetTransform(D3DTS_VIEW, &view);
        dev->device->SetTransform(D3DTS_PROJECTION, &proj);
    }
    // Screen fractions of a world point.
    void Screen(const D3DXVECTOR3& p, float* sx, float* sy) {
        // Multiplies the point as a row vector by view * projection and divides by w. The result
        // runs from -1 to 1 and is mapped to 0 to 1, with y flipped because screen rows grow
        // downwards. The point must lie in front of the eye, where w is positive. Example: (3, 0,
        // 0) has w = 10 and lands at about (0.766, 0.5).
        D3DXMATRIX m;
        MatrixMultiply(&m, &view, &proj);
        float x = p.x * m._11 + p.y * m._21 + p.z * m._31 + m._41;
        float y = p.x * m._12 + p.y * m._22 + p.z * m._32 + m._42;
        float w = p.x * m._14 + p.y * m._24 + p.z * m._34 + m._44;
        *sx = (x / w + 1) * 0.5f;
        *sy = (1 - y / w) * 0.5f;
    }
    D3DXMATRIX view, proj;
    static SceneTestDevice* dev;
};

SceneTestDevice* SceneEditorDevice::dev = nullptr;

}  // namespace

TEST_F(SceneEditorDevice, ClickPicksTheNearestNodeUnderTheCursor) {
    // Listed farthest first, so the order of the list cannot decide.
    EditNode* far = AddNode("far", 0, 0, 20, 1, true);
    // This node and the far one both lie on the centre ray, with their centres 10 and 30 from the
    // eye, so only the distance can decide between them.
    EditNode* nearer = AddNode("near", 0, 0, 0, 1, true);
    EditNode* side = AddNode("side", 6, 0, 10, 1, true);
    // The eye is inside this sphere: its centre is 20 behind the eye and its radius is 100, so a
    // ray through any cursor position crosses it. It must still not be picked, not even by the
    // click on empty screen below.
    EditNode* behind = AddNode("behind", 0, 0, -30, 100, true);  // huge, but behind the eye

    MouseFrame(0, 1, 0.5f, 0.5f);
    EXPECT_EQ(g_Scene.selected, nearer);
    EXPECT_EQ(nearer->calls, (std::vector<std::string>{"select"}));
    EXPECT_EQ(nearer->editing, 0);  // a mesh-like node clears it itself

    float sx, sy;
    // The side node is off the centre line, so the cursor is worked out with the same view and
    // projection that the device has.
    Screen(side->position, &sx, &sy);
    MouseFrame(0, 1, sx, sy);
    EXPECT_EQ(g_Scene.selected, side);
    // Picking another node tells the old one that it is no longer selected.
    EXPECT_EQ(nearer->calls, (std::vector<std::string>{"select", "unselect"}));

    // Only a left press picks; a held button leaves the selection.
    MouseFrame(0, 2, 0.5f, 0.5f);
    EXPECT_EQ(g_Scene.selected, side);

    // A click on empty screen ends the selection.
    MouseFrame(0, 1, 0.02f, 0.02f);
    EXPECT_EQ(g_Scene.selected, nullptr);
    EXPECT_EQ(side->calls, (std::vector<std::string>{"select", "unselect"}));
    EXPECT_TRUE(far->calls.empty());
    EXPECT_TRUE(behind->calls.empty());

    // The tool step comes before the pick in the same call.
    MouseFrame(0, 1, 0.5f, 0.5f);
    // Set after the click that selects the near node again. The next call moves it by 20 * 0.05 =
    // 1, as far as its radius, so the centre ray only touches its edge and the pick in that same
    // call goes on to the far node. With the two steps swapped, the near node would stay selected.
    g_Scene.editTool = 2;
    g_Scene.axisX = 1;
    MouseFrame(20, 1, 0.5f, 0.5f);
    EXPECT_NEAR(nearer->position.x, 1.0f, 1e-5);
    EXPECT_EQ(g_Scene.selected, far);  // the moved node no longer covers the cursor
}

TEST_F(SceneEditorDevice, AnEditingNodeTakesEveryMouseCallOver) {
    // Not mesh-like, so its editing flag stays at 1 after the pick, and from then on the scene
    // hands it the mouse.
    EditNode* terrainLike = AddNode("terra", 0, 0, 0, 1);
    EditNode* other = AddNode("other", 0, 0, -5, 0.5f, true);
    // Moved before the click: at its first position it would lie on the centre ray, nearer to the
    // eye, and be picked instead.
    other->position = D3DXVECTOR3(3, 0, 0);
    MouseFrame(0, 1, 0.5f, 0.5f);
    ASSERT_EQ(g_Scene.selected, terrainLike);
    EXPECT_EQ(terrainLike->editing, 1);

    // Everything is set up for a move along x and for a pick of the other node. Neither may
    // happen, so the drag must arrive as the raw 20 and the x position stay at 0.
    g_Scene.editTool = 2;
    g_Scene.axisX = 1;
    float sx, sy;
    Screen(other->position, &sx, &sy);
    MouseFrame(20, 1, sx, sy);  // no tool step, no pick
    EXPECT_EQ(g_Scene.selected, terrainLike);
    EXPECT_EQ(terrainLike->position.x, 0.0f);
    EXPECT_EQ(terrainLike->calls, (std::vector<std::string>{"select", "mouse 20 1"}));
    EXPECT_TRUE(other->calls.empty());
}

TEST_F(SceneEditorDevice, GizmoDrawsTheAxesAndHighlightsTheChosenOnes) {
    IDirect3DDevice8* d = dev->device;
    EditNode* n = AddNode("n", 0, 0, 0, 3, true);
    // Selected directly, so no click is needed. The axis is measured from the node's centre to 3
    // units along x, which equals its radius.
    g_Scene.selected = n;
    float x0, y0, x1, y1;
    Screen(D3DXVECTOR3(0, 0, 0), &x0, &y0);
    Screen(D3DXVECTOR3(3, 0, 0), &x1, &y1);

    // Share of pixels along the x axis line (within a pixel of it) in a colour.
    auto lineShare = [&](const SceneTestFrame& f, int r, int g, int b) {
        int hits = 0, total = 0;
        const int row = (int)(y0 * kH);
        // Leaves out four pixels at each end, where the other axes meet this one and where the
        // line stops. Here that gives columns 132 to 191, so about 60 pixels are looked at.
        for (int px = (int)(x0 * kW) + 4; px < (int)(x1 * kW) - 4; ++px, ++total)
            for (int dy = -1; dy <= 1; ++dy) {
                const uint8_t* p = f.At(px, row + dy);
                if (std::abs(p[0] - r) < 8 && std::abs(p[1] - g) < 8 && std::abs(p[2] - b) < 8) {
                    ++hits;
                    // A column counts once even if several of its three rows match, which keeps
                    // the share at 1 or below.
                    break;
                }
            }
        // With no columns to look at the share is 0 and not a division by zero.
        return total ? (float)hits / total : 0.0f;
    };
    // A whole frame through g_Scene.Render, so the gizmo is drawn as part of the scene and not
    // called by itself.
    auto draw = [&]() {
        d->BeginScene();
        d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
        g_Scene.Render();
        d->EndScene();
        d->Present(nullptr, nullptr, nullptr, nullptr);
        return dev->LastFrame();
    };

    SceneTestFrame plain = draw();
    ASSERT_EQ(plain.width, kW);
    EXPECT_GT(lineShare(plain, 0, 255, 255), 0.9f);  // x axis in 0xff00ffff
    EXPECT_EQ(lineShare(plain, 255, 0, 255), 0.0f);
    // A pixel away from the gizmo must still have the black of the clear.
    const uint8_t* corner = plain.At(4, 4);
    EXPECT_EQ(corner[0] + corner[1] + corner[2], 0);

    g_Scene.axisX = 1;
    SceneTestFrame chosen = draw();
    EXPECT_GT(lineShare(chosen, 255, 0, 255), 0.9f);  // drawn again in 0xffff00ff
    WriteScenePng(chosen, "scene_editor_gizmo.png");

    // The gizmo's drawing must leave these states as checked here, or whatever is drawn next would
    // be lit or depth-tested differently. The variables start at 0, which equals none of the
    // expected values, so a read that fills in nothing fails the checks.
    DWORD lighting = 0, zfunc = 0, ambient = 0;
    d->GetRenderState(D3DRS_LIGHTING, &lighting);
    d->GetRenderState(D3DRS_ZFUNC, &zfunc);
    d->GetRenderState(D3DRS_AMBIENT, &ambient);
    EXPECT_EQ(lighting, (DWORD)TRUE);
    EXPECT_EQ(zfunc, (DWORD)D3DCMP_LESSEQUAL);
    EXPECT_EQ(ambient, 0xff191919u);
    // The device is shared by the suite, so lighting is switched off again for the tests that
    // follow.
    d->SetRenderState(D3DRS_LIGHTING, FALSE);
}

// ---------------------------------------------------------------- files

namespace {

// Runs in a folder of its own: "Scene.ini" and "Data/Scenes/" are relative
// to the current folder.
class SceneEditorFiles : public ::testing::Test {
protected:
    // The folder is a member: it is made before SetUp and goes away after TearDown, so the scene
    // is cleared while the files still exist. The scene directories are created here because
    // saving writes into them.
    void SetUp() override {
        ResetScene();
        ASSERT_TRUE(folder.ok());
        dir = folder.Absolute();
        std::filesystem::create_directories(dir / "Data" / "Scenes");
    }
    // The last scene's name and the level live in the global scene, so they are put back for the
    // tests that follow.
    void TearDown() override {
        g_Scene.Clear();
        std::strcpy(g_Scene.lastScene, "");
        g_Scene.sceneLOD = 5;
    }
    static void Write(const std::string& path, const std::string& text) { std::ofstream(path) << text; }
    // A file that cannot be opened reads as an empty string, so a missing file shows up as a
    // failed comparison.
    static std::string Read(const std::string& path) {
        std::ifstream in(path);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    testdir::ScratchWorkingFolder folder;
    std::filesystem::path dir;
};

}  // namespace

TEST_F(SceneEditorFiles, SceneIniRoundTrip) {
    Write("Scene.ini", "Last_Scene=\"track1_fw.txt\"\nSceneLOD=3\n");
    // Differs from the 3 in the file, so the check shows that the level was really read.
    g_Scene.sceneLOD = 7;
    g_Scene.ReadSceneIni();
    EXPECT_STREQ(g_Scene.lastScene, "track1_fw.txt");
    EXPECT_EQ(g_Scene.sceneLOD, 3);
    // Removed so that the text compared next must come from WriteSceneIni and not from the file
    // written above.
    std::remove("Scene.ini");
    EXPECT_EQ(g_Scene.WriteSceneIni(), 0);
    EXPECT_EQ(Read("Scene.ini"), "Last_Scene=\"track1_fw.txt\"\nSceneLOD=3\n");
    // The temporary file must be gone once the write has succeeded.
    EXPECT_FALSE(std::filesystem::exists("Scene.ini.tmp"));

    // A name of exactly 127 characters still fits.
    std::string longest(127, 'n');
    // 127 characters and the closing zero take 128 bytes. The next test has the other side of the
    // limit, where a name of 128 characters is refused.
    std::strcpy(g_Scene.lastScene, longest.c_str());
    ASSERT_EQ(g_Scene.WriteSceneIni(), 0);
    g_Scene.lastScene[0] = 0;
    g_Scene.ReadSceneIni();
    EXPECT_EQ(std::string(g_Scene.lastScene), longest);
}

// A bad name line leaves an empty name and stops the reading, so the level keeps its old 6 even
// when a good "SceneLOD=2" follows. A bad level line keeps the name and the old level. The number
// must be whole: "4x" is refused and not read as 4. A negative level is accepted as it stands.
TEST_F(SceneEditorFiles, DamagedOrMissingSceneIni) {
    struct Case {
        const char* what;
        std::string text;  // null-like "-" for no file
        const char* name;
        int lod;
    } cases[] = {
        {"missing", "-", "", 6},
        {"empty", "", "", 6},
        {"no prefix", "Scene=\"a.txt\"\nSceneLOD=2\n", "", 6},
        {"no quotes", "Last_Scene=a.txt\nSceneLOD=2\n", "", 6},
        {"no closing quote", "Last_Scene=\"a.txt\nSceneLOD=2\n", "", 6},
        {"empty name", "Last_Scene=\"\"\nSceneLOD=2\n", "", 6},
        {"name too long", "Last_Scene=\"" + std::string(128, 'x') + "\"\nSceneLOD=2\n", "", 6},
        {"token far too long", "Last_Scene=\"" + std::string(4000, 'x') + "\"\nSceneLOD=2\n", "", 6},
        {"no level", "Last_Scene=\"a.txt\"\n", "a.txt", 6},
        {"bad level", "Last_Scene=\"a.txt\"\nSceneLOD=two\n", "a.txt", 6},
        {"level overflows", "Last_Scene=\"a.txt\"\nSceneLOD=99999999999999999999\n", "a.txt", 6},
        {"level with junk", "Last_Scene=\"a.txt\"\nSceneLOD=4x\n", "a.txt", 6},
        {"negative level", "Last_Scene=\"a.txt\"\nSceneLOD=-1\n", "a.txt", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::remove("Scene.ini");
        if (c.text != "-") Write("Scene.ini", c.text);
        // An old name is in place before each read, so an empty result shows that the read clears
        // it, also when there is no file.
        std::strcpy(g_Scene.lastScene, "old.txt");
        g_Scene.sceneLOD = 6;
        g_Scene.ReadSceneIni();
        EXPECT_STREQ(g_Scene.lastScene, c.name);
        EXPECT_EQ(g_Scene.sceneLOD, c.lod);
    }
}

TEST_F(SceneEditorFiles, AFailedWriteKeepsTheOldFile) {
    Write("Scene.ini", "Last_Scene=\"old.txt\"\nSceneLOD=1\n");
    // Only the next replace fails. The old text must survive, which works because the new text is
    // not written straight over "Scene.ini".
    Win32Test_FailNextReplaceFiles(1);  // as a full disk would fail it
    std::strcpy(g_Scene.lastScene, "new.txt");
    EXPECT_EQ(g_Scene.WriteSceneIni(), E_FAIL);
    EXPECT_EQ(Read("Scene.ini"), "Last_Scene=\"old.txt\"\nSceneLOD=1\n");
}

TEST_F(SceneEditorFiles, LastSceneSavedLoadedAndCounted) {
    g_Scene.lastScene[0] = 0;
    // Without a name there is no file to load or save, so both calls fail.
    EXPECT_EQ(g_Scene.LoadLastScene(), E_FAIL);
    EXPECT_EQ(g_Scene.SaveLastScene(), E_FAIL);

    for (int v : {7, 8}) {
        RecNode* n = static_cast<RecNode*>(TNode_Desc::CreateByType("Rec"));
        std::snprintf(n->name, sizeof n->name, "n%d", v);
        n->value = v;
        g_Scene.sceneObjects.children.push_back(n);
    }
    RecGFX* g = static_cast<RecGFX*>(TNode_GFX_Desc::CreateByType("RecGFX"));
    g->tag = "comp";
    // Built by hand, the component needs both links: its owner pointer and its entry in the node's
    // list.
    g->owner = g_Scene.sceneObjects.children[1];
    g_Scene.sceneObjects.children[1]->gfx.push_back(g);
    RecNode* c = static_cast<RecNode*>(TNode_Desc::CreateByType("Rec"));
    std::strcpy(c->name, "ctl");
    g_Scene.sceneControllers.children.push_back(c);

    std::strcpy(g_Scene.lastScene, "edited.txt");
    ASSERT_EQ(g_Scene.SaveLastScene(), 0);
    ASSERT_TRUE(std::filesystem::exists("Data/Scenes/edited.txt"));

    // Drops what was recorded while the scene was built and saved, so the check for an empty list
    // concerns the counting alone.
    g_Calls.clear();
    {
        std::ifstream in("Data/Scenes/edited.txt", std::ios::binary);
        int total = 0;
        in >> total;
        // The total at the head of the file counts two nodes, one component and one controller. It
        // must be read first, because each CountSection call starts where the last one stopped and
        // leaves the stream at the next section.
        EXPECT_EQ(total, 4);
        EXPECT_EQ(g_Scene.CountSection(in), 3);  // two nodes and a component
        EXPECT_EQ(g_Scene.CountSection(in), 1);
        EXPECT_EQ(g_Scene.CountSection(in), 0);
    }
    EXPECT_TRUE(g_Calls.empty());  // counting creates nothing
    // Emptied first, so all that is checked below must come from the file.
    g_Scene.Clear();

    ASSERT_EQ(g_Scene.LoadLastScene(), 0);
    ASSERT_EQ(g_Scene.sceneObjects.children.size(), 2u);
    EXPECT_EQ(static_cast<RecNode*>(g_Scene.sceneObjects.children[1])->value, 8);
    ASSERT_EQ(g_Scene.sceneObjects.children[1]->gfx.size(), 1u);
    EXPECT_EQ(static_cast<RecGFX*>(g_Scene.sceneObjects.children[1]->gfx[0])->tag, "comp");
    EXPECT_EQ(g_Scene.sceneControllers.children.size(), 1u);
}

TEST(SceneEditorCount, CountsWithoutCreatingAndStopsAtTheEndOfTheFile) {
    ResetScene();
    struct Case {
        const char* text;
        int count;
    } cases[] = {
        {"SceneObjects Begin End", 0},
        {"SceneObjects Begin Unknown a Begin 1 2 3 End End", 1},
        {"SceneObjects Begin Rec a Begin 1 End GFX Begin RecGFX Begin x End Other Begin y End End Rec b Begin 2 End End",
         4},
        {"SceneObjects Begin Rec a Begin 1", 1},           // the file ends inside a body
        {"SceneObjects Begin Rec a Begin 1 End GFX", 1},   // ... in a component block
        {"SceneObjects Begin Rec a Begin 1 End GFX Begin X Begin", 2},
        {"SceneObjects", 0},
        {"", 0},
    };
    // Types are not looked up, so "Unknown" counts like any other. An item counts once its body
    // has begun, even if the file ends inside it: "Rec a" and the component "X" make 2 although
    // neither list is closed. In the third text two nodes and two components make 4.
    for (const Case& c : cases) {
        std::istringstream in(c.text);
        EXPECT_EQ(g_Scene.CountSection(in), c.count) << c.text;
    }
    EXPECT_TRUE(g_Calls.empty());
    EXPECT_EQ(TScene::GetObjectCount(), 0);
}
