// Scene manager: traversal orders, modes, input routing, searches, texts.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "SceneTestKinds.h"
#include "scene/TNode_Desc.h"
#include "scene/TScene.h"

namespace {

using Calls = std::vector<std::string>;

// One recording node per section ("o", "c", "p"), each with one component
// ("o1", "c1", "p1").
void BuildThreeSections() {
    // Several tests compare the whole of g_Calls right after this, so building must leave that log
    // empty.
    ResetScene();
    TNode* roots[3] = {&g_Scene.sceneObjects, &g_Scene.sceneControllers, &g_Scene.postEffects};
    const char* names[3] = {"o", "c", "p"};
    for (int i = 0; i < 3; ++i) {
        TNode* n = TNode_Desc::CreateByType("Rec");
        std::strcpy(n->name, names[i]);
        RecGFX* g = static_cast<RecGFX*>(TNode_GFX_Desc::CreateByType("RecGFX"));
        // The tag sets the component apart from its node in the log: "o1.Render" beside
        // "o.Render".
        g->tag = std::string(names[i]) + "1";
        // Adding to gfx below is a plain append, so the link back to the node is set by hand.
        g->owner = n;
        n->gfx.push_back(g);
        roots[i]->children.push_back(n);
    }
}

// Names, in call order, of the log entries that end in op. The match is on the ending and op
// carries its dot, so ".Render" takes "o.Render" but not "o.RenderGFX". The size test comes first
// because the subtraction would wrap on an entry shorter than op.
Calls Only(const char* op) {
    Calls out;
    for (const std::string& c : g_Calls)
        if (c.size() > std::strlen(op) && c.compare(c.size() - std::strlen(op), std::string::npos, op) == 0)
            out.push_back(c.substr(0, c.find('.')));
    return out;
}

}  // namespace

// Mode changes and Clear visit controllers, then objects, then post effects, unlike Update and
// Render in the next test.
TEST(SceneManager, GameModeWalksControllersFirst) {
    struct Case {
        const char* op;
        void (TScene::*call)();
    } cases[] = {{".Start", &TScene::Start}, {".Stop", &TScene::Stop}, {".Pause", &TScene::Pause},
                 {".Resume", &TScene::Resume}};
    for (const Case& c : cases) {
        // A fresh scene for each case: Stop, Pause and Resume have to reach all six even with no
        // Start before them.
        BuildThreeSections();
        (g_Scene.*c.call)();
        EXPECT_EQ(Only(c.op), (Calls{"c", "c1", "o", "o1", "p", "p1"})) << c.op;
    }
    BuildThreeSections();
    g_Scene.Clear();
    // Within a section the order turns round here: the component goes before its node, so its
    // owner pointer is still good while it is released.
    EXPECT_EQ(g_Calls, (Calls{"c1.Release", "c.Release", "o1.Release", "o.Release", "p1.Release", "p.Release"}));
    EXPECT_EQ(TScene::GetObjectCount(), 0);
}

TEST(SceneManager, UpdateAndRenderWalkObjectsFirst) {
    BuildThreeSections();
    g_Scene.Update(5);
    EXPECT_EQ(g_Calls, (Calls{"o.Update", "o1.Update", "c.Update", "c1.Update", "p.Update", "p1.Update"}));

    // Not running: no post effects.
    g_Calls.clear();
    g_Scene.Render();
    // Each drawn node logs three entries: itself, its RenderGFX, then the component.
    EXPECT_EQ(g_Calls, (Calls{"o.Render", "o.RenderGFX", "o1.Render", "c.Render", "c.RenderGFX", "c1.Render"}));

    g_Scene.Start();
    g_Calls.clear();
    g_Scene.Render();
    EXPECT_EQ(Only(".Render"), (Calls{"o", "o1", "c", "c1", "p", "p1"}));
}

TEST(SceneManager, HiddenNodes) {
    BuildThreeSections();
    g_Scene.Start();
    for (TNode* r : {&g_Scene.sceneObjects, &g_Scene.sceneControllers, &g_Scene.postEffects})
        r->children[0]->visible = 0;
    // Drops what Start logged, so the exact comparison below sees the drawing alone.
    g_Calls.clear();
    g_Scene.Render();
    // A hidden scene object still has its components drawn; hidden
    // controllers and post effects draw nothing.
    EXPECT_EQ(g_Calls, (Calls{"o.RenderGFX", "o1.Render"}));
}

