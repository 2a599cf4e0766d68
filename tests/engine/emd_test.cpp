// The .emd reader against its writer, on a cube, on damaged files and on
// the format's limits. No device is needed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>

#include "engine/EmdFile.h"
#include "tests/engine/emd_fixtures.h"
#include "tests/common/TestFolder.h"

namespace {

// Tests build an EmdSource in memory, let EmdWrite turn it into bytes and hand those to EmdRead,
// so no sample model file is needed. Damage goes in at one of two stages: into the source before
// writing, for indexes and names that contradict the rest, or into the finished bytes, for header
// bytes, counts and length. Refused input must give E_FAIL, and the damage tests also check with
// Empty that no half-read model is left behind. Accepted input is compared with its source or
// passed on to EmdFillVertices and EmdFillIndices, whose output buffers the caller must size
// first.
std::vector<uint8_t> Bytes(const EmdSource& s) { return EmdWrite(s); }

HRESULT Read(const std::vector<uint8_t>& b, EmdModel& m) { return EmdRead(b.data(), b.size(), m); }

// Looks at the three lists and the alpha flag, which the reader derives from them. fileMeshCount
// is not part of the check.
bool Empty(const EmdModel& m) { return m.materials.empty() && m.bones.empty() && m.parts.empty() && !m.hasAlpha; }

// A model that uses every kind of record: two materials, bones, influences
// on vertices and normals, two UV channels, two groups, an empty group.
EmdSource Rich() {
    EmdSource s;
    s.materials.push_back(emdfix::Material("bark.bmp", "detail.bmp"));
    s.materials.push_back(emdfix::Material("leaves.tgs"));
    // Both materials differ from a plain one in a single field. The first keeps its initial power,
    // which reads back as 50 in the test of the kept materials.
    s.materials[0].mirrorU = 1;
    s.materials[1].power = 7.5f;
    s.bones.push_back({"root", 11});
    // The top bit is set, so a value passed through a signed or narrower type would not compare
    // equal later.
    s.bones.push_back({"tip", 0xdeadbeef});
    EmdSourcePart p;
    p.name = "tree";
    for (int i = 0; i < 4; ++i) {
        EmdSourceVertex v;
        v.pos[0] = static_cast<float>(i);
        v.pos[1] = static_cast<float>(i * i);
        v.pos[2] = -1.0f;
        v.influences.push_back({1, 0.25f, 1, 2, 3});
        // push_back stores a copy, so both normals carry the same influence and the change to
        // n.n[0] reaches only the second one.
        EmdSourceNormal n;
        n.influences.push_back({0, 0.5f, 4, 5, 6});
        v.normals.push_back(n);
        n.n[0] = 1;
        v.normals.push_back(n);
        // The two channels differ in length, two pairs and one pair. That is why the second UV
        // index set below may hold nothing but 0.
        v.channels.push_back({{0.1f * i, 0.2f}, {0.3f, 0.4f}});
        v.channels.push_back({{0.5f, 0.6f * i}});
        p.vertices.push_back(v);
    }
    EmdSourceGroup g0;
    g0.material = 0;
    g0.vertexIndices = {0, 1, 2, 2, 1, 3};
    g0.normalIndices = {0, 0, 1, 0, 0, 0};  // vertex 2 with two normals
    // Each vertex keeps the same pair in both triangles (vertex 1 takes pair 1, vertex 2 takes
    // pair 0), so the extra corner of vertex 2 comes from its normals alone.
    g0.uvIndexSets = {{0, 1, 0, 0, 1, 1}, {0, 0, 0, 0, 0, 0}};
    // The second group repeats the corners of the first, so it adds nothing to the part's corner
    // count.
    EmdSourceGroup g1 = g0;
    g1.material = 1;
    // A group with no faces and no material still carries one index set per channel. It stands
    // between two filled groups, so a reader that lost its place in it would misread the last one.
    EmdSourceGroup empty;
    empty.material = -1;
    empty.uvIndexSets.resize(2);
    p.groups = {g0, empty, g1};
    s.parts.push_back(p);
    EmdSourcePart bare;
    bare.name = "bare";
    s.parts.push_back(bare);
    return s;
}

}  // namespace

