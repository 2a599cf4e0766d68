/*
 * Describes the Direct3D pixel formats and converts images between them and 32-bit ARGB. Sizes
 * come from GetFormatInfo through RowPitch and LevelSize, so plain and block-compressed formats
 * share the same calls. DecodeToArgb and EncodeFromArgb walk an image pixel by pixel, or in 4 x 4
 * blocks handed to the DXT functions, where the encoder builds its palettes with the decoder's own
 * code. Resample and HalfSize work on ARGB only, so other formats have to be decoded first.
 * Nothing here keeps state between calls.
 */
#include "platform/d3d8/PixelFormats.h"

#include <algorithm>
#include <cstring>

namespace d3d8gl {

// bytes means bytes per pixel, or per 4 x 4 block when compressed is set. A format made known here
// also needs a case in DecodeToArgb and EncodeFromArgb, unless it is a depth or compressed one, or
// they fail on it.
FormatInfo GetFormatInfo(D3DFORMAT f)
{
    FormatInfo i;
    i.known = true;
    switch (f) {
    case D3DFMT_A8R8G8B8: i.bytes = 4; i.alpha = true; break;
    case D3DFMT_X8R8G8B8: i.bytes = 4; break;
    case D3DFMT_R8G8B8: i.bytes = 3; break;
    case D3DFMT_R5G6B5: i.bytes = 2; break;
    case D3DFMT_X1R5G5B5: i.bytes = 2; break;
    case D3DFMT_A1R5G5B5: i.bytes = 2; i.alpha = true; break;
    case D3DFMT_A4R4G4B4: i.bytes = 2; i.alpha = true; break;
    case D3DFMT_X4R4G4B4: i.bytes = 2; break;
    case D3DFMT_L8: i.bytes = 1; break;
    case D3DFMT_A8: i.bytes = 1; i.alpha = true; break;
    case D3DFMT_A8L8: i.bytes = 2; i.alpha = true; break;
    case D3DFMT_DXT1: i.bytes = 8; i.compressed = true; i.alpha = true; break;
    case D3DFMT_DXT2: case D3DFMT_DXT3: case D3DFMT_DXT4: case D3DFMT_DXT5:
        i.bytes = 16; i.compressed = true; i.alpha = true; break;
    case D3DFMT_D16: case D3DFMT_D16_LOCKABLE: case D3DFMT_D15S1: i.bytes = 2; i.depth = true; break;
    case D3DFMT_D24S8: case D3DFMT_D24X8: case D3DFMT_D24X4S4: case D3DFMT_D32: i.bytes = 4; i.depth = true; break;
    // Starts over from a default object, which undoes the known flag set above.
    default: i = FormatInfo(); break;
    }
    return i;
}

size_t RowPitch(D3DFORMAT f, UINT width)
{
    const FormatInfo i = GetFormatInfo(f);
    if (!i.known)
        return 0;
    // Counts a partly used block as a whole one: a DXT1 row 5 pixels wide takes 2 blocks, 16
    // bytes.
    if (i.compressed)
        return (size_t)((width + 3) / 4) * i.bytes;
    return (size_t)width * i.bytes;
}

size_t LevelSize(D3DFORMAT f, UINT width, UINT height)
{
    const FormatInfo i = GetFormatInfo(f);
    // The pitch covers a row of blocks, so it is multiplied by block rows: 5 x 5 in DXT5 is 32 * 2
    // = 64 bytes. An unknown format has pitch 0 and so size 0.
    if (i.compressed)
        return RowPitch(f, width) * ((height + 3) / 4);
    return RowPitch(f, width) * height;
}

UINT LevelDim(UINT size, UINT level)
{
    // Shifting a 32-bit value by 32 or more is undefined, and the side would have shrunk to 1 by
    // then anyway.
    if (level >= 32)
        return 1;
    const UINT d = size >> level;
    // The shorter side reaches 0 before the longer one is done, but a level is at least one pixel:
    // 5 at level 3 gives 1.
    return d ? d : 1;
}

UINT FullChainLevels(UINT w, UINT h)
{
    // The longer side decides: 256 x 64 needs 8 halvings to reach 1, so 9 levels with the base. A
    // size of 0 also gives 1.
    UINT m = std::max(w, h), n = 1;
    while (m > 1) {
        m >>= 1;
        ++n;
    }
    return n;
}

namespace {

inline uint32_t Argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b)
{
    return (a << 24) | (r << 16) | (g << 8) | b;
}
// Repeats the top bits in the freed low bits, so both ends of the range are exact: 31 becomes 248
// | 7 = 255 and 16 becomes 128 | 4 = 132.
inline uint32_t Expand5(uint32_t v) { return (v << 3) | (v >> 2); }
inline uint32_t Expand6(uint32_t v) { return (v << 2) | (v >> 4); }
// 17 is 255 / 15, so 15 gives 255 and 8 gives 136.
inline uint32_t Expand4(uint32_t v) { return v * 17; }

void Color565(uint16_t c, uint32_t& r, uint32_t& g, uint32_t& b)
{
    r = Expand5((c >> 11) & 31);
    g = Expand6((c >> 5) & 63);
    b = Expand5(c & 31);
}

uint16_t To565(uint32_t argb)
{
    const uint32_t r = (argb >> 16) & 255, g = (argb >> 8) & 255, b = argb & 255;
    // Rounds to the nearest step where a plain shift would cut off: 128 gives (128 * 31 + 127) /
    // 255 = 16 in a 5-bit channel. Alpha is dropped.
    return (uint16_t)(((r * 31 + 127) / 255) << 11 | ((g * 63 + 127) / 255) << 5 | ((b * 31 + 127) / 255));
}

void DecodeColorBlock(const uint8_t* p, uint32_t out[16], bool allowTransparent)
{
    const uint16_t c0 = (uint16_t)(p[0] | p[1] << 8), c1 = (uint16_t)(p[2] | p[3] << 8);
    uint32_t r[4], g[4], b[4], a[4] = {255, 255, 255, 255};
    Color565(c0, r[0], g[0], b[0]);
    Color565(c1, r[1], g[1], b[1]);
    // The order of the endpoints is the mode switch. If c0 is larger, two colours are mixed in
    // thirds: red 255 and 0 give 170 and 85. Otherwise there is one midpoint, and entry 3 is
    // transparent black. The formats with separate alpha pass false and always get four colours.
    if (c0 > c1 || !allowTransparent) {
        r[2] = (2 * r[0] + r[1]) / 3; g[2] = (2 * g[0] + g[1]) / 3; b[2] = (2 * b[0] + b[1]) / 3;
        r[3] = (r[0] + 2 * r[1]) / 3; g[3] = (g[0] + 2 * g[1]) / 3; b[3] = (b[0] + 2 * b[1]) / 3;
    } else {
        r[2] = (r[0] + r[1]) / 2; g[2] = (g[0] + g[1]) / 2; b[2] = (b[0] + b[1]) / 2;
        r[3] = g[3] = b[3] = 0;
        a[3] = 0;
    }
    const uint32_t bits = (uint32_t)p[4] | (uint32_t)p[5] << 8 | (uint32_t)p[6] << 16 | (uint32_t)p[7] << 24;
    for (int i = 0; i < 16; ++i) {
        // Two bits per texel, with texel 0 in the lowest bits.
        const uint32_t k = (bits >> (2 * i)) & 3;
        out[i] = Argb(a[k], r[k], g[k], b[k]);
    }
}

void EncodeColorBlock(const uint32_t in[16], uint8_t* p, bool dxt1Alpha)
{
    // Endpoints: the two texels farthest apart (a box diagonal misses
    // blocks of two unrelated colours).
    bool transparent = false;
    int idx[16], n = 0;
    for (int i = 0; i < 16; ++i) {
        // With DXT1 alpha, texels below 128 become fully transparent. They are left out of the
        // endpoint search, so their hidden colour can't distort the visible ones.
        if (dxt1Alpha && (in[i] >> 24) < 128)
            transparent = true;
        else
            idx[n++] = i;
    }
    if (n == 0) {  // every texel transparent
        // Equal endpoints select the three-colour mode, and bits of all ones give each texel index
        // 3, its transparent entry.
        std::memset(p, 0, 4);
        p[4] = p[5] = p[6] = p[7] = 0xff;
        return;
    }
    // best starts below zero so that the first pair, a texel with itself at distance 0, is already
    // taken. A block of one colour thus ends with equal endpoints.
    int ea = idx[0], eb = idx[0], best = -1;
    for (int i = 0; i < n; ++i)
        for (int j = i; j < n; ++j) {
            int d = 0;
            for (int sh = 0; sh < 24; sh += 8) {
                const int c = (int)((in[idx[i]] >> sh) & 255) - (int)((in[idx[j]] >> sh) & 255);
                d += c * c;
            }
            if (d > best) {
                best = d;
                ea = idx[i];
                eb = idx[j];
            }
        }
    const int hi[3] = {(int)(in[ea] >> 16) & 255, (int)(in[ea] >> 8) & 255, (int)in[ea] & 255};
    const int lo[3] = {(int)(in[eb] >> 16) & 255, (int)(in[eb] >> 8) & 255, (int)in[eb] & 255};
    uint16_t c0 = To565(Argb(255, hi[0], hi[1], hi[2])), c1 = To565(Argb(255, lo[0], lo[1], lo[2]));
    // A block with transparent texels needs c0 <= c1 to get the transparent entry; any other wants
    // c0 >= c1 for four colours. Swapping is harmless because the indices are chosen later.
    if (transparent ? c0 > c1 : c0 < c1)
        std::swap(c0, c1);
    p[0] = (uint8_t)c0; p[1] = (uint8_t)(c0 >> 8); p[2] = (uint8_t)c1; p[3] = (uint8_t)(c1 >> 8);
    // The palette exactly as the decoder builds it, then nearest entries.
    p[4] = 0xE4;  // texels 0..3 take indices 0..3
    p[5] = p[6] = p[7] = 0;
    // Sixteen entries because the decoder writes a whole block; only the first four are used as
    // the palette.
    uint32_t palette[16];
    DecodeColorBlock(p, palette, dxt1Alpha);
    // Equal endpoints put a DXT1 block in this mode even if it is fully opaque. Entry 3 is then
    // transparent, so the search below must leave it out.
    const bool threeColour = dxt1Alpha && c0 <= c1;
    uint32_t bits = 0;
    for (int i = 0; i < 16; ++i) {
        int best = 0;
        if (transparent && (in[i] >> 24) < 128) {
            best = 3;
        } else {
            int bestD = 1 << 30;
            for (int k = 0; k < (threeColour ? 3 : 4); ++k) {
                const int dr = (int)((in[i] >> 16) & 255) - (int)((palette[k] >> 16) & 255);
                const int dg = (int)((in[i] >> 8) & 255) - (int)((palette[k] >> 8) & 255);
                const int db = (int)(in[i] & 255) - (int)(palette[k] & 255);
                const int d = dr * dr + dg * dg + db * db;
                // The strict comparison keeps the lowest index on a tie.
                if (d < bestD) {
                    bestD = d;
                    best = k;
                }
            }
        }
        bits |= (uint32_t)best << (2 * i);
    }
    p[4] = (uint8_t)bits; p[5] = (uint8_t)(bits >> 8); p[6] = (uint8_t)(bits >> 16); p[7] = (uint8_t)(bits >> 24);
}

void Dxt5Alphas(uint32_t a0, uint32_t a1, uint32_t a[8])
{
    a[0] = a0;
    a[1] = a1;
    // Again the order picks the mode. A larger a0 gives six steps between the ends: 255 and 0 make
    // a[2] = 6 * 255 / 7 = 218. Otherwise there are four steps plus exact 0 and 255.
    if (a0 > a1) {
        for (int i = 1; i < 7; ++i)
            a[i + 1] = ((7 - i) * a0 + i * a1) / 7;
    } else {
        for (int i = 1; i < 5; ++i)
            a[i + 1] = ((5 - i) * a0 + i * a1) / 5;
        a[6] = 0;
        a[7] = 255;
    }
}

}  // namespace

