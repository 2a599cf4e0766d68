// Image files by content (BMP, TGA, JPEG, PNG, DDS), DXT blocks, loading
// into textures, damaged files, cube maps and saving a surface.
#include "tests/d3d8/D3D8Fixture.h"

#include "platform/d3d8/ImageCodecs.h"
#include "platform/d3d8/PixelFormats.h"
#include "tests/common/TestFolder.h"

#include <png.h>

#include <cstdio>
#include <filesystem>
#include <jpeglib.h>

using namespace d3d8test;
using namespace d3d8gl;

namespace {

using Bytes = std::vector<uint8_t>;

// Writes the low 16 bits of v in little-endian order over bytes that already exist. The buffer
// must reach at least to at + 1, since nothing here makes it grow.
void Put16(Bytes& b, size_t at, uint32_t v) { b[at] = (uint8_t)v; b[at + 1] = (uint8_t)(v >> 8); }
// Two 16-bit halves, low half first, which gives little-endian order over 4 bytes.
void Put32(Bytes& b, size_t at, uint32_t v) { Put16(b, at, v & 0xffff); Put16(b, at + 2, v >> 16); }

// 3x2 picture used by most formats: top row red, green, blue; bottom row
// white, black, grey 128.
const uint32_t kPic[6] = {0xffff0000, 0xff00ff00, 0xff0000ff, 0xffffffff, 0xff000000, 0xff808080};

// Builds kPic as a BMP file by hand with 8, 24 or 32 bits per pixel. Writing the headers here,
// instead of using the library's encoder, keeps the decoder from being tested against its own
// mistakes.
Bytes Bmp(int bpp, bool topDown)
{
    const int w = 3, h = 2;
    // BMP rows are padded to a multiple of 4 bytes: 9 bytes become 12 at 24 bits, 3 become 4 at 8
    // bits, and 12 stay 12 at 32 bits.
    const size_t stride = ((size_t)w * bpp / 8 + 3) & ~(size_t)3;
    const size_t palBytes = bpp == 8 ? 256 * 4 : 0;
    Bytes b(54 + palBytes + stride * h, 0);
    b[0] = 'B';
    b[1] = 'M';
    Put32(b, 2, (uint32_t)b.size());
    // The offset of the pixels: 54, or 54 + 1024 = 1078 when a palette comes first.
    Put32(b, 10, (uint32_t)(54 + palBytes));
    Put32(b, 14, 40);
    Put32(b, 18, w);
    // A negative height marks a file stored from the top row down; -2 is written as 0xfffffffe.
    Put32(b, 22, topDown ? (uint32_t)-h : (uint32_t)h);
    Put16(b, 26, 1);
    Put16(b, 28, bpp);
    // Runs only for 8-bit files. The six colours of the picture fill the first palette entries,
    // and the remaining 250 stay zero.
    for (int i = 0; i < 6 && bpp == 8; ++i)
        Put32(b, 54 + 4 * i, kPic[i] & 0xffffff);
    for (int y = 0; y < h; ++y) {
        // Bottom-up files start with the last picture row, so row 0 goes to file row 1.
        const int fileRow = topDown ? y : h - 1 - y;
        uint8_t* row = &b[54 + palBytes + stride * fileRow];
        for (int x = 0; x < w; ++x) {
            const uint32_t c = kPic[y * w + x];
            // At 8 bits the pixel's number is also its palette index. Otherwise the low bytes of
            // the ARGB value come first, which gives the order blue, green, red and, at 32 bits,
            // alpha.
            if (bpp == 8)
                row[x] = (uint8_t)(y * w + x);
            else
                for (int k = 0; k < bpp / 8; ++k)
                    row[x * bpp / 8 + k] = (uint8_t)(c >> (8 * k));
        }
    }
    return b;
}

// Builds kPic as a TGA file. Unlike Bmp, it appends the pixels after the 18-byte header, so rows
// have to be produced in file order, and they have no padding.
Bytes Tga(int bpp, bool topOrigin, bool rle, bool grey = false)
{
    const int w = 3, h = 2;
    Bytes b(18, 0);
    // The image type is 2 for true colour and 3 for grey, plus 8 when packed: 10 is run-length
    // true colour.
    b[2] = (uint8_t)((grey ? 3 : 2) + (rle ? 8 : 0));
    Put16(b, 12, w);
    Put16(b, 14, h);
    b[16] = (uint8_t)bpp;
    // 0x20 marks the top row as first; the low bits give the number of alpha bits, 8 for 32-bit
    // pixels.
    b[17] = (uint8_t)((topOrigin ? 0x20 : 0) | (bpp == 32 ? 8 : 0));
    for (int r = 0; r < h; ++r) {
        const int y = topOrigin ? r : h - 1 - r;
        if (rle) {
            // The row as one raw packet of its first pixel and one run of the rest.
            auto px = [&](int x) {
                // Grey files get the lowest byte of the colour, which is blue, as their level. Red
                // and green therefore turn into 0 and blue into 255, as the expected values in the
                // decoding test show.
                const uint32_t c = kPic[y * w + x];
                for (int k = 0; k < bpp / 8; ++k)
                    b.push_back(grey ? (uint8_t)c : (uint8_t)(c >> (8 * k)));
            };
            // A packet header holds the pixel count minus one, and its top bit marks a run. 0x00
            // is thus one raw pixel.
            b.push_back(0x00);
            px(0);
            b.push_back(0x80 | 1);  // a run of two of pixel 1 would be wrong for our picture: raw again
            // The header ends up as 0x01, a raw packet of two pixels. The row is then 1 + 2 = 3
            // pixels in raw packets, and TgaRun below supplies the real run.
            b.back() = 0x01;
            px(1);
            px(2);
        } else {
            for (int x = 0; x < w; ++x) {
                const uint32_t c = kPic[y * w + x];
                for (int k = 0; k < bpp / 8; ++k)
                    b.push_back(grey ? (uint8_t)c : (uint8_t)(c >> (8 * k)));
            }
        }
    }
    return b;
}

Bytes TgaRun()
{
    // 4x1 of one RLE run: all four pixels the same green.
    Bytes b(18, 0);
    b[2] = 10;
    Put16(b, 12, 4);
    Put16(b, 14, 1);
    b[16] = 24;
    b[17] = 0x20;
    // 0x83 is the run bit plus 3, so the one pixel that follows, stored as blue 0, green 255, red
    // 0, stands for 3 + 1 = 4 pixels.
    b.insert(b.end(), {0x83, 0x00, 0xff, 0x00});
    return b;
}

// Encodes with libpng's simplified interface. A row stride of 0 means tightly packed rows;
// colormap and entries matter only for formats with a palette.
Bytes Png(png_uint_32 format, const void* pixels, int w, int h, const void* colormap = nullptr, int entries = 0)
{
    png_image img{};
    img.version = PNG_IMAGE_VERSION;
    img.width = (png_uint_32)w;
    img.height = (png_uint_32)h;
    img.format = format;
    img.colormap_entries = (png_uint_32)entries;
    png_alloc_size_t size = 0;
    // With a null buffer, the first call only works out the size needed. The second call writes,
    // and size then holds the number of bytes used.
    png_image_write_to_memory(&img, nullptr, &size, 0, pixels, 0, colormap);
    Bytes b(size);
    EXPECT_TRUE(png_image_write_to_memory(&img, b.data(), &size, 0, pixels, 0, colormap));
    b.resize(size);
    return b;
}

Bytes Jpeg(bool progressive)
{
    // 16x16: left half red, right half blue.
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    // The error handler has to be in place before the compressor is created, because libjpeg
    // reports errors through it from that call on.
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &out, &size);
    c.image_width = 16;
    c.image_height = 16;
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 95, TRUE);
    // The progressive setup must come after jpeg_set_defaults, which would overwrite it, and
    // before compression starts.
    if (progressive)
        jpeg_simple_progression(&c);
    jpeg_start_compress(&c, TRUE);
    uint8_t row[16 * 3];
    for (int x = 0; x < 16; ++x) {
        row[3 * x] = x < 8 ? 255 : 0;
        row[3 * x + 1] = 0;
        row[3 * x + 2] = x < 8 ? 0 : 255;
    }
    // jpeg_write_scanlines advances next_scanline itself, so the same row is written 16 times.
    while (c.next_scanline < 16) {
        JSAMPROW r = row;
        jpeg_write_scanlines(&c, &r, 1);
    }
    jpeg_finish_compress(&c);
    // out and size are final only after jpeg_finish_compress. The buffer was allocated by
    // jpeg_mem_dest and belongs to the caller, so it is copied here and then released with free.
    Bytes b(out, out + size);
    jpeg_destroy_compress(&c);
    free(out);
    return b;
}

