// CMesh: loading into buffers, the opaque and alpha passes and the states
// they leave, culling, transforms and the axis lines, against a recording
// device.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "engine/BufferManager.h"
#include "engine/EmdFile.h"
#include "engine/Math3D.h"
#include "engine/Mesh.h"
#include "engine/TextureManager.h"
#include "tests/engine/emd_fixtures.h"
#include "tests/engine/fake_device.h"

namespace {

// Points the global managers at a recording device for one test and puts
// them back afterwards.
struct MeshTest : ::testing::Test {
    fake::Device device;
    IDirect3DDevice8* savedBufferDevice = nullptr;
    IDirect3DDevice8* savedTextureDevice = nullptr;
    Plane savedPlanes[6];
    // Owned by the fixture: TearDown releases and deletes them, and does so before the managers
    // get their old devices back.
    std::vector<CMesh*> meshes;

    void SetUp() override {
        savedBufferDevice = g_BufferManager.device;
        savedTextureDevice = g_TextureManager.device;
        std::memcpy(savedPlanes, g_FrustumPlanes, sizeof(savedPlanes));
        g_BufferManager.SetDevice(&device, nullptr);
        g_TextureManager.SetDevice(nullptr, &device, D3DFMT_X8R8G8B8, nullptr);
        g_TextureManager.quiet = 1;
        OpenFrustum();
    }
    void TearDown() override {
        for (CMesh* m : meshes) {
            m->Release();
            delete m;
        }
        g_BufferManager.device = savedBufferDevice;
        g_TextureManager.device = savedTextureDevice;
        g_TextureManager.quiet = 0;
        std::memcpy(g_FrustumPlanes, savedPlanes, sizeof(savedPlanes));
    }

    // Every point lies inside.
    static void OpenFrustum() {
        // With a zero normal and distance 1, the plane equation gives 1 for any point, which
        // counts as inside.
        for (Plane& p : g_FrustumPlanes) p = Plane{0, 0, 0, 1};
    }

    // The image dies when this returns, while the tests go on to draw the mesh, so Load must have
    // copied whatever it needs from the bytes.
    CMesh* Load(const EmdSource& src) {
        std::vector<uint8_t> bytes = EmdWrite(src);
        CMesh* m = new CMesh;
        meshes.push_back(m);
        EXPECT_EQ(m->Load(nullptr, bytes.data(), bytes.size()), S_OK);
        return m;
    }

    // Gives each material a texture of its own that the manager can bind.
    void GiveTextures(CMesh* m) {
        // Separate targets give each material a texture pointer of its own, so a recorded draw can
        // be traced back to its material.
        for (EmdMaterial& mat : m->materials) mat.texture1 = g_TextureManager.CreateTarget(4, 4, 0, false);
    }
    IDirect3DBaseTexture8* TextureOf(CMesh* m, int material) {
        return g_TextureManager.GetTexture(m->materials[material].texture1);
    }

    // Searches the log of calls and not the final values, so a state that was set and then put
    // back is found too.
    bool Touched(D3DRENDERSTATETYPE s) const {
        for (const auto& e : device.stateLog)
            if (e.first == s) return true;
        return false;
    }
};

// Two quads: the alpha one (a ".tga" material) first in the file.
EmdSource OpaqueAndAlpha() {
    // The last two arguments of QuadPart are the depth and the material index. Putting the glass
    // first means that file order and the wanted drawing order differ.
    EmdSource s;
    s.materials.push_back(emdfix::Material("glass.tga"));
    s.materials.push_back(emdfix::Material("wall.bmp"));
    s.parts.push_back(emdfix::QuadPart("glass", -1, -1, 1, 1, 0, 0));
    s.parts.push_back(emdfix::QuadPart("wall", -1, -1, 1, 1, 1, 1));
    return s;
}

}  // namespace

