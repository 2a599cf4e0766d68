// The texture table: sharing keys, the failed-load index and its box, the
// bounds of names, table and stages, targets and their return after a
// device reset. A recording device stands in for Direct3D, except where a
// real image file has to be decoded.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/TextureManager.h"
#include "platform/testing.h"
#include "tests/common/TestFolder.h"
#include "tests/engine/fake_device.h"

namespace {

struct TextureManagerTest : ::testing::Test {
    fake::Device device;
    fake::D3D d3d;
    std::unique_ptr<TextureManager> tm = std::make_unique<TextureManager>();
    void SetUp() override {
        d3d.accepted = {D3DFMT_DXT1, D3DFMT_DXT5};
        tm->SetDevice(&d3d, &device, D3DFMT_X8R8G8B8, nullptr);
        Win32Test_TakeMessageBoxes();
    }
    void TearDown() override { tm->ReleaseAll(); }
};

}  // namespace

TEST_F(TextureManagerTest, FormatProbesTakeTheFirstAcceptedDxtFormat) {
    EXPECT_EQ(tm->format16, D3DFMT_R5G6B5);
    EXPECT_EQ(tm->dxtSupported, 1);
    EXPECT_EQ(tm->dxtFormat, D3DFMT_DXT1);
    const std::vector<D3DFORMAT> order = {D3DFMT_A1R5G5B5, D3DFMT_DXT3, D3DFMT_DXT2, D3DFMT_DXT1};
    EXPECT_EQ(d3d.probed, order);
    EXPECT_EQ(tm->maxTextureWidth, 2048);

    fake::D3D none;
    none.accepted = {D3DFMT_A1R5G5B5};
    TextureManager plain;
    plain.SetDevice(&none, &device, D3DFMT_X8R8G8B8, nullptr);
    EXPECT_EQ(plain.dxtSupported, 0);
    EXPECT_EQ(plain.format16, D3DFMT_A1R5G5B5);

    // A null device changes nothing.
    TextureManager untouched;
    untouched.SetDevice(&d3d, nullptr, D3DFMT_X8R8G8B8, nullptr);
    EXPECT_EQ(untouched.device, nullptr);
    EXPECT_EQ(untouched.Load("a.bmp", "Texture/", true).index, -1);
}

TEST_F(TextureManagerTest, NamesThatLoadNothing) {
    for (const char* name : {"none", ""}) {
        TextureRef r = tm->Load(name, "Texture/", true);
        EXPECT_EQ(r.index, -1) << name;
    }
    EXPECT_EQ(tm->slotCount, 0);
    EXPECT_TRUE(Win32Test_TakeMessageBoxes().empty());

    // Too long for the key: no slot, but the warning like any failed load.
    TextureRef r = tm->Load(std::string(128, 'n').c_str(), "Texture/", true);
    EXPECT_EQ(r.index, -1);
    EXPECT_EQ(std::strlen(r.name), 127u);  // the caller's copy is cut, not overrun
    r = tm->Load("a.bmp", std::string(200, 'd').c_str(), true);
    EXPECT_EQ(r.index, -1);
    EXPECT_EQ(tm->slotCount, 0);
    EXPECT_EQ(Win32Test_TakeMessageBoxes().size(), 2u);
    // The longest name that fits takes a slot.
    r = tm->Load(std::string(127, 'n').c_str(), "", true);
    EXPECT_EQ(r.index, 0);
}

TEST_F(TextureManagerTest, FailedLoadKeepsItsIndexAndWarns) {
    TextureRef r = tm->Load("nothere.bmp", "Texture/", true);
    EXPECT_EQ(r.index, 0);
    EXPECT_STREQ(r.name, "nothere.bmp");
    EXPECT_STREQ(r.dir, "Texture/");
    EXPECT_FALSE(tm->IsLoaded(r));
    std::vector<Win32TestMessageBox> boxes = Win32Test_TakeMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Texture nothere.bmp not loaded. There why some objects will be white color.");
    EXPECT_EQ(boxes[0].caption, "Warning!");
    EXPECT_EQ(boxes[0].type, static_cast<UINT>(MB_OK | MB_ICONWARNING));
    EXPECT_FALSE(Win32Test_CursorVisible());

    // Binding it unbinds the stage.
    TextureRef other = tm->CreateTarget(4, 4, TextureManager::Plain, false);
    tm->SetTexture(2, other);
    ASSERT_NE(device.textures[2], nullptr);
    tm->SetTexture(2, r);
    EXPECT_EQ(device.textures[2], nullptr);

    // A shared load of the same key tries again in the same slot, and warns again.
    EXPECT_EQ(tm->Load("nothere.bmp", "Texture/", true).index, 0);
    EXPECT_EQ(Win32Test_TakeMessageBoxes().size(), 1u);
    EXPECT_EQ(tm->slotCount, 2);

    // Quiet: logged, no box.
    tm->quiet = 1;
    EXPECT_EQ(tm->Load("nothere.bmp", "Texture/", true).index, 0);
    EXPECT_TRUE(Win32Test_TakeMessageBoxes().empty());
}

