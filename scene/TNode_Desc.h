// Type descriptors: the link from a scene file's type name to a node or
// component class, the two registries and the per-type detail levels.
//
// Registration is explicit, never left to static initialisation (kinds live in
// static libraries whose objects would not even be linked, and the order of
// static initialisers across files is unspecified). Each library has one
// function that registers its kinds and first calls the one of the library
// below it:
//   RegisterSceneKinds()    scene/     (called by the registries themselves on first use)
//   RegisterTerrainKinds()  terrain/   calls RegisterSceneKinds(), then registers its kinds
//   RegisterRaceKinds()     race/      calls RegisterTerrainKinds(), then its own
// The program calls the topmost one from a global's constructor (before
// WinMain); a test calls the one of the layer it tests. Each kind is registered
// with its place in the game's kind table, so the registries keep that order
// whichever library registers first. Registering a descriptor again is ignored.
#pragma once

#include <vector>

#include "scene/TNode.h"

class TNode_Desc {
public:
    virtual ~TNode_Desc() = default;
    virtual bool GetTypeFlag() { return true; }
    virtual const char* GetTypeName() { return ""; }
    virtual const char* GetCategory() { return ""; }
    virtual void Startup() {}
    virtual TNode* Create() { return nullptr; }
    virtual TNode* Clone(TNode*) { return nullptr; }

    // place: the kind's position in the game's kind table (1-based); kinds with
    // the same place keep their registration order.
    static void Register(TNode_Desc* desc, int place);

    static TNode_Desc* FindByType(const char* typeName);
    static TNode* CreateByType(const char* typeName);
    static TNode_Desc* FindByCategory(const char* category);
    static TNode* CreateByCategory(const char* category);
    // A deep copy: the clone owns clones of the source's components.
    static TNode* CloneNode(TNode* node);
    static void StartupAll();
    static int GetCount();
    static const char* GetTypeNameAt(int index);  // "" outside 0..count-1
};

class TNode_GFX_Desc {
public:
    virtual ~TNode_GFX_Desc() = default;
    virtual const char* GetTypeName() { return ""; }
    virtual const char* GetOwnerType() { return ""; }
    virtual void Startup() {}
    virtual TNode_GFX* Create() { return nullptr; }
    virtual TNode_GFX* Clone(TNode_GFX*) { return nullptr; }
    virtual void CopySettings(TNode_GFX*, TNode_GFX*) {}

    static void Register(TNode_GFX_Desc* desc, int place);

    static TNode_GFX_Desc* FindByType(const char* typeName);
    static TNode_GFX* CreateByType(const char* typeName);
    static bool CanAttach(const char* nodeType, const char* gfxType);
    static TNode_GFX* CloneGFX(TNode_GFX* gfx);
    static void CopyGFXSettings(TNode_GFX* source, TNode_GFX* destination);
    static void StartupAll();
    static int GetCount();
    static const char* GetTypeNameAt(int index);
};

struct TypeLevelEntry {
    char typeName[256];
    int32_t level;
    int32_t second;  // stored beside the level; nothing reads it
};

// In registration order. Read them through the static operations above, which
// make sure the scene's own kinds are registered first.
extern std::vector<TNode_Desc*> g_NodeDescs;
extern std::vector<TNode_GFX_Desc*> g_GfxNodeDescs;
extern std::vector<TypeLevelEntry> g_GfxLevelTable;
extern std::vector<TypeLevelEntry> g_NodeLevelTable;

void BuildGfxLevelTable();
void BuildNodeLevelTable();
void SetGfxLevel(const char* typeName, int level, int second);
void GetGfxLevel(const char* typeName, int* level);  // leaves *level alone for an unknown name
void SetNodeLevel(const char* typeName, int level, int second);
void GetNodeLevel(const char* typeName, int* level);

void RegisterSceneKinds();
