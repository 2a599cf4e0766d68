/*
 * Keeps one mesh per pair of name and folder and hands out small references that hold an index
 * into the entry list. Load finds, creates or refills an entry, and GetMesh turns a reference back
 * into the mesh. Releasing empties a mesh but keeps its entry, so indices already handed out stay
 * valid and a later Load fills the same slot. SetDevice has to come first, because Load and
 * GetMesh yield nothing without a device.
 */
#include "engine/MeshManager.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "engine/Log.h"

MeshManager g_MeshManager;

MeshManager::MeshManager() : count(0), window(nullptr), device(nullptr), quiet(0) {}

void MeshManager::SetDevice(IDirect3DDevice8* dev, HWND wnd) {
    if (!dev) return;
    device = dev;
    window = wnd;
}

MeshRef MeshManager::Load(const char* name, const char* dir, const void* data, size_t size) {
    MeshRef ref;
    if (!name) name = "";
    if (!dir) dir = "";
    std::snprintf(ref.name, sizeof(ref.name), "%s", name);
    std::snprintf(ref.dir, sizeof(ref.dir), "%s", dir);
    if (!device) return ref;

    std::string text = std::string("EMD file ") + name + " not loaded. There why some objects will be missed.";
    auto warn = [&] { LogOrShowWarning(window, text.c_str(), quiet != 0); };
    // A key that does not fit the entry could never be found again.
    if (std::strlen(name) >= sizeof(ref.name) || std::strlen(dir) >= sizeof(ref.dir)) {
        warn();
        return ref;
    }

    int index = -1;
    for (int i = 0; i < count; ++i) {
        if (std::strcmp(entries[i].name, name) == 0 && std::strcmp(entries[i].dir, dir) == 0) {
            if (entries[i].loaded) {
                ref.index = i;
                return ref;
            }
            // The entry exists but is empty after a failure or a release, so it is loaded again
            // under its old index.
            index = i;
            break;
        }
    }
    if (index < 0) {
        entries.emplace_back();
        MeshEntry& e = entries.back();
        // Held by pointer so that the mesh keeps its address when the vector grows.
        e.mesh = std::make_unique<CMesh>();
        std::snprintf(e.name, sizeof(e.name), "%s", name);
        std::snprintf(e.dir, sizeof(e.dir), "%s", dir);
        index = count++;
    }

    MeshEntry& e = entries[index];
    // No separator is added, so dir must end with its own.
    std::string path = std::string(dir) + name;
    if (SUCCEEDED(e.mesh->Load(path.c_str(), data, size))) {
        e.loaded = 1;
        e.mesh->LoadTextures();
    } else {
        e.loaded = 0;
        warn();
    }
    ref.index = index;
    return ref;
}

CMesh* MeshManager::GetMesh(const MeshRef& ref) {
    if (!device || ref.index < 0 || ref.index >= count) return nullptr;
    return entries[ref.index].mesh.get();
}

void MeshManager::Release(const MeshRef& ref) {
    if (ref.index < 0 || ref.index >= count) return;
    MeshEntry& e = entries[ref.index];
    if (!e.loaded) return;
    e.mesh->Release();
    e.loaded = 0;
}

void MeshManager::ReleaseAll() {
    for (int i = 0; i < count; ++i) {
        if (entries[i].loaded) {
            entries[i].mesh->Release();
            entries[i].loaded = 0;
        }
    }
}