TEST_F(TextureManagerTest, OutOfVideoMemoryHasItsOwnWarning) {
    testdir::ScratchFolder scratch;
    std::string path = scratch.Path("texture_vram_test.bmp");
    {
        // A valid 1x1 24-bit BMP: decodes, then the device refuses the texture.
        const uint8_t bmp[58] = {'B', 'M', 58, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0,
                                 1, 0, 24, 0, 0, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                 0, 0, 255, 0};
        FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(bmp, 1, sizeof(bmp), f);
        std::fclose(f);
    }
    device.failCreate = true;
    TextureRef r = tm->Load("texture_vram_test.bmp", scratch.Dir().c_str(), true);
    EXPECT_FALSE(tm->IsLoaded(r));
    std::vector<Win32TestMessageBox> boxes = Win32Test_TakeMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text,
              "Not enought video memory to load texture_vram_test.bmp. There why some objects will be white color.");
}

TEST_F(TextureManagerTest, SharingKeysAreNameAndFolderByteForByte) {
    tm->quiet = 1;
    const struct {
        const char* name;
        const char* dir;
        bool share;
        int index;
    } loads[] = {
        {"road.bmp", "Texture/", true, 0},
        {"road.bmp", "Texture/", true, 0},    // same key
        {"road.bmp", "Texture\\", true, 1},   // other separator
        {"Road.bmp", "Texture/", true, 2},    // other letter case
        {"road.bmp", "Texture/", false, 3},   // not shared: a slot of its own
        {"road.bmp", "", true, 4},
        {"Texture/road.bmp", "", true, 5},    // the same path, another key
        {"road.bmp", "Texture\\", true, 1},
    };
    for (const auto& l : loads) EXPECT_EQ(tm->Load(l.name, l.dir, l.share).index, l.index) << l.name << l.dir;
    EXPECT_EQ(tm->slotCount, 6);
}

TEST_F(TextureManagerTest, FullTableGivesMinusOne) {
    tm->quiet = 1;
    for (int i = 0; i < TextureManager::MaxSlots; ++i)
        ASSERT_EQ(tm->Load("x.bmp", "", false).index, i);
    EXPECT_EQ(tm->Load("x.bmp", "", false).index, -1);
    EXPECT_EQ(tm->Load("y.bmp", "", true).index, -1);
    EXPECT_EQ(tm->CreateTarget(8, 8, 1, false).index, -1);
    EXPECT_EQ(tm->slotCount, TextureManager::MaxSlots);
    // Keys already in the table are still found.
    EXPECT_EQ(tm->Load("x.bmp", "", true).index, 0);
}

TEST_F(TextureManagerTest, SetTextureChecksStageAndIndex) {
    TextureRef t = tm->CreateTarget(4, 4, TextureManager::Plain, false);
    ASSERT_TRUE(tm->IsLoaded(t));
    IDirect3DBaseTexture8* tex = tm->GetTexture(t);
    ASSERT_NE(tex, nullptr);
    tm->SetTexture(1, t);
    EXPECT_EQ(device.textures[1], tex);

    TextureRef bad;
    device.textureSets = 0;
    for (int index : {5000, 1, -2}) {
        bad.index = index;
        tm->SetTexture(1, bad);
    }
    tm->SetTexture(8, t);
    tm->SetTexture(-1, t);
    EXPECT_EQ(device.textureSets, 0);
    EXPECT_EQ(device.textures[1], tex);

    bad.index = -1;
    tm->SetTexture(1, bad);
    EXPECT_EQ(device.textures[1], nullptr);

    for (int index : {-1, -2, 1, 5000}) {
        bad.index = index;
        EXPECT_FALSE(tm->IsLoaded(bad));
        EXPECT_EQ(tm->GetSurface(bad, 0), nullptr);
        EXPECT_EQ(tm->GetTexture(bad), nullptr);
        EXPECT_EQ(tm->GetLevelDesc(bad).Width, 0u);
        tm->Release(bad);
    }
    EXPECT_EQ(tm->GetLevelDesc(t).Width, 4u);

    // One release unbinds it for every holder of the index.
    TextureRef copy = t;
    tm->Release(t);
    EXPECT_FALSE(tm->IsLoaded(copy));
    tm->SetTexture(0, copy);
    EXPECT_EQ(device.textures[0], nullptr);
}

