// The device's own surfaces held across a Reset, and surfaces saved as BMP
// through the replace-file function.
#include "D3D8Fixture.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/win32/testing_win32.h"

using namespace d3d8test;

TEST_F(D3D8Test, HeldBackBufferAndDepthSurfacesStayValidAcrossReset)
{
    IDirect3DSurface8* bb = nullptr;
    IDirect3DSurface8* rt = nullptr;
    IDirect3DSurface8* z = nullptr;
    ASSERT_EQ(dev->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &bb), D3D_OK);
    ASSERT_EQ(dev->GetRenderTarget(&rt), D3D_OK);
    ASSERT_EQ(dev->GetDepthStencilSurface(&z), D3D_OK);

    D3DPRESENT_PARAMETERS bigger = pp;
    bigger.BackBufferWidth = 96;
    bigger.BackBufferHeight = 64;
    ASSERT_EQ(dev->Reset(&bigger), D3D_OK);

    // The same objects, with the new size (a freed object would fail under
    // the address sanitizer here).
    D3DSURFACE_DESC d{};
    ASSERT_EQ(bb->GetDesc(&d), D3D_OK);
    EXPECT_EQ(d.Width, 96u);
    EXPECT_EQ(d.Height, 64u);
    ASSERT_EQ(z->GetDesc(&d), D3D_OK);
    EXPECT_EQ(d.Width, 96u);
    EXPECT_EQ(d.Format, D3DFMT_D24S8);
    IDirect3DSurface8* again = nullptr;
    ASSERT_EQ(dev->GetRenderTarget(&again), D3D_OK);
    EXPECT_EQ(again, rt);
    again->Release();

    // Still a working target pair: drawing through them shows.
    ASSERT_EQ(dev->SetRenderTarget(bb, z), D3D_OK);
    FlatStates();
    dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xff000000, 1.0f, 0);
    dev->BeginScene();
    ScreenQuad(0, 0, 96, 64, 0xff20c040);
    dev->EndScene();
    Grab();
    ASSERT_EQ(pw, 96u);
    EXPECT_TRUE(PixelIs(48, 32, {0x20, 0xc0, 0x40, -1}));

    // A Reset without automatic depth: the held depth object stays, but can no
    // longer be a target.
    D3DPRESENT_PARAMETERS noDepth = pp;
    noDepth.EnableAutoDepthStencil = FALSE;
    ASSERT_EQ(dev->Reset(&noDepth), D3D_OK);
    IDirect3DSurface8* none = nullptr;
    EXPECT_EQ(dev->GetDepthStencilSurface(&none), D3DERR_NOTFOUND);
    EXPECT_EQ(z->GetDesc(&d), D3D_OK);
    EXPECT_EQ(dev->SetRenderTarget(bb, z), D3DERR_INVALIDCALL);
    ASSERT_EQ(dev->Reset(&pp), D3D_OK);
    IDirect3DSurface8* z2 = nullptr;
    ASSERT_EQ(dev->GetDepthStencilSurface(&z2), D3D_OK);
    EXPECT_EQ(z2, z);
    z2->Release();

    bb->Release();
    rt->Release();
    z->Release();
}

TEST_F(D3D8Test, SavedSurfaceReplacesTheFileOrKeepsTheOldOne)
{
    const std::string dir = "held_surfaces_" + std::to_string(::getpid());
    std::filesystem::create_directories(dir);
    const std::string path = dir + "/Quad0.bmp";
    std::ofstream(path, std::ios::binary) << "old picture";
    auto read = [&] {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    };

    FlatStates();
    dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xff808080, 1.0f, 0);
    IDirect3DSurface8* bb = nullptr;
    ASSERT_EQ(dev->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &bb), D3D_OK);
    Win32Test_FailNextReplaceFiles(1);  // as a full disk would fail it
    EXPECT_EQ(D3DXSaveSurfaceToFileA(path.c_str(), D3DXIFF_BMP, bb, nullptr, nullptr), D3DERR_INVALIDCALL);
    EXPECT_EQ(read(), "old picture");
    ASSERT_EQ(D3DXSaveSurfaceToFileA(path.c_str(), D3DXIFF_BMP, bb, nullptr, nullptr), D3D_OK);
    bb->Release();
    const std::string bmp = read();
    ASSERT_GE(bmp.size(), 54u);
    EXPECT_EQ(bmp.substr(0, 2), "BM");
    EXPECT_EQ(bmp.size(), 54u + kSize * kSize * 3);
    int entries = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        entries += e.is_regular_file() ? 1 : 0;
    EXPECT_EQ(entries, 1);  // no temporary file left
    std::filesystem::remove_all(dir);
}
