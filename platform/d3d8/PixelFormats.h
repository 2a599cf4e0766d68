// Pixel formats of the d3d8 layer in memory, and conversions between them
// and 32-bit ARGB (D3DCOLOR) images. No GL here, so loaders can be fuzzed.
#pragma once

#include "platform/d3d8/d3d8.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace d3d8gl {

struct FormatInfo {
    bool known = false;
    bool compressed = false;  // 4x4 blocks
    bool depth = false;
    bool alpha = false;       // has an alpha channel
    UINT bytes = 0;           // bytes per pixel, or per block when compressed
};

FormatInfo GetFormatInfo(D3DFORMAT f);

// Bytes in one row (of blocks for DXT) and in a whole level; 0 for unknown.
size_t RowPitch(D3DFORMAT f, UINT width);
size_t LevelSize(D3DFORMAT f, UINT width, UINT height);
UINT LevelDim(UINT size, UINT level);
UINT FullChainLevels(UINT w, UINT h);

// A 32-bit ARGB image, top row first.
struct ArgbImage {
    UINT width = 0, height = 0;
    std::vector<uint32_t> px;
};

// Decodes a level of format f (rows of `pitch` bytes) into ARGB. False for
// formats it cannot read or a source shorter than the level.
bool DecodeToArgb(D3DFORMAT f, const uint8_t* src, size_t srcSize, size_t pitch, UINT w, UINT h, ArgbImage& out);
// Encodes ARGB into format f with the layer's pitch (RowPitch).
bool EncodeFromArgb(D3DFORMAT f, const ArgbImage& img, std::vector<uint8_t>& out);

ArgbImage Resample(const ArgbImage& src, UINT w, UINT h);  // bilinear
ArgbImage HalfSize(const ArgbImage& src);                  // box filter

void DecodeDxtBlock(D3DFORMAT f, const uint8_t* block, uint32_t out[16]);
void EncodeDxtBlock(D3DFORMAT f, const uint32_t in[16], uint8_t* block);

}  // namespace d3d8gl
