/*
 * Builds constant tables of pointers to member functions, so that code can reach numbered field K
 * of a line model at index K - 1 instead of naming each numbered accessor. Each struct holds the
 * getter and setter pairs of one numbered group; a macro pastes the number into the member names
 * and is undefined right after its table. The tables are inline const, so every translation unit
 * that includes the header shares one definition. A call goes through a pointer as
 * (model.*table[k].label)(), with k from 0 to the table's size less one.
 */
#pragma once

// The numbered accessors of the line models as tables, so that the engine walks
// labels, areas, alarm flags and history slots by number.

#include <AMRQuarnModel.h>
#include <EnquiryDefinitionQuarnModel.h>
#include <EnquiryResultQuarnModel.h>
#include <ExtendedAMRQuarnModel.h>
#include <MeterSubscriberQuarnModel.h>
#include <RoundQuarnModel.h>

#include <string>

namespace engine {
namespace accessors {

// The label, position, length and type of one information area of a round header, each as a getter
// and setter pair.
struct InformationArea {
    // Each pointer's signature must match the model's member exactly, including return type,
    // parameter type and const, or the table entry does not compile.
    std::wstring (RoundQuarnModel::*label)() const;
    void (RoundQuarnModel::*setLabel)(const std::wstring&);
    int (RoundQuarnModel::*position)() const;
    void (RoundQuarnModel::*setPosition)(int);
    int (RoundQuarnModel::*length)() const;
    void (RoundQuarnModel::*setLength)(int);
    QF::QuarnType (RoundQuarnModel::*type)() const;
    void (RoundQuarnModel::*setType)(const QF::QuarnType&);
};

// KIND is Meter or Subscriber and K is the area number; the model's length accessors are spelled
// Lenght, and the pasted names keep that spelling.
#define TS_INFORMATION_AREA(KIND, K)                                                                                   \
    {                                                                                                                  \
        &RoundQuarnModel::get##KIND##InformationLabelArea##K, &RoundQuarnModel::set##KIND##InformationLabelArea##K,    \
            &RoundQuarnModel::get##KIND##InformationPositionArea##K,                                                   \
            &RoundQuarnModel::set##KIND##InformationPositionArea##K,                                                   \
            &RoundQuarnModel::get##KIND##InformationLenghtArea##K,                                                     \
            &RoundQuarnModel::set##KIND##InformationLenghtArea##K,                                                     \
            &RoundQuarnModel::get##KIND##InformationTypeArea##K, &RoundQuarnModel::set##KIND##InformationTypeArea##K   \
    }
// Area 1 sits at index 0. The five entries must fit AREA_COUNT: a smaller count does not compile,
// and any entries past the five would be null member pointers.
inline const InformationArea meterAreas[RoundQuarnModel::AREA_COUNT] = {
    TS_INFORMATION_AREA(Meter, 1), TS_INFORMATION_AREA(Meter, 2), TS_INFORMATION_AREA(Meter, 3),
    TS_INFORMATION_AREA(Meter, 4), TS_INFORMATION_AREA(Meter, 5)};
// Uses the same struct as meterAreas, so one routine can walk either table.
inline const InformationArea subscriberAreas[RoundQuarnModel::AREA_COUNT] = {
    TS_INFORMATION_AREA(Subscriber, 1), TS_INFORMATION_AREA(Subscriber, 2), TS_INFORMATION_AREA(Subscriber, 3),
    TS_INFORMATION_AREA(Subscriber, 4), TS_INFORMATION_AREA(Subscriber, 5)};
#undef TS_INFORMATION_AREA

// The getter and setter of one lettered label of an enquiry page.
struct PageLabel {
    std::wstring (EnquiryDefinitionQuarnModel::*get)() const;
    void (EnquiryDefinitionQuarnModel::*set)(const std::wstring&);
};

// X is the letter pasted into getLabel and setLabel.
#define TS_LABEL(X)                                                                                                    \
    { &EnquiryDefinitionQuarnModel::getLabel##X, &EnquiryDefinitionQuarnModel::setLabel##X }
// Labels A to P are sixteen entries at indexes 0 to 15; for example, label E is pageLabels[4]. The
// list must fit EnquiryDefinitionQuarnModel::LABELS.
inline const PageLabel pageLabels[EnquiryDefinitionQuarnModel::LABELS] = {
    TS_LABEL(A), TS_LABEL(B), TS_LABEL(C), TS_LABEL(D), TS_LABEL(E), TS_LABEL(F), TS_LABEL(G), TS_LABEL(H),
    TS_LABEL(I), TS_LABEL(J), TS_LABEL(K), TS_LABEL(L), TS_LABEL(M), TS_LABEL(N), TS_LABEL(O), TS_LABEL(P),
};
#undef TS_LABEL

// The label, area type, size and list of one numbered area of an enquiry page.
struct PageArea {
    std::wstring (EnquiryDefinitionQuarnModel::*label)() const;
    void (EnquiryDefinitionQuarnModel::*setLabel)(const std::wstring&);
    // The type is QF::EnquiryAreaType, which its setter takes by const reference.
    QF::EnquiryAreaType (EnquiryDefinitionQuarnModel::*type)() const;
    void (EnquiryDefinitionQuarnModel::*setType)(const QF::EnquiryAreaType&);
    int (EnquiryDefinitionQuarnModel::*size)() const;
    void (EnquiryDefinitionQuarnModel::*setSize)(int);
    std::wstring (EnquiryDefinitionQuarnModel::*list)() const;
    void (EnquiryDefinitionQuarnModel::*setList)(const std::wstring&);
};

#define TS_AREA(K)                                                                                                     \
    {                                                                                                                  \
        &EnquiryDefinitionQuarnModel::getArea##K##Label, &EnquiryDefinitionQuarnModel::setArea##K##Label,              \
            &EnquiryDefinitionQuarnModel::getArea##K##Type, &EnquiryDefinitionQuarnModel::setArea##K##Type,            \
            &EnquiryDefinitionQuarnModel::getArea##K##Size, &EnquiryDefinitionQuarnModel::setArea##K##Size,            \
            &EnquiryDefinitionQuarnModel::getArea##K##List, &EnquiryDefinitionQuarnModel::setArea##K##List             \
    }
// Five areas, from Area1 at index 0 to Area5 at index 4, within
// EnquiryDefinitionQuarnModel::AREAS.
inline const PageArea pageAreas[EnquiryDefinitionQuarnModel::AREAS] = {TS_AREA(1), TS_AREA(2), TS_AREA(3), TS_AREA(4),
                                                                       TS_AREA(5)};
#undef TS_AREA

// The mode, code and result of one numbered area of an enquiry result.
struct AnswerArea {
    QF::EnquiryAreaMode (EnquiryResultQuarnModel::*mode)() const;
    void (EnquiryResultQuarnModel::*setMode)(const QF::EnquiryAreaMode&);
    std::wstring (EnquiryResultQuarnModel::*code)() const;
    void (EnquiryResultQuarnModel::*setCode)(const std::wstring&);
    std::wstring (EnquiryResultQuarnModel::*result)() const;
    void (EnquiryResultQuarnModel::*setResult)(const std::wstring&);
};

#define TS_ANSWER(K)                                                                                                   \
    {                                                                                                                  \
        &EnquiryResultQuarnModel::getArea##K##Mode, &EnquiryResultQuarnModel::setArea##K##Mode,                        \
            &EnquiryResultQuarnModel::getArea##K##Code, &EnquiryResultQuarnModel::setArea##K##Code,                    \
            &EnquiryResultQuarnModel::getArea##K##Result, &EnquiryResultQuarnModel::setArea##K##Result                 \
    }
// Indexed by area number less one, as pageAreas is, so index k in both tables names the same area
// number.
inline const AnswerArea answerAreas[EnquiryResultQuarnModel::AREAS] = {TS_ANSWER(1), TS_ANSWER(2), TS_ANSWER(3),
                                                                       TS_ANSWER(4), TS_ANSWER(5)};
#undef TS_ANSWER

// The previous and current accessors of one alarm, each a getter and setter pair on AMRQuarnModel.
struct AlarmFlag {
    bool (AMRQuarnModel::*previous)() const;
    void (AMRQuarnModel::*setPrevious)(bool);
    bool (AMRQuarnModel::*current)() const;
    void (AMRQuarnModel::*setCurrent)(bool);
};

// P and C name the previous and current members separately because their spellings can differ, as
// ClockfaultCurrent does against ClockFaultCurrent.
#define TS_FLAG(P, C)                                                                                                  \
    {                                                                                                                  \
        &AMRQuarnModel::getPreviousAlarm##P, &AMRQuarnModel::setPreviousAlarm##P, &AMRQuarnModel::getCurrentAlarm##C,  \
            &AMRQuarnModel::setCurrentAlarm##C                                                                         \
    }
// In the order of the alarm word's bits.
inline const AlarmFlag alarmFlags[12] = {
    TS_FLAG(FraudPastOrCurrent, FraudPastOrCurrent),
    TS_FLAG(LeakPastOrCurrent, LeakPastOrCurrent),
    TS_FLAG(BackFlowPastOrCurrent, BackFlowPastOrCurrent),
    TS_FLAG(EndOfBattryCurrent, EndOfBattryCurrent),
    TS_FLAG(ModuleDefectCurrent, ModuleDefectCurrent),
    TS_FLAG(ClockfaultCurrent, ClockFaultCurrent),
    TS_FLAG(FraudCurrent, FraudCurrent),
    TS_FLAG(LeakCurrent, LeakCurrent),
    TS_FLAG(BackFlowCurrent, BackFlowCurrent),
    TS_FLAG(MeterBlockedPastOrCurrent, MeterBlockedPastOrCurrent),
    TS_FLAG(UnderFlowPastOrCurrent, UnderFlowPastOrCurrent),
    TS_FLAG(OverFlowPastOrCurrent, OverFlowPastOrCurrent),
};
#undef TS_FLAG

// The date, reading index and alarms of one history slot of the extended reading model.
struct ExtendedSlot {
    // The date getter returns long, and its setter takes a long by const reference, so the pointer
    // types use long, not long long.
    long (ExtendedAMRQuarnModel::*dateTime)() const;
    void (ExtendedAMRQuarnModel::*setDateTime)(const long&);
    double (ExtendedAMRQuarnModel::*index)() const;
    void (ExtendedAMRQuarnModel::*setIndex)(double);
    // The slot's alarms are a QF::AmrAlarms value, not the separate flags that alarmFlags walks.
    QF::AmrAlarms (ExtendedAMRQuarnModel::*alarms)() const;
    void (ExtendedAMRQuarnModel::*setAlarms)(const QF::AmrAlarms&);
};

#define TS_SLOT(K)                                                                                                     \
    {                                                                                                                  \
        &ExtendedAMRQuarnModel::getHistory##K##DateTime, &ExtendedAMRQuarnModel::setHistory##K##DateTime,              \
            &ExtendedAMRQuarnModel::getHistory##K##Index, &ExtendedAMRQuarnModel::setHistory##K##Index,                \
            &ExtendedAMRQuarnModel::getHistory##K##Alarms, &ExtendedAMRQuarnModel::setHistory##K##Alarms               \
    }
// Slot 1 at index 0 through slot 18 at index 17; the eighteen entries must fit HISTORY_SLOTS.
inline const ExtendedSlot extendedSlots[ExtendedAMRQuarnModel::HISTORY_SLOTS] = {
    TS_SLOT(1),  TS_SLOT(2),  TS_SLOT(3),  TS_SLOT(4),  TS_SLOT(5),  TS_SLOT(6),  TS_SLOT(7),  TS_SLOT(8),  TS_SLOT(9),
    TS_SLOT(10), TS_SLOT(11), TS_SLOT(12), TS_SLOT(13), TS_SLOT(14), TS_SLOT(15), TS_SLOT(16), TS_SLOT(17), TS_SLOT(18),
};
#undef TS_SLOT

// The reading type, reading date and consumption of one history slot of the meter and subscriber
// model.
struct MeterHistorySlot {
    std::wstring (MeterSubscriberQuarnModel::*type)() const;
    void (MeterSubscriberQuarnModel::*setType)(const std::wstring&);
    long (MeterSubscriberQuarnModel::*date)() const;
    void (MeterSubscriberQuarnModel::*setDate)(const long&);
    // Consumption is a long long, while the date is a long passed to its setter by const
    // reference.
    long long (MeterSubscriberQuarnModel::*consumption)() const;
    void (MeterSubscriberQuarnModel::*setConsumption)(long long);
};

#define TS_HISTORY(K)                                                                                                  \
    {                                                                                                                  \
        &MeterSubscriberQuarnModel::getMeterHistory##K##ReadingType,                                                   \
            &MeterSubscriberQuarnModel::setMeterHistory##K##ReadingType,                                               \
            &MeterSubscriberQuarnModel::getMeterHistory##K##ReadingDate,                                               \
            &MeterSubscriberQuarnModel::setMeterHistory##K##ReadingDate,                                               \
            &MeterSubscriberQuarnModel::getMeterHistory##K##Consumption,                                               \
            &MeterSubscriberQuarnModel::setMeterHistory##K##Consumption                                                \
    }
// Four entries, with slot K at index K - 1, within MeterSubscriberQuarnModel::HISTORY_SLOTS.
inline const MeterHistorySlot meterHistorySlots[MeterSubscriberQuarnModel::HISTORY_SLOTS] = {
    TS_HISTORY(1), TS_HISTORY(2), TS_HISTORY(3), TS_HISTORY(4)};
#undef TS_HISTORY

} // namespace accessors
} // namespace engine
