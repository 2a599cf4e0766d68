/*
 * Builds a box of 36 vertices, fills a table of six-texture sets from a text file, and draws one
 * chosen set with the camera's translation taken out of the view. CreateGeometry has to come
 * before SetBrightness or Render can do anything, and LoadSets before LoadTextures, which walks
 * the table it built. Replacing the table releases the old textures first. The destructor frees
 * only the table, so ReleaseTextures and ReleaseGeometry are to be called before it.
 */
#include "engine/SkyBox.h"

#include <cstring>
#include <new>

#include "engine/BufferManager.h"
#include "platform/d3d8/d3dx8.h"
#include "platform/win32/FileOpen.h"

namespace {

struct Corner {
    signed char x, y, z;
    bool uHigh, vHigh;
};

constexpr float kHalfXZ = 1000.0f;
constexpr float kHalfY = 750.0f;
// Texture coordinates stop 0.0025 short of each edge, so filtering does not blend in the opposite
// edge of a wrapped texture and show a seam where faces meet.
constexpr float kLow = 0.0025f;
constexpr float kHigh = 1.0f - 0.0025f;

// Signs of x, y, z and whether u, v are the high coordinate, in drawing order.
constexpr Corner kFaces[6][6] = {
    {{-1, -1, 1, 1, 1}, {-1, 1, 1, 1, 0}, {1, 1, 1, 0, 0}, {1, 1, 1, 0, 0}, {1, -1, 1, 0, 1}, {-1, -1, 1, 1, 1}},
    {{-1, 1, -1, 0, 0}, {-1, -1, -1, 0, 1}, {1, 1, -1, 1, 0}, {1, -1, -1, 1, 1}, {1, 1, -1, 1, 0}, {-1, -1, -1, 0, 1}},
    {{-1, -1, -1, 1, 1}, {-1, 1, -1, 1, 0}, {-1, 1, 1, 0, 0}, {-1, 1, 1, 0, 0}, {-1, -1, 1, 0, 1}, {-1, -1, -1, 1, 1}},
    {{1, 1, -1, 0, 0}, {1, -1, -1, 0, 1}, {1, 1, 1, 1, 0}, {1, 1, 1, 1, 0}, {1, -1, -1, 0, 1}, {1, -1, 1, 1, 1}},
    {{-1, 1, -1, 0, 0}, {1, 1, -1, 0, 1}, {1, 1, 1, 1, 1}, {1, 1, 1, 1, 1}, {-1, 1, 1, 1, 0}, {-1, 1, -1, 0, 0}},
    {{1, -1, -1, 1, 1}, {-1, -1, -1, 0, 1}, {1, -1, 1, 1, 0}, {1, -1, 1, 1, 0}, {-1, -1, -1, 0, 1}, {-1, -1, 1, 0, 0}},
};

constexpr float kNormals[6][3] = {{0, 0, -1}, {0, 0, 1}, {1, 0, 0}, {-1, 0, 0}, {0, -1, 0}, {0, 1, 0}};

} // namespace

SkyBox::~SkyBox()
{
    // Textures and the buffer belong to the device; the caller releases them.
    delete[] sets;
}

void SkyBox::CreateGeometry(IDirect3DDevice8* device)
{
    // A buffer that already exists is kept, so a repeated call neither leaks it nor resets its
    // colours.
    if (!device || vb)
        return;
    if (FAILED(device->CreateVertexBuffer(36 * sizeof(BillboardVertex), D3DUSAGE_WRITEONLY, FVF_BILLBOARDVERTEX,
                                          D3DPOOL_MANAGED, &vb))) {
        vb = nullptr;
        return;
    }
    BYTE* data = nullptr;
    if (FAILED(vb->Lock(0, 0, &data, 0)) || !data)
        return;
    BillboardVertex* v = reinterpret_cast<BillboardVertex*>(data);
    for (int f = 0; f < 6; ++f) {
        for (int i = 0; i < 6; ++i) {
            const Corner& c = kFaces[f][i];
            BillboardVertex& out = v[f * 6 + i];
            out.x = c.x * kHalfXZ;
            out.y = c.y * kHalfY;
            out.z = c.z * kHalfXZ;
            out.nx = kNormals[f][0];
            out.ny = kNormals[f][1];
            out.nz = kNormals[f][2];
            out.diffuse = 0xFFFFFFFF;
            out.u = c.uHigh ? kHigh : kLow;
            out.v = c.vHigh ? kHigh : kLow;
        }
    }
    vb->Unlock();
}

