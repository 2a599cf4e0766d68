/*
 * Builds the interface from a description file or from create calls, keeps a flat table from names
 * and ids to widgets, and feeds input and drawing into the widget tree. The table only points at
 * widgets; the tree under root owns them, so both are emptied together. Init comes first, because
 * it makes this manager the one that g_Command posts to. UpdateMouse clears the last posted event
 * and walks the tree, controls answer through g_Command into postedId and event, and WasEvent
 * reads the result. The calls by name look the widget up each time and do nothing for an unknown
 * name.
 */
#include "frontend/gui/GUI_Manager.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <type_traits>

#include "engine/Log.h"
#include "frontend/gui/GUI_Button.h"
#include "frontend/gui/GUI_Slider.h"
#include "frontend/gui/GUI_Static.h"
#include "frontend/gui/GUI_WinButton.h"
#include "frontend/gui/GUI_Window.h"
#include "platform/win32/FileOpen.h"
#include "platform/win32/win32.h"
#include "engine/BodyTokens.h"
#include "engine/TextTokens.h"

GUI_Manager g_GUI;
// Set by Init and cleared by the destructor of the manager it names; CCommand drops events while
// it is null.
GUI_Manager* g_ActiveGUI = nullptr;
// Position in a run of fast left clicks, from 1 to 3.
int g_ClickCount = 1;
DWORD g_LastClickTime = 0;

namespace {

// The description file is laid out on a 1024 x 768 screen.
constexpr float kLayoutWidth = 1024.0f;
constexpr float kLayoutHeight = 768.0f;
// How far above and below a window the cursor still counts as over it.
constexpr float kWindowCursorMargin = 20.0f / kLayoutHeight;

// The whole token has to match, case included: "window" does not open a block.
bool IsToken(const char* t, const char* keyword)
{
    return std::strcmp(t, keyword) == 0;
}

// A number field; false at the end of the file or where the file holds no
// number (a damaged file: loading stops there).
bool ReadNumber(std::istream& in, float* out)
{
    char t[kSceneTokenSize];
    return ReadSceneToken(in, t, sizeof t) && ParseBodyFloat(t, out);
}

bool ReadWhole(std::istream& in, int* out)
{
    char t[kSceneTokenSize];
    long v = 0;
    if (!ReadSceneToken(in, t, sizeof t) || !ParseBodyLong(t, &v))
        return false;
    *out = (v > INT_MAX || v < INT_MIN) ? 0 : (int)v;  // out of range: neither a true flag nor a game style
    return true;
}

bool ReadFlag(std::istream& in, bool* out)
{
    // Only 1 is true. Another whole number, such as 2, reads as false without stopping the load.
    int v = 0;
    if (!ReadWhole(in, &v))
        return false;
    *out = (v == 1);
    return true;
}

// Name and rectangle of a control line, the rectangle in screen fractions.
struct ControlHead {
    char name[kSceneTokenSize];
    float x, y, w, h;
};

bool ReadControlHead(std::istream& in, ControlHead& c)
{
    if (!ReadSceneToken(in, c.name, sizeof c.name))
        return false;
    if (!ReadNumber(in, &c.x) || !ReadNumber(in, &c.y) || !ReadNumber(in, &c.w) || !ReadNumber(in, &c.h))
        return false;
    // Scaled after all four numbers are in: 512 384 256 96 becomes 0.5, 0.5, 0.25, 0.125.
    c.x /= kLayoutWidth;
    c.y /= kLayoutHeight;
    c.w /= kLayoutWidth;
    c.h /= kLayoutHeight;
    return true;
}

}  // namespace

GUI_Manager::GUI_Manager()
{
    std::memset(controls, 0, sizeof controls);
}

GUI_Manager::~GUI_Manager()
{
    // The widgets are deleted here because Base_Widget's destructor does not delete children.
    root.DestroyChildren();
    if (g_ActiveGUI == this)
        g_ActiveGUI = nullptr;
}

