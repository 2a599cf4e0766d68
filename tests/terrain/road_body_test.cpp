// The road component's scene-file body: round trips, the caps on roads and
// points, and damaged bodies. No device: nothing is built or baked.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>

#include "scene/TNode_Desc.h"
#include "scene/TScene.h"
#include "terra_fixture.h"
#include "terrain/RegisterTerrainKinds.h"
#include "terrain/TNode_GFX_TerraRoad.h"

namespace {

// Writes one road without the leading road count, so that calls can be joined into a longer body.
// Point k is (1.5k, 0.25k, -2k), which gives each point its own values, for example (4.5, 0.75,
// -6) for k = 3.
std::string Road(int points, const char* texture, float half, float len, const char* closed) {
    std::ostringstream out;
    out << points << "\n" << texture << "\n" << half << "\n" << len << "\n" << closed << "\n";
    for (int k = 0; k < points; ++k) out << k * 1.5f << " " << 0.25f * k << " " << -2.0f * k << "\n";
    return out.str();
}

// Loads body + " End tail" and returns what follows the body.
std::string LoadBody(TNode_GFX_TerraRoad& road, const std::string& body, bool* failed = nullptr) {
    std::istringstream in(body + "\nEnd tail");
    road.Load(in);
    // Taken before the clear below, which would wipe the result of the load.
    if (failed) *failed = in.fail();
    in.clear();
    std::string rest, tok;
    while (in >> tok) rest += (rest.empty() ? "" : " ") + tok;
    return rest;
}

std::string SaveBody(TNode_GFX_TerraRoad& road) {
    std::ostringstream out;
    road.Save(out);
    return out.str();
}

}  // namespace

TEST(RoadBody, RoundTripsAndKeepsTheStreamInStep) {
    TNode_GFX_TerraRoad road;
    // The fields are laid out just as Save writes them, since the saved text is compared with this
    // string. The z of point 0 is -2 * 0, a negative zero printed as "-0", and it has to survive
    // the trip too.
    std::string body = "2\n" + Road(7, "asphalt.bmp", 3.5f, 12.0f, "1") + Road(4, "dirt.jpg", 2.0f, 8.0f, "0");
    EXPECT_EQ(LoadBody(road, body), "End tail");
    ASSERT_EQ(road.roadCount, 2);
    EXPECT_EQ(road.selectedRoad, 0);
    // Loading asks for a rebuild, which the component's updates then count down.
    EXPECT_EQ(road.rebuildCounter, 2);
    EXPECT_EQ(road.roads[0].pointCount, 7);
    EXPECT_EQ(road.roads[0].closed, 1);
    // Segments share end points, so 7 points make (7 - 1) / 3 = 2.
    EXPECT_EQ(road.roads[0].segmentCount, 2);
    EXPECT_STREQ(road.roads[0].texture.name, "asphalt.bmp");
    EXPECT_FLOAT_EQ(road.roads[1].halfWidth, 2.0f);
    EXPECT_FLOAT_EQ(road.roads[1].points[3][2], -6.0f);
    EXPECT_EQ(SaveBody(road), body);

    TNode_GFX_TerraRoad again;
    LoadBody(again, SaveBody(road));
    EXPECT_EQ(SaveBody(again), body);
}

TEST(RoadBody, ClosedFlagOtherThanOneIsOpen) {
    TNode_GFX_TerraRoad road;
    LoadBody(road, "1\n" + Road(4, "a.bmp", 1, 1, "2"));
    EXPECT_EQ(road.roads[0].closed, 0);
    // The flag is reduced to 0 or 1 on loading, so a 2 comes back as 0 and not as it was written.
    EXPECT_EQ(SaveBody(road), "1\n" + Road(4, "a.bmp", 1, 1, "0"));
}

TEST(RoadBody, EmptyBodyHasNoRoad) {
    TNode_GFX_TerraRoad road;
    EXPECT_EQ(LoadBody(road, "0"), "End tail");
    EXPECT_EQ(road.roadCount, 0);
    // With no road, -1 marks that nothing is selected; a body with roads selects the first one.
    EXPECT_EQ(road.selectedRoad, -1);
    EXPECT_EQ(SaveBody(road), "0\n");
}

