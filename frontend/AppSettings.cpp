// "game.ini" and the settings chosen before it is read.
#include <algorithm>

#include "engine/Video.h"
#include "frontend/App.h"

namespace {

int ClampVolume(int v) { return std::clamp(v, 0, 100); }

}  // namespace

void C_App::SetDefaultSettings() {
    g_SoundVolume = 100;
    g_MusicVolume = 100;
    g_SavedBrightness = 100;
    const unsigned mb = g_Device ? g_Device->GetAvailableTextureMem() / 1024u / 1024u : 0u;
    // Detail 4 is never a default.
    if (mb < 8)
        g_GraphicDetail = 0;
    else if (mb < 16)
        g_GraphicDetail = 1;
    else if (mb < 32)
        g_GraphicDetail = 2;
    else if (mb < 64)
        g_GraphicDetail = 3;
    else if (mb < 128)
        g_GraphicDetail = 5;
    else if (mb < 256)
        g_GraphicDetail = 6;
    else
        g_GraphicDetail = 7;
}

void C_App::SaveSettings(std::ostream& out) {
    out << g_SoundVolume << '\n' << g_MusicVolume << '\n' << g_GraphicDetail << '\n';
}

// A value missing or not a number ends the reading; it and those after it
// keep what they held. The detail is taken as read.
void C_App::LoadSettings(std::istream& in) {
    int v;
    if (!(in >> v)) return;
    g_SoundVolume = ClampVolume(v);
    if (!(in >> v)) return;
    g_MusicVolume = ClampVolume(v);
    if (!(in >> v)) return;
    g_GraphicDetail = v;
}
