// The race's HUD values: the tables of needle angles, minimap dots, bonus
// meter, ring, texts, and what UpdateHud writes into the scene's elements
// and labels.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "race/RaceDrawValues.h"
#include "race/TNode_GameLogic.h"
#include "race/TNode_HUD.h"
#include "scene/SceneTokens.h"
#include "scene/TNode_Font.h"
#include "tests/terrain/terra_fixture.h"

// The cases fix a line through -90 at rest and 80 at top speed, so the sweep is 170 degrees: 5 of
// 10 gives -90 + 85 = -5. Reversing counts by its magnitude, and the angle stops at 97. A speed of
// 11 lands on 97 by itself (-90 + 187), so 15, which would reach 165, is the case that proves the
// cap.
TEST(HudValues, NeedleAngles) {
    struct Case {
        float speed, maxSpeed, angle;
    } cases[] = {
        {0, 10, -90}, {10, 10, 80}, {-10, 10, 80}, {5, 10, -5}, {15, 10, 97}, {11, 10, 97},
        {3, 0, -90},   // no top speed: rest, never NaN
        {3, -10, -90},
    };
    for (const Case& c : cases) EXPECT_NEAR(NeedleAngle(c.speed, c.maxSpeed), c.angle, 1e-4) << c.speed << "/" << c.maxSpeed;
}

TEST(HudValues, MinimapDots) {
    struct Case {
        float x, z, dotX, dotY;
    } cases[] = {
        {0, 0, 0.8f, 0.2f},
        {100, -50, 0.8f + 0.1f, 0.2f + 0.15f},   // x = sizeX / 2, z = -sizeZ / 2: lower right corner
        {-100, 50, 0.8f - 0.1f, 0.2f - 0.15f},
        {50, 25, 0.85f, 0.125f},
    };
    for (const Case& c : cases) {
        float x, y;
        MinimapDot(c.x, c.z, 200, 100, 0.8f, 0.2f, 0.2f, 0.3f, &x, &y);
        EXPECT_NEAR(x, c.dotX, 1e-5) << c.x << "," << c.z;
        EXPECT_NEAR(y, c.dotY, 1e-5) << c.x << "," << c.z;
    }
    // A terrain of size zero has no scale to divide by; the dot must then rest on the map's centre
    // instead of turning into NaN or infinity.
    float x, y;
    MinimapDot(10, 10, 0, 0, 0.8f, 0.2f, 0.2f, 0.3f, &x, &y);
    EXPECT_FLOAT_EQ(x, 0.8f);
    EXPECT_FLOAT_EQ(y, 0.2f);
}

// The time left runs down from 7.5. The meter's height is 0.3 * t / 7.5 and the texture is cut
// from the top by the same share, so at 4.0 the height is 0.16 and vTop is 1 - 0.533 = 0.467. The
// icon's alpha rises during the first second and falls during the last, standing at 255 between
// them.
TEST(HudValues, BonusMeterAndIconAlpha) {
    struct Case {
        float t, alpha, h, vTop;
    } cases[] = {
        {7.5f, 0, 0.3f, 0}, {7.0f, 127.5f, 0.28f, 0.0667f}, {6.5f, 255, 0.26f, 0.1333f},
        {4.0f, 255, 0.16f, 0.4667f},  // 3.5 s after the pick-up: 0.533 of the dial's height
        {1.0f, 255, 0.04f, 0.8667f},  {0.5f, 127.5f, 0.02f, 0.9333f}, {0.0f, 0, 0, 1},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(BonusIconAlpha(c.t), c.alpha, 0.01) << c.t;
        // The tolerance above would accept 254.995 for 255, which truncates to 254. Comparing the
        // integers as well catches a result that falls just short of a whole number.
        EXPECT_EQ((int)BonusIconAlpha(c.t), (int)c.alpha) << c.t;
        BonusMeterValues m = BonusMeter(c.t, 0.3f);
        EXPECT_NEAR(m.h, c.h, 1e-4) << c.t;
        EXPECT_NEAR(m.y, 1 - c.h / 2, 1e-4) << c.t;  // bottom edge on the screen's
        EXPECT_NEAR(m.vTop, c.vTop, 1e-4) << c.t;
    }
}

