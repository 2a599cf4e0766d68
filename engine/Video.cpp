/*
 * Finds the display modes and formats the adapters can use, keeps the player's video settings, and
 * creates, resets and releases the Direct3D 8 device from them. Enumerate comes first, since it
 * fills the adapter table and picks starting settings; ReadIni then overrides those the adapter
 * supports. CreateDevice and ResetDevice turn the settings into presentParams through
 * BuildPresentParams and fall back to SetSafeMode when the driver refuses them. SelectMode only
 * changes the stored settings, which reach the device at the next create or reset.
 */
#include "engine/Video.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "engine/Log.h"
#include "engine/TextTokens.h"
#include "platform/win32/FileOpen.h"

CVideo g_Video;
// These are references into g_Video, not copies, so they follow each create and release and read
// null again after Release.
IDirect3D8*& g_D3D = g_Video.d3d;
IDirect3DDevice8*& g_Device = g_Video.device;
int& g_Windowed = g_Video.windowed;
BackBufferSize g_BackBufferSize = {g_Video.presentParams.BackBufferWidth, g_Video.presentParams.BackBufferHeight};

// Position in this list is also the index into multiSampleOk. The list has no 1, so index and type
// differ from there on: type 4 sits at index 3.
const int kMultiSampleList[kMultiSampleTypes] = {0, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

namespace {

constexpr int kMaxLocalModes = 100;
constexpr int kMaxLocalFormats = 20;

// Sizes offered to the player: 640, 800 and 1024 wide, 1280 x 768, and
// everything wider than 1280.
bool ModeOffered(UINT w, UINT h)
{
    if (w < 640 || h < 480)
        return false;
    if (w == 640 || w == 800 || w == 1024)
        return true;
    // At 1280 wide only 768 lines pass, so 1280 x 1024 is refused; 1152 x 864 fails every test,
    // while 1600 x 1200 passes the last one.
    if (w == 1280 && h == 768)
        return true;
    return w > 1280;
}

// Turns a multisample type into its multiSampleOk index. An unlisted type, such as 1 or a stray
// number from the settings file, gives -1, which callers must test before indexing.
int MultiSampleIndex(int type)
{
    for (int i = 0; i < kMultiSampleTypes; ++i)
        if (kMultiSampleList[i] == type)
            return i;
    return -1;
}

} // namespace

CVideo::CVideo()
{
    std::memset(adapters, 0, sizeof(adapters));
    std::memset(&desktopMode, 0, sizeof(desktopMode));
    std::memset(&presentParams, 0, sizeof(presentParams));
}

void CVideo::Log(const char* text)
{
    if (log)
        log->Write(text);
}

// Orders by width, then height, and ignores the format. Two modes of one size compare equal, so
// the sort alone does not settle whether 16 or 32 bits comes first.
int CVideo::CompareModes(const DisplayMode& a, const DisplayMode& b)
{
    if (a.width < b.width)
        return -1;
    if (a.width > b.width)
        return 1;
    if (a.height < b.height)
        return -1;
    if (a.height > b.height)
        return 1;
    return 0;
}

const char* CVideo::ErrorText(HRESULT code)
{
    // HRESULT is signed and failure codes are negative; the cast lets them match the unsigned
    // hexadecimal labels.
    switch ((uint32_t)code) {
    case 0x82000001:
        return "Could not initialize Direct3D. You may\nwant to check that the latest version of\n"
               "DirectX is correctly installed on your\nsystem.";
    case 0x82000003:
        return "Could not find any compatible Direct3D\ndevices.";
    case 0x82000004:
        return "This program cannot run in a desktop\nwindow with the current display settings.\n"
               "Please change your desktop settings to a\n16- or 32-bit display mode and re-run this\nprogram.";
    case 0x82000005:
        return "No hardware-accelerated Direct3D devices\nwere found.";
    case 0x82000006:
        return "This program requires functionality that is\nnot available on your Direct3D hardware\naccelerator.";
    case 0x82000007:
        return "Your Direct3D hardware accelerator cannot\nrender into a window.";
    case 0x82000008:
        return "Your Direct3D hardware accelerator cannot\nrender into a window with the current\n"
               "desktop display settings.";
    case 0x82000009:
        return "This program requires functionality that is\nnot available on your Direct3D hardware\n"
               "accelerator with the current desktop display\nsettings.";
    case 0x8200000A:
        return "A D3D object has a non-zero reference\ncount (meaning things were not properly\ncleaned up.";
    case 0x8200000B:
        return "Could not load required media.";
    case 0x8200000C:
        return "Could not reset the Direct3D device.";
    case 0x8007000E:
        return "Not enough memory.";
    case 0x8876017C:
        return "Not enough video memory.";
    default:
        return "Generic application error.";
    }
}

// Hands the code back so that a caller can report and return in one statement. The message box
// holds the caller up until it is dismissed.
HRESULT CVideo::ShowError(HRESULT code)
{
    const char* text = ErrorText(code);
    Log(text);
    MessageBoxA(nullptr, text, "Error!", MB_ICONERROR | MB_OK);
    return code;
}

HRESULT CVideo::Enumerate()
{
    d3d = Direct3DCreate8(D3D_SDK_VERSION);
    if (!d3d)
        return ShowError(kErrNoDirect3D);
    Log("\xD1reate D3D complete");

    HRESULT result = EnumerateAdapters();
    // The desktop format read here is what BuildPresentParams later uses for the back buffer in
    // windowed mode.
    d3d->GetAdapterDisplayMode(0, &desktopMode);
    if (result != 0) {
        Log("Cant Enumerate Device List");
        // With d3d released and null again, a later CreateDevice returns 2 instead of working on a
        // failed enumeration.
        d3d->Release();
        d3d = nullptr;
        return ShowError(result);
    }
    Log("Enumerate Device List complete");
    return 0;
}

HRESULT CVideo::EnumerateAdapters()
{
    static const D3DFORMAT depthFormats[3] = {D3DFMT_D16, D3DFMT_D24X8, D3DFMT_D32};
    adapterCount = 0;
    UINT ordinals = d3d->GetAdapterCount();
    for (UINT adapter = 0; adapter < ordinals && adapterCount < kMaxAdapters; ++adapter) {
        // adapterCount advances only when the adapter proves to have a usable mode; otherwise the
        // next adapter overwrites this same entry.
        AdapterInfo& info = adapters[adapterCount];
        std::memset(&info, 0, sizeof(info));
        d3d->GetAdapterIdentifier(adapter, 0, &info.identifier);

        DisplayMode local[kMaxLocalModes];
        int localCount = 0;
        D3DFORMAT formats[kMaxLocalFormats];
        int formatCount = 0;
        UINT modeTotal = d3d->GetAdapterModeCount(adapter);
        for (UINT m = 0; m < modeTotal; ++m) {
            D3DDISPLAYMODE dm;
            if (FAILED(d3d->EnumAdapterModes(adapter, m, &dm)))
                continue;
            if (!ModeOffered(dm.Width, dm.Height))
                continue;
            // Direct3D lists a mode once per refresh rate. Comparing only size and format folds
            // those repeats into one entry.
            bool known = false;
            for (int i = 0; i < localCount; ++i)
                if (local[i].width == dm.Width && local[i].height == dm.Height && local[i].format == dm.Format)
                    known = true;
            if (!known && localCount < kMaxLocalModes)
                local[localCount++] = DisplayMode{dm.Width, dm.Height, dm.Format};
            bool formatKnown = false;
            for (int i = 0; i < formatCount; ++i)
                if (formats[i] == dm.Format)
                    formatKnown = true;
            if (!formatKnown && formatCount < kMaxLocalFormats)
                formats[formatCount++] = dm.Format;
        }
        std::sort(local, local + localCount,
                  [](const DisplayMode& a, const DisplayMode& b) { return CompareModes(a, b) < 0; });

        d3d->GetDeviceCaps(adapter, D3DDEVTYPE_HAL, &info.caps);
        info.modeCount = 0;
        std::memset(info.multiSampleOk, 0, sizeof(info.multiSampleOk));
        info.hasD16 = info.hasD24X8 = info.hasD32 = 0;

        // Marks the formats the hardware device accepts as display and back buffer format in full
        // screen. Modes in any other format are dropped below.
        bool usable[kMaxLocalFormats] = {};
        for (int f = 0; f < formatCount; ++f) {
            D3DFORMAT F = formats[f];
            if (FAILED(d3d->CheckDeviceType(adapter, D3DDEVTYPE_HAL, F, F, FALSE)))
                continue;
            usable[f] = true;
            // The pointers stand in the same order as depthFormats. A flag is set as soon as one
            // usable format supports that depth, so it speaks for the adapter as a whole, not for
            // each display format; the same holds for multiSampleOk. That is why
            // BuildPresentParams asks again for the format actually chosen.
            int* flags[3] = {&info.hasD16, &info.hasD24X8, &info.hasD32};
            for (int d = 0; d < 3; ++d) {
                if (SUCCEEDED(d3d->CheckDeviceFormat(adapter, D3DDEVTYPE_HAL, F, D3DUSAGE_DEPTHSTENCIL,
                                                     D3DRTYPE_SURFACE, depthFormats[d])) &&
                    SUCCEEDED(d3d->CheckDepthStencilMatch(adapter, D3DDEVTYPE_HAL, F, F, depthFormats[d])))
                    *flags[d] = 1;
            }
            for (int t = 0; t < kMultiSampleTypes; ++t)
                if (SUCCEEDED(d3d->CheckDeviceMultiSampleType(adapter, D3DDEVTYPE_HAL, F, FALSE,
                                                              (D3DMULTISAMPLE_TYPE)kMultiSampleList[t])))
                    info.multiSampleOk[t] = 1;
        }

        for (int i = 0; i < localCount && info.modeCount < kMaxAdapterModes; ++i) {
            bool ok = false;
            for (int f = 0; f < formatCount; ++f)
                if (usable[f] && formats[f] == local[i].format)
                    ok = true;
            if (!ok)
                continue;
            int n = info.modeCount++;
            info.modes[n] = local[i];
            // For one size the 16-bit mode comes before the 32-bit one.
            if (n > 0) {
                DisplayMode& prev = info.modes[n - 1];
                DisplayMode& cur = info.modes[n];
                // Needed because the sort ignores format: if 800 x 600 arrives as 32-bit then
                // 16-bit, the two trade places here.
                if (prev.width == cur.width && prev.height == cur.height && BitCountOf(prev.format) == 32 &&
                    BitCountOf(cur.format) == 16)
                    std::swap(prev, cur);
            }
        }
        if (info.modeCount > 0)
            ++adapterCount;
    }

    if (adapterCount == 0)
        return kErrNoCompatibleDevice;

    // Starting settings, in force until ReadIni or SelectMode replaces them: full screen in the
    // first listed mode, which is the smallest size. The depth format is the deepest one flagged,
    // with D16 as the last resort.
    currentAdapter = 0;
    const AdapterInfo& a = adapters[0];
    windowed = 0;
    multiSampleType = D3DMULTISAMPLE_NONE;
    width = (int)a.modes[0].width;
    height = (int)a.modes[0].height;
    backBufferFormat = a.modes[0].format;
    bitCount = BitCountOf(backBufferFormat);
    brightness = 100;
    depthFormat = a.hasD32 ? D3DFMT_D32 : a.hasD24X8 ? D3DFMT_D24X8 : D3DFMT_D16;
    return 0;
}

// Overrides the current settings with those in the file, each only if it parses and the adapter
// supports it. Call it after Enumerate, because without adapters only the brightness is taken. If
// the file cannot be opened, SetDefaults chooses settings and writes a new one.
void CVideo::ReadIni(const char* path)
{
    std::ifstream in(Win32_ResolvePath(path));
    if (!in) {
        SetDefaults(path);
        return;
    }
    // Tokens are matched by position, so the file must keep this order, which is also the order
    // WriteIni uses. The key spellings, "Heigth" included, must agree in both places; changing one
    // side alone would leave the height unread and the saved mode ignored.
    static const char* const patterns[7] = {"FullScreen=%i", "Width=%i", "Heigth=%i", "BitCount=%i",
                                            "ZBuffer_Depth=%i", "MultiSampleType=%i", "Brightness=%i"};
    int values[7];
    bool parsed[7] = {};
    for (int i = 0; i < 7; ++i) {
        char token[kSceneTokenSize];
        if (!ReadSceneToken(in, token, sizeof token))
            break;
        // A token that does not match loses only its own setting. values[i] is uninitialised
        // unless parsed[i] is true, so each use below tests the flag first.
        parsed[i] = std::sscanf(token, patterns[i], &values[i]) == 1;
    }
    in.close();

    // Handled before the adapter test because it depends on no hardware. A value of 250 becomes
    // 190, and 0 becomes 10.
    if (parsed[6])
        brightness = std::clamp(values[6], 10, 190);

    if (adapterCount <= 0)
        return;
    const AdapterInfo& a = adapters[currentAdapter];

    // The file stores full screen, the member stores windowed, so the sense is inverted. Numbers
    // other than 0 and 1 keep the current setting.
    if (parsed[0]) {
        if (values[0] == 1)
            windowed = 0;
        else if (values[0] == 0)
            windowed = 1;
    }
    if (parsed[5]) {
        int idx = MultiSampleIndex(values[5]);
        if (idx >= 0 && a.multiSampleOk[idx])
            multiSampleType = (D3DMULTISAMPLE_TYPE)values[5];
    }
    if (parsed[4]) {
        if (values[4] == 16 && a.hasD16)
            depthFormat = D3DFMT_D16;
        else if (values[4] == 24 && a.hasD24X8)
            depthFormat = D3DFMT_D24X8;
        else if (values[4] == 32 && a.hasD32)
            depthFormat = D3DFMT_D32;
    }
    // Size and bit count are accepted only together and only as a listed mode. If one is missing
    // or the combination is not listed, the whole previous mode stays, never a mixture of old and
    // new.
    if (parsed[1] && parsed[2] && parsed[3]) {
        for (int i = 0; i < a.modeCount; ++i) {
            const DisplayMode& m = a.modes[i];
            if ((int)m.width == values[1] && (int)m.height == values[2] && BitCountOf(m.format) == values[3]) {
                width = (int)m.width;
                height = (int)m.height;
                bitCount = values[3];
                backBufferFormat = m.format;
                break;
            }
        }
    }
}

// Prefers full screen at 800 x 600 in 32 bits with a 24-bit depth buffer. Whatever the adapter
// lacks keeps its present value. The result is written out so that the next ReadIni finds a file.
void CVideo::SetDefaults(const char* path)
{
    windowed = 0;
    if (adapterCount > 0) {
        const AdapterInfo& a = adapters[currentAdapter];
        if (a.multiSampleOk[0])
            multiSampleType = D3DMULTISAMPLE_NONE;
        if (a.hasD24X8)
            depthFormat = D3DFMT_D24X8;
        for (int i = 0; i < a.modeCount; ++i) {
            const DisplayMode& m = a.modes[i];
            if (m.width == 800 && m.height == 600 && BitCountOf(m.format) == 32) {
                width = 800;
                height = 600;
                bitCount = 32;
                backBufferFormat = m.format;
                break;
            }
        }
    }
    WriteIni(path);
}

bool CVideo::WriteIni(const char* path)
{
    int depth = depthFormat == D3DFMT_D16 ? 16 : depthFormat == D3DFMT_D24X8 ? 24 : 32;
    char text[512];
    int n = std::snprintf(text, sizeof text,
                          "FullScreen=%s\nWidth=%i\nHeigth=%i\nBitCount=%i\nZBuffer_Depth=%i\nMultiSampleType=%i\n"
                          "Brightness=%i\n",
                          windowed == 0 ? "1" : "0", width, height, BitCountOf(backBufferFormat), depth,
                          (int)multiSampleType, brightness);
    // snprintf returns the length the full text needs, so a result of 512 or more means it was
    // cut. Such a text is never written over the existing settings.
    if (n > 0 && n < (int)sizeof text && Win32_ReplaceFileBytes(path, text, (size_t)n))
        return true;
    if (log)
        log->Write((std::string(path ? path : "") + " could not be saved; the old settings are kept").c_str());
    return false;
}

void CVideo::BuildPresentParams(HWND hWnd, bool forReset)
{
    // Rebuilt from nothing each time, so changes made by SetSafeMode or by the driver in an
    // earlier attempt do not carry over.
    std::memset(&presentParams, 0, sizeof(presentParams));
    D3DPRESENT_PARAMETERS& pp = presentParams;
    if (windowed == 0) {
        pp.Windowed = FALSE;
        pp.SwapEffect = D3DSWAPEFFECT_COPY_VSYNC;
        pp.BackBufferFormat = backBufferFormat;
        pp.BackBufferCount = 1;
        pp.BackBufferWidth = (UINT)width;
        pp.BackBufferHeight = (UINT)height;
    } else {
        // The move must come before GetClientRect. 800 x 600 is the outer size, and the back
        // buffer takes the client area left inside the borders.
        SetWindowPos(hWnd, HWND_NOTOPMOST, 0, 0, 800, 600, SWP_SHOWWINDOW);
        pp.Windowed = TRUE;
        pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
        // A 24-bit R8G8B8 desktop format is replaced by 16-bit R5G6B5 for the back buffer; other
        // desktop formats are used as they are.
        pp.BackBufferFormat = desktopMode.Format == D3DFMT_R8G8B8 ? D3DFMT_R5G6B5 : desktopMode.Format;
        pp.BackBufferCount = 1;
        RECT rc = {0, 0, 0, 0};
        GetClientRect(hWnd, &rc);
        pp.BackBufferWidth = (UINT)(rc.right - rc.left);
        pp.BackBufferHeight = (UINT)(rc.bottom - rc.top);
    }
    pp.hDeviceWindow = hWnd;
    pp.MultiSampleType = multiSampleType;
    pp.EnableAutoDepthStencil = TRUE;
    pp.AutoDepthStencilFormat = D3DFMT_D24S8;
    if (FAILED(d3d->CheckDepthStencilMatch(0, D3DDEVTYPE_HAL, pp.BackBufferFormat, pp.BackBufferFormat,
                                           D3DFMT_D24S8))) {
        // When D24S8 does not fit the back buffer format, a reset keeps that format and drops the
        // depth buffer to D16. A first creation instead tries R5G6B5 with D24S8, and takes D16
        // only if that pair fails too.
        if (forReset) {
            pp.AutoDepthStencilFormat = D3DFMT_D16;
        } else {
            pp.BackBufferFormat = D3DFMT_R5G6B5;
            if (FAILED(d3d->CheckDepthStencilMatch(0, D3DDEVTYPE_HAL, pp.BackBufferFormat, pp.BackBufferFormat,
                                                   D3DFMT_D24S8)))
                pp.AutoDepthStencilFormat = D3DFMT_D16;
        }
    }
    // Tested last because the back buffer format may just have changed. Only presentParams loses
    // multisampling; the multiSampleType member keeps the player's choice for WriteIni.
    if (FAILED(d3d->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, pp.BackBufferFormat, FALSE, pp.MultiSampleType)))
        pp.MultiSampleType = D3DMULTISAMPLE_NONE;
}