// Expects a DXT format: 8 bytes at block for DXT1 and 16 for the others. DXT2 shares the path of
// DXT3, and DXT4 that of DXT5.
void DecodeDxtBlock(D3DFORMAT f, const uint8_t* block, uint32_t out[16])
{
    if (f == D3DFMT_DXT1) {
        DecodeColorBlock(block, out, true);
        return;
    }
    // Alpha fills the first 8 bytes and the colours follow. The colour part never uses the
    // transparent mode here.
    DecodeColorBlock(block + 8, out, false);
    if (f == D3DFMT_DXT2 || f == D3DFMT_DXT3) {
        for (int i = 0; i < 16; ++i) {
            // Four bits per texel, the even texel in the low half of the byte.
            const uint32_t a = Expand4((block[i / 2] >> ((i & 1) * 4)) & 15);
            out[i] = (out[i] & 0xffffff) | a << 24;
        }
    } else {
        uint32_t a[8];
        Dxt5Alphas(block[0], block[1], a);
        // Sixteen 3-bit indices make 48 bits, too many for a 32-bit word, and some of them cross
        // byte borders.
        uint64_t bits = 0;
        for (int i = 0; i < 6; ++i)
            bits |= (uint64_t)block[2 + i] << (8 * i);
        for (int i = 0; i < 16; ++i)
            out[i] = (out[i] & 0xffffff) | a[(bits >> (3 * i)) & 7] << 24;
    }
}

