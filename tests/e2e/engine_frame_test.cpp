// One whole frame through the engine, headless: the framework starts on a
// real device from "video.ini", loads an .emd mesh with an opaque and a
// translucent material and the bitmap font, draws the mesh and a line of
// text, and writes the frame as frames/engine.png. Closing the window then
// writes the settings and the log. A device loss between the two frames
// is survived on the way.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/EmdFile.h"
#include "engine/Font.h"
#include "engine/Math3D.h"
#include "engine/MeshManager.h"
#include "engine/TextureManager.h"
#include "engine/Video.h"
#include "frontend/App.h"
#include "platform/d3d8/d3dx8math.h"
#include "platform/d3d8/testing_d3d8.h"
#include "platform/win32/testing_win32.h"
#include "tests/engine/fake_device.h"
#include "tests/common/TestFolder.h"

namespace fs = std::filesystem;

namespace {

// Runs the engine against files made on the spot and checks pixels, settings and log. The writers
// below produce textures, Box builds the mesh parts, and FrameApp replaces the application's frame
// with one that draws them, loses the device after its first Present and captures the second frame
// before closing. The first test then samples that picture at places given as fractions of its
// size. The second test skips the real device and puts a recording one into g_Video, to check
// render states, settings and what has been counted by the time of Present.
void WriteBmp24(const fs::path& path, int w, int h, uint32_t (*colour)(int x, int y))
{
    // BMP rows are padded to a multiple of 4 bytes: a width of 5 needs 15 bytes and gets (15 + 3)
    // & ~3 = 16.
    const int stride = (w * 3 + 3) & ~3;
    const uint32_t dataSize = (uint32_t)(stride * h);
    // The pixels start at 54, after a 14-byte file header and a 40-byte info header. Fields not
    // set below stay 0.
    std::vector<uint8_t> f(54 + dataSize, 0);
    auto u16 = [&](size_t at, uint32_t v) { f[at] = (uint8_t)v, f[at + 1] = (uint8_t)(v >> 8); };
    auto u32 = [&](size_t at, uint32_t v) { u16(at, v & 0xFFFF), u16(at + 2, v >> 16); };
    f[0] = 'B', f[1] = 'M';
    u32(2, (uint32_t)f.size());
    u32(10, 54);
    u32(14, 40);
    u32(18, (uint32_t)w);
    u32(22, (uint32_t)h);
    u16(26, 1);
    u16(28, 24);
    u32(34, dataSize);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint32_t c = colour(x, h - 1 - y);  // bottom-up rows
            uint8_t* p = &f[54 + (size_t)y * stride + (size_t)x * 3];
            // The colour is 0xRRGGBB and the file wants blue first, so the low byte goes out
            // first.
            p[0] = (uint8_t)c, p[1] = (uint8_t)(c >> 8), p[2] = (uint8_t)(c >> 16);
        }
    std::ofstream(path, std::ios::binary).write((const char*)f.data(), (std::streamsize)f.size());
}

// Uncompressed 32-bit TGA, top-left origin.
void WriteTga32(const fs::path& path, int w, int h, uint32_t (*argb)(int x, int y))
{
    // An 18-byte header. The zeros left in it mean no id text and no colour map, so pixels follow
    // at once; type 2 is uncompressed true colour.
    std::vector<uint8_t> f(18, 0);
    f[2] = 2;
    f[12] = (uint8_t)w, f[13] = (uint8_t)(w >> 8);
    f[14] = (uint8_t)h, f[15] = (uint8_t)(h >> 8);
    f[16] = 32;
    f[17] = 0x28;  // 8 alpha bits, top-left origin
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint32_t c = argb(x, y);
            // Blue, green, red, alpha: the bytes of 0xAARRGGBB from the low end.
            f.push_back((uint8_t)c), f.push_back((uint8_t)(c >> 8)), f.push_back((uint8_t)(c >> 16)),
                f.push_back((uint8_t)(c >> 24));
        }
    std::ofstream(path, std::ios::binary).write((const char*)f.data(), (std::streamsize)f.size());
}

