/*
 * Reads the binary "emd" model format into an EmdModel, turns it into vertex and index buffer
 * contents, and writes the format back out. EmdRead goes through header, materials, bones and
 * parts with one bounded Cursor, and each part ends in UnifyCorners, which merges the separate
 * position, normal and UV indices into single buffer vertices. Variable-length data lies in flat
 * pools of the part, and records refer to it by first and count. EmdFillVertices and
 * EmdFillIndices rely on the tables UnifyCorners built, so they need a part from a successful
 * EmdRead. For writing, EmdToSource or EmdMakeSimplePart supplies the plain source form that
 * EmdWrite serializes.
 */
#include "engine/EmdFile.h"

#include <cstdio>
#include <cstring>
#include <utility>

#include "platform/win32/FileOpen.h"

namespace {

// Bounded little-endian reader over the file image. Any read past the end
// clears ok and yields zeros, so a parse can check ok once per record.
struct Cursor {
    // Next unread byte. It never passes end, so Left() cannot wrap; code that moves it directly
    // must check the room first.
    const uint8_t* p;
    const uint8_t* end;
    bool ok = true;

    size_t Left() const { return static_cast<size_t>(end - p); }

    // Takes 64 bits so that callers can multiply a 32-bit count by a record size without overflow.
    // Once ok is false it stays false, and every later request fails too.
    bool Need(uint64_t n) {
        if (!ok || n > Left()) {
            ok = false;
            return false;
        }
        return true;
    }
    uint32_t U32() {
        if (!Need(4)) return 0;
        uint32_t v;
        // Copied rather than read through a cast pointer, because strings of any length come
        // before it and leave p unaligned.
        std::memcpy(&v, p, 4);
        p += 4;
        return v;
    }
    float F32() {
        if (!Need(4)) return 0.0f;
        float v;
        std::memcpy(&v, p, 4);
        p += 4;
        return v;
    }
    // When the data runs short, out keeps what it held, so the values mean nothing until ok has
    // been checked.
    void Floats(float* out, int n) {
        if (!Need(4ull * n)) return;
        std::memcpy(out, p, 4ull * n);
        p += 4ull * n;
    }
    // n 32-bit words into out (resized); false when they are not all there.
    bool Words(std::vector<int>& out, uint64_t n) {
        if (!Need(4 * n)) return false;
        out.resize(static_cast<size_t>(n));
        if (n) std::memcpy(out.data(), p, 4 * n);
        p += 4 * n;
        return true;
    }
    // count records of each bytes, without overflowing the product.
    bool NeedArray(uint64_t count, uint64_t each) {
        // Dividing instead of multiplying keeps huge counts exact: with 100 bytes left and records
        // of 32, 100 / 32 is 3, so a count of 4 is refused. A record size of 0 accepts any count.
        if (!ok || (each && count > Left() / each)) {
            ok = false;
            return false;
        }
        return true;
    }
    // A zero-terminated string of at most maxLen characters into out[maxLen+1].
    bool String(char* out, size_t maxLen) {
        if (!ok) return false;
        // The search covers the terminator as well, so a name of exactly maxLen characters still
        // fits, and it never looks past the end of the file image.
        size_t limit = Left() < maxLen + 1 ? Left() : maxLen + 1;
        const void* z = std::memchr(p, 0, limit);
        if (!z) {
            ok = false;  // unterminated, or longer than the field
            return false;
        }
        size_t len = static_cast<const uint8_t*>(z) - p;
        std::memcpy(out, p, len);
        out[len] = 0;
        p += len + 1;
        return true;
    }
};

// The fewest bytes each record can take, to refuse counts that cannot fit
// before anything is allocated for them.
constexpr uint64_t kMinMaterial = 48 + 2;
// The 1 is the terminator of an empty name. A bone adds its value, and a part adds its vertex
// count and group count.
constexpr uint64_t kMinBone = 1 + 4;
constexpr uint64_t kMinPart = 1 + 4 + 4;
// A position, then the influence, normal and channel counts, all of them zero.
constexpr uint64_t kMinVertex = 12 + 4 + 4 + 4;
// An exact size, not a minimum: bone, weight and three floats.
constexpr uint64_t kInfluence = 20;
// Material, face count and UV set count of a group without faces.
constexpr uint64_t kMinGroup = 4 + 4 + 4;

// Looks at the last character of the whole stored name, including an extension if there is one:
// "leafs" counts, "leaf1" does not. An empty name does not count.
bool IsAlphaName(const char* name) {
    size_t n = std::strlen(name);
    if (n == 0) return false;
    char c = name[n - 1];
    return c == 'A' || c == 'a' || c == 's' || c == 'S';
}

// Cuts a name that is too long for cap and still terminates it.
void CopyName(char* dst, size_t cap, const char* src) {
    std::snprintf(dst, cap, "%s", src);
}

// Appends m influences to the part's shared pool and notes where they lie. The range holds an
// index rather than a pointer because the pool moves in memory as it grows. It is filled in even
// when the data is short, so callers check the room beforehand.
void ReadInfluences(Cursor& c, uint32_t m, std::vector<EmdInfluence>& pool, EmdRange& range) {
    range.first = static_cast<uint32_t>(pool.size());
    range.count = m;
    if (!m || !c.Need(kInfluence * m)) return;
    for (uint32_t i = 0; i < m; ++i) {
        EmdInfluence inf;
        inf.bone = static_cast<int>(c.U32());
        inf.weight = c.F32();
        inf.x = c.F32();
        inf.y = c.F32();
        inf.z = c.F32();
        pool.push_back(inf);
    }
}

bool ReadVertex(Cursor& c, EmdMeshPart& part) {
    // The reference stays good for the whole call, since the code below adds to the pools but not
    // to part.vertices.
    EmdVertex& v = part.vertices.emplace_back();
    c.Floats(v.position, 3);
    // This one count serves the vertex and each of its normals, which store no count of their own.
    uint32_t m = c.U32();
    if (!c.Need(kInfluence * m)) return false;
    ReadInfluences(c, m, part.influencePool, v.influences);

    uint32_t k = c.U32();
    // A normal is 12 bytes plus the vertex's m influences: with m = 2 each takes 12 + 40 = 52
    // bytes. Checking them all at once lets the loop copy without further tests.
    if (!c.NeedArray(k, 12 + kInfluence * m)) return false;
    v.normals.first = static_cast<uint32_t>(part.normalPool.size());
    v.normals.count = k;
    for (uint32_t i = 0; i < k; ++i) {
        EmdNormal& n = part.normalPool.emplace_back();
        std::memcpy(n.normal, c.p, 12);  // room checked above
        c.p += 12;
        ReadInfluences(c, m, part.influencePool, n.influences);
    }

    uint32_t j = c.U32();
    // Even an empty channel takes 4 bytes for its pair count, so this bounds the channel count
    // before the pool grows.
    if (!c.NeedArray(j, 4)) return false;
    v.channels.first = static_cast<uint32_t>(part.channelPool.size());
    v.channels.count = j;
    for (uint32_t i = 0; i < j; ++i) {
        uint32_t pairs = c.U32();
        if (!c.NeedArray(pairs, 8)) return false;
        EmdUVChannel& ch = part.channelPool.emplace_back();
        ch.pairs.first = static_cast<uint32_t>(part.uvPool.size());
        ch.pairs.count = pairs;
        // Room for all pairs was checked above, so they are read through a local pointer and the
        // cursor moves once at the end.
        const uint8_t* src = c.p;
        for (uint32_t q = 0; q < pairs; ++q, src += 8) {
            EmdUV uv;
            std::memcpy(&uv, src, 8);
            part.uvPool.push_back(uv);
        }
        c.p = src;
    }
    return c.ok;
}

bool ReadGroup(Cursor& c, EmdMeshPart& part, const std::vector<EmdMaterial>& materials, uint8_t& hasAlpha) {
    EmdFaceGroup g;
    g.material = static_cast<int>(c.U32());
    uint32_t f = c.U32();
    if (!c.ok) return false;
    // -1 means no material. Anything else must name an entry of the list, since the alpha test
    // below indexes it.
    if (g.material < -1 || g.material >= static_cast<int>(materials.size())) return false;
    uint64_t words = 3ull * f;
    // Covers both index lists and the set count that follows: 10 faces give 30 words, so 2 * 4 *
    // 30 + 4 = 244 bytes. The check comes before either list is allocated, and the two Words calls
    // after it cannot fail.
    if (!c.Need(2 * 4 * words + 4)) return false;
    g.faceCount = static_cast<int>(f);
    c.Words(g.vertexIndices, words);
    c.Words(g.normalIndices, words);
    uint32_t sets = c.U32();
    if (!c.ok) return false;
    // The sets of an empty group take no bytes, so their count is bounded here.
    if (words ? !c.NeedArray(sets, 4 * words) : sets > 255) return false;
    g.uvIndexSets.resize(sets);
    for (uint32_t s = 0; s < sets; ++s)
        if (!c.Words(g.uvIndexSets[s], words)) return false;

    // The group's flag is its own, while hasAlpha belongs to the whole model; it is only ever
    // raised here, so one alpha group in any part is enough.
    if (g.material != -1 && IsAlphaName(materials[g.material].texture1.name)) {
        g.alpha = 1;
        hasAlpha = 1;
    }
    part.groups.push_back(std::move(g));
    return true;
}

// Every distinct (normal, uv1, uv2) of a vertex becomes one buffer vertex, in
// order of first use. Corners are chained per vertex while the faces are
// walked, then laid out vertex by vertex, so vertexBase is each vertex's
// first corner. Every index is checked against the list it names on the way.
bool UnifyCorners(EmdMeshPart& part) {
    const size_t vcount = part.vertices.size();
    // Corners in the order they were discovered across all groups. next runs parallel to it and
    // holds the index of the same vertex's following corner, or -1 at the end, so each vertex has
    // a linked list without allocations of its own.
    std::vector<EmdCorner> found;
    std::vector<int> next;
    found.reserve(vcount + vcount / 2);
    next.reserve(vcount + vcount / 2);
    struct Chain {
        int head = -1, tail = -1, count = 0;
    };
    std::vector<Chain> chains(vcount);

    for (EmdFaceGroup& g : part.groups) {
        const size_t n = g.vertexIndices.size();
        g.cornerIndices.resize(n);
        // Null when the group lacks the set. They are read only after the test of channels against
        // sets has shown that the set exists.
        const int* set0 = g.uvIndexSets.size() > 0 ? g.uvIndexSets[0].data() : nullptr;
        const int* set1 = g.uvIndexSets.size() > 1 ? g.uvIndexSets[1].data() : nullptr;
        const uint32_t sets = static_cast<uint32_t>(g.uvIndexSets.size());
        for (size_t i = 0; i < n; ++i) {
            // As an unsigned number a negative index becomes huge, so one comparison refuses both
            // ends. The normal and UV checks below work the same way.
            const uint32_t vi = static_cast<uint32_t>(g.vertexIndices[i]);
            if (vi >= vcount) return false;
            const EmdVertex& v = part.vertices[vi];
            const uint32_t channels = v.channels.count;
            EmdCorner key;
            // Normal and UV indices count within this vertex's own lists, not within the pools of
            // the part.
            key.normal = g.normalIndices[i];
            if (static_cast<uint32_t>(key.normal) >= v.normals.count) return false;
            // A vertex with n channels needs the first n sets, each index inside its channel.
            if (channels > sets) return false;
            const EmdUVChannel* uvc = part.channelPool.data() + v.channels.first;
            // -1 records that the vertex has no such channel; EmdFillVertices then leaves that UV
            // pair at zero.
            key.uv1 = -1;
            key.uv2 = -1;
            if (channels >= 1) {
                key.uv1 = set0[i];
                if (static_cast<uint32_t>(key.uv1) >= uvc[0].pairs.count) return false;
            }
            if (channels >= 2) {
                key.uv2 = set1[i];
                if (static_cast<uint32_t>(key.uv2) >= uvc[1].pairs.count) return false;
            }
            // Further channels are checked but do not tell corners apart, since a MeshVertex has
            // room for only two UV pairs.
            for (uint32_t s = 2; s < channels; ++s)
                if (static_cast<uint32_t>(g.uvIndexSets[s][i]) >= uvc[s].pairs.count) return false;
            Chain& ch = chains[vi];
            // at counts the steps along the chain and so becomes the corner's number within its
            // vertex. If a vertex is met with UV 0, then UV 1, then UV 0 again, and the same
            // normal each time, the numbers are 0, 1, 0.
            int at = 0, e = ch.head;
            for (; e != -1; e = next[e], ++at) {
                const EmdCorner& k = found[e];
                if (k.normal == key.normal && k.uv1 == key.uv1 && k.uv2 == key.uv2) break;
            }
            if (e == -1) {
                int idx = static_cast<int>(found.size());
                found.push_back(key);
                next.push_back(-1);
                // New corners go on the tail. Putting them at the head would reverse the chain,
                // and the numbers already handed out would name the wrong corners.
                if (ch.tail == -1) ch.head = idx;
                else next[ch.tail] = idx;
                ch.tail = idx;
                at = ch.count++;
            }
            // Only the number within the vertex is known yet. The start of the vertex's block
            // depends on how many corners all earlier vertices end up with, so EmdFillIndices adds
            // vertexBase later.
            g.cornerIndices[i] = at;
        }
    }

    // EmdFillIndices writes 16-bit indices, so the number of buffer vertices needs a ceiling.
    if (found.size() > EMD_MAX_BUFFER_VERTICES) return false;
    part.cornerPool.clear();
    part.cornerPool.reserve(found.size());
    part.vertexBase.resize(vcount);
    // Vertices with 2, 0 and 3 corners get the bases 0, 2 and 2, and cornerCount is 5. A vertex
    // that no face uses has no corners and takes no space in the buffer.
    for (size_t vi = 0; vi < vcount; ++vi) {
        EmdVertex& v = part.vertices[vi];
        v.corners.first = static_cast<uint32_t>(part.cornerPool.size());
        v.corners.count = static_cast<uint32_t>(chains[vi].count);
        part.vertexBase[vi] = static_cast<int>(v.corners.first);
        for (int e = chains[vi].head; e != -1; e = next[e]) part.cornerPool.push_back(found[e]);
    }
    part.cornerCount = static_cast<int>(part.cornerPool.size());
    return true;
}

bool ReadPart(Cursor& c, EmdMeshPart& part, const std::vector<EmdMaterial>& materials, uint8_t& hasAlpha) {
    if (!c.String(part.name, EMD_MAX_NAME)) return false;
    uint32_t vcount = c.U32();
    // Both the fixed limit and the bytes left bound the count before memory is reserved for it.
    if (!c.ok || vcount > EMD_MAX_SOURCE_VERTICES || !c.Need(kMinVertex * vcount)) return false;
    part.vertices.reserve(vcount);
    // One normal, channel and UV pair per vertex is only a starting size; the pools grow when a
    // vertex has more.
    part.normalPool.reserve(vcount);
    part.channelPool.reserve(vcount);
    part.uvPool.reserve(vcount);
    for (uint32_t i = 0; i < vcount; ++i)
        if (!ReadVertex(c, part)) return false;

    uint32_t gcount = c.U32();
    if (!c.ok || !c.Need(kMinGroup * gcount)) return false;
    part.groups.reserve(gcount);
    for (uint32_t i = 0; i < gcount; ++i)
        if (!ReadGroup(c, part, materials, hasAlpha)) return false;
    // Comes last because corner numbering needs every vertex and group of the part.
    return UnifyCorners(part);
}

void SetIdentity(D3DXMATRIX& m) {
    std::memset(&m, 0, sizeof(m));
    m._11 = m._22 = m._33 = m._44 = 1.0f;
}

}  // namespace

