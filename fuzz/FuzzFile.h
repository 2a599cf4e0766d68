// For readers that take only a file name: the input goes into a file of this
// process's own, in a fresh temporary folder that is also made the working
// folder (some readers open a fixed name such as "Scene.ini"). The folder
// goes when the process ends normally.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace fuzzfile {

class Folder {
public:
    Folder() {
        // Memory-backed when there is /dev/shm: a file per input on disk
        // would make the run thirty times slower.
        const char* tmp = std::getenv("TMPDIR");
        std::string base = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : (tmp && *tmp ? tmp : "/tmp");
        std::string t = base + "/vd-fuzz-XXXXXX";
        if (!::mkdtemp(t.data()) || ::chdir(t.c_str()) != 0) std::abort();
        path_ = t;
    }
    ~Folder() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }

private:
    std::string path_;
};

// Makes the folder and changes into it (once; call it first thing).
inline void Enter() { static Folder folder; }

// Writes the input as `name` in the working folder; returns the name.
inline const char* Write(const char* name, const uint8_t* data, size_t size) {
    Enter();
    FILE* f = std::fopen(name, "wb");
    if (!f) std::abort();
    if (size && std::fwrite(data, 1, size, f) != size) std::abort();
    std::fclose(f);
    return name;
}

}  // namespace fuzzfile
