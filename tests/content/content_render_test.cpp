// The generated textures and meshes on a real (headless) device: every image
// loads through the texture manager and decodes the right way up, the cube
// map has its six faces, every mesh draws through the mesh manager with its
// front faces outward, the font draws, and one contact sheet
// ("frames/content.png") shows every mesh and texture.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/BufferManager.h"
#include "engine/Font.h"
#include "engine/Math3D.h"
#include "engine/Mesh.h"
#include "engine/MeshManager.h"
#include "engine/TextureManager.h"
#include "platform/d3d8/d3d8.h"
#include "platform/d3d8/d3dx8.h"
#include "platform/d3d8/testing_d3d8.h"
#include "platform/win32/win32.h"
#include "tests/common/HeadlessDevice.h"

namespace fs = std::filesystem;

namespace {

// The back buffer size. DrawMesh takes its aspect ratio from it too, so both uses stay in step
// when it changes.
const int kWidth = 800, kHeight = 600;

// A picture copied out of video memory, four bytes a texel in the order red, green, blue, alpha,
// rows from the top. A width of 0 marks a picture that could not be read.
struct Rgba {
    std::vector<uint8_t> px;
    UINT w = 0, h = 0;
    // Nearest texel at a fraction of the picture. The clamp keeps 1.0 inside: in a width of 512,
    // fx 1.0 gives 512 and is cut to 511. The picture must not be empty, because w - 1 would wrap
    // around, so the picture tests assert a width above 0 first.
    const uint8_t* At(float fx, float fy) const {
        UINT x = std::min(w - 1, UINT(fx * w)), y = std::min(h - 1, UINT(fy * h));
        return &px[(size_t(y) * w + x) * 4];
    }
};

// Declared early because the fixture's Collect functions take a pointer to it, while its
// definition needs Rgba and comes further down.
struct Sheet;

// One window and device for the whole file, and the engine's managers on it.
class ContentRender : public ::testing::Test {
protected:
    // Runs once before the first test. A failed step returns early and leaves device null, which
    // SetUp then reports for each test.
    static void SetUpTestSuite() {
        WNDCLASSA wc{};
        wc.lpfnWndProc = DefWindowProcA;
        wc.lpszClassName = "VdContentRender";
        RegisterClassA(&wc);
        hwnd = CreateWindowA("VdContentRender", "content", WS_OVERLAPPED | WS_CAPTION, 0, 0, kWidth, kHeight, nullptr,
                             nullptr, nullptr, nullptr);
        d3d = Direct3DCreate8(D3D_SDK_VERSION);
        if (!hwnd || !d3d) return;
        D3DDISPLAYMODE mode{};
        // A windowed Direct3D 8 back buffer has to match the desktop's format, so the format is
        // asked for and not assumed; the texture manager is given the same one.
        d3d->GetAdapterDisplayMode(D3DADAPTER_DEFAULT, &mode);
        D3DPRESENT_PARAMETERS pp = headless::PresentParams(hwnd, kWidth, kHeight, D3DFMT_D16, mode.Format);
        // Nulled on failure so that the null test below and the one in SetUp can be relied on,
        // whatever the call left in the pointer.
        if (FAILED(headless::CreateDevice(d3d, pp, &device))) device = nullptr;
        if (!device) return;
        g_BufferManager.SetDevice(device, hwnd);
        g_TextureManager.SetDevice(d3d, device, mode.Format, hwnd);
        g_TextureManager.quiet = 1;
        g_MeshManager.SetDevice(device, hwnd);
        g_MeshManager.quiet = 1;
    }
    // The order matters: meshes and textures go while their device still lives, then the device,
    // then the Direct3D object that made it, and the window last.
    static void TearDownTestSuite() {
        g_MeshManager.ReleaseAll();
        g_TextureManager.ReleaseAll();
        if (device) device->Release();
        if (d3d) d3d->Release();
        if (hwnd) DestroyWindow(hwnd);
        device = nullptr;
        d3d = nullptr;
        hwnd = nullptr;
    }
    // A fatal failure here makes gtest skip the test body, so the tests can use device without
    // checking it.
    void SetUp() override { ASSERT_NE(device, nullptr) << "no Direct3D device"; }