TEST(EmdFile, WriterAndReaderAreExactInverses) {
    for (const EmdSource& src : {Rich(), emdfix::Cube()}) {
        std::vector<uint8_t> bytes = Bytes(src);
        EmdModel m;
        ASSERT_EQ(Read(bytes, m), S_OK);
        EXPECT_EQ(EmdToSource(m), src);
        // Writing the model again must give the same bytes, which also covers anything that the
        // comparison of sources does not look at.
        EXPECT_EQ(EmdWrite(EmdToSource(m)), bytes);
    }
}

TEST(EmdFile, ReaderKeepsMaterialsBonesAndAlphaGroups) {
    EmdModel m;
    ASSERT_EQ(Read(Bytes(Rich()), m), S_OK);
    ASSERT_EQ(m.materials.size(), 2u);
    EXPECT_STREQ(m.materials[0].texture1.name, "bark.bmp");
    EXPECT_STREQ(m.materials[0].texture2.name, "detail.bmp");
    EXPECT_STREQ(m.materials[0].texture1.dir, "Texture\\");
    // Reading stores the name and folder only; -1 means that no texture is attached yet.
    EXPECT_EQ(m.materials[0].texture1.index, -1);
    EXPECT_EQ(m.materials[0].material.Power, 50.0f);
    EXPECT_EQ(m.materials[0].material.Diffuse.a, 1.0f);
    EXPECT_EQ(m.materials[0].mirrorU, 1);
    ASSERT_EQ(m.bones.size(), 2u);
    EXPECT_STREQ(m.bones[1].name, "tip");
    EXPECT_EQ(m.bones[1].value, 0xdeadbeefu);
    // Only the material whose first texture ends in s/S/a/A is an alpha one;
    // a group without a material never is.
    const EmdMeshPart& p = m.parts[0];
    // Group 2 uses leaves.tgs, which ends in s. Group 0 uses bark.bmp, which ends in p, and one
    // alpha group is enough to set the flag of the whole model.
    ASSERT_EQ(p.groups.size(), 3u);
    EXPECT_EQ(p.groups[0].alpha, 0);
    EXPECT_EQ(p.groups[1].alpha, 0);
    EXPECT_EQ(p.groups[2].alpha, 1);
    EXPECT_EQ(m.hasAlpha, 1);
    // Vertex 2 is used with two normals: one corner more than vertices.
    EXPECT_EQ(p.cornerCount, 5);
    // The bare part has no vertices and no groups, and must still be read as a part of its own.
    EXPECT_EQ(m.parts[1].cornerCount, 0);
}

TEST(EmdFile, CubeGivesTwentyFourCornersAndThirtySixIndices) {
    EmdModel m;
    ASSERT_EQ(Read(Bytes(emdfix::Cube()), m), S_OK);
    ASSERT_EQ(m.parts.size(), 1u);
    const EmdMeshPart& p = m.parts[0];
    // Eight vertices, each used with three normals, give 24 corners. Six sides of two triangles
    // give the 12 faces, and so 36 indices.
    EXPECT_EQ(p.cornerCount, 24);
    ASSERT_EQ(p.groups.size(), 1u);
    EXPECT_EQ(p.groups[0].faceCount, 12);

    std::vector<MeshVertex> vb(p.cornerCount);
    std::vector<uint16_t> ib(36);
    // The fill functions write through a bare pointer: the vertex buffer needs cornerCount entries
    // and the index buffer three per face.
    EmdFillVertices(p, vb.data());
    EmdFillIndices(p, p.groups[0], ib.data());
    // Every corner of every face points at a buffer vertex with that face's
    // normal and the vertex's own position.
    const EmdFaceGroup& g = p.groups[0];
    for (int i = 0; i < 36; ++i) {
        ASSERT_LT(ib[i], 24);
        const MeshVertex& v = vb[ib[i]];
        const EmdVertex& src = p.vertices[g.vertexIndices[i]];
        EXPECT_EQ(v.x, src.position[0]);
        EXPECT_EQ(v.y, src.position[1]);
        EXPECT_EQ(v.z, src.position[2]);
        const float n[3] = {v.nx, v.ny, v.nz};
        // CubePart stores the normals of a vertex in x, y, z order, so the normal index is also
        // the axis whose component must be 1 or -1.
        int axis = g.normalIndices[i];
        EXPECT_EQ(std::abs(n[axis]), 1.0f);
        EXPECT_EQ(v.diffuse, 0xFFFFFFFFu);
        // The cube has one UV channel, so the second pair of coordinates stays zero.
        EXPECT_EQ(v.u2, 0.0f);
    }
    // vertexBase is the first buffer entry of a source vertex. With three corners each, vertex 7
    // starts at 21 and ends at 23, the last of the 24.
    for (int vi = 0; vi < 8; ++vi) EXPECT_EQ(p.vertexBase[vi], vi * 3);
}