TEST(SceneManager, PauseStopsUpdatesAndInputButNotRendering) {
    BuildThreeSections();
    g_Scene.Pause();  // not running: no flag, but every Pause is called
    EXPECT_FALSE(TScene::IsPaused());
    EXPECT_EQ(Only(".Pause").size(), 6u);

    g_Scene.Start();
    g_Scene.Pause();
    EXPECT_TRUE(TScene::IsPaused());
    // Without this the entries of Start and Pause would fail the check for an empty log.
    g_Calls.clear();
    BYTE keys[256] = {};
    g_Scene.Update(10);
    g_Scene.OnMouse(DIMOUSESTATE{}, 1, 0.5f, 0.5f);
    g_Scene.OnKeyboard(keys, nullptr, 0);
    EXPECT_TRUE(g_Calls.empty());
    g_Scene.Render();
    EXPECT_FALSE(Only(".Render").empty());

    // Stop must drop the pause flag too, or the Update below would still be held back.
    g_Scene.Stop();  // pause, then stop: neither flag, updates run again
    EXPECT_FALSE(TScene::IsPaused());
    EXPECT_FALSE(TScene::IsRunning());
    g_Calls.clear();
    g_Scene.Update(10);
    EXPECT_EQ(Only(".Update").size(), 6u);
}

TEST(SceneManager, InputGoesToControllerNodesWhileRunning) {
    BuildThreeSections();
    BYTE keys[256] = {};
    g_Scene.OnMouse(DIMOUSESTATE{}, 1, 0.5f, 0.5f);  // editor mode: no node gets it
    g_Scene.OnKeyboard(keys, nullptr, 0);
    EXPECT_TRUE(g_Calls.empty());
    g_Scene.Start();
    g_Calls.clear();
    g_Scene.OnMouse(DIMOUSESTATE{}, 1, 0.5f, 0.5f);
    g_Scene.OnKeyboard(keys, nullptr, 0);
    // Only the controller node is called: not its component c1, nor the other two sections.
    EXPECT_EQ(g_Calls, (Calls{"c.OnMouse", "c.OnKeyboard"}));
}

TEST(SceneManager, FindSearchesObjectsThenControllersThenPostEffects) {
    BuildThreeSections();
    // Now two nodes answer to "o", and all three are of type "Rec", so both searches have to
    // choose by section order.
    std::strcpy(g_Scene.postEffects.children[0]->name, "o");  // the same name later
    NodeRef r = TScene::FindNodeByName("o");
    EXPECT_EQ(r.node, g_Scene.sceneObjects.children[0]);
    EXPECT_STREQ(r.typeName, "Rec");
    r = TScene::FindNodeByType("Rec");
    EXPECT_EQ(r.node, g_Scene.sceneObjects.children[0]);
    EXPECT_STREQ(r.name, "o");
    // A miss still returns the text searched for, with a null node and the other text empty rather
    // than null.
    r = TScene::FindNodeByName("missing");
    EXPECT_EQ(r.node, nullptr);
    EXPECT_STREQ(r.name, "missing");
    EXPECT_STREQ(r.typeName, "");
    r = TScene::FindNodeByType("Terra");
    EXPECT_EQ(r.node, nullptr);
    EXPECT_STREQ(r.name, "");
    EXPECT_STREQ(r.typeName, "Terra");
    r = TScene::FindNodeByName("O");  // case-sensitive
    EXPECT_EQ(r.node, nullptr);
}

TEST(SceneManager, TextsAreCutAndDrawnOnce) {
    ResetScene();
    std::string longText(600, 'x');
    TScene::AddText(longText.c_str(), 0.1f, 0.2f, 0.05f, 300, 2, 3, 200);
    ASSERT_EQ(g_SceneTexts.size(), 1u);
    // 600 characters are cut to 255, which with the ending zero fill 256 bytes.
    EXPECT_EQ(std::strlen(g_SceneTexts[0].text), 255u);
    // The colour is stored as given: 300 is not clamped to 255 on adding.
    EXPECT_EQ(g_SceneTexts[0].r, 300);
    g_Scene.Render();
    // Render empties the list, so a text that should stay on screen has to be added again for each
    // frame.
    EXPECT_TRUE(g_SceneTexts.empty());
    TScene::DrawText(longText.c_str(), 0, 0, 0.05f, 255, 255, 255, 255);  // cut, no overrun
}

namespace {
int g_CallbackRuns = 0;
void CountCallback(IDirect3DDevice8*) { ++g_CallbackRuns; }
}  // namespace

TEST(SceneManager, DrawCallbacksRunOnce) {
    ResetScene();
    // The counter is a global, because the callback is a plain function with no data of its own;
    // it outlives a test and is zeroed here.
    g_CallbackRuns = 0;
    TScene::AddDrawCallback(CountCallback);
    g_Scene.Render();
    g_Scene.Render();
    EXPECT_EQ(g_CallbackRuns, 1);
}
