// "IDD_Options": the display mode, brightness, graphic detail and volumes.
// The display mode is edited on a pending copy and only reaches the device
// on Apply; brightness and volumes are seen and heard at once and put back
// when the screen is left with Back.
#pragma once

#include "engine/Core.h"
#include "engine/Video.h"

// The display mode being edited: the first seven fields of g_Video copied
// when the screen opens (the brightness field is not used).
extern VideoSettings g_PendingDisplayMode;

// State Options, the dialog brought up, the pending copy and the saved
// brightness taken, the four sliders set from the current settings.
void OpenOptionsScreen();

// Each frame while the screen is up: the controls' events in their order.
// core is what Apply restores the device through.
void ProcessOptionsCommands(ICore& core);

void OptionsNextMode();
void OptionsPrevMode();
void OptionsToggleFullscreen();
void OptionsStepDetail(int delta);      // "IDO_TrGrDet" by delta
void OptionsBrightnessChanged();        // brightness = slider + 10, shown at once
void OptionsStepBrightness(int delta);  // slider by delta, then as above
void OptionsSoundChanged();             // sample volume = slider, click played
void OptionsStepSound(int delta);
void OptionsMusicChanged();  // stream volume = slider
void OptionsStepMusic(int delta);

// Takes every setting and leaves for "IDD_Main". The device is restored only
// when width, height, windowed flag or bit count changed; a restore that
// leaves the device unusable puts the old mode back (the next frame's
// restore brings the device back in it), logs it and gives false.
bool OptionsApply(ICore& core);
// Puts the volumes and the brightness back and leaves for "IDD_Main".
void OptionsBack();
