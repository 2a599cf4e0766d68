// The painters' canvas: an RGBA float image (row 0 at the top) with a few
// anti-aliased shape fills, and tileable noise for natural surfaces.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "tools/content/ContentCommon.h"

namespace content {

struct Color {
    float r = 0, g = 0, b = 0, a = 1;
    Color() = default;
    Color(float r_, float g_, float b_, float a_ = 1.0f) : r(r_), g(g_), b(b_), a(a_) {}
    Color operator*(float s) const { return {r * s, g * s, b * s, a}; }
    Color operator+(const Color& o) const { return {r + o.r, g + o.g, b + o.b, a}; }
};

inline Color Mix(const Color& a, const Color& b, float t) {
    return {Lerp(a.r, b.r, t), Lerp(a.g, b.g, t), Lerp(a.b, b.b, t), Lerp(a.a, b.a, t)};
}
inline Color Rgb(int r, int g, int b, int a = 255) { return {r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f}; }

class Image {
public:
    Image() = default;
    Image(int w, int h, const Color& fill = Color(0, 0, 0, 0));

    int Width() const { return w_; }
    int Height() const { return h_; }
    Color Get(int x, int y) const;
    void Set(int x, int y, const Color& c);
    // Wraps around the edges: for tileable painting.
    Color GetWrapped(int x, int y) const;
    Color Sample(float u, float v) const;  // bilinear, wrapping, u and v in 0..1

    // Alpha-composites c over the pixel with extra coverage cov (0..1).
    void Blend(int x, int y, const Color& c, float cov = 1.0f);

    // Calls f(u, v) for every pixel centre (u, v in 0..1) and stores the colour.
    void Paint(const std::function<Color(float u, float v)>& f);

    // Shapes in pixel coordinates, anti-aliased by their signed distance.
    void FillRect(float x0, float y0, float x1, float y1, const Color& c);
    void FillRoundRect(float x0, float y0, float x1, float y1, float radius, const Color& c);
    void FillCircle(float cx, float cy, float r, const Color& c);
    void StrokeCircle(float cx, float cy, float r, float width, const Color& c);
    void FillPolygon(const std::vector<float>& xy, const Color& c);  // x0,y0,x1,y1,... (4x4 supersampled)
    void Line(float x0, float y0, float x1, float y1, float width, const Color& c);

    Image Downsample() const;  // box filter to half size (at least 1)
    Image Resized(int w, int h) const;

    const std::vector<float>& Data() const { return px_; }
    std::vector<uint8_t> ToRgba8() const;

private:
    int w_ = 0, h_ = 0;
    std::vector<float> px_;
};

// Tileable value noise on a lattice of `period` cells, smooth (quintic) blend.
class Noise {
public:
    explicit Noise(uint32_t seed);
    float Value(float x, float y, int period) const;  // -1..1
    // Stretched noise that still tiles: its own period along each axis.
    float ValueXY(float x, float y, int periodX, int periodY) const;
    float FbmXY(float x, float y, int periodX, int periodY, int octaves, float gain = 0.5f) const;
    // Fractal sum of octaves; x, y in 0..1 tile over the unit square.
    float Fbm(float x, float y, int basePeriod, int octaves, float gain = 0.5f) const;
    // Cellular (Worley) distance to the nearest feature point, tileable, 0..~1.
    float Cells(float x, float y, int period) const;

private:
    float Lattice(int x, int y, int period) const { return Lattice(x, y, period, period); }
    float Lattice(int x, int y, int periodX, int periodY) const;
    uint32_t seed_;
};

}  // namespace content
