// The plain Direct3D records that both the device layer and the D3DX math use.
#pragma once

#include "platform/win32/win32.h"

typedef DWORD D3DCOLOR;  // 0xAARRGGBB

struct D3DVECTOR { float x, y, z; };

struct D3DCOLORVALUE { float r, g, b, a; };

// Row-major, used with row vectors: v' = v * M.
struct D3DMATRIX {
    union {
        struct {
            float _11, _12, _13, _14;
            float _21, _22, _23, _24;
            float _31, _32, _33, _34;
            float _41, _42, _43, _44;
        };
        float m[4][4];
    };
};
