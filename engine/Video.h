// Direct3D device and display settings ("video.ini").
#pragma once

#include "platform/d3d8/d3d8.h"

class CLog;

// The display settings; the head of g_Video. The options screen edits them
// directly and steps a copy through the modes with NextMode and PrevMode.
struct VideoSettings {
    int width = 0;                 // full-screen back buffer
    int height = 0;
    D3DFORMAT backBufferFormat = D3DFMT_UNKNOWN;
    D3DFORMAT depthFormat = D3DFMT_D16; // stored in "video.ini" only
    D3DMULTISAMPLE_TYPE multiSampleType = D3DMULTISAMPLE_NONE;
    int windowed = 0;              // 0 full screen, 1 window
    int bitCount = 16;             // 16 or 32, from the format
    int brightness = 100;          // 100 = identity gamma ramp; 10..190
};

struct DisplayMode {
    UINT width;
    UINT height;
    D3DFORMAT format;
};

constexpr int kMaxAdapters = 10;
constexpr int kMaxAdapterModes = 150;
constexpr int kMultiSampleTypes = 16;
// The multisample types checked, in order (there is no type 1).
extern const int kMultiSampleList[kMultiSampleTypes];

struct AdapterInfo {
    D3DADAPTER_IDENTIFIER8 identifier;
    D3DCAPS8 caps;
    int modeCount;
    DisplayMode modes[kMaxAdapterModes];
    int multiSampleOk[kMultiSampleTypes];
    int hasD16;
    int hasD24X8;
    int hasD32;
};

// Error codes of Enumerate and ShowError.
constexpr HRESULT kErrNoDirect3D = (HRESULT)0x82000001;
constexpr HRESULT kErrNoCompatibleDevice = (HRESULT)0x82000003;

class CVideo : public VideoSettings {
public:
    CVideo();

    HRESULT Enumerate();            // 0 or an error code (box shown)
    HRESULT EnumerateAdapters();    // 0 or 0x82000003
    static int CompareModes(const DisplayMode& a, const DisplayMode& b);
    HRESULT ShowError(HRESULT code);
    static const char* ErrorText(HRESULT code);

    // The file name defaults to "video.ini" in the working directory.
    void ReadIni(const char* path = "video.ini");
    // Through Win32_ReplaceFileBytes; false (and a log line) when the old
    // file had to be kept.
    bool WriteIni(const char* path = "video.ini");
    void SetDefaults(const char* path = "video.ini"); // when the file is missing; writes it

    int CreateDevice(HWND hWnd);    // 0, or 2 when no device could be created
    int ResetDevice(HWND hWnd);     // 0, or 2
    void Release();                 // identity ramp, device and Direct3D released

    void ApplyBrightness();
    // Entry i of each channel for a brightness (clamped to 10..190).
    static void BuildGammaRamp(int brightness, D3DGAMMARAMP& ramp);

    void NextMode(VideoSettings& s);
    void PrevMode(VideoSettings& s);
    void SelectMode(int width, int height, int bitCount, int multiSampleType);

    static int BitCountOf(D3DFORMAT f) { return (f == D3DFMT_A8R8G8B8 || f == D3DFMT_X8R8G8B8) ? 32 : 16; }

    AdapterInfo adapters[kMaxAdapters];
    int adapterCount = 0;
    int currentAdapter = 0;
    IDirect3D8* d3d = nullptr;
    IDirect3DDevice8* device = nullptr;
    D3DDISPLAYMODE desktopMode;
    D3DPRESENT_PARAMETERS presentParams;
    CLog* log = nullptr;

private:
    void BuildPresentParams(HWND hWnd, bool forReset);
    void SetSafeMode();
    void Log(const char* text);
};

extern CVideo g_Video;
extern IDirect3D8*& g_D3D;           // g_Video.d3d
extern IDirect3DDevice8*& g_Device;  // g_Video.device; null before creation
extern int& g_Windowed;              // g_Video.windowed

// The back-buffer size of the last create or reset.
struct BackBufferSize {
    UINT& width;
    UINT& height;
};
extern BackBufferSize g_BackBufferSize;