// A DDS header; pixel-format flags, fourcc or RGB masks as given.
Bytes DdsHeader(UINT w, UINT h, UINT mips, uint32_t pfFlags, uint32_t fourcc, uint32_t bits, uint32_t rm, uint32_t gm,
                uint32_t bm, uint32_t am, bool cube)
{
    // The 128 bytes are the 4-byte mark and a 124-byte header. The offsets below count from the
    // start of the file, mark included, and the caller appends the pixel data.
    Bytes b(128, 0);
    std::memcpy(b.data(), "DDS ", 4);
    Put32(b, 4, 124);
    // 0x1007 declares the caps, height, width and pixel format fields as valid; 0x20000 adds the
    // level count.
    Put32(b, 8, 0x1007 | (mips > 1 ? 0x20000 : 0));
    Put32(b, 12, h);
    Put32(b, 16, w);
    Put32(b, 28, mips);
    Put32(b, 76, 32);
    Put32(b, 80, pfFlags);
    Put32(b, 84, fourcc);
    Put32(b, 88, bits);
    Put32(b, 92, rm);
    Put32(b, 96, gm);
    Put32(b, 100, bm);
    Put32(b, 104, am);
    Put32(b, 108, 0x1000 | (mips > 1 ? 0x400008 : 0) | (cube ? 8 : 0));
    // 0xfe00 is the cube map bit 0x200 together with the bits of all six faces, 0x400 to 0x8000.
    Put32(b, 112, cube ? 0xfe00 : 0);
    return b;
}

