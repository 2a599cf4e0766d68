// A race of the generated content run headless as the game runs one: the
// device with the application's render states, the car list, a race scene
// started with four cars, the environment textures of the cars, and the
// player's car on the autopilot. Ticks run without drawing; Frame() draws
// one picture as the front end's frame does.
#pragma once

#include <string>

#include "RaceTestDevice.h"
#include "engine/Input.h"
#include "engine/Math3D.h"
#include "frontend/App.h"
#include "race/DataLists.h"
#include "race/RaceTextures.h"
#include "race/RegisterRaceKinds.h"
#include "race/TNode_GameLogic.h"
#include "scene/TScene.h"
#include "tests/race/Autopilot.h"

namespace race_test {

class HeadlessRace {
public:
    RaceTestDevice dev;
    TNode_GameLogic* race = nullptr;
    Autopilot pilot;
    CInput input;

    HeadlessRace(const char* scene, int laps, int w = 800, int h = 600) : dev(w, h) {
        if (!dev.device) return;
        RegisterRaceKinds();
        DInputTest_Reset();
        input.Init(dev.window, false);
        D3DXCreateTextureFromFileExA(dev.device, "Texture/spheremap2.bmp", 0, 0, 0, 0, D3DFMT_X8R8G8B8,
                                     D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr, nullptr,
                                     &g_SphereMapTexture);
        D3DXCreateCubeTextureFromFileExA(dev.device, "Texture\\Env_cubemap.dds", 0, 0, 0, D3DFMT_X8R8G8B8,
                                         D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr, nullptr,
                                         &g_EnvCubeTexture);
        g_BlobShadowTexture = g_TextureManager.Load("SimpleSh.jpg", "Texture\\", true);
        savedCars_ = g_CarList;
        g_CarList.clear();
        ReadCarList("Data/CarList.txt");
        if (g_CarList.size() < 4) return;
        g_Scene.Init(dev.device);
        TScene::SetSceneLOD(7);
        if (g_Scene.LoadScene(scene) != 0) return;
        race = dynamic_cast<TNode_GameLogic*>(TScene::FindNodeByType("GameLogic").node);
        if (!race) return;
        race->laps = laps;
        for (int i = 0; i < 4; ++i) race->carType[i] = i;
        race->SetAiLevel(1);
        g_Scene.Update(0.0f);
        g_Scene.Start();
    }

    ~HeadlessRace() {
        pilot.ReleaseAll();
        input.Release();
        g_Scene.Stop();
        g_Scene.Clear();
        g_Scene.Init(nullptr);
        g_CarList = savedCars_;
        if (g_SphereMapTexture) g_SphereMapTexture->Release();
        if (g_EnvCubeTexture) g_EnvCubeTexture->Release();
        g_SphereMapTexture = nullptr;
        g_EnvCubeTexture = nullptr;
        g_BlobShadowTexture = TextureRef();
    }

    HeadlessRace(const HeadlessRace&) = delete;
    HeadlessRace& operator=(const HeadlessRace&) = delete;

    const CCar& Player() const { return g_Cars[0]; }

    // One frame of dt ms without drawing, the player at the autopilot's keys.
    void Tick(float dt) {
        pilot.Drive(Player(), *race);
        input.PollKeyboard();
        g_Scene.OnKeyboard(input.keys, input.events, (int)input.eventCount);
        g_Scene.Update(dt);
    }

    // Ticks until done() holds or limitMs of frames have run; false on the limit.
    template <typename Done>
    bool RunUntil(Done done, float limitMs, float dt = 1000.0f / 60.0f) {
        for (float t = 0; t < limitMs; t += dt) {
            if (done()) return true;
            Tick(dt);
        }
        return done();
    }

    // Draws the scene as the front end's frame does and returns the picture.
    RaceFrame Frame(const char* png = nullptr) {
        IDirect3DDevice8* d = dev.device;
        D3DXMATRIX view;
        d->GetTransform(D3DTS_VIEW, &view);
        g_App.InitRenderStates();
        d->SetTransform(D3DTS_VIEW, &view);
        ExtractFrustum(d, g_FrustumPlanes);
        d->BeginScene();
        d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFFA0A0A0, 1.0f, 0);
        g_Scene.Render();
        d->EndScene();
        d->Present(nullptr, nullptr, nullptr, nullptr);
        RaceFrame f = dev.LastFrame();
        if (png) WriteRacePng(f, png);
        return f;
    }

private:
    std::vector<CarDesc> savedCars_;
};

}  // namespace race_test
