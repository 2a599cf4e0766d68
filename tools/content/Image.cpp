/*
 * Implements a float RGBA canvas with anti-aliased shapes, and a seeded noise that tiles. Each
 * shape limits its work to a box clipped to the image, turns every pixel there into a coverage
 * value and hands it to Blend, which composites over what is already present, so the order of
 * drawing matters. Colours are stored with straight, not premultiplied, alpha and are brought into
 * 0..1 only when ToRgba8 makes bytes. All the noise functions rest on Lattice, which hashes a
 * wrapped grid point with the seed, so equal seeds and arguments give equal results.
 */
#include "tools/content/Image.h"

#include <algorithm>
#include <cmath>

namespace content {

Image::Image(int w, int h, const Color& fill) : w_(w), h_(h), px_(size_t(w) * h * 4) {
    for (size_t i = 0; i < size_t(w) * h; ++i) {
        px_[i * 4 + 0] = fill.r;
        px_[i * 4 + 1] = fill.g;
        px_[i * 4 + 2] = fill.b;
        px_[i * 4 + 3] = fill.a;
    }
}

// Outside the image this returns a default Color, which is opaque black, not transparent.
Color Image::Get(int x, int y) const {
    if (x < 0 || y < 0 || x >= w_ || y >= h_) return {};
    const float* p = &px_[(size_t(y) * w_ + x) * 4];
    return {p[0], p[1], p[2], p[3]};
}

// Overwrites all four channels, alpha included, where Blend would composite; positions outside are
// ignored.
void Image::Set(int x, int y, const Color& c) {
    if (x < 0 || y < 0 || x >= w_ || y >= h_) return;
    float* p = &px_[(size_t(y) * w_ + x) * 4];
    p[0] = c.r;
    p[1] = c.g;
    p[2] = c.b;
    p[3] = c.a;
}

// The % operator keeps the sign of the left operand, so negatives need the extra step: with width
// 8, x = -1 stays -1 and becomes 7. The image must not be empty, or this divides by zero.
Color Image::GetWrapped(int x, int y) const {
    x %= w_;
    y %= h_;
    if (x < 0) x += w_;
    if (y < 0) y += h_;
    return Get(x, y);
}

Color Image::Sample(float u, float v) const {
    // Pixel centres lie at half positions, hence the - 0.5. With width 4, u = 0 gives fx = -0.5,
    // an even mix of column 3 (wrapped from -1) and column 0; floor rather than truncation is what
    // makes x0 = -1.
    float fx = u * w_ - 0.5f, fy = v * h_ - 0.5f;
    int x0 = int(std::floor(fx)), y0 = int(std::floor(fy));
    float tx = fx - x0, ty = fy - y0;
    Color a = Mix(GetWrapped(x0, y0), GetWrapped(x0 + 1, y0), tx);
    Color b = Mix(GetWrapped(x0, y0 + 1), GetWrapped(x0 + 1, y0 + 1), tx);
    return Mix(a, b, ty);
}

// Source-over for straight alpha: both colours are weighted by their alpha, then divided by the
// resulting alpha. White at 0.5 over a clear pixel stays white with alpha 0.5; over opaque black
// it gives mid grey with alpha 1.
void Image::Blend(int x, int y, const Color& c, float cov) {
    if (x < 0 || y < 0 || x >= w_ || y >= h_) return;
    float a = Clamp(c.a * cov, 0.0f, 1.0f);
    if (a <= 0) return;
    float* p = &px_[(size_t(y) * w_ + x) * 4];
    float da = p[3];
    float oa = a + da * (1 - a);
    if (oa <= 1e-6f) return;
    p[0] = (c.r * a + p[0] * da * (1 - a)) / oa;
    p[1] = (c.g * a + p[1] * da * (1 - a)) / oa;
    p[2] = (c.b * a + p[2] * da * (1 - a)) / oa;
    p[3] = oa;
}

// Runs row by row from the top and stores each result before the next call. A callback may read
// its own pixel's old value, but pixels above or to the left already hold new ones.
void Image::Paint(const std::function<Color(float, float)>& f) {
    for (int y = 0; y < h_; ++y)
        for (int x = 0; x < w_; ++x) Set(x, y, f((x + 0.5f) / w_, (y + 0.5f) / h_));
}

void Image::FillRect(float x0, float y0, float x1, float y1, const Color& c) {
    FillRoundRect(x0, y0, x1, y1, 0.0f, c);
}

void Image::FillRoundRect(float x0, float y0, float x1, float y1, float radius, const Color& c) {
    float cx = (x0 + x1) * 0.5f, cy = (y0 + y1) * 0.5f;
    float hx = (x1 - x0) * 0.5f, hy = (y1 - y0) * 0.5f;
    // A radius above half the shorter side would make the corner arcs overlap, so it is cut to
    // that.
    radius = std::min(radius, std::min(hx, hy));
    int ix0 = std::max(0, int(x0) - 1), ix1 = std::min(w_ - 1, int(x1) + 1);
    int iy0 = std::max(0, int(y0) - 1), iy1 = std::min(h_ - 1, int(y1) + 1);
    for (int y = iy0; y <= iy1; ++y)
        for (int x = ix0; x <= ix1; ++x) {
            // qx and qy measure how far the pixel centre lies beyond the inner box that the corner
            // arcs are centred on; d is then the signed distance to the outline, negative inside.
            float qx = std::fabs(x + 0.5f - cx) - (hx - radius);
            float qy = std::fabs(y + 0.5f - cy) - (hy - radius);
            float ox = std::max(qx, 0.0f), oy = std::max(qy, 0.0f);
            float d = std::sqrt(ox * ox + oy * oy) + std::min(std::max(qx, qy), 0.0f) - radius;
            // Coverage falls from 1 to 0 over one pixel across the edge: d = -0.5 gives 1, d = 0
            // gives 0.5, d = 0.5 gives 0.
            float cov = Clamp(0.5f - d, 0.0f, 1.0f);
            if (cov > 0) Blend(x, y, c, cov);
        }
}

void Image::FillCircle(float cx, float cy, float r, const Color& c) {
    int ix0 = std::max(0, int(cx - r) - 1), ix1 = std::min(w_ - 1, int(cx + r) + 1);
    int iy0 = std::max(0, int(cy - r) - 1), iy1 = std::min(h_ - 1, int(cy + r) + 1);
    for (int y = iy0; y <= iy1; ++y)
        for (int x = ix0; x <= ix1; ++x) {
            // Distance from the centre less the radius: with r = 12, a pixel centre 11.8 away has
            // d = -0.2 and coverage 0.7.
            float d = std::hypot(x + 0.5f - cx, y + 0.5f - cy) - r;
            float cov = Clamp(0.5f - d, 0.0f, 1.0f);
            if (cov > 0) Blend(x, y, c, cov);
        }
}

void Image::StrokeCircle(float cx, float cy, float r, float width, const Color& c) {
    float ro = r + width * 0.5f;
    int ix0 = std::max(0, int(cx - ro) - 1), ix1 = std::min(w_ - 1, int(cx + ro) + 1);
    int iy0 = std::max(0, int(cy - ro) - 1), iy1 = std::min(h_ - 1, int(cy + ro) + 1);
    for (int y = iy0; y <= iy1; ++y)
        for (int x = ix0; x <= ix1; ++x) {
            // Distance to the middle line of the band less half its width, so the stroke lies
            // evenly on both sides of r.
            float d = std::fabs(std::hypot(x + 0.5f - cx, y + 0.5f - cy) - r) - width * 0.5f;
            float cov = Clamp(0.5f - d, 0.0f, 1.0f);
            if (cov > 0) Blend(x, y, c, cov);
        }
}

// The last point joins back to the first by itself, since j starts at n - 1. Fewer than three
// points draw nothing.
void Image::FillPolygon(const std::vector<float>& xy, const Color& c) {
    size_t n = xy.size() / 2;
    if (n < 3) return;
    float minx = 1e9f, maxx = -1e9f, miny = 1e9f, maxy = -1e9f;
    for (size_t i = 0; i < n; ++i) {
        minx = std::min(minx, xy[2 * i]);
        maxx = std::max(maxx, xy[2 * i]);
        miny = std::min(miny, xy[2 * i + 1]);
        maxy = std::max(maxy, xy[2 * i + 1]);
    }
    int ix0 = std::max(0, int(minx) - 1), ix1 = std::min(w_ - 1, int(maxx) + 1);
    int iy0 = std::max(0, int(miny) - 1), iy1 = std::min(h_ - 1, int(maxy) + 1);
    for (int y = iy0; y <= iy1; ++y)
        for (int x = ix0; x <= ix1; ++x) {
            int inside = 0;
            for (int sy = 0; sy < 4; ++sy)
                for (int sx = 0; sx < 4; ++sx) {
                    float px = x + (sx + 0.5f) / 4, py = y + (sy + 0.5f) / 4;
                    bool in = false;
                    for (size_t i = 0, j = n - 1; i < n; j = i++) {
                        float xi = xy[2 * i], yi = xy[2 * i + 1], xj = xy[2 * j], yj = xy[2 * j + 1];
                        // Even-odd test: each edge crossed to the right of the sample flips the
                        // state. The first condition also skips horizontal edges, so yj - yi is
                        // never zero in the division.
                        if ((yi > py) != (yj > py) && px < (xj - xi) * (py - yi) / (yj - yi) + xi) in = !in;
                    }
                    inside += in;
                }
            // Coverage is the share of the 16 sub-samples inside, so 4 hits give 0.25.
            if (inside) Blend(x, y, c, inside / 16.0f);
        }
}

void Image::Line(float x0, float y0, float x1, float y1, float width, const Color& c) {
    float hw = width * 0.5f;
    int ix0 = std::max(0, int(std::min(x0, x1) - hw) - 1), ix1 = std::min(w_ - 1, int(std::max(x0, x1) + hw) + 1);
    int iy0 = std::max(0, int(std::min(y0, y1) - hw) - 1), iy1 = std::min(h_ - 1, int(std::max(y0, y1) + hw) + 1);
    // The lower limit keeps a zero-length line from dividing by zero; it then draws as a dot of
    // the given width.
    float dx = x1 - x0, dy = y1 - y0, len2 = std::max(dx * dx + dy * dy, 1e-6f);
    for (int y = iy0; y <= iy1; ++y)
        for (int x = ix0; x <= ix1; ++x) {
            float px = x + 0.5f - x0, py = y + 0.5f - y0;
            // The nearest point on the segment, as a fraction of its length. Clamping it to the
            // ends is what gives lines their round caps.
            float t = Clamp((px * dx + py * dy) / len2, 0.0f, 1.0f);
            float d = std::hypot(px - dx * t, py - dy * t) - hw;
            float cov = Clamp(0.5f - d, 0.0f, 1.0f);
            if (cov > 0) Blend(x, y, c, cov);
        }
}

Image Image::Downsample() const {
    int nw = std::max(1, w_ / 2), nh = std::max(1, h_ / 2);
    Image out(nw, nh);
    for (int y = 0; y < nh; ++y)
        for (int x = 0; x < nw; ++x) {
            float acc[4] = {0, 0, 0, 0};
            int cnt = 0;
            for (int dy = 0; dy < 2; ++dy)
                for (int dx = 0; dx < 2; ++dx) {
                    // Clamping matters only when a side is 1 pixel long: that pixel is then read
                    // twice. With a longer odd side the last row or column is left out, so 5
                    // becomes 2.
                    int sx = std::min(w_ - 1, x * 2 + dx), sy = std::min(h_ - 1, y * 2 + dy);
                    const float* p = &px_[(size_t(sy) * w_ + sx) * 4];
                    for (int k = 0; k < 4; ++k) acc[k] += p[k];
                    ++cnt;
                }
            out.Set(x, y, {acc[0] / cnt, acc[1] / cnt, acc[2] / cnt, acc[3] / cnt});
        }
    return out;
}

Image Image::Resized(int w, int h) const {
    Image out(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Area average over the source footprint, so shrinking does not alias.
            float sx0 = float(x) * w_ / w, sx1 = float(x + 1) * w_ / w;
            float sy0 = float(y) * h_ / h, sy1 = float(y + 1) * h_ / h;
            float acc[4] = {0, 0, 0, 0};
            int cnt = 0;
            // Takes every source pixel the footprint touches, at full weight, and always at least
            // one. Going from 4 to 3 wide, x = 1 covers 1.33 to 2.67 and averages columns 1 and 2;
            // when enlarging, pixels are simply repeated.
            for (int sy = int(sy0); sy < std::max(int(sy0) + 1, int(std::ceil(sy1))); ++sy)
                for (int sx = int(sx0); sx < std::max(int(sx0) + 1, int(std::ceil(sx1))); ++sx) {
                    Color c = Get(std::min(sx, w_ - 1), std::min(sy, h_ - 1));
                    acc[0] += c.r;
                    acc[1] += c.g;
                    acc[2] += c.b;
                    acc[3] += c.a;
                    ++cnt;
                }
            out.Set(x, y, {acc[0] / cnt, acc[1] / cnt, acc[2] / cnt, acc[3] / cnt});
        }
    return out;
}

std::vector<uint8_t> Image::ToRgba8() const {
    std::vector<uint8_t> out(px_.size());
    // Values may exceed 1 after painting and would wrap round in a byte, so they are clamped
    // first; rounding then turns 0.5 into 128.
    for (size_t i = 0; i < px_.size(); ++i) out[i] = uint8_t(std::lround(Clamp(px_[i], 0.0f, 1.0f) * 255.0f));
    return out;
}

// ---------------------------------------------------------------------------

Noise::Noise(uint32_t seed) : seed_(seed) {}

// Wrapping the coordinates before hashing is what makes the noise tile, so both periods must be
// positive. The unsigned products wrap by definition, and the low 24 bits, which a float holds
// exactly, are scaled to -1..1.
float Noise::Lattice(int x, int y, int periodX, int periodY) const {
    x %= periodX;
    y %= periodY;
    if (x < 0) x += periodX;
    if (y < 0) y += periodY;
    uint32_t h = uint32_t(x) * 374761393u + uint32_t(y) * 668265263u + seed_ * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    h ^= h >> 16;
    return float(h & 0xFFFFFF) / float(0xFFFFFF) * 2.0f - 1.0f;
}

float Noise::Value(float x, float y, int period) const { return ValueXY(x, y, period, period); }

// Blends the four lattice values around the point. At x = 1 the cell index equals periodX, which
// Lattice wraps to 0, so the right edge meets the left.
float Noise::ValueXY(float x, float y, int periodX, int periodY) const {
    float fx = x * periodX, fy = y * periodY;
    int ix = int(std::floor(fx)), iy = int(std::floor(fy));
    float tx = fx - ix, ty = fy - iy;
    // The curve maps 0, 0.5 and 1 to themselves and is flat at both ends, so no crease shows at
    // cell borders.
    auto fade = [](float t) { return t * t * t * (t * (t * 6 - 15) + 10); };
    float sx = fade(tx), sy = fade(ty);
    float a = Lerp(Lattice(ix, iy, periodX, periodY), Lattice(ix + 1, iy, periodX, periodY), sx);
    float b = Lerp(Lattice(ix, iy + 1, periodX, periodY), Lattice(ix + 1, iy + 1, periodX, periodY), sx);
    return Lerp(a, b, sy);
}

float Noise::FbmXY(float x, float y, int periodX, int periodY, int octaves, float gain) const {
    float sum = 0, amp = 1, norm = 0;
    for (int i = 0; i < octaves; ++i) {
        sum += ValueXY(x, y, periodX, periodY) * amp;
        norm += amp;
        // Doubling keeps the periods whole numbers, so every octave tiles as well.
        amp *= gain;
        periodX *= 2;
        periodY *= 2;
    }
    // Dividing by the summed amplitudes keeps the result in -1..1 for a positive gain: three
    // octaves at gain 0.5 sum to 1.75. At least one octave is needed, or this is 0 / 0.
    return sum / norm;
}

float Noise::Fbm(float x, float y, int basePeriod, int octaves, float gain) const {
    float sum = 0, amp = 1, norm = 0;
    int period = basePeriod;
    for (int i = 0; i < octaves; ++i) {
        sum += Value(x, y, period) * amp;
        norm += amp;
        amp *= gain;
        period *= 2;
    }
    return sum / norm;
}

float Noise::Cells(float x, float y, int period) const {
    float fx = x * period, fy = y * period;
    int ix = int(std::floor(fx)), iy = int(std::floor(fy));
    float best = 10;
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            int cx = ix + dx, cy = iy + dy;
            // The jitter of at most 0.45 keeps each point inside its own cell, and the large
            // offsets make the two axes read different lattice points for periods above 1. The
            // position uses the unwrapped cell while the jitter wraps, so distances agree across
            // the tile's seam.
            float px = cx + 0.5f + 0.45f * Lattice(cx, cy + 7919, period);
            float py = cy + 0.5f + 0.45f * Lattice(cx + 104729, cy, period);
            best = std::min(best, std::hypot(fx - px, fy - py));
        }
    return best;
}

}  // namespace content