    // Copies the pixels out; the surface stays the caller's to release. A failed read is recorded
    // but does not stop the test.
    static Rgba ReadLevel(IDirect3DSurface8* s) {
        Rgba r;
        EXPECT_TRUE(Testing_D3D8_ReadSurface(s, r.px, r.w, r.h));
        return r;
    }
    static Rgba ReadTexture(const TextureRef& ref) {
        // GetSurface hands over a reference, which is released below once the pixels are copied.
        // With no surface the result is an empty picture, caught by the width checks in the tests
        // and skipped by Sheet::Write.
        IDirect3DSurface8* s = g_TextureManager.GetSurface(ref, 0);
        if (!s) return {};
        Rgba r = ReadLevel(s);
        s->Release();
        return r;
    }
    // Reads back the finished frame; DrawMesh and CollectFont call it after Present.
    static Rgba Frame() {
        Rgba r;
        EXPECT_TRUE(Testing_D3D8_ReadFrame(device, r.px, r.w, r.h));
        return r;
    }

    // Draws one mesh centred in view, turned to three quarters, lit from the
    // upper front left.
    static Rgba DrawMesh(CMesh* mesh, bool textures, float yaw = 35.0f) {
        // r becomes half the diagonal of the bounding box, the radius of a sphere around it. A
        // cube of one unit gives sqrt(3) / 2, about 0.87.
        float ext[3], r = 0;
        for (int k = 0; k < 3; ++k) {
            ext[k] = mesh->boundsMax[k] - mesh->boundsMin[k];
            r += ext[k] * ext[k];
        }
        r = std::sqrt(r) * 0.5f;
        mesh->SetPosition(0, 0, 0);
        mesh->SetAngles(0, yaw, 0);
        mesh->frustumCull = 0;
        mesh->useTextures = textures ? 1 : 0;
        mesh->alphaRef = 100;
        D3DXMATRIX view, proj;
        // The camera distance grows with r, so small and large meshes fill a similar part of the
        // frame and one coverage bound can serve them all. For r = 0.87 the eye is near (0, 0.65,
        // -1.65), about 2.04 r from the origin. A sphere of radius r there spans depths of about
        // 1.04 r to 3.04 r, well between the near plane at 0.1 r and the far plane at 10 r.
        D3DXVECTOR3 eye(0, r * 0.75f, -r * 1.9f), at(0, 0, 0), up(0, 1, 0);
        D3DXMatrixLookAtLH(&view, &eye, &at, &up);
        D3DXMatrixPerspectiveFovLH(&proj, 0.785f, float(kWidth) / kHeight, r * 0.1f, r * 10);
        device->SetTransform(D3DTS_VIEW, &view);
        device->SetTransform(D3DTS_PROJECTION, &proj);
        D3DLIGHT8 light{};
        light.Type = D3DLIGHT_DIRECTIONAL;
        light.Diffuse = {0.85f, 0.85f, 0.8f, 1};
        // The direction the light travels: to the right, down and away from the camera. The
        // surfaces it brightens therefore face up, left and towards the viewer.
        D3DXVECTOR3 dir(0.4f, -0.6f, 0.7f);
        D3DXVec3Normalize(&dir, &dir);
        light.Direction = {dir.x, dir.y, dir.z};
        device->SetLight(0, &light);
        device->LightEnable(0, TRUE);
        D3DMATERIAL8 mat{};
        mat.Diffuse = {1, 1, 1, 1};
        mat.Ambient = {1, 1, 1, 1};
        device->SetMaterial(&mat);
        // The states are set anew for each mesh because CollectFont shares the device and leaves
        // lighting off and another destination blend behind.
        device->SetRenderState(D3DRS_LIGHTING, TRUE);
        // Ambient light of 0x50 gives a white surface about 80 a channel even where the
        // directional light misses it. The sphere check in CollectMeshes relies on being well
        // above that.
        device->SetRenderState(D3DRS_AMBIENT, 0xFF505050);
        device->SetRenderState(D3DRS_ZENABLE, TRUE);
        device->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);
        device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
        device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
        device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
        device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
        device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
        device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
        // Coverage compares pixels with this same colour, 3A 42 50, so the two must be changed
        // together.
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF3A4250, 1.0f, 0);
        device->BeginScene();
        // Stage 0 multiplies by its texture, and a mesh drawn earlier may have left one there. The
        // empty reference takes its place before plain drawing.
        if (!textures) g_TextureManager.SetTexture(0, TextureRef());
        mesh->Render(device);
        device->EndScene();
        device->Present(nullptr, nullptr, nullptr, nullptr);
        // The mesh belongs to the mesh manager and may be fetched and drawn again, so the flag is
        // put back to 1 after a plain draw.
        mesh->useTextures = 1;
        return Frame();
    }

    // These hold the checks shared by the single tests and the contact sheet: with a null sheet
    // they only check, otherwise they also add their pictures. They return void because a gtest
    // ASSERT needs that, and a failed ASSERT ends just the helper, not the test calling it.
    static void CollectTextures(Sheet* sheet);
    static void CollectCube(Sheet* sheet);
    static void CollectMeshes(Sheet* sheet);
    static void CollectFont(Sheet* sheet);

    static HWND hwnd;
    static IDirect3D8* d3d;
    static IDirect3DDevice8* device;
};