TEST_F(MeshTest, LoadCreatesOneVertexBufferPerPartAndOneIndexBufferPerGroup) {
    // The argument is half the edge, so the bounds are -2 and 2. Six faces of four corners make 24
    // vertices, and six faces of two triangles make 36 indices.
    CMesh* m = Load(emdfix::Cube(2.0f));
    ASSERT_EQ(m->meshCount, 1);
    const EmdMeshPart& p = m->meshes[0];
    ASSERT_TRUE(g_BufferManager.IsValidVB(p.vertexBuffer));
    ASSERT_TRUE(g_BufferManager.IsValidIB(p.groups[0].indexBuffer));
    auto* vb = static_cast<fake::VertexBuffer*>(g_BufferManager.vbSlots[p.vertexBuffer.id].vb);
    auto* ib = static_cast<fake::IndexBuffer*>(g_BufferManager.ibSlots[p.groups[0].indexBuffer.id].ib);
    EXPECT_EQ(vb->bytes.size(), 24 * sizeof(MeshVertex));
    EXPECT_EQ(vb->fvf, FVF_MESHVERTEX);
    EXPECT_EQ(ib->bytes.size(), 36 * sizeof(uint16_t));
    // Each lock must have been closed again before the buffer is used for drawing.
    EXPECT_EQ(vb->locks, vb->unlocks);
    EXPECT_TRUE(g_BufferManager.IsValidVB(m->axesVB));
    for (int a = 0; a < 3; ++a) {
        EXPECT_EQ(m->boundsMax[a], 2.0f);
        EXPECT_EQ(m->boundsMin[a], -2.0f);
    }
    EXPECT_STREQ(m->materials[0].texture1.dir, "Texture\\");

    // Release gives every buffer back; the object can be loaded again.
    int created = device.createdBuffers;
    m->Release();
    EXPECT_EQ(device.releasedBuffers, created);
    EXPECT_EQ(m->meshCount, 0);
    EXPECT_EQ(m->materialCount, 0);
    EXPECT_EQ(m->axesVB, -1);
    std::vector<uint8_t> bytes = EmdWrite(emdfix::Cube());
    EXPECT_EQ(m->Load(nullptr, bytes.data(), bytes.size()), S_OK);
    EXPECT_EQ(m->meshCount, 1);
}

TEST_F(MeshTest, FailedLoadsLeaveAnEmptyMeshAndNoBuffers) {
    std::vector<uint8_t> good = EmdWrite(OpaqueAndAlpha());
    std::vector<uint8_t> cut(good.begin(), good.end() - 3);
    EmdSource damaged = OpaqueAndAlpha();
    // A quad's vertices are 0 to 3, so 4 is one too many. The image can still be read to its end;
    // only the check of the indices can refuse it, and the fault sits in the second part, after a
    // good first one.
    damaged.parts[1].groups[0].vertexIndices[5] = 4;
    std::vector<uint8_t> badIndex = EmdWrite(damaged);
    CMesh* m = new CMesh;
    meshes.push_back(m);
    // Each time a good load first, so the failure must also give back what it had.
    for (const std::vector<uint8_t>* bytes : {&cut, &badIndex}) {
        ASSERT_EQ(m->Load(nullptr, good.data(), good.size()), S_OK);
        EXPECT_EQ(m->Load(nullptr, bytes->data(), bytes->size()), E_FAIL);
        EXPECT_EQ(m->meshCount, 0);
        EXPECT_TRUE(m->meshes.empty());
        EXPECT_TRUE(m->materials.empty());
        EXPECT_EQ(m->hasAlpha, 0);
        EXPECT_EQ(m->boundsMax[1], 0.0f);
        // Only the axis lines are held.
        EXPECT_EQ(device.createdBuffers - device.releasedBuffers, 1);
    }
    testing::internal::CaptureStderr();
    EXPECT_EQ(m->Load("/no/such/file.emd"), E_FAIL);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Couldn't open the model file.\n");
    EXPECT_EQ(device.createdBuffers - device.releasedBuffers, 1);
    // Drawing or sizing it does nothing harmful.
    m->Render(&device);
    EXPECT_TRUE(device.draws.empty());
    // An empty mesh has no height to divide by, so the factor stays 1 and no infinity or NaN gets
    // into the world matrix.
    EXPECT_EQ(m->ScaleToSizeY(2.0f), 1.0f);
    EXPECT_EQ(m->scale[1], 1.0f);
    for (int i = 0; i < 16; ++i) EXPECT_TRUE(std::isfinite((&m->world._11)[i]));
}

