/*
 * Reads a scene from a token stream into three lists of nodes, passes mode changes, time and input
 * on to them, and draws them in layers. ReadSection and WriteSection are two sides of one grammar
 * and must change together. The lists own their nodes, and each node owns its components, until
 * Clear destroys them. Texts and draw callbacks collect in global queues during a frame, and
 * Render empties both. The static methods work on g_Scene, whichever scene the caller has in hand.
 */
#include "scene/TScene.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "engine/Core.h"
#include "engine/Log.h"
#include "engine/TextureManager.h"
#include "platform/win32/FileOpen.h"
#include "scene/SceneTokens.h"
#include "scene/TNode_Desc.h"

TScene g_Scene;
std::vector<TextItem> g_SceneTexts;
std::vector<SceneDrawCallback> g_SceneDrawCallbacks;

namespace {

const DWORD kAmbient = 0xff191919;

bool Is(const char* token, const char* word) { return std::strcmp(token, word) == 0; }


void Fail(const char* what) {
    std::string line = "Scene file damaged or truncated (";
    line += what;
    line += "); reading stopped, what was read is kept";
    g_Log.Write(line.c_str());
}

// Reads tokens up to and including the first "End" (the body of an item
// whose type is unknown). False when the file ends first.
bool SkipToEnd(std::istream& in) {
    char t[kSceneTokenSize];
    while (ReadSceneToken(in, t, sizeof t))
        if (Is(t, "End")) return true;
    return false;
}

// Components go before their node, because Attach gave them a pointer to it. The list is emptied
// before node->Release, so that call cannot reach deleted components.
void Destroy(TNode* node) {
    for (TNode_GFX* c : node->gfx) {
        c->Release();
        delete c;
    }
    node->gfx.clear();
    node->Release();
    delete node;
}

// A node dropped while it was being read (it has no components yet).
void DestroyDropped(TNode* node) {
    node->Discard();
    delete node;
}

void CopyName(char* out, size_t size, const char* text) { CopyText(out, size, text); }

TNode* Roots(int i) {
    // Search and update order.
    TNode* r[3] = {&g_Scene.sceneObjects, &g_Scene.sceneControllers, &g_Scene.postEffects};
    return r[i];
}

// Controllers come first here, unlike in Update and the searches. The callback must not add or
// remove children, since that would invalidate the running loop.
template <class F>
void ForGameModeOrder(TScene& s, F f) {
    TNode* roots[3] = {&s.sceneControllers, &s.sceneObjects, &s.postEffects};
    for (TNode* root : roots)
        for (TNode* n : root->children) {
            f(n);
        }
}

}  // namespace

TScene::TScene() = default;

void TScene::Init(IDirect3DDevice8* dev) {
    gizmoBuffer = -1;
    // Room for six lines of two points: three axes and their three highlighted copies, filled by
    // EditorRenderSelected.
    g_BufferManager.CreateVB(gizmoBuffer, FVF_BILLBOARDVERTEX, 12);
    device = dev;
    TNode_Desc::StartupAll();
    TNode_GFX_Desc::StartupAll();
    BuildNodeLevelTable();
    BuildGfxLevelTable();
    pickAction = 1;
    selected = nullptr;
    // Only forgets the pointers; Clear is what deletes nodes.
    sceneControllers.children.clear();
    sceneObjects.children.clear();
    postEffects.children.clear();
    font.Init(128, 32, 32, 512, 256, 0.95f, "Font.tga", 0.8f, "Data//GUI//FontWidth.ini");
    if (device) font.CreateResources(device);
    if (loader) Destroy(loader);  // a second Init must not leak the first loading screen
    loader = TNode_Desc::CreateByType("Loader");
    g_SceneDrawCallbacks.clear();
    g_SceneTexts.clear();
    if (loader) loader->Init();
}

