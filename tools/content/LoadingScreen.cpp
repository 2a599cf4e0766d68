// The loading screen: "Texture/Loading.tga" covers the screen and leaves a
// transparent window where the progress bar shows through;
// "Texture/Loading_bar.jpg" holds the empty bar (u 0.03125..0.078125) and the
// fill (u 0.140625..1). The hint lines are drawn at x 0.23, y 0.065 and 0.125.
#include <cmath>

#include "tools/content/ImageWriters.h"
#include "tools/content/Modules.h"
#include "tools/content/TextRenderer.h"

namespace content {

namespace {

// The window of the bar, in screen fractions.
const float kBarX0 = 0.1875f, kBarX1 = 0.8125f, kBarY0 = 0.63f, kBarY1 = 0.63f + 1.0f / 30.0f;

Image Background() {
    // Painted at screen proportions (4:3), stored at 1024 x 512.
    const int W = 1024, H = 768;
    Noise ridge(301), far(302), field(303);
    Image img(W, H);
    const float horizon = 0.56f;
    img.Paint([&](float u, float v) {
        if (v < horizon) {
            float t = v / horizon;
            Color c = Mix(Rgb(28, 40, 84), Rgb(228, 140, 82), std::pow(t, 1.8f));
            // Two mountain ranges against the sky.
            float hFar = horizon - 0.10f - 0.08f * (0.5f + far.Fbm(u * 2, 0.3f, 3, 5));
            float hNear = horizon - 0.04f - 0.10f * std::fabs(ridge.Fbm(u * 1.5f, 0.7f, 2, 6)) * 1.6f;
            if (v > hFar) c = Mix(c, Rgb(74, 70, 104), 0.85f);
            if (v > hNear) c = Rgb(40, 38, 60);
            return c;
        }
        // Fields, then the road running to the horizon.
        float t = (v - horizon) / (1 - horizon);
        float g = field.Fbm(u * 3, t * 0.6f, 4, 4);
        Color c = Mix(Rgb(48, 52, 40), Rgb(24, 30, 22), t) * (0.85f + 0.3f * g);
        float centre = 0.5f + 0.18f * std::pow(t, 2.0f) * std::sin(3.0f * t);
        float half = 0.01f + 0.42f * t;
        float d = std::fabs(u - centre) / half;
        if (d < 1.0f) {
            c = Mix(Rgb(52, 50, 54), Rgb(34, 34, 38), t);
            float stripes = std::fmod(1.0f / (t + 0.05f), 0.6f) < 0.3f ? 1.0f : 0.0f;
            if (d < 0.03f && stripes > 0) c = Rgb(200, 190, 150);
            if (std::fabs(d - 0.9f) < 0.025f) c = Rgb(190, 190, 180);
        }
        c.a = 1;
        return c;
    });

    // Panel behind the hint lines.
    img.FillRoundRect(0.20f * W, 0.045f * H, 0.96f * W, 0.19f * H, 18, Color(0.02f, 0.03f, 0.06f, 0.62f));
    img.FillRoundRect(0.20f * W, 0.045f * H, 0.212f * W, 0.19f * H, 6, Rgb(232, 140, 60));

    // Title.
    TextRenderer bold("DejaVuSans-Bold.ttf");
    bold.SetPixelSize(110);
    std::string title = "VALDRIFT";
    float tw = bold.Measure(title);
    float tx = (W - tw) * 0.5f, ty = 0.46f * H;
    bold.Draw(img, title, tx + 5, ty + 6, Color(0, 0, 0, 0.6f));
    bold.Draw(img, title, tx, ty, Rgb(250, 236, 210));
    TextRenderer oblique("DejaVuSans-BoldOblique.ttf");
    oblique.SetPixelSize(30);
    std::string sub = "loading the track";
    oblique.Draw(img, sub, (W - oblique.Measure(sub)) * 0.5f, 0.75f * H, Rgb(230, 200, 170));

    // A bevelled frame around the bar window, then the window itself.
    float x0 = kBarX0 * W, x1 = kBarX1 * W, y0 = kBarY0 * H, y1 = kBarY1 * H;
    img.FillRoundRect(x0 - 9, y0 - 9, x1 + 9, y1 + 9, 10, Rgb(20, 20, 26));
    img.FillRoundRect(x0 - 6, y0 - 6, x1 + 6, y1 + 6, 8, Rgb(150, 150, 160));
    img.FillRoundRect(x0 - 3, y0 - 3, x1 + 3, y1 + 3, 5, Rgb(60, 60, 70));
    Image out = img.Resized(1024, 512);
    for (int y = 0; y < out.Height(); ++y)
        for (int x = 0; x < out.Width(); ++x) {
            float sx = (x + 0.5f) / out.Width(), sy = (y + 0.5f) / out.Height();
            Color c = out.Get(x, y);
            c.a = (sx > kBarX0 && sx < kBarX1 && sy > kBarY0 && sy < kBarY1) ? 0.0f : 1.0f;
            out.Set(x, y, c);
        }
    return out;
}

Image Bar() {
    Image img(512, 32);
    img.Paint([&](float u, float v) {
        float shade = 1.0f - 0.5f * std::fabs(v - 0.35f);
        if (u < 0.109f) {
            // Empty bar: dark, as the window's black beyond its end.
            Color c = Rgb(26, 26, 32) * shade;
            c.a = 1;
            return c;
        }
        float t = Clamp((u - 0.140625f) / 0.859375f, 0, 1);
        Color c = Mix(Rgb(220, 90, 30), Rgb(255, 210, 70), t) * (0.6f + 0.55f * shade);
        if (v < 0.3f) c = Mix(c, Color(1, 1, 1), (0.3f - v) * 1.2f);
        c.a = 1;
        return c;
    });
    return img;
}

}  // namespace

void PaintLoadingScreen() {
    WriteTga("Texture/Loading.tga", Background());
    WriteJpg("Texture/Loading_bar.jpg", Bar(), 92);
}

}  // namespace content
