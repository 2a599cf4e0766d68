/*
 * Checks one token at a time against a key and converts the text after the equals sign. The
 * quoted, plain, integer and float matchers share one key test and return false before writing
 * when it fails, so a caller keeps its default. ReadListText supplies the text that callers wrap
 * in a stream for NextListToken.
 */
#include "race/ListTokens.h"

#include <climits>
#include <cstdlib>
#include <cstring>

#include "engine/WholeFile.h"
#include "engine/TextTokens.h"

namespace {

// The text after "key=", or null when the token does not start with it.
const char* AfterKey(const char* token, const char* key) {
    size_t n = std::strlen(key);
    // A match of n characters proves the token is at least that long, so token[n] can be read;
    // Names=x fails against Name because an s stands there.
    if (std::strncmp(token, key, n) != 0 || token[n] != '=') return nullptr;
    return token + n + 1;
}

}  // namespace

bool NextListToken(std::istream& in, char* t, size_t size) { return ReadSceneToken(in, t, size); }

bool IsListEnd(const char* token) { return std::strcmp(token, "End") == 0; }

bool QuotedValue(const char* token, const char* key, char* out, size_t size) {
    const char* v = AfterKey(token, key);
    if (!v || *v != '"') return false;
    ++v;
    size_t n = std::strlen(v);
    // For Name="abc" n goes from 4 to 3; the test keeps an empty rest from wrapping the unsigned
    // count.
    if (n) --n;  // the closing quote
    if (size == 0) return true;
    if (n > size - 1) n = size - 1;
    std::memcpy(out, v, n);
    out[n] = 0;
    return true;
}

bool PlainValue(const char* token, const char* key, char* out, size_t size) {
    const char* v = AfterKey(token, key);
    if (!v) return false;
    CopyText(out, size, v);
    return true;
}

bool IntValue(const char* token, const char* key, int* out) {
    const char* v = AfterKey(token, key);
    if (!v) return false;
    char* end = nullptr;
    long x = std::strtol(v, &end, 10);
    if (end == v) return false;
    // strtol saturates at the limits of long, so where long is wider than int, 3000000000 ends as
    // INT_MAX.
    if (x > INT_MAX) x = INT_MAX;
    if (x < INT_MIN) x = INT_MIN;
    *out = (int)x;
    return true;
}

bool FloatValue(const char* token, const char* key, float* out) {
    const char* v = AfterKey(token, key);
    return v && BareFloat(v, out);
}

bool BareFloat(const char* token, float* out) {
    char* end = nullptr;
    float x = std::strtof(token, &end);
    if (end == token) return false;
    *out = x;
    return true;
}

bool ReadListText(const char* path, std::string* text) {
    size_t size = 0;
    std::unique_ptr<uint8_t[]> data = ReadWholeFile(path, size);
    if (!data) return false;
    text->assign(reinterpret_cast<const char*>(data.get()), size);
    return true;
}
