// Sky box and lens flare on the headless device: what they draw, the states
// they restore, and their files (good, short and damaged).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

#include "engine/BufferManager.h"
#include "engine/LensFlare.h"
#include "engine/Math3D.h"
#include "engine/SkyBox.h"
#include "engine/TextureManager.h"
#include "tests/common/TestFolder.h"
#include "tests/engine/gl_device.h"

namespace {

// The running test's scratch folder (made by the fixture), relative to the
// working folder.
std::string TestFolderName()
{
    return testdir::UniqueName();
}

std::string TestDir()
{
    return TestFolderName() + "/";
}

// Creates the folder first, as fopen does not, and replaces a file of the same name, which lets
// tests reuse one path for several contents.
void WriteText(const std::string& path, const std::string& text)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    FILE* f = fopen(path.c_str(), "w");
    fputs(text.c_str(), f);
    fclose(f);
}

// Gives a test a 128 x 96 device and points the global texture manager at it. Sky and flare
// objects live in the test bodies and must release their resources there, since TearDown destroys
// the device after the body ends.
struct SkyFlareTest : ::testing::Test {
    testdir::ScratchFolder scratch;
    gldev::Device gd;
    IDirect3DDevice8* savedTextureDevice = nullptr;

    void SetUp() override {
        ASSERT_TRUE(gd.Create(128, 96));
        savedTextureDevice = g_TextureManager.device;
        g_TextureManager.SetDevice(gd.d3d, gd.dev, D3DFMT_X8R8G8B8, gldev::Window());
        g_TextureManager.quiet = 1;
        D3DXMATRIX proj;
        D3DXMatrixPerspectiveFovLH(&proj, 1.2f, 128.0f / 96.0f, 1.0f, 5000.0f);
        gd.dev->SetTransform(D3DTS_PROJECTION, &proj);
        // With culling and the depth test off, neither winding nor depth can hide a quad, so what
        // reaches the frame depends on the drawing code alone.
        gd.dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        gd.dev->SetRenderState(D3DRS_ZENABLE, FALSE);
    }
    void TearDown() override {
        g_TextureManager.device = savedTextureDevice;
        g_TextureManager.quiet = 0;
        gd.Destroy();
    }

    // Sets a view from the origin along dir, which need not be unit length. It must not be
    // parallel to the up vector (0, 1, 0), or the look-at matrix has no sideways axis.
    void Look(const D3DXVECTOR3& dir) {
        D3DXMATRIX view;
        const D3DXVECTOR3 eye(0, 0, 0), up(0, 1, 0);
        const D3DXVECTOR3 at(dir.x, dir.y, dir.z);
        D3DXMatrixLookAtLH(&view, &eye, &at, &up);
        gd.dev->SetTransform(D3DTS_VIEW, &view);
    }

    // Renders one whole frame around body and returns its pixels. The target is cleared to opaque
    // black first, so a black pixel can mean that nothing was drawn there. The body runs before
    // the function returns, so lambdas may capture locals by reference.
    gldev::Frame Draw(const std::function<void()>& body) {
        gd.dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
        gd.dev->BeginScene();
        body();
        gd.dev->EndScene();
        gd.dev->Present(nullptr, nullptr, nullptr, nullptr);
        gldev::Frame fr;
        EXPECT_TRUE(Testing_D3D8_ReadFrame(gd.dev, fr.rgba, fr.w, fr.h));
        return fr;
    }
};

// One flat colour per face, in face order.
const uint32_t kFaceColours[6] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0x00FFFF, 0xFF00FF};

// Writes six flat bitmaps and a list naming them: the set count, then one name per face. File i
// has colour i, so a pixel's colour tells which face was drawn, whatever the texture coordinates
// or filtering.
std::string WriteSkySet()
{
    std::string list = "1\n";
    for (int i = 0; i < 6; ++i) {
        const std::string name = TestDir() + "face" + std::to_string(i) + ".bmp";
        gldev::WriteBmp(name, 8, 8, kFaceColours[i]);
        list += name + "\n";
    }
    WriteText(TestDir() + "sky.txt", list);
    return TestDir() + "sky.txt";
}

} // namespace