HWND ContentRender::hwnd = nullptr;
IDirect3D8* ContentRender::d3d = nullptr;
IDirect3DDevice8* ContentRender::device = nullptr;

// The build folder, where the content tree lies. Folders are listed below it by full path, while
// the managers are handed names relative to it.
std::string Root() { return VD_BUILD_DIR; }

// Image files of a folder (not its subfolders), by name.
std::vector<std::string> Images(const std::string& folder) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(Root() + "/" + folder)) {
        if (!e.is_regular_file()) continue;
        std::string x = e.path().extension().string();
        // Lower case for the comparison alone, so "BMP" matches ".bmp"; the name returned keeps
        // its spelling on disk. The cast matters because tolower is undefined for negative char
        // values.
        for (char& c : x) c = char(std::tolower(static_cast<unsigned char>(c)));
        if (x == ".tga" || x == ".bmp" || x == ".jpg" || x == ".png" || x == ".dds") out.push_back(e.path().filename().string());
    }
    // A directory is walked in no fixed order; sorting keeps the tiles of the contact sheet in the
    // same places from run to run.
    std::sort(out.begin(), out.end());
    return out;
}

std::vector<std::string> Meshes() {
    // Subfolders are included, and the names are relative to Meshes, so a car body comes back with
    // "Cars/" in front. CollectMeshes splits that folder off again.
    std::vector<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(Root() + "/Meshes")) {
        std::string x = e.path().extension().string();
        for (char& c : x) c = char(std::tolower(static_cast<unsigned char>(c)));
        if (e.is_regular_file() && x == ".emd") out.push_back(fs::relative(e.path(), Root() + "/Meshes").string());
    }
    std::sort(out.begin(), out.end());
    return out;
}

// Brightness from 0 to 255 in whole numbers, weighted 3 : 6 : 1 for red, green and blue. White
// gives 2550 / 10 = 255 and pure green 153.
int Lum(const uint8_t* p) { return (p[0] * 3 + p[1] * 6 + p[2]) / 10; }

// Pixels that differ from the clear colour.
double Coverage(const Rgba& f) {
    // A pixel counts when its three channel differences add up to more than 12, which ignores
    // small rounding; alpha is not looked at.
    size_t n = 0;
    for (size_t i = 0; i < f.px.size(); i += 4)
        if (std::abs(f.px[i] - 0x3A) + std::abs(f.px[i + 1] - 0x42) + std::abs(f.px[i + 2] - 0x50) > 12) ++n;
    // A share from 0 to 1. An empty frame gives 0 / 0, which is not a number and fails the
    // caller's greater-than check.
    return double(n) / (f.w * f.h);
}

