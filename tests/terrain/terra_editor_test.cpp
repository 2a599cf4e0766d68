// The terrain editor: painting through the keys, brushes, texture slots
// (stepping, adding from the file dialog, removing), raising, lifting a
// segment, the brush and rectangle selections and the overlay.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/Core.h"
#include "engine/Input.h"
#include "engine/Math3D.h"
#include "platform/testing.h"
#include "platform/win32/FileDialog.h"
#include "terra_fixture.h"
#include "terrain/TNode_Terra.h"
#include "tests/scene/SceneTestDevice.h"
#include "tests/common/TestFolder.h"

namespace fs = std::filesystem;

namespace {

// Brush 0: edge 3 with these (weight, paint) cells, first row first; brush
// 1: a single cell.
const char kBrushes[] =
    "2\n"
    "3\n"
    "0.1 1  0.2 0  0.3 1\n"
    "0.4 1  0.5 1  0.6 0\n"
    "0.7 0  0.8 1  0.9 1\n"
    "1\n"
    "1.0 1\n";
// This is the paint column of brush 0 in kBrushes, first row first, so the cell at column c and
// row r is kPaint[c + r * 3]. The tests take their expected values from here, so the two tables
// have to change together.
const int kPaint[9] = {1, 0, 1, 1, 1, 0, 0, 1, 1};

// Files of the tests without a folder of their own: one scratch folder for
// the process, below the folder it started in.
std::string TempPath(const char* name) {
    // Being a function-local static, the folder is made on the first call and the same object
    // serves every later call, so equal names give equal paths throughout the process.
    static testdir::ScratchFolder scratch("terra_editor");
    return scratch.Path(name);
}

// A 5 x 5 grid of cell 1 (x and z from -2 to 2), every vertex in slot 1 of
// the named textures, with the test brushes.
std::unique_ptr<TestTerra> EditTerra(const std::vector<std::string>& names = {"Grass.jpg", "Rock.jpg"},
                                     const HeightFn& height = [](int, int) { return 0.0f; }) {
    // The slot function answers 1 even for an empty name list, where only slot 0 exists. The P key
    // test expects the vertices of such a terrain to be in slot 0.
    auto t = LoadTerra(TerraBody(names, 4, 4, 5, 5, [](int, int) { return 1; }, height));
    const std::string brushes = TempPath("brushes.txt");
    // The stream is a temporary that closes at the end of this statement, so the text is on disk
    // before LoadBrushes opens the file.
    std::ofstream(brushes) << kBrushes;
    t->node.LoadBrushes(brushes.c_str());
    std::remove(brushes.c_str());
    return t;
}

// Only the address of this int is used. It gives CInput a window handle that is not null, though
// no window stands behind it.
int g_windowTag;

// Key presses as the game reads them: through the DirectInput layer into
// CInput's buffered events.
class Keys {
public:
    Keys() {
        // Fed keys are held by the input layer, not by this object. Resetting it here and again in
        // the destructor keeps keys from one test out of the next.
        DInputTest_Reset();
        input.Init(reinterpret_cast<HWND>(&g_windowTag), false);
    }
    ~Keys() {
        input.Release();
        DInputTest_Reset();
    }
    // A press is two polls, key down and key up, each handed to the node. The release has to be
    // polled as well, so that the next Press of the same key counts as a new one; the painting
    // test presses P several times on one Keys object.
    void Press(TNode& node, int dik) {
        DInputTest_FeedKey(dik, true);
        input.PollKeyboard();
        node.OnKeyboard(input.keys, input.events, (int)input.eventCount);
        DInputTest_FeedKey(dik, false);
        input.PollKeyboard();
        node.OnKeyboard(input.keys, input.events, (int)input.eventCount);  // the release acts on nothing
    }

private:
    CInput input;
};

// Adds the opaque and the blended triangles of one slot over all chunks. The slot is not compared
// with textureCount, so a test can also ask about a slot that was just removed, as long as it lies
// within the buffers array.
int SlotTriangles(const TNode_Terra& t, int slot) {
    int n = 0;
    for (const TerraChunk& c : t.chunks) n += c.buffers[slot].opaqueCount + c.buffers[slot].blendCount;
    return n;
}

// Puts one picked point into the list, as a pick under the cursor would, and lets
// CollectBrushPoints replace it by the cells of the selected brush that lie on the grid. The
// former list is lost. Brush 0 at (2, 2) gives 9 points, at the corner (0, 0) only 4.
void Brush(TNode_Terra& t, int x, int z) {
    t.brushPoints[0] = BrushPoint{x, z, 1, 1.0f};
    t.brushPointCount = 1;
    t.CollectBrushPoints();
}

}  // namespace

