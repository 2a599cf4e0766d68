// The race's own drawing, after the scene objects and before the post
// effects: the editor's gizmos, then the cars (bodies with reflections,
// wheels, shadows, the terrain layer on them), the dust, the slow-motion
// trails and the bonus items.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/MeshManager.h"
#include "race/CarDrawing.h"
#include "race/RaceDrawValues.h"
#include "race/RaceTextures.h"
#include "race/TNode_GameLogic.h"
#include "scene/TScene.h"
#include "terrain/TNode_GFX_TerraLayer.h"
#include "terrain/TNode_Terra.h"

namespace {

// Draws the race on top of the scene by switching fixed-function device states around each group
// of objects. Render is the entry: it draws at most one set of editor gizmos, stops there if the
// scene is not running, and otherwise goes from solid cars to shadows, projected terrain layer,
// dust and translucent trails. The helpers share one device, so each must put back the texture
// stages and render states it changed, or the next group inherits them. TrailStrength and
// TrailImageOf only compute values and touch no device state.
const D3DCOLOR kRaceAmbient = D3DCOLOR_ARGB(255, 25, 25, 25);

void DrawMarker(IDirect3DDevice8* device, CMesh* marker, float x, float y, float z) {
    marker->SetPosition(x, y, z);
    marker->Render(device);
}

// Turns the X axis towards the car's heading in the ground plane: at 90 degrees (1, 0, 0) becomes
// (0, 0, 1). The degrees are converted with pi / 180.
D3DXMATRIX HeadingRotation(float heading) {
    const float h = heading * 0.017453292f, c = std::cos(h), s = std::sin(h);
    D3DXMATRIX m;
    D3DXMatrixIdentity(&m);
    m._11 = c;
    m._13 = s;
    m._31 = -s;
    m._33 = c;
    return m;
}

// The terrain's last component when it is a texture layer.
TNode_GFX_TerraLayer* LastLayer(TNode_Terra* terra) {
    // The empty test has to come before back(), which is undefined on an empty container.
    if (!terra || terra->gfx.empty() || !terra->gfx.back()) return nullptr;
    if (std::strcmp(terra->gfx.back()->TypeName(), "TerraLayer") != 0) return nullptr;
    return dynamic_cast<TNode_GFX_TerraLayer*>(terra->gfx.back());
}


// Draws the waypoint path as a line, then one sphere mesh moved from point to point. Size, gizmo
// flag and light 0 are reset after each marker because the same mesh and device serve the next
// one.
void RenderWaypointGizmos(TNode_GameLogic& n, IDirect3DDevice8* device) {
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    device->SetRenderState(D3DRS_AMBIENT, D3DCOLOR_ARGB(255, 255, 255, 255));
    device->SetRenderState(D3DRS_ZENABLE, TRUE);
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    const int count = (int)n.path.points.size();
    if (count > 1) {
        // Without the depth test the line stays visible through hills; the test is switched on
        // again for the markers.
        device->SetRenderState(D3DRS_ZENABLE, FALSE);
        device->SetTexture(0, nullptr);
        g_BufferManager.SetStream(0, n.path.lineVB);
        if (g_BufferManager.IsValidVB(n.path.lineVB)) device->DrawPrimitive(D3DPT_LINESTRIP, 0, count);
        device->SetRenderState(D3DRS_ZENABLE, TRUE);
    }
    device->SetRenderState(D3DRS_LIGHTING, TRUE);
    CMesh* marker = g_MeshManager.GetMesh(n.sphereMesh);
    if (marker) {
        marker->ScaleToSizeY(2.0f);
        for (int i = 0; i < count; ++i) {
            device->SetRenderState(D3DRS_LIGHTING, TRUE);
            // With light 0 off, the ambient colour set below gives the marker its flat colour.
            device->LightEnable(0, FALSE);
            D3DCOLOR colour = D3DCOLOR_ARGB(255, 0, 255, 255);
            // The order of the tests sets the priority: selected, then last, then the first two.
            // On a path of two points, index 1 is therefore yellow as the last point and not
            // green.
            if (i == n.path.selected)
                colour = D3DCOLOR_ARGB(255, 255, 0, 255);
            else if (i == count - 1)
                colour = D3DCOLOR_ARGB(255, 255, 255, 0);
            else if (i == 0 || i == 1)
                colour = D3DCOLOR_ARGB(255, 0, 255, 0);
            device->SetRenderState(D3DRS_AMBIENT, colour);
            if (i == count - 1 || i == 0 || i == 1) marker->ScaleToSizeY(3.0f);
            marker->showGizmo = 1;
            marker->selectedAxis = n.gizmoAxis;
            const Waypoint& w = n.path.points[i];
            DrawMarker(device, marker, w.x, w.y, w.z);
            device->SetRenderState(D3DRS_LIGHTING, FALSE);
            device->LightEnable(0, TRUE);
            marker->showGizmo = 0;
            marker->ScaleToSizeY(2.0f);
        }
    }
    device->SetRenderState(D3DRS_AMBIENT, kRaceAmbient);
    device->SetRenderState(D3DRS_LIGHTING, TRUE);
    // The selection can lie outside the path, for instance when nothing is selected, so it is
    // checked before it is used as an index.
    if (n.path.selected >= 0 && n.path.selected < count) {
        char text[64];
        std::snprintf(text, sizeof text, "Spd_L=%4.3f UseTr=%i", n.path.points[n.path.selected].Spd_L,
                      n.path.points[n.path.selected].UseTr);
        TScene::AddText(text, 0.01f, 0.85f, 0.055f, 255, 255, 255, 255);
    }
}

void RenderDustCellGizmos(TNode_GameLogic& n, IDirect3DDevice8* device) {
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    device->SetRenderState(D3DRS_AMBIENT, D3DCOLOR_ARGB(255, 255, 255, 255));
    device->SetRenderState(D3DRS_ZENABLE, TRUE);
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    CMesh* marker = g_MeshManager.GetMesh(n.sphereMesh);
    TNode_Terra* terra = n.Terrain();
    if (marker && terra && terra->vertices) {
        marker->ScaleToSizeY(2.0f);
        marker->showGizmo = 0;
        auto at = [&](int x, int z) {
            // Cells outside the current terrain grid are skipped, since the vertex index below has
            // no check of its own.
            if (x < 0 || z < 0 || x >= terra->vertsX || z >= terra->vertsZ) return;
            const TerraVertex& v = terra->vertices[x + z * terra->vertsX];
            DrawMarker(device, marker, v.x, v.y, v.z);
        };
        for (const DustCell& d : n.dustCells) at(d.x, d.z);
        // A value of -1 in either coordinate means no cell is picked.
        if (n.pickedCellX != -1 && n.pickedCellZ != -1) {
            device->SetRenderState(D3DRS_AMBIENT, D3DCOLOR_ARGB(255, 255, 0, 255));
            at(n.pickedCellX, n.pickedCellZ);
        }
    }
    device->SetRenderState(D3DRS_AMBIENT, kRaceAmbient);
    device->SetRenderState(D3DRS_LIGHTING, TRUE);
}

// Draws the bodies with an optional reflection on texture stage 1: mode 1 uses a sphere map, mode
// 2 a cube map, and 0 leaves the stage alone.
void RenderCarBodies(TNode_GameLogic& n, IDirect3DDevice8* device) {
    if (n.reflectionMode > 0) {
        // ADDSMOOTH computes a + b - a * b, so highlights approach white without overflowing: 0.6
        // and 0.5 give 0.8.
        device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_ADDSMOOTH);
        if (n.reflectionMode == 2) {
            device->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR);
            device->SetTextureStageState(1, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT3);
            device->SetTexture(1, g_EnvCubeTexture);
        } else if (n.reflectionMode == 1) {
            D3DXMATRIX sphere = SphereMapMatrix();
            device->SetTransform(D3DTS_TEXTURE1, &sphere);
            device->SetTextureStageState(1, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
            device->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACENORMAL);
            device->SetTexture(1, g_SphereMapTexture);
        }
    }
    device->SetRenderState(D3DRS_SPECULARENABLE, TRUE);
    for (int i = 0; i < 4; ++i) {
        if (!n.IsPresent(i)) continue;
        // The cube map lookup depends on each car's heading, so its matrix is set again per car;
        // the sphere matrix above is the same for all.
        if (n.reflectionMode == 2) {
            D3DXMATRIX turn = HeadingRotation(g_Cars[i].heading);
            device->SetTransform(D3DTS_TEXTURE1, &turn);
        }
        g_Cars[i].RenderBody(device, 0, 0.0f, 0.0f, 0.0f);
    }
    device->SetRenderState(D3DRS_SPECULARENABLE, FALSE);
    // Stage 1 must be back to normal before the wheels are drawn, or they would be drawn with the
    // reflection too.
    if (n.reflectionMode > 0) {
        device->SetTexture(1, nullptr);
        device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_MODULATE);
        device->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, 0);
        device->SetTextureStageState(1, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
    }
}

