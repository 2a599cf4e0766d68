// One frame of the front end: the clocks, the view, then the drawing.
#include <cmath>
#include <cstring>

#include "engine/Core.h"
#include "engine/Video.h"
#include "engine/Math3D.h"
#include "engine/MeshManager.h"
#include "engine/Sound.h"
#include "frontend/App.h"
#include "frontend/PlayerProfile.h"
#include "frontend/QuickRace.h"
#include "frontend/RaceHandover.h"
#include "frontend/RandomIndex.h"
#include "frontend/Tournament.h"
#include "frontend/gui/GUI_Manager.h"
#include "frontend/gui/GUI_Skin.h"
#include "race/DataLists.h"
#include "race/TNode_GameLogic.h"
#include "scene/TScene.h"

// Milliseconds since the present phase began, either the hold or the fade.
float g_SlideshowTimer = 0.0f;
// 0 while one picture is held, 1 while the next one fades in.
uint8_t g_SlideshowFading = 0;

namespace {

constexpr DWORD kWhite = 0xFFFFFFFF;

struct Box {
    float x, y, w, h;
};
// Positions and sizes are fractions of the screen, so they hold at any resolution. At 1024 by 768
// this box begins 411 pixels from the left and is 207 by 184 pixels.
constexpr Box kMapBox = {0.4013671875f, 0.462890625f, 0.2021484375f, 0.23958333f};
constexpr Box kTopTenMapBox = {0.19921875f, 0.48893228f, 0.19921875f, 0.23958333f};
constexpr Box kWholeScreen = {0.0f, 0.0f, 1.0f, 1.0f};

// Rewrites the shared quad and draws it as a strip of two triangles. The caller must already have
// bound g_ScreenQuadVB to stream 0 and chosen the blending and depth states.
void DrawQuad(IDirect3DDevice8* d, const Box& b, DWORD colour, const TextureRef& texture) {
    g_BufferManager.WriteQuad(g_ScreenQuadVB, b.x, b.y, b.w, b.h, colour, 0.0f, 0.0f, 1.0f, 1.0f);
    g_TextureManager.SetTexture(0, texture);
    d->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2);
}

// Render leaves additive factors behind, so pictures that should cover what lies below by their
// alpha call this first.
void AlphaBlending(IDirect3DDevice8* d) {
    d->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
}

// The map of a track index, or none for an index outside the list.
TextureRef MapOf(int track) {
    if (track < 0 || track >= (int)g_TrackList.size()) return TextureRef();
    return g_TrackList[track].mapTextureRef;
}

// An index outside the list counts as locked.
bool TrackUnlocked(int track) {
    return track >= 0 && track < (int)g_TrackList.size() &&
           IsNameUnlocked(g_Profile.unlockedTracks, g_TrackList[track].Name);
}

// Runs in two phases that share one timer: a picture is held for 4 seconds, then the next fades in
// over 3. The timer restarts at 0 on each change of phase.
void UpdateSlideshow(float ms) {
    g_SlideshowTimer += ms;
    if (!g_SlideshowFading) {
        if (g_SlideshowTimer <= 4000.0f) return;
        g_SlideshowTimer = 0.0f;
        g_SlideshowFading = 1;
        // Any picture but the one shown, each equally likely.
        int r = RandomIndex(kSlideshowCount - 1);
        // Skipping over the current index keeps it out of the draw: with picture 4 shown, a draw
        // of 3 stays 3 and a draw of 4 becomes 5.
        if (r >= g_SlideshowIndex) ++r;
        g_SlideshowIndex = r;
        g_GUI.SetTexture("IDM_ScreenShot2", g_SlideshowPictures[r]);
        g_GUI.SetTexture("IDGS_ScreenShot2", g_SlideshowPictures[r]);
        return;
    }
    if (g_SlideshowTimer < 3000.0f) {
        // Halfway, at 1500 ms, f is 0.5 and both layers have alpha 127.5.
        const float f = g_SlideshowTimer / 3000.0f;
        g_GUI.SetAlpha("IDM_ScreenShot", (1.0f - f) * 255.0f);
        g_GUI.SetAlpha("IDM_ScreenShot2", f * 255.0f);
        g_GUI.SetAlpha("IDGS_ScreenShot", (1.0f - f) * 255.0f);
        g_GUI.SetAlpha("IDGS_ScreenShot2", f * 255.0f);
        return;
    }
    // The front layer takes over the new picture at full alpha and the back one turns transparent
    // again. Both hold the same picture by then, so the exchange does not show.
    g_SlideshowTimer = 0.0f;
    g_SlideshowFading = 0;
    g_GUI.SetAlpha("IDM_ScreenShot", 255.0f);
    g_GUI.SetAlpha("IDM_ScreenShot2", 0.0f);
    g_GUI.SetAlpha("IDGS_ScreenShot", 255.0f);
    g_GUI.SetAlpha("IDGS_ScreenShot2", 0.0f);
    g_GUI.SetTexture("IDM_ScreenShot", g_SlideshowPictures[g_SlideshowIndex]);
    g_GUI.SetTexture("IDGS_ScreenShot", g_SlideshowPictures[g_SlideshowIndex]);
}

