// The detail a race scene is loaded with: the weak-adapter test on the
// first adapter's description, and the scene and terrain component levels
// by graphic detail and adapter.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/Video.h"
#include "frontend/App.h"
#include "scene/TNode_Desc.h"
#include "scene/TScene.h"

namespace {

// The first adapter's description for the test's lifetime.
struct Description {
    D3DADAPTER_IDENTIFIER8 saved = g_Video.adapters[0].identifier;
    explicit Description(const std::string& text) {
        std::memset(g_Video.adapters[0].identifier.Description, 0, sizeof saved.Description);
        std::memcpy(g_Video.adapters[0].identifier.Description, text.data(),
                    std::min(text.size(), sizeof saved.Description));
    }
    ~Description() { g_Video.adapters[0].identifier = saved; }
};

const TypeLevelEntry* Entry(const char* type) {
    for (const TypeLevelEntry& e : g_GfxLevelTable)
        if (std::strcmp(e.typeName, type) == 0) return &e;
    return nullptr;
}

}  // namespace

TEST(AppDetail, WeakAdapterIsFoundByItsExactBytesAnywhere) {
    const struct {
        const char* description;
        bool weak;
    } cases[] = {
        {"NVIDIA GeForce2 MX/AGP/SSE2", true},
        {"GeForce2", true},
        {"xGeForce2GTS", true},
        {"NVIDIA GeForce4 440 Go", true},
        {"NVIDIA GeForce4 44", true},  // at the very end
        {"GeForce4 MX 440", false},
        {"GeForce4Ti 4400", false},
        {"GeForce4  44", false},
        {"geforce2 mx", false},
        {"GEFORCE2", false},
        {"GeForce", false},
        {"GeForce4 4", false},  // shorter than the searched text
        {"", false},
        {"llvmpipe (LLVM 15.0.6, 256 bits)", false},
    };
    for (const auto& c : cases) {
        Description d(c.description);
        EXPECT_EQ(g_App.IsWeakAdapter(), c.weak) << '"' << c.description << '"';
    }
    // A description that fills its whole field, with no terminator, still
    // ends where the field ends.
    std::string full(sizeof(D3DADAPTER_IDENTIFIER8::Description) - 8, 'x');
    Description d(full + "GeForce2");
    EXPECT_TRUE(g_App.IsWeakAdapter());
}

TEST(AppDetail, RaceLevelsFollowTheGraphicDetailAndTheAdapter) {
    if (!Entry("TerraRoad")) BuildGfxLevelTable();
    ASSERT_NE(Entry("TerraRoad"), nullptr);
    ASSERT_NE(Entry("TerraProjShadow"), nullptr);
    ASSERT_NE(Entry("TerraDecal"), nullptr);

    // Roads baked above 4, projected shadows above 5 and decals always;
    // a weak adapter loses shadows and decals. 9 follows the same rules.
    const struct {
        int detail;
        int road, shadow, decal;
    } cases[] = {
        {0, 0, 0, 1}, {1, 0, 0, 1}, {2, 0, 0, 1}, {3, 0, 0, 1}, {4, 0, 0, 1},
        {5, 1, 0, 1}, {6, 1, 1, 1}, {7, 1, 1, 1}, {9, 1, 1, 1},
    };
    const int savedDetail = g_GraphicDetail, savedLod = TScene::GetSceneLOD();
    for (bool weak : {false, true}) {
        Description d(weak ? "NVIDIA GeForce2 MX" : "llvmpipe");
        for (const auto& c : cases) {
            SCOPED_TRACE("detail " + std::to_string(c.detail) + (weak ? ", weak adapter" : ""));
            g_GraphicDetail = c.detail;
            for (const char* t : {"TerraRoad", "TerraProjShadow", "TerraDecal"}) SetGfxLevel(t, 7, 7);
            g_App.SetRaceDetailLevels();
            EXPECT_EQ(TScene::GetSceneLOD(), c.detail);
            EXPECT_EQ(Entry("TerraRoad")->level, c.road);
            EXPECT_EQ(Entry("TerraProjShadow")->level, weak ? 0 : c.shadow);
            EXPECT_EQ(Entry("TerraDecal")->level, weak ? 0 : c.decal);
            for (const char* t : {"TerraRoad", "TerraProjShadow", "TerraDecal"}) EXPECT_EQ(Entry(t)->second, 0) << t;
        }
    }
    g_GraphicDetail = savedDetail;
    TScene::SetSceneLOD(savedLod);
}
