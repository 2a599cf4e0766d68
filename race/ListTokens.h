// Tokens of the content lists and car files, read with the bounded token
// reader (engine/TextTokens.h). A reader takes the next token and matches it against
// the key expected at that position; a token that does not match leaves the
// field as it was.
#pragma once

#include <cstddef>
#include <istream>
#include <string>

// Longest token kept (longer ones are cut, and the rest of the token is still
// consumed so the reader stays in step): 79 bytes, and 127 for the tournament
// unlock names and the car files' mesh names.
constexpr size_t kListTokenSize = 80;
constexpr size_t kListLongTokenSize = 128;

// The whole file (opened through Win32_fopen); false when it cannot be read.
bool ReadListText(const char* path, std::string* text);

// The next token into t; false when the text has ended.
bool NextListToken(std::istream& in, char* t, size_t size);

bool IsListEnd(const char* token);

// key="value" (all one token): the value is everything after the opening
// quote less the token's last character (the closing quote), cut to the
// field's size - 1 bytes.
bool QuotedValue(const char* token, const char* key, char* out, size_t size);
// key=value, the value whole.
bool PlainValue(const char* token, const char* key, char* out, size_t size);
// key=number in decimal; false (out kept) when no number follows the key.
bool IntValue(const char* token, const char* key, int* out);
bool FloatValue(const char* token, const char* key, float* out);
// A bare number token.
bool BareFloat(const char* token, float* out);
