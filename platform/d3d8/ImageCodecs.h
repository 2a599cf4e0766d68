// Image files in memory, recognised by content: BMP, TGA, JPEG, PNG, DDS.
// Every read is bounded; a damaged file fails, it never reads past the
// buffer. No GL here (the fuzz target uses it directly).
#pragma once

#include "platform/d3d8/PixelFormats.h"
#include "platform/d3d8/d3dx8.h"

#include <cstdint>
#include <vector>

namespace d3d8gl {

// Images larger than this on a side, or whose pixels would take more than
// this as ARGB, are refused before any allocation.
constexpr UINT kMaxImageSide = 16384;
constexpr size_t kMaxImageBytes = (size_t)64 << 20;

struct ImageLimits {
    UINT maxSide = kMaxImageSide;
    size_t maxBytes = kMaxImageBytes;
};

struct DecodedImage {
    D3DXIMAGE_FILEFORMAT fileFormat = D3DXIFF_BMP;
    D3DFORMAT format = D3DFMT_UNKNOWN;  // the format the file's pixels suit best
    UINT width = 0, height = 0;
    UINT levels = 1;
    bool cube = false;
    // BMP, TGA, JPEG, PNG: the pixels (one level, one face).
    ArgbImage argb;
    // DDS: the stored levels in `format`, face by face (+X, -X, +Y, -Y,
    // +Z, -Z), each face with its levels; rows RowPitch(format) apart.
    std::vector<std::vector<uint8_t>> surfaces;
};

bool DecodeImage(const uint8_t* data, size_t size, DecodedImage& out, const ImageLimits& limits = ImageLimits());

// One level of a decoded image as ARGB (DDS levels are decoded).
bool DecodedLevelArgb(const DecodedImage& img, UINT face, UINT level, ArgbImage& out);

// A 24-bit bottom-up BMP of the image (alpha dropped).
void EncodeBmp24(const ArgbImage& img, std::vector<uint8_t>& out);

}  // namespace d3d8gl