// Adds to whatever nodes the scene already holds. A damaged file still gives 0, because ReadScene
// logs the damage and keeps what it read.
HRESULT TScene::LoadScene(const char* path) {
    if (loader) {
        loader->Start();
        // Exactly 0 makes the loader change its hint. ShowProgress later passes only values above
        // 0, so one hint stays up for the whole load.
        loader->Update(0.0f);
        loader->Render(device);
    }
    // Binary: the quoted-string reader steps back over an "End" by position.
    std::ifstream in(Win32_ResolvePath(path), std::ios::in | std::ios::binary);
    if (!in) return E_FAIL;
    ReadScene(in);
    in.close();
    if (loader) loader->Stop();
    // A step of no time runs each node's and component's Update once before the first frame,
    // unless the scene is paused.
    Update(0.0f);
    return 0;
}

bool TScene::ReadScene(std::istream& in) {
    char t[kSceneTokenSize];
    if (!ReadSceneToken(in, t, sizeof t)) {
        Fail("no item total");
        return false;
    }
    long total = std::strtol(t, nullptr, 10);
    // The total only scales the progress bar. Sections end at their "End", so a wrong or
    // unreadable total changes no node.
    if (total < 0 || total > 0x7fffffff) total = 0;
    int done = 0;
    // This order must match the calls in SaveScene: section names in the file are passed over, not
    // compared, so a swapped section would land under the wrong root.
    TNode* roots[3] = {&sceneObjects, &sceneControllers, &postEffects};
    for (TNode* root : roots)
        if (!ReadSection(in, *root, &done, (int)total)) return false;
    return true;
}

// Presents one frame for each item read. With 12 announced, item 3 shows 0.25 and a surplus item
// 13 stays at 1.
void TScene::ShowProgress(int done, int total) {
    if (!loader) return;
    // A total of 0, or one below the items met, must not push the bar past
    // its frame.
    float p = total > 0 ? std::min(1.0f, (float)done / (float)total) : 1.0f;
    loader->Update(p);
    loader->Render(device);
}