// The argument counts down from 1.5 to 0 while the ring grows evenly from 0.065 to 0.24: at 1.25 a
// sixth of the way is done, so the size is 0.065 + 0.175 / 6 = 0.0942. Alpha climbs to 255 by 1.0,
// holds until 0.85 and then falls to 0, so 0.425 gives half, cut to 127.
TEST(HudValues, FlashRing) {
    struct Case {
        float b, size;
        int alpha;
    } cases[] = {
        {1.5f, 0.065f, 0}, {1.25f, 0.09417f, 127}, {1.0f, 0.12333f, 255}, {0.9f, 0.135f, 255},
        {0.85f, 0.14083f, 255}, {0.425f, 0.19042f, 127}, {0.0f, 0.24f, 0},
    };
    for (const Case& c : cases) {
        FlashRingValues r = FlashRing(c.b);
        EXPECT_NEAR(r.h, c.size, 1e-4) << c.b;
        // The width is three quarters of the height, which makes the ring round on a 4:3 screen.
        EXPECT_NEAR(r.w, 0.75f * c.size, 1e-4) << c.b;
        EXPECT_EQ(r.alpha, c.alpha) << c.b;
    }
}

// Tenths are cut, not rounded: 59.99 stays at 00:59:9 and does not roll over into the next minute.
// Minutes stop at 99 on their own while the seconds go on from the remainder, so 6000 s, a full
// 100 minutes, reads 99:00:0.
TEST(HudValues, LapTimeTexts) {
    struct Case {
        float t;
        const char* text;
    } cases[] = {
        {0.05f, "Time: 00:00:0"}, {75.37f, "Time: 01:15:3"}, {600.0f, "Time: 10:00:0"},
        {6000.0f, "Time: 99:00:0"}, {59.99f, "Time: 00:59:9"}, {5999.5f, "Time: 99:59:5"},
    };
    for (const Case& c : cases) {
        char text[64];
        FormatLapTime(c.t, text, sizeof text);
        EXPECT_STREQ(text, c.text) << c.t;
    }
    // Eight bytes hold seven characters and the terminating zero, so the text ends after the first
    // digit of the minutes.
    char small[8];
    FormatLapTime(75.37f, small, sizeof small);  // cut, never past the buffer
    EXPECT_STREQ(small, "Time: 0");
}

TEST(HudValues, PlaceAndMessageTexts) {
    const char* places[] = {"", "1st", "2nd", "3dt", "4th", ""};
    const char* finish[] = {"", "You won!", "You finished 2nd", "You finished 3d", "You finished 4th", ""};
    // The loop runs one step past both ends of the valid range 1 to 4, because 0 and 5 must give
    // an empty string and not read outside a table.
    for (int p = 0; p <= 5; ++p) {
        EXPECT_STREQ(PlaceText(p), places[p]) << p;
        EXPECT_STREQ(FinishText(p), finish[p]) << p;
    }
    const char* names[] = {"", "Acceleration", "Slow Down", "Ghost Car", "Slow Motion", ""};
    for (int k = 0; k <= 5; ++k) EXPECT_STREQ(BonusName(k), names[k]) << k;
}

// The size grows evenly to 0.27 over 1000 ms. Alpha holds at 255 for the first half and then falls
// to 0, so 750 ms gives 127. Later times keep the values of 1000 ms.
TEST(HudValues, CountdownDigit) {
    struct Case {
        float ms, size;
        int alpha;
    } cases[] = {
        {0, 0, 255}, {250, 0.27f * 0.25f, 255}, {500, 0.135f, 255}, {750, 0.27f * 0.75f, 127},
        {1000, 0.27f, 0}, {1200, 0.27f, 0},
    };
    for (const Case& c : cases) {
        CountdownDigit d = CountdownDigitAt(c.ms);
        EXPECT_NEAR(d.size, c.size, 1e-5) << c.ms;
        EXPECT_EQ(d.alpha, c.alpha) << c.ms;
    }
}

