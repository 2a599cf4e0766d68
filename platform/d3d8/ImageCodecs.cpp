/*
 * Turns an image file held in memory into pixels, and writes 24-bit BMP data back out. DecodeImage
 * picks a decoder from the first bytes, and each decoder checks the size limits before it
 * allocates pixels. BMP, TGA, JPEG and PNG end up as one ARGB image in argb, with the common size
 * fields filled in afterwards by DecodeImage; DDS keeps its stored levels in surfaces and sets
 * those fields itself. DecodedLevelArgb hides that difference, using fileFormat to tell which of
 * the two holds the pixels. The contents of out count only when decoding returned true.
 */
#include "platform/d3d8/ImageCodecs.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <new>
#include <jpeglib.h>

namespace d3d8gl {

namespace {

// Built byte by byte, so neither the alignment of p nor the host's byte order matters. The caller
// must have checked that the bytes exist.
uint32_t Rd16(const uint8_t* p) { return (uint32_t)p[0] | (uint32_t)p[1] << 8; }
uint32_t Rd32(const uint8_t* p) { return Rd16(p) | Rd16(p + 2) << 16; }

// Checked from the header, before any pixel is allocated.
bool SaneSize(int64_t w, int64_t h, const ImageLimits& lim)
{
    // Computed in 64 bits, and only after both sides are known to be positive and within maxSide,
    // so the product can't wrap. With the default limits 4096 x 4096 is just accepted, at exactly
    // 64 MiB, while 16384 x 16384 passes the side test but fails on bytes.
    return w > 0 && h > 0 && w <= lim.maxSide && h <= lim.maxSide && (uint64_t)w * (uint64_t)h * 4 <= lim.maxBytes;
}

uint32_t Argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) { return a << 24 | r << 16 | g << 8 | b; }

// Value of a channel under a bit mask, scaled to 0..255 (absent = `def`).
uint32_t MaskChannel(uint32_t v, uint32_t mask, uint32_t def)
{
    // Besides giving the default, this keeps the loop below finite: it needs a set bit to stop at.
    if (!mask)
        return def;
    int shift = 0;
    while (!((mask >> shift) & 1))
        ++shift;
    const uint32_t m = mask >> shift;
    // Rounded to nearest. With mask 0x7c00 shift is 10 and m is 31, so a field of 16 gives (16 *
    // 255 + 15) / 31 = 132, and 31 gives 255.
    return (uint32_t)(((uint64_t)((v & mask) >> shift) * 255 + m / 2) / m);
}

// ---------------------------------------------------------------- BMP

bool DecodeBmp(const uint8_t* d, size_t n, DecodedImage& out, const ImageLimits& lim)
{
    // 14 bytes of file header plus the 12-byte core header, the smallest accepted; the larger
    // header is checked again below.
    if (n < 26)
        return false;
    const uint32_t off = Rd32(d + 10), hsize = Rd32(d + 14);
    int64_t w, h;
    uint32_t bpp, comp = 0, used = 0;
    bool core = hsize == 12;
    if (core) {
        // The core header has 16-bit sizes and no compression or palette count, so comp and used
        // stay 0.
        w = (int16_t)Rd16(d + 18);
        h = (int16_t)Rd16(d + 20);
        bpp = Rd16(d + 24);
    } else {
        if (hsize < 40 || n < 14 + (size_t)40)
            return false;
        // The sign is extended from 32 bits and the result kept in 64, so negating even the most
        // negative height below can't overflow.
        w = (int32_t)Rd32(d + 18);
        h = (int32_t)Rd32(d + 22);
        bpp = Rd16(d + 28);
        comp = Rd32(d + 30);
        used = Rd32(d + 46);
    }
    // A negative height means the top row is stored first. The sign must go before SaneSize, which
    // refuses anything not positive.
    const bool topDown = h < 0;
    if (topDown)
        h = -h;
    if (!SaneSize(w, h, lim))
        return false;
    if (comp != 0 && comp != 3)
        return false;  // RLE and embedded JPEG/PNG are not read
    // Default channel layouts for uncompressed 16 and 32-bit pixels: 5-5-5 and 8-8-8. They have no
    // alpha mask, so the top bits are ignored and every pixel comes out opaque.
    uint32_t rm = 0, gm = 0, bm = 0, am = 0;
    if (bpp == 16) {
        rm = 0x7c00; gm = 0x03e0; bm = 0x001f;
    } else if (bpp == 32) {
        rm = 0xff0000; gm = 0xff00; bm = 0xff;
    }
    if (comp == 3) {
        if (bpp != 16 && bpp != 32)
            return false;
        // The masks follow a 40-byte header, or sit inside a V4/V5 one.
        if (n < 14 + 40 + 12)
            return false;
        // Offset 54 is right after a 14-byte file header and a 40-byte info header. The alpha mask
        // at 66 is read only when the header itself is at least 56 bytes long; otherwise those
        // bytes may already be palette or pixels.
        rm = Rd32(d + 54); gm = Rd32(d + 58); bm = Rd32(d + 62);
        if (hsize >= 56 && n >= 14 + 56)
            am = Rd32(d + 66);
    }
    std::vector<uint32_t> pal;
    if (bpp <= 8) {
        if (bpp != 1 && bpp != 4 && bpp != 8)
            return false;
        // A count of 0 stands for the full palette, for example 16 entries at 4 bits per pixel.
        const uint32_t count = used ? used : (1u << bpp);
        if (count > 256)
            return false;
        const size_t entry = core ? 3 : 4, start = 14 + (size_t)hsize;
        if (start + count * entry > n)
            return false;
        for (uint32_t i = 0; i < count; ++i) {
            const uint8_t* p = d + start + i * entry;
            pal.push_back(Argb(255, p[2], p[1], p[0]));
        }
        // Padded with opaque black, so an 8-bit index beyond a short palette still lands inside
        // the vector.
        pal.resize(256, 0xff000000);
    } else if (bpp != 16 && bpp != 24 && bpp != 32) {
        return false;
    }
    // Rows are padded to four bytes: 5 pixels at 24 bits are 120 bits, (120 + 31) / 32 = 3 whole
    // words when 97 to 128 bits round up to 4 words, thus 16 bytes.
    const size_t stride = (((size_t)w * bpp + 31) / 32) * 4;
    // off is compared with n first, so n - off can't wrap below zero.
    if (off > n || stride * (size_t)h > n - off)
        return false;
    out.format = am ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8;
    out.argb.width = (UINT)w;
    out.argb.height = (UINT)h;
    out.argb.px.resize((size_t)w * h);
    for (int64_t y = 0; y < h; ++y) {
        // The output always starts with the top row, so a bottom-up file is read from its last
        // stored row backwards.
        const uint8_t* row = d + off + stride * (size_t)(topDown ? y : h - 1 - y);
        uint32_t* dst = &out.argb.px[(size_t)y * w];
        for (int64_t x = 0; x < w; ++x) {
            uint32_t v;
            switch (bpp) {
            // The leftmost pixel sits in the highest bits: x = 0 uses bit 7 here, and the upper
            // nibble in the 4-bit case.
            case 1: v = pal[(row[x / 8] >> (7 - x % 8)) & 1]; break;
            case 4: v = pal[(row[x / 2] >> (x % 2 ? 0 : 4)) & 15]; break;
            case 8: v = pal[row[x]]; break;
            case 24: v = Argb(255, row[3 * x + 2], row[3 * x + 1], row[3 * x]); break;
            default: {
                // With no alpha mask, MaskChannel returns its default of 255 for alpha; a missing
                // colour mask gives 0.
                const uint32_t c = bpp == 16 ? Rd16(row + 2 * x) : Rd32(row + 4 * x);
                v = Argb(MaskChannel(c, am, 255), MaskChannel(c, rm, 0), MaskChannel(c, gm, 0), MaskChannel(c, bm, 0));
            }
            }
            dst[x] = v;
        }
    }
    out.fileFormat = D3DXIFF_BMP;
    return true;
}

// ---------------------------------------------------------------- TGA

bool DecodeTga(const uint8_t* d, size_t n, DecodedImage& out, const ImageLimits& lim)
{
    if (n < 18)
        return false;
    const uint32_t idLen = d[0], mapType = d[1], type = d[2];
    const uint32_t mapFirst = Rd16(d + 3), mapLen = Rd16(d + 5), mapBits = d[7];
    const int64_t w = Rd16(d + 12), h = Rd16(d + 14);
    const uint32_t bpp = d[16], desc = d[17];
    // Types 9 to 11 are the run-length versions of 1 to 3 (palette, true colour, grey), so taking
    // 8 off leaves one set of cases for both.
    const bool rle = type >= 9 && type <= 11;
    const uint32_t base = rle ? type - 8 : type;
    if (base < 1 || base > 3 || !SaneSize(w, h, lim) || mapType > 1)
        return false;
    // The optional id text comes between the header and the colour map.
    size_t pos = 18 + idLen;
    std::vector<uint32_t> pal;
    if (mapType == 1) {
        const uint32_t eb = (mapBits + 7) / 8;
        if (eb < 2 || eb > 4 || pos + (size_t)mapLen * eb > n)
            return false;
        // 256 entries cover each possible 8-bit index; those the file doesn't define stay opaque
        // black.
        pal.assign(256, 0xff000000);
        for (uint32_t i = 0; i < mapLen; ++i) {
            const uint8_t* p = d + pos + i * eb;
            uint32_t v;
            if (eb == 2) {
                const uint32_t c = Rd16(p);
                v = Argb(255, ((c >> 10) & 31) * 255 / 31, ((c >> 5) & 31) * 255 / 31, (c & 31) * 255 / 31);
            } else {
                v = Argb(eb == 4 ? p[3] : 255, p[2], p[1], p[0]);
            }
            // The map may start at a later index. Entries past 255 are read over but dropped,
            // since an 8-bit pixel can't select them.
            if (mapFirst + i < 256)
                pal[mapFirst + i] = v;
        }
        // Needed even for a true colour file that carries a map, because the pixels start after
        // it.
        pos += (size_t)mapLen * eb;
    }
    if (base == 1 && (mapType != 1 || bpp != 8))
        return false;
    if (base == 2 && bpp != 15 && bpp != 16 && bpp != 24 && bpp != 32)
        return false;
    if (base == 3 && bpp != 8)
        return false;
    const uint32_t pb = (bpp + 7) / 8;
    const size_t count = (size_t)w * h;
    // Pixels in file order, still in file format. Both branches below fill it completely or fail,
    // so the conversion loop needs no bounds checks.
    std::vector<uint8_t> raw(count * pb);
    if (!rle) {
        if (pos > n || raw.size() > n - pos)
            return false;
        std::memcpy(raw.data(), d + pos, raw.size());
    } else {
        size_t o = 0;
        while (o < raw.size()) {
            if (pos >= n)
                return false;
            const uint32_t hdr = d[pos++];
            // The low seven bits hold the pixel count minus one, so 0x83 repeats one pixel 4 times
            // and 0x03 is followed by 4 separate pixels. A packet covers at least one pixel, so
            // the loop moves on each time.
            const size_t run = (hdr & 0x7f) + 1;
            // A packet that would run past the last pixel fails the file; it isn't cut short. One
            // that crosses the end of a row is accepted.
            if (run * pb > raw.size() - o)
                return false;
            if (hdr & 0x80) {
                if (pos + pb > n)
                    return false;
                for (size_t i = 0; i < run; ++i)
                    std::memcpy(&raw[o + i * pb], d + pos, pb);
                pos += pb;
            } else {
                if (pos + run * pb > n)
                    return false;
                std::memcpy(&raw[o], d + pos, run * pb);
                pos += run * pb;
            }
            o += run * pb;
        }
    }
    const bool top = desc & 0x20, right = desc & 0x10;
    const uint32_t alphaBits = desc & 15;
    out.argb.width = (UINT)w;
    out.argb.height = (UINT)h;
    out.argb.px.resize(count);
    for (int64_t y = 0; y < h; ++y)
        for (int64_t x = 0; x < w; ++x) {
            // The descriptor bits give the corner where storage starts. Without bit 0x20 the rows
            // are flipped, and with bit 0x10 the columns are mirrored, so the output is top-down
            // and left to right.
            const int64_t sy = top ? y : h - 1 - y, sx = right ? w - 1 - x : x;
            const uint8_t* p = &raw[((size_t)sy * w + sx) * pb];
            uint32_t v;
            if (base == 1) {
                v = pal[p[0]];
            } else if (base == 3) {
                v = Argb(255, p[0], p[0], p[0]);
            } else if (pb == 2) {
                const uint32_t c = Rd16(p);
                // The top bit counts as alpha only if the descriptor declares alpha bits;
                // otherwise files that leave it at 0 would turn fully transparent.
                v = Argb(bpp == 16 && alphaBits && !(c & 0x8000) ? 0 : 255, ((c >> 10) & 31) * 255 / 31,
                         ((c >> 5) & 31) * 255 / 31, (c & 31) * 255 / 31);
            } else {
                v = Argb(pb == 4 ? p[3] : 255, p[2], p[1], p[0]);
            }
            out.argb.px[(size_t)y * w + x] = v;
        }
    if (base == 3)
        out.format = D3DFMT_L8;
    else if (base == 2 && pb == 4)
        out.format = D3DFMT_A8R8G8B8;
    else if (base == 2 && pb == 2)
        out.format = alphaBits ? D3DFMT_A1R5G5B5 : D3DFMT_X1R5G5B5;
    else if (base == 1 && mapBits == 32)
        out.format = D3DFMT_A8R8G8B8;
    else
        out.format = D3DFMT_X8R8G8B8;
    out.fileFormat = D3DXIFF_TGA;
    return true;
}

// TGA has no magic number: accept only a header that makes sense.
bool LooksLikeTga(const uint8_t* d, size_t n)
{
    if (n < 18)
        return false;
    const uint32_t type = d[2], bpp = d[16];
    const bool typeOk = type == 1 || type == 2 || type == 3 || type == 9 || type == 10 || type == 11;
    const bool bppOk = bpp == 8 || bpp == 15 || bpp == 16 || bpp == 24 || bpp == 32;
    // Only a plausibility test. DecodeTga still checks the pairing of type and depth, the colour
    // map and the data length.
    return typeOk && bppOk && d[1] <= 1 && Rd16(d + 12) > 0 && Rd16(d + 14) > 0;
}

// ---------------------------------------------------------------- JPEG

struct JpegErr {
    // Must stay the first member: JpegFail casts the library's pointer to mgr back to a JpegErr.
    jpeg_error_mgr mgr;
    jmp_buf jump;
};

// libjpeg expects error_exit not to return, so this jumps to the setjmp in DecodeJpeg with the
// value 1.
void JpegFail(j_common_ptr c)
{
    longjmp(((JpegErr*)c->err)->jump, 1);
}
// Drops warnings and trace messages, so decoding goes on after data that libjpeg itself can
// recover from.
void JpegQuiet(j_common_ptr, int) {}
void JpegNoOutput(j_common_ptr) {}

bool DecodeJpeg(const uint8_t* d, size_t n, DecodedImage& out, const ImageLimits& lim)
{
    jpeg_decompress_struct cinfo;
    JpegErr err;
    cinfo.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = JpegFail;
    err.mgr.emit_message = JpegQuiet;
    err.mgr.output_message = JpegNoOutput;
    // Everything the jump may skip over lives outside this frame's locals
    // that change after setjmp, so nothing is left half-built.
    std::vector<uint8_t>* rowBuf = new std::vector<uint8_t>();
    // Has to be set before the first library call that may fail. rowBuf isn't reassigned after
    // this point, so its value is still valid when a jump arrives here.
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        delete rowBuf;
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, d, (unsigned long)n);
    jpeg_read_header(&cinfo, TRUE);
    if (!SaneSize(cinfo.image_width, cinfo.image_height, lim)) {
        jpeg_destroy_decompress(&cinfo);
        delete rowBuf;
        return false;
    }
    // Set between reading the header, which fills in defaults, and starting, which fixes the
    // output layout.
    cinfo.out_color_space = JCS_RGB;
    jpeg_start_decompress(&cinfo);
    const UINT w = cinfo.output_width, h = cinfo.output_height;
    if (cinfo.output_components != 3 || !SaneSize(w, h, lim)) {
        jpeg_destroy_decompress(&cinfo);
        delete rowBuf;
        return false;
    }
    out.argb.width = w;
    out.argb.height = h;
    // An allocation failure is caught here because leaving the function by exception would skip
    // the release of the decoder and rowBuf.
    try {
        out.argb.px.assign((size_t)w * h, 0);
        rowBuf->resize((size_t)w * 3);
    } catch (const std::bad_alloc&) {
        jpeg_destroy_decompress(&cinfo);
        delete rowBuf;
        out.argb = ArgbImage();
        return false;
    }
    while (cinfo.output_scanline < h) {
        // Taken before the read, since jpeg_read_scanlines advances output_scanline.
        const UINT y = cinfo.output_scanline;
        JSAMPROW row = rowBuf->data();
        if (jpeg_read_scanlines(&cinfo, &row, 1) != 1)
            break;
        for (UINT x = 0; x < w; ++x)
            out.argb.px[(size_t)y * w + x] = Argb(255, (*rowBuf)[3 * x], (*rowBuf)[3 * x + 1], (*rowBuf)[3 * x + 2]);
    }
    // If the loop stopped early, finishing with rows still unread raises a library error, which
    // ends in the setjmp branch and returns false.
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    delete rowBuf;
    out.format = D3DFMT_X8R8G8B8;
    out.fileFormat = D3DXIFF_JPG;
    return true;
}

