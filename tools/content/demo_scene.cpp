// "Data/Scenes/Demo.txt": a first scene without terrain. A ground of flat
// cube tiles with scenery on it, drawn through the culling tree, a screen
// fade and the text labels the race writes into.
#include <cmath>
#include <cstdio>
#include <string>

#include "tools/content/ContentCommon.h"

namespace content {

namespace {

// Collects the text of one scene section and counts its nodes. Only Node raises the count, so a
// node written through Line alone would be missing from the total at the head of the file.
struct SceneText {
    std::string text;
    int items = 0;

    void Line(const std::string& s) { text += s + "\n"; }
    void Node(const char* type, const std::string& name, const std::string& body) {
        Line(type);
        Line(name);
        Line("Begin");
        // The body is copied as it is and must end with a line break, or End would join its last
        // line. An empty body is fine.
        text += body;
        Line("End");
        ++items;
    }
};

// Six significant digits without trailing zeros: -35 gives "-35" and 0.04 gives "0.04". Very small
// values come out with an exponent.
std::string F(float v) {
    char b[32];
    std::snprintf(b, sizeof b, "%g", v);
    return b;
}

// Body of a mesh node: turned by yaw degrees about y, at (x, y, z), size tall.
std::string Mesh(float yaw, float x, float y, float z, float size, const char* file) {
    float a = yaw * 0.017453292f;
    float c = std::cos(a), s = std::sin(a);
    std::string b;
    // The three rows of the rotation come first, then position, size and file; yaw 0 gives the
    // identity.
    b += F(c) + " 0 " + F(-s) + "\n";
    b += "0 1 0\n";
    b += F(s) + " 0 " + F(c) + "\n";
    b += F(x) + " " + F(y) + " " + F(z) + "\n";
    b += F(size) + "\n";
    b += std::string("\"") + file + "\"\n\n";
    return b;
}

// Name and text go between the quotes unescaped, so neither should contain a double quote.
std::string Label(const char* name, const char* text, float x, float y, float size, int r, int g, int b, int alpha) {
    std::string s;
    s += std::string("\"") + name + "\"\n";
    s += std::string("\"") + text + "\"\n";
    s += F(x) + " " + F(y) + "\n" + F(size) + "\n";
    s += std::to_string(r) + " " + std::to_string(g) + " " + std::to_string(b) + "\n";
    s += std::to_string(alpha) + "\n";
    return s;
}

}  // namespace

void WriteDemoScene() {
    SceneText objects, controllers, effects;
    // The fixed seed repeats the same scatter on every run. All props draw from this one sequence,
    // so changing a count or adding a kind moves the props after it.
    Rng rng(8801);

    // Ground: 8 x 8 cube tiles 10 units across, their tops at y = 0.
    for (int i = 0; i < 8; ++i)
        for (int k = 0; k < 8; ++k) {
            // Centres run from -35 to 35, so the tiles meet edge to edge and cover -40..40. With
            // the centre at y = -5 and a size of 10, the top lies at 0.
            float x = -35.0f + 10.0f * i, z = -35.0f + 10.0f * k;
            objects.Node("EMD", "Ground_" + std::to_string(i * 8 + k), Mesh(0, x, -5.0f, z, 10.0f, "Cube.emd"));
        }

    struct Prop {
        const char* file;
        float size;
        int count;
    } props[] = {
        {"Tree_Pine.emd", 9.0f, 6}, {"Tree_Oak.emd", 7.0f, 4}, {"Tree_Birch.emd", 8.0f, 4},
        {"Rock1.emd", 1.6f, 3},     {"Rock2.emd", 1.2f, 3},    {"Rock3.emd", 0.9f, 3},
        {"Crate.emd", 1.0f, 3},     {"Barrel.emd", 1.2f, 3},
    };
    int n = 0;
    for (const Prop& p : props)
        for (int c = 0; c < p.count; ++c) {
            // Scattered outside the middle, where the cabin and the arch stand.
            float x, z;
            // Draws again until the point is at least 14 from the middle; the limit of 36 keeps
            // centres 4 inside the ground's edge.
            do {
                x = rng.Range(-36.0f, 36.0f);
                z = rng.Range(-36.0f, 36.0f);
            } while (x * x + z * z < 14.0f * 14.0f);
            // Half the size as height stands a model on y = 0, since positions are centres. The
            // number n runs on across all kinds, which keeps the names unique.
            objects.Node("EMD", "Prop_" + std::to_string(n++),
                         Mesh(rng.Range(0.0f, 360.0f), x, p.size * 0.5f, z, p.size, p.file));
        }
    objects.Node("EMD", "Cabin", Mesh(20.0f, -6.0f, 2.5f, 6.0f, 5.0f, "Cabin.emd"));
    objects.Node("EMD", "st_line", Mesh(0.0f, 6.0f, 3.5f, -4.0f, 7.0f, "StartArch.emd"));
    objects.Node("EMD", "Fence_0", Mesh(90.0f, 12.0f, 0.6f, 8.0f, 1.2f, "Fence.emd"));
    objects.Node("EMD_OctoTree", "Culling", "");

    effects.Node("Fade", "Fade", "0 0 0\n30\n");
    // The closing 5 matches the five labels appended below; change both together.
    std::string labels = "128\n32 32\n0.55\n0.45\n5\n";
    labels += Label("Position", "POS 1/4", 0.04f, 0.04f, 0.07f, 255, 220, 60, 255);
    labels += Label("Laps", "LAP 1/3", 0.04f, 0.12f, 0.06f, 255, 255, 255, 255);
    labels += Label("Time", "0:00.00", 0.72f, 0.04f, 0.06f, 255, 255, 255, 255);
    labels += Label("Label1", "VALDRIFT", 0.33f, 0.45f, 0.12f, 255, 255, 255, 255);
    labels += Label("Label2", "Scene demo", 0.36f, 0.60f, 0.06f, 160, 220, 255, 230);
    effects.Node("Font", "Font", labels);

    // The total covers all three sections: 64 tiles, 29 props, 3 placed models and the tree make
    // 97, and the 2 effects bring it to 99.
    std::string file = std::to_string(objects.items + controllers.items + effects.items) + "\n\n";
    file += "SceneObjects\nBegin\n" + objects.text + "End\n\n";
    // No controllers are added here, but the section is still written, with nothing between Begin
    // and End.
    file += "SceneControllers\nBegin\n" + controllers.text + "End\n\n";
    file += "PostEffects\nBegin\n" + effects.text + "End\n\n";
    WriteText("Data/Scenes/Demo.txt", file);
}

}  // namespace content
