// The race controller node: its scene-file body, the start grid in every
// direction, scenes it cannot race in, the terrain's collision mesh, the
// fixed sub-steps, and restarts that leave no resources behind.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "RaceFixture.h"
#include "engine/Sound.h"
#include "platform/bass/testing_bass.h"
#include "tests/common/GameDevice.h"

namespace {

float Flat(float, float) { return 0.0f; }
float Slope(float x, float z) { return 0.05f * x + 0.02f * z + 3.0f; }

std::vector<Waypoint> TwoPoints(float lx, float lz, float fx, float fz) {
    Waypoint f, l;
    f.x = fx;
    f.z = fz;
    l.x = lx;
    l.z = lz;
    return {f, l};  // the last one is the start line
}

}  // namespace

TEST(RaceNode, DescriptorAndFrontEndQueries) {
    RegisterRaceKinds();
    TNode_Desc* d = TNode_Desc::FindByType("GameLogic");
    ASSERT_NE(d, nullptr);
    EXPECT_STREQ(d->GetCategory(), "SceneController");
    EXPECT_FALSE(d->GetTypeFlag());
    g_Cars[0].racePosition = 3;
    g_Cars[0].bestLap = -1.0f;
    TNode_GameLogic n;
    EXPECT_EQ(n.GetPlayerPosition(), 3);
    EXPECT_FLOAT_EQ(n.GetPlayerBestLap(), -1.0f);
    n.SetAiLevel(1);
    for (const CCar& c : g_Cars) EXPECT_EQ(c.aiLevel, 1);
}

TEST(RaceNode, BodyRoundTripTakesTerrainHeights) {
    racefix::RaceScene scene(racefix::MakeTerrain(100.0f, 11, Slope), {});
    std::istringstream in("3\n1 50 2 1 -1\n10 -7 20 0 4.5\n-5 0 5 1 6\n2\n1 2\n3 4\nEnd");
    scene.logic->Load(in);
    ASSERT_EQ(scene.logic->path.count, 3);
    EXPECT_EQ(scene.logic->path.selected, -1);
    float y = 0;
    scene.terra->GetHeightAt(10, &y, 20);
    EXPECT_FLOAT_EQ(scene.logic->path.points[1].y, y);
    EXPECT_EQ(scene.logic->path.points[1].UseTr, 0);
    EXPECT_FLOAT_EQ(scene.logic->path.points[1].Spd_L, 4.5f);
    ASSERT_EQ(scene.logic->dustCells.size(), 2u);
    EXPECT_EQ(scene.logic->dustCells[1].x, 3);
    EXPECT_EQ(scene.logic->dustCells[1].z, 4);

    std::ostringstream out;
    scene.logic->Save(out);
    TNode_GameLogic copy;
    copy.Init();
    std::istringstream back(out.str() + "End");
    copy.Load(back);
    std::ostringstream again;
    copy.Save(again);
    EXPECT_EQ(again.str(), out.str());

    // No dust cells: the line "0" after the waypoints.
    scene.logic->dustCells.clear();
    std::ostringstream none;
    scene.logic->Save(none);
    EXPECT_NE(none.str().find("\n0\n"), std::string::npos);
}

TEST(RaceNode, DamagedBodiesKeepWhatWasReadWhole) {
    struct Case {
        const char* body;
        size_t waypoints;
        size_t dust;
    } cases[] = {
        {"5\n1 0 1 1 -1\n2 0 2 1 -1\nEnd", 2, 0},  // fewer waypoints than counted
        {"2\n1 0 1 1 -1\n2 0 2 1\nEnd", 1, 0},     // a waypoint cut short
        {"-1\n1 0 1 1 -1\nEnd", 0, 0},             // negative count
        {"70000\n1 0 1 1 -1\nEnd", 0, 0},          // beyond 16 bits
        {"1\n1 0 1 x -1\n0\nEnd", 0, 0},           // a bad token
        {"1\n1 0 1 1 -1\n3\n1 1\n2\nEnd", 1, 1},   // dust cells cut short
        {"1\n1 0 1 1 -1\n99999\n1 1\nEnd", 1, 0},  // dust count beyond 16 bits
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        TNode_GameLogic n;
        n.Init();
        std::istringstream in(std::string(c.body) + "\nnext");
        n.Load(in);
        EXPECT_EQ(n.path.points.size(), c.waypoints);
        EXPECT_EQ(n.path.count, c.waypoints);
        EXPECT_EQ(n.dustCells.size(), c.dust);
        in.clear();
        std::string rest;
        in >> rest;
        EXPECT_EQ(rest, "End");  // the scene reader still finds the body's end
    }
}

