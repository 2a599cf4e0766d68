// Scene files: the reader's grammar, damaged files, the writer, progress.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "SceneTestKinds.h"
#include "platform/win32/testing_win32.h"
#include "scene/TNode_Desc.h"
#include "scene/TNode_EMD.h"
#include "scene/TNode_Fade.h"
#include "scene/TNode_Font.h"
#include "scene/TScene.h"
#include "tests/common/TestFolder.h"

namespace {

using Calls = std::vector<std::string>;

// Stands in for the loading screen and records each frame's progress.
class ProgressRecorder : public TNode {
public:
    // Update only stores the progress and Render records it, so the list holds the frames really
    // drawn. A frame drawn before any Update would show up as -1.
    std::vector<float> frames;
    float last = -1;
    void Update(float p) override { last = p; }
    void Render(IDirect3DDevice8*) override { frames.push_back(last); }
};

// Puts the recorder in place of the scene's loader for as long as this object lives. The old
// pointer is saved before it is replaced, and the destructor puts it back even when an ASSERT
// leaves the test early.
struct LoaderSwap {
    ProgressRecorder rec;
    TNode* saved;
    LoaderSwap() : saved(g_Scene.loader) { g_Scene.loader = &rec; }
    ~LoaderSwap() { g_Scene.loader = saved; }
};

// In the running test's scratch folder (the fixture makes it).
std::string TempPath(const char* name) { return testdir::UniqueName() + "/" + name; }

// Binary mode writes the text byte for byte, with no change to the line ends.
void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// Only the parsing part of a load. The first frame at 0 and the set-up update come from LoadScene,
// so they do not appear in tests that use this helper.
bool ReadText(const std::string& text) {
    std::istringstream in(text);
    return g_Scene.ReadScene(in);
}

// Gives each child as "Type:name+tag+tag" in list order, for example "Rec:a+t1". The cast assumes
// that every component is a RecGFX, so use it only on scenes made of those.
std::vector<std::string> Names(TNode& root) {
    std::vector<std::string> out;
    for (TNode* n : root.children) {
        std::string s = std::string(n->TypeName()) + ":" + n->name;
        for (TNode_GFX* g : n->gfx) s += "+" + static_cast<RecGFX*>(g)->tag;
        out.push_back(s);
    }
    return out;
}

// The last two of the three sections that a scene file must have, for tests that are only about
// the first.
const char* kEmpty = "SceneControllers Begin End PostEffects Begin End\n";

}  // namespace

class SceneFile : public ::testing::Test {
protected:
    testdir::ScratchFolder scratch;
    void SetUp() override {
        ResetScene();
        // Throws away the message boxes left by earlier tests, so a test counts only its own.
        Win32Test_TakeMessageBoxes();
    }
    void TearDown() override { g_Scene.Clear(); }
};

TEST_F(SceneFile, EmptySceneShowsOnlyTheFirstFrame) {
    std::string path = TempPath("empty.txt");
    WriteFile(path, "0\n\nA Begin End\nB Begin End\nC Begin End\n");
    LoaderSwap loader;
    EXPECT_EQ(g_Scene.LoadScene(path.c_str()), 0);
    EXPECT_EQ(loader.rec.frames, (std::vector<float>{0.0f}));
    EXPECT_EQ(TScene::GetObjectCount(), 0);
    // A missing file is reported as a failure, unlike a file whose sections are empty.
    EXPECT_EQ(g_Scene.LoadScene(TempPath("missing.txt").c_str()), E_FAIL);
}

TEST_F(SceneFile, ProgressFramesAndSectionsByPosition) {
    // Section names are not compared: position decides.
    LoaderSwap loader;
    std::string path = TempPath("four.txt");
    WriteFile(path,
              "4\nX Begin Rec a Begin 1 End GFX Begin RecGFX Begin t1 End End End\n"
              "Y Begin Rec b Begin 2 End End\nZ Begin Rec c Begin 3 End End\n");
    EXPECT_EQ(g_Scene.LoadScene(path.c_str()), 0);
    // One frame before the first item, then one after each node and each component. The file holds
    // four items, so every step adds a quarter.
    EXPECT_EQ(loader.rec.frames, (std::vector<float>{0.0f, 0.25f, 0.5f, 0.75f, 1.0f}));
    EXPECT_EQ(Names(g_Scene.sceneObjects), (Calls{"Rec:a+t1"}));
    EXPECT_EQ(Names(g_Scene.sceneControllers), (Calls{"Rec:b"}));
    EXPECT_EQ(Names(g_Scene.postEffects), (Calls{"Rec:c"}));
    // Named before Init, Init before Load, attached before the component's
    // Load, then the set-up update.
    EXPECT_EQ(g_Calls, (Calls{"a.Init", "a.Load", "t1.Load", "b.Init", "b.Load", "c.Init", "c.Load", "a.Update",
                              "t1.Update", "b.Update", "c.Update"}));
}