TEST_F(MeshTest, OpaqueModelDrawsInOnePassWithoutTouchingAlphaStates) {
    EmdSource s = emdfix::Cube();
    s.parts.push_back(emdfix::QuadPart("lid", -1, -1, 1, 1, 3, -1));
    CMesh* m = Load(s);
    // Loading may have set states too. Clearing the log here leaves only what Render does.
    device.stateLog.clear();
    m->Render(&device);
    ASSERT_EQ(device.draws.size(), 2u);
    EXPECT_EQ(device.draws[0].primitives, 12u);
    EXPECT_EQ(device.draws[0].numVertices, 24u);
    EXPECT_EQ(device.draws[0].fvf, FVF_MESHVERTEX);
    EXPECT_EQ(device.draws[0].type, D3DPT_TRIANGLELIST);
    EXPECT_EQ(device.draws[1].texture0, nullptr);  // material -1 draws untextured
    // Twelve triangles of the cube and two of the lid.
    EXPECT_EQ(m->drawnTriangles, 14u);
    for (D3DRENDERSTATETYPE st : {D3DRS_ALPHABLENDENABLE, D3DRS_ALPHATESTENABLE, D3DRS_SRCBLEND, D3DRS_DESTBLEND,
                                  D3DRS_ALPHAREF})
        EXPECT_FALSE(Touched(st)) << st;
}

TEST_F(MeshTest, AlphaGroupsDrawInASecondBlendedPassAndLeaveTheStateContract) {
    CMesh* m = Load(OpaqueAndAlpha());
    GiveTextures(m);
    ASSERT_EQ(m->hasAlpha, 1);
    m->alphaRef = 100;
    // A value other than the mesh's 100, so that finding 100 at the alpha draw proves that Render
    // set it.
    device.states[D3DRS_ALPHAREF] = 0x30;
    m->Render(&device);
    ASSERT_EQ(device.draws.size(), 2u);
    const fake::Draw& opaque = device.draws[0];
    const fake::Draw& alpha = device.draws[1];
    // The opaque wall first, although the glass comes first in the file.
    EXPECT_EQ(opaque.texture0, TextureOf(m, 1));
    EXPECT_EQ(opaque.alphaBlend, 0u);
    EXPECT_EQ(opaque.alphaTest, 0u);
    EXPECT_EQ(alpha.texture0, TextureOf(m, 0));
    EXPECT_EQ(alpha.alphaBlend, 1u);
    EXPECT_EQ(alpha.alphaTest, 1u);
    EXPECT_EQ(alpha.srcBlend, static_cast<DWORD>(D3DBLEND_SRCALPHA));
    EXPECT_EQ(alpha.destBlend, static_cast<DWORD>(D3DBLEND_INVSRCALPHA));
    EXPECT_EQ(alpha.alphaRef, 100u);
    // After the draw: blending and testing off, SRCALPHA / ONE, the last
    // material's texture still bound, the compare function untouched.
    EXPECT_EQ(device.states[D3DRS_ALPHABLENDENABLE], 0u);
    EXPECT_EQ(device.states[D3DRS_ALPHATESTENABLE], 0u);
    // The destination factor left behind is ONE, not the INVSRCALPHA that the pass itself drew
    // with. Code that blends after a mesh has to expect this pair or set its own.
    EXPECT_EQ(device.states[D3DRS_SRCBLEND], static_cast<DWORD>(D3DBLEND_SRCALPHA));
    EXPECT_EQ(device.states[D3DRS_DESTBLEND], static_cast<DWORD>(D3DBLEND_ONE));
    EXPECT_EQ(device.states[D3DRS_ALPHAFUNC], static_cast<DWORD>(D3DCMP_GREATEREQUAL));
    EXPECT_EQ(device.textures[0], TextureOf(m, 0));
}

TEST_F(MeshTest, BlendedFirstPassUsesTheCallersFactors) {
    CMesh* m = Load(emdfix::Cube());
    m->blendFirstPass = 1;  // the same switch as blendOpaquePass
    // Writing one name and reading the other shows that both reach the same value.
    EXPECT_EQ(m->blendOpaquePass, 1);
    // ZERO with SRCCOLOR multiplies the target by the source. The alpha pass does not use this
    // pair, so finding it at the draw shows that the caller's factors were left alone.
    device.states[D3DRS_SRCBLEND] = D3DBLEND_ZERO;
    device.states[D3DRS_DESTBLEND] = D3DBLEND_SRCCOLOR;
    m->Render(&device);
    ASSERT_EQ(device.draws.size(), 1u);
    EXPECT_EQ(device.draws[0].alphaBlend, 1u);
    EXPECT_EQ(device.draws[0].srcBlend, static_cast<DWORD>(D3DBLEND_ZERO));
    EXPECT_EQ(device.draws[0].destBlend, static_cast<DWORD>(D3DBLEND_SRCCOLOR));
    EXPECT_EQ(device.states[D3DRS_ALPHABLENDENABLE], 0u);
}