// Grows the buffer, in contrast to Put32, which writes into existing bytes. The order is
// little-endian in both.
void Append32(Bytes& b, uint32_t v)
{
    for (int k = 0; k < 4; ++k)
        b.push_back((uint8_t)(v >> (8 * k)));
}

uint32_t ArgbAt(const ArgbImage& img, UINT x, UINT y) { return img.px[(size_t)y * img.width + x]; }

// Creates the folder but not the file, so it can also name a file that is meant to be missing.
std::string FixturePath(const std::string& name)
{
    const std::string dir = testdir::UniqueName();
    std::filesystem::create_directories(dir);
    return dir + "/" + name;
}

std::string WriteFile(const std::string& name, const Bytes& b)
{
    const std::string p = FixturePath(name);
    FILE* f = std::fopen(p.c_str(), "wb");
    std::fwrite(b.data(), 1, b.size(), f);
    std::fclose(f);
    return p;
}

// Compares the four bytes one by one, alpha included. A plain difference of the 32-bit values
// would let a small error in a high byte look huge.
bool Close(uint32_t a, uint32_t b, int tol)
{
    for (int sh = 0; sh < 32; sh += 8)
        if (std::abs((int)((a >> sh) & 255) - (int)((b >> sh) & 255)) > tol)
            return false;
    return true;
}

}  // namespace

// Builds the same small picture in many formats and expects the same ARGB pixels from each, along
// with the Direct3D format that suits the file's contents. Run-length packets and JPEG follow
// separately, because they hold other pictures.
TEST(ImageDecode, EachFormatGivesThePicture)
{
    const uint8_t grey[6] = {10, 60, 110, 160, 210, 255};
    const uint8_t greyAlpha[12] = {10, 255, 60, 200, 110, 150, 160, 100, 210, 50, 255, 0};
    // RGB triples in the order of kPic, so the indices 0 to 5 reproduce the picture.
    const uint8_t palette[6 * 3] = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255, 0, 0, 0, 128, 128, 128};
    const uint8_t indices[6] = {0, 1, 2, 3, 4, 5};
    uint8_t rgb[18], rgba[24];
    for (int i = 0; i < 6; ++i) {
        rgb[3 * i] = rgba[4 * i] = (uint8_t)(kPic[i] >> 16);
        rgb[3 * i + 1] = rgba[4 * i + 1] = (uint8_t)(kPic[i] >> 8);
        rgb[3 * i + 2] = rgba[4 * i + 2] = (uint8_t)kPic[i];
        // Alpha rises from 0 to 200 in steps of 40. Pixel 0 is fully transparent and must still
        // come back with its red, so colours may not be multiplied by alpha.
        rgba[4 * i + 3] = (uint8_t)(40 * i);
    }
    struct Case {
        const char* name;
        Bytes file;
        D3DFORMAT format;
        std::vector<uint32_t> want;
    };
    std::vector<uint32_t> pic(kPic, kPic + 6), picAlpha(6), greys(6), greyA(6);
    for (int i = 0; i < 6; ++i) {
        picAlpha[i] = (kPic[i] & 0xffffff) | (uint32_t)(40 * i) << 24;
        // Multiplying by 0x10101 copies a level into red, green and blue: 10 becomes 0x0a0a0a.
        greys[i] = 0xff000000 | grey[i] * 0x10101u;
        greyA[i] = (uint32_t)greyAlpha[2 * i + 1] << 24 | greyAlpha[2 * i] * 0x10101u;
    }
    // The 32-bit BMP is expected without alpha and the 32-bit TGA with it. The grey TGA has its
    // own list because Tga takes the blue byte as the level.
    const Case cases[] = {
        {"BMP 24-bit bottom-up", Bmp(24, false), D3DFMT_X8R8G8B8, pic},
        {"BMP 32-bit top-down", Bmp(32, true), D3DFMT_X8R8G8B8, pic},
        {"BMP 8-bit palette", Bmp(8, false), D3DFMT_X8R8G8B8, pic},
        {"TGA 24-bit top origin", Tga(24, true, false), D3DFMT_X8R8G8B8, pic},
        {"TGA 32-bit bottom origin", Tga(32, false, false), D3DFMT_A8R8G8B8, pic},
        {"TGA 24-bit RLE", Tga(24, false, true), D3DFMT_X8R8G8B8, pic},
        {"TGA 8-bit grey", Tga(8, true, false, true), D3DFMT_L8,
         {0xff000000, 0xff000000, 0xffffffff, 0xffffffff, 0xff000000, 0xff808080}},
        {"PNG grey", Png(PNG_FORMAT_GRAY, grey, 3, 2), D3DFMT_L8, greys},
        {"PNG grey and alpha", Png(PNG_FORMAT_GA, greyAlpha, 3, 2), D3DFMT_A8L8, greyA},
        {"PNG palette", Png(PNG_FORMAT_RGB_COLORMAP, indices, 3, 2, palette, 6), D3DFMT_X8R8G8B8, pic},
        {"PNG RGB", Png(PNG_FORMAT_RGB, rgb, 3, 2), D3DFMT_X8R8G8B8, pic},
        {"PNG RGBA", Png(PNG_FORMAT_RGBA, rgba, 3, 2), D3DFMT_A8R8G8B8, picAlpha},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DecodedImage img;
        // A fatal check, because the loop below reads six pixels that a failed decode might not
        // have produced.
        ASSERT_TRUE(DecodeImage(c.file.data(), c.file.size(), img));
        EXPECT_EQ(img.width, 3u);
        EXPECT_EQ(img.height, 2u);
        EXPECT_EQ(img.format, c.format);
        for (int i = 0; i < 6; ++i)
            EXPECT_TRUE(Close(img.argb.px[i], c.want[i], 1)) << "pixel " << i << " " << std::hex << img.argb.px[i];
    }
    // A run-length packet repeats its pixel.
    const Bytes run = TgaRun();
    // This object is decoded into several times from here on, so DecodeImage also has to replace
    // the results of an earlier picture.
    DecodedImage img;
    ASSERT_TRUE(DecodeImage(run.data(), run.size(), img));
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(img.argb.px[i], 0xff00ff00u);
    // Baseline and progressive JPEG.
    for (bool progressive : {false, true}) {
        const Bytes j = Jpeg(progressive);
        ASSERT_TRUE(DecodeImage(j.data(), j.size(), img)) << "progressive " << progressive;
        EXPECT_EQ(img.fileFormat, D3DXIFF_JPG);
        // JPEG is lossy and may blur the colour edge at x = 8, hence the wide tolerance and sample
        // points well away from that edge, at x = 2 and x = 13.
        EXPECT_TRUE(Close(ArgbAt(img.argb, 2, 8), 0xffff0000, 12));
        EXPECT_TRUE(Close(ArgbAt(img.argb, 13, 8), 0xff0000ff, 12));
    }
}

