// The one way into the GUI toolkit: the widget tree's root, the table of
// named windows and controls that "Data\GUI\GUI.txt" creates, the skin, the
// mouse button state and the (control id, event) pair posted this frame.
//
// Per frame the application calls UpdateMouse, then OnKeyboard, then
// WasEvent as often as the current screen needs, then (while a menu is up)
// Render. Screens address dialogs and controls by name ("IDD_Main",
// "IDM_Start"); a name in no table entry makes an operation do nothing and a
// getter return false, 0, null or an empty TextureRef. Two entries of one
// name: the first is reached.
#pragma once

#include <iosfwd>

#include "engine/Core.h"
#include "engine/TextureManager.h"
#include "frontend/gui/Base_Widget.h"
#include "frontend/gui/CCommand.h"
#include "frontend/gui/GUI_Command.h"
#include "frontend/gui/GUI_Skin.h"
#include "platform/d3d8/d3d8.h"
#include "platform/dinput8/dinput8.h"

// The mouse buttons as the GUI and the scene's OnMouse see them; a release
// state lasts one update.
enum class MouseButtonState : int {
    Idle = 0,
    LeftPressed = 1,
    LeftHeld = 2,
    LeftReleased = 3,
    RightPressed = 4,
    RightHeld = 5,
    RightReleased = 6,
};

enum class GUI_ControlType : int {
    Window = 0,
    Static = 1,
    Button = 4,
    Slider = 6,
    WinButton = 8,
};

struct GUI_ControlRecord {
    char name[128];  // compared byte for byte
    int controlId;   // unique, never reused
    GUI_ControlType type;
    Base_Widget* widget;  // belongs to the widget tree, not to the record
};

class GUI_Manager {
public:
    enum { MaxControls = 250 };
    // Names must be shorter than this (the record's field with its terminator).
    enum { MaxNameLength = 127 };

    GUI_Manager();
    ~GUI_Manager();  // destroys the widget tree
    GUI_Manager(const GUI_Manager&) = delete;
    GUI_Manager& operator=(const GUI_Manager&) = delete;

    // Root, "Data/Skin.txt", "gui_skin.tga", the font and its resources.
    // A null device loads the skin file and the font widths only.
    void Init(IDirect3DDevice8* device);
    // Reads the GUI description file; a missing file creates nothing.
    void LoadGUI(const char* path);
    void ReadGUI(std::istream& in);

    // Once per frame, first of the input steps. accept false: the button
    // state steps and the cursor moves, but no widget hears of the mouse.
    // fullScreen: the mouse deltas move the cursor (in a window the window
    // messages place it).
    void UpdateMouse(CursorState& cursor, DIMOUSESTATE state, bool accept, bool fullScreen);
    // The focused widget gets the keys.
    void OnKeyboard(const unsigned char keys[256], const DIDEVICEOBJECTDATA* events, unsigned count);
    // True when the posted code is code and the control named name has id
    // (the first of that name with that id). Never true for GUI_Event::None.
    bool WasEvent(int id, const char* name, GUI_Event code) const;
    void Render(IDirect3DDevice8* device);

    Base_Widget* FindWidget(const char* name) const;
    int FindIndex(const char* name) const;
    void Clear();
    int GetKeyModifiers() const { return 0; }

    // Control creators of the loader. A window name in no entry creates
    // nothing; a full table or a name of 128 bytes or more is refused with a
    // log line.
    void CreateWindow(const char* name, float x, float y, float w, float h);
    void CreateStatic(const char* windowName, const char* name, float x, float y, float w, float h);
    void CreateButton(const char* windowName, const char* name, float x, float y, float w, float h);
    void CreateWinButton(const char* windowName, const char* name, float x, float y, float w, float h);
    void CreateSlider(const char* windowName, const char* name, float x, float y, float w, float h);

    // By name. Those marked with a type do nothing for another type.
    void SetText(const char* name, const char* text);
    const char* GetText(const char* name) const;  // null for an unknown name
    void RenameControl(const char* name, const char* newName);
    void SetX(const char* name, float value);
    void SetY(const char* name, float value);
    float GetX(const char* name) const;
    float GetY(const char* name) const;
    void SetWidth(const char* name, float value);
    void SetHeight(const char* name, float value);
    float GetWidth(const char* name) const;
    float GetHeight(const char* name) const;
    void SetFramed(const char* name, bool value);        // Static
    bool IsFramed(const char* name) const;               // Static
    void SetHighlighted(const char* name, bool value);   // Static
    bool IsHighlighted(const char* name) const;          // Static
    void SetTexture(const char* name, TextureRef texture);  // Static
    TextureRef GetTexture(const char* name) const;       // Static
    void SetPicture(const char* name, bool value);       // Static
    bool HasPicture(const char* name) const;             // Static
    // True also brings the widget to the front and gives it the focus.
    void SetTopmost(const char* name, bool value);
    bool IsTopmost(const char* name) const;
    void SetEnabled(const char* name, bool value);
    bool IsEnabled(const char* name) const;
    void Show(const char* name, bool show);
    bool IsVisible(const char* name) const;
    void SetStyle(const char* name, int style);          // Button
    int GetStyle(const char* name) const;                // Button
    void SetAlpha(const char* name, float alpha);        // 0..255
    float GetAlpha(const char* name) const;
    void FitToParent(const char* name, bool withMargins);
    void SetCentred(const char* name, bool value);       // Button or Static
    bool IsCentred(const char* name) const;              // Button or Static
    void SetSliderMax(const char* name, int max);        // Slider; the value drops to 0
    int GetSliderMax(const char* name) const;            // Slider
    void SetSliderValue(const char* name, int value);    // Slider; clamped to 0..max
    int GetSliderValue(const char* name) const;          // Slider
    void SetFocused(const char* name, bool value);
    bool IsFocused(const char* name) const;
    // The widget's first focusable, shown child takes the focus.
    void FocusFirst(const char* name);

    // What the window-under-cursor test of UpdateMouse counts as a window
    // holding the cursor (cursor in screen fractions): a shown window that
    // does not cover the whole screen, the cursor strictly inside its
    // rectangle widened by 20 layout pixels above and below. Full-screen
    // windows (the menus' backdrops) never hold it, so the scene gets the
    // mouse under them.
    bool WindowHoldsCursor(const GUI_ControlRecord& record, float mx, float my) const;

    Base_Widget root;
    int postedId = 0;       // control id of the last posted event, or of a shown window under the cursor
    GUI_Event event = GUI_Event::None;
    MouseButtonState buttonState = MouseButtonState::Idle;
    int nextId = 1;
    int count = 0;
    GUI_ControlRecord controls[MaxControls];
    GUI_Skin skin;

private:
    // A new table entry for the widget, or false (and a log line) when the
    // table is full or the name too long.
    bool AddRecord(const char* name, GUI_ControlType type, Base_Widget* widget);
    Base_Widget* FindTyped(const char* name, GUI_ControlType type) const;
    template <typename Control>
    void CreateControl(const char* windowName, const char* name, GUI_ControlType type, float x, float y, float w,
                       float h);
    void StepButtonState(const DIMOUSESTATE& state);
    void ReadWindowBlock(std::istream& in, bool* more);
};

extern GUI_Manager g_GUI;
// The manager CCommand posts into; set by GUI_Manager::Init.
extern GUI_Manager* g_ActiveGUI;
extern int g_ClickCount;
extern DWORD g_LastClickTime;