// EmdRead fills in only a bone's name and value, so after loading these matrices are still
// identity.
EmdBone::EmdBone() {
    for (D3DXMATRIX& m : matrices) SetIdentity(m);
}

HRESULT EmdRead(const void* data, size_t size, EmdModel& out) {
    // The result is emptied first and filled from a local model only at the very end, so a failed
    // read leaves an empty model, never half of one.
    out = EmdModel{};
    // The header is 10 bytes: "emd" with its terminating zero, a 16-bit version, a 16-bit material
    // count and two bytes that are skipped.
    if (!data || size < 10) return E_FAIL;
    Cursor c{static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size};
    if (std::memcmp(c.p, "emd", 4) != 0) return E_FAIL;
    uint16_t version, materialCount;
    std::memcpy(&version, c.p + 4, 2);
    std::memcpy(&materialCount, c.p + 6, 2);
    if (version != EMD_VERSION) return E_FAIL;
    c.p += 10;

    EmdModel model;
    // Refuses a count the file cannot hold before the materials are allocated. The bone and part
    // counts below are treated alike.
    if (!c.Need(kMinMaterial * materialCount)) return E_FAIL;
    model.materials.resize(materialCount);
    for (EmdMaterial& m : model.materials) {
        float ambient[3], diffuse[3], specular[3];
        c.Floats(ambient, 3);
        c.Floats(diffuse, 3);
        c.Floats(specular, 3);
        // Kept apart from material.Power, which is set to a fixed 50 below, so that EmdToSource
        // can write the file's own value back.
        m.filePower = c.F32();
        m.mirrorU = static_cast<int>(c.U32());
        m.mirrorV = static_cast<int>(c.U32());
        if (!c.String(m.texture1.name, EMD_MAX_TEXTURE_NAME)) return E_FAIL;
        if (!c.String(m.texture2.name, EMD_MAX_TEXTURE_NAME)) return E_FAIL;
        // The file stores only texture names; the directory is the same for all of them.
        CopyName(m.texture1.dir, sizeof(m.texture1.dir), "Texture\\");
        CopyName(m.texture2.dir, sizeof(m.texture2.dir), "Texture\\");
        m.material.Ambient = {ambient[0], ambient[1], ambient[2], 1.0f};
        m.material.Diffuse = {diffuse[0], diffuse[1], diffuse[2], 1.0f};
        m.material.Specular = {specular[0], specular[1], specular[2], 1.0f};
        m.material.Emissive = {0.0f, 0.0f, 0.0f, 0.0f};
        m.material.Power = 50.0f;
    }

    uint32_t boneCount = c.U32();
    if (!c.Need(kMinBone * boneCount)) return E_FAIL;
    model.bones.resize(boneCount);
    for (EmdBone& b : model.bones) {
        if (!c.String(b.name, EMD_MAX_NAME)) return E_FAIL;
        b.value = c.U32();
    }

    model.fileMeshCount = c.U32();
    if (!c.ok) return E_FAIL;
    // Meshes beyond the limit are left unread, while fileMeshCount still tells how many the file
    // announced. Bytes after the last part read are not looked at.
    uint32_t parts = model.fileMeshCount < EMD_MAX_PARTS ? model.fileMeshCount : EMD_MAX_PARTS;
    if (!c.Need(kMinPart * parts)) return E_FAIL;
    model.parts.resize(parts);
    for (EmdMeshPart& part : model.parts)
        if (!ReadPart(c, part, model.materials, model.hasAlpha)) return E_FAIL;
    if (!c.ok) return E_FAIL;

    out = std::move(model);
    return S_OK;
}

