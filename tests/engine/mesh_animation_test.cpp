// Mesh animation: bone matrices at and between key times, the clock's wrap,
// skinned positions and normals, damaged animation files, normal lines and
// what Release gives back.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/EmdFile.h"
#include "engine/Mesh.h"
#include "tests/engine/gl_device.h"

namespace {

// ---- a two-bone model: v0 follows bone 0, v1 both bones by halves, v2 none

EmdSourceInfluence Influence(uint32_t bone, float weight, float x, float y, float z) {
    EmdSourceInfluence i;
    i.bone = bone;
    i.weight = weight;
    i.x = x;
    i.y = y;
    i.z = z;
    return i;
}

// secondBone is the other bone that v1 follows. The model holds only bones 0 and 1, so a test
// passes 5 to get an influence whose bone does not exist.
EmdSource TwoBoneModel(uint32_t secondBone = 1) {
    const EmdSimpleVertex verts[3] = {
        {{1, 0, 0}, {0, 1, 0}, 0, 0},
        {{0, 0, 1}, {1, 0, 0}, 1, 0},
        {{2, 2, 2}, {0, 0, 1}, 0, 1},
    };
    const uint32_t tri[3] = {0, 1, 2};
    EmdSource src;
    src.bones = {{"b0", 0}, {"b1", 0}};
    src.parts.push_back(EmdMakeSimplePart("p", verts, 3, tri, 3, -1));
    EmdSourcePart& part = src.parts[0];
    part.vertices[0].influences = {Influence(0, 1.0f, 1, 0, 0)};
    part.vertices[0].normals[0].influences = {Influence(0, 1.0f, 0, 1, 0)};
    // Each offset repeats the vertex's own place (0, 0, 1), so with both bones at rest the halves
    // add back up to it.
    part.vertices[1].influences = {Influence(0, 0.5f, 0, 0, 1), Influence(secondBone, 0.5f, 0, 0, 1)};
    part.vertices[1].normals[0].influences = {Influence(0, 0.5f, 1, 0, 0), Influence(secondBone, 0.5f, 1, 0, 0)};
    return src;
}

// ---- animation images

struct PosKey {
    int time;
    float x, y, z;
};
struct RotKey {
    int time;
    float x, y, z, w;
};
struct Track {
    std::vector<PosKey> positions;
    std::vector<RotKey> rotations;
};

// Low byte first, whatever the host's order: 0x01020304 goes out as 04 03 02 01.
void Put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back((uint8_t)(v >> (8 * i)));
}
// Copies the bits, not the value: 1.0f is stored as 0x3F800000, where a cast would store 1.
void PutF(std::vector<uint8_t>& out, float f) {
    uint32_t v;
    std::memcpy(&v, &f, 4);
    Put32(out, v);
}

// Lays out 8 bytes of duration and interval, then for each bone a position count, 16 bytes a key,
// a rotation count and 20 bytes a key. No bone count is written, so the tracks must match the
// model's bones in number and order.
std::vector<uint8_t> Animation(int duration, int interval, const std::vector<Track>& bones) {
    std::vector<uint8_t> out;
    Put32(out, (uint32_t)duration);
    Put32(out, (uint32_t)interval);
    for (const Track& t : bones) {
        Put32(out, (uint32_t)t.positions.size());
        for (const PosKey& k : t.positions) {
            Put32(out, (uint32_t)k.time);
            PutF(out, k.x);
            PutF(out, k.y);
            PutF(out, k.z);
        }
        Put32(out, (uint32_t)t.rotations.size());
        for (const RotKey& k : t.rotations) {
            Put32(out, (uint32_t)k.time);
            PutF(out, k.x);
            PutF(out, k.y);
            PutF(out, k.z);
            PutF(out, k.w);
        }
    }
    return out;
}

const float kS45 = std::sin(0.25f * 3.14159265f);  // quaternion of 90 degrees about y: (0, s, 0, s)

