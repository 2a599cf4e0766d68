// The front end's pictures as the game loads them: the cursor and its mask
// fit each other, the screen overlay leaves the middle of the screen clear,
// the two marks are see-through where they must be, and the twelve
// slideshow and splash pictures are twelve different views of the tracks.
// "frames/frontend-pictures.png" shows them all.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "engine/TextureManager.h"
#include "platform/d3d8/testing_d3d8.h"
#include "tests/common/GameDevice.h"

namespace {

struct Picture {
    std::vector<uint8_t> px;
    UINT w = 0, h = 0;
    const uint8_t* At(float fx, float fy) const {
        UINT x = std::min(w - 1, UINT(fx * w)), y = std::min(h - 1, UINT(fy * h));
        return &px[(size_t(y) * w + x) * 4];
    }
};

class FrontEndPictures : public ::testing::Test {
protected:
    static void SetUpTestSuite() { device_ = new headless::GameDevice("VdFrontEndPictures", "pictures", 320, 240); }
    static void TearDownTestSuite() {
        delete device_;
        device_ = nullptr;
    }
    // Loaded as the game loads it (the name and folder as the game spells them).
    static Picture Load(const char* name, const char* dir) {
        Picture p;
        TextureRef ref = g_TextureManager.Load(name, dir, false);
        EXPECT_TRUE(g_TextureManager.IsLoaded(ref)) << dir << name;
        IDirect3DSurface8* s = g_TextureManager.GetSurface(ref, 0);
        if (s) {
            EXPECT_TRUE(Testing_D3D8_ReadSurface(s, p.px, p.w, p.h)) << name;
            s->Release();
        }
        g_TextureManager.Release(ref);
        return p;
    }
    static std::vector<Picture> Shots() {
        std::vector<Picture> shots;
        for (int i = 0; i < 10; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "Shot0%i.jpg", i);
            shots.push_back(Load(name, "Texture\\Shots\\"));
        }
        shots.push_back(Load("Shot10.jpg", "Texture\\"));
        shots.push_back(Load("Shot12.jpg", "Texture\\"));
        return shots;
    }
    static headless::GameDevice* device_;
};

headless::GameDevice* FrontEndPictures::device_ = nullptr;

const char* const kPictures[] = {"Cur.BMP",    "Cur_alpha.BMP", "Scraps.tga",      "Completed.tga",
                                 "Locked.tga", "colomn_3.jpg",  "ShowCase_Env.BMP"};

int Grey(const uint8_t* p) { return (p[0] + p[1] + p[2]) / 3; }

}  // namespace

TEST_F(FrontEndPictures, CursorMaskCoversTheCursorWithARim) {
    ASSERT_NE(device_->device, nullptr);
    Picture cur = Load("Cur.BMP", "Texture\\"), mask = Load("Cur_alpha.BMP", "Texture\\");
    ASSERT_GT(cur.w, 0u);
    ASSERT_EQ(cur.w, mask.w);
    ASSERT_EQ(cur.h, mask.h);
    int shape = 0, rim = 0;
    for (UINT y = 0; y < cur.h; ++y)
        for (UINT x = 0; x < cur.w; ++x) {
            const uint8_t* c = &cur.px[(size_t(y) * cur.w + x) * 4];
            const uint8_t* m = &mask.px[(size_t(y) * cur.w + x) * 4];
            // Wherever the cursor adds light, the mask has cleared the screen.
            if (Grey(c) > 128) {
                ++shape;
                EXPECT_GT(Grey(m), 200) << x << "," << y;
            }
            rim += Grey(m) > 200 && Grey(c) < 40;
        }
    EXPECT_GT(shape, 200);
    EXPECT_GT(rim, 80);  // a dark outline around the arrow
    // The tip: a sixth in from the left edge, at the top; nothing left of it.
    EXPECT_GT(Grey(cur.At(1.0f / 6 + 0.02f, 0.06f)), 128);
    EXPECT_LT(Grey(mask.At(0.05f, 0.5f)), 20);
}