// Modes 2 and 3 project a shadow through the shared target and depth surface, mode 1 draws a blob,
// and other values draw nothing.
void RenderCarShadows(TNode_GameLogic& n, IDirect3DDevice8* device) {
    for (int i = 0; i < 4; ++i) {
        if (!n.IsPresent(i)) continue;
        if (n.shadowMode == 2 || n.shadowMode == 3)
            g_Cars[i].RenderProjectedShadow(device, n.shadowTarget, n.shadowDepth);
        else if (n.shadowMode == 1)
            g_Cars[i].RenderBlobShadow(device);
    }
}

// Projects the terrain's layer textures straight down onto the cars, so that what is painted on
// the ground also falls on the bodies. Texture coordinates are generated from camera-space
// positions and carried through one matrix per car and quad.
void RenderLayerOnCars(TNode_GameLogic& n, IDirect3DDevice8* device) {
    if (!n.terraLayerOnCars) return;
    TNode_GFX_TerraLayer* layer = LastLayer(n.Terrain());
    if (!layer) return;
    device->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT3 | D3DTTFF_PROJECTED);
    device->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACEPOSITION);
    // Together with border addressing this makes everything outside the quad read as white instead
    // of a repeated texture.
    device->SetTextureStageState(0, D3DTSS_BORDERCOLOR, D3DCOLOR_ARGB(255, 255, 255, 255));
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    D3DXMATRIX view, inverseView;
    device->GetTransform(D3DTS_VIEW, &view);
    // Generated coordinates start in camera space, so the inverse view has to bring them back to
    // world space before the top-down view applies.
    D3DXMatrixInverse(&inverseView, nullptr, &view);
    D3DXMATRIX bias;
    D3DXMatrixIdentity(&bias);
    // Maps projected -1..1 to texture 0..1 with v turned over: x = -1 gives u = 0, y = 1 gives v =
    // 0.
    bias._11 = 0.5f;
    bias._22 = -0.5f;
    bias._33 = 0.0f;
    bias._41 = 0.5f;
    bias._42 = 0.5f;
    bias._43 = 1.0f;
    const float zn = 1.0f, zf = 800.0f;
    for (int i = 0; i < 4; ++i) {
        if (!n.IsPresent(i)) continue;
        const CCar& car = g_Cars[i];
        const float x = car.position[0], y = car.position[1], z = car.position[2];
        for (const TerraLayerQuad& q : layer->quads) {
            // The margin of 4 units lets a car that straddles an edge receive the layers of both
            // quads. worldZ0 is the larger z, so the z test runs from worldZ1 up to worldZ0.
            if (!(q.worldX0 - 4 < x && x < q.worldX1 + 4 && q.worldZ1 - 4 < z && z < q.worldZ0 + 4)) continue;
            // The half sizes are divisors in the projection below.
            if (q.halfX <= 0 || q.halfZ <= 0) continue;
            const float cx = q.worldX0 + q.halfX, cz = q.worldZ0 - q.halfZ;
            D3DXMATRIX projection;
            D3DXMatrixIdentity(&projection);
            // The eye sits 101.3 above the car's origin, so a depth of 100.82 lies 0.48 above that
            // origin. At this depth the quad's edge lands exactly on the texture's edge: halfX =
            // 10 and an offset of 10 give 100.82 / 10 * 10 / 100.82 = 1.
            projection._11 = 100.82f / q.halfX;
            projection._22 = 100.82f / q.halfZ;
            projection._33 = zf / (zf - zn);
            projection._34 = 1.0f;
            projection._43 = -zn * zf / (zf - zn);
            g_TextureManager.SetTexture(0, q.texture1);
            // The view looks straight down, so the up vector must be Z; Y would be parallel to the
            // view direction and give no valid matrix.
            D3DXVECTOR3 eye(cx, y + 100.0f + 1.3f, cz), at(cx, y, cz), up(0, 0, 1);
            D3DXMATRIX look, a, b, texture;
            D3DXMatrixLookAtLH(&look, &eye, &at, &up);
            // Row vectors apply the left matrix first: camera to world, world to top view, then
            // projection and bias.
            D3DXMatrixMultiply(&a, &inverseView, &look);
            D3DXMatrixMultiply(&b, &a, &projection);
            D3DXMatrixMultiply(&texture, &b, &bias);
            device->SetTransform(D3DTS_TEXTURE0, &texture);
            device->SetTextureStageState(0, D3DTSS_ADDRESSU, D3DTADDRESS_BORDER);
            device->SetTextureStageState(0, D3DTSS_ADDRESSV, D3DTADDRESS_BORDER);
            g_Cars[i].RenderLayerPass(device);
        }
    }
    // Later drawing expects repeating textures and plain mesh coordinates on stage 0.
    device->SetTextureStageState(0, D3DTSS_ADDRESSU, D3DTADDRESS_WRAP);
    device->SetTextureStageState(0, D3DTSS_ADDRESSV, D3DTADDRESS_WRAP);
    device->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
    device->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, 0);
    device->SetTextureStageState(0, D3DTSS_BORDERCOLOR, 0);
    device->SetRenderState(D3DRS_LIGHTING, TRUE);
}