TEST_F(MeshTest, TexturesBindOnlyWhenTheMaterialChangesAndMirrorIsSetBack) {
    EmdSource s;
    s.materials.push_back(emdfix::Material("a.bmp"));
    s.materials.push_back(emdfix::Material("b.bmp"));
    s.materials[1].mirrorU = 1;
    s.materials[1].mirrorV = 1;
    // Parts p0 and p1 share material 0 and p2 uses material 1. Three draws therefore need only two
    // bindings.
    s.parts.push_back(emdfix::QuadPart("p0", 0, 0, 1, 1, 0, 0));
    s.parts.push_back(emdfix::QuadPart("p1", 0, 0, 1, 1, 1, 0));
    s.parts.push_back(emdfix::QuadPart("p2", 0, 0, 1, 1, 2, 1));
    CMesh* m = Load(s);
    GiveTextures(m);
    // The counter starts at zero just before Render, so bindings made while the textures were
    // created do not count.
    device.textureSets = 0;
    m->Render(&device);
    ASSERT_EQ(device.draws.size(), 3u);
    EXPECT_EQ(device.textureSets, 2);  // a, then b
    EXPECT_EQ(device.draws[1].texture0, TextureOf(m, 0));
    EXPECT_EQ(device.draws[0].addressU, static_cast<DWORD>(D3DTADDRESS_WRAP));
    EXPECT_EQ(device.draws[2].addressU, static_cast<DWORD>(D3DTADDRESS_MIRROR));
    EXPECT_EQ(device.draws[2].addressV, static_cast<DWORD>(D3DTADDRESS_MIRROR));
    EXPECT_EQ(device.stage0[D3DTSS_ADDRESSU], static_cast<DWORD>(D3DTADDRESS_WRAP));
    EXPECT_EQ(device.stage0[D3DTSS_ADDRESSV], static_cast<DWORD>(D3DTADDRESS_WRAP));

    // Without textures the stage keeps what the caller bound.
    IDirect3DBaseTexture8* callers = TextureOf(m, 1);
    device.textures[0] = callers;
    device.textureSets = 0;
    device.draws.clear();
    m->useTextures = 0;
    m->Render(&device);
    EXPECT_EQ(device.textureSets, 0);
    for (const fake::Draw& d : device.draws) EXPECT_EQ(d.texture0, callers);
}

TEST_F(MeshTest, WorldTransformIsTheMeshsDuringTheDrawAndRestoredAfter) {
    CMesh* m = Load(emdfix::Cube());
    m->SetPosition(5, 6, 7);
    D3DMATRIX before = device.world;
    // A mark in the caller's matrix. The cube is centred on the origin, so its own translation
    // during the draw is simply its position, 5 in x.
    before._41 = 42;
    device.world = before;
    m->Render(&device);
    ASSERT_EQ(device.draws.size(), 1u);
    EXPECT_EQ(device.draws[0].world._41, 5.0f);
    EXPECT_EQ(device.draws[0].world._43, 7.0f);
    EXPECT_EQ(device.world._41, 42.0f);
}