TEST_F(SkyFlareTest, SkyFacesSurroundTheCameraWhereverItStands)
{
    SkyBox sky;
    sky.CreateGeometry(gd.dev);
    sky.LoadSets(WriteSkySet().c_str());
    ASSERT_EQ(sky.setCount, 1);
    sky.LoadTextures(gd.dev);
    // Turned on so that the check after Render can see it restored; the sky has to be drawn unlit
    // for the flat colours to come through.
    gd.dev->SetRenderState(D3DRS_LIGHTING, TRUE);

    // Looking along each axis from a camera far from the origin: the view's
    // translation is dropped, so the face in front fills the centre.
    struct Case {
        D3DXVECTOR3 dir;
        int face;
    };
    // Faces 0 to 5 lie towards +z, -z, -x, +x, up and down. The last two directions lean by 0.001
    // in z because a view straight along the up vector has no valid look-at matrix.
    const Case cases[] = {
        {{0, 0, 1}, 0}, {{0, 0, -1}, 1}, {{-1, 0, 0}, 2}, {{1, 0, 0}, 3}, {{0, 1, 0.001f}, 4}, {{0, -1, 0.001f}, 5},
    };
    for (const Case& c : cases) {
        D3DXMATRIX view;
        const D3DXVECTOR3 eye(5000, 300, -7000), up(0, 1, 0);
        const D3DXVECTOR3 at(eye.x + c.dir.x, eye.y + c.dir.y, eye.z + c.dir.z);
        D3DXMatrixLookAtLH(&view, &eye, &at, &up);
        gd.dev->SetTransform(D3DTS_VIEW, &view);
        gldev::Frame fr = Draw([&] { sky.Render(gd.dev, 0); });
        const uint32_t rgb = kFaceColours[c.face];
        EXPECT_TRUE(gldev::Near(fr.At(64, 48), rgb >> 16, (rgb >> 8) & 0xFF, rgb & 0xFF))
            << "face " << c.face << " " << gldev::Describe(fr.At(64, 48));

        D3DMATRIX after;
        gd.dev->GetTransform(D3DTS_VIEW, &after);
        // A byte comparison, so the matrix must be put back exactly and not recomputed.
        EXPECT_EQ(memcmp(&after, &view, sizeof after), 0) << "view restored";
        DWORD lighting = 0;
        gd.dev->GetRenderState(D3DRS_LIGHTING, &lighting);
        EXPECT_EQ(lighting, (DWORD)TRUE);
    }
    sky.ReleaseTextures();
    sky.ReleaseGeometry();
}

TEST_F(SkyFlareTest, SkyOutOfRangeSetDrawsNothingAndBrightnessFillsAllBytes)
{
    SkyBox sky;
    sky.CreateGeometry(gd.dev);
    sky.LoadSets(WriteSkySet().c_str());
    gd.dev->SetRenderState(D3DRS_LIGHTING, TRUE);
    Look({0, 0, 1});
    gldev::Frame fr = Draw([&] {
        // Valid indices end at setCount - 1, so these two calls probe just above and just below
        // the range.
        sky.Render(gd.dev, sky.setCount);
        sky.Render(gd.dev, -1);
    });
    EXPECT_TRUE(gldev::Near(fr.At(64, 48), 0, 0, 0));

    sky.SetBrightness(128);
    BYTE* data = nullptr;
    ASSERT_EQ(sky.vb->Lock(0, 0, &data, 0), D3D_OK);
    const BillboardVertex* v = reinterpret_cast<const BillboardVertex*>(data);
    // Six faces of two triangles make 36 vertices. Brightness 128 is 0x80, and it goes into the
    // alpha byte as well as the three colours.
    for (int i = 0; i < 36; ++i)
        EXPECT_EQ(v[i].diffuse, 0x80808080u);
    sky.vb->Unlock();
    sky.ReleaseGeometry();
}

