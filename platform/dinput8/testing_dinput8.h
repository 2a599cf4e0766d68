// Test seam of the dinput8 layer (see platform/testing.h).
#pragma once

union SDL_Event;

// The DirectInput key code for an SDL scancode (0 when the key has none).
int DInputTest_KeyCode(int sdlScancode);

// Shows an event to the layer as the message pump would (no pump needed).
void DInputTest_Feed(const SDL_Event* ev);

// Forgets held keys and buttons and the focus seen so far.
void DInputTest_Reset();