// The stage after the current one, back to 0 after the last: on a tour of 5 tracks, stage 4 is
// followed by 0. An invalid tour also gives 0.
int NextStage() {
    if (g_TourIndex < 0 || g_TourIndex >= (int)g_TourList.size()) return 0;
    const int n = g_TourTrackIndex + 1;
    return n >= g_TourList[g_TourIndex].Num_Tracks ? 0 : n;
}

void RenderShowcaseCar(IDirect3DDevice8* d) {
    const int c = g_AppState == AppState::TourCarSel ? g_Profile.tourCar : g_Profile.quickCar;
    // An index outside the car list draws nothing.
    if (c < 0 || c >= (int)g_CarList.size()) return;
    const CarDesc& car = g_CarList[c];
    d->SetRenderState(D3DRS_LIGHTING, TRUE);
    // The reflection is added to the lit body smoothly, as a + b - a * b, so bright places do not
    // clip.
    d->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_ADDSMOOTH);
    d->SetRenderState(D3DRS_SPECULARENABLE, TRUE);
    // Turns a camera-space normal into environment map coordinates. Its x from -1 to 1 becomes u
    // from 0 to 1; its y is flipped, so a normal pointing up reads the top row, v 0.
    D3DXMATRIX sphere;
    std::memset(&sphere, 0, sizeof sphere);
    sphere._11 = 0.5f;
    sphere._22 = -0.5f;
    sphere._33 = 1.0f;
    sphere._41 = 0.5f;
    sphere._42 = 0.5f;
    sphere._44 = 1.0f;
    d->SetTransform(D3DTS_TEXTURE1, &sphere);
    d->SetTextureStageState(1, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
    d->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACENORMAL);
    d->SetTexture(1, g_ShowCaseEnvTexture);

    // t1 is the bottom of the wheels and t2 the top of the body. The lift moves the middle between
    // them to height 0: with t1 -0.5 and t2 1.5 it is -0.5, and the car then reaches from -1 to 1.
    const float t1 = car.wheelPoints[0][1] - car.wheelHeight * 0.5f;
    const float t2 = car.bodyHeight * 0.5f + car.bodyOffset[1];
    const float lift = (t2 - t1) * 0.5f - t2;
    if (CMesh* body = g_MeshManager.GetMesh(car.bodyMeshRef)) {
        body->SetAngles(0.0f, g_ShowcaseAngle, 0.0f);
        body->SetPosition(0.0f, lift + car.bodyOffset[1], 0.0f);
        body->Render(d);
    }
    // The reflection and the highlights are for the body alone, so stage 1 is put back before the
    // wheels are drawn.
    d->SetRenderState(D3DRS_SPECULARENABLE, FALSE);
    d->SetTexture(1, nullptr);
    d->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_MODULATE);
    d->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, 0);
    d->SetTextureStageState(1, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);

    if (CMesh* wheel = g_MeshManager.GetMesh(car.wheelMeshRef)) {
        const float a = g_ShowcaseAngle * 0.017453292f;
        for (int i = 0; i < 4; ++i) {
            const float* p = car.wheelPoints[i];
            const float dx = p[0] - car.bodyOffset[0];
            // The wheel points turn with the car about the vertical axis. The body is drawn at x
            // 0, so its own x offset is taken off first; at 90 degrees (dx, z) becomes (-z, dx).
            wheel->SetPosition(dx * std::cos(a) - p[2] * std::sin(a), lift + p[1], dx * std::sin(a) + p[2] * std::cos(a));
            // One mesh serves both sides: wheels 1 and 3 are turned half round to face the other
            // way.
            wheel->SetAngles(0.0f, (i == 0 || i == 2) ? g_ShowcaseAngle : g_ShowcaseAngle + 180.0f, 0.0f);
            wheel->Render(d);
        }
    }
    if (!IsNameUnlocked(g_Profile.unlockedCars, car.Name)) {
        // With depth testing off the lock lies over the car. The stream is bound again because
        // drawing the meshes may have replaced it.
        d->SetRenderState(D3DRS_ZENABLE, FALSE);
        g_BufferManager.SetStream(0, g_ScreenQuadVB);
        AlphaBlending(d);
        DrawQuad(d, kMapBox, kWhite, g_LockedTexture);
    }
    d->SetRenderState(D3DRS_LIGHTING, FALSE);
}