TEST_F(MeshTest, PartsAreCulledAgainstTheFrustum) {
    EmdSource s;
    s.materials.push_back(emdfix::Material("a.bmp"));
    // The quads span x from -10 to -8 and from 8 to 10. Their common box is centred on x = 0, so
    // without a position they stay at these x values.
    s.parts.push_back(emdfix::QuadPart("left", -10, 0, -8, 1, 0, 0));
    s.parts.push_back(emdfix::QuadPart("right", 8, 0, 10, 1, 0, 0));
    CMesh* m = Load(s);
    // Only x >= 0 is inside.
    g_FrustumPlanes[0] = Plane{1, 0, 0, 0};
    // Clears the record first, so each call returns the draws of one Render.
    auto drawn = [&] {
        device.draws.clear();
        m->Render(&device);
        return device.draws.size();
    };
    EXPECT_EQ(drawn(), 1u);
    EXPECT_EQ(m->drawnTriangles, 2u);
    // The right quad now spans -92 to -90, so its box fails the plane x >= 0 as well. Culling has
    // to use the moved boxes, not those of the file.
    m->SetPosition(-100, 0, 0);  // both parts now left of the plane
    EXPECT_EQ(drawn(), 0u);
    m->frustumCull = 0;
    EXPECT_EQ(drawn(), 2u);
    m->frustumCull = 1;

    // The caller's boxes replace the own ones: all inside, whatever the mesh.
    std::vector<float> boxes(48, 1.0f);
    m->externalBoxes = boxes.data();
    m->useOwnBoxes = 0;
    EXPECT_EQ(drawn(), 2u);
    // The mesh reads through the caller's pointer at each Render, so the change takes effect
    // without setting it again. It also means that the array must outlive its use.
    for (int k = 0; k < 24; ++k) boxes[k] = -1.0f;  // first part's box outside
    EXPECT_EQ(drawn(), 1u);
}

TEST_F(MeshTest, PartsAndGroupsWithoutFacesAreSkipped) {
    EmdSource s = emdfix::Cube();
    // Three kinds of emptiness follow: a part whose only group has no faces, a part with no
    // groups, and an empty group beside a full one in the cube. All the index lists of the group
    // are cleared together so that their lengths still agree.
    EmdSourcePart noFaces = emdfix::CubePart(1.0f, 0, "no faces");
    noFaces.groups[0].vertexIndices.clear();
    noFaces.groups[0].normalIndices.clear();
    noFaces.groups[0].uvIndexSets[0].clear();
    s.parts.push_back(noFaces);
    s.parts.push_back(EmdSourcePart{"empty", {}, {}});
    s.parts[0].groups.push_back(noFaces.groups[0]);
    CMesh* m = Load(s);
    ASSERT_EQ(m->meshCount, 3);
    EXPECT_EQ(m->meshes[1].vertexBuffer, -1);  // no corners, no buffer
    EXPECT_EQ(m->meshes[0].groups[1].indexBuffer, -1);
    m->Render(&device);
    // Only the cube's first group is left to draw.
    EXPECT_EQ(device.draws.size(), 1u);
    EXPECT_EQ(m->drawnTriangles, 12u);
}

TEST_F(MeshTest, AxisLinesDrawAfterTheMeshWithTheirStates) {
    CMesh* m = Load(emdfix::Cube(2.0f));
    m->showGizmo = 1;  // the same switch as showAxes
    EXPECT_EQ(m->showAxes, 1);
    m->selectedAxis = 2;
    m->SetPosition(1, 2, 3);
    // Fog is switched on beforehand, so the test can see it off during the lines and on again
    // afterwards.
    device.states[D3DRS_FOGENABLE] = TRUE;
    m->Render(&device);
    ASSERT_EQ(device.draws.size(), 3u);
    const fake::Draw& lines = device.draws[1];
    const fake::Draw& highlight = device.draws[2];
    EXPECT_FALSE(lines.indexed);
    EXPECT_EQ(lines.type, D3DPT_LINELIST);
    EXPECT_EQ(lines.primitives, 3u);
    EXPECT_EQ(lines.start, 0u);
    EXPECT_EQ(lines.lighting, 0u);
    EXPECT_EQ(lines.zEnable, 0u);
    EXPECT_EQ(lines.fog, 0u);
    EXPECT_EQ(lines.texture0, nullptr);
    // Vertices 0 to 5 hold the lines in the order x, z, y. The highlight is drawn from a second
    // set that starts at 6, which puts its y line at 6 + 4 = 10.
    EXPECT_EQ(highlight.start, 10u);  // the y line
    EXPECT_EQ(highlight.primitives, 1u);
    EXPECT_EQ(device.states[D3DRS_LIGHTING], 1u);
    EXPECT_EQ(device.states[D3DRS_ZENABLE], 1u);
    EXPECT_EQ(device.states[D3DRS_FOGENABLE], 1u);

    // The y line runs from the position up a quarter of the box diagonal.
    auto* vb = static_cast<fake::VertexBuffer*>(g_BufferManager.vbSlots[m->axesVB.id].vb);
    const BillboardVertex* v = reinterpret_cast<const BillboardVertex*>(vb->bytes.data());
    // The box has edges of 4, so its diagonal is sqrt(48), about 6.93, and a quarter of that is
    // about 1.73. The y line therefore ends near 3.73.
    const float L = std::sqrt(3.0f * 16.0f) / 4.0f;
    EXPECT_FLOAT_EQ(v[4].y, 2.0f + L);
    EXPECT_EQ(v[5].y, 2.0f);
    EXPECT_EQ(v[4].diffuse, 0xFFFFFFFFu);
    // The highlight lies on the same place as the plain line and differs in colour.
    EXPECT_EQ(v[10].y, v[4].y);
    EXPECT_EQ(v[10].diffuse, 0xFFFF00FFu);
    EXPECT_FLOAT_EQ(v[0].x, 1.0f + L);
    EXPECT_EQ(v[0].diffuse, 0xFF00FFFFu);
    EXPECT_FLOAT_EQ(v[2].z, 3.0f + L);

    m->selectedAxis = 3;
    device.draws.clear();
    m->Render(&device);
    // Axis 3 is z, which comes before y in the buffer, so its start is 8 and not 12.
    EXPECT_EQ(device.draws.back().start, 8u);
}

