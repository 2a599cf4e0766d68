// The device: Direct3D 8 fixed-function state applied to OpenGL at draw time.
//
// Every colour target, the back buffer included, is a GL texture drawn with
// its rows top first (y flipped), so that v = 0 is the top row of whatever
// was rendered; Present shows the back buffer in the window the right way up.
#include "platform/d3d8/Device.h"
#include "platform/d3d8/GLFormats.h"
#include "platform/win32/win32_internal.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace d3d8gl {

namespace {

// The device whose context MakeCurrent last selected. The destructor clears it, so CurrentDevice
// gives null rather than a deleted device.
Device* g_current = nullptr;

// D3D pixel centres are on integers, GL's on halves. Slightly less than a
// half keeps Direct3D's top-left rule for edges that pass through centres.
constexpr float kPixelShift = 0.5f - 1.0f / 128.0f;

// Render states are stored as DWORDs, and float ones such as the fog distances hold the float's
// bit pattern: 0x3F800000 is 1.0. memcpy reinterprets the bits without breaking the aliasing
// rules.
float DwToF(DWORD v)
{
    float f;
    std::memcpy(&f, &v, 4);
    return f;
}
DWORD FToDw(float f)
{
    DWORD v;
    std::memcpy(&v, &f, 4);
    return v;
}

// D3DCOLOR has alpha in its top byte, then red, green and blue; the output is in GL's red, green,
// blue, alpha order. 0x80FF0000 becomes 1, 0, 0, 0.502.
void ColorOf(D3DCOLOR c, float out[4])
{
    out[0] = ((c >> 16) & 255) / 255.0f;
    out[1] = ((c >> 8) & 255) / 255.0f;
    out[2] = (c & 255) / 255.0f;
    out[3] = (c >> 24) / 255.0f;
}

void Identity(D3DMATRIX& m)
{
    std::memset(&m, 0, sizeof m);
    m._11 = m._22 = m._33 = m._44 = 1;
}

// Direct3D multiplies row vectors from the left, so Mul(a, b) applies a first and b second: world
// before view, projection before the clip correction. The product is built in a local, so the
// result may be assigned over either input.
D3DMATRIX Mul(const D3DMATRIX& a, const D3DMATRIX& b)
{
    D3DMATRIX r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j] + a.m[i][3] * b.m[3][j];
    return r;
}

// Codes without a case of their own, zero included, come out as ALWAYS, so an odd value lets
// pixels through instead of hiding them.
GLenum CmpFunc(DWORD f)
{
    switch (f) {
    case D3DCMP_NEVER: return GL_NEVER;
    case D3DCMP_LESS: return GL_LESS;
    case D3DCMP_EQUAL: return GL_EQUAL;
    case D3DCMP_LESSEQUAL: return GL_LEQUAL;
    case D3DCMP_GREATER: return GL_GREATER;
    case D3DCMP_NOTEQUAL: return GL_NOTEQUAL;
    case D3DCMP_GREATEREQUAL: return GL_GEQUAL;
    default: return GL_ALWAYS;
    }
}

// Codes without a case here blend as ONE.
GLenum BlendFactor(DWORD b)
{
    switch (b) {
    case D3DBLEND_ZERO: return GL_ZERO;
    case D3DBLEND_ONE: return GL_ONE;
    case D3DBLEND_SRCCOLOR: return GL_SRC_COLOR;
    case D3DBLEND_INVSRCCOLOR: return GL_ONE_MINUS_SRC_COLOR;
    case D3DBLEND_SRCALPHA: return GL_SRC_ALPHA;
    case D3DBLEND_INVSRCALPHA: return GL_ONE_MINUS_SRC_ALPHA;
    case D3DBLEND_DESTALPHA: return GL_DST_ALPHA;
    case D3DBLEND_INVDESTALPHA: return GL_ONE_MINUS_DST_ALPHA;
    case D3DBLEND_DESTCOLOR: return GL_DST_COLOR;
    case D3DBLEND_INVDESTCOLOR: return GL_ONE_MINUS_DST_COLOR;
    case D3DBLEND_SRCALPHASAT: return GL_SRC_ALPHA_SATURATE;
    default: return GL_ONE;
    }
}

GLint AddressMode(DWORD a)
{
    switch (a) {
    case D3DTADDRESS_MIRROR: return GL_MIRRORED_REPEAT;
    case D3DTADDRESS_CLAMP: return GL_CLAMP_TO_EDGE;
    case D3DTADDRESS_BORDER: return GL_CLAMP_TO_BORDER;
    // Mirror-once needs an extension. Plain clamping is the fallback and agrees with it for
    // coordinates from 0 to 1.
    case D3DTADDRESS_MIRRORONCE: return gl.mirrorOnce ? GL_MIRROR_CLAMP_TO_EDGE_EXT : GL_CLAMP_TO_EDGE;
    default: return GL_REPEAT;
    }
}

// Vertex layout of an FVF code.
struct Layout {
    // Offsets are in bytes from the start of a vertex. The normal and diffuse offsets mean
    // something only when their flag is set, and texture entries only below texCount. DrawCommon
    // compares size with the stream's stride.
    bool rhw = false, normal = false, diffuse = false;
    UINT posOff = 0, normalOff = 0, diffuseOff = 0;
    UINT texCount = 0;
    UINT texOff[8]{}, texDim[8]{};
    UINT size = 0;
};

// Walks the fields in the order Direct3D fixes for them, adding up offsets: position, blend
// weights, normal, point size, diffuse, specular, texture coordinates. XYZ with normal, diffuse
// and one 2D coordinate set gives offsets 0, 12, 24 and 28 and a size of 36. Point size and
// specular are stepped over but not recorded, since drawing doesn't use them.
Layout LayoutOf(DWORD fvf)
{
    Layout l;
    UINT o = 0;
    switch (fvf & D3DFVF_POSITION_MASK) {
    case D3DFVF_XYZRHW: l.rhw = true; o = 16; break;
    case D3DFVF_XYZ: o = 12; break;
    // The huge size exceeds a real stride, which is how DrawCommon comes to refuse such a code.
    case 0: l.size = 0xffffffff; return l;  // no position: not drawable
    // Each weight adds one float: XYZB1 has the value 6, and (6 - 4) >> 1 = 1 weight makes the
    // position part 16 bytes.
    default: o = 12 + 4 * (((fvf & D3DFVF_POSITION_MASK) - 4) >> 1); break;  // blend weights
    }
    if (fvf & D3DFVF_NORMAL) {
        l.normal = true;
        l.normalOff = o;
        o += 12;
    }
    if (fvf & D3DFVF_PSIZE)
        o += 4;
    if (fvf & D3DFVF_DIFFUSE) {
        l.diffuse = true;
        l.diffuseOff = o;
        o += 4;
    }
    if (fvf & D3DFVF_SPECULAR)
        o += 4;
    l.texCount = std::min<UINT>((fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT, 8);
    for (UINT i = 0; i < l.texCount; ++i) {
        // Each set has a two-bit code from bit 16 up, and the codes aren't in order of size: 0
        // means two floats, 1 three, 2 four and 3 one.
        static const UINT dims[4] = {2, 3, 4, 1};
        l.texDim[i] = dims[(fvf >> (16 + 2 * i)) & 3];
        l.texOff[i] = o;
        o += 4 * l.texDim[i];
    }
    l.size = o;
    return l;
}

// Ten triangles take 30 vertices as a list but 12 as a strip or fan. An unknown type gives 0,
// which DrawCommon treats as an invalid call.
UINT VertexCount(D3DPRIMITIVETYPE t, UINT prims)
{
    switch (t) {
    case D3DPT_POINTLIST: return prims;
    case D3DPT_LINELIST: return prims * 2;
    case D3DPT_LINESTRIP: return prims + 1;
    case D3DPT_TRIANGLELIST: return prims * 3;
    case D3DPT_TRIANGLESTRIP:
    case D3DPT_TRIANGLEFAN: return prims + 2;
    default: return 0;
    }
}

GLenum GLPrim(D3DPRIMITIVETYPE t)
{
    switch (t) {
    case D3DPT_POINTLIST: return GL_POINTS;
    case D3DPT_LINELIST: return GL_LINES;
    case D3DPT_LINESTRIP: return GL_LINE_STRIP;
    case D3DPT_TRIANGLESTRIP: return GL_TRIANGLE_STRIP;
    case D3DPT_TRIANGLEFAN: return GL_TRIANGLE_FAN;
    default: return GL_TRIANGLES;
    }
}

// Formats not listed get the combined depth and stencil storage. RebindTarget and Clear compare
// this result with GL_DEPTH24_STENCIL8 to learn whether a surface has stencil bits, so a new
// stencil layout has to be handled there too.
GLenum DepthInternal(D3DFORMAT f)
{
    switch (f) {
    case D3DFMT_D16:
    case D3DFMT_D16_LOCKABLE: return GL_DEPTH_COMPONENT16;
    case D3DFMT_D24X8:
    case D3DFMT_D32: return GL_DEPTH_COMPONENT24;
    default: return GL_DEPTH24_STENCIL8;
    }
}

// Passes positions through untransformed: DrawGamma already gives them in clip space.
const char* kGammaVS =
    "#version 120\n"
    "void main() { gl_Position = gl_Vertex; gl_TexCoord[0] = gl_MultiTexCoord0; }\n";
// The scale and offset move a colour onto the centres of the ramp's 256 texels: 0 reads at 0.5/256
// and 1 at 255.5/256. Without them full white would be looked up on the very edge of the ramp.
const char* kGammaFS =
    "#version 120\n"
    "uniform sampler2D scene; uniform sampler2D ramp;\n"
    "void main() {\n"
    "  vec3 c = texture2D(scene, gl_TexCoord[0].st).rgb * (255.0 / 256.0) + 0.5 / 256.0;\n"
    "  gl_FragColor = vec4(texture2D(ramp, vec2(c.r, 0.5)).r, texture2D(ramp, vec2(c.g, 0.5)).g,\n"
    "                      texture2D(ramp, vec2(c.b, 0.5)).b, 1.0);\n"
    "}\n";

}  // namespace

Device* CurrentDevice()
{
    return g_current;
}

// ---------------------------------------------------------------- life

Device::Device(Direct3D* d, HWND h, SDL_Window* w, void* c, const D3DPRESENT_PARAMETERS& p)
    : d3d(d), hwnd(h), win(w), ctx(c), pp(p)
{
    // Keeps the Direct3D object alive as long as the device; the destructor gives this reference
    // back as its last step.
    d3d->AddRef();
    for (int i = 0; i < 256; ++i) {
        // Multiplying by 257 spreads 8 bits over 16, so 1 becomes 0x0101 and 255 becomes 65535.
        // This is the ramp that changes nothing.
        gamma.red[i] = gamma.green[i] = gamma.blue[i] = (WORD)(i * 257);
    }
}

bool Device::Init()
{
    // GL calls go to whichever context is current, so this has to come before the first object is
    // made.
    MakeCurrent();
    gl.GenFramebuffers(1, &fbo);
    gl.GenFramebuffers(1, &scratchFbo);
    // ApplyStage binds this single white texel for a stage that has no texture, so that its
    // texture argument reads as white and a modulate leaves the other argument unchanged.
    glGenTextures(1, &whiteTex);
    glBindTexture(GL_TEXTURE_2D, whiteTex);
    const uint32_t white = 0xffffffff;
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_BGRA, GL_UNSIGNED_BYTE, &white);
    // GL's default minifying filter expects mipmaps; with it this one-level texture would be
    // incomplete and not sampled.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    // Direct3D takes a flat-shaded triangle's colour from its first vertex, GL by default from its
    // last.
    if (gl.ProvokingVertex)
        gl.ProvokingVertex(GL_FIRST_VERTEX_CONVENTION);
    // Filtering and addressing belong to the stage in Direct3D but to the texture in plain GL.
    // With one sampler object per stage, a texture can be used in two stages with different
    // settings. The R wrap is set once here because ApplySampler doesn't touch it.
    if (gl.GenSamplers) {
        gl.GenSamplers(8, samplers);
        for (int i = 0; i < 8; ++i) {
            gl.BindSampler(i, samplers[i]);
            gl.SamplerParameteri(samplers[i], GL_TEXTURE_WRAP_R, GL_CLAMP_TO_EDGE);
        }
    }
    glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
    Win32_AddEventListener(&Device::OnEvent, this);
    ApplyPresentParams(pp, true);
    // Has to follow ApplyPresentParams: the default viewport uses the target's size, and the
    // default depth test depends on whether there is an automatic depth buffer.
    SetDefaults();
    return backBuffer && backBuffer->colorTex && glGetError() == GL_NO_ERROR;
}

Device::~Device()
{
    // Events carry a raw pointer to this device, so they are stopped before anything is taken
    // apart.
    Win32_RemoveEventListener(&Device::OnEvent, this);
    MakeCurrent();
    // Runs before the two surfaces go, since it makes them the current target and depth again
    // while it lets go of the bound ones. All GL objects are deleted while the context still
    // exists.
    UnbindAll();
    backBuffer.reset();
    autoDepth.reset();
    if (fbo)
        gl.DeleteFramebuffers(1, &fbo);
    if (scratchFbo)
        gl.DeleteFramebuffers(1, &scratchFbo);
    if (whiteTex)
        glDeleteTextures(1, &whiteTex);
    // The first name stays zero when sampler objects aren't available, so it tells whether the
    // array was ever filled.
    if (samplers[0])
        gl.DeleteSamplers(8, samplers);
    if (gammaTex)
        glDeleteTextures(1, &gammaTex);
    if (gammaProg)
        gl.DeleteProgram(gammaProg);
    // The ramp was given to the display, not just to our picture, so the neutral one is put back
    // for other programs.
    if (sdlGamma) {
        Uint16 id[256];
        for (int i = 0; i < 256; ++i)
            id[i] = (Uint16)(i * 257);
        SDL_SetWindowGammaRamp(win, id, id, id);
    }
    SDL_GL_MakeCurrent(win, nullptr);
    SDL_GL_DeleteContext((SDL_GLContext)ctx);
    if (g_current == this)
        g_current = nullptr;
    // The parent is told first and released last, because the release may destroy it.
    d3d->DeviceGone(this);
    d3d->Release();
}

