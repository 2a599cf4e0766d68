// A race node with a waypoint loop and fresh cars, without a scene, a device
// or a physics world: enough for the driving, input, bonus and sound rules.
#pragma once

#include <initializer_list>
#include <utility>

#include "race/Car.h"
#include "race/TNode_GameLogic.h"
#include "scene/TNode_Fade.h"
#include "scene/TScene.h"

namespace play {

struct Point {
    float x, z;
    float speedLimit = -1.0f;
};

class RaceNode {
public:
    TNode_GameLogic node;
    TNode_Fade fade;

    explicit RaceNode(std::initializer_list<Point> loop) {
        for (const Point& p : loop) {
            Waypoint w;
            w.x = p.x;
            w.z = p.z;
            w.Spd_L = p.speedLimit;
            node.path.points.push_back(w);
        }
        node.path.count = (uint16_t)node.path.points.size();
        for (int i = 0; i < TNode_GameLogic::LinkCount; ++i) node.links.push_back(new NodeRef);
        for (CCar& car : g_Cars) car = CCar();
        for (int i = 1; i < 4; ++i) g_Cars[i].isAI = 1;
        g_GameLogic = &node;
        wasRunning = g_Scene.running;
        g_Scene.running = 1;
    }
    ~RaceNode() {
        g_Scene.running = wasRunning;
        for (CCar& car : g_Cars) car = CCar();
    }
    RaceNode(const RaceNode&) = delete;
    RaceNode& operator=(const RaceNode&) = delete;

    // Links the node's "Fade" to the fade of this fixture.
    void LinkFade(float speed) {
        fade.speed = speed;
        node.links[TNode_GameLogic::LinkFade]->node = &fade;
    }

private:
    BYTE wasRunning = 0;
};

// The player's car as the go leaves it: lap 1, heading for the start line.
inline CCar& PlayerAtTheGo(int aiLevel = 2) {
    CCar& car = g_Cars[0];
    car.aiLevel = aiLevel;
    car.Reset();
    car.active = 1;
    return car;
}

inline void Put(CCar& car, float x, float z) {
    car.position[0] = x;
    car.position[2] = z;
}

}  // namespace play