TEST(RoadBody, MoreThan25RoadsAreCappedAndReadPast) {
    TNode_GFX_TerraRoad road;
    std::string body = "27\n";
    // The temporary name lives until the end of this statement, so the pointer from c_str() is
    // valid while Road copies it. Half widths grow with r, so road 24 can be recognised by 1 + 24
    // = 25.
    for (int r = 0; r < 27; ++r) body += Road(4, ("r" + std::to_string(r) + ".bmp").c_str(), 1.0f + r, 1, "0");
    // The last two roads are not stored, but their fields must still be read, or they would be
    // left in front of End.
    EXPECT_EQ(LoadBody(road, body), "End tail");
    EXPECT_EQ(road.roadCount, 25);
    EXPECT_STREQ(road.roads[24].texture.name, "r24.bmp");
    EXPECT_FLOAT_EQ(road.roads[24].halfWidth, 25.0f);
}

TEST(RoadBody, MoreThan150PointsAreCappedAndReadPast) {
    TNode_GFX_TerraRoad road;
    // If the ten surplus points of the first road were left in the stream, the second road would
    // take its count and name from them. Its values are checked below for that reason.
    EXPECT_EQ(LoadBody(road, "2\n" + Road(160, "a.bmp", 1, 1, "0") + Road(4, "b.bmp", 1, 1, "1")), "End tail");
    ASSERT_EQ(road.roadCount, 2);
    EXPECT_EQ(road.roads[0].pointCount, 150);
    // The segments are counted from the capped number of points: (150 - 1) / 3 = 49, with one
    // point left over.
    EXPECT_EQ(road.roads[0].segmentCount, 49);
    EXPECT_FLOAT_EQ(road.roads[0].points[149][0], 149 * 1.5f);
    EXPECT_EQ(road.roads[1].pointCount, 4);
    EXPECT_EQ(road.roads[1].closed, 1);
}

TEST(RoadBody, LongTextureNameIsCut) {
    TNode_GFX_TerraRoad road;
    std::string name(200, 'x');
    // The name is cut in memory, but the whole word has to leave the stream, or its remaining 73
    // characters would be read as the half width.
    EXPECT_EQ(LoadBody(road, "1\n" + Road(4, name.c_str(), 1, 1, "0")), "End tail");
    EXPECT_EQ(std::string(road.roads[0].texture.name), std::string(127, 'x'));
}

TEST(RoadBody, DamagedBodiesNeverCrashOrOverrun) {
    // Counts that are missing, negative, far too large or at the edge of 16 bits, a number that is
    // not one, and points that stop early or run on. What gets loaded is left open; the checks ask
    // for counts within the caps and a segment count that matches the points.
    const std::string cases[] = {
        "",
        "x",
        "-3",
        "2147483647\n4 a.bmp 1 1 0 0 0 0 1 1 1 2 2 2 3 3 3",
        "1\n-5 a.bmp 1 1 0",
        "1\n70000 a.bmp 1 1 0 1 2 3",
        "1\n65535 a.bmp 1 1 0 1 2 3",
        "1\n4 a.bmp nan 1 0 0 0 0",
        "1\n4 a.bmp 1 1 0 0 0 0 1 1",
        "3\n4 a.bmp 1 1 1 0 0 0 1 0 0 2 0 0 3 0 0",
        "1\n4 a.bmp 1 1 0 0 0 0 1 1 1 2 2 2 3 3 3 3 3 3",
    };
    for (const std::string& body : cases) {
        TNode_GFX_TerraRoad road;
        bool failed = false;
        LoadBody(road, body, &failed);
        EXPECT_GE(road.roadCount, 0) << body;
        EXPECT_LE(road.roadCount, 25) << body;
        for (int r = 0; r < road.roadCount; ++r) {
            EXPECT_LE(road.roads[r].pointCount, 150) << body;
            EXPECT_EQ(road.roads[r].segmentCount, road.roads[r].pointCount ? (road.roads[r].pointCount - 1) / 3 : 0);
        }
        // The component was never attached, so this also covers Release with nothing built.
        road.Release();
    }
}