// Works one token ahead: t holds the next type name, "GFX" or "End", and c the tokens inside an
// item. A node belongs to this method until it is pushed into root, so each exit must either push
// it or destroy it.
bool TScene::ReadSection(std::istream& in, TNode& root, int* done, int total) {
    char t[kSceneTokenSize];
    char c[kSceneTokenSize];
    // Passes over the section name and its "Begin"; the third token is the first type, or "End"
    // for an empty section.
    if (!ReadSceneToken(in, t, sizeof t) || !ReadSceneToken(in, t, sizeof t) || !ReadSceneToken(in, t, sizeof t)) {
        Fail("section");
        return false;
    }
    while (!Is(t, "End")) {
        TNode* node = TNode_Desc::CreateByType(t);
        // Counted before the type is known to exist, so items of unknown type also move the bar
        // forward.
        ++*done;
        if (!node) {
            ShowWarningBox(g_hWnd, (std::string("Node type ") + t + " not found. That may lead to crash editor.").c_str());
            if (!SkipToEnd(in)) {
                Fail("unknown node");
                return false;
            }
        } else {
            bool ok = ReadSceneToken(in, node->name, sizeof node->name) && ReadSceneToken(in, c, sizeof c);
            if (ok) {
                // Init goes first, so that values read by Load replace its defaults and not the
                // other way round.
                node->Init();
                node->Load(in);
                node->dirty = 2;
                // Load must stop just before the node's "End", which this read consumes. A Load
                // that takes one token too many or too few shifts everything after it.
                ok = !in.fail() && ReadSceneToken(in, c, sizeof c);
            }
            if (!ok) {
                DestroyDropped(node);
                Fail("node body");
                return false;
            }
        }
        ShowProgress(*done, total);
        if (!ReadSceneToken(in, t, sizeof t)) {
            // The node's own body was read whole, so it is kept even though the file breaks off
            // after it.
            if (node) root.children.push_back(node);
            Fail("after a node");
            return false;
        }
        if (Is(t, "GFX")) {
            // Without a node the components are passed over in step with the
            // grammar, and still counted.
            if (!ReadSceneToken(in, c, sizeof c) || !ReadSceneToken(in, c, sizeof c)) {
                if (node) root.children.push_back(node);
                Fail("component block");
                return false;
            }
            while (!Is(c, "End")) {
                // Without a node no component is created, and the null sends each one to SkipToEnd
                // without a further warning.
                TNode_GFX* gfx = node ? TNode_GFX_Desc::CreateByType(c) : nullptr;
                ++*done;
                bool ok;
                if (!gfx) {
                    if (node)
                        ShowWarningBox(g_hWnd,
                                       (std::string("GFX type ") + c + " not found. That may lead to crash editor.").c_str());
                    ok = SkipToEnd(in);
                } else {
                    ok = ReadSceneToken(in, c, sizeof c);
                    if (ok) {
                        gfx->Attach(device, node);
                        // Already in the list while Load runs, so a failure has to take it off
                        // again before it is deleted below. The pop_back relies on Load adding no
                        // other component to this node.
                        node->gfx.push_back(gfx);
                        gfx->Load(in);
                        ok = !in.fail() && ReadSceneToken(in, c, sizeof c);
                        if (!ok) node->gfx.pop_back();
                    }
                    if (!ok) {
                        gfx->Release();
                        delete gfx;
                    }
                }
                if (ok) ShowProgress(*done, total);
                if (!ok || !ReadSceneToken(in, c, sizeof c)) {
                    if (node) root.children.push_back(node);
                    Fail("component");
                    return false;
                }
            }
            // Fetches the token after the block's "End", which puts the outer loop back in step:
            // the next type or the section's "End".
            if (!ReadSceneToken(in, t, sizeof t)) {
                if (node) root.children.push_back(node);
                Fail("after a component block");
                return false;
            }
        }
        // Joins the section only now, so a search by name does not find a node while it or its
        // components are loading.
        if (node) root.children.push_back(node);
    }
    return true;
}

// Builds the whole text in memory first, so a failed stream is noticed before the file on disk is
// touched.
HRESULT TScene::SaveScene(const char* path) {
    std::ostringstream out;
    out << CountItems() << "\n\n";
    WriteSection(out, sceneObjects, "SceneObjects");
    WriteSection(out, sceneControllers, "SceneControllers");
    WriteSection(out, postEffects, "PostEffects");
    const std::string text = out.str();
    if (!out || !Win32_ReplaceFileBytes(path, text.data(), text.size())) {
        g_Log.Write(std::string("Scene ") + (path ? path : "") + " could not be saved; the old file is kept");
        return E_FAIL;
    }
    return 0;
}

void TScene::WriteSection(std::ostream& out, TNode& root, const char* sectionName) {
    out << sectionName << "\n" << "Begin\n";
    for (TNode* n : root.children) {
        out << n->TypeName() << "\n" << n->name << "\n" << "Begin\n";
        n->Save(out);
        out << "End\n";
        // The block is left out when there are no components; the reader copes by testing the
        // token after a node for "GFX".
        if (!n->gfx.empty()) {
            out << "GFX\nBegin\n";
            for (TNode_GFX* c : n->gfx) {
                out << c->TypeName() << "\nBegin\n";
                c->Save(out);
                out << "End\n";
            }
            out << "End\n";
        }
    }
    out << "End\n\n";
}

// Counts a node as 1 plus its components, as the reader does: two nodes with 3 and 0 components
// give 5.
int TScene::CountItems() {
    int n = 0;
    for (int i = 0; i < 3; ++i)
        for (TNode* node : Roots(i)->children) n += 1 + (int)node->gfx.size();
    return n;
}

void TScene::Start() {
    // Set before the calls, so a node asking IsRunning from its Start already gets true.
    running = 1;
    paused = 0;
    ForGameModeOrder(*this, [](TNode* n) {
        n->Start();
        for (TNode_GFX* c : n->gfx) c->Start();
    });
}

