/*
 * Reads whitespace-separated tokens straight from the stream's buffer, joins them into quoted
 * strings, and writes quoted strings back. Both readers rest on one helper that stores what fits,
 * consumes the rest, and reports the token's true last character, which is how a closing quote is
 * noticed even on a cut token.
 */
#include "engine/TextTokens.h"

#include <cctype>
#include <cstring>
#include <istream>
#include <ostream>
#include <string>

#include "engine/Log.h"

namespace {

// The token cut to size - 1 characters; last gets its real last character.
bool ReadToken(std::istream& in, char* out, size_t size, char* last, bool* cut, size_t* length = nullptr) {
    if (size) out[0] = 0;
    if (length) *length = 0;
    *last = 0;
    *cut = false;
    if (!in) return false;
    std::istream::sentry ok(in);  // skips leading whitespace
    if (!ok) return false;
    size_t n = 0;
    std::streambuf* sb = in.rdbuf();
    for (;;) {
        int c = sb->sgetc();
        if (c == std::char_traits<char>::eof()) {
            // Only eofbit is set, so a token that ends at the end of the file still counts; the
            // next call then fails.
            in.setstate(std::ios::eofbit);
            break;
        }
        if (std::isspace((unsigned char)c)) break;
        if (n + 1 < size)
            out[n++] = (char)c;
        else
            *cut = true;
        *last = (char)c;
        sb->sbumpc();
    }
    if (size) out[n] = 0;
    if (length) *length = n;
    return true;
}

}  // namespace

bool ReadSceneToken(std::istream& in, char* out, size_t size) {
    char last;
    bool cut;
    return ReadToken(in, out, size, &last, &cut);
}

bool ReadQuotedString(std::istream& in, char* out, size_t size) {
    if (size) out[0] = 0;
    std::string text;
    char token[kSceneTokenSize];
    bool closed = false;
    bool first = true;
    for (;;) {
        std::streampos at = in.tellg();
        char last;
        bool cut;
        size_t length;
        if (!ReadToken(in, token, sizeof token, &last, &cut, &length)) {
            g_Log.Write("Scene file: quoted text not closed before the end of the file");
            return false;
        }
        // Going back needs a known position; on a stream that cannot report one, "End" is taken as
        // text.
        if (std::strcmp(token, "End") == 0 && at != std::streampos(-1)) {
            in.seekg(at);  // the "End" closes the body; the scene reader reads it
            break;
        }
        if (!first) text += ' ';
        text.append(token, length);  // by length: a damaged file may hold zero bytes
        first = false;
        if (last == '"') {
            closed = true;
            if (!cut && !text.empty()) text.pop_back();  // the closing quote (also a lone opening one)
            break;
        }
        // Tested after appending, so the text can pass the limit by one token: 1023 + 1 + 255 =
        // 1279 characters at most.
        if (text.size() >= kQuotedGatherLimit) break;
    }
    if (!closed) g_Log.Write(("Scene file: quoted text not closed: " + text.substr(0, 64)).c_str());
    size_t from = text.empty() ? 0 : 1;  // the opening quote
    // With "Red barn" in the file, the closing quote is already popped and from is 1, so n is 8.
    size_t n = text.size() - from;
    if (size && n > size - 1) n = size - 1;
    if (size) {
        std::memcpy(out, text.data() + from, n);
        out[n] = 0;
    }
    return true;
}

void WriteQuotedString(std::ostream& out, const char* text) { out << '"' << (text ? text : "") << '"'; }

void CopyText(char* out, size_t size, const char* text) {
    if (!size) return;
    // With size 4, "hello" becomes "hel"; null gives an empty string.
    size_t n = text ? strnlen(text, size - 1) : 0;
    if (n) std::memcpy(out, text, n);
    out[n] = 0;
}