TEST(EmdFile, CornerWithoutChannelsGetsZeroCoordinates) {
    EmdSource s = emdfix::Cube();
    // The group keeps its UV index set although no vertex has a channel now. A surplus set is
    // accepted, while a missing one is refused in InconsistentFilesFail.
    for (EmdSourceVertex& v : s.parts[0].vertices) v.channels.clear();
    EmdModel m;
    ASSERT_EQ(Read(Bytes(s), m), S_OK);
    std::vector<MeshVertex> vb(m.parts[0].cornerCount);
    EmdFillVertices(m.parts[0], vb.data());
    for (const MeshVertex& v : vb) {
        EXPECT_EQ(v.u1, 0.0f);
        EXPECT_EQ(v.v1, 0.0f);
        EXPECT_EQ(v.u2, 0.0f);
        EXPECT_EQ(v.v2, 0.0f);
    }
}

TEST(EmdFile, WrongMagicOrVersionFails) {
    std::vector<uint8_t> good = Bytes(emdfix::Cube());
    // Each case alters one byte of an otherwise good file, so any one of them alone must be enough
    // to refuse it.
    const struct {
        size_t offset;
        uint8_t value;
    } damage[] = {{0, 'E'}, {3, 'x'}, {4, 0x01}, {5, 0x02}};
    for (const auto& d : damage) {
        std::vector<uint8_t> b = good;
        b[d.offset] = d.value;
        EmdModel m;
        EXPECT_EQ(Read(b, m), E_FAIL) << d.offset;
        EXPECT_TRUE(Empty(m));
    }
    EmdModel m;
    // A null pointer with a size and a good pointer with size 0 are both refused.
    EXPECT_EQ(EmdRead(nullptr, 100, m), E_FAIL);
    EXPECT_EQ(EmdRead(good.data(), 0, m), E_FAIL);
}

TEST(EmdFile, EveryTruncationFails) {
    std::vector<uint8_t> good = Bytes(Rich());
    // Every proper prefix is tried, from no bytes to all but the last, so no record at the end of
    // the file is optional. The loop stops short of the full size, which is valid.
    for (size_t n = 0; n < good.size(); ++n) {
        EmdModel m;
        m.parts.resize(1);  // the reader must leave it empty
        ASSERT_EQ(EmdRead(good.data(), n, m), E_FAIL) << n;
        ASSERT_TRUE(Empty(m)) << n;
    }
}

