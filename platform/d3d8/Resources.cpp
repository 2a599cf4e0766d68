// Textures, surfaces and buffers of the device.
#include "platform/d3d8/Device.h"
#include "platform/d3d8/GLFormats.h"

#include <algorithm>
#include <cstring>

namespace d3d8gl {

// ---------------------------------------------------------------- counts

Counted::Counted(Device* dev, D3DPOOL pool) : dev_(dev), pool_(pool)
{
    // The matching Release is in ReleasePublic, not in the destructor: the device reference
    // belongs to the public count, while ObjectCreated and ObjectDestroyed span the object's whole
    // life.
    dev_->AddRef();
    dev_->ObjectCreated(pool_);
}

Counted::~Counted()
{
    dev_->ObjectDestroyed(pool_);
}

// A count that rises from zero takes a new device reference, because ReleasePublic gave the old
// one back when it reached zero. This can happen to an object that is kept alive only by a
// binding.
ULONG Counted::AddPublic()
{
    if (refs_++ == 0)
        dev_->AddRef();
    return refs_;
}

ULONG Counted::ReleasePublic()
{
    // An extra release at zero is ignored, so the unsigned count cannot wrap around.
    if (refs_ == 0)
        return 0;
    if (--refs_ > 0)
        return refs_;
    // Copied to a local because onDead deletes the object that contains this Counted, after which
    // dev_ can no longer be read.
    Device* dev = dev_;
    if (binds_ == 0) {
        // Destroy first, release the device second: the destructors still call into the device,
        // and this could be its last reference.
        onDead(self);
        dev->Release();
    } else {
        // Still bound: it lives on until unbound (the device's last release
        // unbinds everything).
        dev->Release();
    }
    return 0;
}

// Destroys the object when the last binding goes and no public reference is left. It does not
// release the device, since ReleasePublic did that when the public count hit zero. A call with no
// bindings does nothing.
void Counted::Unbind()
{
    if (binds_ > 0 && --binds_ == 0 && refs_ == 0)
        onDead(self);
}

// ---------------------------------------------------------------- surfaces

Surface::Surface(TextureBase* o, UINT f, UINT l)
    : kind(SurfaceKind::TextureLevel), owner(o), face(f), level(l), width(o->LevelW(l)), height(o->LevelH(l)),
      format(o->format), dev(o->counts.device())
{
}

Surface::Surface(Device* d, SurfaceKind k, UINT w, UINT h, D3DFORMAT f)
    : kind(k), width(w), height(h), format(f), dev(d)
{
    // Only Depth and Image surfaces carry their own count and delete themselves through it. For
    // the other kinds counts stays null, so AddRef and Release must switch on the kind before
    // touching it.
    if (k == SurfaceKind::Depth || k == SurfaceKind::Image) {
        counts = std::make_unique<Counted>(d, k == SurfaceKind::Depth ? D3DPOOL_DEFAULT : D3DPOOL_SYSTEMMEM);
        counts->self = this;
        counts->onDead = [](void* s) { delete (Surface*)s; };
    }
}

Surface::~Surface()
{
    ReleaseGL();
}

// Zeroing each name after deletion makes repeated calls harmless, which matters because both
// NewStorage and the destructor come through here. The context is made current only when there is
// something to delete.
void Surface::ReleaseGL()
{
    if (renderbuffer) {
        dev->MakeCurrent();
        gl.DeleteRenderbuffers(1, &renderbuffer);
        renderbuffer = 0;
    }
    if (colorTex) {
        dev->MakeCurrent();
        glDeleteTextures(1, &colorTex);
        colorTex = 0;
    }
}

// Changes the size and format in place, so pointers to this Surface stay valid. The old GL objects
// are gone afterwards and none are created here; an open lock is dropped, and pointers obtained
// from it into lockBuf must not be used again.
void Surface::NewStorage(UINT w, UINT h, D3DFORMAT f)
{
    ReleaseGL();
    width = w;
    height = h;
    format = f;
    lockBuf.clear();
    locked = false;
    lockFlags = 0;
}

// A texture level counts on its texture, so holding the surface keeps the whole texture alive.
// Back buffer and automatic depth surfaces count on the device. The returned number is therefore
// the count of that owner.
ULONG Surface::AddRef()
{
    switch (kind) {
    case SurfaceKind::TextureLevel: return owner->counts.AddPublic();
    case SurfaceKind::BackBuffer:
    case SurfaceKind::AutoDepth: return dev->AddRef();
    default: return counts->AddPublic();
    }
}

ULONG Surface::Release()
{
    switch (kind) {
    case SurfaceKind::TextureLevel: return owner->counts.ReleasePublic();
    case SurfaceKind::BackBuffer:
    case SurfaceKind::AutoDepth: return dev->Release();
    default: return counts->ReleasePublic();
    }
}

HRESULT Surface::GetDevice(IDirect3DDevice8** pp)
{
    if (!pp)
        return D3DERR_INVALIDCALL;
    // The caller receives its own reference and has to release it.
    dev->AddRef();
    *pp = dev;
    return D3D_OK;
}

HRESULT Surface::GetDesc(D3DSURFACE_DESC* d)
{
    if (!d)
        return D3DERR_INVALIDCALL;
    if (kind == SurfaceKind::TextureLevel) {
        owner->Desc(level, d);
        return D3D_OK;
    }
    // Clearing first leaves Usage at 0 for image surfaces, which set only the pool below.
    std::memset(d, 0, sizeof *d);
    d->Format = format;
    d->Type = D3DRTYPE_SURFACE;
    d->Width = width;
    d->Height = height;
    d->MultiSampleType = D3DMULTISAMPLE_NONE;
    switch (kind) {
    case SurfaceKind::BackBuffer: d->Usage = D3DUSAGE_RENDERTARGET; d->Pool = D3DPOOL_DEFAULT; break;
    case SurfaceKind::AutoDepth:
    case SurfaceKind::Depth: d->Usage = D3DUSAGE_DEPTHSTENCIL; d->Pool = D3DPOOL_DEFAULT; break;
    default: d->Pool = D3DPOOL_SYSTEMMEM; break;
    }
    d->Size = (UINT)LevelSize(format, width, height);
    return D3D_OK;
}

bool Surface::IsRenderTarget() const
{
    return kind == SurfaceKind::BackBuffer || (kind == SurfaceKind::TextureLevel && owner->IsRenderTarget());
}

// Copies the whole surface into out. Image surfaces come from memory, back buffers from their GL
// texture, and depth kinds return false.
bool Surface::Read(std::vector<uint8_t>& out)
{
    switch (kind) {
    case SurfaceKind::TextureLevel: return owner->ReadLevel(face, level, out);
    case SurfaceKind::Image: out = cpu; return true;
    case SurfaceKind::BackBuffer: {
        dev->MakeCurrent();
        const GLFormat g = GLFormatOf(format, true);
        // Sized before the call because glGetTexImage writes through a bare pointer and knows
        // nothing of the vector's length.
        out.assign(LevelSize(format, width, height), 0);
        // Alignment 1 makes GL pack rows without padding. The default of 4 would stretch a 6-byte
        // row, such as three 16-bit pixels, to 8 bytes.
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glBindTexture(GL_TEXTURE_2D, colorTex);
        glGetTexImage(GL_TEXTURE_2D, 0, g.format, g.type, out.data());
        dev->RebindTarget();
        return true;
    }
    default: return false;
    }
}

// Replaces the whole surface. Input shorter than one level is refused before anything is touched,
// since GL would otherwise read past the end of the vector.
bool Surface::Write(const std::vector<uint8_t>& in)
{
    if (in.size() < LevelSize(format, width, height))
        return false;
    switch (kind) {
    case SurfaceKind::TextureLevel: return owner->WriteLevel(face, level, in);
    case SurfaceKind::Image: cpu = in; return true;
    case SurfaceKind::BackBuffer: {
        dev->MakeCurrent();
        const GLFormat g = GLFormatOf(format, true);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glBindTexture(GL_TEXTURE_2D, colorTex);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, g.format, g.type, in.data());
        dev->RebindTarget();
        return true;
    }
    default: return false;
    }
}

