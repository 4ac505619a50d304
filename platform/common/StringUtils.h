#pragma once

#include <string>

// Wide texts hold one UTF-16 code unit per element on every platform, so column
// arithmetic and file bytes are the same as on Windows.
class StringUtils {
public:
    // UTF-8 to UTF-16 code units. A byte that does not start a valid UTF-8
    // sequence is taken as the Latin-1 character of the same value, so no byte is lost.
    static std::wstring to_wstring(const std::string& text);

    // UTF-16 code units to UTF-8. A lone surrogate becomes U+FFFD.
    static std::string to_string(const std::wstring& text);

    // Reverses the order of the blocks of `blockSize` characters: "ABCD" by 2 gives
    // "CDAB". A shorter last block (odd length) becomes the first block.
    static std::string reverseByBlock(const std::string& text, std::size_t blockSize);
    static std::wstring reverseByBlock(const std::wstring& text, std::size_t blockSize);
};
