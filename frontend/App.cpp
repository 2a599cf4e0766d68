#include "frontend/App.h"

#include <cmath>
#include <cstring>

#include "engine/Input.h"
#include "engine/Log.h"
#include "engine/Sound.h"
#include "engine/Video.h"
#include "race/RegisterRaceKinds.h"

C_App::C_App()
{
    RegisterRaceKinds();
}

C_App g_App;
CFont g_AppFont;

int g_SoundVolume = 100;
int g_MusicVolume = 100;
int g_GraphicDetail = 6;
int g_SavedBrightness = 0;

DWORD FtoDW(float f)
{
    DWORD d;
    std::memcpy(&d, &f, sizeof(d));
    return d;
}

void C_App::SaveSettings(std::ostream& out)
{
    out << g_SoundVolume << '\n' << g_MusicVolume << '\n' << g_GraphicDetail << '\n';
}

void C_App::LoadSettings(std::istream& in)
{
    // A value missing at the end keeps its default.
    int v;
    if (in >> v)
        g_SoundVolume = v;
    else
        return;
    if (in >> v)
        g_MusicVolume = v;
    else
        return;
    if (in >> v)
        g_GraphicDetail = v;
}

void C_App::SetDefaultSettings()
{
    g_SoundVolume = 100;
    g_MusicVolume = 100;
    g_SavedBrightness = 100;
    unsigned mb = g_Device ? g_Device->GetAvailableTextureMem() / 1024u / 1024u : 0u;
    if (mb < 8)
        g_GraphicDetail = 0;
    else if (mb < 16)
        g_GraphicDetail = 1;
    else if (mb < 32)
        g_GraphicDetail = 2;
    else if (mb < 64)
        g_GraphicDetail = 3;
    else if (mb < 128)
        g_GraphicDetail = 5;
    else if (mb < 256)
        g_GraphicDetail = 6;
    else
        g_GraphicDetail = 7;
}

void C_App::InitRenderStates()
{
    IDirect3DDevice8* d = g_Device;
    if (!d)
        return;
    d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
    d->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, 0);
    d->SetRenderState(D3DRS_FOGSTART, FtoDW(0.0f));
    d->SetRenderState(D3DRS_FOGEND, FtoDW(2200.0f));
    d->SetRenderState(D3DRS_FOGVERTEXMODE, D3DFOG_NONE);
    d->SetRenderState(D3DRS_FOGTABLEMODE, D3DFOG_LINEAR);
    d->SetRenderState(D3DRS_FOGCOLOR, 0xFFA0A0A0);

    d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    d->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    d->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    d->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    d->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    d->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_MODULATE);
    d->SetTextureStageState(1, D3DTSS_COLORARG2, D3DTA_CURRENT);
    d->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);

    d->SetRenderState(D3DRS_ALPHAREF, 0x30);
    d->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);

    for (DWORD stage = 0; stage < 2; ++stage) {
        d->SetTextureStageState(stage, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
        d->SetTextureStageState(stage, D3DTSS_MIPFILTER, D3DTEXF_LINEAR);
        d->SetTextureStageState(stage, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
        d->SetTextureStageState(stage, D3DTSS_ADDRESSU, D3DTADDRESS_WRAP);
        d->SetTextureStageState(stage, D3DTSS_ADDRESSV, D3DTADDRESS_WRAP);
    }

    d->SetRenderState(D3DRS_DITHERENABLE, TRUE);
    d->SetRenderState(D3DRS_SPECULARENABLE, FALSE);
    d->SetRenderState(D3DRS_NORMALIZENORMALS, TRUE);
    d->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_GOURAUD);

    D3DMATERIAL8 mtrl = {};
    mtrl.Diffuse = {0.95f, 0.95f, 0.95f, 1.0f};
    mtrl.Ambient = {0.65f, 0.65f, 0.65f, 1.0f};
    mtrl.Specular = {0.85f, 0.85f, 0.85f, 1.0f};
    mtrl.Emissive = {0.0f, 0.0f, 0.0f, 0.0f};
    mtrl.Power = 75.0f;
    d->SetMaterial(&mtrl);

    D3DLIGHT8 light = {};
    light.Type = D3DLIGHT_DIRECTIONAL;
    light.Direction = {0.5f, -0.75f, 0.5f};
    light.Diffuse = {0.95f, 0.95f, 0.95f, 0.0f};
    light.Specular = {0.9f, 0.9f, 0.9f, 0.0f};
    light.Ambient = {0.45f, 0.45f, 0.45f, 0.0f};
    d->SetLight(0, &light);
    d->LightEnable(0, TRUE);

    D3DMATRIX world = {};
    world._11 = world._22 = world._33 = world._44 = 1.0f;
    d->SetTransform(D3DTS_WORLD, &world);

    // Fixed fields of view, 54 degrees across and 44 down; w is view z + 1.
    const float nearZ = 0.05f, farZ = 300.0f;
    D3DMATRIX proj = {};
    proj._11 = 1.0f / std::tan(54.0f * 0.5f * 0.017453292f);
    proj._22 = 1.0f / std::tan(44.0f * 0.5f * 0.017453292f);
    proj._33 = farZ / (farZ - nearZ);
    proj._34 = 1.0f;
    proj._43 = -nearZ * farZ / (farZ - nearZ);
    proj._44 = 1.0f;
    d->SetTransform(D3DTS_PROJECTION, &proj);

    for (DWORD stage = 0; stage < 4; ++stage) {
        d->SetTextureStageState(stage, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
        d->SetTextureStageState(stage, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
    }
    d->SetRenderState(D3DRS_ZENABLE, FALSE);
    d->SetRenderState(D3DRS_LIGHTING, FALSE);
}

void C_App::LoadContent()
{
    GetCurrentDirectoryA(sizeof(g_StartDirectory), g_StartDirectory);

    g_AppFont.Init(128, 32, 32, 512, 256, 0.95f, "Font.tga", 0.8f, "Data//GUI//FontWidth.ini");
    g_AppFont.CreateResources(g_Device);

    g_Log.Write("Geometry was Loaded.");
    g_Log.Write("");

    g_Sound.Init(g_hWnd);
    g_Sound.SetSampleVolume(g_SoundVolume);
    g_Sound.SetStreamVolume(g_MusicVolume);

    g_LastFrameTime = timeGetTime();
}

void C_App::OnDeviceLost() {}
void C_App::OnDeviceRestored() {}

void C_App::ProcessMouse()
{
    g_Input.PollMouse();
}

void C_App::ProcessKeyboard()
{
    g_Input.PollKeyboard();
}

void C_App::ProcessCommands() {}
void C_App::UpdateLabels() {}
void C_App::Update(float) {}

void C_App::Render()
{
    IDirect3DDevice8* d = g_Device;
    if (!d)
        return;
    d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    d->BeginScene();
    d->EndScene();
    frameCount += 1.0f;
    g_FrameParity = 1 - g_FrameParity;
    d->Present(nullptr, nullptr, nullptr, nullptr);
}

void C_App::OnShutdown()
{
    g_Sound.Shutdown();
}