void EncodeDxtBlock(D3DFORMAT f, const uint32_t in[16], uint8_t* block)
{
    if (f == D3DFMT_DXT1) {
        EncodeColorBlock(in, block, true);
        return;
    }
    EncodeColorBlock(in, block + 8, false);
    if (f == D3DFMT_DXT2 || f == D3DFMT_DXT3) {
        std::memset(block, 0, 8);
        for (int i = 0; i < 16; ++i) {
            // Rounded to 4 bits: 128 becomes (128 * 15 + 127) / 255 = 8, which decodes as 136.
            const uint32_t a = ((in[i] >> 24) * 15 + 127) / 255;
            block[i / 2] |= (uint8_t)(a << ((i & 1) * 4));
        }
        return;
    }
    // The block's own extremes become the endpoints, so both are reproduced exactly.
    uint32_t lo = 255, hi = 0;
    for (int i = 0; i < 16; ++i) {
        lo = std::min(lo, in[i] >> 24);
        hi = std::max(hi, in[i] >> 24);
    }
    uint32_t a[8];
    if (hi == lo) {
        block[0] = block[1] = (uint8_t)hi;
    } else {
        block[0] = (uint8_t)hi;
        block[1] = (uint8_t)lo;
    }
    // Storing hi first selects the eight-step mode. If all alphas are equal the other mode
    // applies, and index 0 still matches exactly.
    Dxt5Alphas(block[0], block[1], a);
    uint64_t bits = 0;
    for (int i = 0; i < 16; ++i) {
        const int v = (int)(in[i] >> 24);
        int best = 0, bestD = 1 << 30;
        for (int k = 0; k < 8; ++k) {
            const int d = std::abs(v - (int)a[k]);
            if (d < bestD) {
                bestD = d;
                best = k;
            }
        }
        bits |= (uint64_t)best << (3 * i);
    }
    for (int i = 0; i < 6; ++i)
        block[2 + i] = (uint8_t)(bits >> (8 * i));
}

