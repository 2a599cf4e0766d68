// The race's values in the HUD and font nodes, written every race tick into
// the elements and labels the scene names; a name the scene lacks is skipped.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "race/RaceDrawValues.h"
#include "race/TNode_GameLogic.h"
#include "race/TNode_HUD.h"
#include "scene/SceneTokens.h"
#include "scene/TNode_Font.h"
#include "terrain/TNode_Terra.h"

// Converts race state into HUD element and label values. The functions at the top are pure
// calculations and text lookups; UpdateElements and UpdateLabels apply their results to the linked
// nodes, and UpdateHud calls both for the viewed car. Some values last between calls:
// UpdateBonusIndicators may restart bonusFlash, which the ring drawn right after it in the same
// call already uses.
float NeedleAngle(float speed, float maxSpeed) {
    float r = maxSpeed != 0 ? std::fabs(speed) / maxSpeed : 0.0f;
    if (!(r >= 0.0f)) r = 0.0f;  // a negative top speed or NaN
    r = std::min(r, 1.1f);
    return r * 170.0f - 90.0f;
}

void MinimapDot(float x, float z, float sizeX, float sizeZ, float mapX, float mapY, float mapW, float mapH,
                float* dotX, float* dotY) {
    *dotX = mapX + (sizeX != 0 ? x / sizeX : 0.0f) * mapW;
    *dotY = mapY + (sizeZ != 0 ? -z / sizeZ : 0.0f) * mapH;
}

// Expects 0 to 7.5, the time PickUpBonuses grants: the icon fades in over the first unit and out
// over the last, so 7 gives 127.5.
float BonusIconAlpha(float t) {
    if (t > 6.5f) return (7.5f - t) * 255.0f;
    if (t < 1.0f) return t * 255.0f;
    return 255.0f;
}

// The meter shrinks towards its bottom edge, which stays at 1: t = 3.75 with meterH = 0.4 gives h
// = 0.2, y = 0.9 and vTop = 0.5.
BonusMeterValues BonusMeter(float t, float meterH) {
    const float f = t / 7.5f;
    BonusMeterValues m;
    m.h = meterH * f;
    m.y = 1.0f - m.h / 2;
    m.vTop = 1.0f - f;
    return m;
}

// As b falls from 1.5 to 0 the ring grows from 0.065 to 0.24. It fades in until b = 1, stays
// opaque down to 0.85 and then fades out.
FlashRingValues FlashRing(float b) {
    FlashRingValues r;
    const float s = (1.0f - b / 1.5f) * 0.175f + 0.065f;
    r.w = 0.75f * s;
    r.h = s;
    if (b < 0.85f)
        r.alpha = (int)(b / 0.85f * 255.0f);
    else if (b > 1.0f)
        r.alpha = (int)((1.5f - b) / 0.5f * 255.0f);
    else
        r.alpha = 255;
    return r;
}

// Digits are cut off, not rounded: 75.48 seconds becomes "Time: 01:15:4". From 100 minutes on the
// minutes stay at 99 while the seconds run on.
void FormatLapTime(float seconds, char* out, size_t size) {
    if (!size) return;
    const int m = (int)(seconds / 60.0f);
    const int s = (int)(seconds - 60.0f * m);
    const int tenths = (int)((seconds - 60.0f * m - s) * 10.0f);
    char minutes[32], secs[32];
    if (m < 10)
        std::snprintf(minutes, sizeof minutes, "Time: 0%i:", m);
    else if (m < 100)
        std::snprintf(minutes, sizeof minutes, "Time: %i:", m);
    else
        std::snprintf(minutes, sizeof minutes, "Time: 99:");
    std::snprintf(secs, sizeof secs, s < 10 ? "0%i:" : "%i:", s);
    std::snprintf(out, size, "%s%s%i", minutes, secs, tenths);
}

// A place outside 1 to 4 gives an empty text, so a car without a place yet cannot index past the
// table.
const char* PlaceText(int place) {
    static const char* const texts[] = {"1st", "2nd", "3dt", "4th"};
    return place >= 1 && place <= 4 ? texts[place - 1] : "";
}

const char* FinishText(int place) {
    static const char* const texts[] = {"You won!", "You finished 2nd", "You finished 3d", "You finished 4th"};
    return place >= 1 && place <= 4 ? texts[place - 1] : "";
}