// A checkerboard of 8-pixel squares: (0, 0) gives 0xF0C040, and (8, 0) gives an odd sum and
// 0xD07020.
uint32_t Crate(int x, int y) { return ((x / 8 + y / 8) & 1) ? 0xD07020 : 0xF0C040; }
// Alpha 0x80 is about half, so whatever lies behind still shows through.
uint32_t Glass(int, int) { return 0x802060FF; }
// Block glyphs: every cell an opaque white box with a transparent rim.
uint32_t BlockFont(int x, int y)
{
    // Cells are 32 by 32; the box in each is 20 pixels wide and 24 high. The rim is white too,
    // with zero alpha, so filtering at the edge does not darken the glyph.
    int cx = x % 32, cy = y % 32;
    return (cx >= 6 && cx < 26 && cy >= 4 && cy < 28) ? 0xFFFFFFFF : 0x00FFFFFF;
}

// Builds a cube reaching half units from the origin along each axis. Corners are not shared
// between faces, because each face needs its own normal and texture corners: 6 faces give 24
// vertices and 36 indices.
EmdSourcePart Box(const char* name, float half, int material)
{
    static const float faces[6][4][3] = {
        {{-1, -1, -1}, {-1, 1, -1}, {1, 1, -1}, {1, -1, -1}}, {{1, -1, 1}, {1, 1, 1}, {-1, 1, 1}, {-1, -1, 1}},
        {{-1, -1, 1}, {-1, 1, 1}, {-1, 1, -1}, {-1, -1, -1}}, {{1, -1, -1}, {1, 1, -1}, {1, 1, 1}, {1, -1, 1}},
        {{-1, 1, -1}, {-1, 1, 1}, {1, 1, 1}, {1, 1, -1}},     {{-1, -1, 1}, {-1, -1, -1}, {1, -1, -1}, {1, -1, 1}},
    };
    static const float normals[6][3] = {{0, 0, -1}, {0, 0, 1}, {-1, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, -1, 0}};
    // Goes with the corner order in faces, so reordering one without the other turns the texture.
    static const float uv[4][2] = {{0, 1}, {0, 0}, {1, 0}, {1, 1}};
    std::vector<EmdSimpleVertex> v;
    std::vector<uint32_t> idx;
    for (int f = 0; f < 6; ++f) {
        uint32_t base = (uint32_t)v.size();
        for (int c = 0; c < 4; ++c)
            v.push_back({{faces[f][c][0] * half, faces[f][c][1] * half, faces[f][c][2] * half},
                         {normals[f][0], normals[f][1], normals[f][2]},
                         uv[c][0],
                         uv[c][1]});
        // Splits the face into two triangles along its first diagonal. The second face has base 4
        // and gets 4, 5, 6 and 4, 6, 7.
        for (uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u})
            idx.push_back(base + i);
    }
    return EmdMakeSimplePart(name, v.data(), v.size(), idx.data(), idx.size(), material);
}

// The application with a frame of our own: the mesh and a line of text.
class FrameApp : public C_App {
public:
    MeshRef mesh;
    CFont font;
    int frames = 0;
    bool loaded = false;
    int lostFrames = 0;
    int restored = 0;
    std::vector<uint8_t> rgba;
    UINT width = 0, height = 0;

    // The first frame is followed by a device loss of three frames; the
    // frame after the reset must look like a frame before it.
    void OnDeviceLost() override
    {
        C_App::OnDeviceLost();
        // The test itself ends the loss, on the third call; without this the device would stay
        // lost and the second frame would not come.
        if (++lostFrames == 3)
            Testing_D3D8_EndLoss(g_Device);
    }
    void OnDeviceRestored() override
    {
        C_App::OnDeviceRestored();
        ++restored;
    }

    void LoadContent() override
    {
        C_App::LoadContent();
        mesh = g_MeshManager.Load("box.emd", "Meshes\\");
        // A mesh that failed to load gives null here; loaded then stays false and the test reports
        // it.
        if (CMesh* m = g_MeshManager.GetMesh(mesh)) {
            m->LoadTextures();
            m->SetAngles(20.0f, 35.0f, 0.0f);
            loaded = true;
        }
        // The 512 by 256 texture holds 16 by 8 cells of 32 pixels, which makes the 128 glyphs
        // asked for.
        font.Init(128, 32, 32, 512, 256, 0.95f, "Font.tga", 0.8f, "Data//GUI//FontWidth.ini");
        font.CreateResources(g_Device);
    }