bool DecodeToArgb(D3DFORMAT f, const uint8_t* src, size_t srcSize, size_t pitch, UINT w, UINT h, ArgbImage& out)
{
    const FormatInfo fi = GetFormatInfo(f);
    if (!fi.known || fi.depth || !src || w == 0 || h == 0)
        return false;
    const UINT rows = fi.compressed ? (h + 3) / 4 : h;
    const size_t row = RowPitch(f, w);
    // The last row needs only its own bytes, not a full pitch, so a buffer without trailing
    // padding is accepted. The checks up to here leave out untouched when they fail.
    if (pitch < row || (size_t)(rows - 1) * pitch + row > srcSize)
        return false;
    out.width = w;
    out.height = h;
    out.px.assign((size_t)w * h, 0);
    if (fi.compressed) {
        uint32_t blk[16];
        for (UINT by = 0; by < rows; ++by)
            for (UINT bx = 0; bx < (w + 3) / 4; ++bx) {
                DecodeDxtBlock(f, src + by * pitch + bx * fi.bytes, blk);
                for (UINT y = 0; y < 4; ++y)
                    for (UINT x = 0; x < 4; ++x) {
                        const UINT px = bx * 4 + x, py = by * 4 + y;
                        // Blocks on the right and bottom edges may reach past the image; those
                        // texels are dropped. A 5 pixel wide image uses one column of its second
                        // block.
                        if (px < w && py < h)
                            out.px[(size_t)py * w + px] = blk[y * 4 + x];
                    }
            }
        return true;
    }
    for (UINT y = 0; y < h; ++y) {
        const uint8_t* s = src + y * pitch;
        uint32_t* d = &out.px[(size_t)y * w];
        for (UINT x = 0; x < w; ++x) {
            uint32_t v = 0;
            switch (f) {
            case D3DFMT_A8R8G8B8: v = s[4 * x] | s[4 * x + 1] << 8 | s[4 * x + 2] << 16 | (uint32_t)s[4 * x + 3] << 24; break;
            case D3DFMT_X8R8G8B8: v = Argb(255, s[4 * x + 2], s[4 * x + 1], s[4 * x]); break;
            case D3DFMT_R8G8B8: v = Argb(255, s[3 * x + 2], s[3 * x + 1], s[3 * x]); break;
            case D3DFMT_L8: v = Argb(255, s[x], s[x], s[x]); break;
            // An alpha-only format has no colour, so it decodes to black with the stored alpha.
            case D3DFMT_A8: v = Argb(s[x], 0, 0, 0); break;
            case D3DFMT_A8L8: v = Argb(s[2 * x + 1], s[2 * x], s[2 * x], s[2 * x]); break;
            default: {
                // The remaining formats are 16 bits wide and stored low byte first.
                const uint32_t c = s[2 * x] | s[2 * x + 1] << 8;
                switch (f) {
                case D3DFMT_R5G6B5: v = Argb(255, Expand5(c >> 11), Expand6((c >> 5) & 63), Expand5(c & 31)); break;
                case D3DFMT_X1R5G5B5:
                case D3DFMT_A1R5G5B5:
                    // The X variants ignore their unused bits and come out opaque.
                    v = Argb(f == D3DFMT_X1R5G5B5 || (c & 0x8000) ? 255 : 0, Expand5((c >> 10) & 31),
                             Expand5((c >> 5) & 31), Expand5(c & 31));
                    break;
                case D3DFMT_A4R4G4B4:
                case D3DFMT_X4R4G4B4:
                    v = Argb(f == D3DFMT_X4R4G4B4 ? 255 : Expand4(c >> 12), Expand4((c >> 8) & 15),
                             Expand4((c >> 4) & 15), Expand4(c & 15));
                    break;
                default: return false;
                }
            }
            }
            d[x] = v;
        }
    }
    return true;
}