// Draws four fading copies of a car while car 0's time scale is below 1. Depending on g_SlowEffect
// the copies belong to car 0 (4) or to the other cars present (2); any other value draws none.
void RenderTrails(TNode_GameLogic& n, IDirect3DDevice8* device) {
    if (!n.slowMotionTrails || !n.IsPresent(0) || !(g_Cars[0].timeScale < 1.0f)) return;
    bool drawn[4] = {};
    if (g_SlowEffect == 4) drawn[0] = true;
    if (g_SlowEffect == 2)
        for (int i = 1; i < 4; ++i) drawn[i] = n.IsPresent(i);
    const float s0 = g_Cars[0].timeScale;
    // Alpha comes from the texture factor times the texture, so each copy's fade can be set by one
    // render state without touching the mesh.
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TFACTOR);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_TEXTURE);
    for (int c = 0; c < 4; ++c) {
        if (!drawn[c]) continue;
        CCar& car = g_Cars[c];
        const float f = TrailStrength(car, s0);
        for (int i = 0; i < 4; ++i) {
            TrailImage t = TrailImageOf(car, f, i);
            device->SetRenderState(D3DRS_TEXTUREFACTOR, D3DCOLOR_ARGB(t.alpha, 255, 255, 255));
            device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
            device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
            car.RenderBody(device, 1, t.dx, 0.0f, t.dz);
            device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
            device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
            car.RenderWheels(device, 1, t.dx, 0.0f, t.dz);
        }
    }
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_TEXTURE);
}

}  // namespace

