// Shared pieces of the content generator: small vector math, a seeded random
// generator and the file helpers every module writes through.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace content {

constexpr float kPi = 3.14159265358979f;

struct Vec3 {
    float x = 0, y = 0, z = 0;
    Vec3() = default;
    Vec3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}
    Vec3 operator+(const Vec3& o) const { return {x + o.x, y + o.y, z + o.z}; }
    Vec3 operator-(const Vec3& o) const { return {x - o.x, y - o.y, z - o.z}; }
    Vec3 operator*(float s) const { return {x * s, y * s, z * s}; }
    Vec3 operator-() const { return {-x, -y, -z}; }
    Vec3& operator+=(const Vec3& o) { x += o.x; y += o.y; z += o.z; return *this; }
};

inline float Dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vec3 Cross(const Vec3& a, const Vec3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline float Length(const Vec3& a) { return std::sqrt(Dot(a, a)); }
inline Vec3 Normalize(const Vec3& a) {
    float l = Length(a);
    return l > 1e-12f ? a * (1.0f / l) : Vec3(0, 1, 0);
}

inline float Clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }
inline float Lerp(float a, float b, float t) { return a + (b - a) * t; }
inline float SmoothStep(float e0, float e1, float x) {
    float t = Clamp((x - e0) / (e1 - e0), 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

// Our own generator, so the content is the same on every machine and library.
class Rng {
public:
    explicit Rng(uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ull + 0x632BE59BD9B4E019ull) { Next(); }
    uint32_t Next() {
        state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
        uint32_t xorshifted = uint32_t(((state_ >> 18u) ^ state_) >> 27u);
        uint32_t rot = uint32_t(state_ >> 59u);
        return (xorshifted >> rot) | (xorshifted << ((32 - rot) & 31));
    }
    float Uniform() { return float(Next() >> 8) * (1.0f / 16777216.0f); }  // [0, 1)
    float Range(float lo, float hi) { return lo + (hi - lo) * Uniform(); }
    int Int(int lo, int hi) { return lo + int(Next() % uint32_t(hi - lo + 1)); }  // inclusive

private:
    uint64_t state_;
};

// Little-endian byte buffer for the binary formats.
class Bytes {
public:
    void U8(uint8_t v) { data.push_back(v); }
    void U16(uint16_t v) { U8(uint8_t(v)); U8(uint8_t(v >> 8)); }
    void U32(uint32_t v) { U16(uint16_t(v)); U16(uint16_t(v >> 16)); }
    void I32(int32_t v) { U32(uint32_t(v)); }
    void F32(float f) {
        uint32_t u;
        static_assert(sizeof(u) == sizeof(f));
        __builtin_memcpy(&u, &f, 4);
        U32(u);
    }
    void Raw(const void* p, size_t n) {
        const uint8_t* b = static_cast<const uint8_t*>(p);
        data.insert(data.end(), b, b + n);
    }
    void Str(const std::string& s) { Raw(s.data(), s.size()); }
    void CStr(const std::string& s) { Str(s); U8(0); }
    std::vector<uint8_t> data;
};

// Paths are relative to the content root given on the command line; folders
// are created as needed. Failures are fatal: a half-written tree is no use.
void SetContentRoot(const std::string& root);
const std::string& ContentRoot();
std::string ContentPath(const std::string& relative);
void WriteFile(const std::string& relative, const void* data, size_t size);
void WriteFile(const std::string& relative, const std::vector<uint8_t>& data);
void WriteText(const std::string& relative, const std::string& text);
void MakeFolder(const std::string& relative);
[[noreturn]] void Fail(const std::string& message);

}  // namespace content