// Image surfaces hand out a pointer straight into cpu. A back buffer hands out a pointer into
// lockBuf, a fresh copy of the GL texture that UnlockRect writes back. Only one lock can be open
// at a time, and depth surfaces refuse it.
HRESULT Surface::LockRect(D3DLOCKED_RECT* lr, const RECT* r, DWORD flags)
{
    if (kind == SurfaceKind::TextureLevel)
        return owner->Lock(face, level, lr, r, flags);
    if (!lr || locked || kind == SurfaceKind::Depth || kind == SurfaceKind::AutoDepth)
        return D3DERR_INVALIDCALL;
    if (kind == SurfaceKind::BackBuffer && !Read(lockBuf))
        return D3DERR_INVALIDCALL;
    std::vector<uint8_t>& buf = kind == SurfaceKind::BackBuffer ? lockBuf : cpu;
    const size_t pitch = RowPitch(format, width);
    const FormatInfo fi = GetFormatInfo(format);
    size_t off = 0;
    if (r) {
        // Right and bottom are exclusive, so right == width is allowed, while empty or inverted
        // rectangles fail. The state is still unlocked at this point, so a rejected call needs no
        // UnlockRect.
        if (r->left < 0 || r->top < 0 || r->right > (LONG)width || r->bottom > (LONG)height || r->left >= r->right ||
            r->top >= r->bottom)
            return D3DERR_INVALIDCALL;
        // In compressed formats pitch spans a row of 4x4 blocks, and the corner rounds down to its
        // block. For DXT1 at width 64 the pitch is 16 * 8 = 128, so left 8, top 4 gives 1 * 128 +
        // 2 * 8 = 144.
        off = fi.compressed ? (size_t)(r->top / 4) * pitch + (size_t)(r->left / 4) * fi.bytes
                            : (size_t)r->top * pitch + (size_t)r->left * fi.bytes;
    }
    lr->Pitch = (INT)pitch;
    lr->pBits = buf.data() + off;
    locked = true;
    lockFlags = flags;
    return D3D_OK;
}

