#pragma once

#include <cstdint>

// One-character codes of the Quarn format. Each enumerator's value is the
// character that stands in the line, so a value converts to its column with a
// plain cast. '!' means "not set": writers skip it, so the column keeps its blank.
//
// The 8-bit codes are read from the low 8 bits of a character (as the files were
// produced by a narrowing cast); the two enquiry codes are 16 bits wide and
// compared whole.
namespace QF {

// Column 1 of every 514-character line. There is no type '8'.
enum class QuarnLineType : std::uint8_t {
    Round = '0',
    MeterSubscriber = '1',
    AMR = '2',
    MeterChange = '3',
    ExtendedAMR = '4',
    EnquiryDefinition = '5',
    EnquiryResult = '6',
    ExtendedData = '7',
    RecordInformation = '9',
    NotSet = '!'
};

// Type of an information area of the round header. 'N' is written as '1' and
// 'A' as '2'; the other letters carry meanings the library does not interpret.
enum class QuarnType : std::uint8_t {
    Code1 = '1',
    Code2 = '2',
    CodeA = 'A',
    CodeB = 'B',
    CodeD = 'D',
    CodeH = 'H',
    CodeN = 'N',
    CodeY = 'Y',
    Code_d = 'd',
    Code_n = 'n',
    NotSet = '!'
};

// A blank fluid column reads as W; Blank can still be set and is written as ' '.
enum class MeterFluid : std::uint8_t {
    Blank = ' ',
    C = 'C',
    E = 'E',
    G = 'G',
    H = 'H',
    T = 'T',
    W = 'W',
    NotSet = '!'
};

// T is read but never written.
enum class ReadMethod : std::uint8_t { A = 'A', M = 'M', T = 'T', NotSet = '!' };

enum class ReadStatus : std::uint8_t { Status1 = '1', Status2 = '2', Status3 = '3', Status4 = '4', NotSet = '!' };

// Alarm digit of one history slot.
enum class AmrAlarms : std::uint8_t {
    Alarm0 = '0',
    Alarm1 = '1',
    Alarm2 = '2',
    Alarm3 = '3',
    Alarm4 = '4',
    Alarm5 = '5',
    Alarm6 = '6',
    Alarm7 = '7',
    NotSet = '!'
};

enum class EnquiryAreaType : std::uint16_t { C = 'C', N = 'N', A = 'A', NotSet = '!' };

enum class EnquiryAreaMode : std::uint16_t { H = 'H', N = 'N', R = 'R', U = 'U', NotSet = '!' };

// The character of a code, for debug texts and columns.
template <typename E> constexpr wchar_t toChar(E value) {
    return static_cast<wchar_t>(value);
}

} // namespace QF
