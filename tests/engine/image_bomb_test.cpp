// A small valid picture that would decode to gigabytes (16384 x 16384 one-bit
// PNG, 32 KB on disk) used as the font picture: the one file is refused
// before its pixels are decoded, with the texture's warning, and the game
// goes on loading.
#include <gtest/gtest.h>
#include <zlib.h>

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/TextureManager.h"
#include "platform/testing.h"
#include "tests/engine/gl_device.h"

namespace {

void Put32(std::vector<uint8_t>& v, uint32_t x)
{
    for (int k = 3; k >= 0; --k) v.push_back((uint8_t)(x >> (8 * k)));
}

void Chunk(std::vector<uint8_t>& png, const char* type, const std::vector<uint8_t>& data)
{
    Put32(png, (uint32_t)data.size());
    std::vector<uint8_t> body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    png.insert(png.end(), body.begin(), body.end());
    Put32(png, (uint32_t)crc32(0, body.data(), (uInt)body.size()));
}

// A grey one-bit PNG of side x side black pixels, its rows deflated a row at
// a time (the raw rows are never held whole).
std::vector<uint8_t> OneBitPng(uint32_t side)
{
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    std::vector<uint8_t> ihdr;
    Put32(ihdr, side);
    Put32(ihdr, side);
    ihdr.insert(ihdr.end(), {1, 0, 0, 0, 0});  // depth 1, grey, deflate, no filter, no interlace
    Chunk(png, "IHDR", ihdr);

    z_stream z{};
    deflateInit(&z, 9);
    std::vector<uint8_t> row(1 + (side + 7) / 8, 0), idat, out(1 << 16);
    for (uint32_t y = 0; y < side; ++y) {
        z.next_in = row.data();
        z.avail_in = (uInt)row.size();
        const int flush = y + 1 == side ? Z_FINISH : Z_NO_FLUSH;
        do {
            z.next_out = out.data();
            z.avail_out = (uInt)out.size();
            deflate(&z, flush);
            idat.insert(idat.end(), out.data(), out.data() + (out.size() - z.avail_out));
        } while (z.avail_out == 0);
    }
    deflateEnd(&z);
    Chunk(png, "IDAT", idat);
    Chunk(png, "IEND", {});
    return png;
}

} // namespace

TEST(ImageBomb, FontPictureThatWouldTakeGigabytesIsRefusedWithItsWarning)
{
    gldev::Device gl;
    ASSERT_TRUE(gl.Create());
    const std::string dir = "image_bomb_" + std::to_string(::getpid()) + "/Data/GUI/";
    std::filesystem::create_directories(dir);
    const std::vector<uint8_t> bomb = OneBitPng(16384);
    ASSERT_LT(bomb.size(), 64u * 1024);
    std::ofstream(dir + "Font.tga", std::ios::binary).write((const char*)bomb.data(), (std::streamsize)bomb.size());
    ASSERT_TRUE(gldev::WriteBmp(dir + "Small.bmp", 8, 8, 0x808080));

    auto tm = std::make_unique<TextureManager>();
    tm->SetDevice(nullptr, gl.dev, D3DFMT_X8R8G8B8, gldev::Window());
    Win32Test_TakeMessageBoxes();
    TextureRef font = tm->Load("Font.tga", dir.c_str(), true);
    EXPECT_FALSE(tm->IsLoaded(font));
    std::vector<Win32TestMessageBox> boxes = Win32Test_TakeMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Texture Font.tga not loaded. There why some objects will be white color.");
    EXPECT_EQ(boxes[0].caption, "Warning!");

    // Loading goes on with the next file.
    TextureRef small = tm->Load("Small.bmp", dir.c_str(), true);
    EXPECT_TRUE(tm->IsLoaded(small));
    tm->ReleaseAll();
    tm.reset();
    gl.Destroy();
    std::filesystem::remove_all("image_bomb_" + std::to_string(::getpid()));
}
