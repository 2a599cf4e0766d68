// libFuzzer target: the image decoders behind D3DX texture loading (BMP,
// TGA, JPEG, PNG, DDS), with every level of every face decoded to ARGB.
#include "platform/d3d8/ImageCodecs.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    d3d8gl::DecodedImage img;
    if (!d3d8gl::DecodeImage(data, size, img))
        return 0;
    const UINT faces = img.cube ? 6 : 1;
    for (UINT f = 0; f < faces; ++f)
        for (UINT l = 0; l < img.levels; ++l) {
            d3d8gl::ArgbImage argb;
            if (d3d8gl::DecodedLevelArgb(img, f, l, argb) && argb.width > 1 && argb.height > 1)
                (void)d3d8gl::HalfSize(argb);
        }
    return 0;
}
