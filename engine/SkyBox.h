// A textured sky cube drawn around the camera, with several sets of six face
// textures read from a small text file.
#pragma once

#include "platform/d3d8/d3d8.h"

struct SkyFace {
    IDirect3DTexture8* texture;  // null until loaded, or when loading failed
    char name[120];
};

struct SkyTextureSet {
    SkyFace faces[6];
};

class SkyBox {
public:
    enum { MaxSets = 256 };

    SkyBox() : vb(nullptr), setCount(0), sets(nullptr) {}
    ~SkyBox();

    // 36 vertices (6 faces x 2 triangles), managed pool. Silent on failure.
    void CreateGeometry(IDirect3DDevice8* device);
    // Set count, then six names per set in face order. No file: nothing
    // changes. A second load replaces the sets (their textures are released).
    void LoadSets(const char* path);
    void LoadTextures(IDirect3DDevice8* device);
    // level 0..255 into all four bytes of every vertex colour.
    void SetBrightness(int level);
    // Draws one set around the camera; a set outside 0..setCount-1 draws
    // nothing and changes no state.
    void Render(IDirect3DDevice8* device, int set);
    void ReleaseTextures();
    void ReleaseGeometry();

    IDirect3DVertexBuffer8* vb;
    int setCount;
    SkyTextureSet* sets;

private:
    void FreeSets();
};
