/*
 * Fills one global table with OpenGL function pointers, extension flags and size limits.
 * LoadGLFuncs needs a current GL context: it asks SDL for addresses under core names, then under
 * ARB or EXT names where one is given, and reads the flags and limits last. A missing required
 * pointer makes it return false but doesn't stop the loading. The sampler and shader groups are
 * optional, and one null pointer marks a whole group as absent.
 */
#include "platform/d3d8/GLFuncs.h"

#include <SDL2/SDL.h>

#include <cstring>

namespace d3d8gl {

GLFuncs gl;

// Matches whole names only: a hit must start the list or follow a space, and must end at a space
// or the terminator, so GL_EXT_texture isn't found inside GL_EXT_texture3D. A null list counts as
// no extensions.
bool HasGLExtension(const char* name)
{
    const char* ext = (const char*)glGetString(GL_EXTENSIONS);
    if (!ext || !name)
        return false;
    const size_t n = strlen(name);
    for (const char* p = ext; (p = strstr(p, name)) != nullptr; p += n)
        if ((p == ext || p[-1] == ' ') && (p[n] == ' ' || p[n] == 0))
            return true;
    return false;
}

namespace {

template <class F>
bool Load(F& fn, const char* name, const char* alt = nullptr)
{
    // Overwrites fn even on failure, so loading again can't keep a pointer from an earlier call.
    fn = (F)SDL_GL_GetProcAddress(name);
    if (!fn && alt)
        fn = (F)SDL_GL_GetProcAddress(alt);
    return fn != nullptr;
}

}  // namespace

bool LoadGLFuncs()
{
    bool ok = true;
    // &= doesn't short-circuit, so the lookups after a missing function still run.
    ok &= Load(gl.ActiveTexture, "glActiveTexture", "glActiveTextureARB");
    ok &= Load(gl.ClientActiveTexture, "glClientActiveTexture", "glClientActiveTextureARB");
    ok &= Load(gl.MultiTexCoord4f, "glMultiTexCoord4f", "glMultiTexCoord4fARB");
    ok &= Load(gl.CompressedTexImage2D, "glCompressedTexImage2D", "glCompressedTexImage2DARB");
    ok &= Load(gl.GenBuffers, "glGenBuffers", "glGenBuffersARB");
    ok &= Load(gl.DeleteBuffers, "glDeleteBuffers", "glDeleteBuffersARB");
    ok &= Load(gl.BindBuffer, "glBindBuffer", "glBindBufferARB");
    ok &= Load(gl.BufferData, "glBufferData", "glBufferDataARB");
    ok &= Load(gl.BufferSubData, "glBufferSubData", "glBufferSubDataARB");
    ok &= Load(gl.DrawRangeElements, "glDrawRangeElements", "glDrawRangeElementsEXT");
    ok &= Load(gl.GenFramebuffers, "glGenFramebuffers", "glGenFramebuffersEXT");
    ok &= Load(gl.DeleteFramebuffers, "glDeleteFramebuffers", "glDeleteFramebuffersEXT");
    ok &= Load(gl.BindFramebuffer, "glBindFramebuffer", "glBindFramebufferEXT");
    ok &= Load(gl.FramebufferTexture2D, "glFramebufferTexture2D", "glFramebufferTexture2DEXT");
    ok &= Load(gl.FramebufferRenderbuffer, "glFramebufferRenderbuffer", "glFramebufferRenderbufferEXT");
    ok &= Load(gl.CheckFramebufferStatus, "glCheckFramebufferStatus", "glCheckFramebufferStatusEXT");
    ok &= Load(gl.GenRenderbuffers, "glGenRenderbuffers", "glGenRenderbuffersEXT");
    ok &= Load(gl.DeleteRenderbuffers, "glDeleteRenderbuffers", "glDeleteRenderbuffersEXT");
    ok &= Load(gl.BindRenderbuffer, "glBindRenderbuffer", "glBindRenderbufferEXT");
    ok &= Load(gl.RenderbufferStorage, "glRenderbufferStorage", "glRenderbufferStorageEXT");
    // Optional: the result isn't counted in ok, so the pointer has to be tested before use.
    Load(gl.ProvokingVertex, "glProvokingVertex", "glProvokingVertexEXT");
    // The extension is asked for first because on some platforms a non-null address doesn't prove
    // support. One failed lookup skips the rest.
    bool samplers = HasGLExtension("GL_ARB_sampler_objects");
    samplers = samplers && Load(gl.GenSamplers, "glGenSamplers");
    samplers = samplers && Load(gl.DeleteSamplers, "glDeleteSamplers");
    samplers = samplers && Load(gl.BindSampler, "glBindSampler");
    samplers = samplers && Load(gl.SamplerParameteri, "glSamplerParameteri");
    samplers = samplers && Load(gl.SamplerParameterfv, "glSamplerParameterfv");
    // GenSamplers is the pointer to test for the group; the others may be set even when it is
    // null.
    if (!samplers)
        gl.GenSamplers = nullptr;
    bool shaders = true;
    shaders &= Load(gl.CreateShader, "glCreateShader");
    shaders &= Load(gl.ShaderSource, "glShaderSource");
    shaders &= Load(gl.CompileShader, "glCompileShader");
    shaders &= Load(gl.GetShaderiv, "glGetShaderiv");
    shaders &= Load(gl.CreateProgram, "glCreateProgram");
    shaders &= Load(gl.AttachShader, "glAttachShader");
    shaders &= Load(gl.LinkProgram, "glLinkProgram");
    shaders &= Load(gl.GetProgramiv, "glGetProgramiv");
    shaders &= Load(gl.UseProgram, "glUseProgram");
    shaders &= Load(gl.GetUniformLocation, "glGetUniformLocation");
    shaders &= Load(gl.Uniform1i, "glUniform1i");
    shaders &= Load(gl.DeleteProgram, "glDeleteProgram");
    shaders &= Load(gl.DeleteShader, "glDeleteShader");
    // The same convention: a null CreateShader means no shaders, whatever the other pointers hold.
    if (!shaders)
        gl.CreateShader = nullptr;

    gl.s3tc = HasGLExtension("GL_EXT_texture_compression_s3tc");
    gl.combine3 = HasGLExtension("GL_ATI_texture_env_combine3");
    gl.bgraArrays = HasGLExtension("GL_ARB_vertex_array_bgra") || HasGLExtension("GL_EXT_vertex_array_bgra");
    gl.mirrorOnce = HasGLExtension("GL_EXT_texture_mirror_clamp") || HasGLExtension("GL_ATI_texture_mirror_once");
    GLint v = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &v);
    gl.maxTextureSize = v > 0 ? v : 2048;
    // GL leaves v untouched on an error, so the previous answer must be cleared.
    v = 0;
    glGetIntegerv(GL_MAX_TEXTURE_UNITS, &v);
    // Kept within 1..8: a driver reporting 32 units gives 8, a failed query gives 1.
    gl.maxUnits = v > 8 ? 8 : (v > 0 ? v : 1);
    return ok;
}

}  // namespace d3d8gl