void GUI_Manager::Init(IDirect3DDevice8* device)
{
    g_ActiveGUI = this;
    // Init can run again: the old tree is deleted here and count returns to 0 below, so no counted
    // entry is left naming a deleted widget.
    root.DestroyChildren();
    root.Init(skin);
    skin.elements.clear();
    skin.Load("Data/Skin.txt");
    skin.texture = g_TextureManager.Load("gui_skin.tga", "Texture/", false);
    skin.font.Init(128, 32, 32, 512, 256, 0.95f, "Font.tga", 0.8f, "Data//GUI//FontWidth.ini");
    // Without a device the rest of the setup still happens; only the font's device resources are
    // left out.
    if (device)
        skin.font.CreateResources(device);
    // Ids start at 1 because UpdateMouse uses 0 for nothing posted.
    nextId = 1;
    count = 0;
}

// ---- the description file

void GUI_Manager::LoadGUI(const char* path)
{
    // A file that does not open leaves the GUI as it was. A load adds to the table and the tree,
    // so several files can be read one after another.
    std::ifstream in(Win32_ResolvePath(path), std::ios::in | std::ios::binary);
    if (!in)
        return;
    ReadGUI(in);
}

void GUI_Manager::ReadGUI(std::istream& in)
{
    char t[kSceneTokenSize];
    if (!ReadSceneToken(in, t, sizeof t))
        return;
    bool more = true;
    // At this level the first token other than "Window" ends the load, while inside a block an
    // unknown token is passed over.
    while (more && IsToken(t, "Window")) {
        ReadWindowBlock(in, &more);
        if (more && !ReadSceneToken(in, t, sizeof t))
            return;
    }
}

// One window block from its name to its "end". more is false when loading
// stops inside the block (end of the file, no "begin", a damaged field).
void GUI_Manager::ReadWindowBlock(std::istream& in, bool* more)
{
    *more = false;
    char name[kSceneTokenSize];
    if (!ReadSceneToken(in, name, sizeof name))
        return;
    GUI_Window* window = new GUI_Window;
    // The record comes before Init and AddChild, so a refused window can be deleted without first
    // being taken out of the tree.
    if (AddRecord(name, GUI_ControlType::Window, window)) {
        window->Init(skin);
        root.AddChild(window);
    } else {
        // The controls of a refused window are not created either: an overlong name matches no
        // entry, and a full table takes no more.
        delete window;
        window = nullptr;  // the block is read all the same
    }
    float r[4];
    for (float& v : r)
        if (!ReadNumber(in, &v))
            return;
    char text[256];
    if (!ReadQuotedString(in, text, sizeof text))
        return;
    if (window) {
        window->SetPos(r[0] / kLayoutWidth, r[1] / kLayoutHeight);
        window->SetSize(r[2] / kLayoutWidth, r[3] / kLayoutHeight);
        window->SetText(text);
        // Windows from a file start hidden and wait for Show by name. Their controls are already
        // marked visible, so they appear together with the window.
        window->Hide();
    }
    char t[kSceneTokenSize];
    // A missing "begin" ends the whole load, since more is still false; windows read before this
    // one stay.
    if (!ReadSceneToken(in, t, sizeof t) || !IsToken(t, "begin"))
        return;
    for (;;) {
        if (!ReadSceneToken(in, t, sizeof t))
            return;
        // Leaving the loop here is the one way to reach the line that sets more, and so the next
        // window.
        if (IsToken(t, "end"))
            break;
        ControlHead c;
        bool flag = false;
        if (IsToken(t, "Static")) {
            if (!ReadControlHead(in, c))
                return;
            // The control exists before its remaining fields are read, and each field is then
            // applied by name. A line that breaks off leaves the control with what was read so
            // far.
            CreateStatic(name, c.name, c.x, c.y, c.w, c.h);
            if (!ReadFlag(in, &flag))
                return;
            SetCentred(c.name, flag);
            if (!ReadFlag(in, &flag))
                return;
            SetFramed(c.name, flag);
            if (!ReadFlag(in, &flag))
                return;
            SetPicture(c.name, flag);
            // The picture's file name is in the file only when the flag is 1. It has to be read
            // here, or it would be taken for the caption below.
            if (flag) {
                if (!ReadQuotedString(in, text, sizeof text))
                    return;
                SetTexture(c.name, g_TextureManager.Load(text, "Texture/", false));
            }
        } else if (IsToken(t, "Button")) {
            if (!ReadControlHead(in, c))
                return;
            CreateButton(name, c.name, c.x, c.y, c.w, c.h);
            if (!ReadFlag(in, &flag))
                return;
            SetCentred(c.name, flag);
            int style = 0;
            if (!ReadWhole(in, &style))
                return;
            // The number is stored as it stands; GUI_Button draws nothing for a style it has no
            // case for.
            SetStyle(c.name, style);
        } else if (IsToken(t, "WinButton")) {
            if (!ReadControlHead(in, c))
                return;
            CreateWinButton(name, c.name, c.x, c.y, c.w, c.h);
        } else if (IsToken(t, "Slider")) {
            if (!ReadControlHead(in, c))
                return;
            CreateSlider(name, c.name, c.x, c.y, c.w, c.h);
        } else {
            // This also passes over the caption read below, which belongs to control lines only.
            continue;  // not a control line: skipped on its own
        }
        // The caption is the last field of all four kinds of control line.
        if (!ReadQuotedString(in, text, sizeof text))
            return;
        SetText(c.name, text);
    }
    *more = true;
}