const char* BonusName(int kind) {
    // The order has to follow the bonus kinds 1 to 4, like the icon names in
    // UpdateBonusIndicators.
    static const char* const names[] = {"Acceleration", "Slow Down", "Ghost Car", "Slow Motion"};
    return kind >= 1 && kind <= 4 ? names[kind - 1] : "";
}

// The digit shrinks and turns opaque as ms falls: 750 gives size 0.2025 and alpha 127, and from
// 500 down it is fully opaque.
CountdownDigit CountdownDigitAt(float ms) {
    CountdownDigit d;
    d.size = 0.27f * std::min(ms / 1000.0f, 1.0f);
    if (ms <= 500.0f)
        d.alpha = 255;
    else if (ms <= 1000.0f)
        d.alpha = (int)((1000.0f - ms) / 500.0f * 255.0f);
    else
        d.alpha = 0;
    return d;
}

namespace {

HudElement* Element(TNode_HUD* hud, const char* name) {
    int i = hud->FindElement(name);
    return i < 0 ? nullptr : &hud->elements[i];
}

FontLabel* Label(TNode_Font* font, const char* name) {
    int i = font->FindLabel(name);
    return i < 0 ? nullptr : &font->labels[i];
}

template <typename T>
T* Linked(const TNode_GameLogic& n, int slot) {
    // Null when the slot is beyond the list, the link is empty or the linked node has another
    // type, so callers need only one test.
    if ((int)n.links.size() <= slot || !n.links[slot]) return nullptr;
    return dynamic_cast<T*>(n.links[slot]->node);
}

void SetText(FontLabel& l, const char* text) { CopyText(l.text, sizeof l.text, text); }

// x of a label of text centred on the screen at glyph height size.
float CentredX(const TNode_Font& font, const char* text, float size) {
    // Half the text's width is taken off the centre: 10 characters at size 0.1, widthScale 0.5 and
    // spacing 1 start at 0.25.
    return 0.5f - std::strlen(text) * size * font.widthScale * font.spacing / 2;
}

void UpdateBonusIndicators(TNode_GameLogic& n, TNode_HUD* hud, const CCar& car) {
    const HudElement* speed = Element(hud, "Speed");
    // The height of "Speed" is the full height of the meter, so without that element the icons are
    // left alone too.
    if (!speed) return;
    const float t = car.bonusTime;
    const int k = car.bonusKind;
    const float a = BonusIconAlpha(t);
    // In the last 2 units of a bonus the ring starts again whenever the previous flash has reached
    // exactly 0, which makes it pulse as a warning.
    if (t < 2.0f && k != 0 && n.bonusFlash == 0.0f) n.bonusFlash = 1.5f;
    if (HudElement* meter = Element(hud, "Bonusmeter")) {
        if (k == 0) {
            meter->visible = 0;
        } else {
            BonusMeterValues m = BonusMeter(t, speed->h);
            meter->h = m.h;
            meter->y = m.y;
            meter->vTop = m.vTop;
            meter->visible = 1;
        }
    }
    static const char* const icons[] = {"Bn_Accel", "Bn_TimeSlow", "Bn_Ghost", "Bn_SlowMotion"};
    for (int i = 0; i < 4; ++i) {
        HudElement* icon = Element(hud, icons[i]);
        if (!icon) continue;
        if (k == i + 1) {
            icon->visible = 1;
            icon->alpha = (int)a;
        } else {
            icon->visible = 0;
        }
    }
}

void UpdateElements(TNode_GameLogic& n, TNode_HUD* hud) {
    const CCar& car = g_Cars[n.viewedCar];
    if (HudElement* needle = Element(hud, "SpeedArrow")) needle->angle = NeedleAngle(car.speed, car.maxSpeed);

    static const char* const dots[] = {"Pl_dot", "Cpu_dot1", "Cpu_dot2", "Cpu_dot3"};
    const HudElement* map = Element(hud, "Map");
    const TNode_Terra* terra = n.Terrain();
    for (int i = 0; i < 4; ++i) {
        HudElement* dot = Element(hud, dots[i]);
        if (!dot) continue;
        if (!n.IsPresent(i)) {
            dot->visible = 0;
            continue;
        }
        // Without the map element or a terrain the dot keeps its last position.
        if (!map || !terra) continue;
        MinimapDot(g_Cars[i].position[0], g_Cars[i].position[2], terra->sizeX, terra->sizeZ, map->x, map->y,
                   map->w, map->h, &dot->x, &dot->y);
    }

    UpdateBonusIndicators(n, hud, car);

    if (HudElement* ring = Element(hud, "Circle")) {
        if (n.bonusFlash > 0) {
            FlashRingValues r = FlashRing(n.bonusFlash);
            ring->w = r.w;
            ring->h = r.h;
            ring->alpha = r.alpha;
            ring->visible = 1;
        } else {
            ring->visible = 0;
        }
    }
}

void UpdateLabels(TNode_GameLogic& n, TNode_Font* font) {
    const CCar& car = g_Cars[n.viewedCar];
    // The lap counter goes past the number of laps at the finish: lap 4 of 3 is shown as "Laps
    // 3/3".
    const bool finished = car.lap > n.laps;
    char text[128];
    if (FontLabel* l = Label(font, "Position")) {
        int cars = 0;
        for (int i = 0; i < 4; ++i) cars += n.IsPresent(i) ? 1 : 0;
        std::snprintf(text, sizeof text, "%s/%i", PlaceText(car.racePosition), cars);
        SetText(*l, text);
    }
    if (FontLabel* l = Label(font, "Laps")) {
        std::snprintf(text, sizeof text, "Laps %i/%i", finished ? n.laps : car.lap, n.laps);
        SetText(*l, text);
    }
    if (FontLabel* l = Label(font, "Time")) {
        FormatLapTime(car.lapTime, text, sizeof text);
        SetText(*l, text);
    }
    if (FontLabel* l = Label(font, "Label1")) {
        // One label serves two messages, and the countdown takes precedence over "Wrong Way".
        if (n.countdown >= 1 && n.countdown <= 3) {
            CountdownDigit d = CountdownDigitAt(n.countdownMs);
            std::snprintf(text, sizeof text, "%i", n.countdown);
            SetText(*l, text);
            l->size = d.size;
            l->x = 0.5f - d.size * font->widthScale / 2;
            l->y = 0.5f - d.size / 2;
            l->alpha = d.alpha;
            l->visible = 1;
        } else if (car.wrongWayAlpha <= 0) {
            l->visible = 0;
        } else {
            SetText(*l, "Wrong Way");
            l->size = 0.1f;
            // Text and size have to be set first, because the centring reads both from the label.
            l->x = CentredX(*font, l->text, l->size);
            l->y = 0.35f - l->size / 2;
            l->alpha = (int)car.wrongWayAlpha;
            l->visible = 1;
        }
    }
    if (FontLabel* l = Label(font, "Label2")) {
        // The finish text takes precedence over a bonus name in this shared label.
        if (finished) {
            SetText(*l, FinishText(car.racePosition));
            // The text grows from nothing to 0.1 as messageTimer falls from 1000 to 0; at 250 it
            // is 0.075.
            l->size = (1.0f - n.messageTimer / 1000.0f) * 0.1f;
            l->x = CentredX(*font, l->text, l->size);
            l->y = 0.5f - l->size / 2;
            l->alpha = 255;
            l->visible = 1;
        } else if (n.messageTimer <= 0) {
            l->visible = 0;
        } else {
            SetText(*l, BonusName(car.bonusKind));
            l->size = (1.0f - n.messageTimer / 1000.0f) * 0.2f;
            l->x = CentredX(*font, l->text, l->size);
            l->y = 0.5f - l->size / 2;
            // Opaque until the timer falls below 300, then fading: 150 gives 127.
            l->alpha = n.messageTimer >= 300.0f ? 255 : (int)(n.messageTimer / 300.0f * 255.0f);
            l->visible = 1;
        }
    }
}

}  // namespace

void TNode_GameLogic::UpdateHud() {
    // viewedCar indexes g_Cars in both updates, so a value outside the four slots must stop here.
    if (viewedCar < 0 || viewedCar > 3) return;
    if (TNode_HUD* hud = Linked<TNode_HUD>(*this, LinkHud)) UpdateElements(*this, hud);
    if (TNode_Font* font = Linked<TNode_Font>(*this, LinkFont)) UpdateLabels(*this, font);
}
