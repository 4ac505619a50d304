/*
 * Builds one table per line type listing the fields a round file line holds besides its dates:
 * integers, decimals, flags, single-character codes, alarm bit words and groups of columns. Each
 * entry has the column it starts at, plus a setter and a getter on the line's model. The TS_
 * macros turn a model member name into such a setter and getter lambda pair. Each table is built
 * once, on first use, by the `of` overloads at the end, and the caller picks one by passing a
 * model of the line's type. A group is keyed by its first column and lists the columns of its
 * member fields.
 */
#include "LineFields.h"

#include "QuarnAccessors.h"

#include <limits>
#include <string>

namespace engine {
namespace line_fields {

namespace {

// Position decimals take negative infinity, which lies below every finite double, as their least
// value.
const double kNoLeast = -std::numeric_limits<double>::infinity();

// The written character of a code among `values`, each written as itself unless
// `as` maps it; 0 for a character the line has no value for.
wchar_t writtenCode(wchar_t c, const wchar_t* values, const wchar_t* as = nullptr) {
    // The index of `c` in `values` picks the written character from `as`, so `as` must be at least
    // as long as `values`. With the area types, 'N' sits at index 6 and gives '1', and 'A' sits at
    // index 2 and gives '2'.
    for (const wchar_t* v = values; *v != 0; ++v)
        if (*v == c)
            return as ? as[v - values] : c;
    return 0;
}

// The setter casts the incoming long long to whatever type the getter returns, so one macro serves
// integer members of any width.
#define TS_INTEGER(MODEL, COLUMN, WIDTH, LEAST, FIELD)                                                                 \
    IntegerField<MODEL> {                                                                                              \
        COLUMN, WIDTH, LEAST, [](MODEL& m, long long v) { m.set##FIELD(static_cast<decltype(m.get##FIELD())>(v)); },   \
            [](const MODEL& m) -> long long { return m.get##FIELD(); }                                                 \
    }
#define TS_DECIMAL(MODEL, COLUMN, WIDTH, DECIMALS, LEAST, ABOVE, FIELD)                                                \
    DecimalField<MODEL> {                                                                                              \
        COLUMN, WIDTH, DECIMALS, LEAST, ABOVE, [](MODEL& m, double v) { m.set##FIELD(v); },                            \
            [](const MODEL& m) -> double { return m.get##FIELD(); }                                                    \
    }
// GET and SET are taken as whole member names, as with isExternalAMR and setExternamAMR, which a
// shared prefix could not build.
#define TS_FLAG(MODEL, COLUMN, GET, SET)                                                                               \
    FlagField<MODEL> {                                                                                                 \
        COLUMN, [](MODEL& m, bool v) { m.SET(v); }, [](const MODEL& m) -> bool { return m.GET(); }                     \
    }
// A code of enumeration TYPE among VALUES (written as AS when given).
#define TS_CODE(MODEL, COLUMN, TYPE, SET, VALUES, AS)                                                                  \
    CodeField<MODEL> {                                                                                                 \
        COLUMN, [](wchar_t c) { return writtenCode(c, VALUES, AS); },                                                  \
            [](MODEL& m, wchar_t c) { m.SET(static_cast<TYPE>(c)); }                                                   \
    }

// Area types, with 'N' written as '1' and 'A' as '2'.
const wchar_t* const kAreaTypes = L"12ABDHNYdn";
// Matches kAreaTypes position for position, and has the same length.
const wchar_t* const kAreaTypesWritten = L"122BDH1Ydn";

// Information area K of the header (meter areas 0 to 4, subscriber areas 5 to 9).
template <int K> void addArea(Table<RoundQuarnModel>& t) {
    using M = RoundQuarnModel;
    // Because `a` is a static local, the captureless lambdas below can name it; each K is its own
    // instantiation with its own `a`.
    static const accessors::InformationArea& a = K < 5 ? accessors::meterAreas[K] : accessors::subscriberAreas[K - 5];
    // Each area spans 22 columns starting at 256. Area 0 has its position at 272 (3 wide), its
    // length at 275 (2 wide) and its type at 277; area 9 starts at 454.
    const int first = 256 + 22 * K;
    t.integers.push_back({first + 16, 3, 0, [](M& m, long long v) { (m.*a.setPosition)(static_cast<int>(v)); },
                          [](const M& m) -> long long { return (m.*a.position)(); }});
    t.integers.push_back({first + 19, 2, 0, [](M& m, long long v) { (m.*a.setLength)(static_cast<int>(v)); },
                          [](const M& m) -> long long { return (m.*a.length)(); }});
    t.codes.push_back({first + 21, [](wchar_t c) { return writtenCode(c, kAreaTypes, kAreaTypesWritten); },
                       [](M& m, wchar_t c) { (m.*a.setType)(static_cast<QF::QuarnType>(c)); }});
    // The group is keyed by the area's first column and also covers its position, length and type
    // columns.
    t.groups.push_back({first, {first, first + 16, first + 19, first + 21}});
}

// clang-format off
Table<RoundQuarnModel> header() {
    using M = RoundQuarnModel;
    Table<M> t;
    // The type is the line-type character: '0' for the header through '7' for a position line.
    t.type = L'0';
    // The default wheel count is 2 wide at column 30, with 4 as its least value, the same value
    // used for a meter's corrected wheels and a new meter's wheel count.
    t.integers = {TS_INTEGER(M, 30, 2, 4, DefaultMeterWheels)};
    addArea<0>(t); addArea<1>(t); addArea<2>(t); addArea<3>(t); addArea<4>(t);
    addArea<5>(t); addArea<6>(t); addArea<7>(t); addArea<8>(t); addArea<9>(t);
    return t;
}

Table<MeterSubscriberQuarnModel> meter() {
    using M = MeterSubscriberQuarnModel;
    Table<M> t;
    t.type = L'1';
    // The four history consumptions sit 19 columns apart (165, 184, 203, 222), each 8 columns
    // after its history date.
    t.integers = {
        TS_INTEGER(M, 2, 4, 0, SubscriberCardOrder),
        TS_INTEGER(M, 165, 10, 0, MeterHistory1Consumption),
        TS_INTEGER(M, 184, 10, 0, MeterHistory2Consumption),
        TS_INTEGER(M, 203, 10, 0, MeterHistory3Consumption),
        TS_INTEGER(M, 222, 10, 0, MeterHistory4Consumption),
        TS_INTEGER(M, 364, 2, 0, MeterWheels),
        TS_INTEGER(M, 378, 2, 4, MeterCorrectedWheels),
        TS_INTEGER(M, 392, 10, 0, MeterPreviousReadingIndex),
        TS_INTEGER(M, 438, 10, 0, MeterReadingIndex),
        TS_INTEGER(M, 449, 10, 0, MeterReadingConsumption),
    };
    // Both estimated consumption bounds take -1.0 as their least value, and together they form the
    // group keyed at 402.
    t.decimals = {
        TS_DECIMAL(M, 402, 12, 6, -1.0, true, MeterMinEstimatedConsumption),
        TS_DECIMAL(M, 414, 12, 6, -1.0, true, MeterMaxEstimatedConsumption),
    };
    t.flags = {TS_FLAG(M, 506, getMeterAuthorizedChange, setMeterAuthorizedChange)};
    // A character outside a code's values maps to 0, the value writtenCode returns for a character
    // the line cannot write. The fluid type counts a space among its values.
    t.codes = {
        TS_CODE(M, 448, QF::ReadStatus, setMeterReadingStatus, L"1234", nullptr),
        // T is read, never written.
        TS_CODE(M, 459, QF::ReadMethod, setMeterReadingMethod, L"MA", nullptr),
        TS_CODE(M, 507, QF::MeterFluid, setMeterFluidType, L" CEGHTW", nullptr),
    };
    // The group at 426 binds the reading's date, index, status, consumption and method.
    // line_check::refused accepts it partly set only when the date, index and method are present.
    t.groups = {
        {156, {156, 157, 165}}, {175, {175, 176, 184}}, {194, {194, 195, 203}}, {213, {213, 214, 222}},
        {384, {384, 392}}, {402, {402, 414}}, {426, {426, 438, 448, 449, 459}},
    };
    return t;
}

Table<AMRQuarnModel> radio() {
    using M = AMRQuarnModel;
    Table<M> t;
    t.type = L'2';
    t.integers = {
        TS_INTEGER(M, 38, 2, 0, SensorPort),
        // The model holds the meter's largest index through 32 bits: the gate writes it.
        {40, 10, 0, [](M&, long long) {}, [](const M& m) -> long long { return m.getMeterMaxIndex(); }, true},
        TS_INTEGER(M, 242, 10, 0, MaxIndex),
        TS_INTEGER(M, 276, 10, 0, PreviousAmrIndex),
        TS_INTEGER(M, 378, 10, 0, CurrentAmrIndex),
        TS_INTEGER(M, 469, 2, 1, ReadFailCount),
    };
    t.decimals = {
        TS_DECIMAL(M, 50, 6, 6, 0.0, true, MeterUnit),
        TS_DECIMAL(M, 232, 10, 6, 0.0, true, PulseWeight),
        TS_DECIMAL(M, 260, 16, 6, 0.0, false, PreviousMeterIndex),
        TS_DECIMAL(M, 362, 16, 6, 0.0, false, CurrentMeterIndex),
    };
    t.flags = {TS_FLAG(M, 456, isExternalAMR, setExternamAMR)};
    // Both alarm words hold 12 bits, with bit b standing for accessors::alarmFlags[b]: the
    // previous word is at column 286 and the current one at 388. Setting 5 (binary 101) sets flags
    // 0 and 2 and clears the other ten. Getting builds the number back the same way.
    const auto word = [](bool previous) {
        return previous ? WordField<M>{286,
                                       [](M& m, unsigned int bits) {
                                           for (int b = 0; b < 12; ++b)
                                               (m.*accessors::alarmFlags[b].setPrevious)(((bits >> b) & 1) != 0);
                                       },
                                       [](const M& m) {
                                           unsigned int bits = 0;
                                           for (int b = 0; b < 12; ++b)
                                               bits |= (m.*accessors::alarmFlags[b].previous)() ? 1u << b : 0u;
                                           return bits;
                                       }}
                        : WordField<M>{388,
                                       [](M& m, unsigned int bits) {
                                           for (int b = 0; b < 12; ++b)
                                               (m.*accessors::alarmFlags[b].setCurrent)(((bits >> b) & 1) != 0);
                                       },
                                       [](const M& m) {
                                           unsigned int bits = 0;
                                           for (int b = 0; b < 12; ++b)
                                               bits |= (m.*accessors::alarmFlags[b].current)() ? 1u << b : 0u;
                                           return bits;
                                       }};
    };
    // The previous word comes first, then the current one.
    t.words = {word(true), word(false)};
    return t;
}

Table<MeterChangeQuarnModel> change() {
    using M = MeterChangeQuarnModel;
    Table<M> t;
    t.type = L'3';
    // These are the columns FieldRules::checkMeterChange names in its messages for the wheel count
    // and the index.
    t.integers = {TS_INTEGER(M, 26, 2, 4, NewMeterWheelsNumber), TS_INTEGER(M, 28, 10, 0, NewMeterIndex)};
    return t;
}

Table<ExtendedAMRQuarnModel> extended() {
    using M = ExtendedAMRQuarnModel;
    Table<M> t;
    t.type = L'4';
    t.integers = {TS_INTEGER(M, 62, 2, 0, AmrSensorPort)};
    // These two decimals, together with the 18 history indexes added below, are the type '4'
    // fields that FieldRules checks as plain decimals.
    t.decimals = {TS_DECIMAL(M, 76, 9, 3, 0.0, false, MeterIndex), TS_DECIMAL(M, 85, 9, 3, 0.0, false, BackflowIndex)};
    t.flags = {
        TS_FLAG(M, 94, getFraudAlarm, setFraudAlarm),         TS_FLAG(M, 95, getLeakAlarm, setLeakAlarm),
        TS_FLAG(M, 96, getBackflowAlarm, setBackflowAlarm),   TS_FLAG(M, 97, getBattryAlarm, setBattryAlarm),
        TS_FLAG(M, 98, getModuleDefectAlarm, setModuleDefectAlarm),
        TS_FLAG(M, 99, getClockFaultAlarm, setClockFaultAlarm),
    };
// Slot K places its index at 114 + 22(K-1) (9 wide, 3 decimals) and its alarm code, '0' to '7', at
// 123 + 22(K-1). Its group is keyed at the slot's date column, 102 + 22(K-1). Slot 1 is
// 102/114/123 and slot 18 is 476/488/497.
#define TS_SLOT(K)                                                                                                     \
    t.decimals.push_back(TS_DECIMAL(M, 114 + 22 * (K - 1), 9, 3, 0.0, false, History##K##Index));                      \
    t.codes.push_back(TS_CODE(M, 123 + 22 * (K - 1), QF::AmrAlarms, setHistory##K##Alarms, L"01234567", nullptr));     \
    t.groups.push_back({102 + 22 * (K - 1), {102 + 22 * (K - 1), 114 + 22 * (K - 1), 123 + 22 * (K - 1)}});
    TS_SLOT(1) TS_SLOT(2) TS_SLOT(3) TS_SLOT(4) TS_SLOT(5) TS_SLOT(6) TS_SLOT(7) TS_SLOT(8) TS_SLOT(9)
    TS_SLOT(10) TS_SLOT(11) TS_SLOT(12) TS_SLOT(13) TS_SLOT(14) TS_SLOT(15) TS_SLOT(16) TS_SLOT(17) TS_SLOT(18)
#undef TS_SLOT
    return t;
}

Table<EnquiryDefinitionQuarnModel> page() {
    using M = EnquiryDefinitionQuarnModel;
    Table<M> t;
    t.type = L'5';
    // The page's order is written with its leading zero.
    IntegerField<M> order = TS_INTEGER(M, 511, 2, 0, Order);
    // With zeros set, order 3 is written as "03".
    order.zeros = true;
    t.integers = {order};
// Question K spans 27 columns from 323 + 27(K-1): its type code is at +16 and its 2-wide size at
// +17, and its group also covers +19. Question 5 starts at 431.
#define TS_QUESTION(K)                                                                                                 \
    t.integers.push_back(TS_INTEGER(M, 340 + 27 * (K - 1), 2, 0, Area##K##Size));                                      \
    t.codes.push_back(TS_CODE(M, 339 + 27 * (K - 1), QF::EnquiryAreaType, setArea##K##Type, L"CNA", nullptr));         \
    t.groups.push_back({323 + 27 * (K - 1),                                                                            \
                        {323 + 27 * (K - 1), 339 + 27 * (K - 1), 340 + 27 * (K - 1), 342 + 27 * (K - 1)}});
    TS_QUESTION(1) TS_QUESTION(2) TS_QUESTION(3) TS_QUESTION(4) TS_QUESTION(5)
#undef TS_QUESTION
    return t;
}

Table<EnquiryResultQuarnModel> answer() {
    using M = EnquiryResultQuarnModel;
    Table<M> t;
    t.type = L'6';
// Each answer's mode code sits 32 columns after the one before: 23, 55, 87, 119 and 151.
#define TS_ANSWER(K)                                                                                                   \
    t.codes.push_back(TS_CODE(M, 23 + 32 * (K - 1), QF::EnquiryAreaMode, setArea##K##Mode, L"HNRU", nullptr));
    TS_ANSWER(1) TS_ANSWER(2) TS_ANSWER(3) TS_ANSWER(4) TS_ANSWER(5)
#undef TS_ANSWER
    return t;
}

Table<ExtendedDataQuarnModel> position() {
    using M = ExtendedDataQuarnModel;
    Table<M> t;
    t.type = L'7';
    // These are the same four columns and widths that FieldRules lists for type '7': 12 decimals
    // for latitude and longitude, and 3 for altitude and accuracy.
    t.decimals = {
        TS_DECIMAL(M, 14, 16, 12, kNoLeast, false, Latitude),
        TS_DECIMAL(M, 30, 16, 12, kNoLeast, false, Longitude),
        TS_DECIMAL(M, 46, 8, 3, kNoLeast, false, Altitude),
        TS_DECIMAL(M, 54, 8, 3, kNoLeast, false, Accuracy),
    };
    return t;
}
// clang-format on

#undef TS_INTEGER
#undef TS_DECIMAL
#undef TS_FLAG
#undef TS_CODE

} // namespace

// Each `of` overload builds its table on the first call and keeps it in a function-local static,
// whose initialisation C++ runs once even across threads. The model argument only selects the
// overload.
#define TS_TABLE(MODEL, MAKE)                                                                                          \
    const Table<MODEL>& of(const MODEL&) {                                                                             \
        static const Table<MODEL> t = MAKE();                                                                          \
        return t;                                                                                                      \
    }
TS_TABLE(RoundQuarnModel, header)
TS_TABLE(MeterSubscriberQuarnModel, meter)
TS_TABLE(AMRQuarnModel, radio)
TS_TABLE(MeterChangeQuarnModel, change)
TS_TABLE(ExtendedAMRQuarnModel, extended)
TS_TABLE(EnquiryDefinitionQuarnModel, page)
TS_TABLE(EnquiryResultQuarnModel, answer)
TS_TABLE(ExtendedDataQuarnModel, position)
#undef TS_TABLE

} // namespace line_fields
} // namespace engine