// Collects named pictures in the order they are added and lays them out row by row, eight tiles
// across, in one PNG 1600 pixels wide.
struct Sheet {
    static const int kTileW = 200, kTileH = 150, kCols = 8;
    std::vector<uint8_t> px;
    int rows = 0;
    std::vector<std::pair<std::string, Rgba>> items;  // name, picture
    void Add(const std::string& name, Rgba img) { items.push_back({name, std::move(img)}); }
    void Write(const std::string& path) {
        // Rounded up so that a part-filled last row is kept: 67 pictures give 74 / 8 = 9 rows.
        rows = int(items.size() + kCols - 1) / kCols;
        int W = kCols * kTileW, H = rows * kTileH;
        px.assign(size_t(W) * H * 4, 40);
        for (size_t t = 0; t < items.size(); ++t) {
            const Rgba& img = items[t].second;
            // An empty picture keeps its place as a blank tile. Going on would divide by its zero
            // width and sample texels it does not have.
            if (img.w == 0) continue;
            int ox = int(t % kCols) * kTileW, oy = int(t / kCols) * kTileH;
            // Fit inside the tile with a margin, keeping the aspect; alpha over a checker.
            float s = std::min(float(kTileW - 8) / img.w, float(kTileH - 8) / img.h);
            // A 512 x 256 picture scales by min(192 / 512, 142 / 256) = 0.375 to 192 x 96 and sits
            // 4 in and 27 down in its tile. Small pictures are enlarged the same way: 64 x 64
            // becomes 142 x 142. At least one pixel is kept for very thin ones.
            int w = std::max(1, int(img.w * s)), h = std::max(1, int(img.h * s));
            int x0 = ox + (kTileW - w) / 2, y0 = oy + (kTileH - h) / 2;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    // Adding a half samples at the middle of each output pixel, so the picture is
                    // not shifted towards its upper left.
                    const uint8_t* p = img.At((x + 0.5f) / w, (y + 0.5f) / h);
                    int chk = ((x / 8 + y / 8) & 1) ? 150 : 100;
                    uint8_t* d = &px[(size_t(y0 + y) * W + x0 + x) * 4];
                    // Alpha 255 shows the picture alone and 0 the checker alone. With a value of
                    // 200, alpha 128 and checker 100 it is (25600 + 12700) / 255 = 150.
                    for (int k = 0; k < 3; ++k) d[k] = uint8_t((p[k] * p[3] + chk * (255 - p[3])) / 255);
                    d[3] = 255;
                }
        }
        EXPECT_TRUE(Testing_WritePNG(path, UINT(W), UINT(H), px.data()));
    }
};

}  // namespace

// Every texture of the tree through the texture manager, as the game loads them.
void ContentRender::CollectTextures(Sheet* sheet) {
    const char* folders[] = {"Texture/", "Texture/Terra/", "Texture/TerraDecals/", "Data/GUI/"};
    size_t count = 0;
    for (const char* dir : folders)
        for (const std::string& name : Images(dir)) {
            if (name == "Env_cubemap.dds") continue;  // a cube map: the reflections load it themselves
            SCOPED_TRACE(std::string(dir) + name);
            TextureRef ref = g_TextureManager.Load(name.c_str(), dir, false);
            ASSERT_TRUE(g_TextureManager.IsLoaded(ref));
            D3DSURFACE_DESC desc = g_TextureManager.GetLevelDesc(ref);
            EXPECT_GE(desc.Width, 64u);
            // A power of two shares no bit with the number below it: 256 & 255 is 0, but 200 & 199
            // is 192. Zero would pass too, which the width check above rules out for the width.
            EXPECT_EQ(desc.Width & (desc.Width - 1), 0u) << "not a power of two";
            EXPECT_EQ(desc.Height & (desc.Height - 1), 0u) << "not a power of two";
            if (sheet) sheet->Add(name, ReadTexture(ref));
            g_TextureManager.Release(ref);
            ++count;
        }
    // Guards against passing on folders that are nearly empty, where the loop would have little to
    // check.
    EXPECT_GE(count, 40u);
}

TEST_F(ContentRender, EveryTextureLoadsThroughTheTextureManager) { CollectTextures(nullptr); }

