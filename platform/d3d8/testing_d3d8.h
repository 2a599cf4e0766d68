// Test seam of the d3d8 layer (see platform/testing.h). Tests only.
#pragma once

#include "platform/d3d8/d3d8.h"

#include <cstdint>
#include <string>
#include <vector>

// What the last Present showed, as RGBA bytes, top row first. With capture
// on, the window's own pixels after Present; otherwise the back buffer with
// the gamma post-pass applied as Present applies it.
bool Testing_D3D8_ReadFrame(IDirect3DDevice8* device, std::vector<uint8_t>& rgba, UINT& width, UINT& height);
// Reads the window back at every Present (off by default: it costs a
// read-back per frame).
void Testing_D3D8_CaptureFrames(IDirect3DDevice8* device, bool on);
// Any colour surface (back buffer, render-target or texture level) as RGBA,
// top row first.
bool Testing_D3D8_ReadSurface(IDirect3DSurface8* surface, std::vector<uint8_t>& rgba, UINT& width, UINT& height);

// Loses the device as a full-screen window losing focus would: the device
// stays lost until Testing_D3D8_EndLoss, then asks for a Reset.
void Testing_D3D8_LoseDevice(IDirect3DDevice8* device);
void Testing_D3D8_EndLoss(IDirect3DDevice8* device);

// After code drew with GL directly in the device's context (the
// benchmark): the device sets all of its GL state again before its next draw.
void Testing_D3D8_ResyncGL(IDirect3DDevice8* device);

// Triangles the device has drawn (list, strip and fan draws) since the
// last call with reset; reset starts the count again from zero.
unsigned long long Testing_D3D8_DrawnTriangles(IDirect3DDevice8* device, bool reset);

// True when Present applies the gamma ramp itself (no display gamma).
bool Testing_D3D8_GammaPostPass(IDirect3DDevice8* device);

// Writes an RGBA image (top row first) as a PNG file, creating its folder.
bool Testing_WritePNG(const std::string& path, UINT width, UINT height, const uint8_t* rgba);
