// Reading a whole (mesh or animation) file in one call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <new>

#include <sys/stat.h>

#include "platform/win32/FileOpen.h"

// The file's bytes and their count in `size`; null when it cannot be opened
// or read, or is not a regular file (a folder opens but has no bytes). An
// empty file gives a one-byte buffer and size 0.
inline std::unique_ptr<uint8_t[]> ReadWholeFile(const char* path, size_t& size) {
    size = 0;
    FILE* f = Win32_fopen(path, "rb");
    if (!f) return nullptr;
    struct stat st;
    if (::fstat(::fileno(f), &st) != 0 || !S_ISREG(st.st_mode)) {
        std::fclose(f);
        return nullptr;
    }
    std::unique_ptr<uint8_t[]> data;
    if (std::fseek(f, 0, SEEK_END) == 0) {
        long end = std::ftell(f);
        if (end >= 0 && std::fseek(f, 0, SEEK_SET) == 0) {
            size = static_cast<size_t>(end);
            data.reset(new (std::nothrow) uint8_t[size ? size : 1]);
            if (data && std::fread(data.get(), 1, size, f) != size) data.reset();
        }
    }
    std::fclose(f);
    return data;
}

// The bytes a loader works on: `data` when the caller passed them in, else
// the file at `path` read into `owned` (and `size` set). Null, after the
// message, when the file cannot be read.
inline const void* DataOrFile(const char* path, const void* data, size_t& size, std::unique_ptr<uint8_t[]>& owned) {
    if (data) return data;
    owned = ReadWholeFile(path ? path : "", size);
    if (!owned) std::fprintf(stderr, "Couldn't open the model file.\n");
    return owned.get();
}