// Replaces only the fields most likely to be refused, so BuildPresentParams must have run first to
// supply the window, swap effect and windowed flag. The stored settings are untouched, and a
// fallback to 640 x 480 is not saved as the player's choice.
void CVideo::SetSafeMode()
{
    presentParams.MultiSampleType = D3DMULTISAMPLE_NONE;
    presentParams.AutoDepthStencilFormat = D3DFMT_D16;
    presentParams.BackBufferFormat = D3DFMT_R5G6B5;
    presentParams.BackBufferWidth = 640;
    presentParams.BackBufferHeight = 480;
}

// Returns 0 on success and 2 when there is no Direct3D object or both attempts fail. The second
// attempt uses the safe parameters and always software vertex processing, even if the first asked
// for hardware.
int CVideo::CreateDevice(HWND hWnd)
{
    if (!d3d)
        return 2;
    BuildPresentParams(hWnd, false);
    DWORD flags = D3DCREATE_SOFTWARE_VERTEXPROCESSING;
    if (adapterCount > 0) {
        const D3DCAPS8& caps = adapters[currentAdapter].caps;
        if ((caps.DevCaps & 0x40) && caps.VertexShaderVersion >= 0xFFFE0100)
            flags = D3DCREATE_HARDWARE_VERTEXPROCESSING;
    }
    if (FAILED(d3d->CreateDevice(0, D3DDEVTYPE_HAL, hWnd, flags, &presentParams, &device))) {
        // Other methods take a non-null device as a live one, so the pointer is cleared after each
        // failed attempt.
        device = nullptr;
        Log("Cant create HAL D3D_Device, try use safe mode.");
        SetSafeMode();
        if (FAILED(d3d->CreateDevice(0, D3DDEVTYPE_HAL, hWnd, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &presentParams,
                                     &device))) {
            device = nullptr;
            Log("Cant create any HAL D3D_Device!");
            return 2;
        }
    }
    // SetGammaRamp needs a device, so a brightness read earlier from the settings file first takes
    // effect here.
    ApplyBrightness();
    return 0;
}

