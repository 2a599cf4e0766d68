/*
 * Keeps the registries of node and component kinds, and finds, creates and clones scene objects
 * through them. Descriptors are sorted by place, and lookups, counts and startup follow that
 * order. These entry points call Ensure first, so the basic scene kinds are present whoever asks
 * first; Register does not. Two further tables hold levels by type name and stay empty until the
 * Build functions fill them from the registries.
 */
#include "scene/TNode_Desc.h"

#include <algorithm>
#include <cstring>

#include "scene/SceneTokens.h"

// constinit: the registries exist before any dynamic initialiser runs, so a
// registration from another global's constructor always finds them.
constinit std::vector<TNode_Desc*> g_NodeDescs;
constinit std::vector<TNode_GFX_Desc*> g_GfxNodeDescs;
constinit std::vector<TypeLevelEntry> g_GfxLevelTable;
constinit std::vector<TypeLevelEntry> g_NodeLevelTable;

namespace {

// Runs parallel to the descriptor list: entry i is the place of descriptor i, so both change
// together, in Insert.
constinit std::vector<int> g_NodePlaces;
constinit std::vector<int> g_GfxPlaces;

template <class D>
void Insert(std::vector<D*>& list, std::vector<int>& places, D* desc, int place) {
    if (!desc || std::find(list.begin(), list.end(), desc) != list.end()) return;
    // Finds the first larger place: with places 1, 2 and 4, a kind at 3 goes in at index 2. Equal
    // places keep their order of registration.
    size_t at = 0;
    while (at < places.size() && places[at] <= place) ++at;
    list.insert(list.begin() + at, desc);
    places.insert(places.begin() + at, place);
}

// A null name matches nothing, not even another null.
bool Same(const char* a, const char* b) { return a && b && std::strcmp(a, b) == 0; }

void Ensure() { RegisterSceneKinds(); }

TypeLevelEntry MakeEntry(const char* name) {
    TypeLevelEntry e{};
    CopyText(e.typeName, sizeof e.typeName, name);
    return e;
}

TypeLevelEntry* FindEntry(std::vector<TypeLevelEntry>& table, const char* name) {
    for (TypeLevelEntry& e : table)
        if (Same(e.typeName, name)) return &e;
    return nullptr;
}

}  // namespace

void TNode_Desc::Register(TNode_Desc* desc, int place) { Insert(g_NodeDescs, g_NodePlaces, desc, place); }

TNode_Desc* TNode_Desc::FindByType(const char* typeName) {
    Ensure();
    for (TNode_Desc* d : g_NodeDescs)
        if (Same(d->GetTypeName(), typeName)) return d;
    return nullptr;
}

TNode* TNode_Desc::CreateByType(const char* typeName) {
    TNode_Desc* d = FindByType(typeName);
    return d ? d->Create() : nullptr;
}

// Several kinds may share a category; the one with the lowest place is returned.
TNode_Desc* TNode_Desc::FindByCategory(const char* category) {
    Ensure();
    for (TNode_Desc* d : g_NodeDescs)
        if (Same(d->GetCategory(), category)) return d;
    return nullptr;
}

TNode* TNode_Desc::CreateByCategory(const char* category) {
    TNode_Desc* d = FindByCategory(category);
    return d ? d->Create() : nullptr;
}

TNode* TNode_Desc::CloneNode(TNode* node) {
    // A node without a descriptor, such as a scene root, cannot be cloned.
    if (!node || !node->GetDesc()) return nullptr;
    TNode* copy = node->GetDesc()->Clone(node);
    if (!copy) return nullptr;
    // A kind's CopyFrom begins with the base copy, which leaves the lists
    // empty; whatever a kind put there is dropped so nothing is owned twice.
    copy->children.clear();
    copy->gfx.clear();
    copy->links.clear();
    // Clones the subtree by recursion; a child that cannot be cloned is left out and the rest are
    // still copied.
    for (TNode* child : node->children)
        if (TNode* c = CloneNode(child)) copy->children.push_back(c);
    for (TNode_GFX* g : node->gfx)
        if (TNode_GFX* c = TNode_GFX_Desc::CloneGFX(g)) {
            // The base copy carries over the source's owner, so without this the new component
            // would still point at the old node.
            c->owner = copy;
            copy->gfx.push_back(c);
        }
    // The base copy may have brought over a counter that had already run down; the clone starts
    // its own countdown.
    copy->dirty = 2;
    return copy;
}

