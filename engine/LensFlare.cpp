/*
 * Draws a sun and a chain of flare sprites across the screen, as seen from the current camera.
 * Load supplies textures, sizes, angles and elements from a text file, while CreateResources
 * builds the one vertex buffer that every quad shares. DrawSun projects the sun's direction, draws
 * it if it is near enough to the view axis, and hands back its screen position. RenderSun stops
 * there; RenderFlare uses that position to line up the other sprites.
 */
#include "engine/LensFlare.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "engine/BufferManager.h"
#include "engine/Math3D.h"
#include "platform/win32/FileOpen.h"

namespace {

constexpr float kDegToRad = 0.017453292f;

// Alpha stays at full, so scale darkens the colour itself: 255 at 0.45 becomes 114. Each channel
// keeps only its low 8 bits, so callers must keep the products within 0..255.
DWORD FlareColour(int r, int g, int b, float scale)
{
    const DWORD R = (DWORD)(int)(r * scale) & 0xFF;
    const DWORD G = (DWORD)(int)(g * scale) & 0xFF;
    const DWORD B = (DWORD)(int)(b * scale) & 0xFF;
    return 0xFF000000u | R << 16 | G << 8 | B;
}

} // namespace

LensFlare::LensFlare()
    : sunAzimuth(190.0f), sunElevation(20.0f), sunDistance(350.0f), vb(nullptr), textureCount(0),
      textures(nullptr), elementCount(0), elements(nullptr), sunSize(0.3f), sunGrowth(0.75f), growthAngle(20.0f),
      visibleAngle(35.0f), red(255), green(255), blue(255), viewAngle(0.0f)
{
}

// Frees the arrays only; the vertex buffer is given up through ReleaseResources.
LensFlare::~LensFlare()
{
    delete[] textures;
    delete[] elements;
}

HRESULT LensFlare::CreateResources(IDirect3DDevice8* device)
{
    if (!device)
        return E_FAIL;
    // An existing buffer is reused and merely filled again, so repeated calls do not create a
    // second one.
    if (!vb) {
        HRESULT hr = device->CreateVertexBuffer(4 * sizeof(ScreenVertex), D3DUSAGE_WRITEONLY, FVF_SCREENVERTEX,
                                                D3DPOOL_MANAGED, &vb);
        if (FAILED(hr)) {
            vb = nullptr;
            return hr;
        }
    }
    BYTE* data = nullptr;
    HRESULT hr = vb->Lock(0, 0, &data, 0);
    if (FAILED(hr) || !data)
        return FAILED(hr) ? hr : E_FAIL;
    ScreenVertex* v = reinterpret_cast<ScreenVertex*>(data);
    InitScreenQuad(v);
    return vb->Unlock();
}

// Everything is read into locals, and the members are replaced only once the header has parsed, so
// a missing or malformed file leaves the current flare as it was. A list of elements that ends
// early is accepted up to its last whole record.
void LensFlare::Load(const char* path)
{
    FILE* f = path ? Win32_fopen(path, "r") : nullptr;
    if (!f)
        return;

    int texCount = 0;
    // The count is checked before use because names has room for MaxTextures entries only.
    if (fscanf(f, "%d", &texCount) != 1 || texCount < 0 || texCount > MaxTextures) {
        fclose(f);
        return;
    }
    TextureRef* texRefs = new (std::nothrow) TextureRef[texCount > 0 ? texCount : 1];
    if (!texRefs) {
        fclose(f);
        return;
    }
    char names[MaxTextures][128];
    bool ok = true;
    for (int i = 0; i < texCount && ok; ++i)
        ok = fscanf(f, "%127s", names[i]) == 1;

    float size = 0, growth = 0, gAngle = 0, vAngle = 0;
    int r = 0, g = 0, b = 0, count = 0;
    ok = ok && fscanf(f, "%f %f %f %f %d %d %d %d", &size, &growth, &gAngle, &vAngle, &r, &g, &b, &count) == 8 &&
         count >= 0 && count <= MaxElements;
    // A null pointer here stands for both a bad header and a failed allocation, so one test below
    // handles the two.
    FlareElement* read = ok ? new (std::nothrow) FlareElement[count > 0 ? count : 1] : nullptr;
    int complete = 0;
    if (read) {
        // complete rises only after all six values are read, so a half-filled record is never
        // counted.
        for (; complete < count; ++complete) {
            FlareElement& e = read[complete];
            if (fscanf(f, "%f %d %f %d %d %d", &e.position, &e.textureIndex, &e.size, &e.red, &e.green, &e.blue) != 6)
                break;
        }
    }
    fclose(f);
    if (!read) {
        delete[] texRefs;
        return;
    }

    // Textures are loaded only now, so a rejected file loads none.
    for (int i = 0; i < texCount; ++i)
        texRefs[i] = g_TextureManager.Load(names[i], "Texture/", true);
    delete[] textures;
    delete[] elements;
    textures = texRefs;
    textureCount = texCount;
    elements = read;
    elementCount = complete;
    sunSize = size;
    sunGrowth = growth;
    growthAngle = gAngle;
    visibleAngle = vAngle;
    red = r;
    green = g;
    blue = b;
}

