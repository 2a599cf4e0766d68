// Bounded token reading and writing for the game's text files (scene files,
// lists, GUI descriptions): whitespace-separated tokens, read with a bound,
// and the quoted strings of node bodies.
#pragma once

#include <cstddef>
#include <iosfwd>

// Tokens longer than this are cut (the rest of the token is still consumed,
// so the reader stays in step with the file).
constexpr size_t kSceneTokenSize = 256;

// Reads one token into out (at most size - 1 characters kept). False when the
// stream ends before a token starts or has already failed.
bool ReadSceneToken(std::istream& in, char* out, size_t size);

// Gathering of a quoted string stops here when no closing quote comes.
constexpr size_t kQuotedGatherLimit = 1024;

// Reads a quoted string as the scene bodies store it: tokens appended with one
// blank between them until the text ends with a double quote, then the first
// and last characters dropped; the result is cut to the field (size - 1
// characters). An unclosed quote stops at an "End" token (left in the stream
// for the scene reader: every body ends with one) or at kQuotedGatherLimit
// characters, and is logged. False only when the stream ended or failed.
bool ReadQuotedString(std::istream& in, char* out, size_t size);

// Writes text between double quotes (no line end).
void WriteQuotedString(std::ostream& out, const char* text);

// Copies text cut to size - 1 characters, always zero-terminated.
void CopyText(char* out, size_t size, const char* text);
