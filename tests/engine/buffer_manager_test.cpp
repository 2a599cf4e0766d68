// Vertex and index buffer tables: id hand-out and reuse, failures, bad ids
// and the screen-quad writers, against a recording device.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "engine/BufferManager.h"
#include "tests/engine/fake_device.h"

namespace {

// The device is declared before the manager and so is destroyed after it. TearDown runs while both
// are still alive, which lets the buffers be released through the manager.
struct BufferManagerTest : ::testing::Test {
    fake::Device device;
    std::unique_ptr<BufferManager> bm = std::make_unique<BufferManager>();
    void SetUp() override { bm->SetDevice(&device, nullptr); }
    // The manager never frees its buffers itself (they live as long as the game).
    void TearDown() override {
        for (int i = 0; i < bm->vbCount; ++i) {
            // ReleaseVB takes the id by reference and sets it to -1, so it gets a copy and the
            // loop counter stays intact.
            ResourceId id = i;
            bm->ReleaseVB(id);
        }
        for (int i = 0; i < bm->ibCount; ++i) {
            ResourceId id = i;
            bm->ReleaseIB(id);
        }
    }
};

}  // namespace

TEST_F(BufferManagerTest, IdsAreHandedOutInOrderAndFreedSlotsReused) {
    // A fresh ResourceId names no slot, which makes CreateVB look for a free one. An id that is
    // still live would be re-created in its own slot instead.
    ResourceId a, b, c;
    bm->CreateVB(a, FVF_BILLBOARDVERTEX, 3);
    bm->CreateVB(b, FVF_BILLBOARDVERTEX, 3);
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 1);
    bm->ReleaseVB(a);
    EXPECT_EQ(a, -1);  // the caller's id no longer names the slot
    EXPECT_EQ(device.releasedBuffers, 1);
    bm->CreateVB(c, FVF_SCREENVERTEX, 4);
    EXPECT_EQ(c, 0);

    // A live id re-creates in place and keeps its value.
    bm->CreateVB(b, FVF_MESHVERTEX, 10);
    EXPECT_EQ(b, 1);
    // Four creations: a, b, c in the slot a gave up, and b a second time.
    EXPECT_EQ(device.createdBuffers, 4);
    EXPECT_EQ(bm->vbSlots[1].stride, 44u);
    // The second release is the old buffer of b, let go when b was created again.
    EXPECT_EQ(device.releasedBuffers, 2);
    // Neither reusing slot 0 nor re-creating slot 1 lengthens the table.
    EXPECT_EQ(bm->vbCount, 2);

    // Index buffers have their own table.
    ResourceId i0, i1;
    bm->CreateIB(i0, 6);
    bm->CreateIB(i1, 6);
    EXPECT_EQ(i0, 0);
    EXPECT_EQ(i1, 1);
    // Six indices of two bytes each.
    EXPECT_EQ(static_cast<fake::IndexBuffer*>(bm->ibSlots[1].ib)->bytes.size(), 12u);
    bm->ReleaseIB(i0);
    EXPECT_EQ(i0, -1);
    bm->CreateIB(i0, 3);
    EXPECT_EQ(i0, 0);
}

// If ReleaseVB left 0 in first, the second release would destroy the buffer that second now owns,
// and the next CreateVB would re-create over it.
TEST_F(BufferManagerTest, ReleasedIdCannotDestroyTheSlotsNextOwner) {
    ResourceId first, second;
    bm->CreateVB(first, FVF_BILLBOARDVERTEX, 3);
    bm->ReleaseVB(first);
    bm->CreateVB(second, FVF_BILLBOARDVERTEX, 3);  // takes slot 0
    ASSERT_EQ(second, 0);
    IDirect3DVertexBuffer8* owned = bm->vbSlots[0].vb;
    bm->ReleaseVB(first);                          // -1: ignored
    bm->CreateVB(first, FVF_BILLBOARDVERTEX, 3);   // a new slot, not slot 0
    EXPECT_EQ(first, 1);
    EXPECT_EQ(bm->vbSlots[0].vb, owned);
    EXPECT_TRUE(bm->IsValidVB(second));
}