// Applies the stored settings to the existing device. Direct3D 8 refuses a reset while
// default-pool resources are alive, so TextureManager::InvalidateTargets has to run before it and
// RestoreTargets after it. On failure it returns 2 and keeps the device pointer, so a later call
// can try again.
int CVideo::ResetDevice(HWND hWnd)
{
    if (!d3d || !device)
        return 2;
    BuildPresentParams(hWnd, true);
    if (FAILED(device->Reset(&presentParams))) {
        Log("Cant create HAL D3D_Device, try use safe mode.");
        SetSafeMode();
        if (FAILED(device->Reset(&presentParams))) {
            Log("Cant create any HAL D3D_Device!");
            return 2;
        }
    }
    return 0;
}

void CVideo::Release()
{
    if (device) {
        D3DGAMMARAMP ramp;
        // Puts a linear ramp back, from 0 up to 65280 at entry 255, so that the game's brightness
        // does not stay on the desktop. This must happen while the device still exists.
        for (int i = 0; i < 256; ++i)
            ramp.red[i] = ramp.green[i] = ramp.blue[i] = (WORD)(256 * i);
        device->SetGammaRamp(D3DSGR_CALIBRATE, &ramp);
        device->Release();
        // Clearing both pointers makes a second call do nothing.
        device = nullptr;
    }
    if (d3d) {
        d3d->Release();
        d3d = nullptr;
    }
}