ULONG Device::AddRef()
{
    return ++refs;
}

// A call made while the count is already zero, such as one from inside the destructor, must
// neither wrap the count round nor delete the device twice.
ULONG Device::Release()
{
    if (refs == 0)
        return 0;
    if (--refs == 0) {
        delete this;
        return 0;
    }
    return refs;
}

// SDL is asked as well as g_current, because other code may have switched contexts without telling
// us. The switch is skipped when nothing changed, as this runs at each draw.
void Device::MakeCurrent()
{
    if (g_current != this || SDL_GL_GetCurrentContext() != ctx) {
        SDL_GL_MakeCurrent(win, (SDL_GLContext)ctx);
        g_current = this;
    }
}

// Serves both creation and Reset. Zero or unknown fields are filled in within pp, and Reset copies
// pp back so that the caller sees the values in use. On the first call a windowed device leaves
// the window's mode alone.
void Device::ApplyPresentParams(const D3DPRESENT_PARAMETERS& p, bool first)
{
    pp = p;
    if (!pp.Windowed && !Win32_IsHeadless()) {
        // The size is set before the switch because SDL picks the full-screen mode by the window's
        // size.
        SDL_SetWindowSize(win, (int)pp.BackBufferWidth, (int)pp.BackBufferHeight);
        SDL_SetWindowFullscreen(win, SDL_WINDOW_FULLSCREEN);
    } else if (!first && !Win32_IsHeadless()) {
        SDL_SetWindowFullscreen(win, 0);
    }
    int w = 0, h = 0;
    // Asked only after the mode switch, so that fields left at zero take the new size. An empty
    // drawable falls back to 800 by 600.
    SDL_GL_GetDrawableSize(win, &w, &h);
    if (pp.BackBufferWidth == 0)
        pp.BackBufferWidth = w > 0 ? (UINT)w : 800;
    if (pp.BackBufferHeight == 0)
        pp.BackBufferHeight = h > 0 ? (UINT)h : 600;
    if (pp.BackBufferFormat == D3DFMT_UNKNOWN)
        pp.BackBufferFormat = D3DFMT_X8R8G8B8;
    if (pp.BackBufferCount == 0)
        pp.BackBufferCount = 1;
    // Only the copy-with-vsync swap effect waits for the display; headless runs don't wait at all.
    SDL_GL_SetSwapInterval(!Win32_IsHeadless() && pp.SwapEffect == D3DSWAPEFFECT_COPY_VSYNC ? 1 : 0);

    MakeCurrent();
    // The back buffer and the automatic depth buffer keep their objects across
    // a Reset (a caller may still hold them); only their storage is new.
    if (backBuffer)
        backBuffer->NewStorage(pp.BackBufferWidth, pp.BackBufferHeight, pp.BackBufferFormat);
    else
        backBuffer = std::make_unique<Surface>(this, SurfaceKind::BackBuffer, pp.BackBufferWidth, pp.BackBufferHeight,
                                               pp.BackBufferFormat);
    glGenTextures(1, &backBuffer->colorTex);
    glBindTexture(GL_TEXTURE_2D, backBuffer->colorTex);
    // A back buffer format without alpha gets storage without alpha, so that destination alpha
    // reads as 1 in blending, whatever was drawn.
    const GLFormat g = GLFormatOf(pp.BackBufferFormat, true);
    glTexImage2D(GL_TEXTURE_2D, 0, g.internal == GL_RGBA8 ? GL_RGBA8 : GL_RGB8, pp.BackBufferWidth,
                 pp.BackBufferHeight, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    // An existing depth object is kept even when these parameters switch automatic depth off.
    // `depth` is then null below, and SetRenderTarget refuses the old object.
    if (autoDepth)
        autoDepth->NewStorage(pp.BackBufferWidth, pp.BackBufferHeight, pp.AutoDepthStencilFormat);
    if (pp.EnableAutoDepthStencil) {
        if (!autoDepth)
            autoDepth = std::make_unique<Surface>(this, SurfaceKind::AutoDepth, pp.BackBufferWidth,
                                                  pp.BackBufferHeight, pp.AutoDepthStencilFormat);
        gl.GenRenderbuffers(1, &autoDepth->renderbuffer);
        gl.BindRenderbuffer(GL_RENDERBUFFER, autoDepth->renderbuffer);
        gl.RenderbufferStorage(GL_RENDERBUFFER, DepthInternal(pp.AutoDepthStencilFormat), pp.BackBufferWidth,
                               pp.BackBufferHeight);
    }
    // Plain pointers without a bind count. The earlier target and depth must already have been let
    // go, which Reset does through UnbindAll.
    target = backBuffer.get();
    depth = pp.EnableAutoDepthStencil ? autoDepth.get() : nullptr;
    RebindTarget();
}

// Puts back Direct3D's documented start state and marks everything for sending again. It changes
// only our copies; GL hears of them at the next draw. Bound textures and buffers aren't touched
// here, so Reset calls UnbindAll beforehand.
void Device::SetDefaults()
{
    std::memset(rs, 0, sizeof rs);
    rs[D3DRS_ZENABLE] = pp.EnableAutoDepthStencil ? D3DZB_TRUE : D3DZB_FALSE;
    rs[D3DRS_FILLMODE] = D3DFILL_SOLID;
    rs[D3DRS_SHADEMODE] = D3DSHADE_GOURAUD;
    rs[D3DRS_ZWRITEENABLE] = TRUE;
    rs[D3DRS_LASTPIXEL] = TRUE;
    rs[D3DRS_SRCBLEND] = D3DBLEND_ONE;
    rs[D3DRS_DESTBLEND] = D3DBLEND_ZERO;
    rs[D3DRS_CULLMODE] = D3DCULL_CCW;
    rs[D3DRS_ZFUNC] = D3DCMP_LESSEQUAL;
    rs[D3DRS_ALPHAFUNC] = D3DCMP_ALWAYS;
    // Float states go in as bit patterns, to be read back with DwToF.
    rs[D3DRS_FOGSTART] = FToDw(0.0f);
    rs[D3DRS_FOGEND] = FToDw(1.0f);
    rs[D3DRS_FOGDENSITY] = FToDw(1.0f);
    rs[D3DRS_TEXTUREFACTOR] = 0xffffffff;
    rs[D3DRS_CLIPPING] = TRUE;
    rs[D3DRS_LIGHTING] = TRUE;
    rs[D3DRS_COLORVERTEX] = TRUE;
    rs[D3DRS_LOCALVIEWER] = TRUE;
    rs[D3DRS_DIFFUSEMATERIALSOURCE] = D3DMCS_COLOR1;
    rs[D3DRS_SPECULARMATERIALSOURCE] = D3DMCS_COLOR2;
    rs[D3DRS_AMBIENTMATERIALSOURCE] = D3DMCS_MATERIAL;
    rs[D3DRS_EMISSIVEMATERIALSOURCE] = D3DMCS_MATERIAL;
    rs[D3DRS_COLORWRITEENABLE] = 0xf;
    std::memset(tss, 0, sizeof tss);
    for (int s = 0; s < 8; ++s) {
        // Only stage 0 is active at first; ApplyStages stops at the first stage whose colour
        // operation is DISABLE.
        tss[s][D3DTSS_COLOROP] = s == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE;
        tss[s][D3DTSS_COLORARG1] = D3DTA_TEXTURE;
        tss[s][D3DTSS_COLORARG2] = D3DTA_CURRENT;
        tss[s][D3DTSS_ALPHAOP] = s == 0 ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE;
        tss[s][D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
        tss[s][D3DTSS_ALPHAARG2] = D3DTA_CURRENT;
        tss[s][D3DTSS_TEXCOORDINDEX] = (DWORD)s;
        tss[s][D3DTSS_ADDRESSU] = tss[s][D3DTSS_ADDRESSV] = tss[s][D3DTSS_ADDRESSW] = D3DTADDRESS_WRAP;
        tss[s][D3DTSS_MAGFILTER] = tss[s][D3DTSS_MINFILTER] = D3DTEXF_POINT;
        tss[s][D3DTSS_MIPFILTER] = D3DTEXF_NONE;
        tss[s][D3DTSS_MAXANISOTROPY] = 1;
        Identity(texm[s]);
        dirtyStage[s] = true;
    }
    Identity(world);
    Identity(view);
    Identity(proj);
    std::memset(&material, 0, sizeof material);
    std::memset(lights, 0, sizeof lights);
    for (int i = 0; i < 8; ++i)
        lightSet[i] = lightOn[i] = false;
    fvf = 0;
    vp = {0, 0, targetW, targetH, 0.0f, 1.0f};
    dirtyTransforms = dirtyLights = dirtyMaterial = dirtyRS = true;
    // Matches neither 0 nor 1, so the next SetupDraw sees a change of vertex kind and sends the
    // stages and transforms again.
    lastRhw = -1;
    lastMatFvf = 0xffffffff;
}

void Device::UnbindAll()
{
    // The slot is emptied before the count is dropped, so that the device keeps no pointer to an
    // object that this may free.
    for (int s = 0; s < 8; ++s) {
        TextureBase* t = textures[s];
        textures[s] = nullptr;
        if (t)
            t->counts.Unbind();
    }
    if (VertexBuffer* v = stream) {
        stream = nullptr;
        v->counts.Unbind();
    }
    if (IndexBuffer* i = indices) {
        indices = nullptr;
        i->counts.Unbind();
    }
    // The device's own buffers become current first, and only then are the old ones released, for
    // the same reason as with the textures.
    Surface* t = target;
    Surface* d = depth;
    target = backBuffer.get();
    depth = pp.EnableAutoDepthStencil ? autoDepth.get() : nullptr;
    auto unbindSurface = [](Surface* s) {
        if (!s)
            return;
        // A texture level has no count of its own; the texture that owns it is what was bound.
        if (s->kind == SurfaceKind::TextureLevel)
            s->owner->counts.Unbind();
        else if (s->counts)
            s->counts->Unbind();
    };
    // The device's own back buffer and depth buffer were made current without a Bind, so they get
    // no Unbind when they are still the ones in use.
    if (t != target)
        unbindSurface(t);
    if (d != depth)
        unbindSurface(d);
}

// GL drops the bindings of a deleted texture and may give its name to the next one. A zero in
// unitTarget makes ApplyStages bind again, even for a stage whose settings haven't changed.
void Device::TextureDestroyed(TextureBase* t)
{
    for (auto& s : textures)
        if (s == t)
            s = nullptr;
    for (auto& u : unitTarget)
        u = 0;
    activeUnit = -1;
    for (int s = 0; s < 8; ++s)
        dirtyStage[s] = true;
}

GLuint Device::ScratchFbo()
{
    return scratchFbo;
}

// Attaches target and depth to the one framebuffer object used for drawing, then throws away what
// we assumed about GL's state. Present and ResyncGL also use it to get back from the window's
// framebuffer or from other code. It leaves vp alone, so a caller that changes the target sets the
// viewport itself.
void Device::RebindTarget()
{
    MakeCurrent();
    gl.BindFramebuffer(GL_FRAMEBUFFER, fbo);
    if (target->kind == SurfaceKind::BackBuffer) {
        gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target->colorTex, 0);
    } else {
        TextureBase* t = target->owner;
        // The six cube face constants are consecutive, so the face number can be added to the
        // first.
        const GLenum tt = t->cube ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + target->face : GL_TEXTURE_2D;
        gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, tt, t->tex, target->level);
    }
    const GLuint rb = depth ? depth->renderbuffer : 0;
    // A buffer without stencil bits must not be attached as stencil: the framebuffer would be
    // incomplete and draw nothing.
    const bool stencil = depth && DepthInternal(depth->format) == GL_DEPTH24_STENCIL8;
    gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, rb);
    gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, stencil ? rb : 0);
    targetW = target->width;
    targetH = target->height;
    // Texture edits bind on whatever unit is active: forget what we bound.
    for (auto& u : unitTarget)
        u = 0;
    activeUnit = -1;
    for (int s = 0; s < 8; ++s)
        dirtyStage[s] = true;
    // The depth test depends on whether a depth buffer is attached, so the render states go out
    // again with a new target.
    dirtyRS = true;
    // Also brings the GL viewport back, which Present may have set to the window's size.
    dirtyTransforms = true;
}