TEST_F(ContentRender, PicturesDecodeTheRightWayUp) {
    auto load = [](const char* name, const char* dir) {
        // EXPECT and not ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value. The width checks after each call stop the test instead.
        TextureRef ref = g_TextureManager.Load(name, dir, true);
        EXPECT_TRUE(g_TextureManager.IsLoaded(ref)) << name;
        return ReadTexture(ref);
    };
    Rgba loading = load("Loading.tga", "Texture/");
    ASSERT_GT(loading.w, 0u);
    // This sample also catches a flipped picture: the window lies at y 0.63 to 0.6633, and upside
    // down it would move to about 0.337 to 0.37, away from 0.646.
    EXPECT_EQ(loading.At(0.5f, 0.646f)[3], 0);    // the bar's window
    EXPECT_EQ(loading.At(0.5f, 0.1f)[3], 255);    // the hint panel
    EXPECT_EQ(loading.At(0.5f, 0.9f)[3], 255);
    Rgba sphere = load("spheremap2.bmp", "Texture/");
    ASSERT_GT(sphere.w, 0u);
    const uint8_t* sky = sphere.At(0.5f, 0.2f);
    const uint8_t* ground = sphere.At(0.5f, 0.85f);
    EXPECT_GT(sky[2], sky[1]);        // blue above
    EXPECT_GT(ground[1], ground[2]);  // green below
    Rgba blob = load("SimpleSh.jpg", "Texture/");
    ASSERT_GT(blob.w, 0u);
    EXPECT_GT(Lum(blob.At(0.5f, 0.5f)), 150);
    EXPECT_LT(Lum(blob.At(0.02f, 0.02f)), 10);
    Rgba bonus = load("Bonuses.tga", "Texture/");
    ASSERT_GT(bonus.w, 0u);
    // Left of each badge's sign: the first badge is green, the second red.
    const uint8_t* accel = bonus.At(0.0625f, 0.5f);
    // Four badges share the width, 0.25 each, so 0.3125 is a quarter of the way into the second,
    // as 0.0625 is into the first.
    const uint8_t* slow = bonus.At(0.3125f, 0.5f);
    EXPECT_GT(accel[1], accel[0]);
    EXPECT_GT(slow[0], slow[1]);
    Rgba font = load("Font.tga", "Data\\GUI\\");
    ASSERT_GT(font.w, 0u);
    // Glyph 'T' (byte 84, glyph 52: row 3, column 4): its bar lies in the cell's upper part.
    auto cellAlpha = [&](int glyph, float fy) {
        int sum = 0;
        // Adds up the alpha of one texel row across a cell, at most 32 * 255 = 8160. For 'T' the
        // cell starts at x 128, y 96, so fy 0.3 reads row 105 and fy 0.7 row 118.
        for (int x = 0; x < 32; ++x) sum += font.At(((glyph % 16) * 32 + x + 0.5f) / 512, ((glyph / 16) * 32 + fy * 32) / 256)[3];
        return sum;
    };
    // The bar covers far more of its row than the stem does, so the comparison turns round if the
    // glyph is upside down.
    EXPECT_GT(cellAlpha('T' - 32, 0.3f), cellAlpha('T' - 32, 0.7f) * 2);
    EXPECT_EQ(cellAlpha(0, 0.5f), 0);
}

namespace {

// Mean colour difference across the wrap seam against that between
// neighbouring texels inside the picture.
double SeamRatio(const Rgba& t, bool acrossX) {
    double seam = 0, inner = 0;
    // n counts the lines that cross the seam, and len is the number of texels along each. In at(i,
    // j), i picks the line and j the place along it, so the same loop serves both directions.
    UINT n = acrossX ? t.h : t.w, len = acrossX ? t.w : t.h;
    auto at = [&](UINT i, UINT j) { return acrossX ? &t.px[(size_t(i) * t.w + j) * 4] : &t.px[(size_t(j) * t.w + i) * 4]; };
    auto diff = [](const uint8_t* a, const uint8_t* b) {
        return std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]);
    };
    for (UINT i = 0; i < n; ++i) {
        seam += diff(at(i, len - 1), at(i, 0));
        // The yardstick is the one pair of neighbours at the middle of each line. A ratio near 1
        // means the seam stands out no more than the picture's own detail.
        inner += diff(at(i, len / 2 - 1), at(i, len / 2));
    }
    // The floor of 1 keeps a flat picture from dividing by zero; with no seam difference either,
    // it gives 0 and passes.
    return seam / std::max(inner, 1.0);
}

}  // namespace