// ---------------------------------------------------------------- PNG

bool DecodePng(const uint8_t* d, size_t n, DecodedImage& out, const ImageLimits& lim)
{
    png_image img;
    std::memset(&img, 0, sizeof img);
    img.version = PNG_IMAGE_VERSION;
    // Reads just the header, so the size can be refused before the pixels are allocated.
    if (!png_image_begin_read_from_memory(&img, d, n))
        return false;
    if (!SaneSize(img.width, img.height, lim)) {
        png_image_free(&img);
        return false;
    }
    // Must be worked out before img.format is overwritten, because until then it describes the
    // file. A palette image isn't taken as grey.
    const bool grey = !(img.format & PNG_FORMAT_FLAG_COLOR) && !(img.format & PNG_FORMAT_FLAG_COLORMAP);
    const bool alpha = img.format & PNG_FORMAT_FLAG_ALPHA;
    img.format = PNG_FORMAT_BGRA;  // bytes B, G, R, A: ARGB words in memory
    out.argb.width = img.width;
    out.argb.height = img.height;
    out.argb.px.assign((size_t)img.width * img.height, 0);
    // A row stride of 0 asks for tightly packed rows, which matches the layout of px.
    if (!png_image_finish_read(&img, nullptr, out.argb.px.data(), 0, nullptr)) {
        png_image_free(&img);
        return false;
    }
    out.format = grey ? (alpha ? D3DFMT_A8L8 : D3DFMT_L8) : (alpha ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8);
    out.fileFormat = D3DXIFF_PNG;
    return true;
}