void Device::OnEvent(const SDL_Event* ev, void* user)
{
    Device* d = (Device*)user;
    // The listener sees the events of every window; only those of this device's own window count.
    if (ev->type != SDL_WINDOWEVENT || ev->window.windowID != SDL_GetWindowID(d->win))
        return;
    switch (ev->window.event) {
    case SDL_WINDOWEVENT_FOCUS_LOST: d->focused = false; break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:  // a window with focus is not minimised
    case SDL_WINDOWEVENT_EXPOSED:
        // Exposure shows that the window is visible but not that it has focus, so it clears only
        // the minimised flag.
        d->focused = d->focused || ev->window.event == SDL_WINDOWEVENT_FOCUS_GAINED;
        d->minimised = false;
        break;
    case SDL_WINDOWEVENT_MINIMIZED: d->minimised = true; break;
    case SDL_WINDOWEVENT_RESTORED:
    case SDL_WINDOWEVENT_MAXIMIZED:
    case SDL_WINDOWEVENT_SHOWN: d->minimised = false; break;
    default: return;
    }
    // Only a full-screen device loses the display to other programs.
    if (!d->pp.Windowed && (!d->focused || d->minimised) && d->state == State::Ok)
        d->state = State::Lost;
}

// For use after other code has drawn with this context. Each cached belief about GL is dropped, so
// the next draw sends its state in full. The other code may have left different samplers bound, so
// ours are put back on their units.
void Device::ResyncGL()
{
    MakeCurrent();
    for (int i = 0; i < 8; ++i) {
        samplerCache[i] = SamplerCache();
        if (samplers[i])
            gl.BindSampler(i, samplers[i]);
    }
    enabledUnits = 8;  // disable whatever units the other code enabled
    // Makes SetPointers send each array's state once, whatever our bits say.
    clientArraysKnown = false;
    fixedCoord = 0;
    dirtyLights = dirtyMaterial = true;
    lastRhw = -1;
    lastMatFvf = 0xffffffff;
    RebindTarget();
}

void Device::ForceLost()
{
    // Holds the device in the lost state even while its window has focus. After EndForcedLoss the
    // next TestCooperativeLevel moves it on to NotReset.
    forcedLoss = true;
    state = State::Lost;
}

void Device::EndForcedLoss()
{
    forcedLoss = false;
}

// More than a query: this is where a lost device moves to NotReset, once the window has focus
// again and isn't minimised. From there only a successful Reset leads to Ok, so the caller has to
// poll and then reset.
HRESULT Device::TestCooperativeLevel()
{
    if (state == State::Lost) {
        if (forcedLoss || (!pp.Windowed && (!focused || minimised)))
            return D3DERR_DEVICELOST;
        state = State::NotReset;
    }
    return state == State::NotReset ? D3DERR_DEVICENOTRESET : D3D_OK;
}

UINT Device::GetAvailableTextureMem()
{
    const long long budget = 512ll << 20;
    // Clamped at zero because a negative rest would turn into a huge unsigned number: with 600 MB
    // in use the answer is 0.
    return (UINT)std::max(0ll, budget - textureBytes);
}

HRESULT Device::GetDirect3D(IDirect3D8** pp8)
{
    if (!pp8)
        return D3DERR_INVALIDCALL;
    d3d->AddRef();
    *pp8 = d3d;
    return D3D_OK;
}

HRESULT Device::GetDeviceCaps(D3DCAPS8* caps)
{
    if (!caps)
        return D3DERR_INVALIDCALL;
    FillCaps(caps);
    return D3D_OK;
}

HRESULT Device::GetDisplayMode(D3DDISPLAYMODE* m)
{
    if (!m)
        return D3DERR_INVALIDCALL;
    // In a window the desktop's mode is what is shown; in full screen it is the back buffer's.
    if (pp.Windowed)
        return d3d->GetAdapterDisplayMode(0, m);
    *m = {pp.BackBufferWidth, pp.BackBufferHeight, pp.FullScreen_RefreshRateInHz, pp.BackBufferFormat};
    return D3D_OK;
}

HRESULT Device::Reset(D3DPRESENT_PARAMETERS* p)
{
    if (!p)
        return D3DERR_INVALIDCALL;
    // This call also moves a lost device on when its window is back, so Reset works without a
    // separate poll before it.
    if (TestCooperativeLevel() == D3DERR_DEVICELOST)
        return D3DERR_DEVICELOST;
    MakeCurrent();
    // The device's own bindings could keep default-pool objects alive, so they are dropped before
    // the survivors are counted.
    UnbindAll();
    if (defaultPoolAlive > 0) {
        // Direct3D refuses while render targets or depth surfaces live.
        state = State::NotReset;
        return D3DERR_INVALIDCALL;
    }
    ApplyPresentParams(*p, false);
    *p = pp;
    SetDefaults();
    // A copy, because SetGammaRamp writes the member while it reads its argument.
    const D3DGAMMARAMP ramp = gamma;
    SetGammaRamp(0, &ramp);  // the ramp stays; full screen may move it to the display
    // Set last, so the device draws again only when its buffers, state and ramp are all in place.
    state = State::Ok;
    return D3D_OK;
}

// ---------------------------------------------------------------- present

void Device::DrawGamma()
{
    // The program is built at the first frame that needs it. Present has already bound the
    // window's framebuffer and set the viewport.
    if (!gammaProg) {
        if (!gl.CreateShader)
            return;
        auto compile = [](GLenum type, const char* src) {
            GLuint s = gl.CreateShader(type);
            gl.ShaderSource(s, 1, &src, nullptr);
            gl.CompileShader(s);
            return s;
        };
        const GLuint vs = compile(GL_VERTEX_SHADER, kGammaVS), fs = compile(GL_FRAGMENT_SHADER, kGammaFS);
        gammaProg = gl.CreateProgram();
        gl.AttachShader(gammaProg, vs);
        gl.AttachShader(gammaProg, fs);
        gl.LinkProgram(gammaProg);
        // A linked program keeps its attached shaders, so our own hold on them can go at once.
        gl.DeleteShader(vs);
        gl.DeleteShader(fs);
        GLint ok = 0;
        gl.GetProgramiv(gammaProg, GL_LINK_STATUS, &ok);
        if (!ok) {
            gl.DeleteProgram(gammaProg);
            gammaProg = 0;
            // Clearing the entry point makes Present choose the plain blit from the next frame on
            // and stops the build from being tried again each frame.
            gl.CreateShader = nullptr;
            return;
        }
        glGenTextures(1, &gammaTex);
    }
    // The stages' sampler objects must not filter the frame or the ramp.
    if (gl.BindSampler) {
        gl.BindSampler(0, 0);
        gl.BindSampler(1, 0);
    }
    gl.ActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, gammaTex);
    if (gammaRampDirty) {
        uint16_t ramp[256 * 3];
        for (int i = 0; i < 256; ++i) {
            ramp[3 * i] = gamma.red[i];
            ramp[3 * i + 1] = gamma.green[i];
            ramp[3 * i + 2] = gamma.blue[i];
        }
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        // Sixteen bits per channel keep the ramp's full precision until the final write to the
        // window.
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB16, 256, 1, 0, GL_RGB, GL_UNSIGNED_SHORT, ramp);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
        gammaRampDirty = false;
    }
    gl.ActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, backBuffer->colorTex);
    gl.UseProgram(gammaProg);
    gl.Uniform1i(gl.GetUniformLocation(gammaProg, "scene"), 0);
    gl.Uniform1i(gl.GetUniformLocation(gammaProg, "ramp"), 1);
    // None of this is put back here. Present calls RebindTarget afterwards, which marks the render
    // states dirty, and SetupDraw decides fog and lighting anew at each draw.
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_ALPHA_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_FOG);
    glDisable(GL_LIGHTING);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    // Rows are stored top first: t = 0 goes to the top of the window.
    glBegin(GL_TRIANGLE_STRIP);
    // The lower left corner takes t = 1, which is the last stored row and so the bottom of the
    // picture.
    glTexCoord2f(0, 1); glVertex2f(-1, -1);
    glTexCoord2f(1, 1); glVertex2f(1, -1);
    glTexCoord2f(0, 0); glVertex2f(-1, 1);
    glTexCoord2f(1, 0); glVertex2f(1, 1);
    glEnd();
    gl.UseProgram(0);
    if (gl.BindSampler) {
        gl.BindSampler(0, samplers[0]);
        gl.BindSampler(1, samplers[1]);
    }
}