TEST_F(SkyFlareTest, SkySetFilesAreValidatedAndReloadingReplacesTheSets)
{
    SkyBox sky;
    sky.LoadSets((TestDir() + "missing.txt").c_str());
    EXPECT_EQ(sky.setCount, 0);

    const std::string longName(300, 'a');
    struct Case {
        const char* text;
        int sets;
    };
    const std::string two = "2 a b c d e f g h i j k l";
    const std::string shortFile = "3 a b c d e f g h";  // one whole set, then it ends
    const std::string huge = "2000000000 a b c d e f";
    const std::string negative = "-4 a b c d e f";
    const std::string longNames = "1 " + longName + " b c d e f";
    // The rows share one SkyBox, so their order matters: a rejected file passes by keeping the
    // single set of the row before it. The first row shows two sets loading, and the second shows
    // that they are replaced, not added to.
    const std::pair<std::string, int> cases[] = {
        {two, 2}, {shortFile, 1}, {huge, 1}, {negative, 1}, {longNames, 1}, {"", 1},
    };
    // A rejected file leaves what the previous load gave.
    for (const auto& [text, sets] : cases) {
        WriteText(TestDir() + "sets.txt", text);
        sky.LoadSets((TestDir() + "sets.txt").c_str());
        EXPECT_EQ(sky.setCount, sets) << text.substr(0, 40);
        for (int s = 0; s < sky.setCount; ++s)
            for (const SkyFace& face : sky.sets[s].faces) {
                EXPECT_LT(strlen(face.name), sizeof face.name);
                EXPECT_EQ(face.texture, nullptr);
            }
    }
    // This name came from the long-name row, cut from 300 characters to 119, and the empty file
    // after it left it in place.
    EXPECT_EQ(std::string(sky.sets[0].faces[0].name), std::string(119, 'a'));
}

namespace {

// The sun's direction for the default azimuth and elevation.
D3DXVECTOR3 SunDirection(const LensFlare& f)
{
    const float a = f.sunAzimuth * 0.017453292f, e = f.sunElevation * 0.017453292f;
    // Azimuth 0 points along +x and 90 degrees along +z; elevation lifts the direction towards +y.
    // The result has unit length, as Off requires.
    return D3DXVECTOR3(cosf(e) * cosf(a), sinf(e), cosf(e) * sinf(a));
}

// A direction exactly `degrees` away from dir (dir a unit vector).
D3DXVECTOR3 Off(const D3DXVECTOR3& dir, float degrees)
{
    const float r = degrees * 0.017453292f;
    // A vertical dir would make this vector zero and the division below invalid, so dir must have
    // a horizontal part.
    D3DXVECTOR3 side(dir.z, 0, -dir.x);  // horizontal, perpendicular to dir
    const float len = sqrtf(side.x * side.x + side.z * side.z);
    side.x /= len;
    side.z /= len;
    // With side a unit vector perpendicular to dir, dir x cos + side x sin is a rotation by
    // exactly r and stays unit length. The y term has no side part because side is horizontal.
    return D3DXVECTOR3(dir.x * cosf(r) + side.x * sinf(r), dir.y * cosf(r), dir.z * cosf(r) + side.z * sinf(r));
}

struct QuadBox {
    float left, top, right, bottom;
    DWORD colour;
};

// Returns the bounds of the four vertices, so the order of the corners does not matter. The colour
// is taken from the first vertex only.
QuadBox ReadQuad(IDirect3DVertexBuffer8* vb)
{
    BYTE* data = nullptr;
    vb->Lock(0, 0, &data, 0);
    const ScreenVertex* v = reinterpret_cast<const ScreenVertex*>(data);
    QuadBox b{1e9f, 1e9f, -1e9f, -1e9f, v[0].diffuse};
    for (int i = 0; i < 4; ++i) {
        b.left = std::min(b.left, v[i].x);
        b.right = std::max(b.right, v[i].x);
        b.top = std::min(b.top, v[i].y);
        b.bottom = std::max(b.bottom, v[i].y);
    }
    vb->Unlock();
    return b;
}

} // namespace

