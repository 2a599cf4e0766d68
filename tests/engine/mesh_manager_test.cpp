// The mesh manager: sharing by name and folder, release and reload into the
// same object, failed loads and their box, bounds of names.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "engine/BufferManager.h"
#include "engine/EmdFile.h"
#include "engine/MeshManager.h"
#include "engine/TextureManager.h"
#include "platform/testing.h"
#include "tests/engine/emd_fixtures.h"
#include "tests/common/TestFolder.h"
#include "tests/engine/fake_device.h"

namespace {

// Members are destroyed in reverse order, so the manager goes before the device it points to. For
// the same reason dir has to stay below scratch, which it is initialised from.
struct MeshManagerTest : ::testing::Test {
    fake::Device device;
    IDirect3DDevice8* savedBufferDevice = nullptr;
    IDirect3DDevice8* savedTextureDevice = nullptr;
    std::unique_ptr<MeshManager> mm = std::make_unique<MeshManager>();
    testdir::ScratchFolder scratch;
    std::string dir = scratch.Dir();

    void SetUp() override {
        savedBufferDevice = g_BufferManager.device;
        savedTextureDevice = g_TextureManager.device;
        g_BufferManager.SetDevice(&device, nullptr);
        g_TextureManager.SetDevice(nullptr, &device, D3DFMT_X8R8G8B8, nullptr);
        g_TextureManager.quiet = 1;
        mm->SetDevice(&device, nullptr);
        ASSERT_TRUE(EmdWriteFile((dir + "Sphere.emd").c_str(), emdfix::Cube(1.0f, "ball.bmp")));
        // Throws away boxes left from earlier, so that each test counts only its own.
        Win32Test_TakeMessageBoxes();
    }
    void TearDown() override {
        // The meshes go first, while the global managers still point at this test's device. Their
        // buffers are then given back to the device that made them.
        mm->ReleaseAll();
        std::remove((dir + "Sphere.emd").c_str());
        g_BufferManager.device = savedBufferDevice;
        g_TextureManager.device = savedTextureDevice;
        g_TextureManager.quiet = 0;
    }
};

}  // namespace

TEST_F(MeshManagerTest, SameNameAndFolderShareOneEntry) {
    MeshRef a = mm->Load("Sphere.emd", dir.c_str());
    ASSERT_EQ(a.index, 0);
    EXPECT_STREQ(a.name, "Sphere.emd");
    CMesh* mesh = mm->GetMesh(a);
    ASSERT_NE(mesh, nullptr);
    ASSERT_EQ(mesh->meshCount, 1);
    // The textures were resolved: a slot index, under the mesh folder "Texture\".
    EXPECT_GE(mesh->materials[0].texture1.index, 0);
    EXPECT_STREQ(mesh->materials[0].texture1.dir, "Texture\\");

    // The second load does not read the file again.
    std::remove((dir + "Sphere.emd").c_str());
    int buffers = device.createdBuffers;
    MeshRef b = mm->Load("Sphere.emd", dir.c_str(), 0);
    EXPECT_EQ(b.index, 0);
    EXPECT_EQ(mm->GetMesh(b), mesh);
    EXPECT_EQ(device.createdBuffers, buffers);
    EXPECT_EQ(mm->count, 1);
    EXPECT_TRUE(Win32Test_TakeMessageBoxes().empty());
}

// Names are compared exactly although the file is found in either spelling, so one file can be
// held twice, as two separate meshes.
TEST_F(MeshManagerTest, LetterCaseMakesAnotherEntry) {
    MeshRef lower = mm->Load("Sphere.emd", dir.c_str());
    MeshRef upper = mm->Load("Sphere.EMD", dir.c_str());  // the same file on disk
    EXPECT_EQ(lower.index, 0);
    EXPECT_EQ(upper.index, 1);
    EXPECT_NE(mm->GetMesh(lower), mm->GetMesh(upper));
    ASSERT_NE(mm->GetMesh(upper), nullptr);
    EXPECT_EQ(mm->GetMesh(upper)->meshCount, 1);
}

