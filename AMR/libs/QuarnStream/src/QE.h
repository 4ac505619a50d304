#pragma once

#include <cstdint>
#include <vector>

// Field errors of the record models. Bad line content is never thrown: each
// model collects (column, code) pairs in three lists (parse, mandatory, build)
// and its caller decides what to do with the line.
namespace QE {

enum errorType : std::int32_t {
    // parse
    PARSE_INTEGER = 1,
    PARSE_BOOLEAN = 3,
    PARSE_DECIMAL = 4,
    PARSE_FLUID = 17,
    PARSE_READ_STATUS = 18,
    PARSE_READ_METHOD = 19,
    PARSE_QUARN_TYPE = 20,
    PARSE_LINE_TYPE = 21,
    PARSE_ALARM_WORD = 22,
    PARSE_ALARM_DIGIT = 23,
    PARSE_ENQUIRY_AREA_TYPE = 24,
    PARSE_ENQUIRY_AREA_MODE = 25,
    PARSE_DATETIME = 26,
    PARSE_DATE = 27,
    PARSE_OTHER_LINE_TYPE = 515,
    // mandatory
    MANDATORY_UNSET = 513,
    MANDATORY_GROUP_PARTLY_SET = 514,
    // build
    BUILD_INTEGER = 257,
    BUILD_TEXT_TOO_LONG = 258,
    BUILD_BOOLEAN = 259,
    BUILD_DECIMAL = 260,
    BUILD_FLUID = 273,
    BUILD_READ_STATUS = 274,
    BUILD_READ_METHOD = 275,
    BUILD_DATE = 277,
    BUILD_QUARN_TYPE = 279,
    BUILD_ALARM_DIGIT = 281,
    BUILD_ALARM_WORD = 282,
    BUILD_ENQUIRY_AREA_TYPE = 283,
    BUILD_ENQUIRY_AREA_MODE = 284
};

// column: 1-based first column of the field (0 for the line as a whole; the
// radio-key model uses its field number instead).
struct FieldError {
    std::int32_t column;
    errorType code;
};

inline bool operator==(const FieldError& a, const FieldError& b) {
    return a.column == b.column && a.code == b.code;
}
inline bool operator!=(const FieldError& a, const FieldError& b) {
    return !(a == b);
}

using FieldErrors = std::vector<FieldError>;

} // namespace QE
