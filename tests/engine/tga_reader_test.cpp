/*
 * Builds small TGA files byte by byte, loads them with LoadTga and checks the status, size and
 * pixels that come back. Header makes the fixed 18-byte start, a test appends ID, colour map or
 * pixel bytes, and WriteFile stores the result in the scratch folder of the running test. The
 * cases cover channel order, grey conversion, refused types, truncated data and large dimensions.
 * Results are handed to FreeTga, including those that carry an error status.
 */
#include "engine/TgaReader.h"

#include <gtest/gtest.h>

#include "tests/common/TestFolder.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

std::vector<uint8_t> Header(uint8_t type, uint16_t w, uint16_t h, uint8_t bpp,
                            uint8_t idLen = 0, uint8_t cmapType = 0, uint16_t cmapLen = 0,
                            uint8_t cmapBits = 0)
{
    // 16-bit fields are stored low byte first: a width of 40000 (0x9C40) becomes 0x40, 0x9C.
    return {idLen, cmapType, type, 0, 0, (uint8_t)cmapLen, (uint8_t)(cmapLen >> 8), cmapBits,
            0, 0, 0, 0, (uint8_t)w, (uint8_t)(w >> 8), (uint8_t)h, (uint8_t)(h >> 8), bpp, 0};
}

// Into the running test's scratch folder (made by the caller).
std::string WriteFile(const std::string& name, const std::vector<uint8_t>& bytes)
{
    std::string path = testdir::UniqueName() + "/" + name + ".tga";
    FILE* f = fopen(path.c_str(), "wb");
    // An empty vector may have a null data pointer, so the write is skipped and a zero-length file
    // remains.
    if (!bytes.empty())
        fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
    return path;
}

std::vector<uint8_t> TrueColour2x2()
{
    auto b = Header(2, 2, 2, 24);
    // Pixels are stored blue, green, red, so 10, 20, 30 must load as 30, 20, 10.
    const uint8_t px[] = {10, 20, 30, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    b.insert(b.end(), px, px + sizeof px);
    return b;
}

// Each test writes its files into a scratch folder of its own.
struct TgaReader : ::testing::Test {
    testdir::ScratchFolder scratch;
};

} // namespace

TEST_F(TgaReader, TrueColourSwapsToRgbAndConvertsToGrey)
{
    TgaImage* img = LoadTga(WriteFile("rgb", TrueColour2x2()).c_str());
    ASSERT_NE(img, nullptr);
    ASSERT_EQ(img->status, TGA_OK);
    EXPECT_EQ(img->width, 2);
    EXPECT_EQ(img->height, 2);
    EXPECT_EQ(img->bitsPerPixel, 24);
    EXPECT_EQ(img->pixels[0], 30);
    EXPECT_EQ(img->pixels[1], 20);
    EXPECT_EQ(img->pixels[2], 10);
    ASSERT_EQ(TgaToGrey(img), img);
    EXPECT_EQ(img->bitsPerPixel, 8);
    EXPECT_EQ(img->imageType, 3);
    // The sum is 9 + 11.8 + 1.1 = 21.9, and the cast truncates it rather than rounding to 22.
    EXPECT_EQ(img->pixels[0], 21);  // (int)(0.3*30 + 0.59*20 + 0.11*10)
    FreeTga(img);
}

TEST_F(TgaReader, StatusTable)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        int status;
    };
    // 4 x 4 at 4 bytes needs 64 bytes of pixels, and 10 are there.
    auto shortPixels = Header(2, 4, 4, 32);
    shortPixels.resize(shortPixels.size() + 10);
    // The claimed size is about 17 billion bytes, more than 32 bits can hold, with 16 bytes behind
    // it.
    auto hugeClaim = Header(2, 65535, 65535, 32);
    hugeClaim.resize(hugeClaim.size() + 16);
    const Case cases[] = {
        {"rle", [] { auto b = Header(10, 2, 2, 24); b.resize(b.size() + 12); return b; }(), TGA_BAD_TYPE},
        {"mapped", [] { auto b = Header(1, 2, 2, 8); b.resize(b.size() + 4); return b; }(), TGA_COLOUR_MAPPED},
        {"shortheader", {0, 0, 2, 0, 0}, TGA_STREAM_ERROR},
        {"shortpixels", shortPixels, TGA_STREAM_ERROR},
        {"hugeclaim", hugeClaim, TGA_STREAM_ERROR},
        {"empty", {}, TGA_STREAM_ERROR},
    };
    for (const Case& c : cases) {
        TgaImage* img = LoadTga(WriteFile(c.name, c.bytes).c_str());
        ASSERT_NE(img, nullptr) << c.name;
        EXPECT_EQ(img->status, c.status) << c.name;
        // For a stream error the test leaves open whether a pixel buffer exists; a refused type
        // must have none.
        if (c.status != TGA_OK && c.status != TGA_STREAM_ERROR) {
            EXPECT_EQ(img->pixels, nullptr) << c.name;
        }
        FreeTga(img);
    }

    TgaImage* missing = LoadTga("no/such/file.tga");
    ASSERT_NE(missing, nullptr);
    EXPECT_EQ(missing->status, TGA_CANT_OPEN);
    EXPECT_EQ(missing->pixels, nullptr);
    FreeTga(missing);
    FreeTga(nullptr);
}

TEST_F(TgaReader, SkipsImageIdAndColourMap)
{
    // Grey image with a 3-byte ID and a 2-entry 24-bit colour map before the pixels.
    auto b = Header(3, 2, 1, 8, 3, 1, 2, 24);
    // The loader has to pass 3 ID bytes and 2 x 3 map bytes, nine in all, before it reaches 77.
    const uint8_t extra[] = {'a', 'b', 'c', 1, 1, 1, 2, 2, 2, 77, 88};
    b.insert(b.end(), extra, extra + sizeof extra);
    TgaImage* img = LoadTga(WriteFile("idmap", b).c_str());
    ASSERT_EQ(img->status, TGA_OK);
    EXPECT_EQ(img->pixels[0], 77);
    EXPECT_EQ(img->pixels[1], 88);
    EXPECT_EQ(TgaToGrey(img), img);  // already grey: unchanged
    EXPECT_EQ(img->pixels[0], 77);
    FreeTga(img);
}

TEST_F(TgaReader, WideImageDimensionsAreUnsigned)
{
    // As a signed 16-bit number 40000 would read as -25536.
    auto b = Header(3, 40000, 1, 8);
    b.resize(b.size() + 40000, 5);
    TgaImage* img = LoadTga(WriteFile("wide", b).c_str());
    ASSERT_EQ(img->status, TGA_OK);
    EXPECT_EQ(img->width, 40000);
    EXPECT_EQ(img->pixels[39999], 5);
    FreeTga(img);
}
