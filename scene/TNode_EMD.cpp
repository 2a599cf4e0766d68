/*
 * Places a mesh from the mesh manager in the scene and keeps the world data needed to cull and
 * draw it. Init or Load obtains the mesh reference, Update pushes the node's transform into that
 * mesh and takes back the world matrix, bounds and part boxes, and Render lends them to the mesh
 * for one draw. Several nodes can hold the same mesh, so what Render needs is kept here and handed
 * over again at each draw. Update works only while dirty is above zero, so a changed transform has
 * no effect on the drawing until dirty is raised.
 */
#include "scene/TNode_EMD.h"

#include <cmath>
#include <cstring>
#include <istream>
#include <ostream>

#include "engine/Math3D.h"
#include "engine/BodyTokens.h"
#include "scene/TNode_Desc.h"
#include "scene/TScene.h"

namespace {

class TNode_EMD_Desc : public TNode_Desc {
public:
    const char* GetTypeName() override { return "EMD"; }
    const char* GetCategory() override { return "GeomObj"; }
    TNode* Create() override { return new TNode_EMD; }
    TNode* Clone(TNode* source) override {
        TNode_EMD* n = new TNode_EMD;
        n->CopyFrom(*static_cast<TNode_EMD*>(source));
        return n;
    }
};

}  // namespace

TNode_Desc* TNode_EMD::Desc() {
    // One descriptor for the whole program, built on the first call; its address stays valid for
    // the registries, which hold bare pointers.
    static TNode_EMD_Desc desc;
    return &desc;
}

TNode_Desc* TNode_EMD::GetDesc() { return Desc(); }

TNode_EMD::~TNode_EMD() { delete[] partBoxes; }

void TNode_EMD::Init() {
    position = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
    scale = D3DXVECTOR3(5.0f, 5.0f, 5.0f);
    radius = 2.5f;
    delete[] partBoxes;
    partBoxes = nullptr;
    mesh = g_MeshManager.Load("Sphere.EMD", "Meshes/");
    dirty = 2;
}

void TNode_EMD::Save(std::ostream& out) {
    out << rotation._11 << " " << rotation._12 << " " << rotation._13 << "\n";
    out << rotation._21 << " " << rotation._22 << " " << rotation._23 << "\n";
    out << rotation._31 << " " << rotation._32 << " " << rotation._33 << "\n";
    out << position.x << " " << position.y << " " << position.z << "\n";
    out << scale.x << "\n";
    WriteQuotedString(out, mesh.name);
    out << "\n\n";
}

void TNode_EMD::Load(std::istream& in) {
    D3DXMATRIX& m = rotation;
    float s = 0.0f;
    if (ReadBodyFloats(in, &m._11, &m._12, &m._13, &m._21, &m._22, &m._23, &m._31, &m._32, &m._33, &position.x,
                       &position.y, &position.z, &s) != Got)
        return;
    // The file holds a single size: 5 gives a scale of 5 on each axis and a radius of 2.5, as in
    // Init. Update replaces this radius once the mesh can be reached.
    scale = D3DXVECTOR3(s, s, s);
    radius = s * 0.5f;
    char file[128];  // the MeshRef's name field; longer names are cut
    if (!ReadQuotedString(in, file, sizeof file)) return;
    mesh = g_MeshManager.Load(file, "Meshes/");
    if (mesh.index < 0 && mesh.name[0] == 0) {
        // No device (a tool or test reading the scene): keep the name so the
        // scene is written back as it was read.
        CopyText(mesh.name, sizeof mesh.name, file);
        CopyText(mesh.dir, sizeof mesh.dir, "Meshes/");
    }
}

void TNode_EMD::Update(float) {
    if (dirty <= 0) return;
    --dirty;
    CMesh* m = g_MeshManager.GetMesh(mesh);
    if (!m) return;
    m->ScaleToSizeY(scale.x);
    m->SetRotationMatrix(rotation);
    m->SetPosition(position.x, position.y, position.z);
    m->UpdateWorld();
    world = m->world;
    AABB box;
    box.v[0] = m->scaledMax[0];
    box.v[1] = m->scaledMin[0];
    box.v[2] = m->scaledMax[1];
    box.v[3] = m->scaledMin[1];
    box.v[4] = m->scaledMax[2];
    box.v[5] = m->scaledMin[2];
    // Only the rotation is applied, so bounds stay relative to the node's position; whoever needs
    // world space must add it.
    box = TransformAABB(box, rotation);
    std::memcpy(bounds, box.v, sizeof bounds);
    float ex = bounds[0] - bounds[1], ey = bounds[2] - bounds[3], ez = bounds[4] - bounds[5];
    // 0.35 of the box diagonal: extents 2, 2 and 1 have a diagonal of 3 and give a radius of 1.05.
    radius = 0.35f * std::sqrt(ex * ex + ey * ey + ez * ez);
    delete[] partBoxes;
    partBoxes = nullptr;
    if (m->meshCount > 0) {
        partBoxes = new float[(size_t)m->meshCount * 24];
        m->ComputeWorldBoxes(partBoxes);
    }
}

void TNode_EMD::Render(IDirect3DDevice8* device) {
    CMesh* m = g_MeshManager.GetMesh(mesh);
    if (!m) return;
    m->alphaRef = 100;
    // Before the first update there are no boxes of the node's own yet.
    m->useOwnBoxes = partBoxes ? 0 : 1;
    m->externalBoxes = partBoxes;
    m->frustumCull = frustumCull;
    m->world = world;
    m->Render(device);
    // The mesh is shared, so both flags go back to 1 for the next user that does not set them.
    m->frustumCull = 1;
    m->useOwnBoxes = 1;
    TScene::AddDrawnCount((int)m->drawnTriangles);
}

void TNode_EMD::Release() {
    delete[] partBoxes;
    partBoxes = nullptr;
    g_MeshManager.Release(mesh);
}

void TNode_EMD::Discard() {
    // A release would empty the mesh for every node holding it; the manager
    // frees it with the rest.
    delete[] partBoxes;
    partBoxes = nullptr;
}

// Meant for a newly made node: partBoxes is overwritten without being freed.
void TNode_EMD::CopyFrom(const TNode_EMD& s) {
    CopyBase(s);
    mesh = s.mesh;
    partBoxes = nullptr;  // the copy builds its own at its next update
}