// Decodes hand-made blocks whose texels can be worked out on paper, then encodes blocks and
// decodes them again. The order of the two end values in a block selects its mode, which is why
// DXT1 and DXT5 each appear with both orders.
TEST(ImageDecode, DxtBlocks)
{
    uint32_t px[16];
    // DXT1, four colours: c0 red (0xf800) > c1 blue (0x001f); indices 0,1,2,3 across each row.
    const uint8_t four[8] = {0x00, 0xf8, 0x1f, 0x00, 0xe4, 0xe4, 0xe4, 0xe4};
    // 0xe4 is binary 11 10 01 00 and is read from the low bits, giving indices 0, 1, 2, 3. Index 2
    // is two parts red and one part blue, so 170, 0, 85 or 0xaa0055; index 3 is the reverse.
    DecodeDxtBlock(D3DFMT_DXT1, four, px);
    EXPECT_EQ(px[0], 0xffff0000u);
    EXPECT_EQ(px[1], 0xff0000ffu);
    EXPECT_TRUE(Close(px[2], 0xffaa0055, 1)) << std::hex << px[2];
    EXPECT_TRUE(Close(px[3], 0xff5500aa, 1)) << std::hex << px[3];
    // DXT1, three colours and transparent black when c0 <= c1.
    const uint8_t three[8] = {0x1f, 0x00, 0x00, 0xf8, 0xe4, 0xe4, 0xe4, 0xe4};
    // The same two colours swapped: 0x001f is below 0xf800, so index 2 becomes the even mix and
    // index 3 transparent black.
    DecodeDxtBlock(D3DFMT_DXT1, three, px);
    EXPECT_TRUE(Close(px[2], 0xff800080, 1)) << std::hex << px[2];
    EXPECT_EQ(px[3], 0x00000000u);
    // DXT3: explicit 4-bit alphas 0, 1, ..., 15.
    uint8_t dxt3[16] = {0x10, 0x32, 0x54, 0x76, 0x98, 0xba, 0xdc, 0xfe};
    std::memcpy(dxt3 + 8, four, 8);
    DecodeDxtBlock(D3DFMT_DXT3, dxt3, px);
    // The low half of a byte comes first, so 0x10 holds alphas 0 and 1. A 4-bit value is widened
    // by 17, which takes 15 exactly to 255.
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(px[i] >> 24, (uint32_t)i * 17);
    EXPECT_EQ(px[0] & 0xffffff, 0xff0000u);
    // DXT5: a0 = 255 > a1 = 0: eight steps; index 0 -> 255, 1 -> 0, 2 -> 219.
    uint8_t dxt5[16] = {255, 0, 0x08, 0, 0, 0, 0, 0};  // texel 0 index 0, texel 1 index 1, texel 2 index 0
    // The byte becomes 0x08 | 0x80 = 0x88. Index 2 is binary 010, so of the bits 6 to 8 only bit 7
    // is set, and the next byte can stay zero.
    dxt5[2] = 0x08 | (2 << 6);  // texel 1 index 1, texel 2 index 2 (bits 6..8)
    std::memcpy(dxt5 + 8, four, 8);
    DecodeDxtBlock(D3DFMT_DXT5, dxt5, px);
    EXPECT_EQ(px[0] >> 24, 255u);
    EXPECT_EQ(px[1] >> 24, 0u);
    // Integer division: 1530 / 7 gives 218, and the comparison is exact, so the decoder has to
    // round down here.
    EXPECT_EQ(px[2] >> 24, (6u * 255) / 7);
    // a0 <= a1: six steps plus 0 and 255 (indices 6 and 7).
    uint8_t dxt5b[16] = {0, 255, 0, 0, 0, 0, 0, 0};
    // Three bits per texel: texel 0 gets index 6 and texel 1 index 7, together 0x3e. The loop
    // spreads the 48 index bits over 6 bytes, lowest first.
    const uint64_t bits = 6ull | 7ull << 3;
    for (int i = 0; i < 6; ++i)
        dxt5b[2 + i] = (uint8_t)(bits >> (8 * i));
    std::memcpy(dxt5b + 8, four, 8);
    DecodeDxtBlock(D3DFMT_DXT5, dxt5b, px);
    EXPECT_EQ(px[0] >> 24, 0u);
    EXPECT_EQ(px[1] >> 24, 255u);

    // Encoding flat and two-colour blocks and decoding them again.
    for (D3DFORMAT f : {D3DFMT_DXT1, D3DFMT_DXT3, D3DFMT_DXT5}) {
        uint32_t in[16], out[16];
        // The upper two rows are red and the lower two blue. DXT1 gets opaque texels, while the
        // other formats get alpha 128 so that their alpha part is exercised as well.
        for (int i = 0; i < 16; ++i)
            in[i] = (i < 8 ? 0xffff0000u : 0xff0000ffu) & (f == D3DFMT_DXT1 ? 0xffffffffu : 0x80ffffffu);
        uint8_t block[16];
        EncodeDxtBlock(f, in, block);
        DecodeDxtBlock(f, block, out);
        // The tolerance has to cover DXT3's 4-bit alpha: the neighbours of 128 are 7 * 17 = 119
        // and 8 * 17 = 136, which are 9 and 8 away.
        for (int i = 0; i < 16; ++i)
            EXPECT_TRUE(Close(out[i], in[i], 9)) << "format " << f << " texel " << i << std::hex << " " << out[i];
    }
}

