// The race scenes' HUD and Font nodes: the speed dial bottom right with the
// bonus meter beside it and the bonus icon above, the minimap top right, and
// place, laps and lap time on a panel top left. The race moves the needle,
// the dots, the meter, the icons and the ring, and fills the labels.
#include "tools/content/RaceHud.h"

#include <cstdio>

namespace content {

namespace {

// Builds the text of a scene's HUD and Font nodes and appends it to the caller's string. Two
// tables, quads and labels, hold the layout; Quad and TextLabel turn a row into lines, and Node
// puts the type, name, Begin and End around the joined rows. Rows are written in table order after
// their count.
std::string F(float v) {
    char b[32];
    std::snprintf(b, sizeof b, "%g", v);
    return b;
}

// x and y are the centre in fractions of the screen: the bonus meter, 0.3 high, has y 0.85 and so
// ends at the bottom edge.
struct HudQuad {
    const char* name;
    float x, y, w, h;
    float u0, v0, u1, v1;
    int alpha;
    const char* texture;
};

std::string Quad(const HudQuad& q) {
    return std::string("\"") + q.name + "\"\n" + F(q.x) + " " + F(q.y) + "\n" + F(q.w) + " " + F(q.h) + "\n" +
           F(q.u0) + " " + F(q.v0) + "\n" + F(q.u1) + " " + F(q.v1) + "\n0\n" + std::to_string(q.alpha) + "\n\"" +
           q.texture + "\"\n";
}

struct Label {
    const char* name;
    const char* text;
    float x, y, size;
    int r, g, b;
};

// Empty text still writes a quoted line, so Label1 and Label2 have as many lines as the rest.
std::string TextLabel(const Label& l) {
    return std::string("\"") + l.name + "\"\n\"" + l.text + "\"\n" + F(l.x) + " " + F(l.y) + "\n" + F(l.size) +
           "\n" + std::to_string(l.r) + " " + std::to_string(l.g) + " " + std::to_string(l.b) + "\n255\n";
}

// body must end in a newline, or End would join its last line.
void Node(std::string& out, const char* type, const char* name, const std::string& body) {
    out += std::string(type) + "\n" + name + "\nBegin\n" + body + "End\n";
}

}  // namespace

int WriteRaceHudNodes(std::string& out, const char* trackName) {
    // Square elements are 0.75 as wide as high on the 4:3 screen.
    const float dialH = 0.3f, dialW = dialH * 0.75f, dialX = 0.865f, dialY = 0.835f;
    const float mapH = 0.3f, mapW = mapH * 0.75f, mapX = 0.865f, mapY = 0.18f;
    const float dotH = 0.026f, dotW = dotH * 0.75f;
    const float iconH = 0.1f, iconW = iconH * 0.75f, iconX = 0.935f, iconY = 0.6f;
    // Must live as long as quads, which keeps its c_str pointer.
    const std::string map = std::string("Map_") + trackName + ".tga";
    // The dots start at the map's centre, and the four bonus icons share one place, each showing a
    // quarter of Bonuses.tga by its u range.
    const HudQuad quads[] = {
        {"Panel", 0.14f, 0.115f, 0.26f, 0.19f, 0, 0, 1, 1, 255, "Panel.tga"},
        {"Map", mapX, mapY, mapW, mapH, 0, 0, 1, 1, 255, map.c_str()},
        {"Cpu_dot3", mapX, mapY, dotW, dotH, 0, 0, 1, 1, 255, "Dot_Cpu.tga"},
        {"Cpu_dot2", mapX, mapY, dotW, dotH, 0, 0, 1, 1, 255, "Dot_Cpu.tga"},
        {"Cpu_dot1", mapX, mapY, dotW, dotH, 0, 0, 1, 1, 255, "Dot_Cpu.tga"},
        {"Pl_dot", mapX, mapY, dotW * 1.2f, dotH * 1.2f, 0, 0, 1, 1, 255, "Dot_Player.tga"},
        {"Speed", dialX, dialY, dialW, dialH, 0, 0, 1, 1, 255, "SpeedDial.tga"},
        {"SpeedArrow", dialX, dialY, dialW, dialH, 0, 0, 1, 1, 255, "SpeedNeedle.tga"},
        {"Bonusmeter", 0.975f, 1.0f - dialH / 2, 0.03f, dialH, 0, 0, 1, 1, 255, "BonusMeter.tga"},
        {"Bn_Accel", iconX, iconY, iconW, iconH, 0, 0, 0.25f, 1, 255, "Bonuses.tga"},
        {"Bn_TimeSlow", iconX, iconY, iconW, iconH, 0.25f, 0, 0.5f, 1, 255, "Bonuses.tga"},
        {"Bn_Ghost", iconX, iconY, iconW, iconH, 0.5f, 0, 0.75f, 1, 255, "Bonuses.tga"},
        {"Bn_SlowMotion", iconX, iconY, iconW, iconH, 0.75f, 0, 1, 1, 255, "Bonuses.tga"},
        {"Circle", iconX, iconY, 0.18f, 0.24f, 0, 0, 1, 1, 255, "Ring.tga"},
    };
    // Counted from the table, 14 here, so a new row needs no second change.
    std::string hud = std::to_string(sizeof quads / sizeof quads[0]) + "\n";
    for (const HudQuad& q : quads) hud += Quad(q);
    hud += "\n";
    Node(out, "HUD", "HUD", hud);

    const Label labels[] = {
        {"Position", "1st/4", 0.035f, 0.035f, 0.075f, 255, 200, 50},
        {"Laps", "Laps 1/3", 0.035f, 0.115f, 0.05f, 240, 244, 248},
        {"Time", "Time: 00:00:0", 0.035f, 0.165f, 0.05f, 240, 244, 248},
        {"Label1", "", 0.5f, 0.35f, 0.1f, 255, 80, 50},
        {"Label2", "", 0.5f, 0.5f, 0.1f, 255, 230, 120},
    };
    std::string font = "128\n32 32\n0.55\n0.45\n" + std::to_string(sizeof labels / sizeof labels[0]) + "\n";
    for (const Label& l : labels) font += TextLabel(l);
    Node(out, "Font", "Font", font);
    // One for each Node call above; it must change with them.
    return 2;
}

}  // namespace content
