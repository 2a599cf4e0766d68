// Race tick cost: the four-car race of a demo track (computer drivers in all
// four slots) for 60 simulated seconds, no drawing. Prints the cost of one
// physics sub-step, of one race tick with its sub-steps, how much faster than
// real time the race runs, and the ratio of the whole tick's time to the time
// spent in the physics steps alone (measured inside the same ticks).
//
// Run from the build folder (the content tree lies there).
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "race/DataLists.h"
#include "race/RegisterRaceKinds.h"
#include "race/TNode_GameLogic.h"
#include "scene/TScene.h"

namespace {

using Clock = std::chrono::steady_clock;
double g_advanceSeconds = 0.0;
long g_advanceCalls = 0;

}  // namespace

// Every physics step of the race goes through here (linked with
// --wrap for the simulator's Advance).
extern "C++" void __real__ZN11neSimulator7AdvanceEfiP19nePerformanceReport(
    neSimulator*, float, int32_t, nePerformanceReport*) asm("__real__ZN11neSimulator7AdvanceEfiP19nePerformanceReport");
extern "C" void __wrap__ZN11neSimulator7AdvanceEfiP19nePerformanceReport(neSimulator* sim, float seconds, int32_t n,
                                                                         nePerformanceReport* perf) {
    const auto t0 = Clock::now();
    __real__ZN11neSimulator7AdvanceEfiP19nePerformanceReport(sim, seconds, n, perf);
    g_advanceSeconds += std::chrono::duration<double>(Clock::now() - t0).count();
    ++g_advanceCalls;
}

int main(int argc, char** argv) {
    const char* track = argc > 1 ? argv[1] : "Greenvale";
    RegisterRaceKinds();
    g_Scene.Init(nullptr);
    ReadCarList("Data/CarList.txt");
    char path[256];
    std::snprintf(path, sizeof path, "Data/Scenes/%s.txt", track);
    if (g_CarList.empty() || g_Scene.LoadScene(path) != 0) {
        std::fprintf(stderr, "bench_race: run from the build folder (no %s or no cars)\n", path);
        return 1;
    }
    TNode_GameLogic* race = dynamic_cast<TNode_GameLogic*>(TScene::FindNodeByType("GameLogic").node);
    if (!race) {
        std::fprintf(stderr, "bench_race: %s has no race node\n", path);
        return 1;
    }
    std::srand(1);
    race->laps = 1000;
    race->SetAiLevel(2);
    g_Scene.Update(0.0f);
    g_Scene.Start();
    for (int i = 0; i < 4; ++i)
        if (race->IsPresent(i)) g_Cars[i].isAI = 1;

    const float frameMs = 1000.0f / 60.0f;
    const int frames = 60 * 60;
    // The countdown first, untimed.
    while (race->countdown > 0) g_Scene.Update(frameMs);
    g_advanceSeconds = 0.0;
    g_advanceCalls = 0;
    const auto t0 = Clock::now();
    for (int f = 0; f < frames; ++f) g_Scene.Update(frameMs);
    const double total = std::chrono::duration<double>(Clock::now() - t0).count();
    g_Scene.Stop();
    g_Scene.Clear();

    std::printf("track: %s\n", track);
    std::printf("advance_us: %.2f\n", 1e6 * g_advanceSeconds / (g_advanceCalls ? g_advanceCalls : 1));
    std::printf("tick_ms: %.4f\n", 1e3 * total / frames);
    std::printf("realtime_factor: %.2f\n", 60.0 / total);
    std::printf("ratio: %.3f\n", g_advanceSeconds > 0 ? total / g_advanceSeconds : 0.0);
    return 0;
}
