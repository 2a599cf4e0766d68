#include "frontend/App.h"

#include <cstring>

#include "engine/Input.h"
#include "engine/Video.h"
#include "frontend/gui/GUI_Manager.h"
#include "race/RegisterRaceKinds.h"

C_App::C_App() { RegisterRaceKinds(); }

C_App g_App;

DWORD FtoDW(float f) {
    DWORD d;
    std::memcpy(&d, &f, sizeof(d));
    return d;
}

LRESULT C_App::MsgProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(hWnd, msg, wParam, lParam);
}

void C_App::Update(float) {}

void C_App::Render() {
    IDirect3DDevice8* d = g_Device;
    if (!d) return;
    d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    d->BeginScene();
    if (g_MenuSceneActive) {
        d->SetRenderState(D3DRS_LIGHTING, FALSE);
        d->SetRenderState(D3DRS_ZENABLE, FALSE);
        d->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
        d->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
        d->SetRenderState(D3DRS_ALPHAREF, 5);
        g_GUI.Render(d);
        d->SetRenderState(D3DRS_ZENABLE, TRUE);
        d->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
        d->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
        d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
    }
    d->EndScene();
    frameCount += 1.0f;
    g_FrameParity = 1 - g_FrameParity;
    d->Present(nullptr, nullptr, nullptr, nullptr);
}