// out must have room for part.cornerCount vertices. Walking vertices and their corners in the
// order UnifyCorners laid them out puts corner i of a vertex at its vertexBase + i, which is the
// place EmdFillIndices computes.
void EmdFillVertices(const EmdMeshPart& part, MeshVertex* out) {
    for (const EmdVertex& v : part.vertices) {
        const EmdNormal* normals = part.normalPool.data() + v.normals.first;
        const EmdUVChannel* channels = part.channelPool.data() + v.channels.first;
        for (uint32_t i = 0; i < v.corners.count; ++i) {
            const EmdCorner& k = part.cornerPool[v.corners.first + i];
            MeshVertex& mv = *out++;
            mv.x = v.position[0];
            mv.y = v.position[1];
            mv.z = v.position[2];
            const float* n = normals[k.normal].normal;
            mv.nx = n[0];
            mv.ny = n[1];
            mv.nz = n[2];
            mv.diffuse = 0xFFFFFFFFu;
            mv.u1 = mv.v1 = mv.u2 = mv.v2 = 0.0f;
            if (k.uv1 >= 0) {
                // The corner's index is relative to its channel: with pairs.first 40 and uv1 2 the
                // pair is uvPool[42].
                const EmdUV& t = part.uvPool[channels[0].pairs.first + k.uv1];
                mv.u1 = t.u;
                mv.v1 = t.v;
            }
            if (k.uv2 >= 0) {
                const EmdUV& t = part.uvPool[channels[1].pairs.first + k.uv2];
                mv.u2 = t.u;
                mv.v2 = t.v;
            }
        }
    }
}