namespace {

// Every element starts visible and opaque, so a test that finds one hidden knows that UpdateHud
// hid it.
HudElement Element(const char* name, float x, float y, float w, float h) {
    HudElement e;
    CopyText(e.name, sizeof e.name, name);
    e.x = x;
    e.y = y;
    e.w = w;
    e.h = h;
    e.alpha = 255;
    e.visible = 1;
    return e;
}

// The alpha of 200 and size of 0.05 differ from what UpdateHud writes in these tests, so a label
// it should leave alone can be told from one it has changed.
FontLabel Label(const char* name) {
    FontLabel l{};
    CopyText(l.name, sizeof l.name, name);
    l.visible = 1;
    l.alpha = 200;
    l.size = 0.05f;
    return l;
}

// A race node linked to a flat terrain and to HUD and Font nodes holding
// every element and label the race fills; cars in all four slots.
class RaceHud : public ::testing::Test {
protected:
    void SetUp() override {
        // The size of 200 by 100 matches the minimap cases above, so the same positions give the
        // same dots here.
        terra = FlatTerra(9, 9, 200, 100);
        for (const char* n : {"Position", "Laps", "Time", "Label1", "Label2"}) font.labels.push_back(Label(n));
        // The order matters in one place: the test of missing nodes reaches SpeedArrow by its
        // index 6, since it checks the element while the HUD is unlinked.
        hud.elements = {Element("Map", 0.8f, 0.2f, 0.2f, 0.3f),      Element("Pl_dot", 0, 0, 0.02f, 0.02f),
                        Element("Cpu_dot1", 0, 0, 0.02f, 0.02f),     Element("Cpu_dot2", 0, 0, 0.02f, 0.02f),
                        Element("Cpu_dot3", 0, 0, 0.02f, 0.02f),     Element("Speed", 0.9f, 0.8f, 0.225f, 0.3f),
                        Element("SpeedArrow", 0.9f, 0.8f, 0.225f, 0.3f), Element("Bonusmeter", 0.97f, 0.9f, 0.03f, 0.3f),
                        Element("Bn_Accel", 0.9f, 0.6f, 0.1f, 0.1f), Element("Bn_TimeSlow", 0.9f, 0.6f, 0.1f, 0.1f),
                        Element("Bn_Ghost", 0.9f, 0.6f, 0.1f, 0.1f), Element("Bn_SlowMotion", 0.9f, 0.6f, 0.1f, 0.1f),
                        Element("Circle", 0.9f, 0.6f, 0.2f, 0.2f)};
        for (int i = 0; i < 5; ++i) gl.links.push_back(new NodeRef);
        gl.links[TNode_GameLogic::LinkTerra]->node = &terra->node;
        gl.links[TNode_GameLogic::LinkHud]->node = &hud;
        gl.links[TNode_GameLogic::LinkFont]->node = &font;
        gl.laps = 4;
        for (int i = 0; i < 4; ++i) {
            // The cars are globals shared with other tests, so each is copied before it is changed
            // and TearDown puts it back.
            saved[i] = g_Cars[i];
            gl.carType[i] = i;
            g_Cars[i].maxSpeed = 10;
            g_Cars[i].speed = 0;
            g_Cars[i].lap = 1;
            g_Cars[i].racePosition = i + 1;
            g_Cars[i].bonusKind = 0;
            g_Cars[i].bonusTime = 0;
            g_Cars[i].wrongWayAlpha = 0;
            g_Cars[i].lapTime = 0;
        }
    }
    void TearDown() override {
        for (int i = 0; i < 4; ++i) g_Cars[i] = saved[i];
    }
    // The index from the search is used unchecked, so the name has to be present; the same holds
    // for L.
    const HudElement& E(const char* name) { return hud.elements[hud.FindElement(name)]; }
    const FontLabel& L(const char* name) { return font.labels[font.FindLabel(name)]; }

