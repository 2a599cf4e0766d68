// Test seam of the bass layer (see platform/testing.h).
#pragma once

#include <vector>

// Call before BASS_Init: the layer then renders into memory through OpenAL
// Soft's loopback device (stereo float at the init rate) instead of playing
// on a device, and streams are refilled by BassTest_Render, not by a thread.
// False when the loopback device is not available.
bool BassTest_UseLoopback(bool on);

// Renders `frames` frames (interleaved left, right) and appends them to out.
// Time passes only here, faster than real time.
void BassTest_Render(int frames, std::vector<float>* out);

// Runs what the message pump runs: delivers pending syncs on this thread.
void BassTest_Pump();

// Samples, sample channels and streams alive now.
int BassTest_LiveObjects();