// Bone 0 walks along x and then y while turning a quarter about y; bone 1
// has no keys. Duration 20, a key every 10.
std::vector<uint8_t> Walk() {
    // The turn is complete at key 10 and held to key 20, so the second half moves along y alone.
    // The image comes to 132 bytes: 8 of header, 116 for bone 0 and 8 for bone 1's two zero
    // counts.
    Track b0;
    b0.positions = {{0, 0, 0, 0}, {10, 10, 0, 0}, {20, 10, 10, 0}};
    b0.rotations = {{0, 0, 0, 0, 1}, {10, 0, kS45, 0, kS45}, {20, 0, kS45, 0, kS45}};
    return Animation(20, 10, {b0, Track{}});
}

struct Loaded {
    CMesh mesh;
    std::vector<uint8_t> model;
    explicit Loaded(const EmdSource& src = TwoBoneModel()) : model(EmdWrite(src)) {
        // A fatal ASSERT cannot be used in a constructor, so a failed load is only recorded here
        // and the test runs on.
        EXPECT_EQ(mesh.Load(nullptr, model.data(), model.size()), 0);
    }
    ~Loaded() { mesh.Release(); }
    // Skins part 0 into plain memory from the bone matrices as they stand, so AnimateAndSkin has
    // to run first to set the pose.
    std::vector<MeshVertex> Skinned() {
        std::vector<MeshVertex> out(mesh.meshes[0].cornerCount);
        mesh.SkinPart(mesh.meshes[0], out.data(), out.size());
        return out;
    }
};

// Reads three floats in a row from the address given, so &b._41 checks _41, _42 and _43.
void ExpectVec(const float* got, float x, float y, float z, const char* what) {
    EXPECT_NEAR(got[0], x, 1e-4) << what;
    EXPECT_NEAR(got[1], y, 1e-4) << what;
    EXPECT_NEAR(got[2], z, 1e-4) << what;
}

}  // namespace

TEST(MeshAnimation, BoneMatricesAtAndBetweenKeys) {
    // Time 2.5 is a quarter of the way from key 0 to key 10, so x is 2.5 and the turn 22.5
    // degrees. Mixing the quaternions linearly and normalising would give about 21.6 degrees
    // there, yet still 45 at time 5, so only the 2.5 row tells the two methods apart.
    struct Case {
        float time;
        float tx, ty, tz;
        float degrees;  // about y
    } cases[] = {
        {0, 0, 0, 0, 0},      {5, 5, 0, 0, 45},     {10, 10, 0, 0, 90}, {2.5f, 2.5f, 0, 0, 22.5f},
        {15, 10, 5, 0, 90},   {20, 10, 10, 0, 90},  // the last key is held
    };
    Loaded m;
    const std::vector<uint8_t> anim = Walk();
    ASSERT_EQ(m.mesh.LoadAnimation(nullptr, anim.data(), anim.size()), 0);
    EXPECT_EQ(m.mesh.animating, 1);
    EXPECT_EQ(m.mesh.animDuration, 20);
    EXPECT_EQ(m.mesh.animKeyInterval, 10);
    ASSERT_EQ(m.mesh.bones[0].positionKeys.count, 3);
    EXPECT_EQ(m.mesh.bones[1].rotationKeys.count, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.time);
        // AnimateAndSkin adds its argument to the clock. Starting from 0 makes the step equal to
        // the absolute time and keeps the cases independent.
        m.mesh.animTime = 0;
        m.mesh.AnimateAndSkin(c.time);
        EXPECT_FLOAT_EQ(m.mesh.animTime, c.time);
        // matrices[1] is the whole bone matrix and matrices[2] its rotation alone. Vectors are
        // rows here, so the translation sits in _41 to _43.
        const D3DXMATRIX& b = m.mesh.bones[0].matrices[1];
        const D3DXMATRIX& r = m.mesh.bones[0].matrices[2];
        const float a = c.degrees * 0.017453292f;
        ExpectVec(&b._41, c.tx, c.ty, c.tz, "translation");
        ExpectVec(&r._11, std::cos(a), 0, -std::sin(a), "rotation row 0");
        ExpectVec(&r._31, std::sin(a), 0, std::cos(a), "rotation row 2");
        ExpectVec(&r._41, 0, 0, 0, "rotation alone");
        ExpectVec(&b._11, r._11, r._12, r._13, "B = R then T");
        // The bone without keys stays at rest.
        const D3DXMATRIX& rest = m.mesh.bones[1].matrices[1];
        ExpectVec(&rest._11, 1, 0, 0, "rest");
        ExpectVec(&rest._41, 0, 0, 0, "rest");

        // v0 rides on bone 0; v1 half on each; v2 has no influence.
        std::vector<MeshVertex> v = m.Skinned();
        ASSERT_EQ(v.size(), 3u);
        // At time 10 the point (1, 0, 0) turns to (0, 0, -1) and then moves by 10 in x, which
        // gives (10, 0, -1).
        ExpectVec(&v[0].x, std::cos(a) + c.tx, c.ty, -std::sin(a) + c.tz, "v0");
        // The closing 0.5 in z is the resting bone's half of (0, 0, 1). At time 10 the sum is
        // (5.5, 0, 0.5).
        ExpectVec(&v[1].x, 0.5f * (std::sin(a) + c.tx), 0.5f * c.ty, 0.5f * (std::cos(a) + c.tz) + 0.5f, "v1");
        ExpectVec(&v[2].x, 2, 2, 2, "v2 keeps its place");
        // Normals turn but do not move.
        ExpectVec(&v[0].nx, 0, 1, 0, "n0");
        // The blended normal is not brought back to unit length: at 90 degrees it is (0.5, 0,
        // -0.5), about 0.71 long.
        ExpectVec(&v[1].nx, 0.5f * std::cos(a) + 0.5f, 0, -0.5f * std::sin(a), "n1");
        ExpectVec(&v[2].nx, 0, 0, 1, "n2");
    }
}