TEST(RoadBody, SceneFileRoundTrip) {
    // Has to come before ReadScene, which creates nodes and components from their type names.
    RegisterTerrainKinds();
    g_Scene.Clear();
    std::string terra = TerraBody({}, 8, 8, 9, 9, [](int, int) { return 0; }, [](int, int) { return 0.0f; });
    std::string text = "3\nSceneObjects Begin\nTerra ground Begin\n" + terra +
                       "End GFX Begin TerraRoad Begin\n1\n" + Road(7, "asphalt.bmp", 2.5f, 10.0f, "1") +
                       "End TerraGlobalShadow Begin End End\nEnd\nSceneControllers Begin\nEnd\nPostEffects Begin\n"
                       "End\n";
    std::istringstream in(text);
    ASSERT_TRUE(g_Scene.ReadScene(in));
    ASSERT_EQ(g_Scene.sceneObjects.children.size(), 1u);
    TNode* t = g_Scene.sceneObjects.children[0];
    ASSERT_EQ(t->gfx.size(), 2u);
    EXPECT_STREQ(t->gfx[0]->TypeName(), "TerraRoad");
    EXPECT_STREQ(t->gfx[1]->TypeName(), "TerraGlobalShadow");
    EXPECT_EQ(static_cast<TNode_GFX_TerraRoad*>(t->gfx[0])->roads[0].pointCount, 7);

    std::ostringstream first;
    // The first saved text is the reference, not the input, because the input may be laid out
    // differently from what the writer produces.
    g_Scene.WriteSection(first, g_Scene.sceneObjects, "SceneObjects");
    g_Scene.Clear();
    // WriteSection gives one section, so the leading number and the two empty sections that
    // ReadScene expects are added by hand.
    std::istringstream back("3\n" + first.str() + "SceneControllers Begin\nEnd\nPostEffects Begin\nEnd\n");
    ASSERT_TRUE(g_Scene.ReadScene(back));
    std::ostringstream second;
    g_Scene.WriteSection(second, g_Scene.sceneObjects, "SceneObjects");
    EXPECT_EQ(second.str(), first.str());
    g_Scene.Clear();
}

TEST(RoadEditor, AnchorsCarryTheirHandlesHandlesStayInLine) {
    TNode_GFX_TerraRoad road;
    // 0 ... 6 along x at z = 0, point k at x = k.
    LoadBody(road, "1\n7\na.bmp\n1\n1\n1\n0 0 0\n1 0 0\n2 0 0\n3 0 0\n4 0 0\n5 0 0\n0 0 0\n");
    TerraRoadCurve& c = road.roads[0];
    // Loading left the counter at 2, so it is cleared to show that the move itself asks for a
    // rebuild.
    road.rebuildCounter = 0;

    c.selectedPoint = 3;  // an anchor: its handles 2 and 4 move with it
    road.MoveControlPoint(0.5f, 0, 2);
    EXPECT_EQ(road.rebuildCounter, 2);
    for (int k : {2, 3, 4}) {
        EXPECT_FLOAT_EQ(c.points[k][0], k + 0.5f) << k;
        EXPECT_FLOAT_EQ(c.points[k][2], 2.0f) << k;
    }
    // Points 1 and 5 are the handles of anchors 0 and 6, so moving anchor 3 leaves them in place.
    EXPECT_FLOAT_EQ(c.points[1][2], 0.0f);
    EXPECT_FLOAT_EQ(c.points[5][2], 0.0f);

    c.selectedPoint = 4;  // a handle: the other handle of anchor 3 turns onto its line
    road.MoveControlPoint(0, 0, 1);
    // Handle 4 is now (4.5, 3) and anchor 3 at (3.5, 2): handle 2 keeps its
    // distance 1 on the opposite side.
    float d = std::sqrt(0.5f);
    EXPECT_NEAR(c.points[2][0], 3.5f - d, 1e-5f);
    EXPECT_NEAR(c.points[2][2], 2.0f - d, 1e-5f);

    c.selectedPoint = 0;  // the first anchor of a closed road moves the repeated one and its handle
    // Point 6 repeats point 0 on this closed road, so the two move together with their handles 1
    // and 5. Otherwise the loop would open or get a kink at the seam.
    road.MoveControlPoint(0, 0, -1);
    EXPECT_FLOAT_EQ(c.points[0][2], -1.0f);
    EXPECT_FLOAT_EQ(c.points[1][2], -1.0f);
    EXPECT_FLOAT_EQ(c.points[5][2], -1.0f);
    EXPECT_FLOAT_EQ(c.points[6][2], -1.0f);

    c.selectedPoint = -1;  // nothing selected: only the rebuild is asked for
    road.rebuildCounter = 0;
    // With -1 no point may be indexed, and point 0 keeps its x of 0.
    road.MoveControlPoint(5, 5, 5);
    EXPECT_EQ(road.rebuildCounter, 2);
    EXPECT_FLOAT_EQ(c.points[0][0], 0.0f);
}
