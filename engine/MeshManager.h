// Loads .emd models into CMesh objects and shares them by file name and
// folder, without a reference count.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/Mesh.h"
#include "platform/d3d8/d3d8.h"

// Handed out by value; index -1 = none.
struct MeshRef {
    char name[128];
    char dir[128];
    int index;

    MeshRef() : name{}, dir{}, index(-1) {}
};

struct MeshEntry {
    std::unique_ptr<CMesh> mesh;  // never deleted while the manager lives
    char name[128] = {};
    char dir[128] = {};
    uint8_t loaded = 0;
};

class MeshManager {
public:
    MeshManager();

    void SetDevice(IDirect3DDevice8* device, HWND window);  // null device: no change

    // Reads dir + name, or returns the entry already holding the same name
    // and dir (byte for byte). A file that fails still gets an entry (a valid
    // index whose mesh draws nothing) and a "Warning!" box unless quiet. No
    // device, or a name or dir longer than 127 characters: index -1.
    // data, when not null, is the file image of size bytes (the caller's).
    MeshRef Load(const char* name, const char* dir, const void* data = nullptr, size_t size = 0);

    // The entry's mesh, loaded or not; null without a device or for a bad
    // index. The pointer stays valid for the manager's life.
    CMesh* GetMesh(const MeshRef& ref);

    // Empties the mesh for every holder of the index; entry and object stay.
    void Release(const MeshRef& ref);
    void ReleaseAll();

    int count;
    std::vector<MeshEntry> entries;
    HWND window;
    IDirect3DDevice8* device;
    // Set by tests and tools: failures are logged, no message box.
    uint8_t quiet;
};

extern MeshManager g_MeshManager;