// ---- the table

bool GUI_Manager::AddRecord(const char* name, GUI_ControlType type, Base_Widget* widget)
{
    // The name must not be null. The count stops at the size of the field, so a very long name is
    // not scanned to its end. On false the widget still belongs to the caller, which has to delete
    // it.
    size_t length = strnlen(name, sizeof(GUI_ControlRecord::name));
    if (length > (size_t)MaxNameLength) {
        // Taking 64 characters is within bounds, because the name was just found to be longer than
        // that.
        g_Log.Write(("GUI: name of 128 characters or more refused: " + std::string(name, 64) + "...").c_str());
        return false;
    }
    if (count >= MaxControls) {
        g_Log.Write(("GUI: control table full (250 entries), " + std::string(name) + " not created").c_str());
        return false;
    }
    GUI_ControlRecord& r = controls[count];
    std::memcpy(r.name, name, length);
    r.name[length] = '\0';
    // Ids only grow, so two entries in the table do not share one; names are not checked for
    // duplicates.
    r.controlId = nextId++;
    r.type = type;
    r.widget = widget;
    ++count;
    return true;
}

Base_Widget* GUI_Manager::FindWidget(const char* name) const
{
    int i = FindIndex(name);
    return i < 0 ? nullptr : controls[i].widget;
}

int GUI_Manager::FindIndex(const char* name) const
{
    if (!name)
        return -1;
    // The first match wins, so names have to be unique: settings for a second control of the same
    // name would land on the first.
    for (int i = 0; i < count; ++i)
        if (std::strcmp(controls[i].name, name) == 0)
            return i;
    return -1;
}

Base_Widget* GUI_Manager::FindTyped(const char* name, GUI_ControlType type) const
{
    // The type test is what makes the static_cast in the callers valid; a control of another type
    // counts as not found.
    int i = FindIndex(name);
    return (i >= 0 && controls[i].type == type) ? controls[i].widget : nullptr;
}

void GUI_Manager::Clear()
{
    root.DestroyChildren();
    // nextId keeps counting, so an id remembered from before Clear does not match a control
    // created later.
    count = 0;
}

template <typename Control>
void GUI_Manager::CreateControl(const char* windowName, const char* name, GUI_ControlType type, float x, float y,
                                float w, float h)
{
    // The parent can be any named widget, not just a window. If it is not in the table, nothing is
    // created or logged.
    Base_Widget* parent = FindWidget(windowName);
    if (!parent)
        return;
    Control* c = new Control;
    // Recorded before it joins the tree, so that on refusal this function still owns the control
    // and can delete it.
    if (!AddRecord(name, type, c)) {
        delete c;
        return;
    }
    // Init comes before the position and size, because an Init may set values of its own, as
    // Base_Widget's does with the size.
    c->Init(skin);
    parent->AddChild(c);
    c->SetPos(x, y);
    c->SetSize(w, h);
    c->SetText("");
    c->Show();
    // Statics post no events. The test is made at compile time, so GUI_Static needs no SetCommand
    // for this template to build.
    if constexpr (!std::is_same_v<Control, GUI_Static>)
        c->SetCommand(&g_Command);
}

