// Our own stand-in for the part of D3DX 8 that the game uses: the math
// (d3dx8math.h) and texture creation, loading and saving.
//
// Image files are recognised by content, not by name: BMP, TGA (plain and
// RLE), JPEG, PNG and DDS (DXT1 to DXT5, uncompressed, mip levels, cube
// maps). A missing, unknown or damaged file fails with D3DXERR_INVALIDDATA
// (never D3DERR_OUTOFVIDEOMEMORY, which means the device ran out of room).
#pragma once

#include "platform/d3d8/d3d8.h"
#include "platform/d3d8/d3dx8math.h"

#define D3DX_DEFAULT ((UINT)-1)

#define D3DX_FILTER_NONE 1
#define D3DX_FILTER_POINT 2
#define D3DX_FILTER_LINEAR 3
#define D3DX_FILTER_TRIANGLE 4
#define D3DX_FILTER_BOX 5
#define D3DX_FILTER_MIRROR_U 0x00010000
#define D3DX_FILTER_MIRROR_V 0x00020000
#define D3DX_FILTER_MIRROR 0x00070000
#define D3DX_FILTER_DITHER 0x00080000

#define D3DXERR_INVALIDDATA MAKE_D3DHRESULT(2905)

enum D3DXIMAGE_FILEFORMAT : DWORD {
    D3DXIFF_BMP = 0,
    D3DXIFF_JPG = 1,
    D3DXIFF_TGA = 2,
    D3DXIFF_PNG = 3,
    D3DXIFF_DDS = 4
};

struct D3DXIMAGE_INFO {
    UINT Width, Height, Depth;
    UINT MipLevels;                // levels stored in the file
    D3DFORMAT Format;              // the file's own pixel format
    D3DRESOURCETYPE ResourceType;  // texture or cube texture
    D3DXIMAGE_FILEFORMAT ImageFileFormat;
};

struct PALETTEENTRY {
    BYTE peRed, peGreen, peBlue, peFlags;
};

// Levels 0 (or D3DX_DEFAULT) means a full chain down to 1x1. Sizes that are
// not powers of two are kept (GL 2.1 allows them).
HRESULT D3DXCreateTexture(IDirect3DDevice8* pDevice, UINT Width, UINT Height, UINT MipLevels, DWORD Usage,
                          D3DFORMAT Format, D3DPOOL Pool, IDirect3DTexture8** ppTexture);

// Width/Height 0 or D3DX_DEFAULT take the file's size; other sizes resample
// to them; sizes above the device's maximum scale down. Format
// D3DFMT_UNKNOWN keeps the file's format. ColorKey (ARGB, 0 = none) turns
// the matching texels transparent black. pSrcInfo and pPalette may be null
// (no palette is ever returned).
HRESULT D3DXCreateTextureFromFileExA(IDirect3DDevice8* pDevice, LPCSTR pSrcFile, UINT Width, UINT Height,
                                     UINT MipLevels, DWORD Usage, D3DFORMAT Format, D3DPOOL Pool, DWORD Filter,
                                     DWORD MipFilter, D3DCOLOR ColorKey, D3DXIMAGE_INFO* pSrcInfo,
                                     PALETTEENTRY* pPalette, IDirect3DTexture8** ppTexture);

HRESULT D3DXCreateTextureFromFileInMemoryEx(IDirect3DDevice8* pDevice, LPCVOID pSrcData, UINT SrcDataSize,
                                            UINT Width, UINT Height, UINT MipLevels, DWORD Usage, D3DFORMAT Format,
                                            D3DPOOL Pool, DWORD Filter, DWORD MipFilter, D3DCOLOR ColorKey,
                                            D3DXIMAGE_INFO* pSrcInfo, PALETTEENTRY* pPalette,
                                            IDirect3DTexture8** ppTexture);

// Cube maps come from DDS files holding all six faces.
HRESULT D3DXCreateCubeTextureFromFileExA(IDirect3DDevice8* pDevice, LPCSTR pSrcFile, UINT Size, UINT MipLevels,
                                         DWORD Usage, D3DFORMAT Format, D3DPOOL Pool, DWORD Filter, DWORD MipFilter,
                                         D3DCOLOR ColorKey, D3DXIMAGE_INFO* pSrcInfo, PALETTEENTRY* pPalette,
                                         IDirect3DCubeTexture8** ppCubeTexture);

// Only D3DXIFF_BMP is written (24-bit, bottom-up). pSrcRect null saves the
// whole surface; render-target surfaces are read back from GL. The file is
// replaced through Win32_ReplaceFileBytes: on failure the old file is kept.
HRESULT D3DXSaveSurfaceToFileA(LPCSTR pDestFile, D3DXIMAGE_FILEFORMAT DestFormat, IDirect3DSurface8* pSrcSurface,
                               const PALETTEENTRY* pSrcPalette, const RECT* pSrcRect);