// ---------------------------------------------------------------- DDS

bool DecodeDds(const uint8_t* d, size_t n, DecodedImage& out, const ImageLimits& lim)
{
    // The 4-byte magic and the 124-byte header, whose own size field must agree.
    if (n < 128 || Rd32(d + 4) != 124)
        return false;
    const uint32_t flags = Rd32(d + 8), h = Rd32(d + 12), w = Rd32(d + 16), mips = Rd32(d + 28);
    const uint32_t pfFlags = Rd32(d + 80), fourcc = Rd32(d + 84), bits = Rd32(d + 88);
    const uint32_t rm = Rd32(d + 92), gm = Rd32(d + 96), bm = Rd32(d + 100), am = Rd32(d + 104);
    const uint32_t caps2 = Rd32(d + 112);
    if (!SaneSize(w, h, lim) || (caps2 & 0x200000))
        return false;  // volume textures are not read
    D3DFORMAT f = D3DFMT_UNKNOWN;
    bool swapRB = false, expand24 = false;
    if (pfFlags & 0x4) {
        switch (fourcc) {
        case D3DFMT_DXT1: case D3DFMT_DXT2: case D3DFMT_DXT3: case D3DFMT_DXT4: case D3DFMT_DXT5:
            f = (D3DFORMAT)fourcc;
            break;
        default: return false;
        }
    } else if (pfFlags & 0x40) {
        // Alpha needs both the flag and a non-zero mask; with only one of them the X variant of
        // the format is chosen.
        const bool a = (pfFlags & 1) && am;
        if (bits == 32 && rm == 0xff0000 && gm == 0xff00 && bm == 0xff)
            f = a ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8;
        else if (bits == 32 && rm == 0xff && gm == 0xff00 && bm == 0xff0000) {
            // Red and blue are stored the other way round. The bytes are swapped while copying, so
            // the surface really is in the format reported.
            f = a ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8;
            swapRB = true;
        } else if (bits == 24 && rm == 0xff0000 && gm == 0xff00 && bm == 0xff) {
            // 24-bit pixels are widened to four bytes while copying, so format and RowPitch
            // describe the copy and not the file.
            f = D3DFMT_X8R8G8B8;
            expand24 = true;
        } else if (bits == 16 && rm == 0xf800 && gm == 0x07e0 && bm == 0x1f)
            f = D3DFMT_R5G6B5;
        else if (bits == 16 && rm == 0x7c00 && gm == 0x03e0 && bm == 0x1f)
            f = a ? D3DFMT_A1R5G5B5 : D3DFMT_X1R5G5B5;
        else if (bits == 16 && rm == 0x0f00 && gm == 0x00f0 && bm == 0x0f)
            f = a ? D3DFMT_A4R4G4B4 : D3DFMT_X4R4G4B4;
        else
            return false;
    } else if (pfFlags & 0x20000) {
        if (bits == 8)
            f = D3DFMT_L8;
        else if (bits == 16 && (pfFlags & 1))
            f = D3DFMT_A8L8;
        else
            return false;
    } else if ((pfFlags & 0x2) && bits == 8) {
        f = D3DFMT_A8;
    } else {
        return false;
    }
    // The level count is used only if its flag is set, and then cut to what the size allows: a 256
    // x 64 image claiming 20 levels gets 9.
    UINT levels = (flags & 0x20000) && mips ? mips : 1;
    levels = std::min(levels, FullChainLevels(w, h));
    const bool cube = caps2 & 0x200;
    if (cube && ((caps2 & 0xfc00) != 0xfc00 || w != h))
        return false;  // only complete cube maps
    const UINT faces = cube ? 6 : 1;
    size_t pos = 128;
    out.surfaces.clear();
    // Faces outside, levels inside: DecodedLevelArgb relies on this order when it computes an
    // index.
    for (UINT face = 0; face < faces; ++face)
        for (UINT l = 0; l < levels; ++l) {
            const UINT lw = LevelDim(w, l), lh = LevelDim(h, l);
            const size_t stored = expand24 ? (size_t)lw * lh * 3 : LevelSize(f, lw, lh);
            // Checked for each level before its buffer is made, so a file can't claim more data
            // than it holds.
            if (pos > n || stored > n - pos)
                return false;
            std::vector<uint8_t> s;
            if (expand24) {
                s.resize((size_t)lw * lh * 4);
                for (size_t i = 0; i < (size_t)lw * lh; ++i) {
                    std::memcpy(&s[4 * i], d + pos + 3 * i, 3);
                    s[4 * i + 3] = 255;
                }
            } else {
                s.assign(d + pos, d + pos + stored);
                if (swapRB)
                    for (size_t i = 0; i + 3 < s.size(); i += 4)
                        std::swap(s[i], s[i + 2]);
            }
            pos += stored;
            out.surfaces.push_back(std::move(s));
        }
    out.format = f;
    out.width = w;
    out.height = h;
    out.levels = levels;
    out.cube = cube;
    out.fileFormat = D3DXIFF_DDS;
    return true;
}

}  // namespace