TEST_F(SceneFile, TotalsThatDoNotMatchKeepTheBarInside) {
    struct Case {
        const char* total;
        std::vector<float> frames;
    } cases[] = {
        {"0", {0.0f, 1.0f, 1.0f, 1.0f}},
        {"1", {0.0f, 1.0f, 1.0f, 1.0f}},
        {"-5", {0.0f, 1.0f, 1.0f, 1.0f}},
        {"junk", {0.0f, 1.0f, 1.0f, 1.0f}},
        {"6", {0.0f, 1 / 6.0f, 2 / 6.0f, 3 / 6.0f}},
    };
    // The file holds three nodes whatever its total says. Zero, negative or unreadable totals act
    // like 1, and progress stops at 1, so the bar is full after the first node. With a total of 6
    // it ends at 3 / 6.
    for (const Case& c : cases) {
        g_Scene.Clear();
        LoaderSwap loader;
        std::string path = TempPath("total.txt");
        WriteFile(path, std::string(c.total) + "\nS Begin Rec a Begin 1 End Rec b Begin 1 End Rec c Begin 1 End End\n" +
                            kEmpty);
        EXPECT_EQ(g_Scene.LoadScene(path.c_str()), 0);
        ASSERT_EQ(loader.rec.frames.size(), c.frames.size()) << c.total;
        for (size_t i = 0; i < c.frames.size(); ++i) EXPECT_FLOAT_EQ(loader.rec.frames[i], c.frames[i]) << c.total;
    }
}

TEST_F(SceneFile, UnknownNodeSkipsItsComponentsInStep) {
    LoaderSwap loader;
    EXPECT_TRUE(ReadText("4\nSceneObjects Begin\n"
                         "Nope n1 Begin 1 2 3 End GFX Begin RecGFX Begin a End RecGFX Begin b End End\n"
                         "Rec r1 Begin 7 End\nEnd\n" +
                         std::string(kEmpty)));
    auto boxes = Win32Test_TakeMessageBoxes();
    // One box for the node and none for its two components, which are skipped along with it.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Node type Nope not found. That may lead to crash editor.");
    EXPECT_EQ(boxes[0].caption, "Warning!");
    EXPECT_EQ(boxes[0].type, (UINT)(MB_OK | MB_ICONWARNING));
    EXPECT_EQ(Names(g_Scene.sceneObjects), (Calls{"Rec:r1"}));
    // The 7 is read from the right place only if the whole unknown node, including its component
    // block, was skipped.
    EXPECT_EQ(static_cast<RecNode*>(g_Scene.sceneObjects.children[0])->value, 7);
    EXPECT_EQ(g_Calls, (Calls{"r1.Init", "r1.Load"}));  // no component was made for the missing node
    // Skipped items count too: the unknown node, its two components and the known node make the
    // four steps.
    EXPECT_EQ(loader.rec.frames, (std::vector<float>{0.25f, 0.5f, 0.75f, 1.0f}));
}

TEST_F(SceneFile, UnknownComponentIsSkippedTheNodeKeepsTheOthers) {
    EXPECT_TRUE(ReadText("3\nS Begin Rec r Begin 1 End GFX Begin RecGFX Begin a End Nope Begin x y End "
                         "RecGFX Begin b End End End\n" +
                         std::string(kEmpty)));
    auto boxes = Win32Test_TakeMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "GFX type Nope not found. That may lead to crash editor.");
    // The components on both sides of the unknown one are attached in file order.
    EXPECT_EQ(Names(g_Scene.sceneObjects), (Calls{"Rec:r+a+b"}));
    EXPECT_EQ(g_Scene.sceneObjects.children[0]->gfx[1]->owner, g_Scene.sceneObjects.children[0]);
}