TEST_F(SkyFlareTest, SunSizeGrowsTowardsTheViewCentreAndVanishesPastTheVisibleAngle)
{
    // The texture path becomes "Texture/../<folder>/sun.tga", and the ".." step resolves only if
    // "Texture" exists.
    std::filesystem::create_directories("Texture");
    // Flare textures are named relative to "Texture/"; ours stays out of the content tree.
    gldev::WriteTga(TestDir() + "sun.tga", 8, 8, 0xFFFFFFFF);
    // One texture, then the smallest size 0.3, the extra size 0.75, the angles 20 and 35, the
    // sun's colour and one element: position, texture index, size and colour.
    WriteText(TestDir() + "flare.txt",
              "1 ../" + TestFolderName() + "/sun.tga 0.3 0.75 20 35 255 128 0 1 -0.5 0 0.1 10 20 30\n");
    LensFlare flare;
    ASSERT_EQ(flare.CreateResources(gd.dev), D3D_OK);
    flare.Load((TestDir() + "flare.txt").c_str());
    ASSERT_EQ(flare.textureCount, 1);
    ASSERT_EQ(flare.elementCount, 1);
    const D3DXVECTOR3 sun = SunDirection(flare);

    struct Case {
        float offDegrees;
        bool drawn;
        float size;  // fraction of the viewport width
    };
    // Size is 0.3 plus 0.75 scaled down linearly to nothing at 20 degrees: at 10 degrees 0.3 +
    // 0.75 x 0.5 = 0.675. From 20 to 35 degrees it stays at 0.3, and beyond 35 the sun is not
    // drawn.
    const Case cases[] = {
        {0, true, 1.05f}, {10, true, 0.675f}, {25, true, 0.3f}, {34.9f, true, 0.3f}, {36, false, 0}, {180, false, 0},
    };
    for (const Case& c : cases) {
        Look(Off(sun, c.offDegrees));
        // Fills the quad with a marker colour before the draw; if the marker is still there
        // afterwards, RenderSun wrote no vertices.
        FillScreenQuad(D3DVIEWPORT8{0, 0, 128, 96, 0, 1}, flare.vb, 0, 0, 0, 0, 0x12345678, 0, 0, 1, 1);
        Draw([&] { flare.RenderSun(gd.dev, 1.0f); });
        const QuadBox q = ReadQuad(flare.vb);
        if (!c.drawn) {
            EXPECT_EQ(q.colour, 0x12345678u) << c.offDegrees << " degrees: nothing written";
            continue;
        }
        EXPECT_NEAR(flare.viewAngle, c.offDegrees, 0.05f);
        // The size is the same fraction of width and height, so the quad is not square in pixels:
        // 0.3 gives about 38 by 29.
        EXPECT_NEAR((q.right - q.left) / 128.0f, c.size, 0.01f) << c.offDegrees;
        EXPECT_NEAR((q.bottom - q.top) / 96.0f, c.size, 0.01f) << c.offDegrees;
        EXPECT_EQ(q.colour, 0xFFFF8000u);
    }

    // Brightness 0: black and fully opaque.
    Look(sun);
    Draw([&] { flare.RenderSun(gd.dev, 0.0f); });
    EXPECT_EQ(ReadQuad(flare.vb).colour, 0xFF000000u);

    // Looking straight at the sun, its sprite covers the centre in its colour.
    gldev::Frame fr = Draw([&] { flare.RenderSun(gd.dev, 1.0f); });
    EXPECT_TRUE(gldev::Near(fr.At(64, 48), 255, 128, 0)) << gldev::Describe(fr.At(64, 48));
    flare.ReleaseResources();
}