TEST(TerraEditor, BrushesFromTheFile) {
    auto t = EditTerra();
    ASSERT_EQ(t->node.brushCount, 2);
    EXPECT_EQ(t->node.brushes[0].size, 3);
    // The half width is the edge halved and rounded down: 3 gives 1, so the brush reaches one
    // vertex to each side of its centre, and 1 gives 0, the centre alone.
    EXPECT_EQ(t->node.brushes[0].half, 1);
    EXPECT_EQ(t->node.brushes[1].half, 0);
    for (int k = 0; k < 9; ++k) {
        EXPECT_EQ(t->node.brushes[0].cells[k].paint, kPaint[k]) << k;
        // The weights in the file rise by 0.1 per cell, so each value names its own place: k = 5
        // is column 2 of row 1 and must hold 0.6. Cells read in the wrong order would show up at
        // once.
        EXPECT_FLOAT_EQ(t->node.brushes[0].cells[k].weight, 0.1f * (k + 1)) << k;
    }
}

TEST(TerraEditor, PKeyPaintsThePaintedBrushCellsAndRebuildsTheMesh) {
    auto t = EditTerra({"Grass.jpg", "Rock.jpg"});
    TNode_Terra& n = t->node;
    n.selectedTexture = 2;
    Brush(n, 2, 2);
    ASSERT_EQ(n.brushPointCount, 9);
    EXPECT_EQ(SlotTriangles(n, 2), 0);
    Keys keys;

    keys.Press(n, DIK_P);  // not being edited: nothing
    for (int k = 0; k < 25; ++k) EXPECT_EQ(n.vertices[k].texIndex, 1);

    n.editing = 1;
    keys.Press(n, DIK_P);
    for (int j = 0; j < 5; ++j)
        for (int i = 0; i < 5; ++i) {
            // Brush 0 centred on (2, 2) covers vertices 1 to 3 both ways. Vertex (1, 2) maps to
            // cell 0 + 1 * 3 = 3, which paints, so it goes to slot 2; vertex (2, 1) maps to cell
            // 1, which does not, so it stays in slot 1. Swapping x and z would therefore fail
            // here.
            const bool inBrush = i >= 1 && i <= 3 && j >= 1 && j <= 3;
            const int expected = inBrush && kPaint[(i - 1) + (j - 1) * 3] ? 2 : 1;
            EXPECT_EQ(n.Vertex(i, j).texIndex, expected) << i << "," << j;
        }
    EXPECT_GT(SlotTriangles(n, 2), 0);  // the new slot has triangles now

    // No brushed points, or only slot 0: no vertex changes.
    auto before = std::vector<TerraVertex>(n.vertices, n.vertices + 25);
    // The nine points of the last stroke are still in the array; only the count is set to 0. Slot
    // 1 is selected because a stroke that used those old points would turn vertices from 2 back to
    // 1 and be noticed, while slot 2 would hide it.
    n.selectedTexture = 1;
    n.brushPointCount = 0;
    keys.Press(n, DIK_P);
    auto single = EditTerra({});
    single->node.editing = 1;
    Brush(single->node, 2, 2);
    keys.Press(single->node, DIK_P);
    for (int k = 0; k < 25; ++k) {
        EXPECT_EQ(n.vertices[k].texIndex, before[k].texIndex);
        EXPECT_EQ(single->node.vertices[k].texIndex, 0);
    }
    // A selected slot that does not exist is never written.
    Brush(n, 2, 2);
    // Two named textures plus slot 0 make slots 0 to 2, so 7 is past the end. The brush points are
    // valid this time, which leaves the slot number as the only reason to refuse.
    n.selectedTexture = 7;
    keys.Press(n, DIK_P);
    for (int k = 0; k < 25; ++k) EXPECT_EQ(n.vertices[k].texIndex, before[k].texIndex);
}