TEST_F(SceneFile, EveryTruncationStopsAndKeepsWholeItems) {
    const std::string full = "3\nS Begin Rec a Begin 1 End GFX Begin RecGFX Begin t End End Rec b Begin 2 End End\n"
                             "S Begin End\nS Begin End\n";
    ASSERT_TRUE(ReadText(full));
    g_Scene.Clear();
    // Tries each length from 0 up to the one that lacks the "d" of the last "End". Leaving out
    // only the final line end would still give a complete scene, hence the limit of size() - 1.
    for (size_t cut = 0; cut < full.size() - 1; ++cut) {
        std::string part = full.substr(0, cut);
        bool complete = ReadText(part);
        EXPECT_FALSE(complete) << "cut at " << cut;
        EXPECT_LE(g_Scene.sceneObjects.children.size(), 2u);
        for (TNode* n : g_Scene.sceneObjects.children) {
            // A node kept after a cut must have its full name; one that was only begun under a
            // broken name may not stay in the scene.
            std::string name = n->name;
            EXPECT_TRUE(name == "a" || name == "b") << "cut at " << cut << ": " << name;
        }
        g_Scene.Clear();
    }
    // Cut right after the second node's "End": both nodes are kept.
    size_t at = full.find("2 End") + 5;
    EXPECT_FALSE(ReadText(full.substr(0, at)));
    EXPECT_EQ(Names(g_Scene.sceneObjects), (Calls{"Rec:a+t", "Rec:b"}));
}

TEST_F(SceneFile, LongTokensAreCutAndTheReaderStaysInStep) {
    std::string longName(1000, 'n');
    EXPECT_TRUE(ReadText("2\nS Begin Rec " + longName + " Begin 4 End Rec x Begin 5 End End\n" + kEmpty));
    ASSERT_EQ(g_Scene.sceneObjects.children.size(), 2u);
    // The name is cut to 255 characters and the rest of the token is dropped. If the rest were
    // read as the next token, the second node would not be found.
    EXPECT_EQ(std::strlen(g_Scene.sceneObjects.children[0]->name), 255u);
    EXPECT_STREQ(g_Scene.sceneObjects.children[1]->name, "x");
}

TEST_F(SceneFile, UnclosedQuotesStopAtTheBodyEnd) {
    // A mesh name and a label name without their closing quotes: the nodes
    // after them still load.
    EXPECT_TRUE(ReadText("3\nS Begin EMD m Begin 1 0 0 0 1 0 0 0 1 0 0 0 2 \"Rock one End "
                         "Rec after Begin 3 End End\nS Begin End\n"
                         "S Begin Font f Begin 128 32 32 0.55 0.45 2 \"Keep\" \"ok\" 0.1 0.1 0.05 1 2 3 4 "
                         "\"Broken 0.1 0.2 0.05 255 255 255 255 End End\n"));
    ASSERT_EQ(g_Scene.sceneObjects.children.size(), 2u);
    TNode_EMD* m = static_cast<TNode_EMD*>(g_Scene.sceneObjects.children[0]);
    // The open quote takes in words until the body's "End", which closes the name and the node
    // together.
    EXPECT_STREQ(m->mesh.name, "Rock one");
    EXPECT_STREQ(g_Scene.sceneObjects.children[1]->name, "after");
    ASSERT_EQ(g_Scene.postEffects.children.size(), 1u);
    TNode_Font* f = static_cast<TNode_Font*>(g_Scene.postEffects.children[0]);
    // The font announces two labels, but the open quote of the second takes in its numbers, so
    // only the first one is complete and kept.
    ASSERT_EQ(f->labels.size(), 1u);
    EXPECT_STREQ(f->labels[0].name, "Keep");
}

TEST_F(SceneFile, QuotedStringsJoinTokensAndAreCutToTheirFields) {
    std::string longText(300, 't');
    EXPECT_TRUE(ReadText("1\nS Begin End\nS Begin End\nS Begin Font f Begin 128 32 32 0.55 0.45 2 "
                         "\"Two   blanks\" \"a  b\" 0 0 0.1 1 1 1 1 "
                         "\"" + longText + "\" \"" + longText + " x\" 0 0 0.1 1 1 1 1 End End\n"));
    ASSERT_EQ(g_Scene.postEffects.children.size(), 1u);
    TNode_Font* f = static_cast<TNode_Font*>(g_Scene.postEffects.children[0]);
    ASSERT_EQ(f->labels.size(), 2u);
    // The string is put together from tokens with one blank between them, so a run of blanks comes
    // back as a single one.
    EXPECT_STREQ(f->labels[0].name, "Two blanks");
    EXPECT_STREQ(f->labels[0].text, "a b");
    // Name and text hold 127 characters at most. The second text goes over the limit in its first
    // token and still has another to join, which must not be added past the end.
    EXPECT_EQ(std::strlen(f->labels[1].name), 127u);
    EXPECT_EQ(std::strlen(f->labels[1].text), 127u);
}