TEST(MeshTransform, AnglesRotationsAndScale) {
    CMesh m;
    // SetAngles and RotateY turn in opposite senses: 90 degrees gives _13 = 1 here and -1 from
    // RotateY below. One cannot replace the other without changing the sign.
    m.SetAngles(0, 90, 0);
    EXPECT_NEAR(m.rotation._11, 0, 1e-6);
    EXPECT_NEAR(m.rotation._13, 1, 1e-6);
    EXPECT_NEAR(m.rotation._31, -1, 1e-6);
    EXPECT_NEAR(m.rotation._33, 0, 1e-6);
    CMesh r;
    r.RotateY(90);
    EXPECT_NEAR(r.rotation._13, -1, 1e-6);
    EXPECT_NEAR(r.rotation._31, 1, 1e-6);

    // A model 4 units tall with its box from y = 1 to 5.
    CMesh s;
    // Built by hand, without a device or Load. The bounds need nothing but the vertex positions
    // and meshCount, which has to be set to match.
    s.meshes.resize(1);
    s.meshes[0].vertices.resize(2);
    const float lo[3] = {-1, 1, -2}, hi[3] = {3, 5, 2};
    std::memcpy(s.meshes[0].vertices[0].position, lo, sizeof(lo));
    std::memcpy(s.meshes[0].vertices[1].position, hi, sizeof(hi));
    s.meshCount = 1;
    ASSERT_EQ(s.ComputeBounds(), S_OK);
    // Half of the 4 units, applied to all three axes so that the proportions stay. The scaled box
    // is measured from its own centre: a height of 2 gives a top of 1, where scaling the raw 5
    // would give 2.5.
    EXPECT_FLOAT_EQ(s.ScaleToSizeY(2.0f), 0.5f);
    EXPECT_EQ(s.scale[0], 0.5f);
    EXPECT_EQ(s.scale[2], 0.5f);
    EXPECT_FLOAT_EQ(s.scaledMax[1], 1.0f);
    EXPECT_FLOAT_EQ(s.scaledMin[0], -1.0f);
    EXPECT_FLOAT_EQ(s.radiusScale, 0.5f);
    // The box centre (1, 3, 0) lands on the position.
    s.SetPosition(10, 20, 30);
    const float c[3] = {1, 3, 0};
    const float x = c[0] * s.world._11 + c[1] * s.world._21 + c[2] * s.world._31 + s.world._41;
    const float y = c[0] * s.world._12 + c[1] * s.world._22 + c[2] * s.world._32 + s.world._42;
    EXPECT_FLOAT_EQ(x, 10.0f);
    EXPECT_FLOAT_EQ(y, 20.0f);

    // World boxes: the part's box, scaled and moved, in the corner order.
    std::vector<float> out(24);
    s.ComputeWorldBoxes(out.data());
    EXPECT_FLOAT_EQ(out[0], 11.0f);  // corner 0: max x
    EXPECT_FLOAT_EQ(out[1], 21.0f);  // max y
    EXPECT_FLOAT_EQ(out[3], 9.0f);   // corner 1: min x
    EXPECT_FLOAT_EQ(out[5], 29.0f);  // min z

    // A flat model keeps its scale when sized on its flat axis.
    CMesh flat;
    flat.meshes.resize(1);
    // A single vertex gives a box of no height, so 2 / 0 has to be avoided. The factor returned is
    // then 1.
    flat.meshes[0].vertices.resize(1);
    flat.meshCount = 1;
    flat.ComputeBounds();
    EXPECT_EQ(flat.ScaleToSizeY(2.0f), 1.0f);
    EXPECT_EQ(flat.scale[1], 1.0f);
    EXPECT_EQ(flat.radiusScale, 1.0f);
}