// cx and cy are the quad's centre: size 0.3 at 0.5 spans 0.35 to 0.65. The shared buffer is
// overwritten on each call, so the draw must come before the next fill.
void LensFlare::DrawQuad(IDirect3DDevice8* device, const D3DVIEWPORT8& vp, float cx, float cy, float size,
                         DWORD colour)
{
    FillScreenQuad(vp, vb, cx - size / 2, cy - size / 2, size, size, colour, 0, 0, 1, 1);
    device->SetVertexShader(FVF_SCREENVERTEX);
    device->SetStreamSource(0, vb, sizeof(ScreenVertex));
    device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2);
}

// Returns true only if the sun was drawn; sx and sy can be relied on only then. f is a further
// factor on brightness.
bool LensFlare::DrawSun(IDirect3DDevice8* device, float brightness, float f, float* sx, float* sy)
{
    // Without a sun texture there is nothing meaningful to draw.
    if (!device || !vb || textureCount <= 0 || !textures)
        return false;
    const float a = sunAzimuth * kDegToRad, e = sunElevation * kDegToRad;
    // Converts azimuth and elevation to a point with y up. The defaults 190, 20 and 350 give about
    // (-323.9, 119.7, -57.1).
    const D3DXVECTOR3 p(sunDistance * cosf(e) * cosf(a), sunDistance * sinf(e), sunDistance * cosf(e) * sinf(a));

    D3DVIEWPORT8 vp;
    device->GetViewport(&vp);
    D3DXMATRIX world, view, proj;
    device->GetTransform(D3DTS_WORLD, &world);
    device->GetTransform(D3DTS_VIEW, &view);
    // Dropping the camera's translation leaves only its rotation, so the sun does not shift as the
    // camera moves.
    view._41 = view._42 = view._43 = 0.0f;
    D3DXMATRIX m;
    MatrixMultiply(&m, &world, &view);
    D3DXVECTOR3 q;
    D3DXVec3TransformCoord(&q, &p, &m);

    // A sun at the eye or straight behind it has no direction in view.
    if (!(q.z > 0.0f))
        return false;
    // The angle between the view axis and the sun, in degrees. A view-space point (1, 0, 1) gives
    // 45, beyond the default limit of 35, so it is not drawn.
    viewAngle = atanf(sqrtf(q.x * q.x + q.y * q.y) / q.z) / 0.01745329238474369f;
    if (viewAngle < 0.0f || viewAngle > visibleAngle)
        return false;

    device->GetTransform(D3DTS_PROJECTION, &proj);
    D3DXMATRIX n;
    MatrixMultiply(&n, &m, &proj);
    // Multiplied out by hand to get w separately, so it can be tested before the divide.
    const float x = p.x * n._11 + p.y * n._21 + p.z * n._31 + n._41;
    const float y = p.x * n._12 + p.y * n._22 + p.z * n._32 + n._42;
    const float w = p.x * n._14 + p.y * n._24 + p.z * n._34 + n._44;
    if (w == 0.0f)
        return false;
    *sx = (x / w + 1.0f) * 0.5f;
    *sy = (1.0f - y / w) * 0.5f;

    // The sun swells as the view turns towards it: with the defaults, 10 degrees gives 0.3 + 0.5 *
    // 0.75 = 0.675, and 0 degrees gives 1.05.
    float size = sunSize;
    if (viewAngle < growthAngle && growthAngle > 0.0f)
        size = sunSize + (growthAngle - viewAngle) / growthAngle * sunGrowth;

    g_TextureManager.SetTexture(0, textures[0]);
    DrawQuad(device, vp, *sx, *sy, size, FlareColour(red, green, blue, f * brightness));
    return true;
}

void LensFlare::RenderSun(IDirect3DDevice8* device, float brightness)
{
    float sx, sy;
    DrawSun(device, brightness, 1.0f, &sx, &sy);
}

// The sun is drawn at 0.45 of the brightness, the elements at all of it. If the sun is not drawn,
// neither are they.
void LensFlare::RenderFlare(IDirect3DDevice8* device, float brightness)
{
    float sx, sy;
    if (!DrawSun(device, brightness, 0.45f, &sx, &sy))
        return;
    D3DVIEWPORT8 vp;
    device->GetViewport(&vp);
    const float dx = sx - 0.5f, dy = sy - 0.5f;
    for (int i = 0; i < elementCount; ++i) {
        const FlareElement& e = elements[i];
        if (e.textureIndex < 0 || e.textureIndex >= textureCount)
            continue;  // names no loaded texture
        g_TextureManager.SetTexture(0, textures[e.textureIndex]);
        // Elements lie on the line from the sun through the screen centre. With the sun at (0.8,
        // 0.4), position 1 gives (0.2, 0.6), 0 the centre, and -1 the sun itself.
        DrawQuad(device, vp, 0.5f - dx * e.position, 0.5f - dy * e.position, e.size,
                 FlareColour(e.red, e.green, e.blue, brightness));
    }
}

// Textures and elements are kept, so CreateResources alone makes drawing possible again; until
// then the null buffer makes DrawSun return false.
void LensFlare::ReleaseResources()
{
    if (vb) {
        vb->Release();
        vb = nullptr;
    }
}