// Feeds the decoder files cut off at each possible length, then files whose headers claim far more
// pixels than they hold.
TEST(ImageDecode, DamagedFilesFailWithoutReadingPastTheEnd)
{
    uint8_t rgba[24] = {};
    std::vector<Bytes> files = {Bmp(24, false), Bmp(8, true),  Tga(32, true, false), Tga(24, false, true),
                                Png(PNG_FORMAT_RGBA, rgba, 3, 2), Jpeg(true)};
    Bytes dds = DdsHeader(8, 8, 2, 4, D3DFMT_DXT5, 0, 0, 0, 0, 0, false);
    // Data for both levels of the 8 x 8 DXT5 picture: 4 blocks of 16 bytes, then 1 block for the 4
    // x 4 level, so 64 + 16 bytes.
    dds.resize(128 + 64 + 16, 0x5a);
    files.push_back(dds);
    for (const Bytes& f : files) {
        // Every truncation: fails or decodes, but reads only what is there
        // (each prefix is copied to a buffer of exactly its size).
        for (size_t n = 0; n < f.size(); ++n) {
            // The first cut has length 0, for which data() may be null, so an empty input must be
            // handled as well.
            Bytes cut(f.begin(), f.begin() + n);
            DecodedImage img;
            // Either result is accepted, because a cut may fall where the picture is still usable.
            // A success must at least report a width.
            if (DecodeImage(cut.data(), cut.size(), img)) {
                EXPECT_GT(img.width, 0u);
            }
        }
    }
    // Header sizes that promise more than the file holds.
    Bytes huge = Bmp(24, false);
    // Offset 18 is the width. A row would now need 300000 bytes, while the whole file has 78.
    Put32(huge, 18, 100000);
    DecodedImage img;
    EXPECT_FALSE(DecodeImage(huge.data(), huge.size(), img));
    // 3000 x 3000 at 24 bits would take 27 million bytes, so two moderate sides must be checked
    // together as well as one huge side.
    Put32(huge, 18, 3000);
    Put32(huge, 22, 3000);
    EXPECT_FALSE(DecodeImage(huge.data(), huge.size(), img));
    Bytes tga = Tga(24, true, true);
    // The packets hold only six pixels, so the decoder runs out of input long before the first row
    // of 60000 is full.
    Put16(tga, 12, 60000);
    EXPECT_FALSE(DecodeImage(tga.data(), tga.size(), img));
    // Only the 128 header bytes exist, although the header announces six faces of 15 levels, from
    // 16384 down to 1.
    Bytes bigDds = DdsHeader(16384, 16384, 15, 4, D3DFMT_DXT1, 0, 0, 0, 0, 0, true);
    EXPECT_FALSE(DecodeImage(bigDds.data(), bigDds.size(), img));
    const Bytes junk(200, 0x41);
    EXPECT_FALSE(DecodeImage(junk.data(), junk.size(), img));
}

