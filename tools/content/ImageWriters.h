// Image file writers for the formats the game's files use. Paths are
// relative to the content root. TGA and BMP rows are stored bottom-up, the
// formats' default.
#pragma once

#include <string>

#include "tools/content/Image.h"

namespace content {

void WriteTga(const std::string& path, const Image& img);             // 32-bit, uncompressed
void WriteBmp(const std::string& path, const Image& img);             // 24-bit
void WriteJpg(const std::string& path, const Image& img, int quality = 90);
// Six square faces in the order +X, -X, +Y, -Y, +Z, -Z, each with a mip chain.
void WriteDdsCube(const std::string& path, const Image faces[6]);

}  // namespace content