HRESULT Device::Present(const RECT*, const RECT*, HWND, const void*)
{
    // A device waiting for its Reset also reports a loss here; TestCooperativeLevel tells the two
    // apart.
    if (state != State::Ok)
        return D3DERR_DEVICELOST;
    MakeCurrent();
    int ww = 0, wh = 0;
    SDL_GL_GetDrawableSize(win, &ww, &wh);
    // A window without a drawable area still needs positive sizes for the viewport, the blit and
    // the capture buffer.
    if (ww <= 0 || wh <= 0) {
        ww = (int)pp.BackBufferWidth;
        wh = (int)pp.BackBufferHeight;
    }
    // A scissor left on would cut the frame, and a colour mask would drop channels from the gamma
    // pass.
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    const UINT bw = backBuffer->width, bh = backBuffer->height;
    // The shader pass is taken only when the ramp changes something and the display isn't applying
    // it already. Otherwise a plain blit is enough.
    if (gammaActive && !sdlGamma && gl.CreateShader) {
        gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
        glViewport(0, 0, ww, wh);
        DrawGamma();
    } else {
        gl.BindFramebuffer(GL_READ_FRAMEBUFFER, scratchFbo);
        gl.FramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, backBuffer->colorTex, 0);
        gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        static PFNGLBLITFRAMEBUFFERPROC blit =
            (PFNGLBLITFRAMEBUFFERPROC)SDL_GL_GetProcAddress("glBlitFramebuffer");
        // The destination's y runs from wh down to 0, which turns the top-first rows upright.
        // Equal sizes copy exactly; a different window size is scaled with linear filtering.
        if (blit)
            blit(0, 0, (GLint)bw, (GLint)bh, 0, wh, ww, 0, GL_COLOR_BUFFER_BIT,
                 ((int)bw == ww && (int)bh == wh) ? GL_NEAREST : GL_LINEAR);
        gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
    }
    // Must come before the swap, after which the window's back buffer has undefined contents.
    if (captureFrames) {
        lastFrameW = (UINT)ww;
        lastFrameH = (UINT)wh;
        std::vector<uint8_t> rows((size_t)ww * wh * 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadBuffer(GL_BACK);
        glReadPixels(0, 0, ww, wh, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
        lastFrame.resize(rows.size());
        // GL returns the bottom row first. With 600 rows, row 0 of the frame comes from row 599 of
        // what was read.
        for (int y = 0; y < wh; ++y)
            std::memcpy(&lastFrame[(size_t)y * ww * 4], &rows[(size_t)(wh - 1 - y) * ww * 4], (size_t)ww * 4);
    }
    SDL_GL_SwapWindow(win);
    RebindTarget();
    clientArraysKnown = false;  // the gamma pass drew with its own coordinates
    fixedCoord = 0;
    // Sends the lighting state in full at the next lit draw.
    dirtyLights = dirtyMaterial = true;
    lastRhw = -1;
    return D3D_OK;
}

bool Device::ReadFrame(std::vector<uint8_t>& rgba, UINT& w, UINT& h)
{
    if (captureFrames && !lastFrame.empty()) {
        rgba = lastFrame;
        w = lastFrameW;
        h = lastFrameH;
        return true;
    }
    // Not captured: the back buffer as Present shows it.
    std::vector<uint8_t> bgra;
    const D3DFORMAT saved = backBuffer->format;
    // For the length of this read the buffer passes as a 32-bit format, so that four bytes per
    // pixel come back whatever its real format. The real one is restored before the result is
    // tested, so a failed read can't leave the wrong one behind.
    backBuffer->format = D3DFMT_A8R8G8B8;
    const bool ok = backBuffer->Read(bgra);
    backBuffer->format = saved;
    if (!ok)
        return false;
    w = backBuffer->width;
    h = backBuffer->height;
    rgba.resize(bgra.size());
    // The same test as in Present. A ramp that the display applies isn't part of the pixels and is
    // left out here too.
    const bool ramp = gammaActive && !sdlGamma;
    for (size_t i = 0; i + 3 < bgra.size(); i += 4) {
        uint8_t r = bgra[i + 2], g = bgra[i + 1], b = bgra[i];
        if (ramp) {
            // Ramp entries have 16 bits; the high byte is the 8-bit result, so 0x80FF gives 0x80.
            r = (uint8_t)(gamma.red[r] >> 8);
            g = (uint8_t)(gamma.green[g] >> 8);
            b = (uint8_t)(gamma.blue[b] >> 8);
        }
        rgba[i] = r;
        rgba[i + 1] = g;
        rgba[i + 2] = b;
        rgba[i + 3] = 255;
    }
    return true;
}

HRESULT Device::GetBackBuffer(UINT n, D3DBACKBUFFER_TYPE, IDirect3DSurface8** out)
{
    if (!out || n != 0)
        return D3DERR_INVALIDCALL;
    *out = backBuffer.get();
    // The device owns this surface outright, so the caller's reference is counted on the device.
    AddRef();
    return D3D_OK;
}

void Device::SetGammaRamp(DWORD, const D3DGAMMARAMP* r)
{
    if (!r)
        return;
    gamma = *r;
    gammaRampDirty = true;
    gammaActive = false;
    // Only the high bytes are compared, since that is all an 8-bit picture shows: an entry 5 of
    // 0x05FF still counts as neutral. A neutral ramp lets Present take the cheaper blit.
    for (int i = 0; i < 256; ++i)
        if (gamma.red[i] >> 8 != i || gamma.green[i] >> 8 != i || gamma.blue[i] >> 8 != i)
            gammaActive = true;
    // The display's own ramp only in full screen (it would change the
    // whole desktop otherwise); elsewhere Present applies it.
    const bool wantDisplay = !pp.Windowed && !Win32_IsHeadless();
    // On leaving full screen the display would keep our old ramp, so it is made neutral first.
    if (sdlGamma && !wantDisplay) {
        Uint16 id[256];
        for (int i = 0; i < 256; ++i)
            id[i] = (Uint16)(i * 257);
        SDL_SetWindowGammaRamp(win, id, id, id);
    }
    // When SDL can't set the display's ramp, sdlGamma stays false and Present applies the ramp
    // itself.
    sdlGamma = wantDisplay && SDL_SetWindowGammaRamp(win, gamma.red, gamma.green, gamma.blue) == 0;
}

void Device::GetGammaRamp(D3DGAMMARAMP* r)
{
    if (r)
        *r = gamma;
}

// ---------------------------------------------------------------- creation

HRESULT Device::CreateTexture(UINT w, UINT h, UINT levels, DWORD usage, D3DFORMAT f, D3DPOOL pool,
                              IDirect3DTexture8** out)
{
    if (!out)
        return D3DERR_INVALIDCALL;
    *out = nullptr;
    if (w == 0 || h == 0 || w > (UINT)gl.maxTextureSize || h > (UINT)gl.maxTextureSize ||
        !TextureFormatSupported(f))
        return D3DERR_INVALIDCALL;
    // Render targets must be in the default pool, as Direct3D demands, and GL can't render into a
    // compressed format.
    if ((usage & D3DUSAGE_RENDERTARGET) && (pool != D3DPOOL_DEFAULT || GetFormatInfo(f).compressed))
        return D3DERR_INVALIDCALL;
    const UINT full = FullChainLevels(w, h);
    // Both 0 and a count beyond the last 1x1 level mean the full chain; a 256x64 texture has 9
    // levels.
    if (levels == 0 || levels > full)
        levels = full;
    // Added up over all levels and checked against the budget before the object exists, so a
    // refusal leaves nothing to clean up.
    size_t bytes = 0;
    for (UINT l = 0; l < levels; ++l)
        bytes += LevelSize(f, LevelDim(w, l), LevelDim(h, l));
    if ((long long)bytes > (long long)GetAvailableTextureMem())
        return D3DERR_OUTOFVIDEOMEMORY;
    // Only the two usage bits that are handled are passed on; others are dropped without an error.
    Texture* t = new Texture(this, w, h, levels, usage & (D3DUSAGE_RENDERTARGET | D3DUSAGE_DYNAMIC), f, pool);
    if (!t->Create()) {
        t->Release();
        return D3DERR_OUTOFVIDEOMEMORY;
    }
    *out = t;
    return D3D_OK;
}

HRESULT Device::CreateCubeTexture(UINT edge, UINT levels, DWORD usage, D3DFORMAT f, D3DPOOL pool,
                                  IDirect3DCubeTexture8** out)
{
    if (!out)
        return D3DERR_INVALIDCALL;
    *out = nullptr;
    if (edge == 0 || edge > (UINT)gl.maxTextureSize || !TextureFormatSupported(f))
        return D3DERR_INVALIDCALL;
    if ((usage & D3DUSAGE_RENDERTARGET) && (pool != D3DPOOL_DEFAULT || GetFormatInfo(f).compressed))
        return D3DERR_INVALIDCALL;
    const UINT full = FullChainLevels(edge, edge);
    if (levels == 0 || levels > full)
        levels = full;
    size_t bytes = 0;
    // Each level exists once per face, hence the factor of 6.
    for (UINT l = 0; l < levels; ++l)
        bytes += 6 * LevelSize(f, LevelDim(edge, l), LevelDim(edge, l));
    if ((long long)bytes > (long long)GetAvailableTextureMem())
        return D3DERR_OUTOFVIDEOMEMORY;
    CubeTexture* t = new CubeTexture(this, edge, levels, usage & (D3DUSAGE_RENDERTARGET | D3DUSAGE_DYNAMIC), f, pool);
    if (!t->Create()) {
        t->Release();
        return D3DERR_OUTOFVIDEOMEMORY;
    }
    *out = t;
    return D3D_OK;
}

HRESULT Device::CreateVertexBuffer(UINT len, DWORD usage, DWORD f, D3DPOOL pool, IDirect3DVertexBuffer8** out)
{
    if (!out)
        return D3DERR_INVALIDCALL;
    *out = nullptr;
    // Lengths run from 1 byte to 256 MB; the cap keeps a nonsensical length from becoming a giant
    // allocation.
    if (len == 0 || len > (256u << 20))
        return D3DERR_INVALIDCALL;
    *out = new VertexBuffer(this, len, usage, f, pool);
    return D3D_OK;
}

HRESULT Device::CreateIndexBuffer(UINT len, DWORD usage, D3DFORMAT f, D3DPOOL pool, IDirect3DIndexBuffer8** out)
{
    if (!out)
        return D3DERR_INVALIDCALL;
    *out = nullptr;
    // Only 16-bit indices are taken, because DrawCommon reads the buffer as uint16_t and draws
    // with GL_UNSIGNED_SHORT.
    if (len == 0 || len > (256u << 20) || f != D3DFMT_INDEX16)
        return D3DERR_INVALIDCALL;
    *out = new IndexBuffer(this, len, usage, f, pool);
    return D3D_OK;
}

HRESULT Device::CreateDepthStencilSurface(UINT w, UINT h, D3DFORMAT f, D3DMULTISAMPLE_TYPE, IDirect3DSurface8** out)
{
    if (!out)
        return D3DERR_INVALIDCALL;
    *out = nullptr;
    if (w == 0 || h == 0 || w > (UINT)gl.maxTextureSize || h > (UINT)gl.maxTextureSize || !IsDepthFormat(f))
        return D3DERR_INVALIDCALL;
    MakeCurrent();
    Surface* s = new Surface(this, SurfaceKind::Depth, w, h, f);
    // Errors left over from earlier calls are drained, so that the check below speaks only of this
    // allocation.
    while (glGetError() != GL_NO_ERROR) {
    }
    gl.GenRenderbuffers(1, &s->renderbuffer);
    gl.BindRenderbuffer(GL_RENDERBUFFER, s->renderbuffer);
    gl.RenderbufferStorage(GL_RENDERBUFFER, DepthInternal(f), w, h);
    if (glGetError() != GL_NO_ERROR) {
        s->Release();
        return D3DERR_OUTOFVIDEOMEMORY;
    }
    *out = s;
    return D3D_OK;
}

HRESULT Device::CreateImageSurface(UINT w, UINT h, D3DFORMAT f, IDirect3DSurface8** out)
{
    if (!out)
        return D3DERR_INVALIDCALL;
    *out = nullptr;
    const FormatInfo fi = GetFormatInfo(f);
    if (w == 0 || h == 0 || w > 16384 || h > 16384 || !fi.known || fi.depth)
        return D3DERR_INVALIDCALL;
    Surface* s = new Surface(this, SurfaceKind::Image, w, h, f);
    // This kind of surface gets only zeroed memory and no GL object, which is why the context
    // isn't needed here.
    s->cpu.assign(LevelSize(f, w, h), 0);
    *out = s;
    return D3D_OK;
}

// Works on memory copies: the source is read whole, the destination is patched or replaced, then
// written back whole. Because the write comes last, a bad rectangle anywhere in the list leaves
// the destination unchanged, even when earlier rectangles were valid.
HRESULT Device::CopyRects(IDirect3DSurface8* src, const RECT* rects, UINT n, IDirect3DSurface8* dst,
                          const POINT* points)
{
    Surface* s = static_cast<Surface*>(src);
    Surface* d = static_cast<Surface*>(dst);
    if (!s || !d || s == d)
        return D3DERR_INVALIDCALL;
    const FormatInfo fi = GetFormatInfo(s->format);
    if (!fi.known || fi.depth || GetFormatInfo(d->format).depth)
        return D3DERR_INVALIDCALL;
    std::vector<uint8_t> a, b;
    if (!s->Read(a))
        return D3DERR_INVALIDCALL;
    // Nothing is converted here, so the layouts must match. The two 32-bit formats differ only in
    // what their top byte means and may be mixed.
    if (!(s->format == d->format ||
          ((s->format == D3DFMT_X8R8G8B8 || s->format == D3DFMT_A8R8G8B8) &&
           (d->format == D3DFMT_X8R8G8B8 || d->format == D3DFMT_A8R8G8B8))))
        return D3DERR_INVALIDCALL;
    const RECT whole = {0, 0, (LONG)s->width, (LONG)s->height};
    if (!rects) {
        n = 1;
        rects = &whole;
    }
    const bool wholeCopy = n == 1 && rects[0].left == 0 && rects[0].top == 0 && rects[0].right == (LONG)s->width &&
                           rects[0].bottom == (LONG)s->height && (!points || (points[0].x == 0 && points[0].y == 0)) &&
                           s->width == d->width && s->height == d->height;
    // When everything is replaced, the destination needn't be read first. This is also the only
    // way through for compressed formats, whose blocks can't be addressed pixel by pixel.
    if (wholeCopy) {
        b.swap(a);
    } else {
        if (fi.compressed || !d->Read(b))
            return D3DERR_INVALIDCALL;
        const size_t sp = RowPitch(s->format, s->width), dp = RowPitch(d->format, d->width);
        for (UINT i = 0; i < n; ++i) {
            const RECT& r = rects[i];
            // Without destination points each rectangle lands at its own source position.
            const LONG dx = points ? points[i].x : r.left, dy = points ? points[i].y : r.top;
            if (r.left < 0 || r.top < 0 || r.right > (LONG)s->width || r.bottom > (LONG)s->height ||
                r.left >= r.right || r.top >= r.bottom || dx < 0 || dy < 0 ||
                dx + (r.right - r.left) > (LONG)d->width || dy + (r.bottom - r.top) > (LONG)d->height)
                return D3DERR_INVALIDCALL;
            for (LONG y = r.top; y < r.bottom; ++y)
                std::memcpy(&b[(size_t)(dy + y - r.top) * dp + (size_t)dx * fi.bytes],
                            &a[(size_t)y * sp + (size_t)r.left * fi.bytes], (size_t)(r.right - r.left) * fi.bytes);
        }
    }
    // The top byte of an X8 pixel means nothing to its users; filling it with 255 keeps the
    // source's alpha from showing through later. It is byte 3 of each pixel, as blue comes first
    // in memory.
    if (d->format == D3DFMT_X8R8G8B8 && s->format == D3DFMT_A8R8G8B8)
        for (size_t i = 3; i < b.size(); i += 4)
            b[i] = 255;
    return d->Write(b) ? D3D_OK : D3DERR_INVALIDCALL;
}

// ---------------------------------------------------------------- targets

HRESULT Device::SetRenderTarget(IDirect3DSurface8* rt, IDirect3DSurface8* ds)
{
    // A null target keeps the current one, while a null depth surface means drawing without depth.
    Surface* t = rt ? static_cast<Surface*>(rt) : target;
    Surface* d = static_cast<Surface*>(ds);
    if (!t->IsRenderTarget())
        return D3DERR_INVALIDCALL;
    if (d && (d->kind != SurfaceKind::Depth && d->kind != SurfaceKind::AutoDepth))
        return D3DERR_INVALIDCALL;
    if (d && d->kind == SurfaceKind::AutoDepth && !pp.EnableAutoDepthStencil)
        return D3DERR_INVALIDCALL;  // held from before a Reset that dropped it
    // The depth buffer may be larger than the target but not smaller in either direction.
    if (d && (d->width < t->width || d->height < t->height))
        return D3DERR_INVALIDCALL;
    auto bind = [](Surface* s, bool on) {
        if (!s)
            return;
        Counted* c = s->kind == SurfaceKind::TextureLevel ? &s->owner->counts : s->counts.get();
        if (!c)
            return;
        if (on)
            c->Bind();
        else
            c->Unbind();
    };
    Surface* oldT = target;
    Surface* oldD = depth;
    // The new surfaces are bound before the old ones are let go. If the same surface is set again,
    // its count then can't drop to zero in between.
    bind(t, true);
    bind(d, true);
    target = t;
    depth = d;
    bind(oldT, false);
    bind(oldD, false);
    RebindTarget();
    // Direct3D resets the viewport to the whole of a new target. RebindTarget has already marked
    // the transforms dirty, so this reaches GL at the next draw.
    vp = {0, 0, target->width, target->height, 0.0f, 1.0f};
    return D3D_OK;
}

HRESULT Device::GetRenderTarget(IDirect3DSurface8** out)
{
    if (!out)
        return D3DERR_INVALIDCALL;
    *out = target;
    target->AddRef();
    return D3D_OK;
}

HRESULT Device::GetDepthStencilSurface(IDirect3DSurface8** out)
{
    if (!out)
        return D3DERR_INVALIDCALL;
    *out = depth;
    if (!depth)
        return D3DERR_NOTFOUND;
    depth->AddRef();
    return D3D_OK;
}

HRESULT Device::BeginScene()
{
    // Only checks that the calls come in pairs; drawing doesn't look at inScene.
    if (inScene)
        return D3DERR_INVALIDCALL;
    inScene = true;
    return D3D_OK;
}

HRESULT Device::EndScene()
{
    if (!inScene)
        return D3DERR_INVALIDCALL;
    inScene = false;
    return D3D_OK;
}

// Y isn't flipped: targets store their top row first, so Direct3D's distance from the top is
// already GL's distance from row 0.
void Device::GLViewport()
{
    glViewport((GLint)vp.X, (GLint)vp.Y, (GLsizei)vp.Width, (GLsizei)vp.Height);
    glDepthRange(vp.MinZ, vp.MaxZ);
}

HRESULT Device::Clear(DWORD n, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil)
{
    // A lost device reports success, as the draw calls do, so the game can go on until it checks
    // the device's state.
    if (state != State::Ok)
        return D3D_OK;
    MakeCurrent();
    GLbitfield bits = 0;
    if (flags & D3DCLEAR_TARGET) {
        float c[4];
        ColorOf(color, c);
        glClearColor(c[0], c[1], c[2], c[3]);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);  // Clear ignores the write masks
        bits |= GL_COLOR_BUFFER_BIT;
    }
    if ((flags & D3DCLEAR_ZBUFFER) && depth) {
        glClearDepth(std::clamp(z, 0.0f, 1.0f));
        glDepthMask(GL_TRUE);  // Clear ignores ZWRITEENABLE
        bits |= GL_DEPTH_BUFFER_BIT;
    }
    // The stencil part is skipped without an error when the depth buffer has no stencil bits.
    if ((flags & D3DCLEAR_STENCIL) && depth && DepthInternal(depth->format) == GL_DEPTH24_STENCIL8) {
        glClearStencil((GLint)stencil);
        glStencilMask(0xffffffff);
        bits |= GL_STENCIL_BUFFER_BIT;
    }
    if (!bits)
        return D3D_OK;
    // Clear covers the viewport, or the given rectangles inside it.
    glEnable(GL_SCISSOR_TEST);
    const LONG vx0 = (LONG)vp.X, vy0 = (LONG)vp.Y, vx1 = (LONG)(vp.X + vp.Width), vy1 = (LONG)(vp.Y + vp.Height);
    if (!rects || n == 0) {
        glScissor(vx0, vy0, vx1 - vx0, vy1 - vy0);
        glClear(bits);
    } else {
        for (DWORD i = 0; i < n; ++i) {
            // Rectangles are cut to the viewport: with a viewport from 0 to 640, one from 600 to
            // 700 clears 600 to 640. One that lies wholly outside is skipped, as its width or
            // height would be negative.
            const LONG x0 = std::max(rects[i].x1, vx0), y0 = std::max(rects[i].y1, vy0);
            const LONG x1 = std::min(rects[i].x2, vx1), y1 = std::min(rects[i].y2, vy1);
            if (x0 >= x1 || y0 >= y1)
                continue;
            glScissor(x0, y0, x1 - x0, y1 - y0);
            glClear(bits);
        }
    }
    glDisable(GL_SCISSOR_TEST);
    // The colour and depth masks were opened for the clear; this makes the next draw restore the
    // ones in the render states.
    dirtyRS = true;
    return D3D_OK;
}