void GUI_Manager::CreateWindow(const char* name, float x, float y, float w, float h)
{
    GUI_Window* window = new GUI_Window;
    if (!AddRecord(name, GUI_ControlType::Window, window)) {
        delete window;
        return;
    }
    // The rectangle is already in screen fractions here, unlike in the description file, and the
    // window is shown at once.
    window->Init(skin);
    root.AddChild(window);
    window->SetPos(x, y);
    window->SetSize(w, h);
    window->SetText("");
    window->Show();
}

void GUI_Manager::CreateStatic(const char* windowName, const char* name, float x, float y, float w, float h)
{
    CreateControl<GUI_Static>(windowName, name, GUI_ControlType::Static, x, y, w, h);
}

void GUI_Manager::CreateButton(const char* windowName, const char* name, float x, float y, float w, float h)
{
    CreateControl<GUI_Button>(windowName, name, GUI_ControlType::Button, x, y, w, h);
}

void GUI_Manager::CreateWinButton(const char* windowName, const char* name, float x, float y, float w, float h)
{
    CreateControl<GUI_WinButton>(windowName, name, GUI_ControlType::WinButton, x, y, w, h);
}

void GUI_Manager::CreateSlider(const char* windowName, const char* name, float x, float y, float w, float h)
{
    CreateControl<GUI_Slider>(windowName, name, GUI_ControlType::Slider, x, y, w, h);
}

// ---- input and drawing

void GUI_Manager::StepButtonState(const DIMOUSESTATE& state)
{
    bool left = state.rgbButtons[0] != 0;
    bool right = state.rgbButtons[1] != 0;
    using S = MouseButtonState;
    // Pressed and Released each last one update, so UpdateMouse sends one call for each. Left held
    // for three updates gives LeftPressed, LeftHeld, LeftHeld, then LeftReleased and Idle.
    switch (buttonState) {
    case S::Idle:
        // Left wins when both go down together, and the other button is ignored until the state is
        // Idle again.
        buttonState = left ? S::LeftPressed : right ? S::RightPressed : S::Idle;
        break;
    case S::LeftPressed:
    case S::LeftHeld:
        buttonState = left ? S::LeftHeld : S::LeftReleased;
        break;
    case S::RightPressed:
    case S::RightHeld:
        buttonState = right ? S::RightHeld : S::RightReleased;
        break;
    case S::LeftReleased:
    case S::RightReleased:
    default:
        // A button pressed again during the Released update is noticed one update later, from
        // Idle.
        buttonState = S::Idle;
        break;
    }
}

bool GUI_Manager::WindowHoldsCursor(const GUI_ControlRecord& record, float mx, float my) const
{
    if (record.type != GUI_ControlType::Window || !record.widget || !record.widget->IsVisible())
        return false;
    float x = 0, y = 0;
    record.widget->GetAbsolutePos(x, y);
    float w = record.widget->GetWidth(), h = record.widget->GetHeight();
    if (x <= 0.0f && y <= 0.0f && x + w >= 1.0f && y + h >= 1.0f)
        return false;  // a backdrop: the scene behind it still gets the mouse
    // The margin widens the window only above and below: at y 0.5 with height 0.1 it reaches from
    // about 0.474 to 0.626.
    return x < mx && mx < x + w && y - kWindowCursorMargin < my && my < y + h + kWindowCursorMargin;
}

