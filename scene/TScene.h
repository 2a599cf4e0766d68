// The scene manager: three sections of nodes, read from scene files, driven
// through the game mode and drawn in a fixed order.
#pragma once

#include <iosfwd>
#include <vector>

#include "engine/BufferManager.h"
#include "engine/Font.h"
#include "scene/TNode.h"

struct TextItem {
    char text[256];
    float x, y;
    float height;
    int32_t r, g, b;
    uint8_t alpha;
};

typedef void (*SceneDrawCallback)(IDirect3DDevice8* device);

class TScene {
public:
    TScene();

    int32_t drawnCount = 0;
    char lastScene[128] = {};
    int32_t sceneLOD = 5;
    BYTE paused = 0;
    BYTE running = 0;
    IDirect3DDevice8* device = nullptr;
    int32_t editTool = 1;
    BYTE axisX = 0, axisY = 0, axisZ = 0;
    TNode sceneControllers;
    TNode sceneObjects;
    TNode postEffects;
    TNode* loader = nullptr;
    TNode* selected = nullptr;
    ResourceId gizmoBuffer;
    CFont font;
    int32_t pickAction = 1;

    // A null device is allowed: everything is read and driven, nothing drawn
    // (tools, tests and the fuzzer read scenes that way).
    void Init(IDirect3DDevice8* device);
    HRESULT LoadScene(const char* path);    // 0, or E_FAIL when it cannot be opened
    HRESULT SaveScene(const char* path);    // 0, or E_FAIL
    // The reader itself, over any seekable stream; returns false when the file
    // ended or broke before its grammar did (what was read is kept).
    bool ReadScene(std::istream& in);
    bool ReadSection(std::istream& in, TNode& root, int* done, int total);
    void WriteSection(std::ostream& out, TNode& root, const char* sectionName);
    int CountItems();

    void Start();
    void Stop();
    void Pause();
    void Resume();
    void Clear();
    int Update(float dt);
    int Render();
    void OnMouse(DIMOUSESTATE state, int buttonState, float x, float y);
    void OnKeyboard(const BYTE* keys, DIDEVICEOBJECTDATA* events, int count);
    void OnCommand(int control, int event, int buttonState);

    static NodeRef FindNodeByName(const char* name);
    static NodeRef FindNodeByType(const char* typeName);
    static int GetObjectCount();
    // Texts longer than 255 characters are cut.
    static void AddText(const char* text, float x, float y, float height, int r, int g, int b, uint8_t alpha);
    static void DrawText(const char* text, float x, float y, float height, int r, int g, int b, uint8_t alpha);
    static void AddDrawCallback(SceneDrawCallback callback);
    static bool IsRunning();
    static bool IsPaused();
    static int GetSceneLOD();
    static void SetSceneLOD(int level);
    static void AddDrawnCount(int triangles);

    // The editor's handlers, used while the scene is loaded and not running.
    void EditorMouse(DIMOUSESTATE state, int buttonState, float x, float y);
    void EditorKeyboard(const BYTE* keys, DIDEVICEOBJECTDATA* events, int count);
    void EditorRenderSelected(TNode* node);

    // "Scene.ini" in the current folder: the last scene's name (at most 127
    // characters, no blanks) and the detail level. A missing or damaged file
    // empties lastScene and leaves the level; writing gives 0 or E_FAIL.
    void ReadSceneIni();
    HRESULT WriteSceneIni();
    // LoadScene / SaveScene of "Data/Scenes/" + lastScene; E_FAIL while
    // lastScene is empty.
    HRESULT LoadLastScene();
    HRESULT SaveLastScene();
    // Nodes and components of the next section of an open scene file, passed
    // over without creating anything; the stream is left after the section.
    int CountSection(std::istream& in);
    void OnPick(int) {}  // pick action 2, which nothing selects
    void Reserved() {}

private:
    void ShowProgress(int done, int total);
    void TextStatesOn();
    void TextStatesOff();
};

extern TScene g_Scene;
extern std::vector<TextItem> g_SceneTexts;
extern std::vector<SceneDrawCallback> g_SceneDrawCallbacks;