void SkyBox::FreeSets()
{
    ReleaseTextures();
    delete[] sets;
    sets = nullptr;
    setCount = 0;
}

void SkyBox::LoadSets(const char* path)
{
    FILE* f = path ? Win32_fopen(path, "r") : nullptr;
    if (!f)
        return;
    int count = 0;
    if (fscanf(f, "%d", &count) != 1 || count < 0 || count > MaxSets) {
        fclose(f);
        return;
    }
    // Reads into a new table, so a bad count or a failed allocation leaves the current sets in
    // use.
    SkyTextureSet* read = new (std::nothrow) SkyTextureSet[count > 0 ? count : 1];
    if (!read) {
        fclose(f);
        return;
    }
    int complete = 0;
    for (int s = 0; s < count; ++s) {
        bool ok = true;
        for (int face = 0; face < 6 && ok; ++face) {
            SkyFace& sf = read[s].faces[face];
            // Plain new leaves the struct uninitialised, and LoadTextures and ReleaseTextures both
            // take a non-null pointer for a live texture.
            sf.texture = nullptr;
            ok = fscanf(f, "%119s", sf.name) == 1;
        }
        if (!ok)
            break;  // a short file keeps the sets that were read whole
        ++complete;
    }
    fclose(f);
    FreeSets();
    sets = read;
    // Sets from the first incomplete one onward stay outside setCount, since their fields may be
    // unset.
    setCount = complete;
}

void SkyBox::LoadTextures(IDirect3DDevice8* device)
{
    if (!device)
        return;
    for (int s = 0; s < setCount; ++s) {
        for (SkyFace& face : sets[s].faces) {
            // A face whose load failed is still null, so a later call tries it again.
            if (face.texture)
                continue;
            IDirect3DTexture8* tex = nullptr;
            if (FAILED(D3DXCreateTextureFromFileExA(device, face.name, 0, 0, 0, 0,
                                                    D3DFMT_UNKNOWN, D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0,
                                                    nullptr, nullptr, &tex)))
                tex = nullptr;
            face.texture = tex;
        }
    }
}

void SkyBox::SetBrightness(int level)
{
    if (!vb)
        return;
    if (level < 0)
        level = 0;
    if (level > 255)
        level = 255;
    BYTE* data = nullptr;
    if (FAILED(vb->Lock(0, 0, &data, 0)) || !data)
        return;
    BillboardVertex* v = reinterpret_cast<BillboardVertex*>(data);
    // The multiplication copies the level into all four bytes, alpha included: 128 (0x80) becomes
    // 0x80808080.
    for (int i = 0; i < 36; ++i)
        v[i].diffuse = (DWORD)level * 0x01010101u;
    vb->Unlock();
}

void SkyBox::Render(IDirect3DDevice8* device, int set)
{
    if (!device || !vb || set < 0 || set >= setCount)
        return;
    // With lighting off the vertex diffuse colour is used, which is how SetBrightness takes
    // effect.
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    D3DMATRIX view;
    device->GetTransform(D3DTS_VIEW, &view);
    D3DMATRIX centred = view;
    // Clears the translation row and keeps the rotation, so the box turns with the view while the
    // camera stays at its centre.
    centred._41 = centred._42 = centred._43 = 0.0f;
    centred._44 = 1.0f;
    device->SetTransform(D3DTS_VIEW, &centred);
    device->SetVertexShader(FVF_BILLBOARDVERTEX);
    device->SetStreamSource(0, vb, sizeof(BillboardVertex));
    for (int face = 0; face < 6; ++face) {
        device->SetTexture(0, sets[set].faces[face].texture);
        device->DrawPrimitive(D3DPT_TRIANGLELIST, 6 * face, 2);
    }
    device->SetTransform(D3DTS_VIEW, &view);
    // Lighting is switched on here whatever it was before the call, unlike the view, which is put
    // back as read.
    device->SetRenderState(D3DRS_LIGHTING, TRUE);
}

void SkyBox::ReleaseTextures()
{
    for (int s = 0; s < setCount; ++s) {
        for (SkyFace& face : sets[s].faces) {
            if (face.texture) {
                face.texture->Release();
                face.texture = nullptr;
            }
        }
    }
}

void SkyBox::ReleaseGeometry()
{
    if (vb) {
        vb->Release();
        vb = nullptr;
    }
}
