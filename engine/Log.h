// The program's plain-text log, "Log.txt" in the working directory.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/win32/win32.h"

class CLog {
public:
    CLog();
    ~CLog();

    // Truncates the file and writes the header; on failure shows a box and
    // the log stays closed (later writes do nothing).
    void Open(const char* fileName);
    // One line, exactly as given, flushed at once. Ignored while closed.
    void Write(const char* text);
    void Write(const std::string& text) { Write(text.c_str()); }
    // Writes the footer and closes. Ignored while closed.
    void Close();

    bool IsOpen() const { return open != 0; }

private:
    FILE* file;
    uint8_t open;
    uint8_t enabled;
};

extern CLog g_Log;

// A "Warning!" box over window with text; the game goes on after it.
void ShowWarningBox(HWND window, const char* text);

// The resource managers' warning: a log line when quiet (tools, tests,
// reloads), else a "Warning!" box, after which the cursor is hidden again.
void LogOrShowWarning(HWND window, const char* text, bool quiet);
