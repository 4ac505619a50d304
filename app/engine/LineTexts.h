/*
 * For each kind of line an unload writes, this header holds a table of its text fields: the
 * column, the width, a name used when a text has to be fitted, and a getter and setter on the
 * line's model. The TS_ macros build each row from the stem of a model accessor. The of()
 * overloads pick a model's table by its type alone, so generic code can walk every text field of
 * whatever line it handles.
 */
#pragma once

// The text fields of the lines an unload writes, with their columns and widths: a
// text the handheld holds with control characters, longer than its field, or that
// an 8-bit line file cannot write is fitted to the field and named, field by field
// (UnloadLine).

#include <AMRQuarnModel.h>
#include <EnquiryDefinitionQuarnModel.h>
#include <EnquiryResultQuarnModel.h>
#include <ExtendedAMRQuarnModel.h>
#include <ExtendedDataQuarnModel.h>
#include <MeterChangeQuarnModel.h>
#include <MeterSubscriberQuarnModel.h>
#include <RoundQuarnModel.h>

#include <string>

namespace engine {
namespace line_texts {

// One text field of a line: `column` is where it starts and `width` is how many columns it takes,
// `name` names it when its text is fitted, and the model's getter and setter are held as plain
// function pointers.
template <typename Model> struct TextField {
    int column;
    unsigned int width;
    const char* name;
    std::wstring (*get)(const Model&);
    void (*set)(Model&, const std::wstring&);
};

// Builds a row from the stem FIELD of the model's getter and setter: TS_TEXT(M, 2, 8, "code",
// Code) reads with getCode and writes with setCode. Its lambdas capture nothing, so they convert
// to the row's plain function pointers.
#define TS_TEXT(MODEL, COLUMN, WIDTH, NAME, FIELD)                                                                     \
    TextField<MODEL> {                                                                                                 \
        COLUMN, WIDTH, NAME, [](const MODEL& m) -> std::wstring { return m.get##FIELD(); },                            \
            [](MODEL& m, const std::wstring& v) { m.set##FIELD(v); }                                                   \
    }

// Joins the name by literal concatenation and the accessor stem by token pasting.
// TS_AREA_LABEL(Meter, "meter", 1, 256) is named "meter information area 1 label", uses
// getMeterInformationLabelArea1 and is 16 columns wide.
#define TS_AREA_LABEL(KIND, NAME, K, COLUMN)                                                                           \
    TS_TEXT(RoundQuarnModel, COLUMN, 16, NAME " information area " #K " label", KIND##InformationLabelArea##K)
// The area labels step by 22 columns, 16 of them the label's own; the six columns between two
// labels are not text fields of this table.
inline const TextField<RoundQuarnModel> headerLine[] = {
    TS_TEXT(RoundQuarnModel, 2, 8, "code", Code),
    TS_TEXT(RoundQuarnModel, 10, 20, "name", Name),
    TS_TEXT(RoundQuarnModel, 32, 160, "message", Message),
    TS_TEXT(RoundQuarnModel, 192, 64, "consumption limit", ConsumtionLimit),
    TS_AREA_LABEL(Meter, "meter", 1, 256),
    TS_AREA_LABEL(Meter, "meter", 2, 278),
    TS_AREA_LABEL(Meter, "meter", 3, 300),
    TS_AREA_LABEL(Meter, "meter", 4, 322),
    TS_AREA_LABEL(Meter, "meter", 5, 344),
    TS_AREA_LABEL(Subscriber, "subscriber", 1, 366),
    TS_AREA_LABEL(Subscriber, "subscriber", 2, 388),
    TS_AREA_LABEL(Subscriber, "subscriber", 3, 410),
    TS_AREA_LABEL(Subscriber, "subscriber", 4, 432),
    TS_AREA_LABEL(Subscriber, "subscriber", 5, 454),
    TS_TEXT(RoundQuarnModel, 511, 2, "reserved user code", ReservedUserCode),
};
#undef TS_AREA_LABEL

// K counts pages from 0, so label A sits at column 3 and label P at 3 + 20 * 15 = 303, ending at
// 322 just before the first question.
#define TS_PAGE_LABEL(X, K) TS_TEXT(EnquiryDefinitionQuarnModel, 3 + 20 * K, 20, "label " #X, Label##X)
// Each question takes 27 columns from 323: its 16-column label, three columns this table leaves
// out, then its 8-column list. So question 1 has its label at 323 and its list at 342, and
// question 5 has its label at 431 and its list at 450.
#define TS_QUESTION(K)                                                                                                 \
    TS_TEXT(EnquiryDefinitionQuarnModel, 323 + 27 * (K - 1), 16, "question " #K " label", Area##K##Label),             \
        TS_TEXT(EnquiryDefinitionQuarnModel, 342 + 27 * (K - 1), 8, "question " #K " list", Area##K##List)
inline const TextField<EnquiryDefinitionQuarnModel> pageLine[] = {
    TS_TEXT(EnquiryDefinitionQuarnModel, 2, 1, "page number", PageNumber),
    TS_PAGE_LABEL(A, 0),
    TS_PAGE_LABEL(B, 1),
    TS_PAGE_LABEL(C, 2),
    TS_PAGE_LABEL(D, 3),
    TS_PAGE_LABEL(E, 4),
    TS_PAGE_LABEL(F, 5),
    TS_PAGE_LABEL(G, 6),
    TS_PAGE_LABEL(H, 7),
    TS_PAGE_LABEL(I, 8),
    TS_PAGE_LABEL(J, 9),
    TS_PAGE_LABEL(K, 10),
    TS_PAGE_LABEL(L, 11),
    TS_PAGE_LABEL(M, 12),
    TS_PAGE_LABEL(N, 13),
    TS_PAGE_LABEL(O, 14),
    TS_PAGE_LABEL(P, 15),
    TS_QUESTION(1),
    TS_QUESTION(2),
    TS_QUESTION(3),
    TS_QUESTION(4),
    TS_QUESTION(5),
};
#undef TS_PAGE_LABEL
#undef TS_QUESTION

// The four history slot types are 19 columns apart, from 156 to 213.
inline const TextField<MeterSubscriberQuarnModel> meterLine[] = {
    TS_TEXT(MeterSubscriberQuarnModel, 6, 150, "subscriber information", SubscriberInformation),
    TS_TEXT(MeterSubscriberQuarnModel, 156, 1, "history slot 1 type", MeterHistory1ReadingType),
    TS_TEXT(MeterSubscriberQuarnModel, 175, 1, "history slot 2 type", MeterHistory2ReadingType),
    TS_TEXT(MeterSubscriberQuarnModel, 194, 1, "history slot 3 type", MeterHistory3ReadingType),
    TS_TEXT(MeterSubscriberQuarnModel, 213, 1, "history slot 4 type", MeterHistory4ReadingType),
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
    TS_TEXT(ExtendedAMRQuarnModel, 100, 2, "reserved alarm", ReservedAlarm),
};

// Each answer takes 32 columns: a 1-column code, then 30 columns of text. The column after each
// text (55, 87, ...) is not in this table.
inline const TextField<EnquiryResultQuarnModel> answerLine[] = {
    TS_TEXT(EnquiryResultQuarnModel, 2, 1, "page number", PageNumber),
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

// The table of a model's text fields.
inline const auto& of(const RoundQuarnModel&) {
    // Each overload uses its argument only to pick the table. Returning the array by reference
    // keeps its length in the type, so callers can range-for over it.
    return headerLine;
}
inline const auto& of(const EnquiryDefinitionQuarnModel&) {
    return pageLine;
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
inline const auto& of(const EnquiryResultQuarnModel&) {
    return answerLine;
}
inline const auto& of(const ExtendedDataQuarnModel&) {
    return positionLine;
}

} // namespace line_texts
} // namespace engine
