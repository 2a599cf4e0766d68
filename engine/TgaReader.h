// A small reader of uncompressed TGA images into memory, independent of the
// device and of the texture manager.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

struct TgaImage {
    int status;            // 0 on success, else one of the TGA_* codes below
    uint8_t imageType;     // 2 true colour, 3 grey
    uint8_t bitsPerPixel;  // 8, 24 or 32 as read; 8 after TgaToGrey
    uint16_t width;
    uint16_t height;
    uint8_t* pixels;       // width * height * (bitsPerPixel / 8) bytes, or null
};

enum {
    TGA_OK = 0,
    TGA_BAD_TYPE = -1,     // not type 2 or 3 (run-length types included)
    TGA_NO_MEMORY = -2,
    TGA_COLOUR_MAPPED = -3,
    TGA_STREAM_ERROR = -4, // read error or a file shorter than its header says
    TGA_CANT_OPEN = -5,
};

struct TgaHeader {
    uint8_t idLength;
    uint8_t colourMapType;
    uint8_t imageType;
    uint16_t colourMapFirst;
    uint16_t colourMapLength;
    uint8_t colourMapEntrySize;
    uint16_t width;
    uint16_t height;
    uint8_t bitsPerPixel;
    uint8_t descriptor;
};

// Null only when the record itself cannot be allocated; otherwise check status.
// The two steps of LoadTga.
bool ReadTgaHeader(FILE* f, TgaHeader& h);
bool ReadTgaPixels(FILE* f, TgaImage* img, size_t count);

TgaImage* LoadTga(const char* path);
// One grey byte per pixel; unchanged when already 8-bit; null (image left as
// it was) when the new pixel block cannot be allocated.
TgaImage* TgaToGrey(TgaImage* image);
void FreeTga(TgaImage* image);