// ---- Drawn on the real device and read back --------------------------------

#include "engine/MeshManager.h"
#include "tests/common/TestFolder.h"
#include "tests/engine/gl_device.h"

namespace {

struct MeshPixelTest : ::testing::Test {
    gldev::Device gl;
    IDirect3DDevice8* savedBufferDevice = nullptr;
    IDirect3DDevice8* savedTextureDevice = nullptr;
    Plane savedPlanes[6];
    testdir::ScratchFolder scratch;
    std::string dir = scratch.Dir();

    void SetUp() override {
        ASSERT_TRUE(gl.Create());
        savedBufferDevice = g_BufferManager.device;
        savedTextureDevice = g_TextureManager.device;
        std::memcpy(savedPlanes, g_FrustumPlanes, sizeof(savedPlanes));
        // Planes that accept any point, so that no part is lost to culling and the picture depends
        // on the passes alone.
        for (Plane& p : g_FrustumPlanes) p = Plane{0, 0, 0, 1};
        g_BufferManager.SetDevice(gl.dev, gldev::Window());
        g_TextureManager.SetDevice(gl.d3d, gl.dev, D3DFMT_X8R8G8B8, gldev::Window());
    }
    void TearDown() override {
        // Textures are given back while the manager still points at this device, and the device is
        // destroyed last. In another order they would be released after it had gone.
        g_TextureManager.ReleaseAll();
        g_BufferManager.device = savedBufferDevice;
        g_TextureManager.device = savedTextureDevice;
        std::memcpy(g_FrustumPlanes, savedPlanes, sizeof(savedPlanes));
        gl.Destroy();
    }
};

}  // namespace