// Adds a scratch folder to the device fixture for the tests that read and write image files.
// GoogleTest constructs a new fixture object for each test, so they do not share this member.
class ImageLoad : public D3D8Test {
protected:
    testdir::ScratchFolder scratch;
};

// Loads one BMP in several ways: as it is, stretched, with a colour key, and compressed. Files
// that cannot be loaded come last.
TEST_F(ImageLoad, FilesBecomeTexturesWithTheirPixels)
{
    const std::string bmp = WriteFile("pic.bmp", Bmp(24, false));
    IDirect3DTexture8* t = nullptr;
    D3DXIMAGE_INFO info{};
    // Zeros for width, height and levels, with an unknown format, leave these choices to the
    // loader, which has to follow the file.
    ASSERT_EQ(D3DXCreateTextureFromFileExA(dev, bmp.c_str(), 0, 0, 0, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED,
                                           D3DX_DEFAULT, D3DX_DEFAULT, 0, &info, nullptr, &t),
              D3D_OK);
    EXPECT_EQ(info.Width, 3u);
    EXPECT_EQ(info.ImageFileFormat, D3DXIFF_BMP);
    EXPECT_EQ(t->GetLevelCount(), 2u);  // 3x2, 1x1
    D3DSURFACE_DESC d;
    t->GetLevelDesc(0, &d);
    EXPECT_EQ(d.Format, D3DFMT_X8R8G8B8);
    D3DLOCKED_RECT lr;
    ASSERT_EQ(t->LockRect(0, &lr, nullptr, D3DLOCK_READONLY), D3D_OK);
    const uint32_t* row0 = (const uint32_t*)lr.pBits;
    // Rows are Pitch bytes apart, which may be more than the 12 bytes of three pixels, so the
    // second row is found through the pitch.
    const uint32_t* row1 = (const uint32_t*)((const uint8_t*)lr.pBits + lr.Pitch);
    EXPECT_EQ(row0[0], 0xffff0000u);
    EXPECT_EQ(row0[2], 0xff0000ffu);
    EXPECT_EQ(row1[0], 0xffffffffu);
    t->UnlockRect(0);
    t->Release();

    // Forced size resamples; a format is converted; colour key clears texels.
    ASSERT_EQ(D3DXCreateTextureFromFileExA(dev, bmp.c_str(), 8, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED,
                                           D3DX_DEFAULT, D3DX_DEFAULT, 0xffff0000, nullptr, nullptr, &t),
              D3D_OK);
    t->GetLevelDesc(0, &d);
    EXPECT_EQ(d.Width, 8u);
    EXPECT_EQ(d.Height, 4u);
    EXPECT_EQ(t->GetLevelCount(), 1u);
    t->Release();
    // The key is opaque red, alpha included. Texel 0 matches it and becomes 0 in all channels,
    // while the green texel stays. The file's own size is kept here so that scaling cannot mix the
    // colours first.
    ASSERT_EQ(D3DXCreateTextureFromFileExA(dev, bmp.c_str(), 0, 0, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED,
                                           D3DX_DEFAULT, D3DX_DEFAULT, 0xffff0000, nullptr, nullptr, &t),
              D3D_OK);
    ASSERT_EQ(t->LockRect(0, &lr, nullptr, D3DLOCK_READONLY), D3D_OK);
    EXPECT_EQ(((const uint32_t*)lr.pBits)[0], 0u);
    EXPECT_EQ(((const uint32_t*)lr.pBits)[1], 0xff00ff00u);
    t->UnlockRect(0);
    t->Release();
    // Compressed on request.
    ASSERT_EQ(D3DXCreateTextureFromFileExA(dev, bmp.c_str(), 0, 0, 0, 0, D3DFMT_DXT3, D3DPOOL_MANAGED, D3DX_DEFAULT,
                                           D3DX_DEFAULT, 0, nullptr, nullptr, &t),
              D3D_OK);
    t->GetLevelDesc(0, &d);
    EXPECT_EQ(d.Format, D3DFMT_DXT3);
    t->Release();

    // Missing and undecodable files fail, never as lack of video memory.
    const std::string junk = WriteFile("junk.png", Bytes(64, 0x37));
    for (const std::string& p : {FixturePath("absent.bmp"), junk}) {
        // Cleared in each round, because t still holds the address of a texture released above and
        // the check for null would otherwise mean nothing.
        t = nullptr;
        const HRESULT hr = D3DXCreateTextureFromFileExA(dev, p.c_str(), 0, 0, 0, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED,
                                                        D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr, nullptr, &t);
        EXPECT_TRUE(FAILED(hr));
        EXPECT_NE(hr, D3DERR_OUTOFVIDEOMEMORY);
        EXPECT_EQ(t, nullptr);
    }
}