    std::unique_ptr<TestTerra> terra;
    TNode_HUD hud;
    TNode_Font font;
    TNode_GameLogic gl;
    CCar saved[4];
};

}  // namespace

TEST_F(RaceHud, WritesNeedleDotsAndTexts) {
    g_Cars[0].speed = 15;
    g_Cars[0].position[0] = 100;
    g_Cars[0].position[2] = -50;
    g_Cars[0].racePosition = 2;
    g_Cars[0].lap = 3;
    g_Cars[0].lapTime = 75.37f;
    // A type of -1 marks an empty slot. It hides that car's dot and lowers the count after the
    // slash, hence "2nd/2" with two cars left.
    gl.carType[2] = gl.carType[3] = -1;
    gl.UpdateHud();
    EXPECT_NEAR(E("SpeedArrow").angle, 97, 1e-4);
    EXPECT_NEAR(E("Pl_dot").x, 0.9f, 1e-5);
    EXPECT_NEAR(E("Pl_dot").y, 0.35f, 1e-5);
    EXPECT_EQ(E("Cpu_dot1").visible, 1);
    EXPECT_EQ(E("Cpu_dot2").visible, 0);
    EXPECT_EQ(E("Cpu_dot3").visible, 0);
    EXPECT_STREQ(L("Position").text, "2nd/2");
    EXPECT_STREQ(L("Laps").text, "Laps 3/4");
    EXPECT_STREQ(L("Time").text, "Time: 01:15:3");
    EXPECT_EQ(L("Position").alpha, 200);  // only the text is written
    EXPECT_EQ(E("Bonusmeter").visible, 0);
    EXPECT_EQ(E("Circle").visible, 0);
    // Nothing asks for a message here: no countdown digit, no wrong-way warning, no bonus and no
    // finish. Both labels started visible, so UpdateHud has to switch them off.
    EXPECT_EQ(L("Label1").visible, 0);
    EXPECT_EQ(L("Label2").visible, 0);
}

TEST_F(RaceHud, BonusShowsItsIconMeterAndRing) {
    // Kind 3 is the ghost bonus, so exactly one of the four icons may stay visible.
    g_Cars[0].bonusKind = 3;
    g_Cars[0].bonusTime = 4.0f;
    gl.UpdateHud();
    EXPECT_NEAR(E("Bonusmeter").h, 0.3f * 4 / 7.5f, 1e-5);
    EXPECT_NEAR(E("Bonusmeter").vTop, 0.4667f, 1e-4);
    EXPECT_EQ(E("Bonusmeter").visible, 1);
    EXPECT_EQ(E("Bn_Ghost").visible, 1);
    EXPECT_EQ(E("Bn_Ghost").alpha, 255);
    for (const char* other : {"Bn_Accel", "Bn_TimeSlow", "Bn_SlowMotion"}) EXPECT_EQ(E(other).visible, 0) << other;
    EXPECT_FLOAT_EQ(gl.bonusFlash, 0.0f);

    // The last two seconds: the ring starts whenever none runs.
    g_Cars[0].bonusTime = 1.9f;
    gl.UpdateHud();
    EXPECT_FLOAT_EQ(gl.bonusFlash, 1.5f);
    EXPECT_EQ(E("Circle").visible, 1);
    EXPECT_EQ(E("Circle").alpha, 0);
    // 0.9 lies on the ring's plateau between 1.0 and 0.85, which is why full alpha is expected
    // below. The bonus time is still 1.9, so only the running ring keeps a new one from starting.
    gl.bonusFlash = 0.9f;
    gl.UpdateHud();
    EXPECT_FLOAT_EQ(gl.bonusFlash, 0.9f);  // running: not restarted
    EXPECT_EQ(E("Circle").alpha, 255);
    EXPECT_FLOAT_EQ(E("Circle").x, 0.9f);  // the centre stays the scene's

    // Without a dial there is no meter and no icon, and no ring starts.
    hud.elements[hud.FindElement("Speed")].name[0] = 'X';
    // With the ring at rest and the bonus time still at 1.9, a new ring would start at this call
    // if the dial were found. The value staying 0 therefore shows the effect of the missing dial
    // alone.
    gl.bonusFlash = 0;
    g_Cars[0].bonusKind = 1;
    gl.UpdateHud();
    EXPECT_FLOAT_EQ(gl.bonusFlash, 0.0f);
    EXPECT_EQ(E("Bn_Accel").visible, 0);
    EXPECT_EQ(E("Circle").visible, 0);
}