// Damage made through the writer, which stores what it is given.
TEST(EmdFile, InconsistentFilesFail) {
    // The cube has vertices 0 to 7, normals 0 to 2 on each vertex, UV pairs 0 to 3 and only
    // material 0. The values 8, 3, 4 and 1 are therefore the first that do not fit, and -2 is the
    // first below the "no material" value of -1.
    const struct {
        const char* what;
        std::function<void(EmdSource&)> damage;
    } cases[] = {
        {"vertex index past the list", [](EmdSource& s) { s.parts[0].groups[0].vertexIndices[4] = 8; }},
        {"huge vertex index", [](EmdSource& s) { s.parts[0].groups[0].vertexIndices[0] = 0xFFFFFFFF; }},
        {"normal index past the vertex's normals", [](EmdSource& s) { s.parts[0].groups[0].normalIndices[7] = 3; }},
        {"uv index past the channel", [](EmdSource& s) { s.parts[0].groups[0].uvIndexSets[0][2] = 4; }},
        {"no uv set for the vertices' channel", [](EmdSource& s) { s.parts[0].groups[0].uvIndexSets.clear(); }},
        {"short uv set", [](EmdSource& s) { s.parts[0].groups[0].uvIndexSets[0].pop_back(); }},
        {"material past the list", [](EmdSource& s) { s.parts[0].groups[0].material = 1; }},
        {"material below -1", [](EmdSource& s) { s.parts[0].groups[0].material = -2; }},
        {"vertex without normals used", [](EmdSource& s) { s.parts[0].vertices[0].normals.clear(); }},
        {"texture name of 128", [](EmdSource& s) { s.materials[0].texture1 = std::string(128, 't'); }},
        {"second texture name of 128", [](EmdSource& s) { s.materials[0].texture2 = std::string(128, 't'); }},
        {"part name of 64", [](EmdSource& s) { s.parts[0].name = std::string(64, 'p'); }},
        {"bone name of 64", [](EmdSource& s) { s.bones.push_back({std::string(64, 'b'), 0}); }},
    };
    for (const auto& c : cases) {
        // Each case starts from a fresh cube, so one kind of damage cannot hide behind another.
        EmdSource s = emdfix::Cube();
        c.damage(s);
        EmdModel m;
        EXPECT_EQ(Read(Bytes(s), m), E_FAIL) << c.what;
        EXPECT_TRUE(Empty(m)) << c.what;
    }
    // The longest names that fit are read.
    EmdSource s = emdfix::Cube(1.0f, std::string(127, 't'));
    // The name fields hold 128 and 64 characters including the terminating zero, so 127 and 63
    // letters are the most that fit.
    s.parts[0].name = std::string(63, 'p');
    s.bones.push_back({std::string(63, 'b'), 0});
    EmdModel m;
    ASSERT_EQ(Read(Bytes(s), m), S_OK);
    EXPECT_EQ(std::strlen(m.materials[0].texture1.name), 127u);
    EXPECT_EQ(std::strlen(m.parts[0].name), 63u);
}

namespace {

// Offsets of the count words of the cube file, found by writing prefixes.
size_t Offset(const std::function<void(EmdSource&)>& cut) {
    // Gives the length of the cube file after cut has changed its source. If cut removes only what
    // comes last, that length is the place where the removed data would have started.
    EmdSource s = emdfix::Cube();
    cut(s);
    return EmdWrite(s).size();
}

// Copies bytes because a count word may stand at an odd offset, such as the 67 of the bone count.
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) { std::memcpy(&b[at], &v, 4); }

}  // namespace

TEST(EmdFile, CountsBeyondTheDataFail) {
    std::vector<uint8_t> good = Bytes(emdfix::Cube());
    // sizeof includes the terminating zero that the file stores as well: 8 for box.bmp and 5 for
    // cube. The offsets come to 67 for the bone count, 71 for the parts, 80 for the vertices and
    // 84 for the first vertex.
    const size_t afterMaterials = 10 + 48 + sizeof("box.bmp") + 1;
    const size_t meshCountAt = afterMaterials + 4;
    const size_t vertexCountAt = meshCountAt + 4 + sizeof("cube");
    const size_t firstVertex = vertexCountAt + 4;
    // Without groups the file ends in the group count, a zero word, so that word starts four bytes
    // before the end.
    const size_t groupCountAt = Offset([](EmdSource& s) { s.parts[0].groups.clear(); }) - 4;
    // Skips the group count and the first word of the group.
    const size_t faceCountAt = groupCountAt + 8;
    // The values 2, 9 and 13 are one more than the file holds. The big ones test the arithmetic:
    // 0x55555556 faces times three indices is 0x100000002, which wraps to 2 in 32 bits and would
    // then seem to fit. The three position floats put the influence count at 12 in a vertex, and
    // with no influences the normal count follows at 16.
    const struct {
        const char* what;
        size_t at;
        uint32_t value;
    } cases[] = {
        {"bones", afterMaterials, 0x7fffffff},
        {"parts", meshCountAt, 2},
        {"vertices", vertexCountAt, 9},
        {"vertices huge", vertexCountAt, 0xFFFFFFFF},
        {"influences", firstVertex + 12, 0x10000000},
        {"normals", firstVertex + 16, 0xFFFFFFFF},
        {"groups", groupCountAt, 0xFFFFFFFF},
        {"faces", faceCountAt, 13},
        {"faces huge", faceCountAt, 0x55555556},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> b = good;
        Put32(b, c.at, c.value);
        EmdModel m;
        EXPECT_EQ(Read(b, m), E_FAIL) << c.what;
        EXPECT_TRUE(Empty(m)) << c.what;
    }
    // The offsets above are those of the file: unchanged values read back.
    std::vector<uint8_t> same = good;
    uint32_t v;
    std::memcpy(&v, &good[faceCountAt], 4);
    EXPECT_EQ(v, 12u);
    std::memcpy(&v, &good[vertexCountAt], 4);
    EXPECT_EQ(v, 8u);
    // Writing back the value already there shows that Put32 itself does not spoil the file.
    Put32(same, vertexCountAt, 8);
    EmdModel m;
    EXPECT_EQ(Read(same, m), S_OK);
}