TEST_F(ImageLoad, DdsLevelsDxtDrawingAndCubeMaps)
{
    // Uncompressed A8R8G8B8 with two stored levels of different colours.
    Bytes dds = DdsHeader(2, 2, 2, 0x41, 0, 32, 0xff0000, 0xff00, 0xff, 0xff000000, false);
    for (int i = 0; i < 4; ++i)
        Append32(dds, 0x80ff0000);
    // The single texel of level 1 is green although level 0 is red. A loader that computed the
    // level from level 0 instead of reading it would be noticed.
    Append32(dds, 0xff00ff00);
    IDirect3DTexture8* t = nullptr;
    ASSERT_EQ(D3DXCreateTextureFromFileInMemoryEx(dev, dds.data(), (UINT)dds.size(), 0, 0, 0, 0, D3DFMT_UNKNOWN,
                                                  D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr, nullptr, &t),
              D3D_OK);
    ASSERT_EQ(t->GetLevelCount(), 2u);
    D3DLOCKED_RECT lr;
    t->LockRect(1, &lr, nullptr, D3DLOCK_READONLY);
    EXPECT_EQ(*(const uint32_t*)lr.pBits, 0xff00ff00u);
    t->UnlockRect(1);
    t->Release();

    // A DXT5 texture drawn: what the screen shows is what the blocks hold.
    Bytes dxt = DdsHeader(4, 4, 1, 4, D3DFMT_DXT5, 0, 0, 0, 0, 0, false);
    // a0 is 255 and the alpha indices are 0, so the block is opaque. In the colour half, index
    // bytes 0x00 pick red for two rows and 0x55, four times index 1, picks blue for the other two.
    const uint8_t block[16] = {255, 0, 0, 0, 0, 0, 0, 0, 0x00, 0xf8, 0x1f, 0x00, 0x00, 0x00, 0x55, 0x55};
    dxt.insert(dxt.end(), block, block + 16);  // rows 0-1 red, rows 2-3 blue, opaque
    ASSERT_EQ(D3DXCreateTextureFromFileInMemoryEx(dev, dxt.data(), (UINT)dxt.size(), 0, 0, 1, 0, D3DFMT_UNKNOWN,
                                                  D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr, nullptr, &t),
              D3D_OK);
    FlatStates();
    dev->SetTexture(0, t);
    dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    dev->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    ScreenQuad(0, 0, 128, 128, 0xffffffff);
    Grab();
    // Each texel covers 32 screen rows, so y = 20 lies in texel row 0 and y = 110 in row 3, both
    // far from the colour change at 64.
    EXPECT_TRUE(PixelIs(64, 20, {255, 0, 0, -1}));
    EXPECT_TRUE(PixelIs(64, 110, {0, 0, 255, -1}));
    dev->SetTexture(0, nullptr);
    t->Release();

    // A cube map of six flat faces, looked up with the reflection vector.
    const uint32_t faces[6] = {0xffff0000, 0xff00ff00, 0xff0000ff, 0xffffff00, 0xff00ffff, 0xffff00ff};
    // The file stores the faces in the order +X, -X, +Y, -Y, +Z, -Z, which is also the order of
    // D3DCUBEMAP_FACES, so the loop below can compare by number.
    Bytes cube = DdsHeader(4, 4, 1, 0x41, 0, 32, 0xff0000, 0xff00, 0xff, 0xff000000, true);
    for (uint32_t c : faces)
        for (int i = 0; i < 16; ++i)
            Append32(cube, c);
    const std::string path = WriteFile("cube.dds", cube);
    IDirect3DCubeTexture8* ct = nullptr;
    ASSERT_EQ(D3DXCreateCubeTextureFromFileExA(dev, path.c_str(), 0, 1, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED,
                                               D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr, nullptr, &ct),
              D3D_OK);
    for (int f = 0; f < 6; ++f) {
        ASSERT_EQ(ct->LockRect((D3DCUBEMAP_FACES)f, 0, &lr, nullptr, D3DLOCK_READONLY), D3D_OK);
        EXPECT_EQ(*(const uint32_t*)lr.pBits, faces[f]);
        ct->UnlockRect((D3DCUBEMAP_FACES)f, 0);
    }
    // A 2D file is not a cube map.
    IDirect3DCubeTexture8* none = nullptr;
    EXPECT_TRUE(FAILED(D3DXCreateCubeTextureFromFileExA(dev, WriteFile("flat.bmp", Bmp(24, false)).c_str(), 0, 1, 0,
                                                        D3DFMT_UNKNOWN, D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0,
                                                        nullptr, nullptr, &none)));
    D3DXMATRIX proj;
    // With a field of view of 90 degrees, half the view is 10 units at z = 10. The quad from -1 to
    // 1 fills the middle tenth of the screen, which includes the sampled centre.
    D3DXMatrixPerspectiveFovLH(&proj, D3DX_PI / 2, 1.0f, 1.0f, 100.0f);
    dev->SetTransform(D3DTS_PROJECTION, &proj);
    // Stage 0 still takes the colour from the texture alone, as set for the DXT5 quad, so the
    // pixels read below are plain face colours.
    dev->SetTexture(0, ct);
    dev->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR);
    // COUNT3 passes all three components on to the cube lookup and also turns on the texture
    // transform that is set further down.
    dev->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT3);
    // Facing the eye, the centre reflects straight back: the -Z face.
    const WorldVertex q[4] = {{-1, 1, 10, 0, 0, -1, 0xffffffff, 0, 0}, {1, 1, 10, 0, 0, -1, 0xffffffff, 0, 0},
                              {-1, -1, 10, 0, 0, -1, 0xffffffff, 0, 0}, {1, -1, 10, 0, 0, -1, 0xffffffff, 0, 0}};
    DrawStrip(q, sizeof q, sizeof q[0], kWorldFvf);
    Grab();
    // The view direction (0, 0, 1) reflected on the normal (0, 0, -1) gives (0, 0, -1), so face 5
    // with 0xffff00ff is seen.
    EXPECT_TRUE(PixelIs(64, 64, {255, 0, 255, -1}));
    // Turned by the texture transform (a half turn about y), it shows +Z.
    D3DXMATRIX turn;
    D3DXMatrixRotationY(&turn, D3DX_PI);
    // The half turn takes (0, 0, -1) to (0, 0, 1), which selects face 4 with 0xff00ffff.
    dev->SetTransform(D3DTS_TEXTURE0, &turn);
    DrawStrip(q, sizeof q, sizeof q[0], kWorldFvf);
    Grab();
    EXPECT_TRUE(PixelIs(64, 64, {0, 255, 255, -1}));
    dev->SetTexture(0, nullptr);
    EXPECT_EQ(ct->Release(), 0u);
}