TEST_F(BufferManagerTest, FailedCreationsGiveMinusOne) {
    ResourceId held;
    bm->CreateVB(held, FVF_BILLBOARDVERTEX, 3);
    const struct {
        const char* what;
        DWORD fvf;
        int count;
        bool refuse;
    } cases[] = {
        {"device refuses", FVF_BILLBOARDVERTEX, 3, true},
        {"unknown format", 0x002, 3, false},
        {"no vertices", FVF_BILLBOARDVERTEX, 0, false},
        {"negative count", FVF_BILLBOARDVERTEX, -4, false},
    };
    for (const auto& c : cases) {
        device.failCreate = c.refuse;
        ResourceId id;
        bm->CreateVB(id, c.fvf, c.count);
        EXPECT_EQ(id, -1) << c.what;
        ResourceId ib;
        // An index buffer has no vertex format and is asked for a fixed count here, so only the
        // refusing device concerns it.
        if (c.refuse) {
            bm->CreateIB(ib, 3);
            EXPECT_EQ(ib, -1) << c.what;
        }
    }
    // Re-creating a live buffer that then fails leaves nothing held.
    device.failCreate = true;
    // The id held is live in slot 0. The failed attempt must drop the old buffer, clear the slot
    // and reset the id, or the slot would point to a released buffer.
    bm->CreateVB(held, FVF_BILLBOARDVERTEX, 3);
    EXPECT_EQ(held, -1);
    EXPECT_FALSE(bm->vbSlots[0].used);
    EXPECT_EQ(bm->vbSlots[0].vb, nullptr);
    device.failCreate = false;
    // The id is -1 by now, so this is a new search, and it finds slot 0 free again.
    bm->CreateVB(held, FVF_BILLBOARDVERTEX, 3);
    EXPECT_EQ(held, 0);

    // Without a device nothing is created.
    BufferManager none;
    ResourceId id;
    none.CreateVB(id, FVF_BILLBOARDVERTEX, 3);
    EXPECT_EQ(id, -1);
    EXPECT_EQ(none.vbCount, 0);
}

TEST_F(BufferManagerTest, FullTableGivesMinusOne) {
    for (int i = 0; i < BufferManager::MaxBuffers; ++i) {
        ResourceId id;
        bm->CreateIB(id, 1);
        // Stops at the first wrong id, since the checks below need a table filled without gaps.
        ASSERT_EQ(id, i);
    }
    ResourceId extra;
    bm->CreateIB(extra, 1);
    EXPECT_EQ(extra, -1);
    EXPECT_EQ(bm->ibCount, BufferManager::MaxBuffers);
    // A freed slot is found again.
    ResourceId five = 5;
    // An id is just the slot number, so one made from 5 frees the slot handed out in the sixth
    // pass. It is then the only free slot, and the search has to get past 0 to 4 to find it.
    bm->ReleaseIB(five);
    bm->CreateIB(extra, 1);
    EXPECT_EQ(extra, 5);
}

TEST_F(BufferManagerTest, BadIdsAreIgnoredEverywhere) {
    ResourceId live;
    bm->CreateVB(live, FVF_SCREENVERTEX, 4);
    // Only vertex slot 0 is live, so 1 is the first slot not yet handed out. No index buffer
    // exists, so these numbers are all bad in that table too.
    for (int bad : {-1, -7, 1, 9999, 10000, 123456}) {
        ResourceId id = bad;
        EXPECT_EQ(bm->LockVB(id), nullptr) << bad;
        EXPECT_EQ(bm->LockIB(id), nullptr) << bad;
        bm->UnlockVB(id);
        bm->SetStream(0, id);
        bm->SetIndices(id);
        bm->FillVB(id, "x", 1);
        bm->WriteQuad(id, 0, 0, 1, 1, 0, 0, 0, 1, 1);
        bm->ReleaseVB(id);
        bm->ReleaseIB(id);
        // ReleaseVB and ReleaseIB write -1 only into an id that named a live slot; a bad one keeps
        // its value.
        EXPECT_EQ(id, bad);
    }
    // SetStream and SetIndices must return before they reach the device.
    EXPECT_EQ(device.stream, nullptr);
    EXPECT_EQ(device.indices, nullptr);
    EXPECT_TRUE(bm->IsValidVB(live));
}