    void Render() override
    {
        IDirect3DDevice8* d = g_Device;
        d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF203040, 1.0f, 0);
        d->BeginScene();
        D3DXMATRIX view;
        D3DXVECTOR3 eye(0.0f, 0.0f, -5.0f), at(0.0f, 0.0f, 0.0f), up(0.0f, 1.0f, 0.0f);
        D3DXMatrixLookAtLH(&view, &eye, &at, &up);
        d->SetTransform(D3DTS_VIEW, &view);
        // The planes are taken from the device, so the view has to be set on it first.
        ExtractFrustum(d, g_FrustumPlanes);
        d->SetRenderState(D3DRS_ZENABLE, TRUE);
        d->SetRenderState(D3DRS_LIGHTING, TRUE);
        if (CMesh* m = g_MeshManager.GetMesh(mesh))
            m->Render(d);

        // Text is drawn last, without depth test or lighting, so it lies over the mesh in its own
        // colour.
        d->SetRenderState(D3DRS_ZENABLE, FALSE);
        d->SetRenderState(D3DRS_LIGHTING, FALSE);
        d->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
        d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
        font.Draw("VALDRIFT 2026", 0.05f, 0.05f, 0.08f, 0xFFFFFFFF);
        d->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
        // Puts back the destination blend that InitRenderStates sets, as the second test checks.
        d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
        d->EndScene();

        // This Render does not call the one in C_App, so it advances the frame count and flips the
        // parity itself, before Present.
        frameCount += 1.0f;
        g_FrameParity = 1 - g_FrameParity;
        d->Present(nullptr, nullptr, nullptr, nullptr);
        // The loss comes after the first frame is complete, so frame 2 is the first one drawn on
        // the restored device.
        if (++frames == 1)
            Testing_D3D8_LoseDevice(d);
        if (frames == 2) {
            // The picture is read before the close message is posted, while the device still
            // exists.
            Testing_D3D8_ReadFrame(d, rgba, width, height);
            PostMessageA(g_hWnd, WM_CLOSE, 0, 0);
        }
    }
};

// Returns the whole file, or an empty string when it cannot be opened.
std::string ReadText(const fs::path& p)
{
    std::ifstream in(p);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

} // namespace

