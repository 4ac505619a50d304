/*
 * Converts text between UTF-8 and UTF-16 code units held one per wchar_t, and reverses texts block
 * by block. to_wstring decodes each UTF-8 sequence and passes the code point to appendUtf16.
 * to_string pairs surrogates and passes each code point to appendUtf8. Both keep malformed input
 * instead of dropping it, and both reverseByBlock overloads run the same template.
 */
#include "StringUtils.h"

namespace {

// A code point above U+FFFF becomes a surrogate pair. For U+1F600, subtracting 0x10000 gives
// 0xF600, which yields 0xD800 + 0x3D = 0xD83D and 0xDC00 + 0x200 = 0xDE00. A smaller value becomes
// one unit without any check.
void appendUtf16(std::wstring& out, char32_t cp) {
    if (cp >= 0x10000) {
        cp -= 0x10000;
        out.push_back(static_cast<wchar_t>(0xD800 + (cp >> 10)));
        out.push_back(static_cast<wchar_t>(0xDC00 + (cp & 0x3FF)));
    } else {
        out.push_back(static_cast<wchar_t>(cp));
    }
}

// Writes one to four bytes, chosen by range. For example, U+00E9 is below 0x800, so it becomes
// 0xC3 0xA9.
void appendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// Example: "ABCDE" by 2 gives lastStart 4, so the loop appends "E", then "CD", then "AB", giving
// "ECDAB". A block size of 0, or one at least as long as the text, returns the text unchanged.
template <typename S> S reverseBlocks(const S& text, std::size_t blockSize) {
    if (blockSize == 0 || text.size() <= blockSize)
        return text;
    S result;
    result.reserve(text.size());
    std::size_t end = text.size();
    // Blocks are cut from the start; walk them from the last one back.
    std::size_t lastStart = ((text.size() - 1) / blockSize) * blockSize;
    for (std::size_t start = lastStart + blockSize; start > 0;) {
        start -= blockSize;
        result.append(text, start, end - start);
        end = start;
    }
    return result;
}

} // namespace

std::wstring StringUtils::to_wstring(const std::string& text) {
    std::wstring out;
    out.reserve(text.size());
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
        const unsigned char c = s[i];
        int extra = 0;
        char32_t cp = 0;
        char32_t minimum = 0;
        if (c < 0x80) {
            out.push_back(static_cast<wchar_t>(c));
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            extra = 1, cp = c & 0x1F, minimum = 0x80;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2, cp = c & 0x0F, minimum = 0x800;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3, cp = c & 0x07, minimum = 0x10000;
        } else {
            out.push_back(static_cast<wchar_t>(c));
            ++i;
            continue;
        }
        // Every continuation byte must lie inside the text. "E2 82" at the end fails, because i +
        // 2 is not below n.
        bool valid = i + static_cast<std::size_t>(extra) < n;
        for (int k = 1; valid && k <= extra; ++k) {
            if ((s[i + k] & 0xC0) != 0x80)
                valid = false;
            else
                cp = (cp << 6) | (s[i + k] & 0x3F);
        }
        // Refuses overlong forms (C0 80 decodes to 0, which is below 0x80), values past U+10FFFF
        // and surrogate code points. In these cases only the lead byte is kept, and decoding
        // restarts at the next byte.
        if (!valid || cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            out.push_back(static_cast<wchar_t>(c));
            ++i;
            continue;
        }
        // For example, E2 82 AC decodes to 0x20AC, which is one unit, and i moves on by 3.
        appendUtf16(out, cp);
        i += static_cast<std::size_t>(extra) + 1;
    }
    return out;
}

std::string StringUtils::to_string(const std::wstring& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Only the low 16 bits of each element count, since wchar_t may be 32 bits wide while the
        // text holds UTF-16 units.
        const char32_t unit = static_cast<char32_t>(text[i]) & 0xFFFF;
        // D83D followed by DE00 combines to 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, and the low
        // unit is consumed as well.
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size()) {
            const char32_t low = static_cast<char32_t>(text[i + 1]) & 0xFFFF;
            if (low >= 0xDC00 && low <= 0xDFFF) {
                appendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
                ++i;
                continue;
            }
        }
        // A high surrogate without a low one after it, or a low surrogate on its own, becomes
        // U+FFFD.
        if (unit >= 0xD800 && unit <= 0xDFFF)
            appendUtf8(out, 0xFFFD);
        else
            appendUtf8(out, unit);
    }
    return out;
}

std::string StringUtils::reverseByBlock(const std::string& text, std::size_t blockSize) {
    return reverseBlocks(text, blockSize);
}

std::wstring StringUtils::reverseByBlock(const std::wstring& text, std::size_t blockSize) {
    return reverseBlocks(text, blockSize);
}