TEST_F(SkyFlareTest, FlareElementsLieOnTheSunLineAndBadFilesAreHandled)
{
    std::filesystem::create_directories("Texture");
    gldev::WriteTga(TestDir() + "sun.tga", 8, 8, 0xFFFFFFFF);
    // The second element names a texture that does not exist in the list.
    WriteText(TestDir() + "flare2.txt",
              "1 ../" + TestFolderName() + "/sun.tga 0.3 0.75 20 35 255 255 255 2 1 0 0.1 10 20 30 0.5 7 0.1 1 1 1\n");
    LensFlare flare;
    ASSERT_EQ(flare.CreateResources(gd.dev), D3D_OK);
    flare.Load((TestDir() + "flare2.txt").c_str());
    // An element with a bad texture index is still counted on loading; it is skipped only when
    // drawing.
    ASSERT_EQ(flare.elementCount, 2);
    // Ten degrees off centre, because with the sun in the middle its mirror image would coincide
    // with it and prove nothing.
    Look(Off(SunDirection(flare), 10));
    Draw([&] { flare.RenderSun(gd.dev, 1.0f); });
    // Read before RenderFlare, which writes its quads into the same vertex buffer.
    const QuadBox sun = ReadQuad(flare.vb);
    Draw([&] { flare.RenderFlare(gd.dev, 1.0f); });
    // The last quad written is the first element (the bad one is skipped),
    // at position 1: the sun's mirror image through the screen centre.
    const QuadBox q = ReadQuad(flare.vb);
    // 0A, 14 and 1E are the first element's 10, 20 and 30; the skipped element would have left 1,
    // 1, 1.
    EXPECT_EQ(q.colour, 0xFF0A141Eu);
    // Mirroring through the centre turns a fraction f of the screen into 1 - f: a sun at 0.6 puts
    // this element at 0.4.
    EXPECT_NEAR((q.left + q.right) / 2 / 128.0f, 1.0f - (sun.left + sun.right) / 2 / 128.0f, 0.01f);
    EXPECT_NEAR((q.top + q.bottom) / 2 / 96.0f, 1.0f - (sun.top + sun.bottom) / 2 / 96.0f, 0.01f);
    EXPECT_NEAR((q.right - q.left) / 128.0f, 0.1f, 0.01f);

    // Missing and damaged files leave the flare as it was, and no textures
    // means nothing draws.
    LensFlare empty;
    ASSERT_EQ(empty.CreateResources(gd.dev), D3D_OK);
    // An empty file, a negative and an oversized texture count, then two files without textures,
    // whose element counts are -5 and 0.
    const char* bad[] = {"", "-1", "100000 a", "0 0.3 0.75 20 35 255 255 255 -5", "0 0.3 0.75 20 35 255 255 255 0"};
    for (const char* text : bad) {
        WriteText(TestDir() + "bad.txt", text);
        empty.Load((TestDir() + "bad.txt").c_str());
    }
    empty.Load((TestDir() + "missing.txt").c_str());
    EXPECT_EQ(empty.textureCount, 0);
    EXPECT_EQ(empty.elementCount, 0);
    // Facing the sun directly rules out the visible angle as the reason that nothing is drawn.
    Look(SunDirection(empty));
    FillScreenQuad(D3DVIEWPORT8{0, 0, 128, 96, 0, 1}, empty.vb, 0, 0, 0, 0, 0x12345678, 0, 0, 1, 1);
    Draw([&] { empty.RenderFlare(gd.dev, 1.0f); });
    EXPECT_EQ(ReadQuad(empty.vb).colour, 0x12345678u);
    flare.ReleaseResources();
    empty.ReleaseResources();
}