TEST(TerraEditor, BrushesStayInsideTheGrid) {
    auto t = EditTerra();
    TNode_Terra& n = t->node;
    // Edge 3 centred on the corner: brush cells (1,1), (1,2), (2,1), (2,2).
    Brush(n, 0, 0);
    ASSERT_EQ(n.brushPointCount, 4);
    const struct {
        // The cell is column + row * 3 within the brush, and the table also fixes the order of the
        // points: x in the outer loop, z in the inner. Grid point (0, 1) lies at brush column 1,
        // row 2, which is cell 7.
        int x, z, cell;
    } expected[4] = {{0, 0, 4}, {0, 1, 7}, {1, 0, 5}, {1, 1, 8}};
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(n.brushPoints[k].x, expected[k].x);
        EXPECT_EQ(n.brushPoints[k].z, expected[k].z);
        EXPECT_EQ(n.brushPoints[k].paint, kPaint[expected[k].cell]);
        EXPECT_FLOAT_EQ(n.brushPoints[k].weight, 0.1f * (expected[k].cell + 1));
    }
    // Each point rises by the amount times its weight. Vertex (1, 1) is under cell 8 with weight
    // 0.9 and rises by 9, vertex (0, 1) is under cell 7 with 0.8 and rises by 8, and (2, 2) is
    // outside the brush.
    n.RaiseSelection(10.0f);
    EXPECT_FLOAT_EQ(n.Vertex(1, 1).y, 9.0f);
    EXPECT_FLOAT_EQ(n.Vertex(0, 1).y, 8.0f);
    EXPECT_FLOAT_EQ(n.Vertex(2, 2).y, 0.0f);

    Brush(n, 4, 4);
    EXPECT_EQ(n.brushPointCount, 4);
    n.selectedBrush = 1;
    Brush(n, 3, 1);
    ASSERT_EQ(n.brushPointCount, 1);
    EXPECT_EQ(n.brushPoints[0].x, 3);

    // Without a usable brush the picked point stays alone.
    for (int selected : {-1, 2, 99}) {
        // With two brushes loaded the usable numbers are 0 and 1. The values tried lie just below
        // the range, just past its end and far beyond it.
        n.selectedBrush = selected;
        Brush(n, 2, 3);
        ASSERT_EQ(n.brushPointCount, 1) << selected;
        EXPECT_EQ(n.brushPoints[0].z, 3);
    }
    // A file that cannot be opened leaves no brushes and also takes the selection back from 99 to
    // 0. Brush 0 is then as unusable as the others, so the picked point again stays alone.
    n.LoadBrushes(TempPath("no_such_brushes.txt").c_str());
    EXPECT_EQ(n.brushCount, 0);
    EXPECT_EQ(n.selectedBrush, 0);
    Brush(n, 1, 1);
    EXPECT_EQ(n.brushPointCount, 1);
}