void TScene::Stop() {
    running = 0;
    paused = 0;
    ForGameModeOrder(*this, [](TNode* n) {
        n->Stop();
        for (TNode_GFX* c : n->gfx) c->Stop();
    });
}

void TScene::Pause() {
    // A stopped scene never becomes paused, which keeps Update and the editor's input working; the
    // nodes get the call either way.
    if (running) paused = 1;
    ForGameModeOrder(*this, [](TNode* n) {
        n->Pause();
        for (TNode_GFX* c : n->gfx) c->Pause();
    });
}

void TScene::Resume() {
    if (running) paused = 0;
    ForGameModeOrder(*this, [](TNode* n) {
        n->Resume();
        for (TNode_GFX* c : n->gfx) c->Resume();
    });
}

void TScene::Clear() {
    // The lists hold dead pointers from here until they are cleared below, so nothing may walk
    // them in between. Selected must be reset too, as it may point to a deleted node.
    ForGameModeOrder(*this, [](TNode* n) { Destroy(n); });
    sceneControllers.children.clear();
    sceneObjects.children.clear();
    postEffects.children.clear();
    selected = nullptr;
}

int TScene::Update(float dt) {
    if (paused) return 0;
    TNode* roots[3] = {&sceneObjects, &sceneControllers, &postEffects};
    for (TNode* root : roots)
        for (TNode* n : root->children) {
            n->Update(dt);
            for (TNode_GFX* c : n->gfx) c->Update(dt);
        }
    return 0;
}

void TScene::TextStatesOn() {
    if (!device) return;
    device->SetRenderState(D3DRS_ALPHAREF, 0);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    device->SetRenderState(D3DRS_ZENABLE, FALSE);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
}

// Sets fixed values instead of restoring earlier ones. Because the destination blend is left at
// ONE, code that later only switches blending on will draw additively.
void TScene::TextStatesOff() {
    if (!device) return;
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
    device->SetRenderState(D3DRS_ZENABLE, TRUE);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    device->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
}

// Colour parts wrap instead of clamping: 256 becomes 0 and -1 becomes 255. Red 255, green 128,
// blue 0 with alpha 255 pack to 0xFFFF8000.
static D3DCOLOR PackColour(int r, int g, int b, uint8_t alpha) {
    return ((D3DCOLOR)alpha << 24) | ((D3DCOLOR)(r & 255) << 16) | ((D3DCOLOR)(g & 255) << 8) | (D3DCOLOR)(b & 255);
}

// Layers go from back to front: objects, controllers, callbacks, post effects while running, then
// texts. The triangle count restarts here, so AddDrawnCount gathers the figure of one frame.
int TScene::Render() {
    drawnCount = 0;
    for (TNode* n : sceneObjects.children) {
        // Set again for each object, because the one drawn before it may have changed the ambient
        // light.
        if (device) device->SetRenderState(D3DRS_AMBIENT, kAmbient);
        if (n == selected && !running) {
            EditorRenderSelected(n);
        } else {
            if (n->visible) n->Render(device);
            // Called for hidden objects too, whereas a hidden controller or post effect skips its
            // components as well.
            n->RenderGFX(device);
        }
    }
    for (TNode* n : sceneControllers.children)
        if (n->visible) {
            n->Render(device);
            n->RenderGFX(device);
        }
    std::vector<SceneDrawCallback> callbacks;
    // The swap empties the queue before the callbacks run, so one that registers itself again is
    // put off to the next frame and does not disturb this loop.
    callbacks.swap(g_SceneDrawCallbacks);
    for (SceneDrawCallback f : callbacks) f(device);
    if (running)
        for (TNode* n : postEffects.children)
            if (n->visible) {
                n->Render(device);
                n->RenderGFX(device);
            }
    TextStatesOn();
    std::vector<TextItem> texts;
    // Taken after the callbacks, so texts they add still appear in this frame. Without a device
    // the texts are dropped, which stops the queue from growing.
    texts.swap(g_SceneTexts);
    if (device)
        for (const TextItem& t : texts) font.Draw(t.text, t.x, t.y, t.height, PackColour(t.r, t.g, t.b, t.alpha));
    TextStatesOff();
    return 0;
}

