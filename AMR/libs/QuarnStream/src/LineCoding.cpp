/*
 * Implements the conversions between file bytes and line characters, one code unit at a time.
 * Callers supply buffers large enough for count units.
 */
#include "LineCoding.h"

#include "StrConv.h"

namespace line_coding {

void decode(const char* bytes, std::size_t count, std::size_t unitSize, wchar_t* out) {
    const unsigned char* src = reinterpret_cast<const unsigned char*>(bytes);
    // ANSI: each byte becomes the character of the same value.
    if (unitSize == 1) {
        for (std::size_t k = 0; k < count; ++k)
            out[k] = static_cast<wchar_t>(src[k]);
    } else {
        for (std::size_t k = 0; k < count; ++k)
            out[k] = static_cast<wchar_t>(src[2 * k] | (static_cast<unsigned int>(src[2 * k + 1]) << 8));
    }
}

void encode(std::string& out, const wchar_t* chars, std::size_t count, int encoding) {
    // Every encoding other than UTF-16LE takes the one-byte path.
    if (encoding != StrConv::ENCODING_UTF16LE) {
        const std::size_t at = out.size();
        out.resize(at + count);
        for (std::size_t k = 0; k < count; ++k) {
            const unsigned int c = static_cast<unsigned int>(chars[k]);
            out[at + k] = c <= 0xFF ? static_cast<char>(c) : '?';
        }
        return;
    }
    for (std::size_t k = 0; k < count; ++k) {
        const unsigned int c = static_cast<unsigned int>(chars[k]);
        if (c > 0x10FFFF) {
            // Two bytes, '?' then 0, so the unit stays two bytes wide.
            out.append("?\0", 2);
        } else if (c > 0xFFFF) {
            // Example U+1F600: v = 0xF600, high = 0xD83D and low = 0xDE00, written as bytes 3D D8
            // 00 DE.
            const unsigned int v = c - 0x10000;
            const unsigned int high = 0xD800 + (v >> 10);
            const unsigned int low = 0xDC00 + (v & 0x3FF);
            out.push_back(static_cast<char>(high & 0xFF));
            out.push_back(static_cast<char>(high >> 8));
            out.push_back(static_cast<char>(low & 0xFF));
            out.push_back(static_cast<char>(low >> 8));
        } else {
            out.push_back(static_cast<char>(c & 0xFF));
            out.push_back(static_cast<char>(c >> 8));
        }
    }
}

bool startsWithUtf16Mark(const char* bytes, std::size_t size) {
    // Only tests the first two bytes and consumes nothing.
    return size >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF && static_cast<unsigned char>(bytes[1]) == 0xFE;
}

} // namespace line_coding