// Draws in layers: first the map of the current screen, then the full-screen picture, and the
// cursor last so that nothing covers it.
void RenderPictures(IDirect3DDevice8* d) {
    g_BufferManager.SetStream(0, g_ScreenQuadVB);
    switch (g_AppState) {
    case AppState::TrackSel:
        d->SetRenderState(D3DRS_ZENABLE, FALSE);
        DrawQuad(d, kMapBox, kWhite, MapOf(g_TopScoresTrack));
        if (!TrackUnlocked(g_TopScoresTrack)) {
            AlphaBlending(d);
            DrawQuad(d, kMapBox, kWhite, g_LockedTexture);
        }
        break;
    case AppState::TopScores:
        d->SetRenderState(D3DRS_ZENABLE, FALSE);
        DrawQuad(d, kTopTenMapBox, kWhite, MapOf(g_TopScoresTrack));
        break;
    case AppState::TourTrackSel:
        d->SetRenderState(D3DRS_ZENABLE, FALSE);
        DrawQuad(d, kMapBox, kWhite, MapOf(g_TopScoresTrack));
        // The index is checked before the results are read. A result other than -1 marks the stage
        // as completed.
        if (g_TourTrackIndex >= 0 && g_TourTrackIndex < kProfileStages &&
            g_Profile.stageResults[g_TourTrackIndex] != -1) {
            AlphaBlending(d);
            DrawQuad(d, kMapBox, kWhite, g_CompletedTexture);
        }
        break;
    case AppState::TourSel: {
        d->SetRenderState(D3DRS_ZENABLE, FALSE);
        AlphaBlending(d);
        // The timer counts tenths of a second. Up to 14.5 the current map is opaque, then it fades
        // until 25: at 19.75, f is 5.25 / 10.5 = 0.5. Update restarts the timer once it passes 25,
        // which keeps f from going below 0.
        const float f = g_TourPreviewTimer > 14.5f ? (25.0f - g_TourPreviewTimer) / 10.5f : 1.0f;
        // The fade goes into the top byte of the colour and the rest stays white, so only the
        // alpha of the map changes.
        const DWORD a = (DWORD)(f * 255.0f) & 0xFF;
        DrawQuad(d, kMapBox, (a << 24) | 0xFFFFFF, MapOf(g_TopScoresTrack));
        if (f < 1.0f) {
            const DWORD b = (DWORD)((1.0f - f) * 255.0f) & 0xFF;
            // The map coming in is that of NextStage, the stage Update selects when the timer runs
            // out, so the change of stage continues the fade.
            DrawQuad(d, kMapBox, (b << 24) | 0xFFFFFF, MapOf(TourStageTrack(g_TourIndex, NextStage())));
        }
        // A tour index outside the list is shown as locked too.
        if (g_TourIndex < 0 || g_TourIndex >= (int)g_TourList.size() ||
            !IsNameUnlocked(g_Profile.unlockedTours, g_TourList[g_TourIndex].Name))
            DrawQuad(d, kMapBox, kWhite, g_LockedTexture);
        break;
    }
    default:
        break;
    }

    d->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    if (TScene::IsRunning()) d->SetRenderState(D3DRS_ZENABLE, FALSE);
    AlphaBlending(d);
    DrawQuad(d, kWholeScreen, kWhite, g_ScrapsTexture);

    // The picture starts slightly left of the mouse position, by 0.005 of the width or about 5
    // pixels at 1024.
    const Box cursor = {g_MousePos.x / g_ScreenSize.x - 0.005f, g_MousePos.y / g_ScreenSize.y, 0.03f, 0.04f};
    d->SetRenderState(D3DRS_ZENABLE, FALSE);
    // The cursor takes two passes. The mask multiplies the screen by 1 minus its colour, so its
    // white parts turn black and its black parts change nothing; the second pass adds the cursor's
    // colours into that hole.
    d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ZERO);
    d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCCOLOR);
    DrawQuad(d, cursor, kWhite, g_CursorMaskTexture);
    d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
    DrawQuad(d, cursor, kWhite, g_CursorTexture);
    d->SetRenderState(D3DRS_ZENABLE, TRUE);
    d->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
}

}  // namespace

