// DirectInput 8 keyboard and mouse on SDL2 events.
//
// The layer keeps its own key, button and focus state from the events that
// the Windows layer's message pump shows to its listeners: SDL's own keyboard
// state is not updated by SDL_PushEvent, and DirectInput's state must follow
// exactly the events the game's pump has seen.
#include "platform/dinput8/dinput8.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <vector>

#include "platform/dinput8/testing_dinput8.h"
#include "platform/win32/testing_win32.h"
#include "platform/win32/win32_internal.h"

const GUID GUID_SysKeyboard = {0x6F1D2B61, 0xD5A0, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
const GUID GUID_SysMouse = {0x6F1D2B60, 0xD5A0, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
const GUID IID_IDirectInput8A = {0xBF798030, 0x483A, 0x4DA2, {0xAA, 0x99, 0x5D, 0x64, 0xED, 0x36, 0x97, 0x00}};
// A real GUID object matched by its contents, so a copy of it is recognised as well.
const GUID DIPROP_BUFFERSIZE = {0x00000001, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
// The object list is left empty because SetDataFormat looks only at the address and dwDataSize.
// The size is one byte for each possible DIK code.
const DIDATAFORMAT c_dfDIKeyboard = {24, 16, 0x2, 256, 0, nullptr};
const DIDATAFORMAT c_dfDIMouse = {24, 16, 0x2, sizeof(DIMOUSESTATE), 0, nullptr};

namespace {

bool SameGuid(const GUID& a, const GUID& b)
{
    // Comparing raw bytes is valid because the fields of a GUID leave no padding between them.
    return std::memcmp(&a, &b, sizeof(GUID)) == 0;
}

struct ScanEntry {
    SDL_Scancode sdl;
    BYTE dik;
};

// Order matters where two SDL keys share one DIK code: the first entry is the one the reverse
// lookup returns. DIK_BACKSLASH must therefore stay listed with SDL_SCANCODE_BACKSLASH before
// SDL_SCANCODE_NONUSHASH.
const ScanEntry kScanMap[] = {
    {SDL_SCANCODE_ESCAPE, DIK_ESCAPE},
    {SDL_SCANCODE_1, DIK_1}, {SDL_SCANCODE_2, DIK_2}, {SDL_SCANCODE_3, DIK_3}, {SDL_SCANCODE_4, DIK_4},
    {SDL_SCANCODE_5, DIK_5}, {SDL_SCANCODE_6, DIK_6}, {SDL_SCANCODE_7, DIK_7}, {SDL_SCANCODE_8, DIK_8},
    {SDL_SCANCODE_9, DIK_9}, {SDL_SCANCODE_0, DIK_0},
    {SDL_SCANCODE_MINUS, DIK_MINUS}, {SDL_SCANCODE_EQUALS, DIK_EQUALS},
    {SDL_SCANCODE_BACKSPACE, DIK_BACK}, {SDL_SCANCODE_TAB, DIK_TAB},
    {SDL_SCANCODE_Q, DIK_Q}, {SDL_SCANCODE_W, DIK_W}, {SDL_SCANCODE_E, DIK_E}, {SDL_SCANCODE_R, DIK_R},
    {SDL_SCANCODE_T, DIK_T}, {SDL_SCANCODE_Y, DIK_Y}, {SDL_SCANCODE_U, DIK_U}, {SDL_SCANCODE_I, DIK_I},
    {SDL_SCANCODE_O, DIK_O}, {SDL_SCANCODE_P, DIK_P},
    {SDL_SCANCODE_LEFTBRACKET, DIK_LBRACKET}, {SDL_SCANCODE_RIGHTBRACKET, DIK_RBRACKET},
    {SDL_SCANCODE_RETURN, DIK_RETURN}, {SDL_SCANCODE_LCTRL, DIK_LCONTROL},
    {SDL_SCANCODE_A, DIK_A}, {SDL_SCANCODE_S, DIK_S}, {SDL_SCANCODE_D, DIK_D}, {SDL_SCANCODE_F, DIK_F},
    {SDL_SCANCODE_G, DIK_G}, {SDL_SCANCODE_H, DIK_H}, {SDL_SCANCODE_J, DIK_J}, {SDL_SCANCODE_K, DIK_K},
    {SDL_SCANCODE_L, DIK_L},
    {SDL_SCANCODE_SEMICOLON, DIK_SEMICOLON}, {SDL_SCANCODE_APOSTROPHE, DIK_APOSTROPHE},
    {SDL_SCANCODE_GRAVE, DIK_GRAVE}, {SDL_SCANCODE_LSHIFT, DIK_LSHIFT},
    {SDL_SCANCODE_BACKSLASH, DIK_BACKSLASH}, {SDL_SCANCODE_NONUSHASH, DIK_BACKSLASH},
    {SDL_SCANCODE_Z, DIK_Z}, {SDL_SCANCODE_X, DIK_X}, {SDL_SCANCODE_C, DIK_C}, {SDL_SCANCODE_V, DIK_V},
    {SDL_SCANCODE_B, DIK_B}, {SDL_SCANCODE_N, DIK_N}, {SDL_SCANCODE_M, DIK_M},
    {SDL_SCANCODE_COMMA, DIK_COMMA}, {SDL_SCANCODE_PERIOD, DIK_PERIOD}, {SDL_SCANCODE_SLASH, DIK_SLASH},
    {SDL_SCANCODE_RSHIFT, DIK_RSHIFT}, {SDL_SCANCODE_KP_MULTIPLY, DIK_MULTIPLY},
    {SDL_SCANCODE_LALT, DIK_LMENU}, {SDL_SCANCODE_SPACE, DIK_SPACE}, {SDL_SCANCODE_CAPSLOCK, DIK_CAPITAL},
    {SDL_SCANCODE_F1, DIK_F1}, {SDL_SCANCODE_F2, DIK_F2}, {SDL_SCANCODE_F3, DIK_F3}, {SDL_SCANCODE_F4, DIK_F4},
    {SDL_SCANCODE_F5, DIK_F5}, {SDL_SCANCODE_F6, DIK_F6}, {SDL_SCANCODE_F7, DIK_F7}, {SDL_SCANCODE_F8, DIK_F8},
    {SDL_SCANCODE_F9, DIK_F9}, {SDL_SCANCODE_F10, DIK_F10}, {SDL_SCANCODE_F11, DIK_F11},
    {SDL_SCANCODE_F12, DIK_F12}, {SDL_SCANCODE_F13, DIK_F13}, {SDL_SCANCODE_F14, DIK_F14},
    {SDL_SCANCODE_F15, DIK_F15},
    {SDL_SCANCODE_NUMLOCKCLEAR, DIK_NUMLOCK}, {SDL_SCANCODE_SCROLLLOCK, DIK_SCROLL},
    {SDL_SCANCODE_KP_7, DIK_NUMPAD7}, {SDL_SCANCODE_KP_8, DIK_NUMPAD8}, {SDL_SCANCODE_KP_9, DIK_NUMPAD9},
    {SDL_SCANCODE_KP_MINUS, DIK_SUBTRACT},
    {SDL_SCANCODE_KP_4, DIK_NUMPAD4}, {SDL_SCANCODE_KP_5, DIK_NUMPAD5}, {SDL_SCANCODE_KP_6, DIK_NUMPAD6},
    {SDL_SCANCODE_KP_PLUS, DIK_ADD},
    {SDL_SCANCODE_KP_1, DIK_NUMPAD1}, {SDL_SCANCODE_KP_2, DIK_NUMPAD2}, {SDL_SCANCODE_KP_3, DIK_NUMPAD3},
    {SDL_SCANCODE_KP_0, DIK_NUMPAD0}, {SDL_SCANCODE_KP_PERIOD, DIK_DECIMAL},
    {SDL_SCANCODE_NONUSBACKSLASH, DIK_OEM_102},
    {SDL_SCANCODE_INTERNATIONAL2, DIK_KANA}, {SDL_SCANCODE_INTERNATIONAL1, DIK_ABNT_C1},
    {SDL_SCANCODE_INTERNATIONAL4, DIK_CONVERT}, {SDL_SCANCODE_INTERNATIONAL5, DIK_NOCONVERT},
    {SDL_SCANCODE_INTERNATIONAL3, DIK_YEN},
    {SDL_SCANCODE_KP_EQUALS, DIK_NUMPADEQUALS}, {SDL_SCANCODE_AUDIOPREV, DIK_PREVTRACK},
    {SDL_SCANCODE_AUDIONEXT, DIK_NEXTTRACK}, {SDL_SCANCODE_KP_ENTER, DIK_NUMPADENTER},
    {SDL_SCANCODE_RCTRL, DIK_RCONTROL}, {SDL_SCANCODE_AUDIOMUTE, DIK_MUTE},
    {SDL_SCANCODE_CALCULATOR, DIK_CALCULATOR}, {SDL_SCANCODE_AUDIOPLAY, DIK_PLAYPAUSE},
    {SDL_SCANCODE_AUDIOSTOP, DIK_MEDIASTOP}, {SDL_SCANCODE_VOLUMEDOWN, DIK_VOLUMEDOWN},
    {SDL_SCANCODE_VOLUMEUP, DIK_VOLUMEUP}, {SDL_SCANCODE_AC_HOME, DIK_WEBHOME},
    {SDL_SCANCODE_KP_COMMA, DIK_NUMPADCOMMA}, {SDL_SCANCODE_KP_DIVIDE, DIK_DIVIDE},
    {SDL_SCANCODE_PRINTSCREEN, DIK_SYSRQ}, {SDL_SCANCODE_RALT, DIK_RMENU}, {SDL_SCANCODE_PAUSE, DIK_PAUSE},
    {SDL_SCANCODE_HOME, DIK_HOME}, {SDL_SCANCODE_UP, DIK_UP}, {SDL_SCANCODE_PAGEUP, DIK_PRIOR},
    {SDL_SCANCODE_LEFT, DIK_LEFT}, {SDL_SCANCODE_RIGHT, DIK_RIGHT}, {SDL_SCANCODE_END, DIK_END},
    {SDL_SCANCODE_DOWN, DIK_DOWN}, {SDL_SCANCODE_PAGEDOWN, DIK_NEXT}, {SDL_SCANCODE_INSERT, DIK_INSERT},
    {SDL_SCANCODE_DELETE, DIK_DELETE}, {SDL_SCANCODE_LGUI, DIK_LWIN}, {SDL_SCANCODE_RGUI, DIK_RWIN},
    {SDL_SCANCODE_APPLICATION, DIK_APPS}, {SDL_SCANCODE_POWER, DIK_POWER}, {SDL_SCANCODE_SLEEP, DIK_SLEEP},
    {SDL_SCANCODE_AC_SEARCH, DIK_WEBSEARCH}, {SDL_SCANCODE_AC_BOOKMARKS, DIK_WEBFAVORITES},
    {SDL_SCANCODE_AC_REFRESH, DIK_WEBREFRESH}, {SDL_SCANCODE_AC_STOP, DIK_WEBSTOP},
    {SDL_SCANCODE_AC_FORWARD, DIK_WEBFORWARD}, {SDL_SCANCODE_AC_BACK, DIK_WEBBACK},
    {SDL_SCANCODE_COMPUTER, DIK_MYCOMPUTER}, {SDL_SCANCODE_MAIL, DIK_MAIL},
    {SDL_SCANCODE_MEDIASELECT, DIK_MEDIASELECT},
};

// Turns the pair list into two direct lookups, one for each direction. Both arrays start at zero,
// and zero means no mapping.
struct ScanTable {
    BYTE dik[SDL_NUM_SCANCODES] = {};
    int scancode[256] = {};
    ScanTable()
    {
        for (const ScanEntry& e : kScanMap) {
            dik[e.sdl] = e.dik;
            // Keeps the first SDL key found for a DIK code, so a later duplicate does not replace
            // it.
            if (scancode[e.dik] == 0)
                scancode[e.dik] = e.sdl;
        }
    }
};

const ScanTable& Table()
{
    // Built on first use and shared from then on, so it does not depend on the order in which
    // static objects are constructed.
    static const ScanTable table;
    return table;
}

BYTE ToDik(int scancode)
{
    // SDL scancode 0 is the unknown key, and the bounds keep the array access valid. The result 0
    // tells OnEvent to ignore the key.
    return scancode > 0 && scancode < SDL_NUM_SCANCODES ? Table().dik[scancode] : 0;
}

class Device;

// What every device shares: the state follows the events whether or not a
// device is acquired, so a key held at Acquire reads as held.
struct Shared {
    // Set once by Listen and never cleared here, not even by DInputTest_Reset.
    bool listening = false;
    // Indexed by DIK code and holding 0x80 or 0, exactly the form GetDeviceState copies out.
    BYTE keys[256] = {};
    // Indexed by ButtonIndex, in the order of DIMOUSESTATE's rgbButtons.
    BYTE buttons[4] = {};
    // Window that has the focus: -1 while no focus event was seen (taken as
    // focused, as the offscreen driver never sends one), 0 for none.
    int64_t focusWindow = -1;
    // One counter for all devices, so the order of buffered events can be compared between two
    // keyboard devices.
    DWORD sequence = 0;
    // Non-owning pointers: a device adds itself when constructed and takes itself out in its last
    // Release.
    std::vector<Device*> devices;
};

Shared& G()
{
    static Shared s;
    return s;
}

void OnEvent(const SDL_Event* ev, void*);

void Listen()
{
    // Keeps a single registration however often DirectInput8Create runs; a second one could count
    // each mouse movement twice.
    if (!G().listening) {
        Win32_AddEventListener(&OnEvent, nullptr);
        G().listening = true;
    }
}

enum class Kind { Keyboard, Mouse };

// One keyboard or mouse. The usual order is SetCooperativeLevel, SetDataFormat, optionally
// SetProperty, then Acquire; those settings are refused while the device is acquired. OnEvent
// pushes input in, and the Get calls read it. Key and button state lives in Shared, while queued
// key events and mouse motion belong to the device.
class Device final : public IDirectInputDevice8A {
public:
    explicit Device(Kind k) : kind(k) { G().devices.push_back(this); }

    ULONG AddRef() override { return ++refs; }

    ULONG Release() override
    {
        // The count is copied because refs no longer exists after the delete.
        const ULONG left = --refs;
        if (left == 0) {
            // Unacquire comes first so that an exclusive mouse leaves relative mode. The device
            // must also be off the list before the delete, or the next event would call a
            // destroyed object.
            Unacquire();
            auto& d = G().devices;
            d.erase(std::remove(d.begin(), d.end(), this), d.end());
            delete this;
        }
        return left;
    }

    HRESULT SetCooperativeLevel(HWND h, DWORD flags) override
    {
        const DWORD excl = flags & (DISCL_EXCLUSIVE | DISCL_NONEXCLUSIVE);
        const DWORD fg = flags & (DISCL_FOREGROUND | DISCL_BACKGROUND);
        // Exactly one flag of each pair is required: DISCL_EXCLUSIVE with DISCL_FOREGROUND passes,
        // while DISCL_EXCLUSIVE alone or both exclusivity flags together fail.
        if (excl == 0 || excl == (DISCL_EXCLUSIVE | DISCL_NONEXCLUSIVE) || fg == 0 ||
            fg == (DISCL_FOREGROUND | DISCL_BACKGROUND))
            return DIERR_INVALIDPARAM;
        // A null window is accepted only for non-exclusive background use.
        if (!h && (flags & (DISCL_FOREGROUND | DISCL_EXCLUSIVE)))
            return DIERR_INVALIDPARAM;
        // Drop uses exclusive to decide whether to undo relative mouse mode, so the flag must not
        // change between Acquire and Drop.
        if (acquired)
            return DIERR_ACQUIRED;
        hwnd = h;
        exclusive = (flags & DISCL_EXCLUSIVE) != 0;
        foreground = (flags & DISCL_FOREGROUND) != 0;
        return DI_OK;
    }

    HRESULT SetDataFormat(const DIDATAFORMAT* f) override
    {
        if (!f)
            return DIERR_INVALIDPARAM;
        if (acquired)
            return DIERR_ACQUIRED;
        const DIDATAFORMAT& want = kind == Kind::Keyboard ? c_dfDIKeyboard : c_dfDIMouse;
        // Another format object is accepted if its data size matches; its object list is not
        // examined, and reads still use the standard layout.
        if (f != &want && f->dwDataSize != want.dwDataSize)
            return DIERR_INVALIDPARAM;
        formatSet = true;
        return DI_OK;
    }

    HRESULT SetProperty(REFGUID prop, const DIPROPHEADER* h) override
    {
        if (!h || h->dwHeaderSize != sizeof(DIPROPHEADER))
            return DIERR_INVALIDPARAM;
        if (!SameGuid(prop, DIPROP_BUFFERSIZE))
            return DIERR_UNSUPPORTED;
        // dwSize confirms that the caller's structure really is a DIPROPDWORD before the cast
        // below reads past the header.
        if (h->dwSize != sizeof(DIPROPDWORD) || h->dwHow != DIPH_DEVICE || h->dwObj != 0)
            return DIERR_INVALIDPARAM;
        if (acquired)
            return DIERR_ACQUIRED;
        // Counted in events, not bytes; 0 switches buffering off. Events queued under the earlier
        // size are discarded.
        bufferSize = reinterpret_cast<const DIPROPDWORD*>(h)->dwData;
        events.clear();
        overflow = false;
        return DI_OK;
    }

    HRESULT GetProperty(REFGUID prop, DIPROPHEADER* h) override
    {
        if (!h || h->dwHeaderSize != sizeof(DIPROPHEADER))
            return DIERR_INVALIDPARAM;
        if (!SameGuid(prop, DIPROP_BUFFERSIZE))
            return DIERR_UNSUPPORTED;
        if (h->dwSize != sizeof(DIPROPDWORD) || h->dwHow != DIPH_DEVICE)
            return DIERR_INVALIDPARAM;
        // Reports the size that was asked for, not the number of events waiting. Unlike setting
        // it, reading it is allowed while acquired.
        reinterpret_cast<DIPROPDWORD*>(h)->dwData = bufferSize;
        return DI_OK;
    }

    HRESULT Acquire() override
    {
        if (!formatSet)
            return DIERR_INVALIDPARAM;
        // Acquire calls are not counted: a repeat leaves queued input untouched, and one Unacquire
        // undoes them all.
        if (acquired)
            return DI_NOEFFECT;
        // A foreground device cannot be acquired while another window has the focus, so callers
        // have to try again once it returns.
        if (foreground && !HasFocus())
            return DIERR_OTHERAPPHASPRIO;
        acquired = true;
        lost = false;
        // Input left from before must not show up now. The shared key state is kept, so a key
        // already held appears in GetDeviceState but creates no buffered event.
        events.clear();
        overflow = false;
        dx = dy = dz = 0;
        if (kind == Kind::Mouse && exclusive)
            SDL_SetRelativeMouseMode(SDL_TRUE);  // may fail without a real display
        return DI_OK;
    }

    HRESULT Unacquire() override
    {
        // Clears an unreported loss even when nothing is acquired, so the next read returns
        // DIERR_NOTACQUIRED rather than DIERR_INPUTLOST.
        lost = false;
        if (!acquired)
            return DI_NOEFFECT;
        Drop();
        return DI_OK;
    }

    HRESULT GetDeviceState(DWORD size, LPVOID data) override
    {
        if (!data || !formatSet)
            return DIERR_INVALIDPARAM;
        if (HRESULT hr = ReadCheck(); hr != DI_OK)
            return hr;
        if (kind == Kind::Keyboard) {
            if (size != 256)
                return DIERR_INVALIDPARAM;
            // A snapshot of the present state; reading it consumes nothing, so several keyboard
            // devices can read the same keys.
            std::memcpy(data, G().keys, 256);
        } else {
            if (size != sizeof(DIMOUSESTATE))
                return DIERR_INVALIDPARAM;
            DIMOUSESTATE st{};
            st.lX = dx;
            st.lY = dy;
            st.lZ = dz;
            std::memcpy(st.rgbButtons, G().buttons, 4);
            std::memcpy(data, &st, sizeof st);
            // The axes are relative: each read returns the motion since the last one. Movements of
            // 3 and 4 read as 7, and an immediate second read gives 0.
            dx = dy = dz = 0;
        }
        return DI_OK;
    }

    HRESULT GetDeviceData(DWORD objectSize, DIDEVICEOBJECTDATA* data, DWORD* count, DWORD flags) override
    {
        if (!count)
            return DIERR_INVALIDPARAM;
        // count is the capacity on entry and the number returned on exit. It is zeroed before the
        // other checks, so a failed call reports no events.
        const DWORD capacity = *count;
        *count = 0;
        // Callers may use either the full structure or elements of 16 bytes; the copy below uses
        // the same size as its stride.
        if ((objectSize != sizeof(DIDEVICEOBJECTDATA) && objectSize != 16) || !formatSet)
            return DIERR_INVALIDPARAM;
        if (bufferSize == 0)
            return DIERR_NOTBUFFERED;
        // Mouse input is never queued, only accumulated for GetDeviceState.
        if (kind != Kind::Keyboard)
            return DIERR_UNSUPPORTED;
        if (HRESULT hr = ReadCheck(); hr != DI_OK)
            return hr;
        const bool peek = (flags & 1) != 0;  // DIGDD_PEEK
        const DWORD n = std::min<DWORD>(capacity, (DWORD)events.size());
        // A null data pointer skips the copy but keeps the counting: with the peek flag it reports
        // how many events wait, up to the capacity; without it those events are discarded.
        if (data) {
            BYTE* out = reinterpret_cast<BYTE*>(data);
            for (DWORD i = 0; i < n; ++i)
                std::memcpy(out + (size_t)i * objectSize, &events[i], objectSize);
        }
        // The oldest events leave first. With 5 queued and a capacity of 3, three are returned and
        // two remain.
        if (!peek)
            events.erase(events.begin(), events.begin() + n);
        *count = n;
        // Saved before the flag is cleared. An overflow is reported along with valid events, so a
        // caller must still process them.
        const bool over = overflow;
        if (!peek)
            overflow = false;
        return over ? DI_BUFFEROVERFLOW : DI_OK;
    }

    // -- fed by the event listener
    void OnKey(BYTE dik, bool down)
    {
        // Without a buffer the key is visible only through the shared state.
        if (kind != Kind::Keyboard || !acquired || bufferSize == 0)
            return;
        // With a buffer size of 2, a third event before the next read is dropped and only leaves
        // the overflow mark.
        if (events.size() >= bufferSize) {
            overflow = true;  // the buffer keeps the earlier events
            return;
        }
        DIDEVICEOBJECTDATA e{};
        e.dwOfs = dik;
        e.dwData = down ? 0x80 : 0;
        e.dwTimeStamp = timeGetTime();
        // Incremented before use, so the first event is numbered 1.
        e.dwSequence = ++G().sequence;
        events.push_back(e);
    }

    void OnMotion(int x, int y, int z)
    {
        if (kind != Kind::Mouse || !acquired)
            return;
        // Adds up until GetDeviceState or Drop resets it, so a slow reader loses no movement.
        dx += x;
        dy += y;
        dz += z;
    }

    void OnFocusLost(int64_t windowId)
    {
        // Background devices stay acquired when the focus goes.
        if (!acquired || !foreground)
            return;
        const int64_t mine = WindowId();
        // The loss of a different window is ignored, but only when both ids are known; an id of 0
        // on either side counts as a match.
        if (mine != 0 && windowId != 0 && mine != windowId)
            return;
        // After this the device is no longer acquired and lost is set: the next read reports
        // DIERR_INPUTLOST, and later ones DIERR_NOTACQUIRED until Acquire succeeds.
        Drop();
        lost = true;
    }

private:
    // Private, so the object can be destroyed only through Release.
    ~Device() override = default;

    int64_t WindowId() const
    {
        // Returns 0 when no SDL window is known for the handle; callers treat that as unknown, not
        // as a mismatch.
        SDL_Window* w = hwnd ? Win32_GetSDLWindow(hwnd) : nullptr;
        return w ? (int64_t)SDL_GetWindowID(w) : 0;
    }

    bool HasFocus() const
    {
        // Negative means no focus event yet and counts as focused, while 0 means the focus went
        // elsewhere. Otherwise the ids must match, unless this device's window is unknown.
        const int64_t f = G().focusWindow;
        if (f < 0)
            return true;
        if (f == 0)
            return false;
        const int64_t mine = WindowId();
        return mine == 0 || mine == f;
    }

    HRESULT ReadCheck()
    {
        if (lost) {
            // The loss is reported once; clearing it here is what makes the next read fall through
            // to the acquired test.
            lost = false;
            return DIERR_INPUTLOST;
        }
        return acquired ? DI_OK : DIERR_NOTACQUIRED;
    }

    void Drop()
    {
        // Must run before acquired is cleared, since only an acquired exclusive mouse switched
        // relative mode on.
        if (kind == Kind::Mouse && exclusive && acquired)
            SDL_SetRelativeMouseMode(SDL_FALSE);
        acquired = false;
        events.clear();
        overflow = false;
        dx = dy = dz = 0;
    }

    Kind kind;
    // Starts at 1 for the reference handed to the caller of CreateDevice.
    ULONG refs = 1;
    HWND hwnd = nullptr;
    bool exclusive = false;
    bool foreground = false;
    bool formatSet = false;
    bool acquired = false;
    bool lost = false;  // a focus loss not yet reported
    DWORD bufferSize = 0;
    std::deque<DIDEVICEOBJECTDATA> events;
    bool overflow = false;
    LONG dx = 0, dy = 0, dz = 0;
};

// SDL counts the middle button before the right one, whereas DirectInput puts right at 1 and
// middle at 2. Other buttons give -1 and are ignored.
int ButtonIndex(Uint8 sdlButton)
{
    switch (sdlButton) {
    case SDL_BUTTON_LEFT: return 0;
    case SDL_BUTTON_RIGHT: return 1;
    case SDL_BUTTON_MIDDLE: return 2;
    case SDL_BUTTON_X1: return 3;
    default: return -1;
    }
}

// Updates the shared state first and then passes the input to every device; each device decides by
// its kind and acquisition whether to take it.
void OnEvent(const SDL_Event* ev, void*)
{
    Shared& s = G();
    switch (ev->type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        const bool down = ev->type == SDL_KEYDOWN;
        const BYTE dik = ToDik(ev->key.keysym.scancode);
        // Unmapped keys and SDL's auto-repeat are dropped before they touch any state.
        if (dik == 0 || (down && ev->key.repeat))
            return;
        // Only real changes pass. This also drops the late release of a key whose state was
        // cleared by a focus loss.
        const bool held = s.keys[dik] != 0;
        if (held == down)
            return;  // no auto-repeat, and no release of a key never pressed
        s.keys[dik] = down ? 0x80 : 0;
        for (Device* d : s.devices)
            d->OnKey(dik, down);
        return;
    }
    case SDL_MOUSEMOTION:
        for (Device* d : s.devices)
            d->OnMotion(ev->motion.xrel, ev->motion.yrel, 0);
        return;
    case SDL_MOUSEWHEEL: {
        int notches = ev->wheel.y;
        // With flipped scrolling SDL delivers the opposite sign; negating it restores the
        // direction of the wheel itself.
        if (ev->wheel.direction == SDL_MOUSEWHEEL_FLIPPED)
            notches = -notches;
        // Each notch counts 120 on the z axis, so two notches give 240.
        for (Device* d : s.devices)
            d->OnMotion(0, 0, notches * 120);
        return;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        const int b = ButtonIndex(ev->button.button);
        // Stored even when no mouse is acquired, so a button held during Acquire reads as pressed.
        if (b >= 0)
            s.buttons[b] = ev->type == SDL_MOUSEBUTTONDOWN ? 0x80 : 0;
        return;
    }
    case SDL_WINDOWEVENT:
        if (ev->window.event == SDL_WINDOWEVENT_FOCUS_GAINED) {
            // An event without a window id falls back to -1, which HasFocus accepts for every
            // device.
            s.focusWindow = ev->window.windowID ? (int64_t)ev->window.windowID : -1;
        } else if (ev->window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
            // Foreground devices cannot be acquired again until a focus gain replaces this 0.
            s.focusWindow = 0;
            // A key released while another window has the focus sends us no
            // key-up; start clean rather than leave it stuck down.
            std::memset(s.keys, 0, sizeof s.keys);
            std::memset(s.buttons, 0, sizeof s.buttons);
            // The cleared keys produce no buffered key-up events; a foreground device that loses
            // its input learns of the break through DIERR_INPUTLOST.
            for (Device* d : s.devices)
                d->OnFocusLost(ev->window.windowID);
        }
        return;
    default:
        return;
    }
}

// A factory with no state beyond its reference count. Devices keep no link to it, so they remain
// usable after it is released.
class DirectInput final : public IDirectInput8A {
public:
    ULONG AddRef() override { return ++refs; }

    ULONG Release() override
    {
        const ULONG left = --refs;
        if (left == 0)
            delete this;
        return left;
    }

    HRESULT CreateDevice(REFGUID guid, IDirectInputDevice8A** out, void* outer) override
    {
        if (!out)
            return DIERR_INVALIDPARAM;
        *out = nullptr;
        // Aggregation is not supported, so outer must be null.
        if (outer)
            return DIERR_NOINTERFACE;
        if (SameGuid(guid, GUID_SysKeyboard))
            *out = new Device(Kind::Keyboard);
        else if (SameGuid(guid, GUID_SysMouse))
            *out = new Device(Kind::Mouse);
        else
            return DIERR_DEVICENOTREG;
        return DI_OK;
    }

private:
    ~DirectInput() override = default;
    ULONG refs = 1;
};

}  // namespace

HRESULT DirectInput8Create(HINSTANCE, DWORD version, REFIID riid, LPVOID* out, void* outer)
{
    if (!out)
        return DIERR_INVALIDPARAM;
    *out = nullptr;
    // Only the exact DIRECTINPUT_VERSION passes: a lower number is reported as too old, a higher
    // one as a beta version.
    if (version < DIRECTINPUT_VERSION)
        return DIERR_OLDDIRECTINPUTVERSION;
    if (version > DIRECTINPUT_VERSION)
        return DIERR_BETADIRECTINPUTVERSION;
    if (!SameGuid(riid, IID_IDirectInput8A))
        return DIERR_NOINTERFACE;
    if (outer)
        return DIERR_NOINTERFACE;
    // Listening starts before a device can be created, so the shared state already follows the
    // keys by the first Acquire.
    Listen();
    *out = static_cast<IDirectInput8A*>(new DirectInput);
    return DI_OK;
}

// ---- test seam

int DInputTest_KeyCode(int sdlScancode)
{
    return ToDik(sdlScancode);
}

int DInputTest_Scancode(int dik)
{
    // Gives 0 both for codes out of range and for codes without an SDL key.
    return dik > 0 && dik < 256 ? Table().scancode[dik] : 0;
}

void DInputTest_Key(int dik, bool down)
{
    // Goes through Win32Test_Key instead of calling OnEvent, unlike DInputTest_FeedKey below. A
    // code without a mapping does nothing.
    const int sc = DInputTest_Scancode(dik);
    if (sc != 0)
        Win32Test_Key(sc, down);
}

void DInputTest_FeedKey(int dik, bool down)
{
    // Zero initialisation leaves the repeat field at 0, so a key-down counts as a real press.
    // OnEvent is called directly, so the state has changed by the time this returns.
    SDL_Event ev{};
    ev.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    ev.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    ev.key.keysym.scancode = (SDL_Scancode)DInputTest_Scancode(dik);
    if (ev.key.keysym.scancode != 0)
        OnEvent(&ev, nullptr);
}

void DInputTest_Feed(const SDL_Event* ev)
{
    OnEvent(ev, nullptr);
}

void DInputTest_Reset()
{
    // Restores only the shared input state and the focus. Existing devices stay registered and
    // keep their acquisition and queued events, and the sequence counter runs on.
    Shared& s = G();
    std::memset(s.keys, 0, sizeof s.keys);
    std::memset(s.buttons, 0, sizeof s.buttons);
    s.focusWindow = -1;
}
