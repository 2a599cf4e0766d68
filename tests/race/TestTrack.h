// A small race written as a scene file and run without a device: a flat
// terrain, a round waypoint loop of 16 points, a fade, and four cars of the
// content's driving table. The race is started as the front end starts one.
#pragma once

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "race/Car.h"
#include "race/DataLists.h"
#include "race/RegisterRaceKinds.h"
#include "race/TNode_GameLogic.h"
#include "scene/TScene.h"
#include "tests/race/HandlingDesc.h"
#include "tools/content/CarHandling.h"

namespace race_test {

// A car of the driving table with a plain body: boxes and wheel points of a
// 4.2 x 1.3 x 1.9 car, the V8 engine loop.
inline CarDesc TestCar(int row) {
    const content::CarHandling& h = content::kCarHandling[row];
    CarDesc d = HandlingDesc(h);
    const float depth = h.mass * 10.0f / (2.0f * (h.frontSpring + h.rearSpring));
    const float ground = h.wheelY - (1.0f - depth);
    const float centre = ground + 0.28f + 0.65f;
    const float box1[3] = {4.0f, 0.5f, 1.8f}, pos1[3] = {0.0f, ground + 0.55f, 0.0f};
    const float box2[3] = {3.8f, 1.2f, 1.7f}, pos2[3] = {0.0f, centre, 0.0f};
    for (int k = 0; k < 3; ++k) {
        d.box1Size[k] = box1[k];
        d.box1Pos[k] = pos1[k];
        d.box2Size[k] = box2[k];
        d.box2Pos[k] = pos2[k];
    }
    const float wheels[4][3] = {{1.3f, h.wheelY, 0.85f}, {1.3f, h.wheelY, -0.85f}, {-1.3f, h.wheelY, 0.85f},
                                {-1.3f, h.wheelY, -0.85f}};
    for (int i = 0; i < 4; ++i)
        for (int k = 0; k < 3; ++k) d.wheelPoints[i][k] = wheels[i][k];
    d.bodyHeight = 1.3f;
    d.wheelHeight = 0.7f;
    std::snprintf(d.Sound, sizeof d.Sound, "Engine_V8.wav");
    d.EngineFreqLow = 15000.0f;
    d.EngineFreqHigh = 40000.0f;
    return d;
}

inline std::string TrackScene(float radius) {
    std::ostringstream s;
    s << "3\nSceneObjects\nBegin\nTerra\nGround\nBegin\n0\n600\n600\n25\n25\n";
    for (int j = 0; j < 25; ++j) {
        for (int i = 0; i < 25; ++i) s << "0 0 ";
        s << "\n";
    }
    s << "End\nEnd\nSceneControllers\nBegin\nGameLogic\nRace\nBegin\n16\n";
    for (int i = 0; i < 16; ++i) {
        const float a = (float)i * 22.5f * 3.14159265f / 180.0f;
        s << radius * std::cos(a) << " 0 " << radius * std::sin(a) << " 1 -1\n";
    }
    s << "0\nEnd\nEnd\nPostEffects\nBegin\nFade\nFade\nBegin\n0 0 0\n30\nEnd\nEnd\n";
    return s.str();
}

// Starts the scene loaded in g_Scene as the front end does: laps, the four
// slots on cars 0..3 of g_CarList, the level, a zero step, Start. Null when
// the scene has no race node.
inline TNode_GameLogic* StartLoadedRace(int laps, int aiLevel) {
    TNode_GameLogic* race = dynamic_cast<TNode_GameLogic*>(TScene::FindNodeByType("GameLogic").node);
    if (!race) return nullptr;
    race->laps = laps;
    for (int i = 0; i < 4; ++i) race->carType[i] = i;
    race->SetAiLevel(aiLevel);
    g_Scene.Update(0.0f);
    g_Scene.Start();
    return race;
}

// A race scene of the content ("Data/Scenes/" + name) with the content's car
// list; Stop and Clear on destruction.
class ContentTrack {
public:
    TNode_GameLogic* race = nullptr;

    ContentTrack(const char* scene, int laps, int aiLevel) {
        RegisterRaceKinds();
        savedCars_ = g_CarList;
        g_CarList.clear();
        ReadCarList("Data/CarList.txt");
        g_Scene.Init(nullptr);
        if (g_CarList.size() < 4) return;
        if (g_Scene.LoadScene((std::string("Data/Scenes/") + scene).c_str()) != 0) return;
        race = StartLoadedRace(laps, aiLevel);
    }
    ~ContentTrack() {
        g_Scene.Stop();
        g_Scene.Clear();
        g_CarList = savedCars_;
    }
    ContentTrack(const ContentTrack&) = delete;
    ContentTrack& operator=(const ContentTrack&) = delete;

private:
    std::vector<CarDesc> savedCars_;
};

// Loads the track into g_Scene and starts it with four cars (slots 0..3 on
// the first four rows of the driving table); Stop and Clear on destruction.
class TestTrack {
public:
    TNode_GameLogic* race = nullptr;

    explicit TestTrack(int laps, int aiLevel = 0, float radius = 100.0f) {
        RegisterRaceKinds();
        dir_ = std::filesystem::path("test-tmp") / ("race_track_" + std::to_string(getpid()));
        std::filesystem::create_directories(dir_);
        const std::string path = (dir_ / "Track.txt").string();
        std::ofstream(path) << TrackScene(radius);
        savedCars_ = g_CarList;
        g_CarList.clear();
        for (int row = 0; row < 4; ++row) g_CarList.push_back(TestCar(row));
        g_Scene.Init(nullptr);
        if (g_Scene.LoadScene(path.c_str()) != 0) return;
        race = StartLoadedRace(laps, aiLevel);
    }
    ~TestTrack() {
        g_Scene.Stop();
        g_Scene.Clear();
        g_CarList = savedCars_;
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
    TestTrack(const TestTrack&) = delete;
    TestTrack& operator=(const TestTrack&) = delete;

private:
    std::filesystem::path dir_;
    std::vector<CarDesc> savedCars_;
};

}  // namespace race_test
