// Test seam of the dinput8 layer (see platform/testing.h).
#pragma once

union SDL_Event;

// The DirectInput key code for an SDL scancode (0 when the key has none).
int DInputTest_KeyCode(int sdlScancode);

// The SDL scancode of a DirectInput key code (0 when the key has none).
int DInputTest_Scancode(int dik);

// Presses or releases a key by its DIK_ code through the window layer's event
// queue, so the pump, this layer and every listener see it in order.
void DInputTest_Key(int dik, bool down);

// Presses or releases a key by its DIK_ code straight into this layer (no
// pump needed).
void DInputTest_FeedKey(int dik, bool down);

// Shows an event to the layer as the message pump would (no pump needed).
void DInputTest_Feed(const SDL_Event* ev);

// Forgets held keys and buttons and the focus seen so far.
void DInputTest_Reset();