// ---------------------------------------------------------------- state

HRESULT Device::SetTransform(D3DTRANSFORMSTATETYPE s, const D3DMATRIX* m)
{
    if (!m)
        return D3DERR_INVALIDCALL;
    if (s == D3DTS_WORLD)
        world = *m;
    else if (s == D3DTS_VIEW) {
        view = *m;
        // GL turns light positions into eye space when they are set, so a new view makes the
        // stored ones wrong.
        dirtyLights = true;
    } else if (s == D3DTS_PROJECTION)
        proj = *m;
    else if (s >= D3DTS_TEXTURE0 && s <= D3DTS_TEXTURE7) {
        texm[s - D3DTS_TEXTURE0] = *m;
        // A texture matrix concerns its own stage only, so the early return leaves the other
        // transforms clean.
        dirtyStage[s - D3DTS_TEXTURE0] = true;
        return D3D_OK;
    } else
        return D3DERR_INVALIDCALL;
    dirtyTransforms = true;
    return D3D_OK;
}

HRESULT Device::GetTransform(D3DTRANSFORMSTATETYPE s, D3DMATRIX* m)
{
    if (!m)
        return D3DERR_INVALIDCALL;
    if (s == D3DTS_WORLD)
        *m = world;
    else if (s == D3DTS_VIEW)
        *m = view;
    else if (s == D3DTS_PROJECTION)
        *m = proj;
    else if (s >= D3DTS_TEXTURE0 && s <= D3DTS_TEXTURE7)
        *m = texm[s - D3DTS_TEXTURE0];
    else
        return D3DERR_INVALIDCALL;
    return D3D_OK;
}

HRESULT Device::SetViewport(const D3DVIEWPORT8* v)
{
    // The viewport has to lie wholly inside the current target; it is refused, not trimmed.
    if (!v || v->Width == 0 || v->Height == 0 || v->X + v->Width > targetW || v->Y + v->Height > targetH)
        return D3DERR_INVALIDCALL;
    vp = *v;
    dirtyTransforms = true;
    return D3D_OK;
}

HRESULT Device::GetViewport(D3DVIEWPORT8* v)
{
    if (!v)
        return D3DERR_INVALIDCALL;
    *v = vp;
    return D3D_OK;
}

HRESULT Device::SetMaterial(const D3DMATERIAL8* m)
{
    if (!m)
        return D3DERR_INVALIDCALL;
    material = *m;
    dirtyMaterial = true;
    return D3D_OK;
}

HRESULT Device::GetMaterial(D3DMATERIAL8* m)
{
    if (!m)
        return D3DERR_INVALIDCALL;
    *m = material;
    return D3D_OK;
}

HRESULT Device::SetLight(DWORD i, const D3DLIGHT8* l)
{
    if (!l || i >= 8 || l->Type < D3DLIGHT_POINT || l->Type > D3DLIGHT_DIRECTIONAL)
        return D3DERR_INVALIDCALL;
    lights[i] = *l;
    lightSet[i] = true;
    dirtyLights = true;
    return D3D_OK;
}

HRESULT Device::GetLight(DWORD i, D3DLIGHT8* l)
{
    if (!l || i >= 8 || !lightSet[i])
        return D3DERR_INVALIDCALL;
    *l = lights[i];
    return D3D_OK;
}

HRESULT Device::LightEnable(DWORD i, BOOL on)
{
    if (i >= 8)
        return D3DERR_INVALIDCALL;
    if (!lightSet[i]) {
        // Direct3D's default light: white, directional, pointing along +z.
        std::memset(&lights[i], 0, sizeof lights[i]);
        lights[i].Type = D3DLIGHT_DIRECTIONAL;
        lights[i].Diffuse = {1, 1, 1, 0};
        lights[i].Direction = {0, 0, 1};
        // Marks the slot as filled, so that GetLight can return it and a later enable doesn't
        // overwrite it.
        lightSet[i] = true;
    }
    lightOn[i] = on != 0;
    dirtyLights = true;
    return D3D_OK;
}

HRESULT Device::GetLightEnable(DWORD i, BOOL* on)
{
    if (!on || i >= 8)
        return D3DERR_INVALIDCALL;
    *on = lightOn[i];
    return D3D_OK;
}

HRESULT Device::SetRenderState(D3DRENDERSTATETYPE s, DWORD v)
{
    if ((DWORD)s >= 256)
        return D3DERR_INVALIDCALL;
    // Games set the same state over and over. Ignoring repeats here saves the whole block of GL
    // calls in ApplyRenderStates.
    if (rs[s] == v)
        return D3D_OK;
    rs[s] = v;
    switch (s) {
    // GL keeps this colour per texture unit, as the environment colour, so each stage has to send
    // it again.
    case D3DRS_TEXTUREFACTOR:
        for (auto& d : dirtyStage)
            d = true;
        break;
    // These states are read by ApplyMaterial rather than by ApplyRenderStates. A state added there
    // needs a case here, or changes to it won't reach GL until something else dirties the
    // material.
    case D3DRS_AMBIENT:
    case D3DRS_SPECULARENABLE:
    case D3DRS_COLORVERTEX:
    case D3DRS_DIFFUSEMATERIALSOURCE:
    case D3DRS_SPECULARMATERIALSOURCE:
    case D3DRS_AMBIENTMATERIALSOURCE:
    case D3DRS_EMISSIVEMATERIALSOURCE:
    case D3DRS_LOCALVIEWER:
        dirtyMaterial = true;
        break;
    default: break;
    }
    dirtyRS = true;
    return D3D_OK;
}

HRESULT Device::GetRenderState(D3DRENDERSTATETYPE s, DWORD* v)
{
    if (!v || (DWORD)s >= 256)
        return D3DERR_INVALIDCALL;
    *v = rs[s];
    return D3D_OK;
}

HRESULT Device::GetTexture(DWORD stage, IDirect3DBaseTexture8** out)
{
    if (!out || stage >= 8)
        return D3DERR_INVALIDCALL;
    *out = textures[stage] ? textures[stage]->Interface() : nullptr;
    // Counts the caller's reference, separate from the binding that the device itself holds.
    if (textures[stage])
        textures[stage]->counts.AddPublic();
    return D3D_OK;
}

HRESULT Device::SetTexture(DWORD stage, IDirect3DBaseTexture8* t)
{
    if (stage >= 8)
        return D3DERR_INVALIDCALL;
    TextureBase* nt = AsTextureBase(t);
    // An object that isn't one of our textures is refused, while a null pointer is valid and
    // empties the stage.
    if (t && !nt)
        return D3DERR_INVALIDCALL;
    TextureBase* old = textures[stage];
    if (old == nt)
        return D3D_OK;
    // Bound before the old texture is let go, so that the device holds the new one by the time
    // anything can be freed.
    if (nt)
        nt->counts.Bind();
    textures[stage] = nt;
    if (old)
        old->counts.Unbind();
    dirtyStage[stage] = true;
    return D3D_OK;
}

HRESULT Device::GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE t, DWORD* v)
{
    if (!v || stage >= 8 || (DWORD)t >= 32)
        return D3DERR_INVALIDCALL;
    *v = tss[stage][t];
    return D3D_OK;
}

HRESULT Device::SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE t, DWORD v)
{
    if (stage >= 8 || (DWORD)t >= 32)
        return D3DERR_INVALIDCALL;
    if (tss[stage][t] != v) {
        tss[stage][t] = v;
        // Sampler states are compared with the texture at each draw.
        if (t != D3DTSS_ADDRESSU && t != D3DTSS_ADDRESSV && t != D3DTSS_BORDERCOLOR && t != D3DTSS_MAGFILTER &&
            t != D3DTSS_MINFILTER && t != D3DTSS_MIPFILTER)
            dirtyStage[stage] = true;
    }
    return D3D_OK;
}

// The handle is used as an FVF code, which describes the vertex layout. The material depends on it
// because a vertex colour can replace material colours only when the layout has one.
HRESULT Device::SetVertexShader(DWORD h)
{
    if (fvf != h) {
        fvf = h;
        dirtyMaterial = true;
    }
    return D3D_OK;
}

HRESULT Device::GetVertexShader(DWORD* h)
{
    if (!h)
        return D3DERR_INVALIDCALL;
    *h = fvf;
    return D3D_OK;
}

HRESULT Device::SetStreamSource(UINT n, IDirect3DVertexBuffer8* vb, UINT stride)
{
    if (n != 0)
        return D3DERR_INVALIDCALL;
    VertexBuffer* v = static_cast<VertexBuffer*>(vb);
    // Setting the buffer that is already in place is allowed; binding first keeps its count above
    // zero meanwhile.
    if (v)
        v->counts.Bind();
    VertexBuffer* old = stream;
    stream = v;
    streamStride = stride;
    if (old)
        old->counts.Unbind();
    return D3D_OK;
}

HRESULT Device::GetStreamSource(UINT n, IDirect3DVertexBuffer8** out, UINT* stride)
{
    if (n != 0 || !out || !stride)
        return D3DERR_INVALIDCALL;
    *out = stream;
    *stride = streamStride;
    if (stream)
        stream->AddRef();
    return D3D_OK;
}

HRESULT Device::SetIndices(IDirect3DIndexBuffer8* ib, UINT base)
{
    IndexBuffer* i = static_cast<IndexBuffer*>(ib);
    if (i)
        i->counts.Bind();
    IndexBuffer* old = indices;
    indices = i;
    // Added to each index when drawing. DrawCommon does this by moving the vertex pointers, not by
    // changing the indices.
    baseVertex = base;
    if (old)
        old->counts.Unbind();
    return D3D_OK;
}

HRESULT Device::GetIndices(IDirect3DIndexBuffer8** out, UINT* base)
{
    if (!out || !base)
        return D3DERR_INVALIDCALL;
    *out = indices;
    *base = baseVertex;
    if (indices)
        indices->AddRef();
    return D3D_OK;
}

// ---------------------------------------------------------------- draw-time state

