// A bad number in a terrain or road body stops that body: what came before it
// is kept, the rest of the body is passed over, and the scene reader goes on
// with the next node.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "scene/TScene.h"
#include "terra_fixture.h"
#include "terrain/TNode_GFX_TerraRoad.h"

namespace {

// One road: 4 points, texture, half width 1.5, two more numbers, then x y z for each point.
const char* kRoad = "4\na.bmp\n1.5\n2\n0\n0 0 0 1 0 0 2 0 0 3 0 0\n";

struct Case {
    const char* what;
    std::string terraBody;  // without its "End"
    std::string roadBody;   // without its "End"
    float height01, height11;  // of vertices (0, 1) and (1, 1)
    int roads;
};

}  // namespace

TEST(DamagedBody, BadNumberStopsTheBodyAndTheSceneGoesOn) {
    // The scene text names its node kinds, so they are registered before ReadScene has to create
    // them.
    RegisterTerrainKinds();
    // Each vertex is a texture index and a height. The grid stops after three of the four, so
    // every case supplies vertex (1, 1) itself.
    const std::string grid = "0\n4\n4\n2\n2\n0 1 0 2 0 3 ";
    // A vertex that was not reached keeps height 0. In "bad texture index", reading 1.5 as 1 and
    // then .5 would give height 0.5, so the expected 0 shows the whole vertex was refused. A road
    // counts only once it is complete: a bad second road leaves 1, while a bad first one leaves 0
    // although a good road follows it.
    const Case cases[] = {
        {"clean", grid + "0 4", std::string("2\n") + kRoad + kRoad, 3.0f, 4.0f, 2},
        {"bad height", grid + "0 x 9 9", "1\n" + std::string(kRoad), 3.0f, 0.0f, 1},
        {"bad texture index", grid + "1.5 4", "1\n" + std::string(kRoad), 3.0f, 0.0f, 1},
        {"bad grid size", "0\n4\nfour\n2\n2\n0 1 0 2 0 3 0 4", "1\n" + std::string(kRoad), 0.0f, 0.0f, 1},
        {"bad point in the second road", grid + "0 4", std::string("2\n") + kRoad + "4 b.bmp 1 1 0 0 0 0 1 ? 0 2 0 0 3 0 0",
         3.0f, 4.0f, 1},
        {"bad width in the first road", grid + "0 4", "2\n4 a.bmp wide 2 0 0 0 0 1 0 0 2 0 0 3 0 0\n" + std::string(kRoad),
         3.0f, 4.0f, 0},
        {"bad road count", grid + "0 4", "many " + std::string(kRoad), 3.0f, 4.0f, 0},
    };
    for (const Case& c : cases) {
        g_Scene.Clear();
        // The node "after" is the probe: its heights of 7 arrive only if the reader found the
        // right End of both damaged bodies.
        std::string scene = "3\nSceneObjects Begin\nTerra ground Begin\n" + c.terraBody +
                            "\nEnd\nGFX Begin TerraRoad Begin\n" + c.roadBody +
                            "\nEnd End\nTerra after Begin\n" +
                            TerraBody({}, 2, 2, 2, 2, [](int, int) { return 0; }, [](int, int) { return 7.0f; }) +
                            "End\nEnd\nSceneControllers Begin End PostEffects Begin End\n";
        std::istringstream in(scene);
        // Damage inside a body is not a failure of the scene: the result is true in every case.
        EXPECT_TRUE(g_Scene.ReadScene(in)) << c.what;
        ASSERT_EQ(g_Scene.sceneObjects.children.size(), 2u) << c.what;
        auto* ground = static_cast<TNode_Terra*>(g_Scene.sceneObjects.children[0]);
        ASSERT_EQ(ground->vertsX, 2) << c.what;
        // The size holds even for "bad grid size", and must be right before Vertex is used below.
        ASSERT_EQ(ground->vertsZ, 2) << c.what;
        EXPECT_FLOAT_EQ(ground->Vertex(0, 1).y, c.height01) << c.what;
        EXPECT_FLOAT_EQ(ground->Vertex(1, 1).y, c.height11) << c.what;
        ASSERT_EQ(ground->gfx.size(), 1u) << c.what;
        auto* road = static_cast<TNode_GFX_TerraRoad*>(ground->gfx[0]);
        EXPECT_EQ(road->roadCount, c.roads) << c.what;
        // Two cases expect no road at all, and roads[0] must not be read then.
        if (c.roads) {
            EXPECT_FLOAT_EQ(road->roads[0].halfWidth, 1.5f) << c.what;
        }
        auto* after = static_cast<TNode_Terra*>(g_Scene.sceneObjects.children[1]);
        EXPECT_STREQ(after->name, "after") << c.what;
        EXPECT_FLOAT_EQ(after->Vertex(1, 1).y, 7.0f) << c.what;
    }
    g_Scene.Clear();
}
