// Every file the game opens goes through here, so that paths written the
// Windows way work: "\", "/" and "//" are all one separator, and a path that
// does not exist as spelled is matched case-insensitively, component by
// component ("Meshes\Sphere.EMD" finds "Meshes/Sphere.emd").
#pragma once

#include <cstdio>
#include <string>

// The path as it exists on disk. When no spelling matches, the components
// that were found keep their on-disk spelling and the rest stay as given
// (so a new file is created in the matching folder). Null or "" give "".
std::string Win32_ResolvePath(const char* path);

// fopen on the resolved path; null on failure, as fopen.
FILE* Win32_fopen(const char* path, const char* mode);

// The one way the game saves a file: the path is resolved as for reading,
// `write` fills a temporary file in the same folder, which is flushed to disk
// and renamed over the old file. When `write` returns false, or any step
// fails (open, write, flush, close, rename), the temporary file is removed,
// the old file is kept as it was and false is returned.
bool Win32_ReplaceFile(const char* path, bool (*write)(FILE* f, void* user), void* user);

// The same for a whole block of bytes.
bool Win32_ReplaceFileBytes(const char* path, const void* data, size_t size);