void Device::ApplyTransforms(bool rhw)
{
    GLViewport();
    D3DMATRIX p, mv;
    const float W = (float)vp.Width, H = (float)vp.Height;
    if (rhw) {
        // Pixel coordinates of the target straight to clip space.
        Identity(mv);
        std::memset(&p, 0, sizeof p);
        // Maps pixels onto -1..1 with the shift included. In a 640-wide viewport at X 0, x = 320
        // lands at window x 320.49, just short of the centre of pixel 320. The y scale is
        // positive, as row 0 is both Direct3D's top and the first stored row.
        p._11 = 2.0f / W;
        p._22 = 2.0f / H;
        p._33 = 2.0f;
        p._41 = (kPixelShift - (float)vp.X) * 2.0f / W - 1.0f;
        // Takes depth from Direct3D's 0..1 to GL's -1..1: 0 gives -1 and 1 gives 1.
        p._42 = (kPixelShift - (float)vp.Y) * 2.0f / H - 1.0f;
        p._43 = -1.0f;
        p._44 = 1.0f;
    } else {
        // World and view stay out of the projection matrix, because GL computes lighting, fog and
        // generated texture coordinates in the space that the modelview leads to.
        mv = Mul(world, view);
        // Clip space of Direct3D to GL's: rows flipped (we draw top row
        // first), depth 0..1 to -1..1, pixel centres moved.
        D3DMATRIX c;
        std::memset(&c, 0, sizeof c);
        c._11 = 1;
        c._22 = -1;
        c._33 = 2;
        // These entries are multiplied by w and so survive the perspective division as a constant
        // shift of 0.49 pixel at every depth.
        c._41 = 2.0f * kPixelShift / W;
        c._42 = 2.0f * kPixelShift / H;
        c._43 = -1;
        c._44 = 1;
        p = Mul(proj, c);
    }
    glMatrixMode(GL_PROJECTION);
    // No transpose is needed: Direct3D's rows for row vectors lie in memory just as GL's columns
    // for column vectors.
    glLoadMatrixf(&p._11);
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixf(&mv._11);
}

void Device::ApplyLights()
{
    glMatrixMode(GL_MODELVIEW);
    // GL transforms light positions and directions by the modelview of the moment. Direct3D gives
    // them in world space, so the view alone must be loaded.
    glLoadMatrixf(&view._11);
    for (int i = 0; i < 8; ++i) {
        const GLenum L = GL_LIGHT0 + i;
        if (!lightOn[i]) {
            glDisable(L);
            continue;
        }
        const D3DLIGHT8& l = lights[i];
        glEnable(L);
        glLightfv(L, GL_AMBIENT, &l.Ambient.r);
        glLightfv(L, GL_DIFFUSE, &l.Diffuse.r);
        glLightfv(L, GL_SPECULAR, &l.Specular.r);
        if (l.Type == D3DLIGHT_DIRECTIONAL) {
            // GL wants the direction towards the light, Direct3D stores the way the light travels;
            // hence the minus signs. The w of 0 marks a light at infinity.
            const float pos[4] = {-l.Direction.x, -l.Direction.y, -l.Direction.z, 0};
            glLightfv(L, GL_POSITION, pos);
            // The slot may still hold the cone and attenuation of an earlier point or spot light.
            glLightf(L, GL_SPOT_CUTOFF, 180);
            glLightf(L, GL_CONSTANT_ATTENUATION, 1);
            glLightf(L, GL_LINEAR_ATTENUATION, 0);
            glLightf(L, GL_QUADRATIC_ATTENUATION, 0);
        } else {
            const float pos[4] = {l.Position.x, l.Position.y, l.Position.z, 1};
            glLightfv(L, GL_POSITION, pos);
            glLightf(L, GL_CONSTANT_ATTENUATION, l.Attenuation0);
            glLightf(L, GL_LINEAR_ATTENUATION, l.Attenuation1);
            glLightf(L, GL_QUADRATIC_ATTENUATION, l.Attenuation2);
            if (l.Type == D3DLIGHT_SPOT) {
                glLightfv(L, GL_SPOT_DIRECTION, &l.Direction.x);
                // Phi is the full cone in radians, GL's cutoff half of it in degrees: a Phi of
                // 1.5708 gives 45. GL accepts 0 to 90, apart from the special 180 that means no
                // cone.
                glLightf(L, GL_SPOT_CUTOFF, std::clamp(l.Phi * 0.5f * 57.29578f, 0.0f, 90.0f));
                glLightf(L, GL_SPOT_EXPONENT, std::clamp(l.Falloff, 0.0f, 128.0f));
            } else {
                glLightf(L, GL_SPOT_CUTOFF, 180);
            }
        }
    }
    dirtyTransforms = true;  // the modelview now holds the view alone
}

void Device::ApplyMaterial()
{
    const Layout l = LayoutOf(fvf);
    float amb[4];
    // The scene's ambient colour comes from a render state and applies even with no light on.
    ColorOf(rs[D3DRS_AMBIENT], amb);
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, amb);
    // Without specular the viewer position and a second colour change
    // nothing; leaving them out keeps GL's vertex and fragment work down.
    const bool spec = rs[D3DRS_SPECULARENABLE] != 0;
    glLightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, spec && rs[D3DRS_LOCALVIEWER] ? GL_TRUE : GL_FALSE);
    glLightModeli(GL_LIGHT_MODEL_COLOR_CONTROL, spec ? GL_SEPARATE_SPECULAR_COLOR : GL_SINGLE_COLOR);
    // While colour tracking is on, the tracked material colours follow the vertex colour and
    // ignore glMaterial. It is switched off first so that the values below take hold.
    glDisable(GL_COLOR_MATERIAL);
    const float zero[4] = {0, 0, 0, 0};
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, &material.Ambient.r);
    glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, &material.Diffuse.r);
    // Black specular is how highlights are turned off, since GL has no switch for them.
    glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, rs[D3DRS_SPECULARENABLE] ? &material.Specular.r : zero);
    glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, &material.Emissive.r);
    glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, std::clamp(material.Power, 0.0f, 128.0f));
    // GL can track only one choice of material colours at a time. Diffuse and ambient come first,
    // alone or together, and emissive is tracked only when neither of them uses the vertex colour.
    // Without a vertex colour in the layout the material's own colours stay.
    if (rs[D3DRS_COLORVERTEX] && l.diffuse) {
        const bool d = rs[D3DRS_DIFFUSEMATERIALSOURCE] == D3DMCS_COLOR1;
        const bool a = rs[D3DRS_AMBIENTMATERIALSOURCE] == D3DMCS_COLOR1;
        const bool e = rs[D3DRS_EMISSIVEMATERIALSOURCE] == D3DMCS_COLOR1;
        GLenum mode = 0;
        if (d && a)
            mode = GL_AMBIENT_AND_DIFFUSE;
        else if (d)
            mode = GL_DIFFUSE;
        else if (a)
            mode = GL_AMBIENT;
        else if (e)
            mode = GL_EMISSION;
        if (mode) {
            // The mode is chosen before the switch, because enabling at once copies the current
            // colour into whatever is tracked.
            glColorMaterial(GL_FRONT_AND_BACK, mode);
            glEnable(GL_COLOR_MATERIAL);
        }
    }
    lastMatFvf = fvf;
}

// Sends the whole group of states at once instead of tracking each. Fog and lighting are switched
// in SetupDraw, as they also depend on the kind of vertex.
void Device::ApplyRenderStates()
{
    if (rs[D3DRS_ZENABLE] && depth)
        glEnable(GL_DEPTH_TEST);
    else
        glDisable(GL_DEPTH_TEST);
    glDepthMask(rs[D3DRS_ZWRITEENABLE] ? GL_TRUE : GL_FALSE);
    glDepthFunc(CmpFunc(rs[D3DRS_ZFUNC]));
    if (rs[D3DRS_ALPHATESTENABLE])
        glEnable(GL_ALPHA_TEST);
    else
        glDisable(GL_ALPHA_TEST);
    // Only the low 8 bits of the reference count: 128 becomes 0.502.
    glAlphaFunc(CmpFunc(rs[D3DRS_ALPHAFUNC]), (float)(rs[D3DRS_ALPHAREF] & 255) / 255.0f);
    if (rs[D3DRS_ALPHABLENDENABLE])
        glEnable(GL_BLEND);
    else
        glDisable(GL_BLEND);
    glBlendFunc(BlendFactor(rs[D3DRS_SRCBLEND]), BlendFactor(rs[D3DRS_DESTBLEND]));
    // Targets hold their rows top first, which mirrors the winding that GL
    // sees: Direct3D's clockwise is GL's counter-clockwise here.
    glFrontFace(GL_CCW);
    if (rs[D3DRS_CULLMODE] == D3DCULL_NONE) {
        glDisable(GL_CULL_FACE);
    } else {
        glEnable(GL_CULL_FACE);
        // Direct3D's clockwise faces are GL's front faces here, so culling CW means culling
        // GL_FRONT.
        glCullFace(rs[D3DRS_CULLMODE] == D3DCULL_CW ? GL_FRONT : GL_BACK);
    }
    const GLenum fill = rs[D3DRS_FILLMODE] == D3DFILL_POINT ? GL_POINT
                        : rs[D3DRS_FILLMODE] == D3DFILL_WIREFRAME ? GL_LINE : GL_FILL;
    glPolygonMode(GL_FRONT_AND_BACK, fill);
    glShadeModel(rs[D3DRS_SHADEMODE] == D3DSHADE_FLAT ? GL_FLAT : GL_SMOOTH);
    if (rs[D3DRS_DITHERENABLE])
        glEnable(GL_DITHER);
    else
        glDisable(GL_DITHER);
    if (rs[D3DRS_NORMALIZENORMALS])
        glEnable(GL_NORMALIZE);
    else
        glDisable(GL_NORMALIZE);
    const DWORD m = rs[D3DRS_COLORWRITEENABLE];
    // Bits 0 to 3 stand for red, green, blue and alpha; a value of 7 writes colour and leaves
    // alpha alone.
    glColorMask(m & 1, (m >> 1) & 1, (m >> 2) & 1, (m >> 3) & 1);
    // GL has one fog, so pixel fog wins over vertex fog when both are set. When both are NONE the
    // mode falls to linear, but SetupDraw then keeps fog off.
    const DWORD fogMode = rs[D3DRS_FOGTABLEMODE] != D3DFOG_NONE ? rs[D3DRS_FOGTABLEMODE] : rs[D3DRS_FOGVERTEXMODE];
    glFogi(GL_FOG_MODE, fogMode == D3DFOG_EXP ? GL_EXP : fogMode == D3DFOG_EXP2 ? GL_EXP2 : GL_LINEAR);
    glFogf(GL_FOG_START, DwToF(rs[D3DRS_FOGSTART]));
    glFogf(GL_FOG_END, DwToF(rs[D3DRS_FOGEND]));
    glFogf(GL_FOG_DENSITY, DwToF(rs[D3DRS_FOGDENSITY]));
    float fc[4];
    ColorOf(rs[D3DRS_FOGCOLOR], fc);
    glFogfv(GL_FOG_COLOR, fc);
}