void CVideo::BuildGammaRamp(int b, D3DGAMMARAMP& ramp)
{
    b = std::clamp(b, 10, 190);
    for (int i = 0; i < 256; ++i) {
        int value;
        if (b <= 100) {
            // Up to 100 the ramp turns about black and its slope shrinks: at 100 it is 256, the
            // plain linear ramp, and at 10 it is 76, which brings entry 255 down to 19380.
            int s = 256 - 2 * (100 - b);
            value = s * i;
        } else {
            // Above 100 the ramp turns about its top entry, so dark values rise while the
            // brightest stays put. At 190 the slope is 121 and entry 0 becomes 65355 - 121 * 255 =
            // 34500. With the clamp to 10..190 no entry on either branch leaves the 16-bit range,
            // so the mask below cuts nothing off.
            int s = (int)(256.0 - 1.5 * (b - 100));
            value = 65355 - s * (255 - i);
        }
        ramp.red[i] = ramp.green[i] = ramp.blue[i] = (WORD)(value & 0xFFFF);
    }
}

void CVideo::ApplyBrightness()
{
    // Without a device nothing is lost: brightness stays stored and CreateDevice applies it.
    if (!device)
        return;
    D3DGAMMARAMP ramp;
    BuildGammaRamp(brightness, ramp);
    device->SetGammaRamp(D3DSGR_CALIBRATE, &ramp);
}