void TNode_Desc::StartupAll() {
    Ensure();
    for (TNode_Desc* d : g_NodeDescs) d->Startup();
}

int TNode_Desc::GetCount() {
    Ensure();
    return (int)g_NodeDescs.size();
}

const char* TNode_Desc::GetTypeNameAt(int index) {
    Ensure();
    if (index < 0 || index >= (int)g_NodeDescs.size()) return "";
    return g_NodeDescs[index]->GetTypeName();
}

void TNode_GFX_Desc::Register(TNode_GFX_Desc* desc, int place) { Insert(g_GfxNodeDescs, g_GfxPlaces, desc, place); }

TNode_GFX_Desc* TNode_GFX_Desc::FindByType(const char* typeName) {
    Ensure();
    for (TNode_GFX_Desc* d : g_GfxNodeDescs)
        if (Same(d->GetTypeName(), typeName)) return d;
    return nullptr;
}

TNode_GFX* TNode_GFX_Desc::CreateByType(const char* typeName) {
    TNode_GFX_Desc* d = FindByType(typeName);
    return d ? d->Create() : nullptr;
}

bool TNode_GFX_Desc::CanAttach(const char* nodeType, const char* gfxType) {
    TNode_GFX_Desc* d = FindByType(gfxType);
    return d && Same(d->GetOwnerType(), nodeType);
}

TNode_GFX* TNode_GFX_Desc::CloneGFX(TNode_GFX* gfx) {
    if (!gfx || !gfx->GetDesc()) return nullptr;
    TNode_GFX* copy = gfx->GetDesc()->Clone(gfx);
    // Links are pointers to records that the source's kind frees, so the copy must not keep them.
    if (copy) copy->links.clear();
    return copy;
}

void TNode_GFX_Desc::CopyGFXSettings(TNode_GFX* source, TNode_GFX* destination) {
    // The source's kind does the copying and receives the destination unchecked, so the caller has
    // to pass a component that kind can write to.
    if (source && source->GetDesc()) source->GetDesc()->CopySettings(source, destination);
}

void TNode_GFX_Desc::StartupAll() {
    Ensure();
    for (TNode_GFX_Desc* d : g_GfxNodeDescs) d->Startup();
}

int TNode_GFX_Desc::GetCount() {
    Ensure();
    return (int)g_GfxNodeDescs.size();
}

const char* TNode_GFX_Desc::GetTypeNameAt(int index) {
    Ensure();
    if (index < 0 || index >= (int)g_GfxNodeDescs.size()) return "";
    return g_GfxNodeDescs[index]->GetTypeName();
}

// Takes a snapshot of the registry and appends it, so it belongs after all registrations and
// should run once; a kind registered later has no entry.
void BuildGfxLevelTable() {
    Ensure();
    for (TNode_GFX_Desc* d : g_GfxNodeDescs) g_GfxLevelTable.push_back(MakeEntry(d->GetTypeName()));
}

void BuildNodeLevelTable() {
    Ensure();
    for (TNode_Desc* d : g_NodeDescs) g_NodeLevelTable.push_back(MakeEntry(d->GetTypeName()));
}

void SetGfxLevel(const char* typeName, int level, int second) {
    if (TypeLevelEntry* e = FindEntry(g_GfxLevelTable, typeName)) {
        e->level = level;
        e->second = second;
    }
}

// For an unknown name the output is left as it was, so the caller should set a default before the
// call.
void GetGfxLevel(const char* typeName, int* level) {
    if (TypeLevelEntry* e = FindEntry(g_GfxLevelTable, typeName))
        if (level) *level = e->level;
}

void SetNodeLevel(const char* typeName, int level, int second) {
    // A name without an entry is ignored, so levels set before BuildNodeLevelTable has run are
    // lost.
    if (TypeLevelEntry* e = FindEntry(g_NodeLevelTable, typeName)) {
        e->level = level;
        e->second = second;
    }
}

void GetNodeLevel(const char* typeName, int* level) {
    if (TypeLevelEntry* e = FindEntry(g_NodeLevelTable, typeName))
        if (level) *level = e->level;
}
