// The program's plain-text log, "Log.txt" in the working directory.
#pragma once

#include <cstdint>
#include <cstdio>

class CLog {
public:
    CLog();
    ~CLog();

    // Truncates the file and writes the header; on failure shows a box and
    // the log stays closed (later writes do nothing).
    void Open(const char* fileName);
    // One line, exactly as given, flushed at once. Ignored while closed.
    void Write(const char* text);
    // Writes the footer and closes. Ignored while closed.
    void Close();

    bool IsOpen() const { return open != 0; }

private:
    FILE* file;
    uint8_t open;
    uint8_t enabled;
};

extern CLog g_Log;
