/*
 * Test hooks that reach behind the Direct3D interfaces into the GL-backed objects, plus a PNG
 * writer for the pixels they return. Each device or surface hook downcasts its interface pointer
 * unchecked, so it must come from this layer; null passes through the cast and yields false, zero
 * or no action. ReadSurface produces tightly packed RGBA bytes, the layout WritePNG takes.
 */
#include "platform/d3d8/Device.h"
#include "platform/d3d8/testing_d3d8.h"

#include <png.h>

#include <cstring>
#include <filesystem>

using namespace d3d8gl;

bool Testing_D3D8_ReadFrame(IDirect3DDevice8* device, std::vector<uint8_t>& rgba, UINT& w, UINT& h)
{
    Device* d = static_cast<Device*>(device);
    return d && d->ReadFrame(rgba, w, h);
}

void Testing_D3D8_CaptureFrames(IDirect3DDevice8* device, bool on)
{
    if (Device* d = static_cast<Device*>(device))
        d->captureFrames = on;
}

bool Testing_D3D8_ReadSurface(IDirect3DSurface8* surface, std::vector<uint8_t>& rgba, UINT& w, UINT& h)
{
    Surface* s = static_cast<Surface*>(surface);
    if (!s)
        return false;
    // The outputs are written only after both the read and the decode succeed, so a failure leaves
    // the caller's values as they were.
    std::vector<uint8_t> bytes;
    ArgbImage img;
    if (!s->Read(bytes) ||
        !DecodeToArgb(s->format, bytes.data(), bytes.size(), RowPitch(s->format, s->width), s->width, s->height, img))
        return false;
    w = img.width;
    h = img.height;
    rgba.resize(img.px.size() * 4);
    for (size_t i = 0; i < img.px.size(); ++i) {
        // Pixels are 0xAARRGGBB words, so 0x80FF4020 becomes the bytes FF 40 20 80.
        const uint32_t v = img.px[i];
        rgba[4 * i] = (uint8_t)(v >> 16);
        rgba[4 * i + 1] = (uint8_t)(v >> 8);
        rgba[4 * i + 2] = (uint8_t)v;
        rgba[4 * i + 3] = (uint8_t)(v >> 24);
    }
    return true;
}

void Testing_D3D8_LoseDevice(IDirect3DDevice8* device)
{
    if (Device* d = static_cast<Device*>(device))
        d->ForceLost();
}

void Testing_D3D8_EndLoss(IDirect3DDevice8* device)
{
    if (Device* d = static_cast<Device*>(device))
        d->EndForcedLoss();
}

void Testing_D3D8_ResyncGL(IDirect3DDevice8* device)
{
    if (Device* d = static_cast<Device*>(device))
        d->ResyncGL();
}

unsigned long long Testing_D3D8_DrawnTriangles(IDirect3DDevice8* device, bool reset)
{
    Device* d = static_cast<Device*>(device);
    if (!d)
        return 0;
    // Taken before the reset, so the caller still gets the count that is being cleared.
    const unsigned long long n = d->drawnTriangles;
    if (reset)
        d->drawnTriangles = 0;
    return n;
}

bool Testing_D3D8_GammaPostPass(IDirect3DDevice8* device)
{
    Device* d = static_cast<Device*>(device);
    return d && d->gammaPostPass();
}

bool Testing_WritePNG(const std::string& path, UINT w, UINT h, const uint8_t* rgba)
{
    if (!rgba || w == 0 || h == 0)
        return false;
    std::error_code ec;
    const std::filesystem::path p(path);
    // An error here is not reported directly; if the directory is unusable, the write below fails
    // and returns false.
    if (p.has_parent_path())
        std::filesystem::create_directories(p.parent_path(), ec);
    png_image img;
    std::memset(&img, 0, sizeof img);
    img.version = PNG_IMAGE_VERSION;
    img.width = w;
    img.height = h;
    img.format = PNG_FORMAT_RGBA;
    // Row stride 0 means packed rows, so rgba must hold w * h * 4 bytes, top row first.
    return png_image_write_to_file(&img, path.c_str(), 0, rgba, 0, nullptr) != 0;
}