TEST_F(MeshManagerTest, ReleaseEmptiesTheSharedObjectAndALoadRefillsIt) {
    MeshRef a = mm->Load("Sphere.emd", dir.c_str());
    // A copy of the handle plays a second user. Uses are not counted: one Release empties the mesh
    // for both, but the object itself stays, so the pointer and the handle still work.
    MeshRef holder = a;
    CMesh* mesh = mm->GetMesh(a);
    ASSERT_NE(mesh, nullptr);
    ASSERT_EQ(mesh->meshCount, 1);
    mm->Release(a);
    EXPECT_EQ(mm->GetMesh(holder), mesh);
    EXPECT_EQ(mesh->meshCount, 0);
    EXPECT_FALSE(mm->entries[0].loaded);
    EXPECT_EQ(device.createdBuffers, device.releasedBuffers);
    mm->Release(a);  // already released: nothing more

    // The reload fills the same slot and object, so whoever kept the old handle sees the model
    // again.
    MeshRef again = mm->Load("Sphere.emd", dir.c_str());
    EXPECT_EQ(again.index, 0);
    EXPECT_EQ(mm->GetMesh(again), mesh);
    EXPECT_EQ(mesh->meshCount, 1);

    MeshRef bad;
    // Below the range, just past the single entry, and far past it. None of these may touch the
    // mesh in slot 0.
    for (int index : {-1, -5, 1, 99}) {
        bad.index = index;
        mm->Release(bad);
        EXPECT_EQ(mm->GetMesh(bad), nullptr);
    }
    EXPECT_EQ(mesh->meshCount, 1);
}

TEST_F(MeshManagerTest, FailedLoadWarnsEveryTimeAndDrawsNothing) {
    // The failed name keeps slot 0 but is not marked loaded, so the second attempt tries the file
    // again and warns again. Taking the boxes empties the list, hence exactly one per attempt.
    for (int attempt = 0; attempt < 2; ++attempt) {
        MeshRef r = mm->Load("Gone.emd", dir.c_str());
        EXPECT_EQ(r.index, 0);
        std::vector<Win32TestMessageBox> boxes = Win32Test_TakeMessageBoxes();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, "EMD file Gone.emd not loaded. There why some objects will be missed.");
        EXPECT_EQ(boxes[0].caption, "Warning!");
        EXPECT_EQ(boxes[0].type, static_cast<UINT>(MB_OK | MB_ICONWARNING));
        EXPECT_FALSE(Win32Test_CursorVisible());
        CMesh* m = mm->GetMesh(r);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->meshCount, 0);
    }
    EXPECT_EQ(mm->count, 1);

    // A damaged image in memory fails the same way; quiet mode only logs.
    mm->quiet = 1;
    std::vector<uint8_t> bytes = EmdWrite(emdfix::Cube());
    bytes.resize(bytes.size() / 2);
    // With bytes given, the name serves only as the key. The failed image still uses up slot 1, so
    // the next one lands in slot 2.
    MeshRef r = mm->Load("Half.emd", "", bytes.data(), bytes.size());
    EXPECT_EQ(r.index, 1);
    EXPECT_FALSE(mm->entries[1].loaded);
    EXPECT_TRUE(Win32Test_TakeMessageBoxes().empty());
    // A good image in memory loads without a file.
    bytes = EmdWrite(emdfix::Cube());
    r = mm->Load("Memory.emd", "", bytes.data(), bytes.size());
    EXPECT_TRUE(mm->entries[2].loaded);
    EXPECT_EQ(mm->GetMesh(r)->meshCount, 1);
}

TEST_F(MeshManagerTest, NoDeviceAndOverlongNamesGiveMinusOne) {
    MeshManager none;
    EXPECT_EQ(none.Load("Sphere.emd", dir.c_str()).index, -1);
    EXPECT_EQ(none.GetMesh(MeshRef()), nullptr);
    EXPECT_EQ(mm->GetMesh(MeshRef()), nullptr);

    mm->quiet = 1;
    // Names too long are refused outright and take no slot. Cutting them short instead could make
    // two different names look the same.
    EXPECT_EQ(mm->Load(std::string(128, 'm').c_str(), dir.c_str()).index, -1);
    EXPECT_EQ(mm->Load("Sphere.emd", std::string(128, 'd').c_str()).index, -1);
    EXPECT_EQ(mm->count, 0);
}
