#pragma once

// The text fields of the lines an unload writes, with their columns and widths: a
// text the handheld holds that is longer than its field is cut to the field, and
// one an 8-bit line file cannot write is named, field by field.

#include <AMRQuarnModel.h>
#include <EnquiryResultQuarnModel.h>
#include <ExtendedAMRQuarnModel.h>
#include <ExtendedDataQuarnModel.h>
#include <MeterChangeQuarnModel.h>
#include <MeterSubscriberQuarnModel.h>

#include <string>

namespace engine {
namespace line_texts {

template <typename Model> struct TextField {
    int column;
    unsigned int width;
    const char* name;
    std::wstring (*get)(const Model&);
    void (*set)(Model&, const std::wstring&);
};

#define TS_TEXT(MODEL, COLUMN, WIDTH, NAME, FIELD)                                                                     \
    TextField<MODEL> {                                                                                                 \
        COLUMN, WIDTH, NAME, [](const MODEL& m) -> std::wstring { return m.get##FIELD(); },                            \
            [](MODEL& m, const std::wstring& v) { m.set##FIELD(v); }                                                   \
    }

inline const TextField<MeterSubscriberQuarnModel> meterLine[] = {
    TS_TEXT(MeterSubscriberQuarnModel, 6, 150, "subscriber information", SubscriberInformation),
    TS_TEXT(MeterSubscriberQuarnModel, 232, 120, "meter information", MeterInformation),
    TS_TEXT(MeterSubscriberQuarnModel, 352, 12, "serial number", MeterSerialNumber),
    TS_TEXT(MeterSubscriberQuarnModel, 366, 12, "corrected serial number", MeterCorrectedSerialNumber),
    TS_TEXT(MeterSubscriberQuarnModel, 460, 2, "subscriber marking code", SubscriberMarkingCode),
    TS_TEXT(MeterSubscriberQuarnModel, 462, 2, "meter marking code", MeterMarkingCode),
    TS_TEXT(MeterSubscriberQuarnModel, 464, 30, "message", MeterMessage),
    TS_TEXT(MeterSubscriberQuarnModel, 508, 5, "reader code", MeterReadingUserCode),
};

inline const TextField<AMRQuarnModel> radioLine[] = {
    TS_TEXT(AMRQuarnModel, 10, 16, "meter reference", MeterReference),
    TS_TEXT(AMRQuarnModel, 26, 12, "meter serial number", MeterSerialNumber),
    TS_TEXT(AMRQuarnModel, 56, 16, "module reference", Referance),
    TS_TEXT(AMRQuarnModel, 72, 16, "module serial number", SerialNumber),
    TS_TEXT(AMRQuarnModel, 88, 16, "module internal serial number", InternalSerialNumber),
    TS_TEXT(AMRQuarnModel, 104, 128, "module data", Data),
    TS_TEXT(AMRQuarnModel, 290, 64, "previous module status", PreviousAmrStatus),
    TS_TEXT(AMRQuarnModel, 392, 64, "current module status", CurrentAmrStatus),
};

inline const TextField<MeterChangeQuarnModel> changeLine[] = {
    TS_TEXT(MeterChangeQuarnModel, 2, 12, "old serial number", OldMeterSerialNumber),
    TS_TEXT(MeterChangeQuarnModel, 14, 12, "new serial number", NewMeterSerialNumber),
};

inline const TextField<ExtendedAMRQuarnModel> extendedLine[] = {
    TS_TEXT(ExtendedAMRQuarnModel, 2, 16, "meter reference", MeterReference),
    TS_TEXT(ExtendedAMRQuarnModel, 18, 12, "meter serial number", MeterSerialNumber),
    TS_TEXT(ExtendedAMRQuarnModel, 30, 16, "module reference", AmrReference),
    TS_TEXT(ExtendedAMRQuarnModel, 46, 16, "module serial number", AmrSerialNumber),
};

inline const TextField<EnquiryResultQuarnModel> answerLine[] = {
    TS_TEXT(EnquiryResultQuarnModel, 3, 12, "meter serial number", MeterSerialNumber),
    TS_TEXT(EnquiryResultQuarnModel, 24, 1, "answer 1 code", Area1Code),
    TS_TEXT(EnquiryResultQuarnModel, 25, 30, "answer 1", Area1Result),
    TS_TEXT(EnquiryResultQuarnModel, 56, 1, "answer 2 code", Area2Code),
    TS_TEXT(EnquiryResultQuarnModel, 57, 30, "answer 2", Area2Result),
    TS_TEXT(EnquiryResultQuarnModel, 88, 1, "answer 3 code", Area3Code),
    TS_TEXT(EnquiryResultQuarnModel, 89, 30, "answer 3", Area3Result),
    TS_TEXT(EnquiryResultQuarnModel, 120, 1, "answer 4 code", Area4Code),
    TS_TEXT(EnquiryResultQuarnModel, 121, 30, "answer 4", Area4Result),
    TS_TEXT(EnquiryResultQuarnModel, 152, 1, "answer 5 code", Area5Code),
    TS_TEXT(EnquiryResultQuarnModel, 153, 30, "answer 5", Area5Result),
};

inline const TextField<ExtendedDataQuarnModel> positionLine[] = {
    TS_TEXT(ExtendedDataQuarnModel, 2, 12, "meter serial number", MeterSerialNumber),
    TS_TEXT(ExtendedDataQuarnModel, 70, 2, "score type", ScoreType),
    TS_TEXT(ExtendedDataQuarnModel, 72, 8, "score", ScoreValue),
};

#undef TS_TEXT

// The table of a model's text fields (none for the lines the office alone writes).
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
inline const auto& of(const EnquiryResultQuarnModel&) {
    return answerLine;
}
inline const auto& of(const ExtendedDataQuarnModel&) {
    return positionLine;
}

} // namespace line_texts
} // namespace engine