bool EncodeFromArgb(D3DFORMAT f, const ArgbImage& img, std::vector<uint8_t>& out)
{
    const FormatInfo fi = GetFormatInfo(f);
    const UINT w = img.width, h = img.height;
    // Accepts a px longer than needed but not a shorter one, because the loops index it by width
    // and height alone.
    if (!fi.known || fi.depth || w == 0 || h == 0 || img.px.size() < (size_t)w * h)
        return false;
    const size_t pitch = RowPitch(f, w);
    // Rows are written at RowPitch with no extra padding, so a reader must use that same pitch.
    out.assign(LevelSize(f, w, h), 0);
    if (fi.compressed) {
        uint32_t blk[16];
        for (UINT by = 0; by < (h + 3) / 4; ++by)
            for (UINT bx = 0; bx < (w + 3) / 4; ++bx) {
                for (UINT y = 0; y < 4; ++y)
                    for (UINT x = 0; x < 4; ++x) {
                        // Edge blocks repeat the last row and column.
                        const UINT px = std::min(bx * 4 + x, w - 1), py = std::min(by * 4 + y, h - 1);
                        blk[y * 4 + x] = img.px[(size_t)py * w + px];
                    }
                EncodeDxtBlock(f, blk, &out[by * pitch + bx * fi.bytes]);
            }
        return true;
    }
    for (UINT y = 0; y < h; ++y) {
        uint8_t* d = &out[y * pitch];
        const uint32_t* s = &img.px[(size_t)y * w];
        for (UINT x = 0; x < w; ++x) {
            const uint32_t v = s[x], a = v >> 24, r = (v >> 16) & 255, g = (v >> 8) & 255, b = v & 255;
            uint32_t c16 = 0;
            // Cases that write their bytes directly use continue to go to the next pixel; those
            // that fill c16 break and share the two-byte store below.
            switch (f) {
            case D3DFMT_A8R8G8B8: d[4 * x] = (uint8_t)b; d[4 * x + 1] = (uint8_t)g; d[4 * x + 2] = (uint8_t)r; d[4 * x + 3] = (uint8_t)a; continue;
            case D3DFMT_X8R8G8B8: d[4 * x] = (uint8_t)b; d[4 * x + 1] = (uint8_t)g; d[4 * x + 2] = (uint8_t)r; d[4 * x + 3] = 255; continue;
            case D3DFMT_R8G8B8: d[3 * x] = (uint8_t)b; d[3 * x + 1] = (uint8_t)g; d[3 * x + 2] = (uint8_t)r; continue;
            // The weights add up to 256, so white stays 255; pure red gives (255 * 77 + 128) >> 8
            // = 77.
            case D3DFMT_L8: d[x] = (uint8_t)((r * 77 + g * 150 + b * 29 + 128) >> 8); continue;
            case D3DFMT_A8: d[x] = (uint8_t)a; continue;
            case D3DFMT_A8L8: d[2 * x] = (uint8_t)((r * 77 + g * 150 + b * 29 + 128) >> 8); d[2 * x + 1] = (uint8_t)a; continue;
            case D3DFMT_R5G6B5: c16 = To565(v); break;
            case D3DFMT_X1R5G5B5:
            case D3DFMT_A1R5G5B5:
                // One alpha bit, set from 128 upwards, the same threshold as in the DXT1 encoder.
                c16 = ((f == D3DFMT_X1R5G5B5 || a >= 128) ? 0x8000u : 0u) | ((r * 31 + 127) / 255) << 10 |
                      ((g * 31 + 127) / 255) << 5 | ((b * 31 + 127) / 255);
                break;
            case D3DFMT_A4R4G4B4:
            case D3DFMT_X4R4G4B4:
                c16 = (f == D3DFMT_X4R4G4B4 ? 15u : (a * 15 + 127) / 255) << 12 | ((r * 15 + 127) / 255) << 8 |
                      ((g * 15 + 127) / 255) << 4 | ((b * 15 + 127) / 255);
                break;
            default: return false;
            }
            d[2 * x] = (uint8_t)c16;
            d[2 * x + 1] = (uint8_t)(c16 >> 8);
        }
    }
    return true;
}

