#pragma once

#include <cstddef>
#include <string>

// The bytes of a line file and the characters of a line buffer, one way and the
// other, for every reader and writer of the library. ANSI is ISO 8859-1: a byte
// is the character of the same value, and a character above U+00FF is written
// '?'. UTF-16LE is two bytes a code unit, low byte first; a full code point that
// slipped into a buffer is written as its surrogate pair, and one beyond
// U+10FFFF as '?'.
namespace line_coding {

// `count` characters from `bytes`, one byte (`unitSize` 1) or two (2) each.
void decode(const char* bytes, std::size_t count, std::size_t unitSize, wchar_t* out);

// Appends `count` characters to `out` in `encoding` (StrConv's ANSI or UTF-16LE).
void encode(std::string& out, const wchar_t* chars, std::size_t count, int encoding);

// The byte-order mark that opens a UTF-16LE file.
bool startsWithUtf16Mark(const char* bytes, std::size_t size);

} // namespace line_coding
