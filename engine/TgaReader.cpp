/*
 * Loads an uncompressed TGA file into a heap record and can reduce it to one grey byte per pixel.
 * LoadTga reads the header, skips to the pixels, checks that enough bytes remain and only then
 * allocates and reads them. A failure after the record is allocated is reported in its status, so
 * callers test status before using pixels. A record goes back through FreeTga, whatever its
 * status.
 */
#include "engine/TgaReader.h"

#include "platform/win32/FileOpen.h"

#include <cstdio>
#include <cstdlib>
#include <new>

namespace {

bool ReadU8(FILE* f, uint8_t& v)
{
    // fgetc returns an int so that EOF stays distinct from a data byte of 0xFF; narrowing before
    // the test would lose that.
    int c = fgetc(f);
    if (c == EOF)
        return false;
    v = (uint8_t)c;
    return true;
}

bool ReadU16(FILE* f, uint16_t& v)
{
    uint8_t lo, hi;
    if (!ReadU8(f, lo) || !ReadU8(f, hi))
        return false;
    // Low byte first, whatever the host's byte order: bytes 0x80, 0x02 give 0x0280, which is 640.
    v = (uint16_t)(lo | (hi << 8));
    return true;
}

long RemainingBytes(FILE* f)
{
    // Measures by seeking to the end, then returns to the old position, because LoadTga reads the
    // pixels from there next.
    long here = ftell(f);
    if (here < 0 || fseek(f, 0, SEEK_END) != 0)
        return -1;
    long end = ftell(f);
    if (fseek(f, here, SEEK_SET) != 0 || end < here)
        return -1;
    return end - here;
}

} // namespace

// Reads the 18 header bytes; false when the stream ends or fails first.
bool ReadTgaHeader(FILE* f, TgaHeader& h)
{
    return ReadU8(f, h.idLength) && ReadU8(f, h.colourMapType) && ReadU8(f, h.imageType) &&
           ReadU16(f, h.colourMapFirst) && ReadU16(f, h.colourMapLength) &&
           ReadU8(f, h.colourMapEntrySize) && fseek(f, 4, SEEK_CUR) == 0 &&  // x, y origin
           ReadU16(f, h.width) && ReadU16(f, h.height) && ReadU8(f, h.bitsPerPixel) &&
           ReadU8(f, h.descriptor);
}

// Reads count pixel bytes and turns blue-green-red into red-green-blue.
bool ReadTgaPixels(FILE* f, TgaImage* img, size_t count)
{
    if (fread(img->pixels, 1, count, f) != count)
        return false;
    const unsigned n = img->bitsPerPixel / 8;
    if (n >= 3) {
        // Swaps the first and third byte of each pixel; in a 32-bit pixel the fourth byte stays
        // where it is.
        for (size_t i = 0; i + n <= count; i += n) {
            uint8_t t = img->pixels[i];
            img->pixels[i] = img->pixels[i + 2];
            img->pixels[i + 2] = t;
        }
    }
    return true;
}

TgaImage* LoadTga(const char* path)
{
    TgaImage* img = new (std::nothrow) TgaImage{};
    if (!img)
        return nullptr;
    img->pixels = nullptr;

    FILE* f = path ? Win32_fopen(path, "rb") : nullptr;
    if (!f) {
        img->status = TGA_CANT_OPEN;
        return img;
    }

    TgaHeader h{};
    if (!ReadTgaHeader(f, h)) {
        img->status = TGA_STREAM_ERROR;
        fclose(f);
        return img;
    }
    img->imageType = h.imageType;
    img->width = h.width;
    img->height = h.height;
    img->bitsPerPixel = h.bitsPerPixel;

    if (h.imageType == 1) {
        img->status = TGA_COLOUR_MAPPED;
        fclose(f);
        return img;
    }
    if (h.imageType != 2 && h.imageType != 3) {
        img->status = TGA_BAD_TYPE;
        fclose(f);
        return img;
    }

    // The image ID and any colour map stand between the header and the pixels.
    long skip = h.idLength;
    // Entry size is in bits and rounds up to whole bytes: 256 entries of 24 bits skip 768 bytes,
    // and a 15-bit entry takes 2.
    if (h.colourMapType != 0)
        skip += (long)h.colourMapLength * ((h.colourMapEntrySize + 7) / 8);
    if (skip > 0 && fseek(f, skip, SEEK_CUR) != 0) {
        img->status = TGA_STREAM_ERROR;
        fclose(f);
        return img;
    }

    const size_t count = (size_t)h.width * h.height * (h.bitsPerPixel / 8);
    const long left = RemainingBytes(f);
    if (left < 0 || (size_t)left < count) {
        // A file shorter than its header promises never yields pixels.
        img->status = TGA_STREAM_ERROR;
        fclose(f);
        return img;
    }

    // malloc(0) may return null, which would pass for lack of memory, so an empty image still asks
    // for one byte.
    img->pixels = (uint8_t*)malloc(count ? count : 1);
    if (!img->pixels) {
        img->status = TGA_NO_MEMORY;
        fclose(f);
        return img;
    }
    img->status = ReadTgaPixels(f, img, count) ? TGA_OK : TGA_STREAM_ERROR;
    fclose(f);
    return img;
}

TgaImage* TgaToGrey(TgaImage* image)
{
    if (!image || image->bitsPerPixel == 8)
        return image;
    const unsigned n = image->bitsPerPixel / 8;
    const size_t pixels = (size_t)image->width * image->height;
    if (n < 3 || !image->pixels)
        return image;
    uint8_t* grey = (uint8_t*)malloc(pixels ? pixels : 1);
    if (!grey)
        return nullptr;
    for (size_t i = 0; i < pixels; ++i) {
        const uint8_t* p = image->pixels + i * n;
        // The weights rely on the red-green-blue order left by ReadTgaPixels. The fraction is cut
        // off: pure red 255 gives 76.5, stored as 76.
        grey[i] = (uint8_t)(int)(0.3 * p[0] + 0.59 * p[1] + 0.11 * p[2]);
    }
    // The old block is freed only once the new one is filled, so a null return leaves the caller
    // still owning an intact image.
    free(image->pixels);
    image->pixels = grey;
    image->bitsPerPixel = 8;
    image->imageType = 3;
    return image;
}

void FreeTga(TgaImage* image)
{
    if (!image)
        return;
    // The pixels come from malloc and the record from new, so each needs its own kind of release.
    free(image->pixels);
    delete image;
}
