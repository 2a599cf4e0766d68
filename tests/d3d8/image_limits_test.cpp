// Decoding is bounded before any pixel is allocated: by a side and by the
// bytes the pixels would take; a device refuses files larger than its
// largest texture.
#include "D3D8Fixture.h"

#include "platform/d3d8/ImageCodecs.h"

using namespace d3d8test;

// Encodes one 64 x 48 picture and decodes it under limits set right around its real size. The
// bytes are counted as 4 per decoded pixel, 64 * 48 * 4 = 12288, not as the 3 per pixel stored in
// the file.
TEST(ImageLimits, SideAndBytesAreCheckedBeforeDecoding)
{
    d3d8gl::ArgbImage img;
    img.width = 64;
    img.height = 48;
    img.px.assign(64 * 48, 0xff336699u);
    std::vector<uint8_t> bmp;
    d3d8gl::EncodeBmp24(img, bmp);
    struct Case {
        UINT maxSide;
        size_t maxBytes;
        bool decodes;
    };
    // Both limits are inclusive: exactly 64 and 12288 pass, while 63 or 12287 alone is enough to
    // refuse. The last case uses the library's own maximums.
    const Case cases[] = {
        {64, 64 * 48 * 4, true},
        {63, 64 * 48 * 4, false},
        {64, 64 * 48 * 4 - 1, false},
        {d3d8gl::kMaxImageSide, d3d8gl::kMaxImageBytes, true},
    };
    for (const Case& c : cases) {
        d3d8gl::DecodedImage out;
        d3d8gl::ImageLimits lim;
        lim.maxSide = c.maxSide;
        lim.maxBytes = c.maxBytes;
        EXPECT_EQ(d3d8gl::DecodeImage(bmp.data(), bmp.size(), out, lim), c.decodes) << c.maxSide << " " << c.maxBytes;
        // A refused picture must leave no pixels behind.
        EXPECT_EQ(out.argb.px.empty(), !c.decodes);
    }
}

TEST_F(D3D8Test, FilesLargerThanTheDevicesLargestTextureAreRefused)
{
    D3DCAPS8 caps{};
    ASSERT_EQ(dev->GetDeviceCaps(&caps), D3D_OK);
    // One side past the largest texture, the other 1 pixel: few bytes.
    d3d8gl::ArgbImage img;
    // A height of 1 keeps the file small, so the refusal has to come from the width and not from
    // the amount of data.
    img.width = caps.MaxTextureWidth + 1;
    img.height = 1;
    img.px.assign(img.width, 0xff000000u);
    std::vector<uint8_t> bmp;
    d3d8gl::EncodeBmp24(img, bmp);
    IDirect3DTexture8* t = nullptr;
    EXPECT_EQ(D3DXCreateTextureFromFileInMemoryEx(dev, bmp.data(), (UINT)bmp.size(), 0, 0, 1, 0, D3DFMT_UNKNOWN,
                                                  D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr, nullptr, &t),
              D3DXERR_INVALIDDATA);
    EXPECT_EQ(t, nullptr);
    // The counterpart: a width of exactly MaxTextureWidth must still load through the same call.
    img.width = caps.MaxTextureWidth;
    img.px.assign(img.width, 0xff000000u);
    d3d8gl::EncodeBmp24(img, bmp);
    ASSERT_EQ(D3DXCreateTextureFromFileInMemoryEx(dev, bmp.data(), (UINT)bmp.size(), 0, 0, 1, 0, D3DFMT_UNKNOWN,
                                                  D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr, nullptr, &t),
              D3D_OK);
    t->Release();
}