// Bilinear: each output pixel mixes four neighbours, however strong the reduction, so pixels
// between them are skipped when shrinking by more than half.
ArgbImage Resample(const ArgbImage& src, UINT w, UINT h)
{
    ArgbImage out;
    out.width = w;
    out.height = h;
    out.px.assign((size_t)w * h, 0);
    // Leaves a transparent black image of the requested size; going on would make src.height - 1
    // wrap around.
    if (src.width == 0 || src.height == 0)
        return out;
    for (UINT y = 0; y < h; ++y) {
        // Lines up pixel centres, not corners. Going from 4 rows to 2, row 0 maps to 0.5 * 4 / 2 -
        // 0.5 = 0.5, halfway between rows 0 and 1. Enlarging gives negative positions at the edge,
        // which are clamped to 0.
        const float fy = std::max(0.0f, ((float)y + 0.5f) * src.height / h - 0.5f);
        const UINT y0 = std::min((UINT)fy, src.height - 1), y1 = std::min(y0 + 1, src.height - 1);
        const float ty = fy - (float)y0;
        for (UINT x = 0; x < w; ++x) {
            const float fx = std::max(0.0f, ((float)x + 0.5f) * src.width / w - 0.5f);
            const UINT x0 = std::min((UINT)fx, src.width - 1), x1 = std::min(x0 + 1, src.width - 1);
            const float tx = fx - (float)x0;
            const uint32_t c[4] = {src.px[(size_t)y0 * src.width + x0], src.px[(size_t)y0 * src.width + x1],
                                   src.px[(size_t)y1 * src.width + x0], src.px[(size_t)y1 * src.width + x1]};
            uint32_t v = 0;
            // Alpha is blended like a colour channel, and colours aren't weighted by it. The added
            // 0.5 rounds to nearest.
            for (int sh = 0; sh < 32; sh += 8) {
                const float a = (float)((c[0] >> sh) & 255) * (1 - tx) + (float)((c[1] >> sh) & 255) * tx;
                const float b = (float)((c[2] >> sh) & 255) * (1 - tx) + (float)((c[3] >> sh) & 255) * tx;
                v |= (uint32_t)(a * (1 - ty) + b * ty + 0.5f) << sh;
            }
            out.px[(size_t)y * w + x] = v;
        }
    }
    return out;
}