namespace {

// Splits a Direct3D argument into GL's source and operand. The low bits choose the source; the
// complement and alpha-replicate flags choose how it is read. Texture with complement on the
// colour side gives GL_TEXTURE with ONE_MINUS_SRC_COLOR. The alpha side must use alpha operands,
// as GL takes no others there.
void Operand(DWORD arg, bool alpha, GLenum& src, GLenum& op)
{
    switch (arg & D3DTA_SELECTMASK) {
    case D3DTA_DIFFUSE: src = GL_PRIMARY_COLOR; break;
    case D3DTA_TEXTURE: src = GL_TEXTURE; break;
    case D3DTA_TFACTOR: src = GL_CONSTANT; break;
    default: src = GL_PREVIOUS; break;  // CURRENT, and what GL has no source for
    }
    const bool comp = arg & D3DTA_COMPLEMENT;
    if (alpha || (arg & D3DTA_ALPHAREPLICATE))
        op = comp ? GL_ONE_MINUS_SRC_ALPHA : GL_SRC_ALPHA;
    else
        op = comp ? GL_ONE_MINUS_SRC_COLOR : GL_SRC_COLOR;
}

// One half (colour or alpha) of a texture stage as GL combine state.
void Combine(bool alpha, DWORD op, DWORD a1, DWORD a2)
{
    // Colour and alpha are configured by the same code; only the GL parameter names differ, and
    // they are picked here.
    const GLenum modeP = alpha ? GL_COMBINE_ALPHA : GL_COMBINE_RGB;
    const GLenum srcP[3] = {GLenum(alpha ? GL_SOURCE0_ALPHA : GL_SOURCE0_RGB),
                            GLenum(alpha ? GL_SOURCE1_ALPHA : GL_SOURCE1_RGB),
                            GLenum(alpha ? GL_SOURCE2_ALPHA : GL_SOURCE2_RGB)};
    const GLenum opP[3] = {GLenum(alpha ? GL_OPERAND0_ALPHA : GL_OPERAND0_RGB),
                           GLenum(alpha ? GL_OPERAND1_ALPHA : GL_OPERAND1_RGB),
                           GLenum(alpha ? GL_OPERAND2_ALPHA : GL_OPERAND2_RGB)};
    const GLenum scaleP = alpha ? GL_ALPHA_SCALE : GL_RGB_SCALE;
    GLenum mode = GL_MODULATE;
    GLfloat scale = 1;
    // Each argument: a D3D argument, optionally forced to alpha or complemented.
    struct Arg {
        DWORD d3d;
        bool forceAlpha;
        bool invert;
    } args[3] = {{a1, false, false}, {a2, false, false}, {a1, false, false}};
    // The number of arguments sent to GL. Sources beyond it keep old values, which the chosen mode
    // doesn't read.
    int used = 2;
    switch (op) {
    // Passes the previous stage's result through. This matters for alpha, which may be disabled
    // while the stage's colour operation is active.
    case D3DTOP_DISABLE:
        mode = GL_REPLACE;
        args[0] = {D3DTA_CURRENT, false, false};
        used = 1;
        break;
    case D3DTOP_SELECTARG1: mode = GL_REPLACE; used = 1; break;
    case D3DTOP_SELECTARG2: mode = GL_REPLACE; args[0] = {a2, false, false}; used = 1; break;
    case D3DTOP_MODULATE: break;
    case D3DTOP_MODULATE2X: scale = 2; break;
    case D3DTOP_MODULATE4X: scale = 4; break;
    case D3DTOP_ADD: mode = GL_ADD; break;
    case D3DTOP_ADDSIGNED: mode = GL_ADD_SIGNED; break;
    case D3DTOP_ADDSIGNED2X: mode = GL_ADD_SIGNED; scale = 2; break;
    case D3DTOP_SUBTRACT: mode = GL_SUBTRACT; break;
    case D3DTOP_ADDSMOOTH:
        // a1 + a2 - a1*a2 = a2 * (1 - a1) + a1
        if (gl.combine3) {
            // This mode computes a0 * a2 + a1, so the order below yields a2 * (1 - a1) + a1.
            // Without the extension the product term is dropped and a plain sum remains.
            mode = GL_MODULATE_ADD_ATI;
            args[0] = {a2, false, false};
            args[1] = {a1, false, false};
            args[2] = {a1, false, true};
            used = 3;
        } else {
            mode = GL_ADD;
        }
        break;
    case D3DTOP_BLENDDIFFUSEALPHA:
    case D3DTOP_BLENDTEXTUREALPHA:
    case D3DTOP_BLENDFACTORALPHA:
    case D3DTOP_BLENDCURRENTALPHA: {
        const DWORD src = op == D3DTOP_BLENDDIFFUSEALPHA   ? D3DTA_DIFFUSE
                          : op == D3DTOP_BLENDTEXTUREALPHA ? D3DTA_TEXTURE
                          : op == D3DTOP_BLENDFACTORALPHA  ? D3DTA_TFACTOR
                                                           : D3DTA_CURRENT;
        // GL computes a0 * a2 + a1 * (1 - a2). With a blending alpha of 0.25 the result is a
        // quarter of the first argument and three quarters of the second.
        mode = GL_INTERPOLATE;
        args[2] = {src, true, false};
        used = 3;
        break;
    }
    case D3DTOP_BLENDTEXTUREALPHAPM:
        // a1 + a2 * (1 - texture alpha)
        mode = gl.combine3 ? GL_MODULATE_ADD_ATI : GL_ADD;
        args[0] = {a2, false, false};
        args[1] = {a1, false, false};
        args[2] = {D3DTA_TEXTURE, true, true};
        used = 3;
        // A plain add has no third argument, so the factor of one minus texture alpha is left out.
        if (!gl.combine3) {
            args[0] = {a1, false, false};
            args[1] = {a2, false, false};
            used = 2;
        }
        break;
    case D3DTOP_MODULATEALPHA_ADDCOLOR:  // a1 + a1.alpha * a2
    case D3DTOP_MODULATEINVALPHA_ADDCOLOR:  // a1 + (1 - a1.alpha) * a2
        mode = gl.combine3 ? GL_MODULATE_ADD_ATI : GL_ADD;
        args[0] = {a1, true, op == D3DTOP_MODULATEINVALPHA_ADDCOLOR};
        args[1] = {a1, false, false};
        args[2] = {a2, false, false};
        used = gl.combine3 ? 3 : 2;
        // The two-argument modes read slots 0 and 1, so the second operand moves from slot 2 to
        // slot 1.
        if (!gl.combine3)
            args[1] = {a2, false, false};
        // MODULATE_ADD is a0 * a2 + a1.
        break;
    case D3DTOP_MODULATECOLOR_ADDALPHA:  // a1 * a2 + a1.alpha
    case D3DTOP_MODULATEINVCOLOR_ADDALPHA:  // (1 - a1) * a2 + a1.alpha
        mode = gl.combine3 ? GL_MODULATE_ADD_ATI : GL_MODULATE;
        args[0] = {a1, false, op == D3DTOP_MODULATEINVCOLOR_ADDALPHA};
        args[1] = {a1, true, false};
        args[2] = {a2, false, false};
        used = gl.combine3 ? 3 : 2;
        if (!gl.combine3)
            args[1] = {a2, false, false};
        break;
    case D3DTOP_DOTPRODUCT3:
        // The RGBA form writes the dot product into alpha as well, as Direct3D does. It exists
        // only on the colour side, so the alpha half gets a harmless mode.
        mode = alpha ? GL_MODULATE : GL_DOT3_RGBA;
        break;
    default: break;  // ops GL cannot express draw as MODULATE
    }
    if (alpha && mode == GL_DOT3_RGBA)
        mode = GL_MODULATE;
    glTexEnvi(GL_TEXTURE_ENV, modeP, (GLint)mode);
    for (int i = 0; i < used; ++i) {
        GLenum src, o;
        DWORD a = args[i].d3d;
        // Flipping the bit rather than setting it makes an argument that was already complemented
        // plain again.
        if (args[i].invert)
            a ^= D3DTA_COMPLEMENT;
        Operand(a, alpha || args[i].forceAlpha, src, o);
        glTexEnvi(GL_TEXTURE_ENV, srcP[i], (GLint)src);
        glTexEnvi(GL_TEXTURE_ENV, opP[i], (GLint)o);
    }
    // Sent even when it is 1, because an earlier operation may have left 2 or 4 on this unit.
    glTexEnvf(GL_TEXTURE_ENV, scaleP, scale);
}

}  // namespace

// Runs for each active stage at each draw, so it compares with what was last sent and passes on
// only differences. The unit must be active with its texture bound, because the path without
// sampler objects changes whatever is bound there.
void Device::ApplySampler(int s, TextureBase* t)
{
    if (!t) {
        // The white stand-in of an empty stage reads white whatever the
        // stage's addressing: a border left on the unit's sampler by an
        // earlier draw would give the border colour instead.
        if (samplers[s]) {
            SamplerCache& c = samplerCache[s];
            if (c.wrapS == GL_CLAMP_TO_BORDER)
                gl.SamplerParameteri(samplers[s], GL_TEXTURE_WRAP_S, c.wrapS = GL_CLAMP_TO_EDGE);
            if (c.wrapT == GL_CLAMP_TO_BORDER)
                gl.SamplerParameteri(samplers[s], GL_TEXTURE_WRAP_T, c.wrapT = GL_CLAMP_TO_EDGE);
        }
        return;
    }
    const DWORD* st = tss[s];
    // Anisotropic and higher filter values count as linear.
    const bool magLinear = st[D3DTSS_MAGFILTER] >= D3DTEXF_LINEAR;
    const bool minLinear = st[D3DTSS_MINFILTER] >= D3DTEXF_LINEAR;
    GLint minF;
    if (st[D3DTSS_MIPFILTER] == D3DTEXF_NONE || t->levels == 1)
        minF = minLinear ? GL_LINEAR : GL_NEAREST;  // one level never samples missing mips
    else if (st[D3DTSS_MIPFILTER] == D3DTEXF_POINT)
        minF = minLinear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
    else
        minF = minLinear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
    const GLint magF = magLinear ? GL_LINEAR : GL_NEAREST;
    // Clamping keeps a cube face's edge texels from being blended with those of its opposite edge,
    // which would show as seams.
    const GLint ws = t->cube ? GL_CLAMP_TO_EDGE : AddressMode(st[D3DTSS_ADDRESSU]);
    const GLint wt = t->cube ? GL_CLAMP_TO_EDGE : AddressMode(st[D3DTSS_ADDRESSV]);
    if (samplers[s]) {
        SamplerCache& c = samplerCache[s];
        const GLuint sm = samplers[s];
        // The assignment inside the call updates the cache together with GL, so the two can't
        // drift apart.
        if (minF != c.minF)
            gl.SamplerParameteri(sm, GL_TEXTURE_MIN_FILTER, c.minF = minF);
        if (magF != c.magF)
            gl.SamplerParameteri(sm, GL_TEXTURE_MAG_FILTER, c.magF = magF);
        if (ws != c.wrapS)
            gl.SamplerParameteri(sm, GL_TEXTURE_WRAP_S, c.wrapS = ws);
        if (wt != c.wrapT)
            gl.SamplerParameteri(sm, GL_TEXTURE_WRAP_T, c.wrapT = wt);
        // Every 32-bit value is a possible border colour, so a separate flag tells whether one was
        // ever sent.
        if (!c.borderSet || c.border != st[D3DTSS_BORDERCOLOR]) {
            float col[4];
            ColorOf(st[D3DTSS_BORDERCOLOR], col);
            gl.SamplerParameterfv(sm, GL_TEXTURE_BORDER_COLOR, col);
            c.border = st[D3DTSS_BORDERCOLOR];
            c.borderSet = true;
        }
        return;
    }
    // No sampler objects: the texture carries the state of its last stage.
    if (minF != t->minF) {
        glTexParameteri(t->target, GL_TEXTURE_MIN_FILTER, minF);
        t->minF = minF;
    }
    if (magF != t->magF) {
        glTexParameteri(t->target, GL_TEXTURE_MAG_FILTER, magF);
        t->magF = magF;
    }
    if (ws != t->wrapS) {
        glTexParameteri(t->target, GL_TEXTURE_WRAP_S, ws);
        t->wrapS = ws;
    }
    if (wt != t->wrapT) {
        glTexParameteri(t->target, GL_TEXTURE_WRAP_T, wt);
        t->wrapT = wt;
    }
    if (!t->borderSet || t->border != st[D3DTSS_BORDERCOLOR]) {
        float c[4];
        ColorOf(st[D3DTSS_BORDERCOLOR], c);
        glTexParameterfv(t->target, GL_TEXTURE_BORDER_COLOR, c);
        t->border = st[D3DTSS_BORDERCOLOR];
        t->borderSet = true;
    }
}

// Sends what changes rarely: binding, combine setup, coordinate generation and texture matrix.
// Filters and addressing are left to ApplySampler. ApplyStages has made the unit active
// beforehand, and SetupDraw has already loaded the modelview.
void Device::ApplyStage(int s, bool rhw)
{
    const DWORD* st = tss[s];
    TextureBase* t = textures[s];
    const GLenum want = t ? t->target : GL_TEXTURE_2D;
    // With both kinds enabled GL prefers the cube map, so the other kind must be off.
    glDisable(want == GL_TEXTURE_2D ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D);
    glEnable(want);
    glBindTexture(want, t ? t->tex : whiteTex);
    unitTarget[s] = want;
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
    float tf[4];
    ColorOf(rs[D3DRS_TEXTUREFACTOR], tf);
    glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, tf);
    Combine(false, st[D3DTSS_COLOROP], st[D3DTSS_COLORARG1], st[D3DTSS_COLORARG2]);
    Combine(true, st[D3DTSS_ALPHAOP], st[D3DTSS_ALPHAARG1], st[D3DTSS_ALPHAARG2]);

    // The high word of the index state selects generated coordinates, the low word a coordinate
    // set. Generated ones need camera space, which pretransformed vertices don't have.
    const DWORD gen = rhw ? 0 : (st[D3DTSS_TEXCOORDINDEX] & 0xffff0000);
    if (gen == 0) {
        glDisable(GL_TEXTURE_GEN_S);
        glDisable(GL_TEXTURE_GEN_T);
        glDisable(GL_TEXTURE_GEN_R);
        glDisable(GL_TEXTURE_GEN_Q);
    } else {
        GLint mode = GL_EYE_LINEAR;
        if (gen == D3DTSS_TCI_CAMERASPACENORMAL)
            mode = GL_NORMAL_MAP;
        else if (gen == D3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR)
            mode = GL_REFLECTION_MAP;
        glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, mode);
        glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, mode);
        glTexGeni(GL_R, GL_TEXTURE_GEN_MODE, mode);
        if (mode == GL_EYE_LINEAR) {
            // Eye planes are taken through the modelview current at the call.
            glMatrixMode(GL_MODELVIEW);
            glPushMatrix();
            glLoadIdentity();
            const float ps[4] = {1, 0, 0, 0}, pt[4] = {0, 1, 0, 0}, pr[4] = {0, 0, 1, 0}, pq[4] = {0, 0, 0, 1};
            glTexGenfv(GL_S, GL_EYE_PLANE, ps);
            glTexGenfv(GL_T, GL_EYE_PLANE, pt);
            glTexGenfv(GL_R, GL_EYE_PLANE, pr);
            glTexGeni(GL_Q, GL_TEXTURE_GEN_MODE, GL_EYE_LINEAR);
            glTexGenfv(GL_Q, GL_EYE_PLANE, pq);
            // The saved modelview must come back: SetupDraw has already marked the transforms as
            // sent and won't load them again for this draw.
            glPopMatrix();
            glEnable(GL_TEXTURE_GEN_Q);
        } else {
            // GL's normal and reflection modes aren't defined for q.
            glDisable(GL_TEXTURE_GEN_Q);
        }
        glEnable(GL_TEXTURE_GEN_S);
        glEnable(GL_TEXTURE_GEN_T);
        glEnable(GL_TEXTURE_GEN_R);
    }

    D3DMATRIX m;
    const DWORD flags = st[D3DTSS_TEXTURETRANSFORMFLAGS];
    const DWORD count = flags & 0xff;
    if (rhw || count == D3DTTFF_DISABLE) {
        Identity(m);
    } else {
        m = texm[s];
        // Direct3D puts the 1 after the last given coordinate, GL in q.
        UINT dims = 3;
        // Generated coordinates have three components; otherwise the layout tells. A set that the
        // vertices lack counts as two.
        if (gen == 0) {
            const Layout l = LayoutOf(fvf);
            const UINT set = st[D3DTSS_TEXCOORDINDEX] & 0xffff;
            dims = set < l.texCount ? l.texDim[set] : 2;
        }
        // With two coordinates Direct3D multiplies (u, v, 1) and so takes the translation from the
        // third row. GL multiplies (u, v, 0, 1) and reads the fourth, so the third row is copied
        // there.
        if (dims == 1 || dims == 2)
            for (int j = 0; j < 4; ++j)
                m.m[3][j] = m.m[dims][j];
        // Direct3D divides by the last counted output, GL by q.
        if ((flags & D3DTTFF_PROJECTED) && count >= 2 && count <= 3) {
            for (int i = 0; i < 4; ++i)
                m.m[i][3] = m.m[i][count - 1];
        } else if (!(flags & D3DTTFF_PROJECTED) || count == 1) {
            for (int i = 0; i < 4; ++i)
                m.m[i][3] = i == 3 ? 1.0f : 0.0f;
        }
    }
    glMatrixMode(GL_TEXTURE);
    glLoadMatrixf(&m._11);
    glMatrixMode(GL_MODELVIEW);
}

