// The frame's two input steps: the mouse, then the keys, each to the GUI,
// the current screen and the scene.
#include <cstring>
#include <cstdio>

#include "engine/Core.h"
#include "engine/Input.h"
#include "engine/Sound.h"
#include "engine/Video.h"
#include "frontend/App.h"
#include "frontend/Dialogs.h"
#include "frontend/PlayerProfile.h"
#include "frontend/RaceHandover.h"
#include "frontend/ScreenMachine.h"
#include "frontend/gui/GUI_Manager.h"
#include "race/DataLists.h"
#include "race/TNode_GameLogic.h"
#include "scene/TScene.h"

namespace {

constexpr size_t kMaxNameBytes = 25;  // 24 characters and the cursor

// Either input step can end the splash. Clearing the flag keeps the other from doing it again in
// the same frame and starting the music twice.
void DismissSplash() {
    g_SplashShown = 0;
    g_GUI.Show("IDD_Splash", false);
    g_GUI.FitToParent("IDD_Main", true);
    g_GUI.Show("IDD_Main", true);
    g_GUI.FocusFirst("IDD_Main");
    // A negative id means no stream. The end callback is registered before playback starts, so it
    // is in place for the whole run.
    if (g_MenuMusicStream >= 0) {
        g_Sound.SetStreamSync(g_MenuMusicStream, BASS_SYNC_END, 0, OnMenuMusicEnd);
        g_Sound.PlayStream(g_MenuMusicStream, 0);
    }
}

// Slot 3 gives "IDPS_PLSEL3". Outside 1..kProfileSlots, as before a slot is chosen, it gives false
// and leaves out unwritten.
bool SlotButton(char* out, size_t size) {
    if (g_ProfileSlot < 1 || g_ProfileSlot > kProfileSlots) return false;
    std::snprintf(out, size, "IDPS_PLSEL%d", g_ProfileSlot);
    return true;
}

// The cursor in slot g_ProfileSlot's confirm box (fractions of the back buffer).
bool InConfirmBox() {
    if (g_ScreenSize.x <= 0.0f || g_ScreenSize.y <= 0.0f) return false;
    const float x = g_MousePos.x / g_ScreenSize.x;
    const float y = g_MousePos.y / g_ScreenSize.y;
    // The box is laid out on a 1024 by 768 screen with rows 40 apart: slot 1 spans y 360 to 386,
    // slot 3 spans 440 to 466.
    const float row = 40.0f * (float)(g_ProfileSlot - 1);
    return x > 665.0f / 1024.0f && x < 765.0f / 1024.0f && y > (360.0f + row) / 768.0f &&
           y < (386.0f + row) / 768.0f;
}

// The button's caption is the edit buffer, with the cursor as its last character. Typing e turns
// "Al_" into "Ale_" and backspace turns it back; a lone "_" cannot be erased.
void TypeName(const CInput& in, bool backspace) {
    char button[32];
    if (!SlotButton(button, sizeof button)) return;
    const char* caption = g_GUI.GetText(button);
    char text[kMaxNameBytes + 1] = "_";
    // An empty or overlong caption is replaced by the lone cursor, which keeps the copy inside
    // text.
    if (caption && caption[0] && std::strlen(caption) <= kMaxNameBytes) std::memcpy(text, caption, std::strlen(caption) + 1);
    size_t len = std::strlen(text);
    const int c = in.KeyToChar();
    // At length 24 one more character still fits: the cursor lands at index 24 and the terminator
    // at 25, the last byte.
    if (c >= 32 && c <= 126 && len < kMaxNameBytes) {
        text[len - 1] = (char)c;
        text[len++] = '_';
        text[len] = 0;
        g_GUI.SetText(button, text);
    }
    if (backspace && len > 1) {
        text[len - 2] = '_';
        text[--len] = 0;
        g_GUI.SetText(button, text);
    }
}

// g_AppState stays Race, so the next Escape reaches RaceKeys again and resumes.
void PauseRace() {
    g_Scene.Pause();
    g_MenuSceneActive = 1;
    g_GUI.Show("IDD_Main", false);
    g_GUI.Show("IDD_GameSelect", false);
    OpenDialog("IDD_GameMenu", DialogTopForCentre("IDD_GameMenu", 0.5f));
}

void ResumeFromEscape() {
    g_Scene.Resume();
    g_MenuSceneActive = 0;
    g_GUI.Show("IDD_GameMenu", false);
    g_GUI.SetFocused("IDD_GameMenu", false);
}

void RaceKeys(bool escape, bool g) {
    if (!TScene::IsRunning()) return;
    if (g && g_TournamentRace) g_App.EndRace(1, false);
    // Asked again because EndRace above may have stopped the scene.
    if (!escape || !TScene::IsRunning()) return;
    TNode_GameLogic* race = FindRaceNode();
    if (!race) return;
    const float t = race->finishTimer;
    // Escape toggles the pause up to 3 and ends the race with the player's position above 300.
    // Between them, at 10 for example, it does nothing.
    if (t <= 3.0f) {
        if (TScene::IsPaused())
            ResumeFromEscape();
        else
            PauseRace();
    } else if (t > 300.0f) {
        g_App.EndRace(race->GetPlayerPosition(), true);
    }
}

}  // namespace

void C_App::ProcessMouse() {
    g_Input.PollMouse();
    g_GUI.UpdateMouse(g_CursorState, g_Input.mouseState, g_NameEntryMode == 0, g_Windowed == 0);
    // The scene gets the mouse only while the GUI has no event posted, so the GUI must be updated
    // first.
    if (g_GUI.postedId == 0) {
        const float x = g_ScreenSize.x > 0.0f ? g_MousePos.x / g_ScreenSize.x : 0.0f;
        const float y = g_ScreenSize.y > 0.0f ? g_MousePos.y / g_ScreenSize.y : 0.0f;
        g_Scene.OnMouse(g_Input.mouseState, (int)g_GUI.buttonState, x, y);
    }
    if (g_SplashShown && (g_Input.MouseButton(0) || g_Input.MouseButton(1))) DismissSplash();
    if (g_NameEntryMode && g_Input.MouseButton(0) && InConfirmBox()) ConfirmProfileName();
}

void C_App::ProcessKeyboard() {
    CInput& in = g_Input;
    in.PollKeyboard();
    const bool escape = KeyPressed(in.events, in.eventCount, DIK_ESCAPE);
    const bool enter = KeyPressed(in.events, in.eventCount, DIK_RETURN) ||
                       KeyPressed(in.events, in.eventCount, DIK_NUMPADENTER);
    // Both tests come before the switch, which may clear the mode. The Enter that confirms a name
    // is therefore not also passed to the GUI.
    if (g_NameEntryMode) TypeName(in, KeyPressed(in.events, in.eventCount, DIK_BACK));
    if (!g_NameEntryMode) g_GUI.OnKeyboard(in.keys, in.events, in.eventCount);

    switch (g_AppState) {
    case AppState::Main:
        if (g_SplashShown) {
            if (in.AnyKeyPressed(1)) DismissSplash();
        } else if (escape) {
            AnswerEscape();
        }
        break;
    case AppState::Race: RaceKeys(escape, KeyPressed(in.events, in.eventCount, DIK_G)); break;
    case AppState::PlayerSelect:
        if (escape)
            AnswerEscape();
        else if (enter && g_NameEntryMode)
            ConfirmProfileName();
        break;
    case AppState::DelProfile: break;
    default:
        if (escape) AnswerEscape();
        break;
    }
    g_Scene.OnKeyboard(in.keys, in.events, (int)in.eventCount);
}
