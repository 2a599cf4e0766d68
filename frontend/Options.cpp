/*
 * Runs the options screen from opening to Apply or Back. Opening fills a pending display mode and
 * the sliders; each frame's GUI events then change those, with brightness and volumes previewed
 * straight away. g_GraphicDetail, g_SoundVolume and g_MusicVolume are written only by
 * OptionsApply, so OptionsBack can restore the volumes from them. Brightness is previewed in
 * g_Video itself, which is why its earlier value is kept in g_SavedBrightness.
 */
#include "frontend/Options.h"

#include <cstdio>

#include "engine/Log.h"
#include "engine/Sound.h"
#include "frontend/AppGlobals.h"
#include "frontend/Dialogs.h"
#include "frontend/gui/GUI_Manager.h"

VideoSettings g_PendingDisplayMode;

namespace {

// Leaves brightness out, so copying a mode in either direction does not disturb the brightness
// being previewed.
void CopyDisplayFields(const VideoSettings& from, VideoSettings& to) {
    to.width = from.width;
    to.height = from.height;
    to.backBufferFormat = from.backBufferFormat;
    to.depthFormat = from.depthFormat;
    to.multiSampleType = from.multiSampleType;
    to.windowed = from.windowed;
    to.bitCount = from.bitCount;
}

// The formats and the multisample type are copied with a mode but not compared: a difference in
// those alone does not restore the device.
bool ModeDiffers(const VideoSettings& a, const VideoSettings& b) {
    return a.width != b.width || a.height != b.height || a.windowed != b.windowed || a.bitCount != b.bitCount;
}

void StepSlider(const char* name, int delta) { g_GUI.SetSliderValue(name, g_GUI.GetSliderValue(name) + delta); }

bool Event(const char* name, GUI_Event code) { return g_GUI.WasEvent(g_GUI.postedId, name, code); }
// A left click or the right arrow steps forward, a right click or the left arrow steps back.
// Toggled takes either, since a two-way switch has no direction.
bool Next(const char* name) { return Event(name, GUI_Event::LButtonUp) || Event(name, GUI_Event::KeyRight); }
bool Previous(const char* name) { return Event(name, GUI_Event::RButtonUp) || Event(name, GUI_Event::KeyLeft); }
bool Toggled(const char* name) { return Next(name) || Previous(name); }
bool Clicked(const char* name) { return Event(name, GUI_Event::LButtonUp); }
bool SliderMoved(const char* name) { return Event(name, GUI_Event::SliderChanged); }

void LeaveOptions() {
    g_GUI.Show("IDD_Options", false);
    g_AppState = AppState::Main;
    g_GUI.SetFocused("IDD_Main", true);
}

}  // namespace

void OpenOptionsScreen() {
    g_AppState = AppState::Options;
    OpenDialog("IDD_Options", DialogTopForCentre("IDD_Options", 0.645f));
    CopyDisplayFields(g_Video, g_PendingDisplayMode);
    g_SavedBrightness = g_Video.brightness;
    g_GUI.SetSliderMax("IDO_TrBright", 180);
    // The slider runs 0..180 for a brightness of 10..190, so brightness 100 sits at 90. Every read
    // of this slider must add the 10 back.
    g_GUI.SetSliderValue("IDO_TrBright", g_Video.brightness - 10);
    g_GUI.SetSliderMax("IDO_TrGrDet", 7);
    g_GUI.SetSliderValue("IDO_TrGrDet", g_GraphicDetail);
    g_GUI.SetSliderMax("IDO_TrSound", 100);
    g_GUI.SetSliderValue("IDO_TrSound", g_SoundVolume);
    g_GUI.SetSliderMax("IDO_TrMusic", 100);
    g_GUI.SetSliderValue("IDO_TrMusic", g_MusicVolume);
}

void OptionsNextMode() { g_Video.NextMode(g_PendingDisplayMode); }
void OptionsPrevMode() { g_Video.PrevMode(g_PendingDisplayMode); }
void OptionsToggleFullscreen() { g_PendingDisplayMode.windowed = g_PendingDisplayMode.windowed == 0 ? 1 : 0; }
void OptionsStepDetail(int delta) { StepSlider("IDO_TrGrDet", delta); }

void OptionsBrightnessChanged() {
    g_Video.brightness = g_GUI.GetSliderValue("IDO_TrBright") + 10;
    g_Video.ApplyBrightness();
}

void OptionsStepBrightness(int delta) {
    StepSlider("IDO_TrBright", delta);
    OptionsBrightnessChanged();
}

// The click lets the player hear the new level. g_SoundVolume keeps the old one for OptionsBack.
void OptionsSoundChanged() {
    g_Sound.SetSampleVolume(g_GUI.GetSliderValue("IDO_TrSound"));
    if (g_MenuClickSound >= 0) g_Sound.PlaySample(g_MenuClickSound, 0);
}

