#include "platform/win32/FileOpen.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <vector>

namespace {

bool Exists(const std::string& p)
{
    struct stat st;
    return ::stat(p.c_str(), &st) == 0;
}

// Splits on both separators; empty components (from "//" or "\\") vanish.
std::vector<std::string> Components(const char* path)
{
    std::vector<std::string> out;
    std::string cur;
    for (const char* c = path; *c; ++c) {
        if (*c == '/' || *c == '\\') {
            if (!cur.empty())
                out.push_back(cur);
            cur.clear();
        } else {
            cur += *c;
        }
    }
    if (!cur.empty())
        out.push_back(cur);
    return out;
}

std::string Join(const std::string& base, const std::string& name)
{
    if (base.empty())
        return name;
    if (base == "/")
        return "/" + name;
    return base + "/" + name;
}

// The directory entry of `dir` equal to `name` ignoring ASCII case; the
// alphabetically first one when several differ only in case.
bool FindNoCase(const std::string& dir, const std::string& name, std::string& found)
{
    DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
    if (!d)
        return false;
    std::vector<std::string> hits;
    while (dirent* e = ::readdir(d)) {
        if (::strcasecmp(e->d_name, name.c_str()) == 0)
            hits.emplace_back(e->d_name);
    }
    ::closedir(d);
    if (hits.empty())
        return false;
    std::sort(hits.begin(), hits.end());
    found = hits.front();
    return true;
}

}  // namespace

std::string Win32_ResolvePath(const char* path)
{
    if (!path || !*path)
        return std::string();
    const bool absolute = path[0] == '/' || path[0] == '\\';
    const std::vector<std::string> parts = Components(path);
    std::string base = absolute ? "/" : "";
    if (parts.empty())
        return base;

    std::string direct = base;
    for (const std::string& p : parts)
        direct = Join(direct, p);
    if (Exists(direct))
        return direct;

    bool lost = false;  // once a folder is missing, nothing below it can match
    for (const std::string& p : parts) {
        std::string next = Join(base, p);
        if (!lost && p != "." && p != ".." && !Exists(next)) {
            std::string found;
            if (FindNoCase(base, p, found))
                next = Join(base, found);
            else
                lost = true;
        }
        base = next;
    }
    return base;
}

FILE* Win32_fopen(const char* path, const char* mode)
{
    if (!path || !mode)
        return nullptr;
    const std::string p = Win32_ResolvePath(path);
    if (p.empty())
        return nullptr;
    return std::fopen(p.c_str(), mode);
}