bool DecodeImage(const uint8_t* data, size_t size, DecodedImage& out, const ImageLimits& limits)
{
    // Clears whatever an earlier decode left, surfaces included.
    out = DecodedImage();
    if (!data || size < 4)
        return false;
    bool ok = false;
    // Returns directly, because the lines at the end would replace the DDS sizes with those of the
    // empty argb.
    if (std::memcmp(data, "DDS ", 4) == 0)
        return DecodeDds(data, size, out, limits);
    if (data[0] == 'B' && data[1] == 'M')
        ok = DecodeBmp(data, size, out, limits);
    else if (data[0] == 0x89 && std::memcmp(data + 1, "PNG", 3) == 0)
        ok = DecodePng(data, size, out, limits);
    else if (data[0] == 0xff && data[1] == 0xd8)
        ok = DecodeJpeg(data, size, out, limits);
    else if (LooksLikeTga(data, size))
        ok = DecodeTga(data, size, out, limits);
    if (!ok)
        return false;
    out.width = out.argb.width;
    out.height = out.argb.height;
    out.levels = 1;
    return true;
}

bool DecodedLevelArgb(const DecodedImage& img, UINT face, UINT level, ArgbImage& out)
{
    if (img.fileFormat != D3DXIFF_DDS) {
        if (face != 0 || level != 0)
            return false;
        out = img.argb;
        return true;
    }
    const size_t idx = (size_t)face * img.levels + level;
    // level needs its own test: with 3 levels, face 0 level 3 gives index 3, which is really face
    // 1 level 0. The index test catches a face that doesn't exist.
    if (level >= img.levels || idx >= img.surfaces.size())
        return false;
    const UINT w = LevelDim(img.width, level), h = LevelDim(img.height, level);
    const auto& s = img.surfaces[idx];
    return DecodeToArgb(img.format, s.data(), s.size(), RowPitch(img.format, w), w, h, out);
}

