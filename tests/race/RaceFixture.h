// A race scene for the race tests: a terrain grid, a race controller with a
// waypoint loop and a car list, started and driven by fixed frame steps, all
// without a device.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "race/DataLists.h"
#include "race/RegisterRaceKinds.h"
#include "race/TNode_GameLogic.h"
#include "scene/TNode_Desc.h"
#include "scene/TScene.h"
#include "terrain/TNode_Terra.h"
#include "tests/race/HandlingDesc.h"
#include "tools/content/CarHandling.h"

namespace racefix {

// Car descriptions from the driving table with a body of two boxes and four
// wheel points, for scenes that do not load the car files.
inline CarDesc FixtureCar(const content::CarHandling& h) {
    CarDesc d = HandlingDesc(h);
    const float box1[6] = {4.0f, 0.7f, 1.9f, 0.0f, 0.35f, 0.0f};
    const float box2[6] = {2.0f, 0.6f, 1.6f, -0.3f, 0.9f, 0.0f};
    for (int k = 0; k < 3; ++k) {
        d.box1Size[k] = box1[k];
        d.box1Pos[k] = box1[3 + k];
        d.box2Size[k] = box2[k];
        d.box2Pos[k] = box2[3 + k];
    }
    const float wheels[4][2] = {{1.3f, 0.85f}, {1.3f, -0.85f}, {-1.3f, 0.85f}, {-1.3f, -0.85f}};
    for (int i = 0; i < 4; ++i) {
        d.wheelPoints[i][0] = wheels[i][0];
        d.wheelPoints[i][1] = h.wheelY;
        d.wheelPoints[i][2] = wheels[i][1];
    }
    d.bodyHeight = 1.2f;
    d.wheelHeight = 0.7f;
    d.EngineFreqLow = 11025;
    d.EngineFreqHigh = 44100;
    return d;
}

inline void UseFixtureCars() {
    g_CarList.clear();
    for (const content::CarHandling& h : content::kCarHandling) g_CarList.push_back(FixtureCar(h));
}

// A closed loop of n waypoints round an ellipse (counter-clockwise seen with
// x right and z up), speed limits -1, heights from the terrain.
inline std::vector<Waypoint> EllipseLoop(int n, float rx, float rz) {
    std::vector<Waypoint> loop;
    for (int i = 0; i < n; ++i) {
        const float a = 2.0f * 3.14159265f * (float)i / (float)n;
        Waypoint w;
        w.x = rx * std::cos(a);
        w.z = rz * std::sin(a);
        loop.push_back(w);
    }
    return loop;
}

// The race node's scene-file body for a loop and no dust cells.
inline std::string LoopBody(const std::vector<Waypoint>& loop) {
    std::ostringstream out;
    out << loop.size() << "\n";
    for (const Waypoint& w : loop) out << w.x << " " << w.y << " " << w.z << " " << w.UseTr << " " << w.Spd_L << "\n";
    out << "0\nEnd\n";
    return out.str();
}

// A terrain of verts x verts vertices over size x size, heights from ground.
inline TNode_Terra* MakeTerrain(float size, int verts, const std::function<float(float, float)>& ground) {
    RegisterRaceKinds();
    TNode_Terra* terra = static_cast<TNode_Terra*>(TNode_Desc::CreateByType("Terra"));
    terra->Init();
    terra->SetSize(size, size, verts, verts);
    for (int j = 0; j < verts; ++j)
        for (int i = 0; i < verts; ++i) {
            TerraVertex& v = terra->Vertex(i, j);
            v.y = ground ? ground(v.x, v.z) : 0.0f;
        }
    return terra;
}

// Builds the scene in g_Scene: the terrain (or none) among the scene objects,
// then the race node with the loop; Stop and Clear on destruction.
class RaceScene {
public:
    TNode_Terra* terra = nullptr;
    TNode_GameLogic* logic = nullptr;

    RaceScene(TNode_Terra* terrain, const std::vector<Waypoint>& loop) {
        RegisterRaceKinds();
        g_Scene.Clear();
        terra = terrain;
        if (terra) g_Scene.sceneObjects.children.push_back(terra);
        logic = static_cast<TNode_GameLogic*>(TNode_Desc::CreateByType("GameLogic"));
        g_Scene.sceneControllers.children.push_back(logic);
        logic->Init();
        std::istringstream body(LoopBody(loop));
        logic->Load(body);
    }
    // A race scene file (under the build folder's content tree).
    explicit RaceScene(const char* sceneFile) {
        RegisterRaceKinds();
        g_Scene.Clear();
        g_Scene.LoadScene(sceneFile);
        terra = dynamic_cast<TNode_Terra*>(TScene::FindNodeByType("Terra").node);
        logic = dynamic_cast<TNode_GameLogic*>(TScene::FindNodeByType("GameLogic").node);
    }
    ~RaceScene() {
        g_Scene.Stop();
        g_Scene.Clear();
        for (CCar& c : g_Cars) c.body = nullptr;
    }
    RaceScene(const RaceScene&) = delete;
    RaceScene& operator=(const RaceScene&) = delete;

    // Starts the race as the front end does; every car driven by the computer.
    void Start(int laps, int aiLevel, unsigned seed) {
        std::srand(seed);
        logic->laps = laps;
        logic->SetAiLevel(aiLevel);
        g_Scene.Update(0.0f);
        g_Scene.Start();
        for (int i = 0; i < 4; ++i)
            if (logic->IsPresent(i)) g_Cars[i].isAI = 1;
    }
};

}  // namespace racefix