void OptionsStepSound(int delta) {
    StepSlider("IDO_TrSound", delta);
    OptionsSoundChanged();
}

void OptionsMusicChanged() { g_Sound.SetStreamVolume(g_GUI.GetSliderValue("IDO_TrMusic")); }

void OptionsStepMusic(int delta) {
    StepSlider("IDO_TrMusic", delta);
    OptionsMusicChanged();
}

bool OptionsApply(ICore& core) {
    bool restored = true;
    if (ModeDiffers(g_PendingDisplayMode, g_Video)) {
        // Kept so that a mode the device refuses can be undone below.
        VideoSettings old;
        CopyDisplayFields(g_Video, old);
        // RestoreDevice is passed no mode, so g_Video must hold the new one before the call.
        CopyDisplayFields(g_PendingDisplayMode, g_Video);
        core.RestoreDevice();
        // A lost or not yet reset device answers with something other than D3D_OK, which counts as
        // a refused mode.
        if (!g_Device || g_Device->TestCooperativeLevel() != D3D_OK) {
            char text[160];
            std::snprintf(text, sizeof(text), "Display mode %ix%ix%i could not be set; back to %ix%ix%i.",
                          g_PendingDisplayMode.width, g_PendingDisplayMode.height, g_PendingDisplayMode.bitCount,
                          old.width, old.height, old.bitCount);
            g_Log.Write(text);
            // Both copies go back, so g_Video and the pending mode agree again.
            CopyDisplayFields(old, g_Video);
            CopyDisplayFields(old, g_PendingDisplayMode);
            restored = false;
        }
    }
    // From here on the settings are taken even when the mode was refused; the false result
    // concerns the display mode alone.
    g_Video.brightness = g_GUI.GetSliderValue("IDO_TrBright") + 10;
    g_Video.ApplyBrightness();
    g_GraphicDetail = g_GUI.GetSliderValue("IDO_TrGrDet");
    g_SoundVolume = g_GUI.GetSliderValue("IDO_TrSound");
    g_MusicVolume = g_GUI.GetSliderValue("IDO_TrMusic");
    g_Sound.SetSampleVolume(g_SoundVolume);
    g_Sound.SetStreamVolume(g_MusicVolume);
    LeaveOptions();
    return restored;
}

// The pending display mode needs no undoing: g_Video never received it, and the next opening
// overwrites it.
void OptionsBack() {
    g_Sound.SetSampleVolume(g_SoundVolume);
    g_Sound.SetStreamVolume(g_MusicVolume);
    g_Video.brightness = g_SavedBrightness;
    g_Video.ApplyBrightness();
    LeaveOptions();
}

void ProcessOptionsCommands(ICore& core) {
    if (Next("IDO_Resolution")) OptionsNextMode();
    if (Previous("IDO_Resolution")) OptionsPrevMode();
    if (Toggled("IDO_Fullscreen")) OptionsToggleFullscreen();
    // Moving a slider focuses the control beside it, whose arrow keys step the same slider. The
    // detail has no preview and waits for Apply.
    if (SliderMoved("IDO_TrGrDet")) g_GUI.SetFocused("IDO_GraphicDet", true);
    if (Next("IDO_GraphicDet")) OptionsStepDetail(1);
    if (Previous("IDO_GraphicDet")) OptionsStepDetail(-1);
    if (SliderMoved("IDO_TrBright")) {
        g_GUI.SetFocused("IDO_Brightness", true);
        OptionsBrightnessChanged();
    }
    // Steps of 15 cross the 0..180 range in 12 presses; the volumes below take 10 steps of 10.
    if (Next("IDO_Brightness")) OptionsStepBrightness(15);
    if (Previous("IDO_Brightness")) OptionsStepBrightness(-15);
    if (SliderMoved("IDO_TrSound")) {
        g_GUI.SetFocused("IDO_Sound", true);
        OptionsSoundChanged();
    }
    if (Next("IDO_Sound")) OptionsStepSound(10);
    if (Previous("IDO_Sound")) OptionsStepSound(-10);
    if (SliderMoved("IDO_TrMusic")) {
        g_GUI.SetFocused("IDO_Music", true);
        OptionsMusicChanged();
    }
    if (Next("IDO_Music")) OptionsStepMusic(10);
    if (Previous("IDO_Music")) OptionsStepMusic(-10);
    // Leaving is tested last, after the slider and step events have been dealt with, and at most
    // one of the two exits runs.
    if (Clicked("IDO_Back"))
        OptionsBack();
    else if (Clicked("IDO_Apply"))
        OptionsApply(core);
}