TEST(EngineFrame, MeshAndTextThroughTheFramework)
{
    // The relative paths below land in this folder. It is declared before the application, so it
    // outlives it.
    testdir::ScratchWorkingFolder folder;
    ASSERT_TRUE(folder.ok());
    fs::create_directories("Meshes");
    fs::create_directories("Texture");
    fs::create_directories("Data/GUI");

    std::ofstream("video.ini") << "FullScreen=0\nWidth=800\nHeigth=600\nBitCount=32\nZBuffer_Depth=24\n"
                                  "MultiSampleType=0\nBrightness=100\n";
    WriteBmp24("Texture/crate.bmp", 64, 64, Crate);
    WriteTga32("Texture/glass.tga", 16, 16, Glass);
    // The generated font when the content is there, block glyphs otherwise.
    const fs::path content = folder.Before() / "Data" / "GUI";
    if (fs::exists(content / "Font.tga") && fs::exists(content / "FontWidth.ini")) {
        fs::copy_file(content / "Font.tga", "Data/GUI/Font.tga");
        fs::copy_file(content / "FontWidth.ini", "Data/GUI/FontWidth.ini");
    } else {
        WriteTga32("Data/GUI/Font.tga", 512, 256, BlockFont);
        std::ofstream widths("Data/GUI/FontWidth.ini");
        // Widths for character codes 32 to 159, one per glyph; the first, the space, is narrower.
        for (int i = 0; i < 128; ++i)
            widths << (i + 32) << "=" << (i == 0 ? 10 : 22) << "\n";
    }

    EmdSource src;
    EmdSourceMaterial crate, glass;
    crate.texture1 = "crate.bmp";
    glass.texture1 = "glass.tga";  // ends in 'a': the blended second pass
    src.materials = {crate, glass};
    src.parts.push_back(Box("crate", 1.0f, 0));
    // At 1.3 the glass box encloses the crate, so the crate is seen through it and a border of
    // glass alone remains around it.
    src.parts.push_back(Box("glass", 1.3f, 1));
    ASSERT_TRUE(EmdWriteFile("Meshes/box.emd", src));

    // Discards message boxes recorded earlier, so the check at the end sees just those of this
    // run.
    Win32Test_TakeMessageBoxes();
    FrameApp app;
    g_TextureManager.quiet = 1;
    g_MeshManager.quiet = 1;
    app.Create(nullptr);
    ASSERT_NE(g_D3D, nullptr) << "no Direct3D";
    EXPECT_EQ(app.Run(), 0);
    EXPECT_TRUE(app.loaded);
    EXPECT_EQ(app.frames, 2);
    EXPECT_EQ(app.lostFrames, 3);
    EXPECT_EQ(app.restored, 1);
    ASSERT_GT(app.width, 0u);
    // Four bytes per pixel with no row padding, which the index sums below depend on.
    ASSERT_EQ(app.rgba.size(), (size_t)app.width * app.height * 4);
    EXPECT_TRUE(Testing_WritePNG(std::string(VD_BUILD_DIR) + "/frames/engine.png", app.width, app.height,
                                 app.rgba.data()));

    // Takes a position as fractions of the picture and returns red, green and blue. With a width
    // of 800, 0.97 gives column 775; using width - 1 keeps 1.0 inside the row.
    auto px = [&](float fx, float fy) {
        size_t x = (size_t)(fx * (float)(app.width - 1)), y = (size_t)(fy * (float)(app.height - 1));
        const uint8_t* p = &app.rgba[(y * app.width + x) * 4];
        return std::vector<int>{p[0], p[1], p[2]};
    };
    // Allows a difference of 6 per channel, so small rounding in the renderer does not fail the
    // test.
    auto near = [](const std::vector<int>& c, int r, int g, int b) {
        return std::abs(c[0] - r) <= 6 && std::abs(c[1] - g) <= 6 && std::abs(c[2] - b) <= 6;
    };
    // Corners: the clear colour.
    EXPECT_TRUE(near(px(0.97f, 0.97f), 0x20, 0x30, 0x40));
    EXPECT_TRUE(near(px(0.03f, 0.97f), 0x20, 0x30, 0x40));
    // The crate's lit face seen through the blue glass: both colours in it.
    for (float fy : {0.45f, 0.6f}) {
        std::vector<int> c = px(0.35f, fy);
        EXPECT_GT(c[0], 90) << "crate red behind the glass at " << fy;
        EXPECT_GT(c[2], c[0]) << "glass blue over the crate at " << fy;
    }
    // The glass alone over the background.
    std::vector<int> glassOnly = px(0.25f, 0.7f);
    EXPECT_GT(glassOnly[2], 120);
    EXPECT_LT(glassOnly[0], 60);
    // The text line: bright glyph pixels in its band, none below it.
    auto bright = [&](float y0, float y1) {
        int n = 0;
        for (size_t y = (size_t)(y0 * app.height); y < (size_t)(y1 * app.height); ++y)
            for (size_t x = 0; x < app.width / 2; ++x) {
                const uint8_t* p = &app.rgba[(y * app.width + x) * 4];
                n += (p[0] > 200 && p[1] > 200 && p[2] > 200) ? 1 : 0;
            }
        return n;
    };
    EXPECT_GT(bright(0.05f, 0.13f), 200);
    EXPECT_EQ(bright(0.15f, 0.25f), 0);

    // Closing the window wrote the settings and a complete log.
    EXPECT_TRUE(fs::exists("video.ini"));
    EXPECT_EQ(ReadText("game.ini").empty(), false);
    std::string log = ReadText("Log.txt");
    // Searching backwards from position 0 can match just at the start, so this asks whether the
    // log begins with the text.
    EXPECT_EQ(log.rfind("Log started\n\n", 0), 0u);
    EXPECT_NE(log.find("Creating D3DDevice successfull"), std::string::npos);
    EXPECT_NE(log.find("Geometry was Loaded."), std::string::npos);
    EXPECT_NE(log.find("Restoring device.\nRestore state to complete.\n"), std::string::npos);
    EXPECT_GE(log.size(), 14u);
    // The closing text is 14 characters long, line breaks included, and must be the last thing in
    // the log.
    EXPECT_EQ(log.substr(log.size() - 14), "\nLog finished\n");
    EXPECT_TRUE(Win32Test_TakeMessageBoxes().empty());

}