TEST_F(FrontEndPictures, OverlayAndMarksAreSeeThroughWhereTheyMustBe) {
    ASSERT_NE(device_->device, nullptr);
    Picture scraps = Load("Scraps.tga", "Texture\\");
    ASSERT_GT(scraps.w, 0u);
    EXPECT_LT(scraps.At(0.5f, 0.5f)[3], 20) << "the middle of the menus stays clear";
    EXPECT_GT(scraps.At(0.02f, 0.02f)[3], 80) << "corners darkened";
    EXPECT_GT(scraps.At(0.98f, 0.98f)[3], 80);

    // Drawn over a map picture: part of it shows through, the sign does not.
    for (const char* name : {"Completed.tga", "Locked.tga"}) {
        Picture mark = Load(name, "Texture\\");
        ASSERT_GT(mark.w, 0u) << name;
        int clear = 0, solid = 0;
        for (size_t i = 3; i < mark.px.size(); i += 4) {
            clear += mark.px[i] < 160;
            solid += mark.px[i] > 220;
        }
        const int n = int(mark.px.size() / 4);
        EXPECT_GT(clear, n / 2) << name;
        EXPECT_GT(solid, n / 50) << name;
    }
}

TEST_F(FrontEndPictures, SlideshowAndSplashShowTwelveDifferentTrackViews) {
    ASSERT_NE(device_->device, nullptr);
    std::vector<Picture> shots = Shots();
    for (size_t i = 0; i < shots.size(); ++i) {
        const Picture& s = shots[i];
        ASSERT_GT(s.w, 0u) << "shot " << i;
        // Sky above, coloured ground with scenery below: not one flat colour.
        int lo = 255, hi = 0;
        for (float fy = 0.55f; fy < 1.0f; fy += 0.05f)
            for (float fx = 0.05f; fx < 1.0f; fx += 0.1f) {
                lo = std::min(lo, Grey(s.At(fx, fy)));
                hi = std::max(hi, Grey(s.At(fx, fy)));
            }
        EXPECT_GT(hi - lo, 40) << "shot " << i << " shows a flat lower half";
        for (size_t j = 0; j < i; ++j) {
            if (shots[j].w != s.w || shots[j].h != s.h) continue;
            long diff = 0;
            for (size_t k = 0; k < s.px.size(); k += 4) diff += std::abs(s.px[k] - shots[j].px[k]);
            EXPECT_GT(diff / long(s.px.size() / 4), 8) << "shots " << j << " and " << i << " look the same";
        }
    }
}

TEST_F(FrontEndPictures, WritesTheContactSheet) {
    ASSERT_NE(device_->device, nullptr);
    std::vector<Picture> sheet;
    for (const char* name : kPictures) sheet.push_back(Load(name, "Texture\\"));
    for (Picture& p : Shots()) sheet.push_back(std::move(p));
    const UINT cell = 128, cols = 6;
    const UINT rows = UINT((sheet.size() + cols - 1) / cols);
    std::vector<uint8_t> out(size_t(cell) * cols * cell * rows * 4, 0);
    for (size_t i = 0; i < sheet.size(); ++i) {
        const Picture& p = sheet[i];
        const UINT ox = UINT(i % cols) * cell, oy = UINT(i / cols) * cell;
        for (UINT y = 0; y < cell; ++y)
            for (UINT x = 0; x < cell; ++x) {
                const uint8_t* s = p.At((x + 0.5f) / cell, (y + 0.5f) / cell);
                uint8_t* d = &out[((size_t(oy + y) * cell * cols) + ox + x) * 4];
                // Over a checked backdrop so that alpha shows.
                const int back = ((x / 16 + y / 16) & 1) ? 90 : 160;
                for (int c = 0; c < 3; ++c) d[c] = uint8_t((s[c] * s[3] + back * (255 - s[3])) / 255);
                d[3] = 255;
            }
    }
    EXPECT_TRUE(Testing_WritePNG(std::string(VD_BUILD_DIR) + "/frames/frontend-pictures.png", cell * cols, cell * rows,
                                 out.data()));
}
