// The car's body and wheels, where the car step put them.
#include "engine/MeshManager.h"
#include "race/CarDrawing.h"

// RenderWheels hands the position to the mesh separately, so it is cleared here; left in, it would
// be a second source of the offset.
D3DXMATRIX WheelRotation(const neT3& t) {
    D3DXMATRIX m;
    t.GetRowMajor44(&m._11);
    m._14 = m._24 = m._34 = 0.0f;
    m._41 = m._42 = m._43 = 0.0f;
    m._44 = 1.0f;
    return m;
}

// Row vectors are assumed, so the offsets stand in the fourth row. nx = -1 gives u = 0 and ny = 1
// gives v = 0.
D3DXMATRIX SphereMapMatrix() {
    D3DXMATRIX m;
    D3DXMatrixIdentity(&m);
    m._11 = 0.5f;
    m._22 = -0.5f;
    m._41 = 0.5f;
    m._42 = 0.5f;
    return m;
}

void CCar::RenderBody(IDirect3DDevice8* device, uint8_t trail, float dx, float dy, float dz) {
    if (IsHiddenGhost(*this)) return;
    CMesh* mesh = g_MeshManager.GetMesh(bodyMeshRef);
    if (!mesh) return;
    // The flag stays on the mesh after the draw, so it is put back to 0 for the next user.
    mesh->blendFirstPass = trail;
    mesh->SetRotationMatrix(rotation);
    mesh->SetPosition(position[0] + bodyOffsetWorld[0] + dx, position[1] + bodyOffsetWorld[1] + dy,
                      position[2] + bodyOffsetWorld[2] + dz);
    mesh->Render(device);
    mesh->blendFirstPass = 0;
}

void CCar::RenderWheels(IDirect3DDevice8* device, uint8_t trail, float dx, float dy, float dz) {
    if (IsHiddenGhost(*this)) return;
    CMesh* mesh = g_MeshManager.GetMesh(wheelMeshRef);
    if (!mesh) return;
    mesh->blendFirstPass = trail;
    // SyncFromBody has already brought these transforms into world space, so no body offset is
    // added here.
    for (const neT3& t : wheelTransforms) {
        mesh->SetRotationMatrix(WheelRotation(t));
        mesh->SetPosition(t.pos.v[0] + dx, t.pos.v[1] + dy, t.pos.v[2] + dz);
        mesh->Render(device);
    }
    mesh->blendFirstPass = 0;
}
