/*
 * Encodes images as TGA, BMP, JPEG and DDS cube map files. Each writer builds the whole file in
 * memory, with the headers laid out by hand except for JPEG, where libjpeg makes them, and hands
 * the bytes to WriteFile in one go. Pixels come from Image::ToRgba8 as four bytes each, top row
 * first, and are reordered to blue, green, red for all formats but JPEG. For a cube map the mip
 * count in the header and the levels appended for each face must agree.
 */
#include "tools/content/ImageWriters.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <jpeglib.h>

namespace content {

void WriteTga(const std::string& path, const Image& img) {
    Bytes b;
    b.U8(0);  // no image id
    b.U8(0);  // no colour map
    b.U8(2);  // uncompressed true colour
    // Five zero bytes for the absent colour map's specification, then two 16-bit zeros for the
    // origin, so that the width lands at byte 12.
    b.U16(0);
    b.U16(0);
    b.U8(0);
    b.U16(0);
    b.U16(0);
    b.U16(uint16_t(img.Width()));
    b.U16(uint16_t(img.Height()));
    b.U8(32);
    b.U8(0x08);  // 8 alpha bits, bottom-left origin
    std::vector<uint8_t> rgba = img.ToRgba8();
    for (int y = img.Height() - 1; y >= 0; --y)
        for (int x = 0; x < img.Width(); ++x) {
            const uint8_t* p = &rgba[(size_t(y) * img.Width() + x) * 4];
            b.U8(p[2]);
            b.U8(p[1]);
            b.U8(p[0]);
            b.U8(p[3]);
        }
    WriteFile(path, b.data);
}

void WriteBmp(const std::string& path, const Image& img) {
    int w = img.Width(), h = img.Height();
    // Rows are padded to a multiple of 4 bytes: w = 5 gives 15 bytes of pixels, (15 + 3) & ~3 =
    // 16, and one padding byte.
    int stride = (w * 3 + 3) & ~3;
    Bytes b;
    b.Str("BM");
    b.U32(uint32_t(54 + stride * h));
    b.U32(0);
    b.U32(54);
    b.U32(40);
    b.I32(w);
    b.I32(h);  // positive: bottom-up rows
    b.U16(1);
    b.U16(24);
    b.U32(0);
    b.U32(uint32_t(stride * h));
    b.I32(2835);
    b.I32(2835);
    b.U32(0);
    b.U32(0);
    std::vector<uint8_t> rgba = img.ToRgba8();
    for (int y = h - 1; y >= 0; --y) {
        for (int x = 0; x < w; ++x) {
            const uint8_t* p = &rgba[(size_t(y) * w + x) * 4];
            b.U8(p[2]);
            b.U8(p[1]);
            b.U8(p[0]);
        }
        for (int pad = w * 3; pad < stride; ++pad) b.U8(0);
    }
    WriteFile(path, b.data);
}

void WriteJpg(const std::string& path, const Image& img, int quality) {
    jpeg_compress_struct cinfo;
    jpeg_error_mgr jerr;
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    // With a null pointer and size 0 libjpeg allocates the buffer itself and grows it; mem and
    // memSize are final only after jpeg_finish_compress, and the buffer is ours to free.
    unsigned char* mem = nullptr;
    unsigned long memSize = 0;
    jpeg_mem_dest(&cinfo, &mem, &memSize);
    cinfo.image_width = JDIMENSION(img.Width());
    cinfo.image_height = JDIMENSION(img.Height());
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<uint8_t> rgba = img.ToRgba8();
    std::vector<uint8_t> row(size_t(img.Width()) * 3);
    while (cinfo.next_scanline < cinfo.image_height) {
        const uint8_t* src = &rgba[size_t(cinfo.next_scanline) * img.Width() * 4];
        for (int x = 0; x < img.Width(); ++x) std::memcpy(&row[x * 3], &src[x * 4], 3);
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    WriteFile(path, mem, memSize);
    std::free(mem);
}


namespace {

void DdsHeader(Bytes& b, int w, int h, int mips) {
    b.Str("DDS ");
    b.U32(124);
    b.U32(0x1 | 0x2 | 0x4 | 0x8 | 0x1000 | 0x20000);  // caps, height, width, pitch, pixel format, mip count
    b.U32(uint32_t(h));
    b.U32(uint32_t(w));
    b.U32(uint32_t(w * 4));
    b.U32(0);
    b.U32(uint32_t(mips));
    for (int i = 0; i < 11; ++i) b.U32(0);
    b.U32(32);          // pixel format size
    b.U32(0x40 | 0x1);  // RGB with alpha
    b.U32(0);
    b.U32(32);
    // Masks for red, green, blue and alpha in a little-endian 32-bit texel, which puts blue in the
    // first byte, the order AppendChain writes.
    b.U32(0x00FF0000);
    b.U32(0x0000FF00);
    b.U32(0x000000FF);
    b.U32(0xFF000000);
    b.U32(0x1000 | 0x8 | 0x400000);  // texture, complex, mip map
    b.U32(0x200 | 0xFC00);  // cube map with all six faces
    b.U32(0);
    b.U32(0);
    b.U32(0);
}

// Halves each side, holding it at 1, until both are 1: 256 x 64 takes 8 halvings, so 9 levels.
int MipCount(int w, int h) {
    int n = 1;
    while (w > 1 || h > 1) {
        w = w > 1 ? w / 2 : 1;
        h = h > 1 ? h / 2 : 1;
        ++n;
    }
    return n;
}

void AppendChain(Bytes& b, const Image& img) {
    Image level = img;
    for (;;) {
        std::vector<uint8_t> rgba = level.ToRgba8();
        for (size_t i = 0; i < rgba.size(); i += 4) {
            b.U8(rgba[i + 2]);
            b.U8(rgba[i + 1]);
            b.U8(rgba[i + 0]);
            b.U8(rgba[i + 3]);
        }
        if (level.Width() == 1 && level.Height() == 1) break;
        level = level.Downsample();
    }
}

}  // namespace

void WriteDdsCube(const std::string& path, const Image faces[6]) {
    Bytes b;
    // The one header serves all six faces, so they must share the size of faces[0].
    DdsHeader(b, faces[0].Width(), faces[0].Height(), MipCount(faces[0].Width(), faces[0].Height()));
    for (int f = 0; f < 6; ++f) AppendChain(b, faces[f]);
    WriteFile(path, b.data);
}

}  // namespace content
