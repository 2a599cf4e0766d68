// Shared between the platform layers only; game code never includes this.
#pragma once

#include "platform/win32/win32.h"

union SDL_Event;
struct SDL_Window;

// The SDL window behind a window handle (null for an unknown handle).
SDL_Window* Win32_GetSDLWindow(HWND hwnd);

// Every SDL event the message pump reads is shown to the listeners first,
// on the game thread, in the order the events arrived.
typedef void (*Win32EventListener)(const SDL_Event* ev, void* user);
void Win32_AddEventListener(Win32EventListener fn, void* user);
void Win32_RemoveEventListener(Win32EventListener fn, void* user);

// Called on the game thread each time the message pump runs
// (PeekMessageA, GetMessageA); the audio layer delivers its syncs here.
typedef void (*Win32PumpHook)(void* user);
void Win32_AddPumpHook(Win32PumpHook fn, void* user);
void Win32_RemovePumpHook(Win32PumpHook fn, void* user);

// SDL's video subsystem (and with it the event queue and the SIGINT/SIGTERM
// to SDL_QUIT handlers), started once; false when SDL could not start it.
bool Win32_InitVideo();

// True when no real display may be used: VALDRIFT_HEADLESS=1, SDL's
// offscreen or dummy video driver, or neither DISPLAY nor WAYLAND_DISPLAY set.
bool Win32_IsHeadless();

// The first window still alive (the game has one), or null.
HWND Win32_GetMainWindow();
