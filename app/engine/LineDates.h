#pragma once

// The date fields of the lines a reader's work comes back on, with their columns and
// formats. The line models convert dates through 32 bits, up to 2038-01-19; the
// handheld keeps later ones (a clock far ahead, a date typed wrong). An unload
// writes such a date from its value when the field's text can hold it, and the
// check and the load of a round file read it back, so that the file loads again.

#include <AMRQuarnModel.h>
#include <EnquiryDefinitionQuarnModel.h>
#include <EnquiryResultQuarnModel.h>
#include <ExtendedAMRQuarnModel.h>
#include <ExtendedDataQuarnModel.h>
#include <MeterChangeQuarnModel.h>
#include <MeterSubscriberQuarnModel.h>
#include <QE.h>
#include <QuarnLine.h>
#include <RoundQuarnModel.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace engine {
namespace line_dates {

// The local date (and time) `seconds` has in `format` ("%Y%m%d" or "%Y%m%d%H%M"),
// when a field of that format can hold it: a four-digit year, and a text that
// reads back as a time after 1970-01-01 00:00 UTC (a time in the first hours of
// 1970 reads back before it, or at it, in a zone east of UTC).
std::optional<std::wstring> text(long long seconds, const wchar_t* format);
// The time a date field's text names, past 2038 too; nothing for a text that is
// not a date of the format.
std::optional<long long> read(const std::wstring& text, const wchar_t* format);
unsigned int width(const wchar_t* format);

template <typename Model> struct DateField {
    int column;
    const wchar_t* format;
    long long (*get)(const Model&);
    void (*set)(Model&, long long);
};

#define TS_DATE(MODEL, COLUMN, FORMAT, FIELD)                                                                          \
    DateField<MODEL> {                                                                                                 \
        COLUMN, FORMAT, [](const MODEL& m) -> long long { return m.get##FIELD(); },                                    \
            [](MODEL& m, long long v) { m.set##FIELD(static_cast<long>(v)); }                                          \
    }

inline const wchar_t* const kDate = L"%Y%m%d";
inline const wchar_t* const kDateTime = L"%Y%m%d%H%M";
inline const wchar_t* const kYear = L"%Y";

inline const DateField<RoundQuarnModel> headerLine[] = {
    TS_DATE(RoundQuarnModel, 499, kDate, RoundImportDate),
};

inline const DateField<MeterSubscriberQuarnModel> meterLine[] = {
    TS_DATE(MeterSubscriberQuarnModel, 157, kDate, MeterHistory1ReadingDate),
    TS_DATE(MeterSubscriberQuarnModel, 176, kDate, MeterHistory2ReadingDate),
    TS_DATE(MeterSubscriberQuarnModel, 195, kDate, MeterHistory3ReadingDate),
    TS_DATE(MeterSubscriberQuarnModel, 214, kDate, MeterHistory4ReadingDate),
    TS_DATE(MeterSubscriberQuarnModel, 380, kYear, MeterInstallationYear),
    TS_DATE(MeterSubscriberQuarnModel, 384, kDate, MeterPreviousReadingDate),
    TS_DATE(MeterSubscriberQuarnModel, 426, kDateTime, MeterReadingDate),
    TS_DATE(MeterSubscriberQuarnModel, 494, kDateTime, MeterLastUpdateDate),
};

inline const DateField<AMRQuarnModel> radioLine[] = {
    TS_DATE(AMRQuarnModel, 2, kDate, InstallationDate),
    TS_DATE(AMRQuarnModel, 252, kDate, PreviousReadingDate),
    TS_DATE(AMRQuarnModel, 354, kDate, CurrentReadingDate),
    TS_DATE(AMRQuarnModel, 457, kDateTime, LastReadFailDate),
};

inline const DateField<MeterChangeQuarnModel> changeLine[] = {
    TS_DATE(MeterChangeQuarnModel, 38, kDate, NewMeterInstallationDate),
};

#define TS_SLOT(K) TS_DATE(ExtendedAMRQuarnModel, 102 + 22 * (K - 1), kDateTime, History##K##DateTime)
inline const DateField<ExtendedAMRQuarnModel> extendedLine[] = {
    TS_DATE(ExtendedAMRQuarnModel, 64, kDateTime, ReadingDate),
    TS_SLOT(1),
    TS_SLOT(2),
    TS_SLOT(3),
    TS_SLOT(4),
    TS_SLOT(5),
    TS_SLOT(6),
    TS_SLOT(7),
    TS_SLOT(8),
    TS_SLOT(9),
    TS_SLOT(10),
    TS_SLOT(11),
    TS_SLOT(12),
    TS_SLOT(13),
    TS_SLOT(14),
    TS_SLOT(15),
    TS_SLOT(16),
    TS_SLOT(17),
    TS_SLOT(18),
};
#undef TS_SLOT

// An enquiry page holds no date.
inline const std::vector<DateField<EnquiryDefinitionQuarnModel>> pageLine;

inline const DateField<EnquiryResultQuarnModel> answerLine[] = {
    TS_DATE(EnquiryResultQuarnModel, 15, kDate, LastModificationDate),
};

inline const DateField<ExtendedDataQuarnModel> positionLine[] = {
    TS_DATE(ExtendedDataQuarnModel, 62, kDate, UpdateDate),
};

#undef TS_DATE

inline const auto& of(const RoundQuarnModel&) {
    return headerLine;
}
inline const auto& of(const MeterSubscriberQuarnModel&) {
    return meterLine;
}
inline const auto& of(const AMRQuarnModel&) {
    return radioLine;
}
inline const auto& of(const MeterChangeQuarnModel&) {
    return changeLine;
}
inline const auto& of(const ExtendedAMRQuarnModel&) {
    return extendedLine;
}
inline const auto& of(const EnquiryDefinitionQuarnModel&) {
    return pageLine;
}
inline const auto& of(const EnquiryResultQuarnModel&) {
    return answerLine;
}
inline const auto& of(const ExtendedDataQuarnModel&) {
    return positionLine;
}

// The text of a field of `line`, trimmed of its trailing blanks.
std::wstring fieldText(const QuarnLine::quarnLine_t& line, int column, unsigned int width);

// The parse errors of a model made from `line`, less those of its date fields that
// hold a date after 2038, which are set to it. Lines without such fields keep
// their errors.
template <typename Model>
auto widen(const QuarnLine::quarnLine_t& line, Model& model, int) -> decltype(of(model), QE::FieldErrors()) {
    QE::FieldErrors errors = model.getParseErrors();
    if (errors.empty())
        return errors;
    for (const auto& field : of(model)) {
        // A year reads whole whatever it is.
        if (width(field.format) == 4)
            continue;
        const QE::FieldError failed{field.column, width(field.format) == 8 ? QE::PARSE_DATE : QE::PARSE_DATETIME};
        for (auto e = errors.begin(); e != errors.end(); ++e) {
            if (*e != failed)
                continue;
            const std::optional<long long> value =
                read(fieldText(line, field.column, width(field.format)), field.format);
            if (value && *value > INT32_MAX) {
                field.set(model, *value);
                errors.erase(e);
            }
            break;
        }
    }
    return errors;
}
template <typename Model> QE::FieldErrors widen(const QuarnLine::quarnLine_t&, Model& model, long) {
    return model.getParseErrors();
}
template <typename Model> QE::FieldErrors widen(const QuarnLine::quarnLine_t& line, Model& model) {
    return widen(line, model, 0);
}

} // namespace line_dates
} // namespace engine