void GUI_Manager::UpdateMouse(CursorState& cursor, DIMOUSESTATE state, bool accept, bool fullScreen)
{
    // Runs even when input is not accepted, so a button that went down meanwhile counts as held,
    // not as a new press, once input is accepted again.
    StepButtonState(state);
    // An event lasts until the next update. Callers have to test it with WasEvent before then.
    postedId = 0;
    event = GUI_Event::None;

    float sw = cursor.screenSize.x, sh = cursor.screenSize.y;
    // In full screen the cursor is moved here from the mouse's relative motion; otherwise mousePos
    // is used as the caller set it.
    if (fullScreen) {
        float& cx = cursor.mousePos.x;
        float& cy = cursor.mousePos.y;
        // A motion of 10 at sensitivity 2 on a screen 800 wide moves the cursor 10 * 2 * 800 *
        // 0.001 = 16 pixels.
        cx += (float)state.lX * cursor.mouseSensitivity * sw * 0.001f;
        cx = cx < 0 ? 0 : (cx > sw ? sw : cx);
        cy += (float)state.lY * cursor.mouseSensitivity * sh * 0.001f;
        cy = cy < 0 ? 0 : (cy > sh ? sh : cy);
    }
    if (!accept)
        return;

    // A screen size of zero gives 0 instead of a division by zero.
    float mx = sw > 0 ? cursor.mousePos.x / sw : 0.0f;
    float my = sh > 0 ? cursor.mousePos.y / sh : 0.0f;
    int keys = GetKeyModifiers();
    // The move goes first, so the hover flags are up to date before a button call is handled.
    root.OnMouseMove(mx, my, keys);

    // A window under the cursor never hides an event the move posted (a
    // dragged slider).
    if (event == GUI_Event::None)
        for (int i = 0; i < count; ++i)
            if (WindowHoldsCursor(controls[i], mx, my))
                postedId = controls[i].controlId;

    // A control that posts during these calls replaces the window id set above. If none does,
    // postedId still names the last window in the table under the cursor, with no event.
    switch (buttonState) {
    case MouseButtonState::LeftPressed: {
        DWORD now = timeGetTime();
        // The unsigned difference stays right when the timer wraps: 100 after 4294967196 gives
        // 200. Only time counts here, not the distance between clicks.
        if (now - g_LastClickTime > GetDoubleClickTime()) {
            g_ClickCount = 1;
        } else if (++g_ClickCount > 3) {
            // A fourth fast click starts over, so the counts run 1, 2, 3, 1.
            g_ClickCount = 1;
        }
        // Base_Widget passes double and triple clicks on as OnLButtonDown, so through its versions
        // a control gets a plain press for each fast click.
        if (g_ClickCount == 2)
            root.OnDoubleClick(mx, my, keys);
        else if (g_ClickCount == 3)
            root.OnTripleClick(mx, my, keys);
        else
            root.OnLButtonDown(mx, my, keys);
        g_LastClickTime = now;
        break;
    }
    case MouseButtonState::LeftReleased:
        root.OnLButtonUp(mx, my, keys);
        break;
    case MouseButtonState::RightPressed:
        root.OnRButtonDown(mx, my, keys);
        break;
    case MouseButtonState::RightReleased:
        root.OnRButtonUp(mx, my, keys);
        break;
    default:
        break;
    }
    if (state.lZ != 0)
        root.OnMouseWheel((int)state.lZ, keys);
}

void GUI_Manager::OnKeyboard(const unsigned char keys[256], const DIDEVICEOBJECTDATA* events, unsigned count_)
{
    // Keys go to the focus holder alone and are dropped when there is none.
    if (g_FocusWidget)
        g_FocusWidget->OnKeyboard(keys, events, count_);
}

bool GUI_Manager::WasEvent(int id, const char* name, GUI_Event code) const
{
    // None never matches, so a window id left by the cursor alone is not taken for an event.
    if (code == GUI_Event::None || event != code || !name)
        return false;
    // The id is compared with the table and not with postedId, so the caller passes the posted id.
    // Id and name have to belong to the same entry.
    for (int i = 0; i < count; ++i)
        if (controls[i].controlId == id && std::strcmp(controls[i].name, name) == 0)
            return true;
    return false;
}

void GUI_Manager::Render(IDirect3DDevice8* device)
{
    if (!device)
        return;
    device->SetRenderState(D3DRS_ALPHAREF, 0);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    // With the depth test off, the order of the tree walk alone decides what lies on top.
    device->SetRenderState(D3DRS_ZENABLE, FALSE);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
    root.DrawTree(skin);
    // Fixed values are set here, not the ones found on entry; code that draws afterwards starts
    // from additive blending with depth on and blending off.
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
    device->SetRenderState(D3DRS_ZENABLE, TRUE);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    device->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
}

// ---- by name

void GUI_Manager::SetText(const char* name, const char* text)
{
    if (Base_Widget* w = FindWidget(name))
        w->SetText(text);
}

const char* GUI_Manager::GetText(const char* name) const
{
    // Null means an unknown name. Otherwise Base_Widget hands out its own caption buffer, which
    // changes with SetText and ends with the widget.
    Base_Widget* w = FindWidget(name);
    return w ? w->GetText() : nullptr;
}