TEST(MeshAnimation, ClockWrapsAtTheDuration) {
    // A whole multiple of the duration lands on 20 and not on 0, so the last key is still shown.
    // Otherwise whole durations are taken off or added: 25 - 20 = 5, and -45 + 60 = 15. A step
    // that is not finite leaves the clock at 5.
    struct Case {
        std::vector<float> steps;
        float time;
    } cases[] = {
        {{25}, 5},   {{15, 15}, 10}, {{40}, 20}, {{20}, 20},
        {{1e9f}, 20},                  // one huge step: no long loop
        {{-5}, 15},  {{-45}, 15},     // backwards
        {{5, NAN}, 5}, {{5, INFINITY}, 5},
    };
    Loaded m;
    const std::vector<uint8_t> anim = Walk();
    ASSERT_EQ(m.mesh.LoadAnimation(nullptr, anim.data(), anim.size()), 0);
    for (const Case& c : cases) {
        m.mesh.animTime = 0;
        for (float s : c.steps) m.mesh.AnimateAndSkin(s);
        EXPECT_NEAR(m.mesh.animTime, c.time, 1e-3) << c.steps[0];
        EXPECT_TRUE(std::isfinite(m.mesh.bones[0].matrices[1]._41));
    }
    // Stopped, the clock and the bones stand still.
    m.mesh.animTime = 3;
    m.mesh.StopAnimation();
    m.mesh.AnimateAndSkin(4);
    EXPECT_EQ(m.mesh.animTime, 3.0f);
}

TEST(MeshAnimation, ShortTracksAndForeignBonesStayInside) {
    // One position key only, rotation keys only, and keys whose times do not
    // follow the interval (two equal times: no division by zero).
    Track single;
    single.positions = {{0, 7, 7, 7}};
    Track turnOnly;
    turnOnly.rotations = {{0, 0, 0, 0, 1}, {10, 0, kS45, 0, kS45}};
    // The tracks end long before the duration does. At time 99 an index from time / interval would
    // be 9, far past the one or two keys there are.
    const std::vector<uint8_t> anim = Animation(100, 10, {single, turnOnly});
    Loaded m(TwoBoneModel(5));  // v1 also names a bone the model does not have
    ASSERT_EQ(m.mesh.LoadAnimation(nullptr, anim.data(), anim.size()), 0);
    for (float t : {0.0f, 5.0f, 99.0f}) {
        m.mesh.animTime = 0;
        m.mesh.AnimateAndSkin(t);
        ExpectVec(&m.mesh.bones[0].matrices[1]._41, 7, 7, 7, "single key held");
        std::vector<MeshVertex> v = m.Skinned();
        // Only bone 0's half counts: 0.5 * ((0, 0, 1) + (7, 7, 7)) = (3.5, 3.5, 4). The weights
        // are not scaled up to make good the missing half.
        ExpectVec(&v[1].x, 3.5f, 3.5f, 4.0f, "the unknown bone is left out");
    }
    m.mesh.animTime = 0;
    m.mesh.AnimateAndSkin(5);
    const D3DXMATRIX& r = m.mesh.bones[1].matrices[2];
    EXPECT_NEAR(r._11, std::cos(0.25f * 3.14159265f), 1e-4);  // halfway by the rotation keys' own times

    Track same;
    // With no time between the two keys there is nothing to divide by, and the first key's value,
    // 1, is expected.
    same.positions = {{0, 1, 0, 0}, {0, 2, 0, 0}};
    const std::vector<uint8_t> flat = Animation(10, 1, {same, Track{}});
    ASSERT_EQ(m.mesh.LoadAnimation(nullptr, flat.data(), flat.size()), 0);
    m.mesh.AnimateAndSkin(0.5f);
    EXPECT_FLOAT_EQ(m.mesh.bones[0].matrices[1]._41, 1.0f);
}