// out must have room for three indices per face. A face corner with vertexBase 12 and corner
// number 1 becomes index 13.
void EmdFillIndices(const EmdMeshPart& part, const EmdFaceGroup& group, uint16_t* out) {
    const size_t words = group.vertexIndices.size();
    for (size_t i = 0; i < words; ++i)
        out[i] = static_cast<uint16_t>(part.vertexBase[group.vertexIndices[i]] + group.cornerIndices[i]);
}

// ---- Writing -------------------------------------------------------------

namespace {

// Appends to a vector owned by the caller, which must outlive this object. Values go out in the
// machine's byte order, as Cursor reads them.
struct Out {
    std::vector<uint8_t>& b;
    void Bytes(const void* p, size_t n) {
        const uint8_t* s = static_cast<const uint8_t*>(p);
        b.insert(b.end(), s, s + n);
    }
    void U32(uint32_t v) { Bytes(&v, 4); }
    void U16(uint16_t v) { Bytes(&v, 2); }
    void F32(float v) { Bytes(&v, 4); }
    // The extra byte is the terminating zero that Cursor::String looks for.
    void Str(const std::string& s) { Bytes(s.c_str(), s.size() + 1); }
    void Influence(const EmdSourceInfluence& i) {
        U32(i.bone);
        F32(i.weight);
        F32(i.x);
        F32(i.y);
        F32(i.z);
    }
};

}  // namespace