TEST_F(TextureManagerTest, TargetsAreReusedByKindAndSize) {
    TextureRef rt = tm->CreateTarget(256, 256, TextureManager::RenderTarget, false);
    TextureRef depth = tm->CreateTarget(256, 256, TextureManager::DepthSurface, false);
    ASSERT_EQ(rt.index, 0);
    ASSERT_EQ(depth.index, 1);
    EXPECT_TRUE(tm->IsLoaded(rt));
    EXPECT_EQ(tm->slots[0].format, D3DFMT_X8R8G8B8);
    EXPECT_EQ(tm->GetLevelDesc(rt).Usage, static_cast<DWORD>(D3DUSAGE_RENDERTARGET));
    EXPECT_EQ(tm->GetLevelDesc(rt).Pool, D3DPOOL_DEFAULT);
    EXPECT_STREQ(rt.name, "");

    // A released render target of that size comes back in its slot.
    tm->Release(rt);
    EXPECT_FALSE(tm->IsLoaded(rt));
    EXPECT_EQ(tm->CreateTarget(256, 256, TextureManager::RenderTarget, false).index, 0);
    EXPECT_TRUE(tm->IsLoaded(rt));

    // Shared: the same render target; a depth surface at least as large.
    EXPECT_EQ(tm->CreateTarget(256, 256, TextureManager::RenderTarget, true).index, 0);
    EXPECT_EQ(tm->CreateTarget(128, 64, TextureManager::DepthSurface, true).index, 1);
    EXPECT_EQ(tm->CreateTarget(512, 512, TextureManager::DepthSurface, true).index, 2);
    EXPECT_EQ(tm->CreateTarget(256, 256, TextureManager::RenderTarget, false).index, 3);

    // Releasing a depth surface leaves it alive; its surface is not counted.
    tm->Release(depth);
    EXPECT_TRUE(tm->IsLoaded(depth));
    IDirect3DSurface8* ds = tm->GetSurface(depth, 0);
    ASSERT_NE(ds, nullptr);
    EXPECT_EQ(ds, tm->slots[1].depthSurface);
    IDirect3DSurface8* level = tm->GetSurface(rt, 0);
    ASSERT_NE(level, nullptr);
    level->Release();

    // Bad kinds and sizes make nothing.
    EXPECT_EQ(tm->CreateTarget(8, 8, 3, false).index, -1);
    EXPECT_EQ(tm->CreateTarget(0, 8, 1, false).index, -1);
}

TEST_F(TextureManagerTest, TargetCreationRetriesSmallerAndKeepsTheRequestedSize) {
    device.maxCreateSide = 200;
    TextureRef big = tm->CreateTarget(256, 256, TextureManager::RenderTarget, false);
    EXPECT_TRUE(tm->IsLoaded(big));
    EXPECT_EQ(tm->GetLevelDesc(big).Width, 128u);
    EXPECT_EQ(tm->slots[big.index].width, 256);
    device.maxCreateSide = 64;
    TextureRef none = tm->CreateTarget(256, 256, TextureManager::DepthSurface, false);
    EXPECT_GE(none.index, 0);
    EXPECT_FALSE(tm->IsLoaded(none));
    EXPECT_TRUE(Win32Test_TakeMessageBoxes().empty());
}

TEST_F(TextureManagerTest, ResetBringsBackOnlyTheTargetsAliveBeforeIt) {
    TextureRef rt = tm->CreateTarget(64, 64, TextureManager::RenderTarget, false);
    TextureRef gone = tm->CreateTarget(32, 32, TextureManager::RenderTarget, false);
    TextureRef depth = tm->CreateTarget(64, 64, TextureManager::DepthSurface, false);
    TextureRef plain = tm->CreateTarget(16, 16, TextureManager::Plain, false);
    IDirect3DBaseTexture8* plainTexture = tm->GetTexture(plain);
    tm->Release(gone);

    int released = device.releasedTextures;
    tm->InvalidateTargets();
    EXPECT_EQ(device.releasedTextures, released + 2);  // the live target and the depth surface
    EXPECT_FALSE(tm->IsLoaded(rt));
    EXPECT_FALSE(tm->IsLoaded(depth));
    EXPECT_TRUE(tm->IsLoaded(plain));  // managed: survives

    int created = device.createdTextures;
    tm->RestoreTargets();
    EXPECT_EQ(device.createdTextures, created + 2);
    EXPECT_TRUE(tm->IsLoaded(rt));
    EXPECT_TRUE(tm->IsLoaded(depth));
    EXPECT_FALSE(tm->IsLoaded(gone));  // its owner had let it go
    EXPECT_EQ(tm->GetTexture(plain), plainTexture);
    EXPECT_EQ(tm->GetLevelDesc(rt).Width, 64u);

    // A second restore without a loss creates nothing more.
    tm->RestoreTargets();
    EXPECT_EQ(device.createdTextures, created + 2);

    // Shutdown releases depth surfaces too.
    tm->ReleaseAll();
    EXPECT_FALSE(tm->IsLoaded(depth));
    EXPECT_EQ(device.releasedTextures, device.createdTextures);
}