void EncodeBmp24(const ArgbImage& img, std::vector<uint8_t>& out)
{
    // Rounds the row up to a multiple of four bytes: 5 pixels take 15 bytes and get 16.
    const size_t stride = ((size_t)img.width * 3 + 3) & ~(size_t)3;
    const size_t dataSize = stride * img.height;
    // Starts as zeros, which already gives row padding, compression and palette counts their right
    // values.
    out.assign(54 + dataSize, 0);
    // Writes little-endian whatever the host's byte order.
    auto w32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            out[at + i] = (uint8_t)(v >> (8 * i));
    };
    out[0] = 'B';
    out[1] = 'M';
    w32(2, (uint32_t)out.size());
    w32(10, 54);
    w32(14, 40);
    w32(18, img.width);
    // A positive height declares bottom-up rows, matching the reversed row index in the loop
    // below.
    w32(22, img.height);
    out[26] = 1;
    out[28] = 24;
    w32(34, (uint32_t)dataSize);
    w32(38, 2835);
    w32(42, 2835);
    for (UINT y = 0; y < img.height; ++y) {
        uint8_t* row = &out[54 + stride * (img.height - 1 - y)];
        for (UINT x = 0; x < img.width; ++x) {
            const uint32_t v = img.px[(size_t)y * img.width + x];
            row[3 * x] = (uint8_t)v;
            row[3 * x + 1] = (uint8_t)(v >> 8);
            row[3 * x + 2] = (uint8_t)(v >> 16);
        }
    }
}

}  // namespace d3d8gl