TEST_F(MeshPixelTest, OpaquePassThenBlendedAlphaTestedPass) {
    ASSERT_TRUE(gldev::WriteBmp(dir + "wall.bmp", 8, 8, 0x00FF00));
    // Alphas a 4-bit alpha format keeps exactly: "glass.tga" may be loaded as DXT3.
    ASSERT_TRUE(gldev::WriteTga(dir + "glass.tga", 8, 8, 0x880000FF));  // half-transparent blue
    // The test uses 100 as the alpha reference: 0x22 is 34 and fails it, while the glass with
    // 0x88, or 136, passes.
    ASSERT_TRUE(gldev::WriteTga(dir + "cut.tga", 8, 8, 0x22FF0000));    // below the alpha reference

    // In the file: the glass in front (z 0.3) before the wall behind it (z
    // 0.6); a nearly clear red square in front of the wall's lower left.
    EmdSource s;
    s.materials = {emdfix::Material("glass.tga"), emdfix::Material("wall.bmp"), emdfix::Material("cut.tga")};
    // If the glass were drawn in file order, its depth would be written first and the wall behind
    // it rejected. The green in the overlap can appear only when the wall is drawn first.
    s.parts.push_back(emdfix::QuadPart("glass", -0.2f, -1, 1, 1, 0.3f, 0));
    s.parts.push_back(emdfix::QuadPart("wall", -1, -1, 0.4f, 1, 0.6f, 1));
    s.parts.push_back(emdfix::QuadPart("cut", -1, -1, -0.6f, -0.6f, 0.1f, 2));
    ASSERT_TRUE(EmdWriteFile((dir + "passes.emd").c_str(), s));

    MeshManager manager;
    manager.SetDevice(gl.dev, gldev::Window());
    g_TextureManager.quiet = 1;  // its own load looks in "Texture\" first
    MeshRef ref = manager.Load("passes.emd", dir.c_str());
    g_TextureManager.quiet = 0;
    CMesh* mesh = manager.GetMesh(ref);
    ASSERT_NE(mesh, nullptr);
    ASSERT_EQ(mesh->meshCount, 3);
    // The textures come from the test's folder instead of "Texture\".
    for (EmdMaterial& m : mesh->materials) std::snprintf(m.texture1.dir, sizeof(m.texture1.dir), "%s", dir.c_str());
    // Loads the textures again, now that the folder is changed. The manager's own load had already
    // tried the folder named in the file.
    mesh->LoadTextures();
    for (const EmdMaterial& m : mesh->materials) ASSERT_TRUE(g_TextureManager.IsLoaded(m.texture1)) << m.texture1.name;
    // The depths run from 0.1 to 0.6 with the centre at 0.35, so placing the centre at 0.5 adds
    // 0.15. The red square ends at 0.25, the glass at 0.45 and the wall at 0.75, all between 0 and
    // 1.
    mesh->SetPosition(0, 0, 0.5f);  // the box is centred on the origin; bring it between the planes
    mesh->alphaRef = 100;

    IDirect3DDevice8* dev = gl.dev;
    D3DXMATRIX view, proj;
    D3DXMatrixIdentity(&view);
    // A view two units wide and high maps x from -1 to 1 straight onto the width of the frame, so
    // the model's coordinates give the sample points directly.
    D3DXMatrixOrthoLH(&proj, 2, 2, 0, 1);
    dev->SetTransform(D3DTS_VIEW, &view);
    dev->SetTransform(D3DTS_PROJECTION, &proj);
    // Without lighting the texture colours reach the frame unchanged, and without face culling the
    // winding of the quads does not matter.
    dev->SetRenderState(D3DRS_LIGHTING, FALSE);
    dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    dev->SetRenderState(D3DRS_ZENABLE, TRUE);
    dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    dev->BeginScene();
    mesh->Render(dev);
    dev->EndScene();
    dev->Present(nullptr, nullptr, nullptr, nullptr);

    gldev::Frame f;
    ASSERT_TRUE(Testing_D3D8_ReadFrame(dev, f.rgba, f.w, f.h));
    Testing_WritePNG(std::string(VD_BUILD_DIR) + "/frames/mesh_passes.png", f.w, f.h, f.rgba.data());
    // The sample points below are pixels of a frame 160 wide. The wall covers x from 0 to 112 and
    // the glass from 64 to 160, so 32, 88 and 136 hit the wall alone, both, and the glass alone.
    ASSERT_EQ(f.w, 160u);
    // The glass has alpha 136 / 255, about 0.533. Over the wall that leaves 255 * 0.467 = 119 of
    // the green and adds 136 of blue; over the black background only the blue remains.
    const struct {
        const char* what;
        UINT x, y;
        int r, g, b;
    } samples[] = {
        {"wall alone", 32, 30, 0, 255, 0},
        {"glass blended over the wall", 88, 30, 0, 119, 136},
        {"glass over the background", 136, 30, 0, 0, 136},
        {"alpha-tested texels leave the wall", 16, 108, 0, 255, 0},
    };
    for (const auto& p : samples)
        EXPECT_TRUE(gldev::Near(f.At(p.x, p.y), p.r, p.g, p.b)) << p.what << " " << gldev::Describe(f.At(p.x, p.y));
    // Three quads of two triangles. The red square counts although the alpha test rejects its
    // texels, because the number is of triangles submitted, not of pixels seen.
    EXPECT_EQ(mesh->drawnTriangles, 6u);

    // The real device must end in the same states that the recording device showed after an alpha
    // pass.
    DWORD v = 0;
    dev->GetRenderState(D3DRS_ALPHABLENDENABLE, &v);
    EXPECT_EQ(v, 0u);
    dev->GetRenderState(D3DRS_ALPHATESTENABLE, &v);
    EXPECT_EQ(v, 0u);
    dev->GetRenderState(D3DRS_SRCBLEND, &v);
    EXPECT_EQ(v, static_cast<DWORD>(D3DBLEND_SRCALPHA));
    dev->GetRenderState(D3DRS_DESTBLEND, &v);
    EXPECT_EQ(v, static_cast<DWORD>(D3DBLEND_ONE));
    // The manager is local to the test, so its meshes are given back here, before TearDown
    // destroys the device.
    manager.ReleaseAll();
}