namespace {

// Records what the frame's Present saw.
class PresentDevice : public fake::Device {
public:
    std::vector<uint32_t> parityAtPresent;
    std::vector<float> framesAtPresent;
    C_App* app = nullptr;
    HRESULT Present(const RECT*, const RECT*, HWND, const void*) override
    {
        // Copies the values at the moment of the call, so a Render that counted after Present
        // would show up as wrong numbers.
        parityAtPresent.push_back(g_FrameParity);
        framesAtPresent.push_back(app->frameCount);
        return D3D_OK;
    }
};

} // namespace

TEST(AppHooks, RenderStateDefaultsGameIniAndPresent)
{
    PresentDevice device;
    // The engine's global device is swapped for the local one, and has to be put back before that
    // goes out of scope.
    IDirect3DDevice8* saved = g_Video.device;
    g_Video.device = &device;
    C_App app;
    // Present reads the frame count through this pointer, so it must be set before the first
    // Render.
    device.app = &app;

    app.InitRenderStates();
    EXPECT_EQ(device.states[D3DRS_SRCBLEND], (DWORD)D3DBLEND_SRCALPHA);
    EXPECT_EQ(device.states[D3DRS_DESTBLEND], (DWORD)D3DBLEND_ONE);
    EXPECT_EQ(device.states[D3DRS_ALPHAREF], 0x30u);
    EXPECT_EQ(device.states[D3DRS_ALPHAFUNC], (DWORD)D3DCMP_GREATEREQUAL);
    EXPECT_EQ(device.states[D3DRS_ZENABLE], (DWORD)FALSE);
    EXPECT_EQ(device.states[D3DRS_LIGHTING], (DWORD)FALSE);
    // Fog distances are floats handed over as their raw bits in a DWORD, hence the conversion.
    EXPECT_EQ(device.states[D3DRS_FOGEND], FtoDW(2200.0f));
    EXPECT_EQ(device.stage0[D3DTSS_COLOROP], (DWORD)D3DTOP_MODULATE);
    EXPECT_EQ(device.stage0[D3DTSS_COLORARG1], (DWORD)D3DTA_TEXTURE);
    EXPECT_EQ(device.stage0[D3DTSS_COLORARG2], (DWORD)D3DTA_DIFFUSE);
    EXPECT_EQ(device.stage0[D3DTSS_ALPHAOP], (DWORD)D3DTOP_MODULATE);
    EXPECT_EQ(device.stage0[D3DTSS_ALPHAARG1], (DWORD)D3DTA_TEXTURE);
    EXPECT_EQ(device.stage0[D3DTSS_ALPHAARG2], (DWORD)D3DTA_DIFFUSE);
    // Two samples of the world matrix: 1 on the diagonal and no shift along x, as in an identity
    // matrix.
    EXPECT_EQ(device.world._11, 1.0f);
    EXPECT_EQ(device.world._41, 0.0f);
    EXPECT_EQ(device.materialsSet, 1);

    // 64 MB of texture memory: detail 5.
    app.SetDefaultSettings();
    EXPECT_EQ(g_GraphicDetail, 5);
    // A file that ends after its first number changes the sound volume alone; music and detail
    // keep their defaults of 100 and 5.
    std::stringstream partial("40\n");
    app.LoadSettings(partial);
    EXPECT_EQ(g_SoundVolume, 40);
    EXPECT_EQ(g_MusicVolume, 100);
    EXPECT_EQ(g_GraphicDetail, 5);
    std::stringstream full("10 20 9");
    app.LoadSettings(full);
    std::stringstream out;
    app.SaveSettings(out);
    // Reading and writing use the same order, sound, music, detail, and writing puts one value on
    // a line.
    EXPECT_EQ(out.str(), "10\n20\n9\n");

    // Starting from 1, the parity goes to 0 and then back to 1, and the count to 1 and 2, each
    // before its Present.
    g_FrameParity = 1;
    app.frameCount = 0.0f;
    app.Render();
    app.Render();
    EXPECT_EQ(device.parityAtPresent, std::vector<uint32_t>({0u, 1u}));
    EXPECT_EQ(device.framesAtPresent, std::vector<float>({1.0f, 2.0f}));
    g_Video.device = saved;
}