void GUI_Manager::RenameControl(const char* name, const char* newName)
{
    // The id and the widget stay the same. The new name should be free, since FindIndex stops at
    // the first match.
    int i = FindIndex(name);
    if (i < 0 || !newName)
        return;
    size_t length = strnlen(newName, sizeof(GUI_ControlRecord::name));
    if (length > (size_t)MaxNameLength) {
        g_Log.Write("GUI: name of 128 characters or more refused");
        return;
    }
    // memmove allows newName to point into the entry's own name.
    std::memmove(controls[i].name, newName, length);
    controls[i].name[length] = '\0';
}

void GUI_Manager::SetX(const char* name, float value)
{
    // The value is a fraction relative to the parent, not a layout pixel.
    if (Base_Widget* w = FindWidget(name))
        w->SetX(value);
}

void GUI_Manager::SetY(const char* name, float value)
{
    if (Base_Widget* w = FindWidget(name))
        w->SetY(value);
}

float GUI_Manager::GetX(const char* name) const
{
    Base_Widget* w = FindWidget(name);
    // 0 is also a real position, so the result does not tell whether the name exists.
    return w ? w->GetX() : 0.0f;
}

float GUI_Manager::GetY(const char* name) const
{
    Base_Widget* w = FindWidget(name);
    return w ? w->GetY() : 0.0f;
}

void GUI_Manager::SetWidth(const char* name, float value)
{
    if (Base_Widget* w = FindWidget(name))
        w->SetWidth(value);
}

void GUI_Manager::SetHeight(const char* name, float value)
{
    if (Base_Widget* w = FindWidget(name))
        w->SetHeight(value);
}

float GUI_Manager::GetWidth(const char* name) const
{
    Base_Widget* w = FindWidget(name);
    return w ? w->GetWidth() : 0.0f;
}

float GUI_Manager::GetHeight(const char* name) const
{
    Base_Widget* w = FindWidget(name);
    return w ? w->GetHeight() : 0.0f;
}


void GUI_Manager::SetFramed(const char* name, bool value)
{
    // A name that belongs to another type of control is ignored.
    if (GUI_Static* s = static_cast<GUI_Static*>(FindTyped(name, GUI_ControlType::Static)))
        s->SetFramed(value);
}

bool GUI_Manager::IsFramed(const char* name) const
{
    GUI_Static* s = static_cast<GUI_Static*>(FindTyped(name, GUI_ControlType::Static));
    return s && s->IsFramed();
}

void GUI_Manager::SetHighlighted(const char* name, bool value)
{
    if (GUI_Static* s = static_cast<GUI_Static*>(FindTyped(name, GUI_ControlType::Static)))
        s->SetHighlighted(value);
}

bool GUI_Manager::IsHighlighted(const char* name) const
{
    GUI_Static* s = static_cast<GUI_Static*>(FindTyped(name, GUI_ControlType::Static));
    return s && s->IsHighlighted();
}

void GUI_Manager::SetTexture(const char* name, TextureRef texture)
{
    if (GUI_Static* s = static_cast<GUI_Static*>(FindTyped(name, GUI_ControlType::Static)))
        s->SetTexture(texture);
}

TextureRef GUI_Manager::GetTexture(const char* name) const
{
    GUI_Static* s = static_cast<GUI_Static*>(FindTyped(name, GUI_ControlType::Static));
    // An unknown name or another type gives a default-made reference.
    return s ? s->GetTexture() : TextureRef();
}

void GUI_Manager::SetPicture(const char* name, bool value)
{
    if (GUI_Static* s = static_cast<GUI_Static*>(FindTyped(name, GUI_ControlType::Static)))
        s->SetPicture(value);
}

bool GUI_Manager::HasPicture(const char* name) const
{
    GUI_Static* s = static_cast<GUI_Static*>(FindTyped(name, GUI_ControlType::Static));
    return s && s->HasPicture();
}

void GUI_Manager::SetTopmost(const char* name, bool value)
{
    // With true this also moves the focus, through BringToFront.
    if (Base_Widget* w = FindWidget(name))
        w->SetTopmost(value);
}

bool GUI_Manager::IsTopmost(const char* name) const
{
    Base_Widget* w = FindWidget(name);
    return w && w->IsTopmost();
}