HRESULT Surface::UnlockRect()
{
    if (kind == SurfaceKind::TextureLevel)
        return owner->Unlock(face, level);
    if (!locked)
        return D3DERR_INVALIDCALL;
    locked = false;
    // The whole buffer goes back, even if only a rectangle was locked; the untouched part still
    // holds what LockRect read. Image surfaces need no step here because the caller wrote into cpu
    // directly.
    if (kind == SurfaceKind::BackBuffer && !(lockFlags & D3DLOCK_READONLY))
        Write(lockBuf);
    return D3D_OK;
}

// ---------------------------------------------------------------- textures

TextureBase* AsTextureBase(IDirect3DBaseTexture8* t)
{
    // The run-time cast also yields null for an object that is not a TextureBase, so callers have
    // to test the result.
    return t ? dynamic_cast<TextureBase*>(t) : nullptr;
}

TextureBase::TextureBase(Device* dev, bool c, UINT w, UINT h, UINT l, DWORD u, D3DFORMAT f, D3DPOOL pool)
    : counts(dev, pool), cube(c), width(w), height(h), levels(l), usage(u), format(f),
      target(c ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D)
{
    // The pointer is stored as TextureBase* and onDead must cast the void* back to exactly that
    // type, because a derived object's address can differ from that of its base part.
    counts.self = this;
    counts.onDead = [](void* s) { delete (TextureBase*)s; };
}

TextureBase::~TextureBase()
{
    Device* dev = counts.device();
    // The device is told before the GL name is deleted and while the members are still intact.
    dev->TextureDestroyed(this);
    if (tex) {
        dev->MakeCurrent();
        glDeleteTextures(1, &tex);
    }
    // Recomputes the sum that Create reported, so format, size and level count must not change in
    // between. A 4x4 texture with 32-bit pixels and three levels gives 64 + 16 + 4 = 84 bytes, or
    // 504 for a cube. Create reports its sum even when it fails, so the two cancel out.
    long long bytes = 0;
    for (UINT f = 0; f < (cube ? 6u : 1u); ++f)
        for (UINT l = 0; l < levels; ++l)
            bytes += (long long)LevelSize(format, LevelW(l), LevelH(l));
    dev->TrackMemory(-bytes);
}