TEST(MeshAnimation, DamagedFilesAreRefused) {
    std::vector<uint8_t> good = Walk();
    // Overwrites four bytes in a copy, so good stays whole for the other cases. The value goes in
    // with the host's byte order, which agrees with Put32 on a little-endian machine.
    auto with = [&](size_t at, uint32_t v) {
        std::vector<uint8_t> f = good;
        std::memcpy(f.data() + at, &v, 4);
        return f;
    };
    const size_t rotCount0 = 8 + 4 + 3 * 16;  // bone 0's rotation-key count
    // The counts are picked to strain the size check. Eight position keys need 128 bytes where 120
    // are left after the count, and 0x40000000 rotation keys of 20 bytes come to exactly 0 in
    // 32-bit arithmetic, so such a product would seem to fit.
    struct Case {
        const char* what;
        std::vector<uint8_t> data;
    } cases[] = {
        {"too short for the header", std::vector<uint8_t>(good.begin(), good.begin() + 7)},
        {"duration 0", with(0, 0)},
        {"negative duration", with(0, (uint32_t)-5)},
        {"key interval 0", with(4, 0)},
        {"negative key interval", with(4, (uint32_t)-1)},
        {"position count past the end", with(8, 8)},
        {"huge position count", with(8, 0xFFFFFFFFu)},
        {"huge rotation count", with(rotCount0, 0x40000000u)},
        {"cut inside a rotation key", std::vector<uint8_t>(good.begin(), good.begin() + rotCount0 + 4 + 30)},
        {"second bone missing", std::vector<uint8_t>(good.begin(), good.begin() + rotCount0 + 4 + 60)},
        {"second bone without rotation count", std::vector<uint8_t>(good.begin(), good.end() - 4)},
    };
    Loaded m;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A good animation goes in first, so the failure also has to stop it and drop its keys.
        ASSERT_EQ(m.mesh.LoadAnimation(nullptr, good.data(), good.size()), 0);
        EXPECT_EQ(m.mesh.LoadAnimation(nullptr, c.data.data(), c.data.size()), E_FAIL);
        EXPECT_EQ(m.mesh.animating, 0);
        for (const EmdBone& b : m.mesh.bones) {
            EXPECT_EQ(b.positionKeys.count, 0);
            EXPECT_TRUE(b.positionKeys.keys.empty());
            EXPECT_TRUE(b.rotationKeys.keys.empty());
        }
        m.mesh.AnimateAndSkin(5);  // nothing to do, nothing read
        int d = 0, k = 0;
        std::vector<EmdBone> bones(2);
        EXPECT_EQ(CMesh::ReadAnimation(c.data.data(), c.data.size(), bones, &d, &k), E_FAIL);
        // In the later cases bone 0 is complete and the fault comes after it, so this shows that
        // keys already read are not handed out when the whole fails.
        EXPECT_TRUE(bones[0].positionKeys.keys.empty());
    }

    testing::internal::CaptureStderr();
    EXPECT_EQ(m.mesh.LoadAnimation("no/such/animation.anm"), E_FAIL);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Couldn't open the model file."), std::string::npos);
    EXPECT_EQ(m.mesh.animating, 0);

    // Trailing bytes after the last bone are not part of the file's grammar.
    good.push_back(0);
    EXPECT_EQ(m.mesh.LoadAnimation(nullptr, good.data(), good.size()), 0);
}