// Full slow motion is a time scale of 0.45, where slow reaches 1. At 0.725 slow is 0.5, and a car
// at half its top speed then gets 0.25. A standing car takes the reverse branch and gets 0.
float TrailStrength(const CCar& car, float playerTimeScale) {
    const float slow = (1.0f - playerTimeScale) / 0.55f;
    // A car without a top speed (refused by the lists) leaves no trail.
    if (car.speed > 0) return car.maxSpeed != 0 ? std::fabs(car.speed / car.maxSpeed) * slow : 0.0f;
    return car.maxReverseSpeed != 0 ? std::fabs(car.speed / car.maxReverseSpeed) * slow : 0.0f;
}

// Gives copy i its opacity and offset. At strength 1 the alpha falls from 100 for copy 0 to 40 for
// copy 3, while the distance grows from 0.35 to 1.4.
TrailImage TrailImageOf(const CCar& car, float strength, int i) {
    TrailImage t;
    t.alpha = (DWORD)(int)((4 - i) * strength * 20 + 20) & 255;
    // Each further copy is turned by another ten times the steering angle, so the trail bends in a
    // curve while copy 0 stays in line with the heading.
    const float a = (car.heading + 10.0f * i * car.steerAngle) * 0.017453292f;
    // A reversing car has its copies in front of it; at speed 0 the offset is zero.
    const float sign = car.speed > 0 ? 1.0f : (car.speed < 0 ? -1.0f : 0.0f);
    const float d = (i + 1) * 0.35f * strength * sign;
    t.dx = -std::cos(a) * d;
    t.dz = -std::sin(a) * d;
    return t;
}

void TNode_GameLogic::Render(IDirect3DDevice8* device) {
    if (!device) return;
    device->SetRenderState(D3DRS_ZENABLE, TRUE);
    device->SetRenderState(D3DRS_AMBIENT, kRaceAmbient);
    if (editing && editorEnabled) RenderWaypointGizmos(*this, device);
    if (editing && !editorEnabled) RenderDustCellGizmos(*this, device);
    // The editor gizmos above are drawn even when the scene is stopped; the race's own objects are
    // not.
    if (!TScene::IsRunning()) return;
    RenderCarBodies(*this, device);
    for (int i = 0; i < 4; ++i)
        if (IsPresent(i)) g_Cars[i].RenderWheels(device, 0, 0.0f, 0.0f, 0.0f);
    RenderCarShadows(*this, device);
    RenderLayerOnCars(*this, device);
    if (dustMode > 0) g_DustParticles.Render(device);
    // The trails blend with what is already in the frame, so they come after the solid cars and
    // their shadows.
    RenderTrails(*this, device);
    RenderBonuses(device);
}
