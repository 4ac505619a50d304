#pragma once

#include "QF.h"
#include "QuarnStreamExport.h"

#include <string>

// Moves one field between the text of a fixed-width line and a typed value.
//
// Readers take the field's text and a reference to the target; on failure they
// return false, leave the target untouched and print one diagnostic line on the
// console (standard output, UTF-8). Writers take a pointer to the field's first
// character inside a line already filled with blanks, write exactly their
// characters and never a terminator.
//
// Wide texts hold one UTF-16 code unit per element. Numbers are read and
// written with "." as decimal point whatever the process locale, without
// touching the locale, so the conversions may run on any thread. Dates are
// seconds since 1970 that fit a signed 32-bit integer (the files' range); a
// date outside it is a conversion failure. `int` and `long` fields are 32-bit
// in the format: toLong refuses values that a 32-bit long cannot hold.
class QUARNSTREAM_EXPORT StrConv {
public:
    StrConv() = delete;

    static const int ENCODING_ANSI;
    static const int ENCODING_UTF8BOM;
    static const int ENCODING_UTF16LE;
    static const int ENCODING_UTF16BE;

    static const wchar_t* const DATEFORMAT;     // "%Y%m%d"
    static const wchar_t* const DATETIMEFORMAT; // "%Y%m%d%H%M"
    static const wchar_t* const YEARFORMAT;     // "%Y"

    // Text handling. White space is exactly space, tab, LF, VT, FF and CR.
    static std::wstring rtrim(std::wstring& text);
    static std::wstring ltrim(std::wstring& text);
    static std::wstring resize(const wchar_t* position, unsigned int count, bool trim);

    // Numbers, dates and flags.
    static bool toInt(std::wstring& text, int& value);
    static bool toLong(std::wstring& text, long& value);
    static bool toLongLong(std::wstring& text, long long& value);
    static bool toDouble(std::wstring& text, double& value); // turns every ',' of text into '.'
    static bool toDate(std::wstring& text, long& value);
    static bool toDateTime(std::wstring& text, long& value);
    static bool toYear(const std::wstring& text, long& value);
    static bool toBool(wchar_t& character, bool& value);

    static bool fromInt(const int& value, wchar_t* field, unsigned int width);
    static bool fromLong(const long& value, wchar_t* field, unsigned int width);
    static bool fromLongLong(const long long& value, wchar_t* field, unsigned int width);
    static bool fromDouble(const double& value, wchar_t* field, unsigned int width, int decimals);
    static bool fromDate(const long& value, wchar_t* field, const wchar_t* format);
    static bool fromWString(const std::wstring& text, wchar_t* field, unsigned int width);
    static bool fromBool(const bool& value, wchar_t* field, int);
    static bool fromBool(const bool& value, std::wstring& text);

    static bool is_number(const std::string& text);
    static bool is_number(const std::wstring& text);
    static bool hexStrToInt(std::wstring& text, int& value);

    // Coded one-character fields.
    static bool toLineType(wchar_t& c, QF::QuarnLineType& t);
    static bool fromLineType(const QF::QuarnLineType& t, wchar_t* field);

    static bool toQuarnType(wchar_t& c, QF::QuarnType& t);
    static bool toQuarnType(const wchar_t* text, QF::QuarnType& t);
    static bool fromQuarnType(const QF::QuarnType& t, wchar_t* field, int);

    static bool toFluidType(wchar_t& c, QF::MeterFluid& f);
    static bool toFluidType(const wchar_t* text, QF::MeterFluid& f);
    static bool fromFluidType(const QF::MeterFluid& f, wchar_t* field, int);

    static bool toReadMethod(wchar_t& c, QF::ReadMethod& m);
    static bool toReadMethod(const wchar_t* text, QF::ReadMethod& m);
    static bool fromReadMethod(const QF::ReadMethod& m, wchar_t* field, int);
    static bool stringFromReadMethod(const QF::ReadMethod& m, std::wstring* text);

    static bool toReadStatus(wchar_t& c, QF::ReadStatus& s);
    static bool toReadStatus(const char* text, QF::ReadStatus& s);
    static bool fromReadStatus(const QF::ReadStatus& s, wchar_t* field, int);

    // One history alarm digit.
    static bool toAmrAlarms(wchar_t& c, QF::AmrAlarms& a);
    static bool fromAmrAlarm(const QF::AmrAlarms& a, wchar_t* field, int);

    static bool toEnquryAreaType(wchar_t& c, QF::EnquiryAreaType& t);
    static bool fromEnquryAreaType(const QF::EnquiryAreaType& t, wchar_t* field, int);
    static bool toEnquiryAreaMode(wchar_t& c, QF::EnquiryAreaMode& m);
    static bool fromEnquiryAreaMode(const QF::EnquiryAreaMode& m, wchar_t* field, int);

    // The four-digit alarm word: flags 1-8 in the first byte (flag 1 = bit 0 of
    // it), flags 9-12 in bits 0-3 of the second.
    static bool fromAmrAlarms(const bool& f1, const bool& f2, const bool& f3, const bool& f4, const bool& f5,
                              const bool& f6, const bool& f7, const bool& f8, const bool& f9, const bool& f10,
                              const bool& f11, const bool& f12, wchar_t* field);
    static bool toAmrAlarm(std::wstring text, bool& f1, bool& f2, bool& f3, bool& f4, bool& f5, bool& f6, bool& f7,
                           bool& f8, bool& f9, bool& f10, bool& f11, bool& f12);
};
