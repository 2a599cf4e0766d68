// The device's start-up states, and what a lost device pauses.
#include <cmath>

#include "engine/Sound.h"
#include "engine/Video.h"
#include "frontend/App.h"
#include "frontend/gui/GUI_Manager.h"
#include "race/DataLists.h"
#include "scene/TScene.h"

// A Direct3D 8 reset puts the device back to its default states, so these have to be set again
// after one. C_App::Render overrides several of them in each frame, among them lighting, depth
// testing and the texture coordinates of stage 1.
void C_App::InitRenderStates() {
    IDirect3DDevice8* d = g_Device;
    if (!d) return;
    d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
    d->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, 0);
    // The fog distances are floats handed over in a DWORD, so their bits must be kept by FtoDW; a
    // plain conversion of 2200 would be read as a tiny fraction. Fog itself is not switched on
    // here, and Render starts each frame with it off.
    d->SetRenderState(D3DRS_FOGSTART, FtoDW(0.0f));
    d->SetRenderState(D3DRS_FOGEND, FtoDW(2200.0f));
    d->SetRenderState(D3DRS_FOGVERTEXMODE, D3DFOG_NONE);
    d->SetRenderState(D3DRS_FOGTABLEMODE, D3DFOG_LINEAR);
    d->SetRenderState(D3DRS_FOGCOLOR, 0xFFA0A0A0);

    // Stage 0 multiplies the texture by the diffuse colour, in colour and in alpha. The colour of
    // stage 1 then multiplies that result by a second texture.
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

    // While the alpha test is on, pixels with an alpha below 48 of 255 are dropped. Render uses 5
    // for the GUI.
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

    // The zeroed structure leaves range and attenuation at 0, which a directional light does not
    // use. The light falls downwards, towards +x and +z.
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
    // Each scale is 1 over the tangent of half the angle: about 1.96 for 54 degrees and 2.48 for
    // 44. The picture's shape is therefore fixed and does not follow the back buffer's size.
    proj._11 = 1.0f / std::tan(54.0f * 0.5f * 0.017453292f);
    proj._22 = 1.0f / std::tan(44.0f * 0.5f * 0.017453292f);
    proj._33 = farZ / (farZ - nearZ);
    proj._34 = 1.0f;
    proj._43 = -nearZ * farZ / (farZ - nearZ);
    // This 1 adds to the view z that _34 puts into w. Depth is 0 at z 0.05 and 300 / 301, about
    // 0.997, at z 300.
    proj._44 = 1.0f;
    d->SetTransform(D3DTS_PROJECTION, &proj);

    for (DWORD stage = 0; stage < 4; ++stage) {
        d->SetTextureStageState(stage, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
        d->SetTextureStageState(stage, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
    }
    d->SetRenderState(D3DRS_ZENABLE, FALSE);
    d->SetRenderState(D3DRS_LIGHTING, FALSE);
}

namespace {

// Whether the loss paused the menu music. A stream that was not playing (the
// splash is still up, or the music was faded out) is not started by the
// restore.
bool g_MusicPausedByLoss = false;

// The tests run from left to right, so BASS is asked only about a record that exists, is loaded
// and is not freed. The -1 of "no stream" fails on the first line.
bool StreamPlaying(ResourceId id) {
    if (id < 0 || id >= (int)g_Sound.streams.size()) return false;
    const SoundRecord& s = g_Sound.streams[id];
    return s.loaded && !s.freed && BASS_ChannelIsActive(s.handle) == BASS_ACTIVE_PLAYING;
}

}  // namespace

// The player's own pause (the pause menu up) is left alone on both sides.
void C_App::OnDeviceLost() {
    if (g_AppState == AppState::Race) {
        if (!g_GUI.IsVisible("IDD_GameMenu")) g_Scene.Pause();
    } else if (StreamPlaying(g_MenuMusicStream)) {
        // A second loss before the restore finds the stream already paused and skips this branch,
        // so the flag set by the first one stays.
        g_Sound.PauseStream(g_MenuMusicStream);
        g_MusicPausedByLoss = true;
    }
}

// Resumes only what OnDeviceLost could have paused: the scene when the pause menu is not up, or
// the music when the flag says so.
void C_App::OnDeviceRestored() {
    if (g_AppState == AppState::Race) {
        if (!g_GUI.IsVisible("IDD_GameMenu")) g_Scene.Resume();
    } else if (g_MusicPausedByLoss) {
        g_Sound.ResumeStream(g_MenuMusicStream);
    }
    // Cleared in every state, so a pause made in the menus cannot start the music at some later
    // restore.
    g_MusicPausedByLoss = false;
}