void GUI_Manager::SetEnabled(const char* name, bool value)
{
    if (Base_Widget* w = FindWidget(name))
        w->SetEnabled(value);
}

bool GUI_Manager::IsEnabled(const char* name) const
{
    Base_Widget* w = FindWidget(name);
    return w && w->IsEnabled();
}

void GUI_Manager::Show(const char* name, bool show)
{
    if (Base_Widget* w = FindWidget(name)) {
        // Hide drops a focus held inside the widget; Base_Widget's Show does not give it back.
        if (show)
            w->Show();
        else
            w->Hide();
    }
}

bool GUI_Manager::IsVisible(const char* name) const
{
    Base_Widget* w = FindWidget(name);
    // Reads the widget's own flag: a shown control in a hidden window still gives true.
    return w && w->IsVisible();
}

void GUI_Manager::SetStyle(const char* name, int style)
{
    // A style other than 0 also takes the button out of the focus walks, through CanFocus.
    if (GUI_Button* b = static_cast<GUI_Button*>(FindTyped(name, GUI_ControlType::Button)))
        b->SetStyle(style);
}

int GUI_Manager::GetStyle(const char* name) const
{
    GUI_Button* b = static_cast<GUI_Button*>(FindTyped(name, GUI_ControlType::Button));
    // 0 is returned for anything that is not a button, and is a real style as well.
    return b ? b->GetStyle() : 0;
}

void GUI_Manager::SetAlpha(const char* name, float alpha)
{
    if (Base_Widget* w = FindWidget(name))
        w->SetAlpha(alpha);
}

float GUI_Manager::GetAlpha(const char* name) const
{
    Base_Widget* w = FindWidget(name);
    return w ? w->GetAlpha() : 0.0f;
}

void GUI_Manager::FitToParent(const char* name, bool withMargins)
{
    if (Base_Widget* w = FindWidget(name))
        w->FitToParent(withMargins);
}

void GUI_Manager::SetCentred(const char* name, bool value)
{
    // Buttons and statics each have their own flag, so both types are tried; other controls are
    // left alone.
    if (GUI_Button* b = static_cast<GUI_Button*>(FindTyped(name, GUI_ControlType::Button)))
        b->SetCentred(value);
    else if (GUI_Static* s = static_cast<GUI_Static*>(FindTyped(name, GUI_ControlType::Static)))
        s->SetCentred(value);
}

bool GUI_Manager::IsCentred(const char* name) const
{
    if (GUI_Button* b = static_cast<GUI_Button*>(FindTyped(name, GUI_ControlType::Button)))
        return b->IsCentred();
    if (GUI_Static* s = static_cast<GUI_Static*>(FindTyped(name, GUI_ControlType::Static)))
        return s->IsCentred();
    return false;
}

void GUI_Manager::SetSliderMax(const char* name, int max)
{
    if (GUI_Slider* s = static_cast<GUI_Slider*>(FindTyped(name, GUI_ControlType::Slider)))
        s->SetMax(max);
}

int GUI_Manager::GetSliderMax(const char* name) const
{
    GUI_Slider* s = static_cast<GUI_Slider*>(FindTyped(name, GUI_ControlType::Slider));
    return s ? s->GetMax() : 0;
}

void GUI_Manager::SetSliderValue(const char* name, int value)
{
    if (GUI_Slider* s = static_cast<GUI_Slider*>(FindTyped(name, GUI_ControlType::Slider)))
        s->SetValue(value);
}

int GUI_Manager::GetSliderValue(const char* name) const
{
    GUI_Slider* s = static_cast<GUI_Slider*>(FindTyped(name, GUI_ControlType::Slider));
    return s ? s->GetValue() : 0;
}

void GUI_Manager::SetFocused(const char* name, bool value)
{
    // False clears the focus even when a widget other than the named one holds it.
    if (Base_Widget* w = FindWidget(name))
        w->SetFocused(value);
}

bool GUI_Manager::IsFocused(const char* name) const
{
    Base_Widget* w = FindWidget(name);
    return w && w->IsFocused();
}

void GUI_Manager::FocusFirst(const char* name)
{
    // The name is that of the parent: its direct children are searched, and the focus stays where
    // it was if none can take it.
    if (Base_Widget* w = FindWidget(name))
        w->FocusFirst();
}