// Moves `s` to the adapter's next (or previous) mode, wrapping; a mode not in
// the list steps to the first (or last).
static void StepMode(const AdapterInfo& a, VideoSettings& s, bool forward)
{
    if (a.modeCount <= 0)
        return;
    // Stays -1 when the settings match no listed mode. The first entry with the same size and bit
    // count wins, even if its exact format differs.
    int found = -1;
    for (int i = 0; i < a.modeCount && found < 0; ++i)
        if ((int)a.modes[i].width == s.width && (int)a.modes[i].height == s.height &&
            CVideo::BitCountOf(a.modes[i].format) == s.bitCount)
            found = i;
    // With five modes, forward from index 4 wraps to 0. Backward, both index 0 and -1 lead to 4,
    // which is why that test is <= 0.
    int to;
    if (forward)
        to = found < 0 ? 0 : (found + 1) % a.modeCount;
    else
        to = found <= 0 ? a.modeCount - 1 : found - 1;
    const DisplayMode& m = a.modes[to];
    s.backBufferFormat = m.format;
    s.width = (int)m.width;
    s.height = (int)m.height;
    s.bitCount = CVideo::BitCountOf(m.format);
}

// Works on the caller's copy only, so a player can page through modes without affecting the
// running game. SelectMode commits the choice and ResetDevice then applies it.
void CVideo::NextMode(VideoSettings& s)
{
    if (adapterCount > 0)
        StepMode(adapters[currentAdapter], s, true);
}

void CVideo::PrevMode(VideoSettings& s)
{
    if (adapterCount > 0)
        StepMode(adapters[currentAdapter], s, false);
}

// Stores a chosen mode and multisample type for the next create or reset. The two are checked
// separately: an unsupported sample type is ignored while the mode is still taken, and the other
// way round. Nothing is returned, so a caller that must know compares the members afterwards.
void CVideo::SelectMode(int w, int h, int bits, int msType)
{
    if (adapterCount <= 0)
        return;
    const AdapterInfo& a = adapters[currentAdapter];
    int idx = MultiSampleIndex(msType);
    if (idx >= 0 && a.multiSampleOk[idx])
        multiSampleType = (D3DMULTISAMPLE_TYPE)msType;
    for (int i = 0; i < a.modeCount; ++i) {
        const DisplayMode& m = a.modes[i];
        if ((int)m.width == w && (int)m.height == h && BitCountOf(m.format) == bits) {
            width = w;
            height = h;
            bitCount = bits;
            backBufferFormat = m.format;
            break;
        }
    }
}