TEST_F(BufferManagerTest, SetStreamUsesTheFormatAndStride) {
    // The stride follows from the format alone: two vertices of 28 bytes need a buffer of 56.
    const struct {
        DWORD fvf;
        UINT stride;
    } formats[] = {{0x144, 28}, {0x152, 36}, {0x252, 44}};
    for (const auto& f : formats) {
        ResourceId id;
        bm->CreateVB(id, f.fvf, 2);
        bm->SetStream(0, id);
        EXPECT_EQ(device.fvf, f.fvf);
        EXPECT_EQ(device.stride, f.stride);
        EXPECT_EQ(device.stream, bm->vbSlots[id.id].vb);
        EXPECT_EQ(static_cast<fake::VertexBuffer*>(bm->vbSlots[id.id].vb)->bytes.size(), 2 * f.stride);
    }
}

TEST_F(BufferManagerTest, FillCopiesAtMostTheBuffer) {
    ResourceId id;
    bm->CreateVB(id, FVF_SCREENVERTEX, 1);
    std::vector<uint8_t> big(1000, 0x5A);
    // The source holds 1000 bytes and the buffer one vertex of 28, so the copy has to be cut to
    // the buffer's size.
    bm->FillVB(id, big.data(), static_cast<int>(big.size()));  // ASan catches an overrun
    auto* vb = static_cast<fake::VertexBuffer*>(bm->vbSlots[id.id].vb);
    EXPECT_EQ(vb->bytes.size(), 28u);
    // The last byte is written as well, so the copy is not cut short.
    EXPECT_EQ(vb->bytes[27], 0x5A);
}

namespace {

// Looks straight into the fake buffer's bytes without a lock, so the lock count stays as the
// manager left it. The pointer holds until the buffer is released or created again.
ScreenVertex* Vertices(BufferManager& bm, ResourceId id) {
    return reinterpret_cast<ScreenVertex*>(static_cast<fake::VertexBuffer*>(bm.vbSlots[id.id].vb)->bytes.data());
}

}  // namespace

TEST_F(BufferManagerTest, WriteQuadPlacesCornersInViewportFractions) {
    // Corners run bottom-left, top-left, bottom-right, top-right. In the second case the left edge
    // is 100 + 0.25 * 400 = 200, the right 100 + 0.75 * 400 = 400, the top 50 + 0.5 * 300 = 200
    // and the bottom 50 + 0.75 * 300 = 275.
    const struct {
        D3DVIEWPORT8 vp;
        float x, y, w, h;
        float px[4], py[4];
    } cases[] = {
        {{0, 0, 800, 600, 0, 1}, 0, 0, 1, 1, {0, 0, 800, 800}, {600, 0, 600, 0}},
        {{100, 50, 400, 300, 0, 1}, 0.25f, 0.5f, 0.5f, 0.25f, {200, 200, 400, 400}, {275, 200, 275, 200}},
    };
    for (const auto& c : cases) {
        device.viewport = c.vp;
        // Set again after the viewport has changed, so that the manager works with the new one.
        bm->SetDevice(&device, nullptr);
        ResourceId id;
        bm->CreateVB(id, FVF_SCREENVERTEX, 4);
        ScreenVertex* v = Vertices(*bm, id);
        for (int i = 0; i < 4; ++i) v[i] = ScreenVertex(D3DXVECTOR3(0, 0, 0.5f), 2.0f, 9, 9, 0);
        bm->WriteQuad(id, c.x, c.y, c.w, c.h, 0x80FF0000u, 0.1f, 0.2f, 0.3f, 0.4f);
        // The texture coordinates go in as left, top, right, bottom; the bottom corners therefore
        // get 0.4 and the top ones 0.2.
        const float us[4] = {0.1f, 0.1f, 0.3f, 0.3f}, vs[4] = {0.4f, 0.2f, 0.4f, 0.2f};
        for (int i = 0; i < 4; ++i) {
            EXPECT_FLOAT_EQ(v[i].x, c.px[i]) << i;
            EXPECT_FLOAT_EQ(v[i].y, c.py[i]) << i;
            EXPECT_EQ(v[i].u, us[i]);
            EXPECT_EQ(v[i].v, vs[i]);
            EXPECT_EQ(v[i].diffuse, 0x80FF0000u);
            EXPECT_EQ(v[i].z, 0.5f);  // left as the caller wrote them
            EXPECT_EQ(v[i].rhw, 2.0f);
        }
    }
}