// ---- Real image files on the real device ------------------------------------

#include <filesystem>

#include "tests/engine/gl_device.h"

namespace {

struct TextureFileTest : ::testing::Test {
    gldev::Device gl;
    fake::D3D probes;  // decides which compressed formats the manager asks for
    std::unique_ptr<TextureManager> tm = std::make_unique<TextureManager>();
    testdir::ScratchFolder scratch;
    std::string dir = scratch.Dir();

    void SetUp() override {
        ASSERT_TRUE(gl.Create());
        ASSERT_TRUE(gldev::WriteBmp(dir + "stone.bmp", 16, 16, 0x808080));
        ASSERT_TRUE(gldev::WriteTga(dir + "leafA", 16, 16, 0x8000FF00));
        Win32Test_TakeMessageBoxes();
    }
    void TearDown() override {
        tm->ReleaseAll();
        gl.Destroy();
    }
    void Use(std::vector<D3DFORMAT> accepted) {
        probes.accepted = accepted;
        tm->SetDevice(&probes, gl.dev, D3DFMT_X8R8G8B8, gldev::Window());
    }
};

}  // namespace

TEST_F(TextureFileTest, SharedLoadsGiveOneTextureAndUnsharedOnesTwo) {
    Use({});
    TextureRef a = tm->Load("stone.bmp", dir.c_str(), true);
    TextureRef b = tm->Load("stone.bmp", dir.c_str(), true);
    TextureRef c = tm->Load("stone.bmp", dir.c_str(), false);
    ASSERT_TRUE(tm->IsLoaded(a));
    EXPECT_EQ(a.index, b.index);
    EXPECT_NE(a.index, c.index);
    EXPECT_EQ(tm->GetTexture(a), tm->GetTexture(b));
    EXPECT_NE(tm->GetTexture(a), tm->GetTexture(c));
    EXPECT_EQ(tm->GetLevelDesc(a).Width, 16u);
    EXPECT_EQ(tm->slots[a.index].width, 0);  // file textures record no size
    EXPECT_TRUE(Win32Test_TakeMessageBoxes().empty());

    // One release unloads it for both holders; the next shared load reuses the slot.
    tm->Release(a);
    EXPECT_FALSE(tm->IsLoaded(b));
    TextureRef again = tm->Load("stone.bmp", dir.c_str(), true);
    EXPECT_EQ(again.index, a.index);
    EXPECT_TRUE(tm->IsLoaded(b));
    // A surface of a file texture is a counted reference.
    IDirect3DSurface8* s = tm->GetSurface(b, 0);
    ASSERT_NE(s, nullptr);
    s->Release();
}

TEST_F(TextureFileTest, AlphaNamesAreOnlyCompressedWithExplicitAlpha) {
    const struct {
        std::vector<D3DFORMAT> accepted;
        const char* name;
        D3DFORMAT expected;
    } cases[] = {
        {{D3DFMT_DXT1}, "stone.bmp", D3DFMT_DXT1},
        {{D3DFMT_DXT1}, "leafA", D3DFMT_A8R8G8B8},  // keeps the file's format
        {{D3DFMT_DXT3}, "leafA", D3DFMT_DXT3},
        {{D3DFMT_DXT5, D3DFMT_DXT2}, "leafA", D3DFMT_DXT2},
        {{}, "stone.bmp", D3DFMT_X8R8G8B8},
    };
    for (const auto& c : cases) {
        tm = std::make_unique<TextureManager>();
        Use(c.accepted);
        TextureRef r = tm->Load(c.name, dir.c_str(), true);
        ASSERT_TRUE(tm->IsLoaded(r)) << c.name;
        EXPECT_EQ(tm->GetLevelDesc(r).Format, c.expected) << c.name << " " << c.accepted.size();
        tm->ReleaseAll();
    }
}

TEST_F(TextureFileTest, DamagedFileWarnsAndTheNextLoadTriesAgain) {
    Use({});
    {
        FILE* f = std::fopen((dir + "broken.png").c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fputs("\x89PNG not really", f);
        std::fclose(f);
    }
    TextureRef r = tm->Load("broken.png", dir.c_str(), true);
    EXPECT_GE(r.index, 0);
    EXPECT_FALSE(tm->IsLoaded(r));
    EXPECT_EQ(Win32Test_TakeMessageBoxes().size(), 1u);
    ASSERT_TRUE(gldev::WriteBmp(dir + "broken.png", 4, 4, 0xFF0000));  // content, not the name, decides
    TextureRef fixed = tm->Load("broken.png", dir.c_str(), true);
    EXPECT_EQ(fixed.index, r.index);
    EXPECT_TRUE(tm->IsLoaded(r));
    EXPECT_TRUE(Win32Test_TakeMessageBoxes().empty());
}
