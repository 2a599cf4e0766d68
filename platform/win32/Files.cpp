/*
 * Working folder and file deletion calls, with incoming paths resolved by Win32_ResolvePath first;
 * an empty result gives FALSE.
 */
#include "platform/win32/win32.h"
#include "platform/win32/FileOpen.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

DWORD GetCurrentDirectoryA(DWORD bufferLength, LPSTR buffer)
{
    std::string cwd(4096, '\0');
    while (!::getcwd(cwd.data(), cwd.size())) {
        if (errno != ERANGE || cwd.size() > (1u << 20))
            return 0;
        cwd.resize(cwd.size() * 2);
    }
    cwd.resize(std::strlen(cwd.c_str()));
    // Too small a buffer: nothing is written and the size needed is returned.
    if (!buffer || bufferLength < cwd.size() + 1)
        return (DWORD)(cwd.size() + 1);
    // On success the length leaves out the terminator: "/srv" returns 4, but a buffer under 5
    // bytes gets 5 back and no text.
    std::memcpy(buffer, cwd.c_str(), cwd.size() + 1);
    return (DWORD)cwd.size();
}

BOOL SetCurrentDirectoryA(LPCSTR path)
{
    const std::string p = Win32_ResolvePath(path);
    return !p.empty() && ::chdir(p.c_str()) == 0 ? TRUE : FALSE;
}

BOOL DeleteFileA(LPCSTR path)
{
    const std::string p = Win32_ResolvePath(path);
    return !p.empty() && ::unlink(p.c_str()) == 0 ? TRUE : FALSE;
}