TEST(TerraEditor, SteppingAndAddingSlots) {
    auto t = EditTerra({"A.bmp", "B.bmp", "C.bmp"});
    TNode_Terra& n = t->node;
    ASSERT_EQ(n.textureCount, 4);
    std::vector<int> steps;
    n.selectedTexture = 1;
    for (int k = 0; k < 3; ++k) {
        n.NextTexture();
        steps.push_back(n.selectedTexture);
    }
    for (int k = 0; k < 3; ++k) {
        n.PrevTexture();
        steps.push_back(n.selectedTexture);
    }
    // Stepping wraps around the named slots and passes over slot 0: forward from 1 it goes 2, 3,
    // 1, and backward 3, 2, 1.
    EXPECT_EQ(steps, (std::vector<int>{2, 3, 1, 3, 2, 1}));
    auto single = EditTerra({});
    single->node.NextTexture();
    single->node.PrevTexture();
    // With slot 0 alone there is nothing to step to and the selection stays at 1, a slot that does
    // not exist. Code that uses selectedTexture has to check it against textureCount.
    EXPECT_EQ(single->node.selectedTexture, 1);

    ASSERT_TRUE(n.AddTexture("Sand.jpg"));
    EXPECT_EQ(n.textureCount, 5);
    EXPECT_EQ(n.selectedTexture, 4);
    EXPECT_STREQ(n.textures[4].name, "Sand.jpg");
    EXPECT_EQ(SlotTriangles(n, 4), 0);  // no vertex uses it yet

    EXPECT_FALSE(n.AddTexture(std::string(128, 'n').c_str()));  // one more than the field holds
    EXPECT_FALSE(n.AddTexture(""));
    EXPECT_TRUE(n.AddTexture(std::string(127, 'n').c_str()));
    while (n.textureCount < kTerraChunkSlots) ASSERT_TRUE(n.AddTexture("More.bmp"));
    EXPECT_FALSE(n.AddTexture("OneTooMany.bmp"));
    EXPECT_EQ(n.textureCount, (int)kTerraChunkSlots);
    // The entry just past the last usable slot must stay empty: a refused name may not be written
    // before the count is checked.
    EXPECT_EQ(n.textures[kTerraChunkSlots].name[0], 0);
}

TEST(TerraEditor, RemovingASlotMovesTheOthersDown) {
    auto t = EditTerra({"A.bmp", "B.bmp", "C.bmp"});
    TNode_Terra& n = t->node;
    for (int k = 0; k < 25; ++k) n.vertices[k].texIndex = k % 4;
    // The slots were written straight into the vertices, so the triangle counts are out of date
    // until the mesh is built again.
    n.BuildMesh();
    const int cTriangles = SlotTriangles(n, 3);
    ASSERT_GT(cTriangles, 0);
    n.selectedTexture = 2;
    n.RemoveTexture();
    EXPECT_EQ(n.textureCount, 3);
    EXPECT_STREQ(n.textures[1].name, "A.bmp");
    EXPECT_STREQ(n.textures[2].name, "C.bmp");
    EXPECT_EQ(n.textures[3].name[0], 0);
    EXPECT_EQ(n.selectedTexture, 1);
    EXPECT_EQ(SlotTriangles(n, 2), cTriangles);  // C's buffers came along
    EXPECT_EQ(SlotTriangles(n, 3), 0);
    const int expected[4] = {1, 1, 1, 2};  // slot 0 -> 1, A stays, B -> A, C -> its new place
    // The pattern k % 4 puts every slot in use, so one removal tests each case: an index above the
    // removed slot drops by one, the removed slot falls back to the one before it, and index 0
    // moves up to 1.
    for (int k = 0; k < 25; ++k) EXPECT_EQ(n.vertices[k].texIndex, expected[k % 4]) << k;

    // Down to the black slot alone: no vertex may name a slot that is gone.
    n.selectedTexture = 2;
    n.RemoveTexture();
    n.selectedTexture = 1;
    n.RemoveTexture();
    EXPECT_EQ(n.textureCount, 1);
    for (int k = 0; k < 25; ++k) EXPECT_EQ(n.vertices[k].texIndex, 0);
    n.RemoveTexture();  // slot 0 is never removed
    EXPECT_EQ(n.textureCount, 1);
    EXPECT_STREQ(n.textures[0].name, "Black.bmp");
}