// Saves the whole target and one quarter of it, then reads the first file with the decoder and the
// second through the texture loader.
TEST_F(ImageLoad, SaveSurfaceAsBmpRoundTrip)
{
    FlatStates();
    dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xff000000, 1, 0);
    ScreenQuad(0, 0, 128, 64, 0xffff8000);
    // Together with the quad above, this leaves the top half orange, the bottom left blue and the
    // bottom right black. The saved picture would differ visibly if it were flipped or had red and
    // blue swapped.
    ScreenQuad(0, 64, 64, 128, 0xff0080ff);
    IDirect3DSurface8* bb = nullptr;
    dev->GetRenderTarget(&bb);
    const std::string path = FixturePath("saved.bmp");
    ASSERT_EQ(D3DXSaveSurfaceToFileA(path.c_str(), D3DXIFF_BMP, bb, nullptr, nullptr), D3D_OK);
    // Right and bottom are exclusive, so the part is 128 - 64 = 64 pixels on a side.
    const RECT part = {64, 64, 128, 128};
    const std::string partPath = FixturePath("saved_part.bmp");
    ASSERT_EQ(D3DXSaveSurfaceToFileA(partPath.c_str(), D3DXIFF_BMP, bb, nullptr, &part), D3D_OK);
    bb->Release();
    FILE* f = std::fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    // More than enough for 54 + 128 * 128 * 3 = 49206 bytes. The resize then cuts the buffer down
    // to what was read, so the decoder gets the real length.
    Bytes b(200000);
    b.resize(std::fread(b.data(), 1, b.size(), f));
    std::fclose(f);
    DecodedImage img;
    ASSERT_TRUE(DecodeImage(b.data(), b.size(), img));
    ASSERT_EQ(img.width, 128u);
    EXPECT_EQ(ArgbAt(img.argb, 10, 10), 0xffff8000u);
    EXPECT_EQ(ArgbAt(img.argb, 10, 100), 0xff0080ffu);
    EXPECT_EQ(ArgbAt(img.argb, 100, 100), 0xff000000u);
    IDirect3DTexture8* t = nullptr;
    D3DXIMAGE_INFO info{};
    ASSERT_EQ(D3DXCreateTextureFromFileExA(dev, partPath.c_str(), 0, 0, 1, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED,
                                           D3DX_DEFAULT, D3DX_DEFAULT, 0, &info, nullptr, &t),
              D3D_OK);
    EXPECT_EQ(info.Width, 64u);
    t->Release();
}