TEST_F(ContentRender, GroundTexturesTileAndRoadsRepeatAlongTheirLength) {
    for (const char* name : {"Grass.jpg", "Dirt.jpg", "Sand.jpg", "Rock.jpg", "Snow.jpg"}) {
        SCOPED_TRACE(name);
        Rgba t = ReadTexture(g_TextureManager.Load(name, "Texture/Terra/", true));
        ASSERT_GT(t.w, 0u);
        EXPECT_LT(SeamRatio(t, true), 1.6);
        EXPECT_LT(SeamRatio(t, false), 1.6);
    }
    for (const char* name : {"Road_Asphalt.tga", "Road_Dirt.tga", "Road_Sand.tga"}) {
        SCOPED_TRACE(name);
        Rgba t = ReadTexture(g_TextureManager.Load(name, "Texture/", true));
        ASSERT_GT(t.w, 0u);
        EXPECT_LT(SeamRatio(t, true), 1.6);  // u runs along the road
        // Across the road (v): opaque in the middle, fading out at both edges.
        EXPECT_EQ(t.At(0.5f, 0.5f)[3], 255);
        // 0.0 is the first row, and 0.999 reaches the last one in a picture of up to 1000 rows.
        EXPECT_LT(t.At(0.5f, 0.0f)[3], 40);
        EXPECT_LT(t.At(0.5f, 0.999f)[3], 40);
        EXPECT_GT(t.At(0.5f, 0.1f)[3], t.At(0.5f, 0.0f)[3]);
    }
}

void ContentRender::CollectCube(Sheet* sheet) {
    IDirect3DCubeTexture8* cube = nullptr;
    // Loaded straight through D3DX, since CollectTextures leaves this file out. The size is taken
    // from the file, which gives the width check below its meaning.
    ASSERT_EQ(D3DXCreateCubeTextureFromFileExA(device, (Root() + "/Texture/Env_cubemap.dds").c_str(), D3DX_DEFAULT, 0, 0,
                                               D3DFMT_UNKNOWN, D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr,
                                               nullptr, &cube),
              D3D_OK);
    ASSERT_NE(cube, nullptr);
    D3DSURFACE_DESC desc;
    cube->GetLevelDesc(0, &desc);
    EXPECT_EQ(desc.Width, 128u);
    std::vector<Rgba> faces;
    for (int f = 0; f < 6; ++f) {
        IDirect3DSurface8* s = nullptr;
        // Direct3D numbers the faces +X, -X, +Y, -Y, +Z, -Z from 0, so 2 and 3 are up and down and
        // 0, 1, 4 and 5 are the sides. The surface comes with a reference of its own, released
        // once its pixels are copied.
        ASSERT_EQ(cube->GetCubeMapSurface(D3DCUBEMAP_FACES(f), 0, &s), D3D_OK);
        faces.push_back(ReadLevel(s));
        s->Release();
    }
    const uint8_t* up = faces[D3DCUBEMAP_FACE_POSITIVE_Y].At(0.5f, 0.5f);
    const uint8_t* down = faces[D3DCUBEMAP_FACE_NEGATIVE_Y].At(0.5f, 0.5f);
    EXPECT_GT(up[2], up[1]);
    EXPECT_GT(down[1], down[2]);
    // The side faces: sky in their upper half, ground in the lower.
    for (int f : {0, 1, 4, 5}) {
        EXPECT_GT(faces[f].At(0.5f, 0.2f)[2], faces[f].At(0.5f, 0.8f)[2]) << f;
    }
    if (sheet)
        for (int f = 0; f < 6; ++f) sheet->Add("Env_cubemap " + std::to_string(f), faces[f]);
    cube->Release();
}

TEST_F(ContentRender, CubeMapHasSkyAboveAndGroundBelow) { CollectCube(nullptr); }

void ContentRender::CollectMeshes(Sheet* sheet) {
    std::vector<std::string> meshes = Meshes();
    ASSERT_GE(meshes.size(), 20u);
    for (const std::string& rel : meshes) {
        SCOPED_TRACE(rel);
        fs::path p(rel);
        // The manager takes name and folder apart: "Cars/x.emd" gives "Meshes/Cars/", and a file
        // directly in Meshes gives "Meshes/". The closing slash is part of the folder in both
        // cases.
        std::string dir = "Meshes/" + (p.has_parent_path() ? p.parent_path().string() + "/" : std::string());
        MeshRef ref = g_MeshManager.Load(p.filename().string().c_str(), dir.c_str());
        CMesh* mesh = g_MeshManager.GetMesh(ref);
        ASSERT_NE(mesh, nullptr);
        ASSERT_GT(mesh->meshCount, 0);
        Rgba lit = DrawMesh(mesh, true);
        // 3 percent of 800 x 600 is 14400 pixels, enough to tell a drawn mesh from an empty frame
        // or a few stray pixels.
        EXPECT_GT(Coverage(lit), 0.03);
        if (sheet) sheet->Add(rel, lit);
    }
    // Front faces outward: lit from the camera's side, a sphere seen from
    // the front is bright; seen from inside (wrong winding) it would be dark.
    CMesh* sphere = g_MeshManager.GetMesh(g_MeshManager.Load("Sphere.emd", "Meshes/"));
    ASSERT_NE(sphere, nullptr);
    // Drawn without textures, so that the brightness comes from the lighting and not from the
    // picture on the sphere.
    Rgba plain = DrawMesh(sphere, false);
    // The point lies a little up and left of the centre, on the side turned to the light. Ambient
    // light alone would give a white surface about 80, so 110 needs the directional light as well.
    EXPECT_GT(Lum(plain.At(0.46f, 0.45f)), 110);
}

