/*
 * Defines the one application object, whose construction registers the race kinds, and hands its
 * window messages on to the default handler.
 */
#include "frontend/App.h"

#include <cstring>

#include "engine/Input.h"
#include "engine/Video.h"
#include "frontend/gui/GUI_Manager.h"
#include "race/RegisterRaceKinds.h"

C_App::C_App() { RegisterRaceKinds(); }

C_App g_App;

DWORD FtoDW(float f) {
    DWORD d;
    std::memcpy(&d, &f, sizeof(d));
    return d;
}

LRESULT C_App::MsgProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(hWnd, msg, wParam, lParam);
}