// Checks nothing, so the source has to keep the format's rules itself: at most 65535 materials,
// since their count is stored in 16 bits, and names and indices within the limits EmdRead
// enforces.
std::vector<uint8_t> EmdWrite(const EmdSource& src) {
    std::vector<uint8_t> bytes;
    Out o{bytes};
    o.Bytes("emd", 4);
    o.U16(EMD_VERSION);
    o.U16(static_cast<uint16_t>(src.materials.size()));
    // The two header bytes that EmdRead skips.
    o.U16(0);
    for (const EmdSourceMaterial& m : src.materials) {
        for (float f : m.ambient) o.F32(f);
        for (float f : m.diffuse) o.F32(f);
        for (float f : m.specular) o.F32(f);
        o.F32(m.power);
        o.U32(static_cast<uint32_t>(m.mirrorU));
        o.U32(static_cast<uint32_t>(m.mirrorV));
        o.Str(m.texture1);
        o.Str(m.texture2);
    }
    o.U32(static_cast<uint32_t>(src.bones.size()));
    for (const EmdSourceBone& b : src.bones) {
        o.Str(b.name);
        o.U32(b.value);
    }
    o.U32(static_cast<uint32_t>(src.parts.size()));
    for (const EmdSourcePart& p : src.parts) {
        o.Str(p.name);
        o.U32(static_cast<uint32_t>(p.vertices.size()));
        for (const EmdSourceVertex& v : p.vertices) {
            for (float f : v.pos) o.F32(f);
            o.U32(static_cast<uint32_t>(v.influences.size()));
            for (const EmdSourceInfluence& i : v.influences) o.Influence(i);
            o.U32(static_cast<uint32_t>(v.normals.size()));
            for (const EmdSourceNormal& n : v.normals) {
                for (float f : n.n) o.F32(f);
                // No count is written for these. The reader takes the vertex's count, so each
                // normal must have as many influences as its vertex, or everything after it is
                // read from the wrong place.
                for (const EmdSourceInfluence& i : n.influences) o.Influence(i);
            }
            o.U32(static_cast<uint32_t>(v.channels.size()));
            for (const std::vector<EmdSourceUV>& ch : v.channels) {
                o.U32(static_cast<uint32_t>(ch.size()));
                for (const EmdSourceUV& uv : ch) {
                    o.F32(uv.u);
                    o.F32(uv.v);
                }
            }
        }
        o.U32(static_cast<uint32_t>(p.groups.size()));
        for (const EmdSourceGroup& g : p.groups) {
            // A material of -1 is stored as 0xFFFFFFFF and turns back into -1 when read.
            o.U32(static_cast<uint32_t>(g.material));
            // Only the face count is stored, so the vertex list must be a multiple of three long,
            // and the normal list and each UV set must match its length: 12 vertex indices mean 4
            // faces and 12 entries in every list.
            o.U32(static_cast<uint32_t>(g.vertexIndices.size() / 3));
            o.Bytes(g.vertexIndices.data(), 4 * g.vertexIndices.size());
            o.Bytes(g.normalIndices.data(), 4 * g.normalIndices.size());
            o.U32(static_cast<uint32_t>(g.uvIndexSets.size()));
            for (const std::vector<uint32_t>& set : g.uvIndexSets) o.Bytes(set.data(), 4 * set.size());
        }
    }
    return bytes;
}

