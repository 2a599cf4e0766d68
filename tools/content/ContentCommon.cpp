/*
 * Keeps one process-wide root folder and writes the generator's output beneath it. The text and
 * vector writers both end in the raw WriteFile, which fills a temporary file and renames it into
 * place. A failed open, write, close or rename ends the program with status 1, so callers have no
 * result to check. The root has to be set before the first write, or output lands in the current
 * folder.
 */
#include "tools/content/ContentCommon.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace content {

namespace {
std::string g_root = ".";
}

void SetContentRoot(const std::string& root) { g_root = root; }
const std::string& ContentRoot() { return g_root; }

std::string ContentPath(const std::string& relative) { return g_root + "/" + relative; }

void Fail(const std::string& message) {
    std::fprintf(stderr, "vd_content: %s\n", message.c_str());
    std::exit(1);
}

void MakeFolder(const std::string& relative) {
    std::error_code ec;
    std::filesystem::create_directories(ContentPath(relative), ec);
    if (ec) Fail("cannot create folder " + relative + ": " + ec.message());
}

void WriteFile(const std::string& relative, const void* data, size_t size) {
    std::filesystem::path p(ContentPath(relative));
    std::error_code ec;
    std::filesystem::create_directories(p.parent_path(), ec);
    // Written beside and renamed, so a reader never sees half a file.
    std::string tmp = p.string() + ".tmp";
    FILE* f = std::fopen(tmp.c_str(), "wb");
    if (!f) Fail("cannot write " + relative);
    // Empty data skips the write and still produces an empty file.
    if (size && std::fwrite(data, 1, size, f) != size) {
        std::fclose(f);
        Fail("short write on " + relative);
    }
    // Closing flushes buffered bytes, so a full disk may show only here, before the old file is
    // replaced.
    if (std::fclose(f) != 0) Fail("cannot close " + relative);
    std::filesystem::rename(tmp, p, ec);
    if (ec) Fail("cannot rename " + relative + ": " + ec.message());
}

void WriteFile(const std::string& relative, const std::vector<uint8_t>& data) {
    WriteFile(relative, data.data(), data.size());
}

void WriteText(const std::string& relative, const std::string& text) {
    WriteFile(relative, text.data(), text.size());
}

}  // namespace content