// Averages 2 x 2 pixels, giving the same sizes as LevelDim one level down. The source must have at
// least one pixel.
ArgbImage HalfSize(const ArgbImage& src)
{
    ArgbImage out;
    out.width = std::max(1u, src.width / 2);
    out.height = std::max(1u, src.height / 2);
    out.px.assign((size_t)out.width * out.height, 0);
    for (UINT y = 0; y < out.height; ++y)
        for (UINT x = 0; x < out.width; ++x) {
            // The clamp matters for a side of 1, where the same pixel is counted twice. With an
            // odd side the last pixel isn't read: 5 columns give 2, made from columns 0 to 3.
            const UINT x0 = std::min(2 * x, src.width - 1), x1 = std::min(2 * x + 1, src.width - 1);
            const UINT y0 = std::min(2 * y, src.height - 1), y1 = std::min(2 * y + 1, src.height - 1);
            const uint32_t c[4] = {src.px[(size_t)y0 * src.width + x0], src.px[(size_t)y0 * src.width + x1],
                                   src.px[(size_t)y1 * src.width + x0], src.px[(size_t)y1 * src.width + x1]};
            uint32_t v = 0;
            for (int sh = 0; sh < 32; sh += 8)
                v |= ((((c[0] >> sh) & 255) + ((c[1] >> sh) & 255) + ((c[2] >> sh) & 255) + ((c[3] >> sh) & 255) + 2) / 4)
                     << sh;
            out.px[(size_t)y * out.width + x] = v;
        }
    return out;
}

}  // namespace d3d8gl