namespace {

struct MeshAnimationDevice : ::testing::Test {
    gldev::Device gl;
    IDirect3DDevice8* savedBufferDevice = nullptr;
    void SetUp() override {
        ASSERT_TRUE(gl.Create());
        savedBufferDevice = g_BufferManager.device;
        g_BufferManager.SetDevice(gl.dev, gldev::Window());
    }
    void TearDown() override {
        // The global manager gets its old device back before this one is destroyed, so it is not
        // left pointing at a dead device.
        g_BufferManager.device = savedBufferDevice;
        gl.Destroy();
    }
};

}  // namespace

TEST_F(MeshAnimationDevice, SkinsTheVertexBufferAndReleasesWhatItMade) {
    // As a local, the model is released at the end of the test body, while the device still
    // exists. Its destructor calls Release a second time after the explicit one below, so Release
    // has to bear being repeated.
    Loaded m;
    const std::vector<uint8_t> anim = Walk();
    ASSERT_EQ(m.mesh.LoadAnimation(nullptr, anim.data(), anim.size()), 0);
    m.mesh.AnimateAndSkin(10);
    const ResourceId vb = m.mesh.meshes[0].vertexBuffer;
    MeshVertex* v = static_cast<MeshVertex*>(g_BufferManager.LockVB(vb));
    ASSERT_NE(v, nullptr);
    ExpectVec(&v[0].x, 10, 0, -1, "v0 in the buffer");
    ExpectVec(&v[1].nx, 0.5f, 0, -0.5f, "n1 in the buffer");
    EXPECT_EQ(v[2].v1, 1.0f);  // texture coordinates untouched
    EXPECT_EQ(v[0].diffuse, 0xFFFFFFFFu);
    g_BufferManager.UnlockVB(vb);

    m.mesh.BuildNormalLines();
    // One line per corner, vertices 2i and 2i + 1. The lines start from the model's unposed
    // vertices, (1, 0, 0) for v0 although the buffer now has it at (10, 0, -1), and run 20 units
    // along the normal.
    ASSERT_EQ(m.mesh.normalLineCount, 3);
    const ResourceId lines = m.mesh.normalLinesVB;
    BillboardVertex* l = static_cast<BillboardVertex*>(g_BufferManager.LockVB(lines));
    ASSERT_NE(l, nullptr);
    ExpectVec(&l[0].x, 1, 0, 0, "line 0 start");
    ExpectVec(&l[1].x, 1, 20, 0, "line 0 end");
    ExpectVec(&l[3].x, 20, 0, 1, "line 1 end");
    EXPECT_EQ(l[0].diffuse, 0xFFFFFF00u);
    EXPECT_EQ(l[1].diffuse, 0xFF000000u);
    g_BufferManager.UnlockVB(lines);
    m.mesh.BuildNormalLines();  // a second build keeps its one buffer
    EXPECT_EQ((int)m.mesh.normalLinesVB, (int)lines);

    D3DXMATRIX before;
    D3DXMatrixIdentity(&before);
    // A mark in the caller's world matrix, to see that drawing the lines puts it back.
    before._41 = 3;
    gl.dev->SetTransform(D3DTS_WORLD, &before);
    gl.dev->BeginScene();
    m.mesh.RenderNormalLines(gl.dev);
    gl.dev->EndScene();
    D3DMATRIX after;
    gl.dev->GetTransform(D3DTS_WORLD, &after);
    EXPECT_EQ(after._41, 3.0f);
    DWORD lighting = 0;
    gl.dev->GetRenderState(D3DRS_LIGHTING, &lighting);
    EXPECT_EQ(lighting, (DWORD)TRUE);

    m.mesh.Release();
    EXPECT_FALSE(g_BufferManager.IsValidVB(lines));
    EXPECT_EQ(m.mesh.normalLineCount, 0);
    EXPECT_EQ(m.mesh.animating, 0);
    for (const EmdBone& b : m.mesh.bones) {
        // Capacity and not size is checked, because clear() alone would empty the vectors but keep
        // their memory.
        EXPECT_EQ(b.positionKeys.keys.capacity(), 0u);
        EXPECT_EQ(b.rotationKeys.keys.capacity(), 0u);
    }
}
