// Recording node and component kinds for the scene tests: every call lands in
// g_Calls as "<name>.<operation>".
#pragma once

#include <string>
#include <vector>

#include "scene/TNode.h"

extern std::vector<std::string> g_Calls;

class RecNode : public TNode {
public:
    void Init() override;
    void Save(std::ostream& out) override;
    void Load(std::istream& in) override;  // body: one integer
    void Render(IDirect3DDevice8*) override { Log("Render"); }
    void RenderGFX(IDirect3DDevice8* d) override { Log("RenderGFX"); TNode::RenderGFX(d); }
    void Update(float dt) override { Log("Update"); TNode::Update(dt); }
    void OnMouse(IDirect3DDevice8*, DIMOUSESTATE, int, float, float) override { Log("OnMouse"); }
    void OnKeyboard(const BYTE*, DIDEVICEOBJECTDATA*, int) override { Log("OnKeyboard"); }
    void Start() override { Log("Start"); }
    void Pause() override { Log("Pause"); }
    void Resume() override { Log("Resume"); }
    void Stop() override { Log("Stop"); }
    void Release() override { Log("Release"); }
    TNode_Desc* GetDesc() override;
    void Log(const char* op) { g_Calls.push_back(std::string(name) + "." + op); }

    int value = 0;
};

class RecGFX : public TNode_GFX {
public:
    void Save(std::ostream& out) override;
    void Load(std::istream& in) override;  // body: one word, kept as the tag
    void Attach(IDirect3DDevice8*, TNode* o) override { owner = o; }
    void Update(float) override { Log("Update"); }
    void Render(IDirect3DDevice8*) override { Log("Render"); }
    void Start() override { Log("Start"); }
    void Pause() override { Log("Pause"); }
    void Resume() override { Log("Resume"); }
    void Stop() override { Log("Stop"); }
    void Release() override { Log("Release"); }
    TNode_GFX_Desc* GetDesc() override;
    int GetBodyKind() const override { return bodyKind; }
    void Log(const char* op) { g_Calls.push_back(tag + "." + op); }

    std::string tag = "gfx";
    int bodyKind = -1;
};

// "Rec" nodes, "RecGFX" components, and a "TokamakPhysics" component of the
// recording kind (owner "EMD") so that the physics rules can be tested here.
void RegisterTestKinds();

// Resets the scene and the call record.
void ResetScene();