TEST(TerraEditor, LiftingASegmentClearsTheGround) {
    // A bump of 6 at the centre vertex (x 0, z 0).
    auto t = EditTerra({"A.bmp"}, [](int i, int j) { return i == 2 && j == 2 ? 6.0f : 0.0f; });
    // Both ends must gain the same rise, which keeps the slope of the segment. The sloped case
    // runs from height 0 to 10 and is at 5 over the bump of 6, so it rises by 1. Between x 0.2 and
    // 0.8 the ground is above 0 too, but no column of vertices is crossed there and the expected
    // rise is 0.
    struct Case {
        const char* what;
        float x0, y0, z0, x1, y1, z1;
        float rise;
    } cases[] = {
        {"across the bump", -2, 0, 0, 2, 0, 0, 6},
        {"backwards", 2, 0, 0, -2, 0, 0, 6},
        {"sloped", -2, 0, 0, 2, 10, 0, 1},
        {"above the ground", -2, 7, 0, 2, 7, 0, 0},
        {"along z", 0, 0, -2, 0, 0, 2, 6},
        {"along z backwards", 0, 1, 2, 0, 1, -2, 5},
        {"a point", 0, 0, 0, 0, 0, 0, 6},
        {"beside the grid", 10, 0, 10, 20, 0, 10, 0},
        {"beyond the last column", 10, 0, 0, 20, 0, 0, 0},
        {"along z beside the grid", 10, 0, -2, 10, 0, 2, 0},
        {"between two columns", 0.2f, 0, 0, 0.8f, 0, 0, 0},
        {"huge", -1e30f, 0, 0, 1e30f, 0, 0, 0},
    };
    for (const Case& c : cases) {
        // The heights are passed by pointer and changed in place, so each case works on copies and
        // the table keeps the starting values for the comparison.
        float y0 = c.y0, y1 = c.y1;
        t->node.LiftSegmentAboveTerrain(c.x0, &y0, c.z0, c.x1, &y1, c.z1);
        EXPECT_NEAR(y0, c.y0 + c.rise, 1e-4) << c.what;
        EXPECT_NEAR(y1, c.y1 + c.rise, 1e-4) << c.what;
    }
    float y0 = 0, y1 = 0;
    // A coordinate that is not a number must leave the height as it was. The call with a null
    // height pointer further down has no check of its own: it passes if it returns.
    t->node.LiftSegmentAboveTerrain(NAN, &y0, 0, 1, &y1, 0);
    EXPECT_EQ(y0, 0.0f);
    t->node.LiftSegmentAboveTerrain(0, nullptr, 0, 1, &y1, 0);
}

// ---------------------------------------------------------------- F12

namespace {

class TerraTexturePicker : public ::testing::Test {
protected:
    void SetUp() override {
        // The path is made absolute because the test changes the current folder, after which a
        // relative path would lead somewhere else.
        dir = scratch.Absolute().string();
        before = fs::current_path();
        std::snprintf(g_StartDirectory, sizeof g_StartDirectory, "%s", before.c_str());
    }
    void TearDown() override {
        Win32Test_SetFileDialogProgram(nullptr);
        // TearDown runs before the members are destroyed, so the process has left the scratch
        // folder by the time its object goes away. The chooser, the start folder and the frame
        // parity are global too and are put back for the tests that follow.
        fs::current_path(before);
        g_StartDirectory[0] = 0;
        g_FrameParity = 1;
    }
    // A stand-in for the file chooser that answers with path.
    void Answer(const std::string& path, int status = 0) {
        const std::string program = dir + "/chooser" + std::to_string(++count);
        // The script prints the path and exits with the given status; a status other than 0 means
        // the dialog was cancelled. The path stands in single quotes and so must not contain one.
        // A newly written file is not executable, hence the chmod that follows.
        std::ofstream(program) << "#!/bin/sh\necho '" << path << "'\nexit " << status << "\n";
        ::chmod(program.c_str(), 0755);
        Win32Test_SetFileDialogProgram(program.c_str());
    }
    testdir::ScratchFolder scratch;
    std::string dir;
    fs::path before;
    int count = 0;
};

}  // namespace

