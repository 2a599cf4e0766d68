/*
 * Turns Windows-style paths into paths that exist on disk, and opens or replaces files through
 * them. Win32_ResolvePath tries the path as spelled, then walks it part by part, reading a folder
 * only where a part is missing. Win32_fopen opens the result, while Win32_ReplaceFile writes a
 * temporary file beside the target and renames it into place.
 */
#include "platform/win32/FileOpen.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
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
    bool hit = false;
    while (dirent* e = ::readdir(d)) {
        // readdir gives entries in no fixed order, so keeping the smallest name makes the choice
        // repeatable.
        if (::strcasecmp(e->d_name, name.c_str()) == 0 && (!hit || found.compare(e->d_name) > 0)) {
            found.assign(e->d_name);
            hit = true;
        }
    }
    ::closedir(d);
    return hit;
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

    // The spelling as given is tried whole first, so a correct path costs one stat and reads no
    // folder.
    std::string direct = base;
    for (const std::string& p : parts)
        direct = Join(direct, p);
    if (Exists(direct))
        return direct;

    bool lost = false;  // once a folder is missing, nothing below it can match
    // With only a folder "A" on disk, "a/B/c" becomes "A/B/c": "a" matches "A", "B" is not found
    // and sets lost, and "c" is then added without a search.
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

namespace {
int g_failReplaceFiles = 0;
}

void Win32Test_FailNextReplaceFiles(int count)
{
    g_failReplaceFiles = count > 0 ? count : 0;
}

bool Win32_ReplaceFile(const char* path, bool (*write)(FILE* f, void* user), void* user)
{
    if (!path || !*path || !write)
        return false;
    const std::string target = Win32_ResolvePath(path);
    // Sharing the target's folder keeps both names on one file system, which rename needs to swap
    // the file in one step. The process id keeps two running processes apart.
    const std::string temp = target + ".tmp" + std::to_string((long)::getpid());
    FILE* f = std::fopen(temp.c_str(), "wb");
    if (!f)
        return false;
    bool ok = write(f, user);
    // The forced failure comes after write has run, so a test goes through the same clean-up as a
    // real write error.
    if (g_failReplaceFiles > 0) {
        --g_failReplaceFiles;
        ok = false;
    }
    // The data must reach the disk before the rename, or a crash could leave the new name on an
    // incomplete file.
    ok = ok && std::fflush(f) == 0 && !std::ferror(f) && ::fsync(::fileno(f)) == 0;
    // fclose stands first so that the file is closed even when an earlier step failed.
    ok = (std::fclose(f) == 0) && ok;
    ok = ok && std::rename(temp.c_str(), target.c_str()) == 0;
    if (!ok)
        std::remove(temp.c_str());
    return ok;
}

namespace {
struct Bytes {
    const void* data;
    size_t size;
};
bool WriteBytes(FILE* f, void* user)
{
    const Bytes* b = static_cast<const Bytes*>(user);
    return b->size == 0 || std::fwrite(b->data, 1, b->size, f) == b->size;
}
}  // namespace

bool Win32_ReplaceFileBytes(const char* path, const void* data, size_t size)
{
    if (!data && size)
        return false;
    Bytes b{data, size};
    return Win32_ReplaceFile(path, WriteBytes, &b);
}