bool EmdWriteFile(const char* path, const EmdSource& source) {
    std::vector<uint8_t> bytes = EmdWrite(source);
    return Win32_ReplaceFileBytes(path, bytes.data(), bytes.size());
}

// Keeps only what the format stores. Corners, vertex bases, alpha flags and bone matrices are
// dropped, because EmdRead derives or resets them on loading. Meshes that EmdRead left unread are
// not in the result.
EmdSource EmdToSource(const EmdModel& model) {
    EmdSource src;
    for (const EmdMaterial& m : model.materials) {
        EmdSourceMaterial s;
        const D3DCOLORVALUE* cols[3] = {&m.material.Ambient, &m.material.Diffuse, &m.material.Specular};
        float* dst[3] = {s.ambient, s.diffuse, s.specular};
        for (int i = 0; i < 3; ++i) {
            dst[i][0] = cols[i]->r;
            dst[i][1] = cols[i]->g;
            dst[i][2] = cols[i]->b;
        }
        // The value from the file, not the fixed power used for drawing.
        s.power = m.filePower;
        s.mirrorU = m.mirrorU;
        s.mirrorV = m.mirrorV;
        s.texture1 = m.texture1.name;
        s.texture2 = m.texture2.name;
        src.materials.push_back(std::move(s));
    }
    for (const EmdBone& b : model.bones) src.bones.push_back({b.name, b.value});

    // Copies a range of the pool into a list of its own, since source records own their
    // influences. It serves vertices and normals alike.
    auto influences = [](std::span<const EmdInfluence> in) {
        std::vector<EmdSourceInfluence> out;
        for (const EmdInfluence& i : in) out.push_back({static_cast<uint32_t>(i.bone), i.weight, i.x, i.y, i.z});
        return out;
    };
    for (const EmdMeshPart& p : model.parts) {
        EmdSourcePart sp;
        sp.name = p.name;
        for (const EmdVertex& v : p.vertices) {
            EmdSourceVertex sv;
            std::memcpy(sv.pos, v.position, sizeof(sv.pos));
            sv.influences = influences(p.Influences(v));
            for (const EmdNormal& n : p.Normals(v)) {
                EmdSourceNormal sn;
                std::memcpy(sn.n, n.normal, sizeof(sn.n));
                sn.influences = influences(p.Influences(n));
                sv.normals.push_back(std::move(sn));
            }
            for (const EmdUVChannel& ch : p.Channels(v)) {
                std::vector<EmdSourceUV> pairs;
                for (const EmdUV& uv : p.Pairs(ch)) pairs.push_back({uv.u, uv.v});
                sv.channels.push_back(std::move(pairs));
            }
            sp.vertices.push_back(std::move(sv));
        }
        for (const EmdFaceGroup& g : p.groups) {
            EmdSourceGroup sg;
            sg.material = g.material;
            sg.vertexIndices.assign(g.vertexIndices.begin(), g.vertexIndices.end());
            sg.normalIndices.assign(g.normalIndices.begin(), g.normalIndices.end());
            for (const std::vector<int>& set : g.uvIndexSets) sg.uvIndexSets.emplace_back(set.begin(), set.end());
            sp.groups.push_back(std::move(sg));
        }
        src.parts.push_back(std::move(sp));
    }
    return src;
}

