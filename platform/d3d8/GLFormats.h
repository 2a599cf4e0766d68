// How each layer format is stored in GL.
#pragma once

#include "platform/d3d8/GLFuncs.h"
#include "platform/d3d8/d3d8.h"

namespace d3d8gl {

// Translates a Direct3D pixel format into the three values GL needs to store and transfer it.
// GLFormatOf starts from these defaults, which describe A8R8G8B8, and a case changes only what
// differs. A format without a case keeps the defaults, so the caller gets no sign that it was
// unknown.
struct GLFormat {
    GLint internal = GL_RGBA8;
    GLenum format = GL_BGRA;
    GLenum type = GL_UNSIGNED_BYTE;
    bool compressed = false;
};

// Render targets always get a renderable internal format; formats without
// alpha get one without alpha, so that alpha reads as 1.
inline GLFormat GLFormatOf(D3DFORMAT f, bool renderTarget)
{
    GLFormat g;
    switch (f) {
    case D3DFMT_A8R8G8B8: break;
    case D3DFMT_X8R8G8B8: g.internal = GL_RGB8; break;
    case D3DFMT_R8G8B8: g.internal = GL_RGB8; g.format = GL_BGR; break;
    case D3DFMT_R5G6B5: g.internal = renderTarget ? GL_RGB8 : GL_RGB5; g.format = GL_RGB; g.type = GL_UNSIGNED_SHORT_5_6_5; break;
    // Format stays GL_BGRA; the reversed type then puts blue in the lowest bits and the unused bit
    // on top, as Direct3D packs it.
    case D3DFMT_X1R5G5B5: g.internal = renderTarget ? GL_RGB8 : GL_RGB5; g.type = GL_UNSIGNED_SHORT_1_5_5_5_REV; break;
    case D3DFMT_A1R5G5B5: g.internal = renderTarget ? GL_RGBA8 : GL_RGB5_A1; g.type = GL_UNSIGNED_SHORT_1_5_5_5_REV; break;
    case D3DFMT_A4R4G4B4: g.internal = renderTarget ? GL_RGBA8 : GL_RGBA4; g.type = GL_UNSIGNED_SHORT_4_4_4_4_REV; break;
    case D3DFMT_X4R4G4B4: g.internal = renderTarget ? GL_RGB8 : GL_RGB4; g.type = GL_UNSIGNED_SHORT_4_4_4_4_REV; break;
    case D3DFMT_L8: g.internal = GL_LUMINANCE8; g.format = GL_LUMINANCE; break;
    case D3DFMT_A8: g.internal = GL_ALPHA8; g.format = GL_ALPHA; break;
    case D3DFMT_A8L8: g.internal = GL_LUMINANCE8_ALPHA8; g.format = GL_LUMINANCE_ALPHA; break;
    case D3DFMT_DXT1: g.internal = GL_COMPRESSED_RGBA_S3TC_DXT1_EXT; g.compressed = true; break;
    // Shares the DXT3 entry because the block layout is the same; DXT2 differs only in having
    // colour premultiplied by alpha, as DXT4 does from DXT5.
    case D3DFMT_DXT2:
    case D3DFMT_DXT3: g.internal = GL_COMPRESSED_RGBA_S3TC_DXT3_EXT; g.compressed = true; break;
    case D3DFMT_DXT4:
    case D3DFMT_DXT5: g.internal = GL_COMPRESSED_RGBA_S3TC_DXT5_EXT; g.compressed = true; break;
    default: break;
    }
    return g;
}

}  // namespace d3d8gl
