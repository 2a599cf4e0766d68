// Reading values of a node or component body: a body that ends early meets
// its "End", which is put back for the scene reader, so a short body never
// eats the tokens of what follows it.
#pragma once

#include <cstdlib>
#include <cstring>
#include <istream>

#include "scene/SceneTokens.h"

enum BodyRead { Got, BodyEnded, StreamEnded };

inline BodyRead ReadBodyToken(std::istream& in, char* t, size_t size) {
    if (!ReadSceneToken(in, t, size)) return StreamEnded;
    if (std::strcmp(t, "End") != 0) return Got;
    in.clear();
    std::streampos after = in.tellg();
    if (after != std::streampos(-1)) in.seekg(after - std::streamoff(3));
    return BodyEnded;
}

inline BodyRead ReadBodyLong(std::istream& in, long* out) {
    char t[kSceneTokenSize];
    BodyRead r = ReadBodyToken(in, t, sizeof t);
    if (r == Got) *out = std::strtol(t, nullptr, 10);
    return r;
}

inline BodyRead ReadBodyFloat(std::istream& in, float* out) {
    char t[kSceneTokenSize];
    BodyRead r = ReadBodyToken(in, t, sizeof t);
    if (r == Got) *out = std::strtof(t, nullptr);
    return r;
}

// Reads count values in order, stopping at the first that is not there.
template <typename... T>
inline BodyRead ReadBodyFloats(std::istream& in, T*... out) {
    BodyRead r = Got;
    ((r = (r == Got ? ReadBodyFloat(in, out) : r)), ...);
    return r;
}