TEST_F(SceneFile, SaveThenLoadGivesTheSameScene) {
    const std::string text =
        "5\nSceneObjects Begin\n"
        "EMD rock Begin 0 0 1 0 1 0 -1 0 0 -2.5 3 7 10 \"Big Rock.emd\" End\n"
        "Rec r Begin 9 End GFX Begin RecGFX Begin first End RecGFX Begin second End End\n"
        "EMD_OctoTree tree Begin End\nEnd\n"
        "SceneControllers Begin End\n"
        "PostEffects Begin\nFade Fade Begin 0 10 20 60 End\n"
        "Font Font Begin 64 16 16 0.5 0.4 1 \"Time\" \"0:12.5\" 0.1 0.2 0.05 255 128 0 200 End\nEnd\n";
    ASSERT_TRUE(ReadText(text));
    // Hidden before saving, so the check further down shows that this switch does not survive the
    // file.
    static_cast<TNode_Font*>(g_Scene.postEffects.children[1])->labels[0].visible = 0;
    std::string path = TempPath("roundtrip.txt");
    ASSERT_EQ(g_Scene.SaveScene(path.c_str()), 0);
    // Taken before Clear, which removes the nodes that the names are read from.
    std::vector<std::string> objects = Names(g_Scene.sceneObjects), post = Names(g_Scene.postEffects);
    g_Scene.Clear();

    ASSERT_EQ(g_Scene.LoadScene(path.c_str()), 0);
    EXPECT_EQ(Names(g_Scene.sceneObjects), objects);
    EXPECT_EQ(Names(g_Scene.postEffects), post);
    // One EMD, one Rec with two components, one tree, one fade and one font make seven. The 5 at
    // the head of the text is lower, and that does not stop any item from loading.
    EXPECT_EQ(g_Scene.CountItems(), 7);

    TNode_EMD* m = static_cast<TNode_EMD*>(g_Scene.sceneObjects.children[0]);
    EXPECT_STREQ(m->mesh.name, "Big Rock.emd");
    // The nine rotation numbers are read row by row: the third is _13 and the seventh is _31.
    // Three for the position and one for the scale follow.
    EXPECT_EQ(m->rotation._13, 1.0f);
    EXPECT_EQ(m->rotation._31, -1.0f);
    EXPECT_EQ(m->position.x, -2.5f);
    EXPECT_EQ(m->position.z, 7.0f);
    EXPECT_EQ(m->scale.x, 10.0f);
    EXPECT_EQ(static_cast<RecNode*>(g_Scene.sceneObjects.children[1])->value, 9);

    TNode_Fade* fade = static_cast<TNode_Fade*>(g_Scene.postEffects.children[0]);
    EXPECT_EQ(fade->red, 0);
    EXPECT_EQ(fade->green, 10);
    EXPECT_EQ(fade->blue, 20);
    EXPECT_EQ(fade->speed, 60.0f);

    TNode_Font* font = static_cast<TNode_Font*>(g_Scene.postEffects.children[1]);
    EXPECT_EQ(font->glyphCount, 64);
    EXPECT_EQ(font->cellWidth, 16);
    EXPECT_FLOAT_EQ(font->spacing, 0.5f);
    ASSERT_EQ(font->labels.size(), 1u);
    const FontLabel& l = font->labels[0];
    EXPECT_STREQ(l.name, "Time");
    EXPECT_STREQ(l.text, "0:12.5");
    EXPECT_FLOAT_EQ(l.x, 0.1f);
    EXPECT_FLOAT_EQ(l.size, 0.05f);
    EXPECT_EQ(l.g, 128);
    EXPECT_EQ(l.alpha, 200);
    EXPECT_EQ(l.visible, 1);  // loaded labels are visible again
    std::remove(path.c_str());
}

TEST_F(SceneFile, SaveToAnUnwritablePathFails) {
    // The folder does not exist, so the file cannot be created there.
    EXPECT_EQ(g_Scene.SaveScene((TempPath("no_such_dir") + "/x/scene.txt").c_str()), E_FAIL);
}

TEST_F(SceneFile, ZeroBytesInAQuotedNameAreHarmless) {
    std::string body = "2\nS Begin EMD m Begin 1 0 0 0 1 0 0 0 1 0 0 0 2 ";
    // The length is given because a string built from the literal alone would end at the zero
    // byte. The reader must still find the "End" of this node, so that the Rec after it loads as
    // the second child.
    body += std::string("\0\"", 2) + " End Rec r Begin 1 End End\nS Begin End\nS Begin End\n";
    EXPECT_TRUE(ReadText(body));
    EXPECT_EQ(g_Scene.sceneObjects.children.size(), 2u);
}
