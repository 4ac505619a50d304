#pragma once

// The fields of the lines an unload writes that are not texts or dates (those are in
// LineTexts.h and LineDates.h): whole numbers, decimals, flags, one-character codes
// and alarm words, each with its column, its width and the least value its line
// writes there, and the groups of fields a line takes only whole. Together the three
// tables hold every field of every line an unload writes: the gate (UnloadLine) puts
// a value into a line only through its field's row here.

#include <AMRQuarnModel.h>
#include <EnquiryDefinitionQuarnModel.h>
#include <EnquiryResultQuarnModel.h>
#include <ExtendedAMRQuarnModel.h>
#include <ExtendedDataQuarnModel.h>
#include <MeterChangeQuarnModel.h>
#include <MeterSubscriberQuarnModel.h>
#include <RoundQuarnModel.h>

#include <utility>
#include <vector>

namespace engine {
namespace line_fields {

// A whole number, right-aligned in `width` columns, written from `least` on.
// `direct`: the line's model holds it through 32 bits only, so the gate writes its
// digits itself. `zeros`: the line writes it with leading zeros.
template <typename Model> struct IntegerField {
    int column;
    unsigned int width;
    long long least;
    void (*set)(Model&, long long);
    long long (*get)(const Model&);
    bool direct = false;
    bool zeros = false;
};

// A decimal written with `decimals` decimals in `width` columns (cut to them: a
// decimal may lose decimals, never a digit of its whole part), from `least` on
// (above it when `above`).
template <typename Model> struct DecimalField {
    int column;
    unsigned int width;
    int decimals;
    double least;
    bool above;
    void (*set)(Model&, double);
    double (*get)(const Model&);
};

// A flag: '1' or '0'.
template <typename Model> struct FlagField {
    int column;
    void (*set)(Model&, bool);
    bool (*get)(const Model&);
};

// A one-character code: `written` answers the character the line writes for the
// code, or 0 when the line has no value for it.
template <typename Model> struct CodeField {
    int column;
    wchar_t (*written)(wchar_t);
    void (*set)(Model&, wchar_t);
};

// An alarm word: twelve flags in four hexadecimal digits.
template <typename Model> struct WordField {
    int column;
    void (*set)(Model&, unsigned int);
    unsigned int (*get)(const Model&);
};

template <typename Model> struct Table {
    // The line's type.
    wchar_t type = 0;
    std::vector<IntegerField<Model>> integers;
    std::vector<DecimalField<Model>> decimals;
    std::vector<FlagField<Model>> flags;
    std::vector<CodeField<Model>> codes;
    std::vector<WordField<Model>> words;
    // The fields a line takes only whole (the load refuses one partly set, naming
    // the first column): by that column, the columns of its fields.
    std::vector<std::pair<int, std::vector<int>>> groups;
};

const Table<RoundQuarnModel>& of(const RoundQuarnModel&);
const Table<MeterSubscriberQuarnModel>& of(const MeterSubscriberQuarnModel&);
const Table<AMRQuarnModel>& of(const AMRQuarnModel&);
const Table<MeterChangeQuarnModel>& of(const MeterChangeQuarnModel&);
const Table<ExtendedAMRQuarnModel>& of(const ExtendedAMRQuarnModel&);
const Table<EnquiryDefinitionQuarnModel>& of(const EnquiryDefinitionQuarnModel&);
const Table<EnquiryResultQuarnModel>& of(const EnquiryResultQuarnModel&);
const Table<ExtendedDataQuarnModel>& of(const ExtendedDataQuarnModel&);

// The type of a model's line.
template <typename Model> wchar_t lineType(const Model& model) {
    return of(model).type;
}

} // namespace line_fields
} // namespace engine
