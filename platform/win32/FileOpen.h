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