// Moves the clocks on first and sets the view afterwards, so Render draws with the camera of this
// step. A negative step counts as 0 and no clock runs backwards.
void C_App::Update(float stepMs) {
    if (stepMs < 0.0f) stepMs = 0.0f;
    g_Scene.Update(stepMs);
    // Tenths of a second: a step of 16 ms gives 0.16. The clocks and limits below use this unit.
    const float s = stepMs * 0.01f;

    if (g_SplashShown) {
        g_SplashClock += s;
        // After 12.5 seconds the clock goes back to 11.7, and it repeats that last stretch for as
        // long as the splash is up.
        if (g_SplashClock > 125.0f) g_SplashClock = 117.0f;
    }

    // -1 means that no fade is under way. Otherwise the value falls by 1 each tenth of a second
    // and the stream is freed once it drops below 0.
    if (g_PendingMusicVolume != -1.0f) {
        g_PendingMusicVolume -= s;
        if (g_PendingMusicVolume < 0.0f) {
            g_PendingMusicVolume = -1.0f;
            g_Sound.FreeStream(g_MenuMusicStream);
            // With the id at -1, StreamPlaying no longer takes the freed stream for a live one.
            g_MenuMusicStream = -1;
        } else {
            // 25.5 stands for 100 percent, so a fade from there lasts about 2.5 seconds.
            g_Sound.SetStreamAttributes(g_MenuMusicStream, -1, (int)(g_PendingMusicVolume / 25.5f * 100.0f), -1);
        }
    }

    // The factor 100 turns tenths of a second back into milliseconds. The slideshow stands still
    // during a race.
    if (!TScene::IsRunning() && g_AppState != AppState::Race) UpdateSlideshow(s * 100.0f);

    // Wrapped so the angle keeps its precision over a long run.
    g_ShowcaseAngle = std::fmod(g_ShowcaseAngle + 2.0f * s, 360.0f);

    if (g_AppState == AppState::TourSel) {
        g_TourPreviewTimer += s;
        // Each stage of the tour is previewed for 2.5 seconds, the last part of it being the
        // cross-fade in RenderPictures.
        if (g_TourPreviewTimer > 25.0f) {
            g_TourPreviewTimer = 0.0f;
            SelectStage(NextStage());
        }
    }

    IDirect3DDevice8* d = g_Device;
    if (!TScene::IsRunning()) {
        const float yaw = g_CameraYaw * 0.017453292f;
        const float pitch = g_CameraPitch * 0.017453292f;
        const D3DXVECTOR3 eye = g_CameraEye;
        // A point one unit ahead of the eye along yaw and pitch. With the menu camera it is the
        // eye plus about (0.914, -0.407, 0), which looks towards (0, 1.5, 0).
        const D3DXVECTOR3 at(eye.x + std::cos(yaw) * std::cos(pitch), eye.y + std::sin(pitch),
                             eye.z + std::sin(yaw) * std::cos(pitch));
        D3DXMATRIX view;
        MatrixLookAt(view, eye, at, D3DXVECTOR3(0.0f, 1.0f, 0.0f));
        if (d) d->SetTransform(D3DTS_VIEW, &view);
    } else if (TNode_GameLogic* race = FindRaceNode()) {
        race->UpdateCamera(0.0f);
    }
    // Comes after the view is set; taken earlier, the planes would belong to the previous frame's
    // camera.
    if (d) ExtractFrustum(d, g_FrustumPlanes);
}

void C_App::Render() {
    IDirect3DDevice8* d = g_Device;
    if (!d) return;
    d->BeginScene();
    // The colour buffer too: after a swap its contents are undefined.
    d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0xFF000000, 1.0f, 0);

    // The GUI, the car and the pictures of the last frame leave other states behind, so the
    // scene's own are set again each time.
    d->SetRenderState(D3DRS_LIGHTING, TRUE);
    d->SetRenderState(D3DRS_ZENABLE, TRUE);
    d->SetRenderState(D3DRS_FOGENABLE, FALSE);
    d->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    d->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, 1);
    d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    d->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    d->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    d->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_MODULATE);
    d->SetTextureStageState(1, D3DTSS_COLORARG2, D3DTA_CURRENT);
    d->SetRenderState(D3DRS_AMBIENT, D3DCOLOR_ARGB(255, 25, 25, 25));

    g_Scene.Render();

    // The GUI is drawn without a second texture, lighting or depth, in the order of its calls.
    d->SetTexture(1, nullptr);
    d->SetRenderState(D3DRS_LIGHTING, FALSE);
    d->SetRenderState(D3DRS_ZENABLE, FALSE);
    d->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    d->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
    // A low reference keeps faint parts of a fading control visible and drops only the nearly
    // transparent pixels.
    d->SetRenderState(D3DRS_ALPHAREF, 5);
    if (g_MenuSceneActive) g_GUI.Render(d);

    d->SetRenderState(D3DRS_ZENABLE, TRUE);
    d->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    d->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
    d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);

    // The car comes after the GUI and with depth testing on again, so it stands in front of the
    // panels while its own parts still hide one another.
    if (g_AppState == AppState::CarSel || g_AppState == AppState::TourCarSel) RenderShowcaseCar(d);
    // Nothing of this is drawn during the splash, the mouse cursor included.
    if (g_MenuSceneActive && !g_SplashShown) RenderPictures(d);

    d->EndScene();
    frameCount += 1.0f;
    // Switches between 0 and 1 with each frame drawn.
    g_FrameParity = 1 - g_FrameParity;
    d->Present(nullptr, nullptr, nullptr, nullptr);
}