TEST_F(RaceHud, CountdownWrongWayAndMessages) {
    gl.countdown = 2;
    gl.countdownMs = 750;
    gl.UpdateHud();
    const FontLabel& digit = L("Label1");
    EXPECT_STREQ(digit.text, "2");
    EXPECT_NEAR(digit.size, 0.27f * 0.75f, 1e-5);
    EXPECT_EQ(digit.alpha, 127);
    // A label's position is its top left corner, so centring takes off half the text's width and
    // half its height. A single character needs no spacing factor, unlike the nine characters of
    // "Wrong Way" further down.
    EXPECT_NEAR(digit.x, 0.5f - digit.size * font.widthScale / 2, 1e-6);
    EXPECT_NEAR(digit.y, 0.5f - digit.size / 2, 1e-6);

    gl.countdown = 4;  // no digit for 5 and 4
    // The digit and the warning share Label1, so the warning is tested at a count that shows no
    // digit. The fraction of the alpha is cut, not rounded: 180.6 becomes 180.
    g_Cars[0].wrongWayAlpha = 180.6f;
    gl.UpdateHud();
    EXPECT_STREQ(L("Label1").text, "Wrong Way");
    EXPECT_EQ(L("Label1").alpha, 180);
    EXPECT_NEAR(L("Label1").x, 0.5f - 9 * 0.1f * font.widthScale * font.spacing / 2, 1e-6);

    gl.countdown = 0;
    // At 150 the message is caught in mid-change: its size is 0.85 of 0.2, that is 0.17, and its
    // alpha is half of 255, cut to 127.
    gl.messageTimer = 150;
    g_Cars[0].bonusKind = 4;
    gl.UpdateHud();
    EXPECT_STREQ(L("Label2").text, "Slow Motion");
    EXPECT_NEAR(L("Label2").size, 0.85f * 0.2f, 1e-5);
    EXPECT_EQ(L("Label2").alpha, 127);

    // Finished 3rd of a four-lap race.
    g_Cars[0].lap = 5;
    // The bonus kind is still 4, but with the message timer at 0 its name gives way to the finish
    // text in the same label. The lap shown stops at the race's count, so lap 5 reads 4/4.
    g_Cars[0].racePosition = 3;
    gl.messageTimer = 0;
    gl.UpdateHud();
    EXPECT_STREQ(L("Laps").text, "Laps 4/4");
    EXPECT_STREQ(L("Label2").text, "You finished 3d");
    EXPECT_NEAR(L("Label2").size, 0.1f, 1e-6);
    EXPECT_EQ(L("Label2").alpha, 255);
    EXPECT_EQ(L("Label2").visible, 1);
}

TEST_F(RaceHud, MissingNodesAndNamesAreSkipped) {
    gl.links[TNode_GameLogic::LinkHud]->node = nullptr;
    font.labels.clear();
    // Speed 5 of 10 would put the needle at -5, so an angle of 12 that survives the call proves
    // the element was not touched.
    hud.elements[6].angle = 12;
    g_Cars[0].speed = 5;
    gl.UpdateHud();  // nothing to write, nothing written
    EXPECT_FLOAT_EQ(hud.elements[6].angle, 12);
    gl.links[TNode_GameLogic::LinkHud]->node = &hud;
    // Each missing node takes out only what depends on it: without the terrain the needle is still
    // written, and the labels are still empty.
    gl.links[TNode_GameLogic::LinkTerra]->node = nullptr;
    gl.UpdateHud();
    EXPECT_NEAR(E("SpeedArrow").angle, -5, 1e-4);
}