TEST_F(TerraTexturePicker, F12AddsTheChosenFileAsANewSlot) {
    auto t = EditTerra({"Grass.jpg"});
    TNode_Terra& n = t->node;
    Keys keys;

    // No chooser on a headless run: cancelled, only the frame parity changes.
    g_FrameParity = 0;
    // The standard error output of the press without a chooser is captured and thrown away, which
    // keeps it out of the test log.
    testing::internal::CaptureStderr();
    keys.Press(n, DIK_F12);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(n.textureCount, 2);
    EXPECT_EQ(g_FrameParity, 1u);

    const std::string chosen = dir + "/Sand.jpg";
    // The file only has to exist. Its content is no image, yet the slot is added, because the slot
    // takes the file's name without the folder and does not depend on the texture loading.
    std::ofstream(chosen) << "x";
    Answer(chosen);
    ::chdir(dir.c_str());
    g_FrameParity = 0;
    keys.Press(n, DIK_F12);  // works also while not being edited
    ASSERT_EQ(n.textureCount, 3);
    EXPECT_STREQ(n.textures[2].name, "Sand.jpg");
    EXPECT_EQ(n.selectedTexture, 2);
    EXPECT_EQ(g_FrameParity, 1u);
    EXPECT_EQ(fs::current_path(), before);  // back in the start folder

    // A name longer than a slot's field, and a cancelled dialog: no slot.
    const std::string longName = dir + "/" + std::string(200, 'L') + ".bmp";
    // The name has 204 characters, well over the 127 that AddTexture accepts, but is still short
    // enough for common file systems to create.
    std::ofstream(longName) << "x";
    Answer(longName);
    keys.Press(n, DIK_F12);
    // The script still prints a valid path here, so the exit status alone has to make the dialog
    // count as cancelled.
    Answer(chosen, 1);
    keys.Press(n, DIK_F12);
    EXPECT_EQ(n.textureCount, 3);
    EXPECT_EQ(n.selectedTexture, 2);
}

// ---------------------------------------------------------------- device

namespace {

const int kW = 128, kH = 128;

class TerraEditorDevice : public ::testing::Test {
protected:
    static void SetUpTestSuite() { dev = new SceneTestDevice(kW, kH); }
    static void TearDownTestSuite() {
        delete dev;
        dev = nullptr;
    }
    void SetUp() override {
        ASSERT_NE(dev->device, nullptr);
        std::memcpy(savedPlanes, g_FrustumPlanes, sizeof savedPlanes);
        // A plane with a zero normal and constant 1 gives 1 for every point, so no chunk is culled
        // whatever the camera sees. The real planes are global and come back in TearDown.
        for (Plane& p : g_FrustumPlanes) p = Plane{0, 0, 0, 1};
        // Looking straight down on the grid from 10 above.
        D3DXMatrixIdentity(&world);
        // The view runs along -y, so y cannot serve as the up direction. With +z as up, x grows to
        // the right on the screen and z grows upwards.
        D3DXVECTOR3 eye(0, 10, 0), at(0, 0, 0), up(0, 0, 1);
        D3DXMatrixLookAtLH(&view, &eye, &at, &up);
        D3DXMatrixPerspectiveFovLH(&proj, 0.8f, 1.0f, 1.0f, 100.0f);
        dev->device->SetTransform(D3DTS_WORLD, &world);
        dev->device->SetTransform(D3DTS_VIEW, &view);
        dev->device->SetTransform(D3DTS_PROJECTION, &proj);
    }
    void TearDown() override { std::memcpy(g_FrustumPlanes, savedPlanes, sizeof savedPlanes); }
    // Projects a world point to fractions of the frame, measured from the top left, which is why y
    // is flipped. World is the identity and is left out. The point must be in front of the camera,
    // as cw is a divisor. The origin gives cx = cy = 0 and cw = 10, hence (0.5, 0.5).
    void Screen(float x, float y, float z, float* sx, float* sy) {
        D3DXMATRIX m;
        MatrixMultiply(&m, &view, &proj);
        const float cx = x * m._11 + y * m._21 + z * m._31 + m._41;
        const float cy = x * m._12 + y * m._22 + z * m._32 + m._42;
        const float cw = x * m._14 + y * m._24 + z * m._34 + m._44;
        *sx = (cx / cw + 1) * 0.5f;
        *sy = (1 - cy / cw) * 0.5f;
    }
    D3DXMATRIX world, view, proj;
    Plane savedPlanes[6];
    static SceneTestDevice* dev;
};

SceneTestDevice* TerraEditorDevice::dev = nullptr;

}  // namespace

