#include "SceneTestKinds.h"

#include <gtest/gtest.h>

#include <istream>
#include <ostream>

#include "scene/SceneTokens.h"
#include "scene/TNode_Desc.h"
#include "scene/TScene.h"

std::vector<std::string> g_Calls;

namespace {

class RecNodeDesc : public TNode_Desc {
public:
    const char* GetTypeName() override { return "Rec"; }
    const char* GetCategory() override { return "GeomObj"; }
    TNode* Create() override { return new RecNode; }
    TNode* Clone(TNode* s) override {
        RecNode* n = new RecNode;
        n->CopyBase(*s);
        n->value = static_cast<RecNode*>(s)->value;
        return n;
    }
} g_RecNodeDesc;

class RecGFXDesc : public TNode_GFX_Desc {
public:
    explicit RecGFXDesc(const char* n, const char* o) : typeName(n), ownerType(o) {}
    const char* GetTypeName() override { return typeName; }
    const char* GetOwnerType() override { return ownerType; }
    TNode_GFX* Create() override;
    TNode_GFX* Clone(TNode_GFX* s) override {
        RecGFX* c = static_cast<RecGFX*>(Create());
        c->CopyBase(*s);
        c->tag = static_cast<RecGFX*>(s)->tag;
        c->bodyKind = static_cast<RecGFX*>(s)->bodyKind;
        return c;
    }
    const char* typeName;
    const char* ownerType;
};

RecGFXDesc g_RecGFXDesc("RecGFX", "Rec");
RecGFXDesc g_PhysicsDesc("TokamakPhysics", "EMD");

class RecGFXOf : public RecGFX {
public:
    explicit RecGFXOf(RecGFXDesc* d) : desc(d) {}
    TNode_GFX_Desc* GetDesc() override { return desc; }
    RecGFXDesc* desc;
};

TNode_GFX* RecGFXDesc::Create() { return new RecGFXOf(this); }

}  // namespace

void RecNode::Init() { Log("Init"); }
void RecNode::Save(std::ostream& out) { out << value << "\n"; }
void RecNode::Load(std::istream& in) {
    in >> value;
    Log("Load");
}
TNode_Desc* RecNode::GetDesc() { return &g_RecNodeDesc; }

void RecGFX::Save(std::ostream& out) { out << tag << "\n"; }
void RecGFX::Load(std::istream& in) {
    char t[kSceneTokenSize];
    if (ReadSceneToken(in, t, sizeof t)) tag = t;
    Log("Load");
}
TNode_GFX_Desc* RecGFX::GetDesc() { return &g_RecGFXDesc; }

void RegisterTestKinds() {
    TNode_Desc::Register(&g_RecNodeDesc, 100);
    TNode_GFX_Desc::Register(&g_RecGFXDesc, 100);
    TNode_GFX_Desc::Register(&g_PhysicsDesc, 2);
}

void ResetScene() {
    RegisterTestKinds();
    g_Scene.Clear();
    g_Scene.running = 0;
    g_Scene.paused = 0;
    g_SceneTexts.clear();
    g_Calls.clear();
}

namespace {

// Whatever scene the last test left is cleared before the process ends, so
// each test run alone leaks nothing.
struct ClearSceneAtExit : ::testing::Environment {
    void TearDown() override { g_Scene.Clear(); }
};
const ::testing::Environment* const kClearSceneAtExit = ::testing::AddGlobalTestEnvironment(new ClearSceneAtExit);

}  // namespace