// While running, only controllers get the mouse; while stopped, the editor does; while paused,
// nobody.
void TScene::OnMouse(DIMOUSESTATE state, int buttonState, float x, float y) {
    if (paused) return;
    if (running) {
        for (TNode* n : sceneControllers.children) n->OnMouse(device, state, buttonState, x, y);
        return;
    }
    EditorMouse(state, buttonState, x, y);
}

void TScene::OnKeyboard(const BYTE* keys, DIDEVICEOBJECTDATA* events, int count) {
    if (paused) return;
    if (running) {
        for (TNode* n : sceneControllers.children) n->OnKeyboard(keys, events, count);
        return;
    }
    EditorKeyboard(keys, events, count);
}

void TScene::OnCommand(int, int, int) {}

// With equal names the first match wins, objects before controllers before post effects. A miss,
// or a null name, returns a reference whose node was never assigned here.
NodeRef TScene::FindNodeByName(const char* name) {
    NodeRef ref;
    CopyName(ref.name, sizeof ref.name, name);
    for (int i = 0; i < 3; ++i)
        for (TNode* n : Roots(i)->children)
            if (name && std::strcmp(n->name, name) == 0) {
                ref.node = n;
                CopyName(ref.typeName, sizeof ref.typeName, n->TypeName());
                return ref;
            }
    return ref;
}

NodeRef TScene::FindNodeByType(const char* typeName) {
    NodeRef ref;
    CopyName(ref.typeName, sizeof ref.typeName, typeName);
    for (int i = 0; i < 3; ++i)
        for (TNode* n : Roots(i)->children)
            if (typeName && std::strcmp(n->TypeName(), typeName) == 0) {
                ref.node = n;
                CopyName(ref.name, sizeof ref.name, n->name);
                return ref;
            }
    return ref;
}

int TScene::GetObjectCount() { return (int)g_Scene.sceneObjects.children.size(); }

// Queues a copy for the end of the next Render, so the caller's buffer may be reused at once.
void TScene::AddText(const char* text, float x, float y, float height, int r, int g, int b, uint8_t alpha) {
    TextItem t{};
    CopyName(t.text, sizeof t.text, text);
    t.x = x;
    t.y = y;
    t.height = height;
    t.r = r;
    t.g = g;
    t.b = b;
    t.alpha = alpha;
    g_SceneTexts.push_back(t);
}

// Draws immediately, so it belongs between BeginScene and EndScene. Afterwards depth testing is on
// and blending off, whatever they were before.
void TScene::DrawText(const char* text, float x, float y, float height, int r, int g, int b, uint8_t alpha) {
    char line[256];
    CopyName(line, sizeof line, text);
    g_Scene.TextStatesOn();
    if (g_Scene.device) g_Scene.font.Draw(line, x, y, height, PackColour(r, g, b, alpha));
    g_Scene.TextStatesOff();
}

void TScene::AddDrawCallback(SceneDrawCallback callback) {
    // Null is refused here because Render calls the entries without a test.
    if (callback) g_SceneDrawCallbacks.push_back(callback);
}

bool TScene::IsRunning() { return g_Scene.running != 0; }
bool TScene::IsPaused() { return g_Scene.paused != 0; }
int TScene::GetSceneLOD() { return g_Scene.sceneLOD; }
void TScene::SetSceneLOD(int level) { g_Scene.sceneLOD = level; }
void TScene::AddDrawnCount(int triangles) { g_Scene.drawnCount += triangles; }