// Allocates GL storage for each face and level. Ordinary textures also get a zeroed copy in
// memory, which is what locks and reads work on later. On false, the GL name and the tracked bytes
// remain for the destructor to give back.
bool TextureBase::Create()
{
    Device* dev = counts.device();
    dev->MakeCurrent();
    const UINT faces = cube ? 6 : 1;
    // One empty slot per face and level; GetSurface fills them on demand, and Lock uses this size
    // for render target buffers.
    surfaces.resize((size_t)faces * levels);
    glGenTextures(1, &tex);
    // Drains errors left by earlier GL calls, so that the single check at the end reports only
    // what happened here.
    while (glGetError() != GL_NO_ERROR) {
    }
    glBindTexture(target, tex);
    glTexParameteri(target, GL_TEXTURE_BASE_LEVEL, 0);
    // GL expects a full mip chain by default, and a shorter one would make the texture incomplete
    // under a mipmap filter. With 3 levels the last one is 2.
    glTexParameteri(target, GL_TEXTURE_MAX_LEVEL, (GLint)levels - 1);
    glTexParameteri(target, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(target, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    // Records the filters just set on the GL texture, so the fields and GL agree from the start.
    minF = magF = GL_NEAREST;
    if (cube) {
        glTexParameteri(target, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(target, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glTexParameteri(target, GL_TEXTURE_WRAP_R, GL_CLAMP_TO_EDGE);
    }
    long long bytes = 0;
    if (!IsRenderTarget())
        data.resize((size_t)faces * levels);
    for (UINT f = 0; f < faces; ++f)
        for (UINT l = 0; l < levels; ++l) {
            const size_t size = LevelSize(format, LevelW(l), LevelH(l));
            bytes += (long long)size;
            if (IsRenderTarget()) {
                const GLFormat g = GLFormatOf(format, true);
                // The six GL face constants are consecutive and in the same order as the Direct3D
                // faces, so face 3 is negative Y in both.
                const GLenum t = cube ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + f : GL_TEXTURE_2D;
                glTexImage2D(t, l, g.internal, LevelW(l), LevelH(l), 0, g.format, g.type, nullptr);
            } else {
                data[Index(f, l)].assign(size, 0);
                Upload(f, l);
            }
        }
    dev->TrackMemory(bytes);
    const bool ok = glGetError() == GL_NO_ERROR;
    dev->RebindTarget();
    return ok;
}

// Sends the memory copy of one level to GL, respecifying the whole level. The caller must have
// made the context current, and must call RebindTarget afterwards because this leaves the texture
// bound.
void TextureBase::Upload(UINT face, UINT level)
{
    const auto& d = data[Index(face, level)];
    const GLenum t = cube ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + face : GL_TEXTURE_2D;
    const UINT w = LevelW(level), h = LevelH(level);
    glBindTexture(target, tex);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    const GLFormat g = GLFormatOf(format, false);
    if (g.compressed && gl.s3tc) {
        gl.CompressedTexImage2D(t, level, g.internal, w, h, 0, (GLsizei)d.size(), d.data());
    } else if (g.compressed) {
        // No S3TC in GL: keep the blocks in memory, give GL the decoded texels.
        ArgbImage img;
        // An ARGB value such as 0xFF102030 lies in little-endian memory as 30 20 10 FF, which is
        // the byte order GL_BGRA with GL_UNSIGNED_BYTE reads.
        if (DecodeToArgb(format, d.data(), d.size(), RowPitch(format, w), w, h, img))
            glTexImage2D(t, level, GL_RGBA8, w, h, 0, GL_BGRA, GL_UNSIGNED_BYTE, img.px.data());
    } else {
        glTexImage2D(t, level, g.internal, w, h, 0, g.format, g.type, d.data());
    }
}

// Ordinary textures answer from memory without touching GL. Render targets are drawn to by GL, so
// their pixels have to be fetched from there. Neither index is checked here.
bool TextureBase::ReadLevel(UINT face, UINT level, std::vector<uint8_t>& out)
{
    if (!IsRenderTarget()) {
        out = data[Index(face, level)];
        return true;
    }
    Device* dev = counts.device();
    dev->MakeCurrent();
    const GLFormat g = GLFormatOf(format, true);
    out.assign(LevelSize(format, LevelW(level), LevelH(level)), 0);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glBindTexture(target, tex);
    glGetTexImage(cube ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + face : GL_TEXTURE_2D, level, g.format, g.type, out.data());
    dev->RebindTarget();
    return true;
}

bool TextureBase::WriteLevel(UINT face, UINT level, const std::vector<uint8_t>& in)
{
    const size_t size = LevelSize(format, LevelW(level), LevelH(level));
    if (in.size() < size)
        return false;
    Device* dev = counts.device();
    dev->MakeCurrent();
    if (IsRenderTarget()) {
        const GLFormat g = GLFormatOf(format, true);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glBindTexture(target, tex);
        glTexSubImage2D(cube ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + face : GL_TEXTURE_2D, level, 0, 0, LevelW(level),
                        LevelH(level), g.format, g.type, in.data());
    } else {
        // Takes only the level's own bytes, so a longer input does not enlarge the stored level.
        data[Index(face, level)].assign(in.begin(), in.begin() + size);
        Upload(face, level);
    }
    dev->RebindTarget();
    return true;
}

// Creates the surface on first use and returns the same pointer after that. The texture owns it,
// and no count changes here, so callers that hand it out must add a reference themselves.
Surface* TextureBase::GetSurface(UINT face, UINT level)
{
    auto& s = surfaces[Index(face, level)];
    if (!s)
        s = std::make_unique<Surface>(this, face, level);
    return s.get();
}

// Different levels may be locked at once, but each only once. The pointer handed out goes into
// data; for a render target that entry is first refilled from GL.
HRESULT TextureBase::Lock(UINT face, UINT level, D3DLOCKED_RECT* lr, const RECT* r, DWORD flags)
{
    if (!lr || level >= levels)
        return D3DERR_INVALIDCALL;
    const int key = (int)Index(face, level);
    if (std::find(lockedLevels.begin(), lockedLevels.end(), key) != lockedLevels.end())
        return D3DERR_INVALIDCALL;
    const UINT w = LevelW(level), h = LevelH(level);
    if (IsRenderTarget()) {
        // Create leaves data empty for render targets, so the slots appear with the first lock.
        if (data.empty())
            data.resize(surfaces.size());
        if (!ReadLevel(face, level, data[Index(face, level)]))
            return D3DERR_INVALIDCALL;
    }
    const size_t pitch = RowPitch(format, w);
    const FormatInfo fi = GetFormatInfo(format);
    size_t off = 0;
    if (r) {
        if (r->left < 0 || r->top < 0 || r->right > (LONG)w || r->bottom > (LONG)h || r->left >= r->right ||
            r->top >= r->bottom)
            return D3DERR_INVALIDCALL;
        // For a 16-pixel-wide level of 32-bit pixels the pitch is 64, so left 3, top 2 starts at 2
        // * 64 + 3 * 4 = 140.
        off = fi.compressed ? (size_t)(r->top / 4) * pitch + (size_t)(r->left / 4) * fi.bytes
                            : (size_t)r->top * pitch + (size_t)r->left * fi.bytes;
    }
    lr->Pitch = (INT)pitch;
    lr->pBits = data[Index(face, level)].data() + off;
    lockedLevels.push_back(key);
    if (flags & D3DLOCK_READONLY)
        lockedLevels.push_back(-1 - key);  // marks the lock read-only
    return D3D_OK;
}

// Ends the lock and, unless it was read-only, sends the complete level to GL, whatever rectangle
// was locked.
HRESULT TextureBase::Unlock(UINT face, UINT level)
{
    const int key = (int)Index(face, level);
    auto it = std::find(lockedLevels.begin(), lockedLevels.end(), key);
    if (level >= levels || it == lockedLevels.end())
        return D3DERR_INVALIDCALL;
    lockedLevels.erase(it);
    // Searched only after the first erase, because erasing from a vector invalidates iterators
    // behind the removed element.
    auto ro = std::find(lockedLevels.begin(), lockedLevels.end(), -1 - key);
    const bool readOnly = ro != lockedLevels.end();
    if (readOnly)
        lockedLevels.erase(ro);
    if (readOnly)
        return D3D_OK;
    Device* dev = counts.device();
    dev->MakeCurrent();
    if (IsRenderTarget()) {
        std::vector<uint8_t> copy = data[Index(face, level)];
        WriteLevel(face, level, copy);
    } else {
        Upload(face, level);
        dev->RebindTarget();
    }
    return D3D_OK;
}

// Does not check the level or the pointer; the public GetLevelDesc methods do that before calling.
void TextureBase::Desc(UINT level, D3DSURFACE_DESC* d) const
{
    std::memset(d, 0, sizeof *d);
    d->Format = format;
    d->Type = D3DRTYPE_SURFACE;
    d->Usage = usage;
    d->Pool = counts.pool();
    d->Width = LevelW(level);
    d->Height = LevelH(level);
    d->Size = (UINT)LevelSize(format, d->Width, d->Height);
    d->MultiSampleType = D3DMULTISAMPLE_NONE;
}

HRESULT Texture::GetDevice(IDirect3DDevice8** pp)
{
    if (!pp)
        return D3DERR_INVALIDCALL;
    counts.device()->AddRef();
    *pp = counts.device();
    return D3D_OK;
}

HRESULT Texture::GetLevelDesc(UINT level, D3DSURFACE_DESC* d)
{
    if (!d || level >= levels)
        return D3DERR_INVALIDCALL;
    Desc(level, d);
    return D3D_OK;
}

HRESULT Texture::GetSurfaceLevel(UINT level, IDirect3DSurface8** pp)
{
    if (!pp || level >= levels)
        return D3DERR_INVALIDCALL;
    *pp = GetSurface(0, level);
    // The surface has no count of its own. This reference on the texture is the one that
    // Surface::Release later gives back.
    counts.AddPublic();
    return D3D_OK;
}

HRESULT Texture::LockRect(UINT level, D3DLOCKED_RECT* lr, const RECT* r, DWORD flags)
{
    // A plain texture has only face 0. The level is checked inside Lock.
    return Lock(0, level, lr, r, flags);
}

HRESULT Texture::UnlockRect(UINT level)
{
    return Unlock(0, level);
}

HRESULT CubeTexture::GetDevice(IDirect3DDevice8** pp)
{
    if (!pp)
        return D3DERR_INVALIDCALL;
    counts.device()->AddRef();
    *pp = counts.device();
    return D3D_OK;
}

HRESULT CubeTexture::GetLevelDesc(UINT level, D3DSURFACE_DESC* d)
{
    if (!d || level >= levels)
        return D3DERR_INVALIDCALL;
    Desc(level, d);
    return D3D_OK;
}

HRESULT CubeTexture::GetCubeMapSurface(D3DCUBEMAP_FACES face, UINT level, IDirect3DSurface8** pp)
{
    // The unsigned cast lets one comparison reject negative faces as well, since -1 becomes
    // 4294967295.
    if (!pp || level >= levels || (UINT)face > 5)
        return D3DERR_INVALIDCALL;
    *pp = GetSurface(face, level);
    counts.AddPublic();
    return D3D_OK;
}

HRESULT CubeTexture::LockRect(D3DCUBEMAP_FACES face, UINT level, D3DLOCKED_RECT* lr, const RECT* r, DWORD flags)
{
    // Lock checks the level but not the face, so a bad face has to be stopped here before it
    // becomes an index.
    if ((UINT)face > 5)
        return D3DERR_INVALIDCALL;
    return Lock(face, level, lr, r, flags);
}

HRESULT CubeTexture::UnlockRect(D3DCUBEMAP_FACES face, UINT level)
{
    if ((UINT)face > 5)
        return D3DERR_INVALIDCALL;
    return Unlock(face, level);
}

// ---------------------------------------------------------------- buffers

Buffer::Buffer(Device* dev, bool idx, UINT len, DWORD u, DWORD f, D3DFORMAT fmt, D3DPOOL pool)
    : counts(dev, pool), index(idx), length(len), usage(u), fvf(f), format(fmt)
{
    counts.self = this;
    // Casts back to Buffer* first, the type stored in self, and only then down to the concrete
    // class. The index flag decides which one, so it must match the class that was constructed.
    counts.onDead = [](void* s) {
        Buffer* b = (Buffer*)s;
        if (b->index)
            delete static_cast<IndexBuffer*>(b);
        else
            delete static_cast<VertexBuffer*>(b);
    };
    data.assign(len, 0);
    dev->MakeCurrent();
    gl.GenBuffers(1, &vbo);
    const GLenum t = index ? GL_ELEMENT_ARRAY_BUFFER : GL_ARRAY_BUFFER;
    gl.BindBuffer(t, vbo);
    // Allocates the full size at once, filled with the zeroes in data, so Unlock can later update
    // parts of it with BufferSubData.
    gl.BufferData(t, len, data.data(), (u & D3DUSAGE_DYNAMIC) ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW);
    gl.BindBuffer(t, 0);
}

Buffer::~Buffer()
{
    Device* dev = counts.device();
    dev->MakeCurrent();
    gl.DeleteBuffers(1, &vbo);
}

// Returns a pointer into the memory copy and notes the range that Unlock has to send. The whole
// buffer allows one lock at a time, even for ranges that do not overlap.
HRESULT Buffer::Lock(UINT off, UINT size, BYTE** out, DWORD flags)
{
    if (!out || off > length || locked)
        return D3DERR_INVALIDCALL;
    // Size 0 means the rest of the buffer: length 100 with offset 40 gives 60 bytes.
    if (size == 0)
        size = length - off;
    // Compared by subtraction because off + size can wrap. With length 16, offset 8 and size
    // 0xFFFFFFFF the sum would be 7 and pass, whereas 16 - 8 = 8 rejects it. The earlier check on
    // off keeps the difference from going negative.
    if (size > length - off)
        return D3DERR_INVALIDCALL;
    *out = data.data() + off;
    locked = true;
    if (flags & D3DLOCK_READONLY) {
        // An empty range makes Unlock skip the upload.
        dirtyLo = dirtyHi = 0;
    } else {
        dirtyLo = off;
        dirtyHi = off + size;
    }
    return D3D_OK;
}

HRESULT Buffer::Unlock()
{
    if (!locked)
        return D3DERR_INVALIDCALL;
    locked = false;
    if (dirtyHi > dirtyLo) {
        counts.device()->MakeCurrent();
        const GLenum t = index ? GL_ELEMENT_ARRAY_BUFFER : GL_ARRAY_BUFFER;
        gl.BindBuffer(t, vbo);
        // The range is half open: 40 to 100 sends 60 bytes to offset 40, read from the same offset
        // in data.
        gl.BufferSubData(t, dirtyLo, dirtyHi - dirtyLo, data.data() + dirtyLo);
        gl.BindBuffer(t, 0);
    }
    dirtyLo = dirtyHi = 0;
    return D3D_OK;
}

HRESULT VertexBuffer::GetDevice(IDirect3DDevice8** pp)
{
    if (!pp)
        return D3DERR_INVALIDCALL;
    counts.device()->AddRef();
    *pp = counts.device();
    return D3D_OK;
}

HRESULT VertexBuffer::GetDesc(D3DVERTEXBUFFER_DESC* d)
{
    if (!d)
        return D3DERR_INVALIDCALL;
    // Vertex buffers report this fixed format and not the stored one; their layout is described by
    // FVF.
    d->Format = D3DFMT_VERTEXDATA;
    d->Type = D3DRTYPE_VERTEXBUFFER;
    d->Usage = usage;
    d->Pool = counts.pool();
    d->Size = length;
    d->FVF = fvf;
    return D3D_OK;
}

HRESULT IndexBuffer::GetDevice(IDirect3DDevice8** pp)
{
    if (!pp)
        return D3DERR_INVALIDCALL;
    counts.device()->AddRef();
    *pp = counts.device();
    return D3D_OK;
}

HRESULT IndexBuffer::GetDesc(D3DINDEXBUFFER_DESC* d)
{
    if (!d)
        return D3DERR_INVALIDCALL;
    // The format given at creation, which tells the caller whether indices are 16 or 32 bits wide.
    // Size below is in bytes, not indices.
    d->Format = format;
    d->Type = D3DRTYPE_INDEXBUFFER;
    d->Usage = usage;
    d->Pool = counts.pool();
    d->Size = length;
    return D3D_OK;
}

}  // namespace d3d8gl
