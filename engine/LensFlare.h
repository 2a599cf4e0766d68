// A sun sprite at a fixed direction in the sky and, optionally, a row of
// flare sprites on the line from the sun through the screen centre.
#pragma once

#include "engine/TextureManager.h"
#include "platform/d3d8/d3d8.h"

struct FlareElement {
    float position;  // -1 on the sun, 0 at the screen centre, 1 opposite
    int textureIndex;
    float size;      // fraction of the viewport
    int red, green, blue;
};

class LensFlare {
public:
    enum { MaxTextures = 64, MaxElements = 256 };

    LensFlare();
    ~LensFlare();

    HRESULT CreateResources(IDirect3DDevice8* device);
    // No file: nothing changes. Textures load from "Texture/", shared.
    void Load(const char* path);
    void RenderSun(IDirect3DDevice8* device, float brightness);
    void RenderFlare(IDirect3DDevice8* device, float brightness);
    void ReleaseResources();

    float sunAzimuth;
    float sunElevation;
    float sunDistance;
    IDirect3DVertexBuffer8* vb;
    int textureCount;
    TextureRef* textures;  // the first is the sun's
    int elementCount;
    FlareElement* elements;
    float sunSize;
    float sunGrowth;
    float growthAngle;
    float visibleAngle;
    int red, green, blue;
    float viewAngle;  // degrees, from the last draw

private:
    // Draws the sun at colour factor f; false when the sun is out of view.
    bool DrawSun(IDirect3DDevice8* device, float brightness, float f, float* sx, float* sy);
    void DrawQuad(IDirect3DDevice8* device, const D3DVIEWPORT8& vp, float cx, float cy, float size, DWORD colour);
};