TEST_F(ContentRender, EveryMeshDrawsWithItsFrontFacesOutward) { CollectMeshes(nullptr); }

void ContentRender::CollectFont(Sheet* sheet) {
    CFont font;
    font.Init(128, 32, 32, 512, 256, 0.95f, "Font.tga", 0.8f, "Data//GUI//FontWidth.ini");
    font.CreateResources(device);
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF202830, 1.0f, 0);
    device->BeginScene();
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    device->SetRenderState(D3DRS_ZENABLE, FALSE);
    // The glyphs are white throughout and carry their shape in alpha, so they need blending by
    // alpha over the background. Depth testing is off because the text is flat on the screen.
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    const char* lines[] = {"VALDRIFT  0123456789", "The quick brown fox jumps", "over the lazy dog: Lap 3/4 1:23.45",
                           "ABCDEFGHIJKLMNOPQRSTUVWXYZ", "!\"#$%&'()*+,-./:;<=>?@[\\]^_{|}~"};
    // The five lines start at 0.05, 0.14, 0.23, 0.32 and 0.41, which leaves y at 0.5. The small
    // line then runs from 0.52 to about 0.555, so the area below 0.62 must stay empty.
    float y = 0.05f;
    for (const char* l : lines) {
        font.Draw(l, 0.04f, y, 0.07f, 0xFFFFFFFF);
        y += 0.09f;
    }
    font.Draw("small text stays readable", 0.04f, y + 0.02f, 0.035f, 0xFFFFD070);
    device->EndScene();
    device->Present(nullptr, nullptr, nullptr, nullptr);
    // Blending and depth testing go back for whatever draws next; lighting stays off until
    // DrawMesh turns it on.
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    device->SetRenderState(D3DRS_ZENABLE, TRUE);
    Rgba f = Frame();
    // Bright text pixels in the first line, none below the last.
    int bright = 0, below = 0;
    for (UINT yy = 0; yy < f.h; ++yy)
        for (UINT xx = 0; xx < f.w; ++xx) {
            int l = Lum(&f.px[(size_t(yy) * f.w + xx) * 4]);
            // The first line runs from 0.05 to 0.05 + 0.07 = 0.12 of the height. The background's
            // brightness is 38, far below both thresholds, so it counts in neither sum.
            if (l > 200 && yy < f.h * 0.12f) ++bright;
            if (l > 120 && yy > f.h * 0.62f) ++below;
        }
    EXPECT_GT(bright, 1500);
    EXPECT_EQ(below, 0);
    if (sheet) {
        sheet->Add("font", f);
        fs::create_directories(Root() + "/frames");
        EXPECT_TRUE(Testing_WritePNG(Root() + "/frames/content_font.png", f.w, f.h, f.px.data()));
    }
}

TEST_F(ContentRender, FontDrawsReadableText) { CollectFont(nullptr); }

TEST_F(ContentRender, WritesTheContactSheet) {
    Sheet sheet;
    // The order of these calls is the order of the tiles. The helpers' own minimums add up to 20
    // meshes, 1 font, 40 textures and 6 cube faces, 67 in all, so a count under 60 means that one
    // of them stopped early.
    CollectMeshes(&sheet);
    CollectFont(&sheet);
    CollectTextures(&sheet);
    CollectCube(&sheet);
    ASSERT_GE(sheet.items.size(), 60u);
    fs::create_directories(Root() + "/frames");
    sheet.Write(Root() + "/frames/content.png");
    EXPECT_TRUE(fs::exists(Root() + "/frames/content.png"));
}