TEST(RaceNode, GridPlacesAndHeadingsInEveryDirection) {
    struct Case {
        float dx, dz;  // from the start line to the first waypoint
        float heading;
    } cases[] = {{10, 0, 0},   {0, 10, 90},    {-10, 0, 180},   {0, -10, 270},
                 {10, 10, 45}, {-10, 10, 135}, {-10, -10, 225}, {10, -10, 315}};
    racefix::UseFixtureCars();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.heading);
        const float lx = 20, lz = -30;
        racefix::RaceScene scene(racefix::MakeTerrain(200.0f, 21, Slope), TwoPoints(lx, lz, lx + c.dx, lz + c.dz));
        scene.logic->laps = 2;
        g_Scene.Start();
        ASSERT_NE(g_Simulator, nullptr);
        EXPECT_NEAR(SegmentHeading(c.dx, c.dz), c.heading, 1e-3);
        EXPECT_NEAR(std::fmod(scene.logic->cameraYaw, 360.0f), std::fmod(c.heading + 180.0f, 360.0f), 1e-3);
        EXPECT_GE(scene.logic->cameraYaw, 0.0f);
        EXPECT_LE(scene.logic->cameraYaw, 360.0f);
        const float a = c.heading * 3.14159265f / 180.0f;
        const float places[4][2] = {{-6, 4}, {-6, -4}, {-15, 4}, {-15, -4}};
        for (int k = 0; k < 4; ++k) {
            const CCar& car = g_Cars[3 - k];  // slot 3 takes place 0
            ASSERT_NE(car.body, nullptr);
            const neV3 p = car.body->GetPos();
            const float x = lx + places[k][0] * std::cos(a) - places[k][1] * std::sin(a);
            const float z = lz + places[k][0] * std::sin(a) + places[k][1] * std::cos(a);
            EXPECT_NEAR(p[0], x, 1e-3);
            EXPECT_NEAR(p[2], z, 1e-3);
            float y = 0;
            scene.terra->GetHeightAt(x, &y, z);
            EXPECT_NEAR(p[1], y + 1.75f, 1e-3);
            const neV3 f = car.body->GetRotationM3()[0];
            EXPECT_NEAR(f[0], std::cos(a), 1e-4);
            EXPECT_NEAR(f[2], std::sin(a), 1e-4);
            EXPECT_EQ(car.isAI, 3 - k == 0 ? 0 : 1);
            EXPECT_EQ(car.active, 0);
            EXPECT_EQ(car.collisionId, 15 + 3 - k);
        }
    }
}

TEST(RaceNode, AbsentSlotsAndUnknownCarTypesTakeNoPlace) {
    racefix::UseFixtureCars();
    racefix::RaceScene scene(racefix::MakeTerrain(200.0f, 21, Flat), TwoPoints(0, 0, 10, 0));
    scene.logic->carType[0] = 1;
    scene.logic->carType[1] = -1;
    scene.logic->carType[2] = 99;  // not in the car list
    scene.logic->carType[3] = -1;
    for (CCar& c : g_Cars) c.body = nullptr;
    g_Scene.Start();
    EXPECT_EQ(scene.logic->carType[2], -1);
    EXPECT_EQ(g_Cars[1].body, nullptr);
    EXPECT_EQ(g_Cars[2].body, nullptr);
    ASSERT_NE(g_Cars[0].body, nullptr);
    EXPECT_NEAR(g_Cars[0].body->GetPos()[0], -6.0f, 1e-4);  // place 0
    for (int f = 0; f < 400; ++f) g_Scene.Update(20.0f);
    EXPECT_EQ(g_Cars[0].racePosition, 1);
}

TEST(RaceNode, SceneWithoutTerrainOrWaypointsRunsSafely) {
    racefix::UseFixtureCars();
    {
        racefix::RaceScene scene(nullptr, TwoPoints(0, 0, 10, 0));
        for (CCar& c : g_Cars) c.body = nullptr;
        g_Scene.Start();
        EXPECT_EQ(g_Simulator, nullptr);
        for (const CCar& c : g_Cars) EXPECT_EQ(c.body, nullptr);
        for (int f = 0; f < 10; ++f) g_Scene.Update(20.0f);
        EXPECT_EQ(scene.logic->countdown, 5);  // the tick waits for a terrain
        g_Scene.Stop();
        g_Scene.Stop();  // a second stop destroys nothing
        EXPECT_EQ(g_Simulator, nullptr);
    }
    // Loops of no, one and two coinciding waypoints race without indexing
    // outside the loop or dividing by zero.
    Waypoint w;
    w.x = 5;
    w.z = 5;
    const std::vector<std::vector<Waypoint>> loops = {{}, {w}, {w, w}};
    for (const auto& loop : loops) {
        SCOPED_TRACE(loop.size());
        racefix::RaceScene scene(racefix::MakeTerrain(200.0f, 21, Flat), loop);
        scene.Start(1, 2, 5u);
        for (int f = 0; f < 800; ++f) g_Scene.Update(20.0f);
        for (int i = 0; i < 4; ++i) {
            const CCar& c = g_Cars[i];
            EXPECT_TRUE(std::isfinite(c.position[0]) && std::isfinite(c.position[2]) && std::isfinite(c.heading));
            EXPECT_TRUE(loop.empty() || (c.targetWaypoint >= 0 && c.targetWaypoint < (int)loop.size()));
        }
    }
}

