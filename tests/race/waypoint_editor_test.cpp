// The race node's waypoint editor and dust-cell painting: the loop edits on
// their own, keys and mouse through the input layer, the body round trip of
// an edited loop, and the editor's drawing.
#include <SDL.h>
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/Input.h"
#include "platform/dinput8/testing_dinput8.h"
#include "race/WaypointEdit.h"
#include "tests/race/RaceFixture.h"
#include "tests/race/race_draw_fixture.h"

namespace {

// A loop written as letters: point 'A' has x 1, 'B' x 2, and so on.
WaypointPath Loop(const std::string& names, int selected) {
    WaypointPath p;
    for (char c : names) {
        Waypoint w;
        // Letters become whole numbers so that Names can turn them back: 'C' is stored as 3 and
        // read as 'A' + 3 - 1. Zero is left free, which is what lets an inserted point at x 0 show
        // up as '*'.
        w.x = (float)(c - 'A' + 1);
        p.points.push_back(w);
    }
    // The count is held apart from the vector and has to match its size; the edits under test must
    // keep the two in step.
    p.count = (uint16_t)p.points.size();
    p.selected = selected;
    return p;
}

// The inverse of Loop, so that a whole loop can be compared as one word. It works only for x of 0
// or for the whole numbers that stand for letters.
std::string Names(const WaypointPath& p) {
    std::string s;
    for (const Waypoint& w : p.points) s += w.x == 0.0f ? '*' : (char)('A' + (int)w.x - 1);
    return s;
}

// Each row builds a loop from letters, runs one edit and compares the order, the selection and the
// count. A selection of -1 means none, and the rows also feed in indexes outside the loop, which
// insertion has to treat the same way.
TEST(WaypointLoop, EditsOfTheLoop) {
    struct Case {
        const char* what;
        const char* loop;
        int selected;
        // A plain function pointer takes both the edits named directly, such as
        // RotateWaypointLoopLeft, and the lambdas below, which convert because they capture
        // nothing.
        void (*edit)(WaypointPath&);
        const char* after;
        int selectedAfter;
    };
    // The x of 0 is what makes the new point read as '*' in the expected words.
    auto insert = [](WaypointPath& p) { InsertWaypointAfterSelection(p, 0.0f, 0.0f, 7.0f); };
    auto del = [](WaypointPath& p) { DeleteSelectedWaypoint(p); };
    auto next = [](WaypointPath& p) { StepWaypointSelection(p, 1); };
    auto prev = [](WaypointPath& p) { StepWaypointSelection(p, -1); };
    const Case cases[] = {
        {"insert without selection appends", "ABCDE", -1, insert, "ABCDE*", 5},
        {"insert after the selection", "ABCDE", 2, insert, "ABC*DE", 3},
        {"insert after the last", "ABC", 2, insert, "ABC*", 3},
        {"insert into an empty loop", "", -1, insert, "*", 0},
        {"a selection outside the loop counts as none", "", 0, insert, "*", 0},
        {"a selection past the end counts as none", "AB", 5, insert, "AB*", 2},
        {"delete the only point: refused", "A", 0, del, "A", 0},
        {"delete the first: the old second is selected", "ABC", 0, del, "BC", 0},
        {"delete selects the point before", "ABCD", 2, del, "ABD", 1},
        {"delete the last", "ABCD", 3, del, "ABC", 2},
        {"delete without selection", "ABC", -1, del, "ABC", -1},
        {"next wraps after the last", "ABCD", 3, next, "ABCD", 0},
        {"previous wraps before the first", "ABCD", 0, prev, "ABCD", 3},
        {"next from none", "ABCD", -1, next, "ABCD", 0},
        {"previous from none", "ABCD", -1, prev, "ABCD", 3},
        {"next on an empty loop", "", -1, next, "", -1},
        {"previous on an empty loop", "", -1, prev, "", -1},
        {"rotate left", "ABC", 1, RotateWaypointLoopLeft, "BCA", 1},
        {"rotate right", "ABC", 1, RotateWaypointLoopRight, "CAB", 1},
        {"reverse", "ABC", -1, ReverseWaypointLoop, "CBA", -1},
        {"reverse, even count", "ABCD", 0, ReverseWaypointLoop, "DCBA", 0},
        {"rotate an empty loop", "", -1, RotateWaypointLoopLeft, "", -1},
        {"rotate right an empty loop", "", -1, RotateWaypointLoopRight, "", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WaypointPath p = Loop(c.loop, c.selected);
        c.edit(p);
        EXPECT_EQ(Names(p), c.after);
        EXPECT_EQ(p.selected, c.selectedAfter);
        // Checked after every row, the refused and empty ones included, because an edit that
        // changed the vector alone would still pass the two checks above.
        EXPECT_EQ(p.count, p.points.size());
    }
    // A new point has no speed limit and takes its height from the terrain.
    WaypointPath p = Loop("AB", 0);
    // With point 0 selected, the new point lands at index 1, between A and B. The height passed in
    // is stored as it stands, even though UseTr is set.
    InsertWaypointAfterSelection(p, 0.0f, 3.0f, 7.0f);
    EXPECT_EQ(p.points[1].Spd_L, -1.0f);
    EXPECT_EQ(p.points[1].UseTr, 1);
    EXPECT_EQ(p.points[1].y, 3.0f);
    EXPECT_EQ(p.points[1].z, 7.0f);
}

// The count is a uint16_t, so 65535 is the longest loop it can describe; one more point would turn
// it into 0 while the vector held 65536.
TEST(WaypointLoop, AFullLoopRefusesAnotherPointInsteadOfWrappingItsCount) {
    WaypointPath p;
    p.points.resize(65535);
    p.count = 65535;
    p.selected = 10;
    // A refusal has to leave everything alone: the return value, the count, the vector and the
    // selection are each checked.
    EXPECT_FALSE(InsertWaypointAfterSelection(p, 1.0f, 2.0f, 3.0f));
    EXPECT_EQ(p.count, 65535);
    EXPECT_EQ(p.points.size(), 65535u);
    EXPECT_EQ(p.selected, 10);
    // One point fewer, and the same call succeeds, which puts the limit at exactly 65535 rather
    // than somewhere below it.
    p.points.pop_back();
    p.count = 65534;
    EXPECT_TRUE(InsertWaypointAfterSelection(p, 1.0f, 2.0f, 3.0f));
    EXPECT_EQ(p.count, 65535);
}

// A limit of -1 means the point has none. Toggling goes between that and 4.0, and adjusting only
// changes a limit that exists and never takes it below 1.0.
TEST(WaypointLoop, SpeedLimits) {
    struct Case {
        const char* what;
        float before;
        void (*edit)(Waypoint&);
        float after;
    };
    // In "held at 1.0" the plain sum would be 1.2 - 1.2 = 0. In "none stays none" it would be -1 +
    // 3 = 2, a limit out of nowhere, so the missing limit has to be recognised before the
    // addition.
    const Case cases[] = {
        {"toggle on", -1.0f, ToggleWaypointSpeedLimit, 4.0f},
        {"toggle off", 4.0f, ToggleWaypointSpeedLimit, -1.0f},
        {"toggle off any value", 6.5f, ToggleWaypointSpeedLimit, -1.0f},
        {"held at 1.0", 1.2f, [](Waypoint& w) { AdjustWaypointSpeedLimit(w, -1.2f); }, 1.0f},
        {"grows", 4.0f, [](Waypoint& w) { AdjustWaypointSpeedLimit(w, 0.5f); }, 4.5f},
        {"none stays none", -1.0f, [](Waypoint& w) { AdjustWaypointSpeedLimit(w, 3.0f); }, -1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Waypoint w;
        w.Spd_L = c.before;
        c.edit(w);
        EXPECT_FLOAT_EQ(w.Spd_L, c.after);
    }
}

TEST(WaypointLoop, ScreenPickTakesTheNearestBoxUnderTheCursor) {
    // Eye at the origin looking down +z, 90 degrees, square screen.
    D3DXMATRIX proj;
    // With 90 degrees and a square screen, half the view is as wide as the depth. A point at x 10
    // and depth 20 is therefore halfway from the centre to the right edge, at fraction 0.5 + 0.5 *
    // 10 / 20 = 0.75, the cursor of the "off to the side" row.
    D3DXMatrixPerspectiveFovLH(&proj, 3.14159265f / 2.0f, 1.0f, 1.0f, 1000.0f);
    auto at = [](std::initializer_list<D3DXVECTOR3> pts) {
        WaypointPath p;
        for (const D3DXVECTOR3& v : pts) {
            Waypoint w;
            w.x = v.x;
            w.y = v.y;
            w.z = v.z;
            p.points.push_back(w);
        }
        p.count = (uint16_t)p.points.size();
        return p;
    };
    struct Case {
        const char* what;
        WaypointPath path;
        float px, py;
        int picked;
    };
    // In the "same depth" row point 0 is out of the way: at depth 100 its centre is 5 / 100 of the
    // half screen off, more than the 3 / 100 its box reaches. The last two rows put the cursor at
    // 0.57, which is 0.14 of the half screen or 2.8 units at depth 20: inside a half size of 3,
    // outside one of 2. There the point at x 50 only fills index 0.
    const Case cases[] = {
        {"the nearer of two in line", at({{0, 0, 50}, {0, 0, 20}, {0, 0, 80}}), 0.5f, 0.5f, 1},
        {"same depth: the earlier keeps it", at({{5, 0, 100}, {0, 0, 20}, {0, 0, 20}}), 0.5f, 0.5f, 1},
        {"off to the side", at({{0, 0, 20}, {10, 0, 20}}), 0.75f, 0.5f, 1},
        {"empty ground", at({{0, 0, 20}}), 0.9f, 0.1f, -1},
        {"behind the eye", at({{0, 0, -20}}), 0.5f, 0.5f, -1},
        {"an empty loop", at({}), 0.5f, 0.5f, -1},
        // Box half size 3 for point 0 and 2 for the others, at depth 20:
        // 3 / 20 of the half screen is 0.075 across.
        {"point 0's bigger box", at({{0, 0, 20}}), 0.57f, 0.5f, 0},
        {"another point's box", at({{50, 0, 20}, {0, 0, 20}}), 0.57f, 0.5f, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(PickWaypointOnScreen(c.path, proj, c.px, c.py), c.picked);
    }
    // A transform that leaves w at 0 or below gives no box to divide by.
    D3DXMATRIX flat;
    // With the rest of the matrix at identity, a point's w comes from _44 alone, so each pass
    // gives exactly the w being tested, whatever the point's position.
    D3DXMatrixIdentity(&flat);
    for (float w : {0.0f, -1.0f}) {
        flat._44 = w;
        SCOPED_TRACE(w);
        EXPECT_EQ(PickWaypointOnScreen(at({{0, 0, 5}}), flat, 0.5f, 0.5f), -1);
    }
}

// Toggling looks for a cell with the same x and z: if there is one it is removed, otherwise the
// new cell goes to the end.
TEST(DustCells, AClickAddsACellAndASecondRemovesIt) {
    std::vector<DustCell> cells;
    ToggleDustCell(cells, 3, 4);
    ASSERT_EQ(cells.size(), 1u);
    EXPECT_EQ(cells[0].x, 3);
    EXPECT_EQ(cells[0].z, 4);
    // The first cell with its coordinates swapped must count as a different cell, so x and z
    // cannot be mixed up unnoticed.
    ToggleDustCell(cells, 4, 3);
    ToggleDustCell(cells, 5, 5);
    ToggleDustCell(cells, 3, 4);
    ASSERT_EQ(cells.size(), 2u);  // the later ones moved forward
    EXPECT_EQ(cells[0].x, 4);
    EXPECT_EQ(cells[1].x, 5);
}

// Only its address is used, as a window handle that is not null.
int g_windowTag;

// A plane, so heights between the grid points come out exact as well. The two factors differ in
// size and sign, so a lookup with x and z swapped gives another height: Slope(30, -5) is 26.25,
// Slope(-5, 30) is 0.
float Slope(float x, float z) { return 0.5f * x - 0.25f * z + 10.0f; }

// The race node of a scene on a sloped terrain (or none), in the editor, with
// keys and mouse through the input layer.
class WaypointEditor : public ::testing::Test {
protected:
    // The camera is global and the tests move it, so its values are kept here for TearDown to put
    // back.
    void SetUp() override {
        DInputTest_Reset();
        ASSERT_TRUE(input.Init(reinterpret_cast<HWND>(&g_windowTag), false));
        eye = g_CameraEye;
        yaw = g_CameraYaw;
        pitch = g_CameraPitch;
    }
    // The scene goes first, while the input layer is still up. The camera is restored last, so
    // that nothing done on the way down can change it again.
    void TearDown() override {
        scene.reset();
        input.Release();
        DInputTest_Reset();
        g_CameraEye = eye;
        g_CameraYaw = yaw;
        g_CameraPitch = pitch;
    }
    // Each call starts from a fresh scene with the editing flag set, and the reference from an
    // earlier call is dead afterwards. Without the explicit reset, the assignment would build the
    // new scene before destroying the old one, whose end would then clear the g_Scene the new one
    // needs.
    TNode_GameLogic& Open(bool withTerrain, std::vector<Waypoint> loop) {
        scene.reset();  // the old scene clears g_Scene as it goes
        scene = std::make_unique<racefix::RaceScene>(
            withTerrain ? racefix::MakeTerrain(200.0f, 21, Slope) : nullptr, loop);
        scene->logic->editing = 1;
        return *scene->logic;
    }
    // One frame of keyboard input: all the key changes are fed first and polled once, so they
    // reach the node together as buffered events in the order given.
    void KeyFrame(std::initializer_list<std::pair<int, bool>> keys = {}) {
        for (const auto& k : keys) DInputTest_FeedKey(k.first, k.second);
        input.PollKeyboard();
        scene->logic->OnKeyboard(input.keys, input.events, (int)input.eventCount);
    }
    // Press and release take a frame each, so a second Tap of the same key counts as a new press.
    void Tap(int dik) {
        KeyFrame({{dik, true}});
        KeyFrame({{dik, false}});
    }
    // The key stays down over the following frames until the same call with false, which is how
    // the tests keep an axis key or L held during mouse frames.
    void Hold(int dik, bool down) { KeyFrame({{dik, down}}); }
    // One frame of mouse input. Motion and wheel travel through SDL events and the input layer,
    // while the node gets no device and no button, so this helper exercises dragging and the wheel
    // but not clicks.
    void MouseFrame(int dx, int wheelNotches = 0) {
        if (dx) {
            SDL_Event ev{};
            ev.type = SDL_MOUSEMOTION;
            ev.motion.xrel = dx;
            DInputTest_Feed(&ev);
        }
        if (wheelNotches) {
            SDL_Event ev{};
            ev.type = SDL_MOUSEWHEEL;
            ev.wheel.y = wheelNotches;
            DInputTest_Feed(&ev);
        }
        input.PollMouse();
        scene->logic->OnMouse(nullptr, input.mouseState, 0, 0.5f, 0.5f);
    }
    // Only x and z are set. The terrain height that KeysRunTheirEdits later finds in the untouched
    // points comes from opening the scene, not from here.
    static std::vector<Waypoint> Points(std::initializer_list<std::pair<float, float>> xz) {
        std::vector<Waypoint> v;
        for (const auto& p : xz) {
            Waypoint w;
            w.x = p.first;
            w.z = p.second;
            v.push_back(w);
        }
        return v;
    }

    CInput input;
    std::unique_ptr<racefix::RaceScene> scene;
    D3DXVECTOR3 eye;
    float yaw = 0.0f, pitch = 0.0f;
};

// One key per row, each on a newly opened scene so that edits do not add up. P inserts at the eye,
// U moves the selected point there, Y deletes, the brackets step the selection, T and R rotate,
// and F reverses.
TEST_F(WaypointEditor, KeysRunTheirEdits) {
    struct Case {
        int dik;
        int selected;
        std::vector<float> xs;  // x of each point after the key
        int selectedAfter;
    };
    // The loop x = 10, 20, 30, 40; the eye at (5, 50, -5).
    const Case cases[] = {
        {DIK_P, -1, {10, 20, 30, 40, 5}, 4},
        {DIK_P, 1, {10, 20, 5, 30, 40}, 2},
        {DIK_Y, 0, {20, 30, 40}, 0},
        {DIK_Y, 2, {10, 20, 40}, 1},
        {DIK_U, 2, {10, 20, 5, 40}, 2},
        {DIK_U, -1, {10, 20, 30, 40}, -1},
        {DIK_RBRACKET, 3, {10, 20, 30, 40}, 0},
        {DIK_LBRACKET, 0, {10, 20, 30, 40}, 3},
        {DIK_T, 1, {20, 30, 40, 10}, 1},
        {DIK_R, 1, {40, 10, 20, 30}, 1},
        {DIK_F, 1, {40, 30, 20, 10}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "key " << c.dik << " with " << c.selected << " selected");
        TNode_GameLogic& n = Open(true, Points({{10, 0}, {20, 0}, {30, 0}, {40, 0}}));
        EXPECT_EQ(n.editorEnabled, 1);
        EXPECT_EQ(n.path.selected, -1);  // after loading
        n.path.selected = c.selected;
        // The eye's height of 50 must not reach the loop: a point placed from here gets Slope(5,
        // -5) = 2.5 + 1.25 + 10 = 13.75.
        g_CameraEye = D3DXVECTOR3(5, 50, -5);
        Tap(c.dik);
        std::vector<float> xs;
        for (const Waypoint& w : n.path.points) xs.push_back(w.x);
        EXPECT_EQ(xs, c.xs);
        EXPECT_EQ(n.path.selected, c.selectedAfter);
        EXPECT_EQ(n.path.count, n.path.points.size());
        // Every point that was placed stands on the terrain.
        for (const Waypoint& w : n.path.points) EXPECT_FLOAT_EQ(w.y, Slope(w.x, w.z));
    }

    // J and H on the selected point; several presses in one frame run in order.
    TNode_GameLogic& n = Open(true, Points({{10, 0}, {20, 0}}));
    n.path.selected = 1;
    Tap(DIK_J);
    EXPECT_EQ(n.path.points[1].Spd_L, 4.0f);
    Tap(DIK_J);
    EXPECT_EQ(n.path.points[1].Spd_L, -1.0f);
    Tap(DIK_H);
    EXPECT_EQ(n.path.points[1].UseTr, 0);
    // Both presses arrive in one poll. The bracket first wraps the selection from 1 to 0, then J
    // gives point 0 its limit; in the other order point 1 would have got it.
    KeyFrame({{DIK_RBRACKET, true}, {DIK_J, true}});
    EXPECT_EQ(n.path.selected, 0);
    EXPECT_EQ(n.path.points[0].Spd_L, 4.0f);
    EXPECT_EQ(n.path.points[1].Spd_L, -1.0f);
}

// The keys need both flags, editing and editorEnabled; each pass clears one and leaves the other
// set.
TEST_F(WaypointEditor, KeysDoNothingOutsideTheWaypointEditor) {
    for (int mode = 0; mode < 2; ++mode) {
        SCOPED_TRACE(mode == 0 ? "editing flag clear" : "dust-cell painting");
        TNode_GameLogic& n = Open(true, Points({{10, 0}, {20, 0}, {30, 0}}));
        if (mode == 0) n.editing = 0;
        if (mode == 1) n.editorEnabled = 0;
        n.path.selected = 1;
        for (int dik : {DIK_P, DIK_Y, DIK_RBRACKET, DIK_J, DIK_H, DIK_T, DIK_F}) Tap(dik);
        // An axis key must not be remembered either, or a drag would already be armed when the
        // editor came back on.
        Hold(DIK_Z, true);
        ASSERT_EQ(n.path.points.size(), 3u);
        EXPECT_EQ(n.path.points[0].x, 10.0f);
        EXPECT_EQ(n.path.points[1].Spd_L, -1.0f);
        EXPECT_EQ(n.path.selected, 1);
        EXPECT_EQ(n.editKeyZ, 0);
        // Both passes share one input layer, and Open does not reset it, so Z has to come up
        // before the next pass presses it again.
        Hold(DIK_Z, false);
    }
}

TEST_F(WaypointEditor, MouseDragsAlongHeldAxesAndWheelSetsTheLimit) {
    TNode_GameLogic& n = Open(true, Points({{10, 0}, {20, 0}, {30, 0}}));
    n.path.selected = 1;
    n.path.points[1].UseTr = 0;  // the height comes from the terrain all the same
    // A height far from the slope, so that a drop onto the terrain is visible: at (20, 0) it is
    // 20.
    n.path.points[1].y = 99.0f;

    // No axis held: the point only drops onto the terrain.
    MouseFrame(40);
    EXPECT_EQ(n.path.points[1].x, 20.0f);
    EXPECT_FLOAT_EQ(n.path.points[1].y, Slope(20, 0));

    Hold(DIK_Z, true);
    EXPECT_EQ(n.editKeyZ, 1);
    // Forty counts move the point 10 units, a quarter of a unit for each count, and the height
    // follows to Slope(30, 0) = 25.
    MouseFrame(40);
    EXPECT_FLOAT_EQ(n.path.points[1].x, 30.0f);
    EXPECT_FLOAT_EQ(n.path.points[1].z, 0.0f);
    EXPECT_FLOAT_EQ(n.path.points[1].y, Slope(30, 0));
    Hold(DIK_Z, false);

    Hold(DIK_C, true);  // z follows the horizontal motion too
    // The same scale gives -20 / 4 = -5, now on z, with x left where the first drag put it.
    MouseFrame(-20);
    EXPECT_FLOAT_EQ(n.path.points[1].x, 30.0f);
    EXPECT_FLOAT_EQ(n.path.points[1].z, -5.0f);
    EXPECT_FLOAT_EQ(n.path.points[1].y, Slope(30, -5));
    Hold(DIK_C, false);
    EXPECT_EQ(n.editKeyC, 0);

    // The wheel moves the limit only with L held and only when there is one.
    n.path.points[1].Spd_L = 1.2f;
    MouseFrame(0, -10);
    EXPECT_FLOAT_EQ(n.path.points[1].Spd_L, 1.2f);
    Hold(DIK_L, true);
    // A notch is 120 counts and a count is worth 0.001, so three notches add 0.36 to 1.2.
    MouseFrame(0, 3);
    EXPECT_FLOAT_EQ(n.path.points[1].Spd_L, 1.56f);
    // The plain sum would be 1.56 - 1.2 = 0.36, which is held at the lowest limit, 1.0.
    MouseFrame(0, -10);  // -1200 counts
    EXPECT_FLOAT_EQ(n.path.points[1].Spd_L, 1.0f);
    n.path.points[1].Spd_L = -1.0f;
    // Even with L held, the wheel cannot create a limit: -1 + 1.2 would otherwise leave 0.2.
    MouseFrame(0, 10);
    EXPECT_EQ(n.path.points[1].Spd_L, -1.0f);
    Hold(DIK_L, false);

    // Outside the editor the mouse turns the listener and leaves the loop.
    n.editing = 0;
    Hold(DIK_Z, true);
    // Within the editor this frame would have taken x from 30 to 40.
    MouseFrame(40);
    EXPECT_FLOAT_EQ(n.path.points[1].x, 30.0f);
}

// Dragging, U and P all need a terrain height for the point they place, so without a terrain they
// must leave the point, the count and the selection as they were instead of using a made-up
// height.
TEST_F(WaypointEditor, WithoutATerrainNothingIsPlaced) {
    TNode_GameLogic& n = Open(false, Points({{10, 0}, {20, 0}}));
    ASSERT_EQ(n.Terrain(), nullptr);
    n.path.selected = 0;
    g_CameraEye = D3DXVECTOR3(5, 50, -5);
    Hold(DIK_Z, true);
    MouseFrame(40);
    Hold(DIK_Z, false);
    Tap(DIK_U);
    Tap(DIK_P);
    EXPECT_EQ(n.path.points.size(), 2u);
    EXPECT_EQ(n.path.points[0].x, 10.0f);
    EXPECT_EQ(n.path.selected, 0);
    // Edits that need no height still work.
    Tap(DIK_J);
    // Point 0 is still selected, so it is the one deleted and the point at x 20 moves to the
    // front.
    Tap(DIK_Y);
    EXPECT_EQ(n.path.points.size(), 1u);
    EXPECT_EQ(n.path.points[0].x, 20.0f);
    // Dust-cell painting needs the terrain too.
    n.editorEnabled = 0;
    MouseFrame(10);
    EXPECT_EQ(n.pickedCellX, -1);
    EXPECT_TRUE(n.dustCells.empty());
}

// The loop is edited through keys and wheel, saved as text and read into a second node. P puts
// (25, 15) after the selected point and selects it, J gives it 4.0, H clears UseTr, and two
// notches add 0.24. Reversing then leaves x as 30, 25, 20, 10.
TEST_F(WaypointEditor, AnEditedLoopSavesAndLoadsBack) {
    TNode_GameLogic& n = Open(true, Points({{10, 0}, {20, 10}, {30, 0}}));
    n.path.selected = 1;
    g_CameraEye = D3DXVECTOR3(25, 50, 15);
    Tap(DIK_P);
    Tap(DIK_J);
    Tap(DIK_H);
    Hold(DIK_L, true);
    MouseFrame(0, 2);
    Hold(DIK_L, false);
    Tap(DIK_F);
    n.dustCells = {{1, 2}, {3, 4}};
    std::ostringstream out;
    n.Save(out);
    const std::vector<Waypoint> saved = n.path.points;
    const std::vector<DustCell> cells = n.dustCells;
    ASSERT_EQ(saved.size(), 4u);

    TNode_GameLogic copy;
    // The copy is not part of the scene, so it gets its own link to the terrain node before it
    // loads.
    copy.links.push_back(new NodeRef(TScene::FindNodeByType("Terra")));
    // The End line is added by hand after Save's text, so that Load reads a body with its closing
    // line.
    std::istringstream in(out.str() + "End\n");
    copy.Load(in);
    // Stops the test on a wrong size, since the loop below indexes both vectors by the saved one.
    ASSERT_EQ(copy.path.points.size(), saved.size());
    EXPECT_EQ(copy.path.count, 4);
    for (size_t i = 0; i < saved.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_FLOAT_EQ(copy.path.points[i].x, saved[i].x);
        EXPECT_FLOAT_EQ(copy.path.points[i].y, saved[i].y);
        EXPECT_FLOAT_EQ(copy.path.points[i].z, saved[i].z);
        EXPECT_FLOAT_EQ(copy.path.points[i].Spd_L, saved[i].Spd_L);
        EXPECT_EQ(copy.path.points[i].UseTr, saved[i].UseTr);
    }
    // The reversed loop: the inserted point (from the eye) is now second.
    EXPECT_EQ(copy.path.points[1].x, 25.0f);
    EXPECT_FLOAT_EQ(copy.path.points[1].Spd_L, 4.24f);
    EXPECT_EQ(copy.path.points[1].UseTr, 0);
    ASSERT_EQ(copy.dustCells.size(), 2u);
    EXPECT_EQ(copy.dustCells[1].x, cells[1].x);
    EXPECT_EQ(copy.dustCells[1].z, cells[1].z);
    // The copy lives outside the scene, so its line buffer is given back by hand while the copy
    // still exists.
    g_BufferManager.ReleaseVB(copy.path.lineVB);
}

// The editor's drawing and its clicks, with a device.
class WaypointEditorDraw : public racedraw::RaceDraw {
protected:
    // A frame as the scene draws it: ground, the race pass, then the queued texts.
    RaceFrame EditorFrame(const char* png = nullptr) {
        IDirect3DDevice8* d = dev->device;
        D3DXMATRIX view;
        // The view that LookAt set is kept over InitRenderStates and put back, so the frame is
        // drawn from the camera that Project assumes.
        d->GetTransform(D3DTS_VIEW, &view);
        g_App.InitRenderStates();
        d->SetTransform(D3DTS_VIEW, &view);
        d->BeginScene();
        d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF8098B0, 1.0f, 0);
        terra->node.Render(d);
        gl->Render(d);
        std::vector<TextItem> texts;
        // Taken after the race pass has queued its texts. The swap also leaves the queue empty, so
        // the next frame does not draw them again.
        texts.swap(g_SceneTexts);
        for (const TextItem& t : texts) TScene::DrawText(t.text, t.x, t.y, t.height, t.r, t.g, t.b, t.alpha);
        d->EndScene();
        d->Present(nullptr, nullptr, nullptr, nullptr);
        RaceFrame f = dev->LastFrame();
        if (png) WriteRacePng(f, png);
        return f;
    }
    // Writes the points directly, past the edit functions, so the count and the line buffer have
    // to be brought up to date here, the count before the line is rebuilt.
    void SetLoop(std::initializer_list<std::pair<float, float>> xz) {
        gl->path.points.clear();
        for (const auto& p : xz) {
            Waypoint w;
            w.x = p.first;
            w.z = p.second;
            gl->path.points.push_back(w);
        }
        gl->path.count = (uint16_t)gl->path.points.size();
        gl->RebuildWaypointLine();
    }
};

TEST_F(WaypointEditorDraw, LineMarkersAndTheSelectedPointsValues) {
    LookAt(D3DXVECTOR3(0, 60, -30), D3DXVECTOR3(0, 0, 0));
    g_Scene.running = 0;
    gl->editing = 1;
    gl->editorEnabled = 1;
    SetLoop({{-30, -15}, {-10, -25}, {20, -20}, {30, 10}, {0, 20}, {-25, 10}});
    // Point 3 would be cyan if it were not selected, so its magenta can only come from the
    // selection.
    gl->path.selected = 3;
    gl->path.points[3].Spd_L = 4.0f;
    gl->path.points[3].UseTr = 0;
    // Drops texts queued earlier, so that the white pixels counted at the end belong to this
    // frame.
    g_SceneTexts.clear();
    RaceFrame f = EditorFrame("waypoint-editor.png");

    // The markers are translucent over the grass: tell them by which channels
    // stand out. Pixels of the line and of the axis gizmo are left out.
    enum Tint { None, Green, Cyan, Magenta, Yellow };
    // Sorts a pixel by its red, green and blue bytes. The first test drops the almost pure yellow
    // of the line, which would pass for the last marker. The tighter bounds leave a gap in which
    // unclear pixels count as None: (100, 200, 90) is Green, but with red at 130 it is nothing.
    auto tint = [](const uint8_t* p) {
        if (p[0] >= 250 && p[1] >= 250) return None;
        const bool r = p[0] > 140, g = p[1] > 180, b = p[2] > 150;
        if (g && !r && !b && p[0] < 120) return Green;
        if (g && b && p[0] < 120) return Cyan;
        if (r && b && p[1] < 130) return Magenta;
        if (r && g && p[2] < 100) return Yellow;
        return None;
    };
    // Selected magenta, the last yellow, points 0 and 1 green, the rest cyan.
    const Tint markers[] = {Green, Green, Cyan, Magenta, Cyan, Yellow};
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        const Waypoint& w = gl->path.points[(size_t)i];
        float sx, sy;
        Project(w.x, w.y, w.z, &sx, &sy);
        int own = 0, other = 0;
        // Looks at 9 by 9 pixels around the projected point. More than 8 must have the marker's
        // own tint, and other tints may make up about a quarter of that: with 40 of its own, at
        // most 10 others pass.
        for (int dy = -4; dy <= 4; ++dy)
            for (int dx = -4; dx <= 4; ++dx) {
                const Tint t = tint(f.AtFraction(sx + dx / (float)racedraw::kW, sy + dy / (float)racedraw::kH));
                if (t == markers[i])
                    ++own;
                else if (t != None)
                    ++other;
            }
        EXPECT_GT(own, 8);
        EXPECT_LT(other, own / 4 + 1);
    }
    // The line: opaque yellow halfway along a segment, the closing one too.
    for (int seg : {2, 5}) {
        SCOPED_TRACE(seg);
        const Waypoint& a = gl->path.points[(size_t)seg];
        // The remainder joins point 5 back to point 0, so the second pass tests the segment that
        // closes the loop.
        const Waypoint& b = gl->path.points[(size_t)((seg + 1) % 6)];
        float sx, sy;
        Project((a.x + b.x) / 2, 0, (a.z + b.z) / 2, &sx, &sy);
        int yellow = 0;
        // The line is thin, so one yellow pixel within two of the expected spot is enough.
        for (int dy = -2; dy <= 2; ++dy)
            for (int dx = -2; dx <= 2; ++dx) {
                const uint8_t* p = f.AtFraction(sx + dx / (float)racedraw::kW, sy + dy / (float)racedraw::kH);
                if (p[0] > 200 && p[1] > 200 && p[2] < 80) ++yellow;
            }
        EXPECT_GT(yellow, 0);
    }
    // The values of the selected point, in white in the lower left.
    int white = 0;
    // A band from 86 to 90 percent of the height, sampled at pixel centres. The text is not read;
    // enough nearly white pixels show that something was written there.
    for (int y = (int)(0.86f * racedraw::kH); y < (int)(0.9f * racedraw::kH); ++y)
        for (int x = (int)(0.01f * racedraw::kW); x < (int)(0.4f * racedraw::kW); ++x) {
            const uint8_t* p = f.AtFraction((x + 0.5f) / racedraw::kW, (y + 0.5f) / racedraw::kH);
            if (p[0] > 220 && p[1] > 220 && p[2] > 220) ++white;
        }
    EXPECT_GT(white, 40);
    gl->editing = 0;
}

TEST_F(WaypointEditorDraw, ClicksPickPointsAndPaintCells) {
    LookAt(D3DXVECTOR3(0, 60, -30), D3DXVECTOR3(0, 0, 0));
    gl->editing = 1;
    gl->editorEnabled = 1;
    SetLoop({{-20, 0}, {0, 0}, {20, 0}});
    IDirect3DDevice8* d = dev->device;
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    // No frame is drawn in this test, so the world transform is set by hand; the loop's points are
    // already in world coordinates.
    d->SetTransform(D3DTS_WORLD, &identity);
    DIMOUSESTATE held{};
    // The high bit is how DirectInput marks a button as down.
    held.rgbButtons[0] = 0x80;
    float sx, sy;
    Project(20, 0, 0, &sx, &sy);
    // Picking works here with 2 as the third argument, the value that leaves the dust cells alone
    // further down, where it takes 1 to toggle one.
    gl->OnMouse(d, held, 2, sx, sy);
    EXPECT_EQ(gl->path.selected, 2);
    gl->OnMouse(d, DIMOUSESTATE{}, 0, 0.5f, 0.1f);  // no button: the selection stays
    EXPECT_EQ(gl->path.selected, 2);
    gl->OnMouse(d, held, 2, 0.5f, 0.1f);  // a press on empty ground
    EXPECT_EQ(gl->path.selected, -1);

    // Dust-cell painting: the cell under the cursor, a click adds, another removes.
    gl->editorEnabled = 0;
    Project(2, 0, -2, &sx, &sy);  // inside the cell of column 16, row 16
    // Moving the cursor alone updates the picked cell, but paints nothing.
    gl->OnMouse(d, DIMOUSESTATE{}, 0, sx, sy);
    EXPECT_EQ(gl->pickedCellX, 16);
    EXPECT_EQ(gl->pickedCellZ, 16);
    EXPECT_TRUE(gl->dustCells.empty());
    gl->OnMouse(d, held, 1, sx, sy);
    ASSERT_EQ(gl->dustCells.size(), 1u);
    EXPECT_EQ(gl->dustCells[0].x, 16);
    EXPECT_EQ(gl->dustCells[0].z, 16);
    // If a held button toggled too, the cell would be added and removed again on alternate frames.
    gl->OnMouse(d, held, 2, sx, sy);  // held, not pressed
    EXPECT_EQ(gl->dustCells.size(), 1u);
    gl->OnMouse(d, held, 1, sx, sy);
    EXPECT_TRUE(gl->dustCells.empty());
    Project(0, 0, 200, &sx, &sy);  // beyond the terrain: no cell
    // This is a real press, so the missing cell is what prevents painting. The picked cell must
    // also fall back to -1 instead of keeping 16 from before.
    gl->OnMouse(d, held, 1, sx, sy);
    EXPECT_EQ(gl->pickedCellX, -1);
    EXPECT_TRUE(gl->dustCells.empty());
    gl->editing = 0;
}

}  // namespace
