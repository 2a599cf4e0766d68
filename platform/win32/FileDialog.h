// The open-file dialog behind GetOpenFileNameA: zenity's file chooser, run
// as a child process with fixed arguments (never through a shell), the
// chosen path read back from its standard output.
#pragma once

#include <string>
#include <vector>

#include "platform/win32/win32.h"

// The arguments given to the chooser after its program name, built from the
// caller's record: the title, the initial folder (and a file name, unless
// lpstrFile holds a wildcard pattern), and one filter per filter pair with
// the selected one (nFilterIndex, from 1) first.
std::vector<std::string> Win32_FileDialogArgs(const OPENFILENAMEA& ofn);

// ---- test seam
// Runs this program in place of zenity from PATH, also on a headless run;
// null goes back to zenity.
void Win32Test_SetFileDialogProgram(const char* path);
