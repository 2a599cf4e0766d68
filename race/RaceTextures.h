// The race cars' environment and shadow textures. The application loads
// them at start-up; tests set them directly. Null or index -1 means none:
// what uses them then draws without.
#pragma once

#include "engine/TextureManager.h"
#include "platform/d3d8/d3d8.h"

// "Texture/spheremap2.bmp", handed to the device directly.
extern IDirect3DTexture8* g_SphereMapTexture;
// "Texture\Env_cubemap.dds", handed to the device directly.
extern IDirect3DCubeTexture8* g_EnvCubeTexture;
// "SimpleSh.jpg" from "Texture\".
extern TextureRef g_BlobShadowTexture;