void Device::ApplyStages(bool rhw)
{
    // Direct3D ends the chain at the first disabled colour operation, so stages behind it stay off
    // even when they are set up.
    int n = 0;
    while (n < gl.maxUnits && tss[n][D3DTSS_COLOROP] != D3DTOP_DISABLE)
        ++n;
    // Also visits the units that the previous draw used: if it had three and this one has one,
    // units 1 and 2 are switched off.
    for (int s = 0; s < std::max(n, enabledUnits); ++s) {
        gl.ActiveTexture(GL_TEXTURE0 + s);
        activeUnit = s;
        if (s >= n) {
            glDisable(GL_TEXTURE_2D);
            glDisable(GL_TEXTURE_CUBE_MAP);
            glDisable(GL_TEXTURE_GEN_S);
            glDisable(GL_TEXTURE_GEN_T);
            glDisable(GL_TEXTURE_GEN_R);
            glDisable(GL_TEXTURE_GEN_Q);
            // With its target forgotten and its stage dirty, the unit is set up in full when it is
            // next needed.
            unitTarget[s] = 0;
            dirtyStage[s] = true;
            continue;
        }
        TextureBase* t = textures[s];
        if (dirtyStage[s] || unitTarget[s] == 0) {
            ApplyStage(s, rhw);
            dirtyStage[s] = false;
        }
        // Outside the dirty test on purpose: SetTextureStageState doesn't mark the stage for
        // filter or address changes, and a new texture may have a different number of levels.
        ApplySampler(s, t);
    }
    // SetPointers reads this to know which units need coordinates, so the stages have to be
    // applied before the pointers.
    enabledUnits = n;
}

// Brings GL in line with the stored state before a draw, sending only the dirty parts. The order
// counts: ApplyLights overwrites the modelview and marks the transforms dirty, so they follow it,
// and the stages come after the transforms because they save and restore the modelview.
bool Device::SetupDraw(bool rhw)
{
    MakeCurrent();
    if (dirtyRS || lastRhw != (int)rhw) {
        ApplyRenderStates();
        dirtyRS = false;
    }
    // Pretransformed vertices have no camera distance to compute fog from, so they are drawn
    // without it.
    if (rs[D3DRS_FOGENABLE] && !rhw && (rs[D3DRS_FOGTABLEMODE] != D3DFOG_NONE || rs[D3DRS_FOGVERTEXMODE] != D3DFOG_NONE))
        glEnable(GL_FOG);
    else
        glDisable(GL_FOG);
    const bool lit = rs[D3DRS_LIGHTING] && !rhw;
    if (lit) {
        glEnable(GL_LIGHTING);
        // The layout is compared as well, because the material setup depends on whether vertices
        // carry a colour.
        if (dirtyMaterial || lastMatFvf != fvf) {
            ApplyMaterial();
            dirtyMaterial = false;
        }
        if (dirtyLights) {
            ApplyLights();
            dirtyLights = false;
        }
    } else {
        glDisable(GL_LIGHTING);
    }
    // Switching between pretransformed and ordinary vertices changes the projection, the texture
    // matrices and the generated coordinates, even if the game set nothing.
    if (lastRhw != (int)rhw) {
        for (auto& d : dirtyStage)
            d = true;
        dirtyTransforms = true;
    }
    if (dirtyTransforms) {
        ApplyTransforms(rhw);
        dirtyTransforms = false;
    }
    ApplyStages(rhw);
    lastRhw = rhw;
    return true;
}

// Points GL's arrays at the fields of the current layout. Positions come from the converted copy
// when rhwPos is given; everything else comes from the buffer, or from cpuBase when no buffer
// object is used.
void Device::SetPointers(const uint8_t* base, const uint8_t* cpuBase, bool useVbo, GLuint vbo, UINT stride,
                         const float* rhwPos)
{
    const Layout l = LayoutOf(fvf);
    gl.BindBuffer(GL_ARRAY_BUFFER, useVbo ? vbo : 0);
    const uint8_t* b = useVbo ? base : cpuBase;
    if (rhwPos) {
        // GL remembers for each array the buffer bound at the pointer call. The converted
        // positions are in ordinary memory, so the buffer is unbound for this one call and bound
        // again for the rest.
        gl.BindBuffer(GL_ARRAY_BUFFER, 0);
        glVertexPointer(4, GL_FLOAT, 16, rhwPos);
        gl.BindBuffer(GL_ARRAY_BUFFER, useVbo ? vbo : 0);
    } else {
        glVertexPointer(3, GL_FLOAT, stride, b + l.posOff);
    }
    // Enabling and disabling arrays costs GL a revalidation: only changes go out.
    auto array = [&](int bit, GLenum cap, bool on) {
        // Bit 0 is the position, 1 the normal, 2 the colour and 3 to 10 the eight coordinate sets.
        // The return value says whether a switch went out, and callers use it to set a constant
        // value in place of an array just turned off.
        const uint32_t m = 1u << bit;
        if (clientArraysKnown && ((clientArrays & m) != 0) == on)
            return false;
        if (cap == GL_TEXTURE_COORD_ARRAY)
            gl.ClientActiveTexture(GL_TEXTURE0 + (bit - 3));
        if (on)
            glEnableClientState(cap);
        else
            glDisableClientState(cap);
        clientArrays = on ? (clientArrays | m) : (clientArrays & ~m);
        return true;
    };
    array(0, GL_VERTEX_ARRAY, true);
    if (l.normal) {
        glNormalPointer(GL_FLOAT, stride, b + l.normalOff);
        array(1, GL_NORMAL_ARRAY, true);
    } else if (array(1, GL_NORMAL_ARRAY, false)) {
        glNormal3f(0, 0, 0);
    }
    if (l.diffuse) {
        // GL_BGRA as the size matches the byte order of a D3DCOLOR, so colours need no conversion.
        glColorPointer(GL_BGRA, GL_UNSIGNED_BYTE, stride, b + l.diffuseOff);
        array(2, GL_COLOR_ARRAY, true);
    } else if (array(2, GL_COLOR_ARRAY, false)) {
        // Vertices without a colour count as white. The current colour is undefined after drawing
        // from an array, so it has to be set when the array goes off.
        glColor4f(1, 1, 1, 1);
    }
    for (int s = 0; s < 8; ++s) {
        const DWORD tci = tss[s][D3DTSS_TEXCOORDINDEX];
        // Stages choose their set freely, so two of them can read the same one.
        const UINT set = tci & 0xffff;
        const bool generated = !rhwPos && (tci & 0xffff0000);
        if (s < enabledUnits && !generated && set < l.texCount) {
            gl.ClientActiveTexture(GL_TEXTURE0 + s);
            glTexCoordPointer((GLint)l.texDim[set], GL_FLOAT, stride, b + l.texOff[set]);
            array(3 + s, GL_TEXTURE_COORD_ARRAY, true);
        } else if (array(3 + s, GL_TEXTURE_COORD_ARRAY, false) || (s < enabledUnits && !(fixedCoord & (1u << s)))) {
            // Without an array the unit reads the current coordinate.
            gl.MultiTexCoord4f(GL_TEXTURE0 + s, 0, 0, 0, 1);
            fixedCoord |= 1u << s;
        }
        // Drawing from an array leaves the unit's current coordinate undefined, so the constant
        // must be sent again once the array is off.
        if (clientArrays & (1u << (3 + s)))
            fixedCoord &= ~(1u << s);
    }
    clientArraysKnown = true;
    gl.ClientActiveTexture(GL_TEXTURE0);
}

// Checks the whole draw against the buffers before GL sees it, then sets up state, pointers and
// the call, in that order. Nothing in GL changes when a check fails. The range is found from the
// indices themselves rather than from minIndex and numVerts.
HRESULT Device::DrawCommon(D3DPRIMITIVETYPE type, UINT prims, bool indexed, UINT start, UINT minIndex, UINT numVerts)
{
    if (state != State::Ok || prims == 0)
        return D3D_OK;  // a lost device draws nothing
    if (!stream || streamStride == 0 || (indexed && !indices))
        return D3DERR_INVALIDCALL;
    const UINT count = VertexCount(type, prims);
    if (count == 0)
        return D3DERR_INVALIDCALL;
    const Layout l = LayoutOf(fvf);
    // A layout wider than the stride would read into the next vertex and, at the last one, past
    // the buffer's end.
    if (l.size > streamStride)
        return D3DERR_INVALIDCALL;
    const UINT vertsInBuffer = stream->length / streamStride;
    // Every vertex the draw can reach must lie inside the buffer.
    UINT first, last;
    if (indexed) {
        // Each index takes two bytes: start 30 with count 60 needs a buffer of at least 180 bytes.
        if ((size_t)(start + count) * 2 > indices->length)
            return D3DERR_INVALIDCALL;
        const uint16_t* idx = (const uint16_t*)indices->data.data() + start;
        UINT lo = 0xffff, hi = 0;
        for (UINT i = 0; i < count; ++i) {
            lo = std::min<UINT>(lo, idx[i]);
            hi = std::max<UINT>(hi, idx[i]);
        }
        // The base is part of the test: with a base of 100 and a highest index of 49, the buffer
        // must hold at least 150 vertices.
        if ((size_t)baseVertex + hi >= vertsInBuffer)
            return D3DERR_INVALIDCALL;
        first = lo;
        last = hi;
        (void)minIndex;
        (void)numVerts;
    } else {
        if ((size_t)start + count > vertsInBuffer)
            return D3DERR_INVALIDCALL;
        first = start;
        last = start + count - 1;
    }
    SetupDraw(l.rhw);
    // DrawRangeElements has no base vertex argument, so the base goes into the pointers as a byte
    // offset: base 100 with stride 36 starts at byte 3600.
    const size_t baseOff = indexed ? (size_t)baseVertex * streamStride : 0;
    const uint8_t* cpu = stream->data.data() + baseOff;
    const float* rhwPos = nullptr;
    if (l.rhw) {
        // x, y, z, 1/w to GL's homogeneous x*w, y*w, z*w, w.
        rhwScratch.assign((size_t)(last + 1) * 4, 0.0f);
        // Only the range in use is converted, but each vertex keeps its own index in the scratch
        // array, so the same indices fit the converted positions and the untouched fields in the
        // buffer.
        for (UINT v = first; v <= last; ++v) {
            float p[4];
            std::memcpy(p, cpu + (size_t)v * streamStride, 16);
            // An x of 100 with 1/w of 0.5 is stored as 200 with w of 2, and GL's division brings
            // back 100 while textures get their perspective. A zero, negative or non-finite value
            // counts as w = 1, which draws flat.
            const float w = (p[3] > 0 && std::isfinite(p[3])) ? 1.0f / p[3] : 1.0f;
            float* d = &rhwScratch[(size_t)v * 4];
            d[0] = p[0] * w;
            d[1] = p[1] * w;
            d[2] = p[2] * w;
            d[3] = w;
        }
        rhwPos = rhwScratch.data();
    }
    // With a buffer object bound, GL takes the pointer as a byte offset into it, so the first
    // argument is the offset dressed as a pointer.
    SetPointers(reinterpret_cast<const uint8_t*>((uintptr_t)baseOff), cpu, true, stream->vbo, streamStride, rhwPos);
    if (type == D3DPT_TRIANGLELIST || type == D3DPT_TRIANGLESTRIP || type == D3DPT_TRIANGLEFAN)
        drawnTriangles += prims;
    if (indexed) {
        gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, indices->vbo);
        // first and last are indices before the base is added, as the pointers already include it.
        // The last argument is again an offset, two bytes per index.
        gl.DrawRangeElements(GLPrim(type), first, last, (GLsizei)count, GL_UNSIGNED_SHORT,
                             (const void*)(uintptr_t)(start * 2));
        // Unbound so that later calls passing index pointers aren't read as offsets into this
        // buffer.
        gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    } else {
        glDrawArrays(GLPrim(type), (GLint)start, (GLsizei)count);
    }
    return D3D_OK;
}

HRESULT Device::DrawPrimitive(D3DPRIMITIVETYPE type, UINT start, UINT prims)
{
    return DrawCommon(type, prims, false, start, 0, 0);
}

HRESULT Device::DrawIndexedPrimitive(D3DPRIMITIVETYPE type, UINT minIndex, UINT numVerts, UINT startIndex,
                                     UINT prims)
{
    return DrawCommon(type, prims, true, startIndex, minIndex, numVerts);
}

}  // namespace d3d8gl