TEST_F(BufferManagerTest, WriteRotatedQuadKeepsItsShapeOnA43Screen) {
    ResourceId rot, flat;
    bm->CreateVB(rot, FVF_SCREENVERTEX, 4);
    bm->CreateVB(flat, FVF_SCREENVERTEX, 4);
    bm->WriteRotatedQuad(rot, 0, 0.5f, 0.5f, 0.3f, 0.4f, 1, 0, 0, 1, 1);
    // WriteRotatedQuad takes the centre and WriteQuad the top-left corner, so half the width and
    // height are subtracted here. At angle 0 both must give the same corners.
    bm->WriteQuad(flat, 0.5f - 0.15f, 0.5f - 0.2f, 0.3f, 0.4f, 1, 0, 0, 1, 1);
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(Vertices(*bm, rot)[i].x, Vertices(*bm, flat)[i].x, 1e-3);
        EXPECT_NEAR(Vertices(*bm, rot)[i].y, Vertices(*bm, flat)[i].y, 1e-3);
    }
    // 0.3 x 0.4 is 240 x 240 pixels on 800 x 600; turned a quarter it still is.
    bm->WriteRotatedQuad(rot, 90, 0.5f, 0.5f, 0.3f, 0.4f, 1, 0, 0, 1, 1);
    // The corners change places when turned, so the size is measured from the box around all four.
    // Turning in screen fractions instead of pixels would give 0.4 x 0.3, which is 320 x 180
    // pixels.
    float minX = 1e9f, maxX = -1e9f, minY = 1e9f, maxY = -1e9f;
    for (int i = 0; i < 4; ++i) {
        minX = std::fmin(minX, Vertices(*bm, rot)[i].x);
        maxX = std::fmax(maxX, Vertices(*bm, rot)[i].x);
        minY = std::fmin(minY, Vertices(*bm, rot)[i].y);
        maxY = std::fmax(maxY, Vertices(*bm, rot)[i].y);
    }
    EXPECT_NEAR(maxX - minX, 240.0f, 0.05f);
    EXPECT_NEAR(maxY - minY, 240.0f, 0.05f);
    // The bottom-left corner turns to the top-left.
    EXPECT_NEAR(Vertices(*bm, rot)[0].x, 280.0f, 0.05f);
    // The centre is (400, 300) and half a side is 120, so corner 0 goes from (280, 420) to (280,
    // 180).
    EXPECT_NEAR(Vertices(*bm, rot)[0].y, 180.0f, 0.05f);
}

TEST_F(BufferManagerTest, QuadsAreOnlyWrittenIntoScreenVertexBuffersOfFourVertices) {
    ResourceId small, world;
    // The right format but one vertex short: a fourth vertex would be written past the end. The
    // other buffer has four vertices of the wrong format.
    bm->CreateVB(small, FVF_SCREENVERTEX, 3);
    bm->CreateVB(world, FVF_BILLBOARDVERTEX, 4);
    bm->WriteQuad(small, 0, 0, 1, 1, 0, 0, 0, 1, 1);
    bm->WriteRotatedQuad(world, 10, 0, 0, 1, 1, 0, 0, 0, 1, 1);
    // No lock at all means that the buffer was refused before anything was written.
    EXPECT_EQ(static_cast<fake::VertexBuffer*>(bm->vbSlots[small.id].vb)->locks, 0);
    EXPECT_EQ(static_cast<fake::VertexBuffer*>(bm->vbSlots[world.id].vb)->locks, 0);
}
