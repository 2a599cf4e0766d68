// Descriptors, registries and detail levels.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "SceneTestKinds.h"
#include "scene/TNode_Desc.h"
#include "scene/TScene.h"

namespace {

// Supplies only the two names. That is enough here, because the test checks the place in the table
// and creates no node from this descriptor.
class PlacedDesc : public TNode_Desc {
public:
    const char* GetTypeName() override { return "GameLogic"; }
    const char* GetCategory() override { return "SceneController"; }
};

int IndexOf(const char* type) {
    for (int i = 0; i < TNode_Desc::GetCount(); ++i)
        if (std::strcmp(TNode_Desc::GetTypeNameAt(i), type) == 0) return i;
    return -1;
}

}  // namespace

TEST(Registry, SceneKindsAreThereWithoutStaticInitialisation) {
    // Nothing but the first lookup registers them.
    struct Case {
        const char* type;
        const char* category;
    } cases[] = {{"EMD", "GeomObj"}, {"EMD_OctoTree", "GeomObj"}, {"Fade", "PostEffects"},
                 {"Font", "PostEffects"}, {"Loader", "PostEffects"}};
    for (const Case& c : cases) {
        TNode_Desc* d = TNode_Desc::FindByType(c.type);
        ASSERT_NE(d, nullptr) << c.type;
        EXPECT_STREQ(d->GetTypeName(), c.type);
        EXPECT_STREQ(d->GetCategory(), c.category);
        std::unique_ptr<TNode> n(d->Create());
        ASSERT_NE(n, nullptr);
        EXPECT_EQ(n->GetDesc(), d);
        EXPECT_EQ(n->dirty, 2);
    }
    // IndexOf gives -1 for a missing type, which would pass as smaller than any real index. The
    // loop above has already asserted that all of these kinds exist, so the comparisons really
    // test the order.
    EXPECT_LT(IndexOf("EMD"), IndexOf("EMD_OctoTree"));
    EXPECT_LT(IndexOf("Fade"), IndexOf("Font"));
    EXPECT_LT(IndexOf("Font"), IndexOf("Loader"));
}

TEST(Registry, LookupsAreExactAndPerRegistry) {
    RegisterTestKinds();
    struct Case {
        const char* type;
        bool node, gfx;
    } cases[] = {
        {"EMD", true, false},   {"emd", false, false}, {"EMD_Octo", false, false},
        {"RecGFX", false, true}, {"TokamakPhysics", false, true}, {"", false, false},
    };
    // Nodes and components have separate registries, so a name found in one must be absent from
    // the other. Case counts, and a mere prefix such as "EMD_Octo" does not match "EMD_OctoTree".
    for (const Case& c : cases) {
        EXPECT_EQ(TNode_Desc::FindByType(c.type) != nullptr, c.node) << c.type;
        EXPECT_EQ(TNode_GFX_Desc::FindByType(c.type) != nullptr, c.gfx) << c.type;
    }
    EXPECT_STREQ(TNode_Desc::FindByType("EMD_OctoTree")->GetTypeName(), "EMD_OctoTree");
    EXPECT_EQ(TNode_Desc::CreateByType("TerraRoad"), nullptr);
    EXPECT_EQ(TNode_GFX_Desc::CreateByType("EMD"), nullptr);
    // "EMD" and "EMD_OctoTree" share this category; the lookup returns the first in table order.
    EXPECT_EQ(TNode_Desc::FindByCategory("GeomObj"), TNode_Desc::FindByType("EMD"));
    // Valid indexes run from 0 to GetCount() - 1. Just outside, the result is an empty string and
    // not null, so a caller can compare it without a check.
    EXPECT_STREQ(TNode_Desc::GetTypeNameAt(-1), "");
    EXPECT_STREQ(TNode_Desc::GetTypeNameAt(TNode_Desc::GetCount()), "");
}

TEST(Registry, CanAttachComparesTheOwnerType) {
    RegisterTestKinds();
    EXPECT_TRUE(TNode_GFX_Desc::CanAttach("EMD", "TokamakPhysics"));
    EXPECT_FALSE(TNode_GFX_Desc::CanAttach("Terra", "TokamakPhysics"));
    EXPECT_TRUE(TNode_GFX_Desc::CanAttach("Rec", "RecGFX"));
    EXPECT_FALSE(TNode_GFX_Desc::CanAttach("EMD", "NoSuchGFX"));
}

TEST(Registry, KindsFromOtherLibrariesTakeTheirPlaceOnce) {
    // A kind of another library registers with its place in the kind table
    // and lands between the scene's kinds whenever it registers.
    static PlacedDesc logic;
    int before = TNode_Desc::GetCount();
    // The descriptor is static because the registry goes on pointing to it after the test returns.
    // Place 5 puts it between "Font" and "Loader", and registering the same descriptor again adds
    // no second entry.
    TNode_Desc::Register(&logic, 5);
    TNode_Desc::Register(&logic, 5);
    EXPECT_EQ(TNode_Desc::GetCount(), before + 1);
    EXPECT_EQ(IndexOf("GameLogic"), IndexOf("Font") + 1);
    EXPECT_EQ(IndexOf("Loader"), IndexOf("GameLogic") + 1);
}

TEST(Registry, DetailLevels) {
    RegisterTestKinds();
    g_GfxLevelTable.clear();
    BuildGfxLevelTable();
    ASSERT_EQ((int)g_GfxLevelTable.size(), TNode_GFX_Desc::GetCount());
    // 7 is a marker. It must be overwritten for a known type and left alone for an unknown one, so
    // callers can put their default in the variable before the call.
    int level = 7;
    GetGfxLevel("RecGFX", &level);
    EXPECT_EQ(level, 0);  // the built value, not the caller's default
    level = 7;
    GetGfxLevel("NoSuchGFX", &level);
    EXPECT_EQ(level, 7);
    SetGfxLevel("RecGFX", 1, 0);
    GetGfxLevel("RecGFX", &level);
    EXPECT_EQ(level, 1);
    SetGfxLevel("NoSuchGFX", 3, 0);  // changes nothing
    EXPECT_EQ((int)g_GfxLevelTable.size(), TNode_GFX_Desc::GetCount());

    g_NodeLevelTable.clear();
    BuildNodeLevelTable();
    // The level read back is the second argument, 2, and not the 9. The variable still holds 1
    // from the component table, so the check cannot pass on an old value.
    SetNodeLevel("Fade", 2, 9);
    GetNodeLevel("Fade", &level);
    EXPECT_EQ(level, 2);
}
