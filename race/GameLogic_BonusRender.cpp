// The bonus items on the track: the kind's icon on a camera-facing quad
// inside a glowing sphere, both fading in and out with the item's timer.
#include "engine/MeshManager.h"
#include "race/CarDrawing.h"
#include "race/RaceTextures.h"
#include "race/TNode_GameLogic.h"

// Opacity from 0 to 255 over an item's life: it rises until 15, holds at 255 until 80 and falls to
// 0 at 95. For example, 7.5 and 87.5 both give 127.5. Timers outside 0 to 95 give values outside
// that range.
float BonusItemAlpha(float timer) {
    if (timer < 15.0f) return 255.0f * timer / 15.0f;
    if (timer > 80.0f) return (95.0f - timer) * 255.0f / 15.0f;
    return 255.0f;
}

namespace {

// White with the given opacity in the top byte: 127.5 is cut to 127 and gives 0x7FFFFFFF. The mask
// keeps just the low eight bits, so the input should lie within 0 to 255.
DWORD ItemColour(float alpha) {
    int a = (int)alpha;
    return ((DWORD)(a & 255) << 24) | 0xFFFFFF;
}

void DrawIcons(TNode_GameLogic& n, IDirect3DDevice8* device, const D3DXMATRIX& camera) {
    g_BufferManager.SetStream(0, n.bonusVB);
    g_TextureManager.SetTexture(0, n.bonusTexture);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    // The icons are still depth tested but leave no depth behind, so they cannot hide the bubbles
    // drawn around them afterwards.
    device->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    for (int b = 0; b < 4; ++b) {
        const BonusItem& item = n.bonuses[b];
        if (item.kind == 0) continue;
        const DWORD colour = ItemColour(BonusItemAlpha(item.timer));
        // One buffer serves all the items: it is filled, unlocked and drawn before the next item
        // overwrites it. If the lock fails, that icon is left out for this frame.
        BillboardVertex* v = static_cast<BillboardVertex*>(g_BufferManager.LockVB(n.bonusVB));
        if (!v) continue;
        for (int k = 0; k < 6; ++k) {
            const BillboardVertex& q = n.bonusQuad[k];
            v[k] = q;
            for (int c = 0; c < 3; ++c) {
                // The first three rows of the camera matrix are the camera's axes in world space,
                // so the quad's x and y follow the screen and the icon faces the viewer. The
                // fourth row, the camera's position, is left out because the item's own position
                // is added instead. The factor 1.75 makes the quad 3.5 units wide.
                const float offset = q.x * camera.m[0][c] + q.y * camera.m[1][c] + q.z * camera.m[2][c];
                (&v[k].x)[c] = (&item.x)[c] + 1.75f * offset;
            }
            // Moves to the kind's quarter of the texture: kind 3 adds 0.5, so u runs from 0.5 to
            // 0.75.
            v[k].u = q.u + 0.25f * (item.kind - 1);
            v[k].diffuse = colour;
        }
        g_BufferManager.UnlockVB(n.bonusVB);
        device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 2);
    }
    // With the source factor still at source alpha, whatever blends next adds its light to the
    // picture.
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
    device->SetRenderState(D3DRS_LIGHTING, TRUE);
    device->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
}

void DrawBubbles(TNode_GameLogic& n, IDirect3DDevice8* device, CMesh* sphere) {
    D3DXMATRIX map = SphereMapMatrix();
    device->SetTransform(D3DTS_TEXTURE0, &map);
    // The camera-space normal becomes the texture coordinate and the map matrix turns it into u
    // and v, so the reflection shifts as the view turns.
    device->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACENORMAL);
    device->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
    device->SetTexture(0, g_SphereMapTexture);
    sphere->useTextures = 0;
    // The fade comes from the texture factor, set per item below, so the shared mesh needs no
    // vertex changes.
    device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TFACTOR);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_TEXTURE);
    for (int b = 0; b < 4; ++b) {
        const BonusItem& item = n.bonuses[b];
        if (item.kind == 0) continue;
        device->SetRenderState(D3DRS_TEXTUREFACTOR, ItemColour(BonusItemAlpha(item.timer)));
        sphere->SetPosition(item.x, item.y, item.z);
        sphere->Render(device);
    }
    // The mesh and stage 0 are shared with other drawing, so the settings changed for the bubbles
    // are put back here.
    sphere->useTextures = 1;
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, 0);
    device->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
}

}  // namespace

void TNode_GameLogic::RenderBonuses(IDirect3DDevice8* device) {
    D3DXMATRIX view, camera;
    device->GetTransform(D3DTS_VIEW, &view);
    // The inverse of the view matrix is the camera's placement in the world, which DrawIcons needs
    // for its axes.
    D3DXMatrixInverse(&camera, nullptr, &view);
    DrawIcons(*this, device, camera);
    CMesh* sphere = g_MeshManager.GetMesh(sphereMesh);
    // Without the sphere mesh the icons are still shown, just without bubbles.
    if (!sphere) return;
    sphere->ScaleToSizeY(4.0f);
    DrawBubbles(*this, device, sphere);
}
