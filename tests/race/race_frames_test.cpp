// Whole race frames of a generated track with the HUD, headless at 800 x 600:
// the countdown, the race behind the player's car in two camera modes, a
// bonus taken and the finish. Only the captured frames are drawn.
#include <gtest/gtest.h>

#include "race/RaceDrawValues.h"
#include "race/TNode_HUD.h"
#include "scene/TNode_Font.h"
#include "tests/race/HeadlessRace.h"

namespace {

// Pixels of the frame that differ from the same place of the other.
int Changed(const RaceFrame& a, const RaceFrame& b) {
    int n = 0;
    for (size_t k = 0; k + 3 < a.rgba.size() && k + 3 < b.rgba.size(); k += 4)
        if (std::abs(a.rgba[k] - b.rgba[k]) + std::abs(a.rgba[k + 1] - b.rgba[k + 1]) +
                std::abs(a.rgba[k + 2] - b.rgba[k + 2]) > 30)
            ++n;
    return n;
}

}  // namespace

TEST(RaceFrames, FromTheCountdownToTheFinish) {
    std::srand(7);
    race_test::HeadlessRace run("Data/Scenes/Greenvale.txt", 2);
    if (!run.dev.device) GTEST_SKIP() << "no device";
    ASSERT_NE(run.race, nullptr);
    TNode_GameLogic& race = *run.race;
    TNode_HUD* hud = dynamic_cast<TNode_HUD*>(TScene::FindNodeByName("HUD").node);
    TNode_Font* font = dynamic_cast<TNode_Font*>(TScene::FindNodeByName("Font").node);
    ASSERT_NE(hud, nullptr);
    ASSERT_NE(font, nullptr);

    // The countdown digit 3, well grown.
    ASSERT_TRUE(run.RunUntil([&] { return race.countdown == 3 && race.countdownMs > 600; }, 10000));
    RaceFrame countdown = run.Frame("race-1.png");
    ASSERT_FALSE(countdown.rgba.empty());
    const FontLabel& digit = font->labels[font->FindLabel("Label1")];
    EXPECT_STREQ(digit.text, "3");
    EXPECT_EQ(digit.visible, 1);

    // Mid-race behind the player's car, in the default mode and the near one.
    ASSERT_TRUE(run.RunUntil([&] { return race.countdown == 0; }, 10000));
    run.RunUntil([] { return false; }, 8000);
    RaceFrame mid = run.Frame("race-2.png");
    EXPECT_GT(run.Player().speed, 2.0f);
    const HudElement& needle = hud->elements[hud->FindElement("SpeedArrow")];
    EXPECT_GT(needle.angle, -80.0f);
    g_CameraMode = 0;
    run.RunUntil([] { return false; }, 1500);
    RaceFrame near = run.Frame("race-3.png");
    g_CameraMode = 1;

    // A bonus taken: its name, icon, meter and ring. Once any bonus the
    // player holds has run out, a Slow Motion item lies where the car is.
    ASSERT_TRUE(run.RunUntil([&] { return run.Player().bonusKind == 0; }, 10000));
    ASSERT_LE(run.Player().lap, race.laps);
    race.bonuses[0].kind = 4;
    race.bonuses[0].timer = 50;
    race.bonuses[0].x = run.Player().position[0];
    race.bonuses[0].y = run.Player().position[1];
    race.bonuses[0].z = run.Player().position[2];
    const bool took = run.RunUntil([&] { return run.Player().bonusKind != 0; }, 1000);
    if (took) {
        run.RunUntil([] { return false; }, 350);
        RaceFrame bonus = run.Frame("race-4.png");
        const HudElement& meter = hud->elements[hud->FindElement("Bonusmeter")];
        EXPECT_EQ(meter.visible, 1);
        EXPECT_GT(font->labels[font->FindLabel("Label2")].size, 0.05f);
        EXPECT_STREQ(font->labels[font->FindLabel("Label2")].text, BonusName(run.Player().bonusKind));
    } else {
        ADD_FAILURE() << "the player took no bonus";
    }

    // The finish: the place message.
    ASSERT_TRUE(run.RunUntil([&] { return run.Player().lap > race.laps; }, 240000)) << "lap " << run.Player().lap;
    run.RunUntil([] { return false; }, 1200);
    RaceFrame finish = run.Frame("race-5.png");
    const FontLabel& message = font->labels[font->FindLabel("Label2")];
    EXPECT_STREQ(message.text, FinishText(run.Player().racePosition));
    // Each picture is a new one: the race moved on between them.
    EXPECT_GT(Changed(countdown, mid), 100000);
    EXPECT_GT(Changed(mid, near), 50000);
    EXPECT_GT(Changed(near, finish), 50000);
}