TEST_F(TerraEditorDevice, BrushUnderTheCursorAndRectangleSelection) {
    auto t = EditTerra();
    TNode_Terra& n = t->node;
    IDirect3DDevice8* d = dev->device;
    // The middle of cell (2, 2): x 0..1, z 0..-1.
    float sx, sy;
    Screen(0.5f, 0, -0.5f, &sx, &sy);
    // Row numbers grow as world z falls, so z -0.5 lies between rows 2 and 3. Nine points within 1
    // to 3 both ways mean that vertex (2, 2) was taken as the centre.
    n.PickBrushCentre(d, sx, sy);
    ASSERT_EQ(n.brushPointCount, 9);
    for (int k = 0; k < 9; ++k) {
        EXPECT_GE(n.brushPoints[k].x, 1);
        EXPECT_LE(n.brushPoints[k].x, 3);
        EXPECT_GE(n.brushPoints[k].z, 1);
        EXPECT_LE(n.brushPoints[k].z, 3);
    }
    // Beside the grid: the far column's and row's vertices near the cursor.
    Screen(2.3f, 0, -2.3f, &sx, &sy);
    n.PickBrushCentre(d, sx, sy);
    ASSERT_GT(n.brushPointCount, 0);
    for (int k = 0; k < n.brushPointCount; ++k)
        EXPECT_TRUE(n.brushPoints[k].x == 4 || n.brushPoints[k].z == 4) << k;

    // The second argument is how many points of the present list are kept: 0 starts afresh and the
    // current count extends the list. The corners may come in either order, as the next call
    // shows.
    n.SelectInScreenRect(d, 0, 0.0f, 0.0f, 1.0f, 1.0f);
    EXPECT_EQ(n.brushPointCount, 25);
    n.SelectInScreenRect(d, n.brushPointCount, 1.0f, 1.0f, 0.0f, 0.0f);  // extends, no point twice
    EXPECT_EQ(n.brushPointCount, 25);
    n.SelectInScreenRect(d, 0, 0.35f, 0.35f, 0.65f, 0.65f);
    ASSERT_EQ(n.brushPointCount, 1);
    EXPECT_EQ(n.brushPoints[0].x, 2);
    EXPECT_EQ(n.brushPoints[0].z, 2);
    n.SelectInScreenRect(d, 1000, 0.35f, 0.35f, 0.65f, 0.65f);  // a start beyond the list
    EXPECT_EQ(n.brushPointCount, 1);
}

