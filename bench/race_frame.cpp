// A race on a demo track with four cars at the game's highest detail,
// headless at 800x600: after the countdown, 300 frames from the race camera
// behind the player's car while the race runs. Each frame is drawn twice in
// the same run: the whole race (cars with reflections and shadows, the
// terrain layer on them, dust, trails, bonus items, HUD and labels), and the
// same view with the race's own drawing and the HUD switched off. Prints the
// medians, the triangles of a whole frame and their ratio.
#ifndef VD_BUILD_DIR
#define VD_BUILD_DIR "."
#endif

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench/BenchTiming.h"
#include "platform/d3d8/GLFuncs.h"
#include "platform/d3d8/testing_d3d8.h"
#include "scene/TNode_Font.h"
#include "race/TNode_HUD.h"
#include "tests/race/HeadlessRace.h"

namespace {

using bench::Median;
using bench::NowMs;

constexpr int kFrames = 300;

double TimedFrame(race_test::HeadlessRace& run) {
    const double t0 = NowMs();
    IDirect3DDevice8* d = run.dev.device;
    ExtractFrustum(d, g_FrustumPlanes);
    d->BeginScene();
    d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFFA0A0A0, 1.0f, 0);
    g_Scene.Render();
    d->EndScene();
    d->Present(nullptr, nullptr, nullptr, nullptr);
    glFinish();
    return NowMs() - t0;
}

}  // namespace

int main(int argc, char** argv) {
    const char* scene = argc > 1 ? argv[1] : "Data/Scenes/Greenvale.txt";
    std::srand(11);
    race_test::HeadlessRace run(scene, 3);
    if (!run.dev.device || !run.race) {
        std::fprintf(stderr, "cannot start a race on %s (run from the build folder)\n", scene);
        return 1;
    }
    TNode_GameLogic& race = *run.race;
    race.reflectionMode = 2;
    race.shadowMode = 2;
    race.terraLayerOnCars = 1;
    race.dustMode = 2;
    race.slowMotionTrails = 1;
    TNode* hud = TScene::FindNodeByName("HUD").node;
    TNode* font = TScene::FindNodeByName("Font").node;
    run.RunUntil([&] { return race.countdown == 0; }, 20000);
    run.RunUntil([] { return false; }, 3000);

    std::vector<double> full, terrain, triangles;
    auto showRace = [&](bool on) {
        race.visible = on ? 1 : 0;
        if (hud) hud->visible = on ? 1 : 0;
        if (font) font->visible = on ? 1 : 0;
    };
    for (int f = 0; f < kFrames + 20; ++f) {
        run.Tick(1000.0f / 60.0f);
        g_App.InitRenderStates();  // as every frame of the game starts (the view stays the camera's)
        showRace(true);
        Testing_D3D8_DrawnTriangles(run.dev.device, true);
        const double a = TimedFrame(run);
        const double sent = (double)Testing_D3D8_DrawnTriangles(run.dev.device, true);
        g_App.InitRenderStates();
        showRace(false);
        const double b = TimedFrame(run);
        showRace(true);
        if (f < 20) continue;  // warm-up
        full.push_back(a);
        terrain.push_back(b);
        triangles.push_back(sent);
    }
    const double frame = Median(full), ground = Median(terrain);
    std::printf("frame_ms: %.2f\n", frame);
    std::printf("terrain_frame_ms: %.2f\n", ground);
    std::printf("triangles_per_frame: %.0f\n", Median(triangles));
    std::printf("ratio: %.3f\n", ground > 0 ? frame / ground : 0.0);
    return 0;
}
