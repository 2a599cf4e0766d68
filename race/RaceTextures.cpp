/*
 * Defines the shared texture globals; both device pointers start as null.
 */
#include "race/RaceTextures.h"

IDirect3DTexture8* g_SphereMapTexture = nullptr;
IDirect3DCubeTexture8* g_EnvCubeTexture = nullptr;
TextureRef g_BlobShadowTexture;