TEST_F(TerraEditorDevice, OverlayMarksTheBrushedPoints) {
    auto t = EditTerra({"Grass.jpg"});
    TNode_Terra& n = t->node;
    IDirect3DDevice8* d = dev->device;
    const CMesh* marker = g_MeshManager.GetMesh(n.markerMesh);
    if (!marker || marker->meshCount == 0 || !fs::exists("Texture/Terra/Grass.jpg"))
        GTEST_SKIP() << "no generated content (Meshes/Sphere.emd, Texture/Terra/) in the build folder";
    d->SetRenderState(D3DRS_LIGHTING, TRUE);
    auto draw = [&]() {
        d->SetRenderState(D3DRS_AMBIENT, 0xff191919);  // as the scene sets it before every node
        d->BeginScene();
        d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
        n.Render(d);
        d->EndScene();
        d->Present(nullptr, nullptr, nullptr, nullptr);
        return dev->LastFrame();
    };
    // Drawn before editing is switched on, this frame is the reference for the marked one.
    SceneTestFrame plain = draw();

    n.editing = 1;
    n.brushPointCount = 0;
    draw();
    // Render writes the marker colours itself while editing: white for each vertex first, then
    // magenta for the brushed ones. Without the reset, points of an earlier brush would stay
    // marked.
    for (int k = 0; k < 25; ++k) EXPECT_EQ(n.vertices[k].markerColour, 0xFFFFFFFFu);

    // The point is set directly, without CollectBrushPoints, so that a single vertex is marked and
    // (3, 3) can serve as the unmarked comparison.
    n.brushPoints[0] = BrushPoint{1, 1, 1, 1.0f};
    n.brushPointCount = 1;
    SceneTestFrame marked = draw();
    WriteScenePng(marked, "terra_editor_overlay.png");
    EXPECT_EQ(n.Vertex(1, 1).markerColour, 0xFFFF00FFu);
    EXPECT_EQ(n.Vertex(2, 2).markerColour, 0xFFFFFFFFu);

    float sx, sy;
    Screen(n.Vertex(1, 1).x, 0, n.Vertex(1, 1).z, &sx, &sy);
    const uint8_t* before = plain.AtFraction(sx + 0.02f, sy + 0.02f);
    const uint8_t* after = marked.AtFraction(sx + 0.02f, sy + 0.02f);
    // The marker adds magenta light: red and blue up, green not.
    EXPECT_GT(after[0], before[0] + 20);
    EXPECT_GT(after[2], before[2] + 20);
    EXPECT_LE(std::abs(after[1] - before[1]), 6);
    Screen(n.Vertex(3, 3).x, 0, n.Vertex(3, 3).z, &sx, &sy);
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(marked.AtFraction(sx, sy)[c], plain.AtFraction(sx, sy)[c], 3);  // no marker there

    // The variables start with the opposite of what is expected, so a query that wrote nothing
    // would fail the test. Render has to leave blending off, depth writes on and light 0 enabled
    // for whatever is drawn next.
    DWORD blend = 1, zwrite = 0;
    BOOL light = FALSE;
    d->GetRenderState(D3DRS_ALPHABLENDENABLE, &blend);
    d->GetRenderState(D3DRS_ZWRITEENABLE, &zwrite);
    d->GetLightEnable(0, &light);
    EXPECT_EQ(blend, (DWORD)FALSE);
    EXPECT_EQ(zwrite, (DWORD)TRUE);
    EXPECT_TRUE(light);
    // The device is shared by the whole suite, so the lighting switched on for this test is
    // switched off again.
    d->SetRenderState(D3DRS_LIGHTING, FALSE);
}

TEST_F(TerraEditorDevice, RemovingASlotGivesBackItsBuffersAndUnsharedTexture) {
    if (!fs::exists("Texture/Terra/Grass.jpg") || !fs::exists("Texture/Terra/Rock.jpg"))
        GTEST_SKIP() << "no generated content (Texture/Terra/) in the build folder";
    auto t = EditTerra({"Grass.jpg", "Rock.jpg", "Grass.jpg"});
    TNode_Terra& n = t->node;
    // Slots 1 to 3 all get vertices, so the mesh has triangles for both Grass slots as well as for
    // Rock.
    for (int k = 0; k < 25; ++k) n.vertices[k].texIndex = 1 + k % 3;
    n.BuildMesh();
    ASSERT_GE(n.textures[2].texture.index, 0);
    EXPECT_EQ(n.textures[1].texture.index, n.textures[3].texture.index);  // shared
    std::vector<ResourceId> rockBuffers;
    // The ids are copied out now because the removal moves slot 3's buffers into this place, after
    // which the old ids could no longer be read from the chunks.
    for (const TerraChunk& c : n.chunks) rockBuffers.push_back(c.buffers[2].vb);
    ASSERT_TRUE(g_BufferManager.IsValidVB(rockBuffers[0]));
    const TextureRef rock = n.textures[2].texture, grass = n.textures[1].texture;

    n.selectedTexture = 2;
    n.RemoveTexture();
    for (ResourceId id : rockBuffers) EXPECT_FALSE(g_BufferManager.IsValidVB(id));
    EXPECT_FALSE(g_TextureManager.IsLoaded(rock));
    // An id left behind in slot 3 would be held by two slots, and releasing one of them would take
    // the buffer from the other.
    for (const TerraChunk& c : n.chunks) EXPECT_EQ((int)c.buffers[3].vb, -1);  // moved down, not doubled

    // After the first removal both remaining slots, 1 and 2, are Grass. Removing slot 1 moves the
    // other one down, and it must keep the same texture index.
    n.selectedTexture = 1;
    n.RemoveTexture();  // the other Grass slot still draws with it
    EXPECT_TRUE(g_TextureManager.IsLoaded(grass));
    EXPECT_EQ(n.textures[1].texture.index, grass.index);
}