TEST(RaceNode, TerrainCollisionMeshFollowsTheCellSplit) {
    racefix::RaceScene scene(racefix::MakeTerrain(20.0f, 3, Slope), {});
    for (uint8_t fixed : {0, 1}) {
        SCOPED_TRACE((int)fixed);
        scene.terra->fixedDiagonal = fixed;
        scene.logic->CreatePhysicsWorld();
        ASSERT_NE(g_Simulator, nullptr);
        const auto& v = scene.logic->terrainVertices;
        const auto& t = scene.logic->terrainTriangles;
        ASSERT_EQ(v.size(), 9u);
        ASSERT_EQ(t.size(), 8u);
        EXPECT_FLOAT_EQ(v[4][0], scene.terra->Vertex(1, 1).x);
        EXPECT_FLOAT_EQ(v[5][1], scene.terra->Vertex(2, 1).y);
        EXPECT_FLOAT_EQ(v[7][2], scene.terra->Vertex(1, 2).z);
        // Cells column by column: (0,0), (0,1), (1,0), (1,1); with W = 3 the
        // corners of cell (i, j) are A = i + 3j, B = A + 1, C = A + 3, D = A + 4.
        auto tri = [&](int k) { return std::vector<int>(t[k].indices, t[k].indices + 3); };
        const bool ad = !fixed;
        EXPECT_EQ(tri(0), ad ? std::vector<int>({3, 0, 4}) : std::vector<int>({0, 1, 3}));  // cell (0,0)
        EXPECT_EQ(tri(1), ad ? std::vector<int>({4, 0, 1}) : std::vector<int>({1, 4, 3}));
        EXPECT_EQ(tri(2), std::vector<int>({3, 4, 6}));  // cell (0,1): B-C
        EXPECT_EQ(tri(3), std::vector<int>({4, 7, 6}));
        EXPECT_EQ(tri(4), std::vector<int>({1, 2, 4}));                                     // cell (1,0): B-C
        EXPECT_EQ(tri(6), ad ? std::vector<int>({7, 4, 8}) : std::vector<int>({4, 5, 7}));  // cell (1,1)
        for (const neTriangle& tr : t) EXPECT_EQ(tr.materialID | (int)tr.flags | (int)tr.userData, 0);
        scene.logic->Stop();
    }
}

TEST(RaceNode, FixedSubSteps) {
    struct Case {
        float ms;
        bool fast;
        int whole;
        float last;
    } cases[] = {
        {10.0f, true, 12, 0.0025f},     // 0.04 s: twelve steps and a last of 0.0025
        {0.0f, true, 0, 0.0025f},       // a still frame still advances
        {-5.0f, false, 0, 0.0025f},     // so does a negative one
        {10.0f, false, 10, 0.0025f},    // 0.032 s leaves 0.00075: raised to 0.0025
        {1.5625f, true, 1, 0.003125f},  // exactly two steps: the second is the last
        {0.75f, true, 0, 0.003f},       // one step of 0.003
        {33.0f, true, 42, 0.0025f},     // 0.132 s
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ms);
        float last = 0;
        EXPECT_EQ(PlanSubSteps(c.ms, c.fast, &last), c.whole);
        EXPECT_NEAR(last, c.last, 1e-6);
    }
}

// A race restarted over and over (the pause menu's restart) ends each time
// with as many sounds, buffers and textures alive as after the first start.
TEST(RaceNode, RestartsLeaveNoResourcesBehind) {
    headless::GameDevice gd("RaceRestart", "race restart", 64, 64);
    if (!gd.device) GTEST_SKIP() << "no device";
    const bool audio = BassTest_UseLoopback(true);
    if (audio) g_Sound.Init(nullptr);
    racefix::UseFixtureCars();
    auto buffers = [] {
        int n = 0;
        for (int i = 0; i < g_BufferManager.vbCount; ++i) n += g_BufferManager.vbSlots[i].used;
        return n;
    };
    auto textures = [] {
        int n = 0;
        for (int i = 0; i < TextureManager::MaxSlots; ++i) n += g_TextureManager.slots[i].loaded;
        return n;
    };
    {
        racefix::RaceScene scene(racefix::MakeTerrain(200.0f, 21, Flat), racefix::EllipseLoop(8, 60, 40));
        int live = 0, vb = 0, tex = 0;
        for (int round = 0; round < 20; ++round) {
            scene.Start(2, 2, 3u);
            for (int f = 0; f < 5; ++f) g_Scene.Update(20.0f);
            g_Scene.Stop();
            if (round == 0) {
                live = BassTest_LiveObjects();
                vb = buffers();
                tex = textures();
            }
        }
        EXPECT_EQ(BassTest_LiveObjects(), live);
        EXPECT_EQ(buffers(), vb);
        EXPECT_EQ(textures(), tex);
    }
    if (audio) g_Sound.Shutdown();
}
