/*
 * Lets the user pick a file by running a chooser program and reading the path it prints.
 * GetOpenFileNameA picks the program, has Win32_FileDialogArgs turn the caller's record into
 * arguments, and passes both to Run, which waits for the child to end. Cancelling, a failed start
 * and a result that does not fit all give FALSE, with the caller's record untouched. The program
 * override is the one piece of shared state, kept under its own lock.
 */
#include "platform/win32/FileDialog.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "platform/win32/FileOpen.h"
#include "platform/win32/win32_internal.h"

extern char** environ;

namespace {

// More than any path the chooser can give; the rest of its output is read
// and dropped so that it never blocks on a full pipe.
const size_t kMaxOutput = 64 * 1024;
// A filter list without its closing empty name stops here.
const int kMaxFilters = 64;

std::mutex g_programLock;
std::string g_testProgram;

void Note(const char* text) {
    std::fprintf(stderr, "GetOpenFileNameA: %s\n", text);
    std::fflush(stderr);
}

bool HasWildcard(const char* s) { return std::strpbrk(s, "*?") != nullptr; }

// The closing slash marks the path as a folder and lets a file name be appended directly:
// "data\maps" becomes "data/maps/" if that folder exists in this spelling. An empty result stays
// empty, since adding a slash would turn it into the root.
std::string FolderOf(const char* windowsPath) {
    std::string dir = Win32_ResolvePath(windowsPath);
    if (!dir.empty() && dir.back() != '/') dir += '/';
    return dir;
}

// An executable of that name on PATH, or "".
std::string FindOnPath(const char* name) {
    const char* path = std::getenv("PATH");
    std::string all = path && path[0] ? path : "/usr/local/bin:/usr/bin:/bin";
    size_t start = 0;
    // The bound is <= so that an empty last entry still counts: with "a:" the second round starts
    // at 2, equal to the size, and looks in the current directory, which is what an empty PATH
    // entry means.
    while (start <= all.size()) {
        size_t end = all.find(':', start);
        if (end == std::string::npos) end = all.size();
        std::string dir = all.substr(start, end - start);
        if (dir.empty()) dir = ".";
        std::string candidate = dir + "/" + name;
        struct stat st {};
        // access alone would accept a folder, whose execute bit means it may be entered, so the
        // regular file test comes first.
        if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
        start = end + 1;
    }
    return "";
}

// Runs program with args, standard input and error on /dev/null; its
// standard output (at most kMaxOutput bytes kept) and exit status come back.
bool Run(const std::string& program, const std::vector<std::string>& args, std::string& out, int& status) {
    int pipefd[2];
    // Close-on-exec keeps both pipe ends out of the child. The copy made on descriptor 1 does not
    // inherit that flag, so standard output stays open there.
    if (::pipe2(pipefd, O_CLOEXEC) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipefd[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);

    // These pointers borrow from program and args, which outlive the spawn call. The list must end
    // in a null pointer.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    pid_t pid = -1;
    // posix_spawn does not search PATH, so program has to be a usable path already. Passing
    // environ gives the child the display settings of this process.
    const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    // The parent's copy of the write end must be closed before reading; while it is open, read
    // would never report end of file.
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipefd[1]);
    if (rc != 0) {
        ::close(pipefd[0]);
        return false;
    }
    char buf[4096];
    for (;;) {
        ssize_t n = ::read(pipefd[0], buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        // Output is appended, so out should come in empty. Once 65536 bytes are held, later blocks
        // are still read but not stored.
        if (out.size() < kMaxOutput) out.append(buf, std::min((size_t)n, kMaxOutput - out.size()));
    }
    ::close(pipefd[0]);
    int ws = 0;
    pid_t w;
    do {
        w = ::waitpid(pid, &ws, 0);
    } while (w < 0 && errno == EINTR);
    // A child ended by a signal has no exit status; that counts as a failed run and leaves status
    // unchanged.
    if (w != pid || !WIFEXITED(ws)) return false;
    status = WEXITSTATUS(ws);
    return true;
}

}  // namespace

std::vector<std::string> Win32_FileDialogArgs(const OPENFILENAMEA& ofn) {
    std::vector<std::string> args{"--file-selection"};
    if (ofn.lpstrTitle && ofn.lpstrTitle[0]) args.push_back(std::string("--title=") + ofn.lpstrTitle);

    std::string start;
    if (ofn.lpstrInitialDir && ofn.lpstrInitialDir[0]) start = FolderOf(ofn.lpstrInitialDir);
    if (ofn.lpstrFile && ofn.nMaxFile > 0) {
        // Read only inside the caller's buffer, even when it is not terminated.
        std::string initial(ofn.lpstrFile, strnlen(ofn.lpstrFile, ofn.nMaxFile));
        if (!initial.empty() && !HasWildcard(initial.c_str())) start += initial;
    }
    if (!start.empty()) args.push_back("--filename=" + start);

    std::vector<std::string> filters;
    if (const char* f = ofn.lpstrFilter) {
        // The list is a run of name and pattern strings, each with its own terminator, closed by
        // an empty name. "Maps\0*.map;*.bsp\0\0" gives one argument, "--file-filter=Maps | *.map
        // *.bsp".
        for (int k = 0; k < kMaxFilters && f[0]; ++k) {
            std::string name = f;
            f += name.size() + 1;
            std::string patterns = f;
            f += patterns.size() + 1;
            for (char& c : patterns)
                if (c == ';') c = ' ';
            filters.push_back("--file-filter=" + name + " | " + patterns);
            if (!patterns.size()) break;  // a list cut short: a name without patterns ends it
        }
    }
    const DWORD chosen = ofn.nFilterIndex;
    // The index counts from 1, so 2 turns A, B, C into B, A, C. Zero or an index past the list
    // keeps the given order.
    if (chosen >= 1 && chosen <= filters.size()) {
        std::string first = filters[chosen - 1];
        filters.erase(filters.begin() + (chosen - 1));
        filters.insert(filters.begin(), first);
    }
    args.insert(args.end(), filters.begin(), filters.end());
    return args;
}

void Win32Test_SetFileDialogProgram(const char* path) {
    std::lock_guard<std::mutex> lock(g_programLock);
    g_testProgram = path ? path : "";
}

BOOL GetOpenFileNameA(OPENFILENAMEA* ofn) {
    if (!ofn || !ofn->lpstrFile || ofn->nMaxFile == 0) return FALSE;
    std::string program;
    {
        std::lock_guard<std::mutex> lock(g_programLock);
        // Copied so that the lock is not held while the dialog is open, which may be for minutes.
        program = g_testProgram;
    }
    if (program.empty()) {
        // A chooser on a run without a display would fail, or wait for a
        // user who is not there.
        if (Win32_IsHeadless()) {
            Note("no display for a file dialog; cancelled");
            return FALSE;
        }
        program = FindOnPath("zenity");
        if (program.empty()) {
            Note("no file dialog (zenity is not installed); cancelled");
            return FALSE;
        }
    }

    std::string out;
    int status = -1;
    if (!Run(program, Win32_FileDialogArgs(*ofn), out, status)) {
        Note("the file dialog could not be run; cancelled");
        return FALSE;
    }
    // Only the first line is the path. Without a newline, find gives npos and substr takes the
    // whole output.
    const size_t line = out.find('\n');
    const std::string path = out.substr(0, line);
    if (status != 0 || path.empty()) return FALSE;  // the user cancelled

    // Never a cut path: it would name another file.
    if (path.size() + 1 > ofn->nMaxFile || path.size() > 0xFFFF) {
        Note("the chosen path is too long for the caller's buffer; cancelled");
        return FALSE;
    }
    const size_t slash = path.rfind('/');
    const size_t nameAt = slash == std::string::npos ? 0 : slash + 1;
    const std::string title = path.substr(nameAt);
    if (ofn->lpstrFileTitle && ofn->nMaxFileTitle > 0 && title.size() + 1 > ofn->nMaxFileTitle) {
        Note("the chosen file name is too long for the caller's buffer; cancelled");
        return FALSE;
    }
    if ((ofn->Flags & OFN_FILEMUSTEXIST) && ::access(path.c_str(), F_OK) != 0) {
        Note("the chosen file does not exist; cancelled");
        return FALSE;
    }

    // Every check is done by now, so both buffers are filled together or not at all.
    std::memcpy(ofn->lpstrFile, path.c_str(), path.size() + 1);
    if (ofn->lpstrFileTitle && ofn->nMaxFileTitle > 0)
        std::memcpy(ofn->lpstrFileTitle, title.c_str(), title.size() + 1);
    ofn->nFileOffset = (WORD)nameAt;
    const size_t dot = title.rfind('.');
    // Both offsets count from the start of the full path. "/data/level.map" gives a name offset of
    // 6 and an extension offset of 12, just after the dot; a name without a dot gives 0.
    ofn->nFileExtension = (WORD)(dot == std::string::npos ? 0 : nameAt + dot + 1);
    return TRUE;
}