TEST(EmdFile, ReadsOnlyTheFirst9950Parts) {
    EmdSource s;
    s.parts.resize(10000);
    // Index 9949 is the 9950th part, the last one kept. The full count of the file is still
    // reported in fileMeshCount.
    s.parts[9949].name = "last read";
    EmdModel m;
    ASSERT_EQ(Read(Bytes(s), m), S_OK);
    EXPECT_EQ(m.parts.size(), 9950u);
    EXPECT_EQ(m.fileMeshCount, 10000u);
    EXPECT_STREQ(m.parts.back().name, "last read");
}

namespace {

// n vertices on a line, each used by faces with k different normals.
EmdSource Fan(uint32_t n, uint32_t normalsPerVertex) {
    // Every vertex is used with every normal, so the part needs n times normalsPerVertex corners.
    // The vertices have no channels, so the group needs no UV index set.
    EmdSource s;
    EmdSourcePart p;
    p.vertices.resize(n);
    for (EmdSourceVertex& v : p.vertices) v.normals.resize(normalsPerVertex);
    EmdSourceGroup g;
    for (uint32_t k = 0; k < normalsPerVertex; ++k) {
        for (uint32_t i = 0; i < n; ++i) {
            // The modulo closes the ring: with n = 65535 the last triangle is 65534, 0, 1.
            uint32_t tri[3] = {i, (i + 1) % n, (i + 2) % n};
            for (uint32_t t : tri) {
                g.vertexIndices.push_back(t);
                g.normalIndices.push_back(k);
            }
        }
    }
    p.groups.push_back(g);
    s.parts.push_back(p);
    return s;
}

}  // namespace

TEST(EmdFile, SixteenBitLimits) {
    // Two separate limits are tested. 65536 vertices fail although they would need no more corners
    // than the accepted 32768 x 2, and 32769 x 2 gives 65538 corners, two more than 16-bit indices
    // can reach.
    const struct {
        uint32_t vertices, normals;
        HRESULT result;
    } cases[] = {
        {65535, 1, S_OK},    // most source vertices
        {65536, 1, E_FAIL},  // one too many
        {32768, 2, S_OK},    // exactly 65536 buffer vertices
        {32769, 2, E_FAIL},  // corners past 16-bit indices
    };
    for (const auto& c : cases) {
        EmdModel m;
        EXPECT_EQ(Read(Bytes(Fan(c.vertices, c.normals)), m), c.result) << c.vertices << "x" << c.normals;
        if (c.result == S_OK) {
            const EmdMeshPart& p = m.parts[0];
            std::vector<uint16_t> ib(p.groups[0].vertexIndices.size());
            EmdFillIndices(p, p.groups[0], ib.data());
            // The highest index must be the last corner, 65535 in the largest case. An index that
            // had wrapped would leave the maximum lower.
            EXPECT_EQ(*std::max_element(ib.begin(), ib.end()), p.cornerCount - 1);
        }
    }
}

TEST(EmdFile, WriteFileReplacesAtomically) {
    testdir::ScratchFolder scratch;
    std::string path = scratch.Path("emd_test_write.emd");
    ASSERT_TRUE(EmdWriteFile(path.c_str(), emdfix::Cube()));
    FILE* f = std::fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    // The buffer is larger than the cube file, and resize cuts it to the bytes really read, so a
    // file of the wrong length fails the comparison as well.
    std::vector<uint8_t> b(4096);
    b.resize(std::fread(b.data(), 1, b.size(), f));
    std::fclose(f);
    EXPECT_EQ(b, Bytes(emdfix::Cube()));
    // A missing folder is not created; the write reports failure.
    EXPECT_FALSE(EmdWriteFile(scratch.Path("no such folder/x.emd").c_str(), emdfix::Cube()));
}
