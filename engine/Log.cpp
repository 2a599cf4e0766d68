/*
 * Keeps a line-by-line text log behind the global g_Log and sends warnings either to it or to a
 * message box. Open sets the flag and handle that Write and Close test first, so both do nothing
 * before a successful Open or after Close.
 */
#include "engine/Log.h"

#include "platform/win32/win32.h"
#include "platform/win32/FileOpen.h"

CLog g_Log;

CLog::CLog() : file(nullptr), open(0), enabled(1) {}

CLog::~CLog()
{
    // The process may end without a WM_DESTROY; release the handle quietly.
    if (file)
        std::fclose(file);
}

void CLog::Open(const char* fileName)
{
    if (!enabled)
        return;
    // Cleared before anything can fail, so Write and Close stay idle if the new file cannot be
    // created.
    open = 0;
    if (file) {
        std::fclose(file);
        file = nullptr;
    }
    file = Win32_fopen(fileName, "wb");
    if (!file) {
        MessageBoxA(nullptr, "Warning", "Cant create log  file", MB_OK);
        return;
    }
    open = 1;
    Write("Log started");
    Write("");
}

void CLog::Write(const char* text)
{
    if (!enabled || !open || !file)
        return;
    std::fputs(text ? text : "", file);
    std::fputc('\n', file);
    std::fflush(file);
}

void CLog::Close()
{
    if (!enabled || !open)
        return;
    // The footer goes out while open is still 1, as Write drops lines once it is 0.
    Write("");
    Write("Log finished");
    std::fclose(file);
    file = nullptr;
    open = 0;
}

void ShowWarningBox(HWND window, const char* text) { MessageBoxA(window, text, "Warning!", MB_OK | MB_ICONWARNING); }

void LogOrShowWarning(HWND window, const char* text, bool quiet)
{
    if (quiet) {
        g_Log.Write(text);
        return;
    }
    ShowWarningBox(window, text);
    SetCursor(nullptr);
}