// Builds a part in which each vertex has one normal and one channel with a single UV pair.
// indexCount must be a multiple of three, and a null name becomes an empty one. No influences are
// added.
EmdSourcePart EmdMakeSimplePart(const char* name, const EmdSimpleVertex* vertices, size_t vertexCount,
                                const uint32_t* indices, size_t indexCount, int material) {
    EmdSourcePart part;
    part.name = name ? name : "";
    part.vertices.resize(vertexCount);
    for (size_t i = 0; i < vertexCount; ++i) {
        EmdSourceVertex& v = part.vertices[i];
        std::memcpy(v.pos, vertices[i].pos, sizeof(v.pos));
        EmdSourceNormal n;
        std::memcpy(n.n, vertices[i].normal, sizeof(n.n));
        v.normals.push_back(n);
        v.channels.push_back({{vertices[i].u, vertices[i].v}});
    }
    EmdSourceGroup g;
    g.material = material;
    g.vertexIndices.assign(indices, indices + indexCount);
    // Each vertex has just one normal and one UV pair, so every index into them is 0. A quad of 4
    // vertices and 6 indices gets six zeros in both lists, and reading it back gives 4 corners,
    // one per vertex.
    g.normalIndices.assign(indexCount, 0);
    // The round brackets matter: they make indexCount zeros, while braces would make a list of the
    // two numbers.
    g.uvIndexSets.push_back(std::vector<uint32_t>(indexCount, 0));
    part.groups.push_back(std::move(g));
    return part;
}
