// Reading values of a node or component body, or of any text format built of
// bounded tokens.
//
// The policy every body reader follows:
// - A body that ends early meets its "End", which is put back for the scene
//   reader (BodyEnded), so a short body never eats the tokens of what follows.
// - A damaged body stops at its first bad token (one that is not a whole
//   number where a number is due): the reader gets BadToken, keeps what it
//   had read before it, and the rest of the body up to its "End" has been
//   passed over, so the stream stands before that "End" as after BodyEnded.
//   The value asked for is left as it was.
// - StreamEnded: the stream ended (or had failed) before a token, also while
//   passing over a damaged body with no "End".
// A reader stops at the first result that is not Got.
// Files with no "End" (lists, settings) read their tokens with ReadSceneToken
// and their numbers with ParseBodyLong / ParseBodyFloat, and stop at the
// first token that does not parse, keeping what was read.
#pragma once

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <istream>

#include "engine/TextTokens.h"

enum BodyRead { Got, BodyEnded, StreamEnded, BadToken };

inline BodyRead ReadBodyToken(std::istream& in, char* t, size_t size) {
    if (!ReadSceneToken(in, t, size)) return StreamEnded;
    if (std::strcmp(t, "End") != 0) return Got;
    in.clear();
    std::streampos after = in.tellg();
    if (after != std::streampos(-1)) in.seekg(after - std::streamoff(3));
    return BodyEnded;
}

// Passes over the rest of a body: the stream is left just before its "End"
// (BodyEnded), or at the end of the stream (StreamEnded).
inline BodyRead SkipToBodyEnd(std::istream& in) {
    char t[kSceneTokenSize];
    for (;;) {
        BodyRead r = ReadBodyToken(in, t, sizeof t);
        if (r != Got) return r;
    }
}

// Parses a whole token as a base-10 number in range. False for anything else
// ("", "12abc", "x", out of range).
inline bool ParseBodyLong(const char* t, long* out) {
    char* end = nullptr;
    errno = 0;
    long v = std::strtol(t, &end, 10);
    if (end == t || *end != 0 || errno == ERANGE) return false;
    *out = v;
    return true;
}

// Parses a whole token as a finite number. False for anything else ("nan",
// "inf", "1e99" and partial numbers included).
inline bool ParseBodyFloat(const char* t, float* out) {
    char* end = nullptr;
    float v = std::strtof(t, &end);
    if (end == t || *end != 0 || !std::isfinite(v)) return false;
    *out = v;
    return true;
}

inline BodyRead ReadBodyLong(std::istream& in, long* out) {
    char t[kSceneTokenSize];
    BodyRead r = ReadBodyToken(in, t, sizeof t);
    if (r != Got) return r;
    if (ParseBodyLong(t, out)) return Got;
    return SkipToBodyEnd(in) == StreamEnded ? StreamEnded : BadToken;
}

// A number that does not fit an int is a bad token.
inline BodyRead ReadBodyInt(std::istream& in, int* out) {
    char t[kSceneTokenSize];
    BodyRead r = ReadBodyToken(in, t, sizeof t);
    if (r != Got) return r;
    long v = 0;
    if (ParseBodyLong(t, &v) && v >= INT_MIN && v <= INT_MAX) {
        *out = (int)v;
        return Got;
    }
    return SkipToBodyEnd(in) == StreamEnded ? StreamEnded : BadToken;
}

inline BodyRead ReadBodyFloat(std::istream& in, float* out) {
    char t[kSceneTokenSize];
    BodyRead r = ReadBodyToken(in, t, sizeof t);
    if (r != Got) return r;
    if (ParseBodyFloat(t, out)) return Got;
    return SkipToBodyEnd(in) == StreamEnded ? StreamEnded : BadToken;
}

// Reads the values in order, stopping at the first that is not there.
template <typename... T>
inline BodyRead ReadBodyFloats(std::istream& in, T*... out) {
    BodyRead r = Got;
    ((r = (r == Got ? ReadBodyFloat(in, out) : r)), ...);
    return r;
}

template <typename... T>
inline BodyRead ReadBodyInts(std::istream& in, T*... out) {
    BodyRead r = Got;
    ((r = (r == Got ? ReadBodyInt(in, out) : r)), ...);
    return r;
}
