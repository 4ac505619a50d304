/*
 * Declares the model of one meter-subscriber line: getters and setters over private fields, with
 * each numeric or coded field paired with the raw text it was cut from. Unset is marked by
 * sentinel values rather than flags: -1 for counts and indexes, 0 for dates, -1.0 for the
 * estimates, YEAR_UNSET for the year and NotSet for codes. The builder and the mandatory check
 * both test these sentinels. The four history slots share one array and historyColumn, so the
 * per-slot accessors differ only in their index.
 */
#pragma once

#include "QE.h"
#include "QF.h"
#include "QuarnLine.h"
#include "QuarnStreamExport.h"

#include <array>
#include <climits>
#include <string>

// Line type '1': the card of one meter and its subscriber in a round, with four
// slots of reading history, the previous reading, the expected consumption and
// the new reading.
class QUARNSTREAM_EXPORT MeterSubscriberQuarnModel {
public:
    // Sets the size of m_history and the loops of the parse, build, check and dump methods. With
    // 19 columns per slot from 156, a fifth slot would start at 232, on the meter information.
    static constexpr int HISTORY_SLOTS = 4;
    // Slot k (1-based) starts at this column: reading type, then the date
    // (8 columns), then the consumption (10 columns).
    static constexpr int historyColumn(int slot) { return 156 + 19 * (slot - 1); }
    // The lowest 32-bit value, written as -2147483647 - 1 because the literal 2147483648 does not
    // fit a 32-bit long. It marks the year as unset, so year 0 and negative years are still
    // written.
    static constexpr long YEAR_UNSET = -2147483647L - 1;

    MeterSubscriberQuarnModel();
    // explicit keeps a bare quarnLine_t from converting to a model implicitly.
    explicit MeterSubscriberQuarnModel(QuarnLine::quarnLine_t line);

    // Returns the line given to the constructor (or the zero line), not what toQuarnLine would
    // build.
    QuarnLine::quarnLine_t getQuarnLine() const { return m_quarnLine; }
    QE::FieldErrors getParseErrors() const { return m_parseErrors; }
    QE::FieldErrors getBuildErrors() const { return m_buildErrors; }
    // Not const: each call refills m_mandatoryErrors and returns a copy of it.
    QE::FieldErrors getMandatoryErrors();
    // Not const because it replaces m_buildErrors, so getBuildErrors reflects only the latest
    // call.
    QuarnLine::quarnLine_t toQuarnLine();
    std::wstring toString();

    QF::QuarnLineType getType() const { return m_type; }
    // Only type '1' lines are parsed, but the type set here is what toQuarnLine passes to
    // S::blankLine.
    void setType(const QF::QuarnLineType& value) { m_type = value; }

    int getSubscriberCardOrder() const { return m_subscriberCardOrder; }
    void setSubscriberCardOrder(int value) { m_subscriberCardOrder = value; }
    std::wstring getSubscriberInformation() const { return m_subscriberInformation; }
    void setSubscriberInformation(const std::wstring& value) { m_subscriberInformation = value; }
    std::wstring getSubscriberMarkingCode() const { return m_subscriberMarkingCode; }
    void setSubscriberMarkingCode(const std::wstring& value) { m_subscriberMarkingCode = value; }

    // Slot n maps to m_history[n - 1]. A date or consumption of 0 counts as unset for the builder
    // and the mandatory check.
    std::wstring getMeterHistory1ReadingType() const { return m_history[0].readingType; }
    void setMeterHistory1ReadingType(const std::wstring& value) { m_history[0].readingType = value; }
    long getMeterHistory1ReadingDate() const { return m_history[0].readingDate; }
    void setMeterHistory1ReadingDate(const long& value) { m_history[0].readingDate = value; }
    long long getMeterHistory1Consumption() const { return m_history[0].consumption; }
    void setMeterHistory1Consumption(long long value) { m_history[0].consumption = value; }
    std::wstring getMeterHistory2ReadingType() const { return m_history[1].readingType; }
    void setMeterHistory2ReadingType(const std::wstring& value) { m_history[1].readingType = value; }
    long getMeterHistory2ReadingDate() const { return m_history[1].readingDate; }
    void setMeterHistory2ReadingDate(const long& value) { m_history[1].readingDate = value; }
    long long getMeterHistory2Consumption() const { return m_history[1].consumption; }
    void setMeterHistory2Consumption(long long value) { m_history[1].consumption = value; }
    std::wstring getMeterHistory3ReadingType() const { return m_history[2].readingType; }
    void setMeterHistory3ReadingType(const std::wstring& value) { m_history[2].readingType = value; }
    long getMeterHistory3ReadingDate() const { return m_history[2].readingDate; }
    void setMeterHistory3ReadingDate(const long& value) { m_history[2].readingDate = value; }
    long long getMeterHistory3Consumption() const { return m_history[2].consumption; }
    void setMeterHistory3Consumption(long long value) { m_history[2].consumption = value; }
    std::wstring getMeterHistory4ReadingType() const { return m_history[3].readingType; }
    void setMeterHistory4ReadingType(const std::wstring& value) { m_history[3].readingType = value; }
    long getMeterHistory4ReadingDate() const { return m_history[3].readingDate; }
    void setMeterHistory4ReadingDate(const long& value) { m_history[3].readingDate = value; }
    long long getMeterHistory4Consumption() const { return m_history[3].consumption; }
    void setMeterHistory4Consumption(long long value) { m_history[3].consumption = value; }

    std::wstring getMeterInformation() const { return m_meterInformation; }
    void setMeterInformation(const std::wstring& value) { m_meterInformation = value; }
    std::wstring getMeterSerialNumber() const { return m_meterSerialNumber; }
    void setMeterSerialNumber(const std::wstring& value) { m_meterSerialNumber = value; }
    int getMeterWheels() const { return m_meterWheels; }
    void setMeterWheels(int value) { m_meterWheels = value; }
    std::wstring getMeterCorrectedSerialNumber() const { return m_meterCorrectedSerialNumber; }
    void setMeterCorrectedSerialNumber(const std::wstring& value) { m_meterCorrectedSerialNumber = value; }
    int getMeterCorrectedWheels() const { return m_meterCorrectedWheels; }
    void setMeterCorrectedWheels(int value) { m_meterCorrectedWheels = value; }
    long getMeterInstallationYear() const { return m_meterInstallationYear; }
    // toQuarnLine writes any value other than YEAR_UNSET as a year.
    void setMeterInstallationYear(const long& value) { m_meterInstallationYear = value; }
    long getMeterPreviousReadingDate() const { return m_meterPreviousReadingDate; }
    void setMeterPreviousReadingDate(const long& value) { m_meterPreviousReadingDate = value; }
    long long getMeterPreviousReadingIndex() const { return m_meterPreviousReadingIndex; }
    void setMeterPreviousReadingIndex(long long value) { m_meterPreviousReadingIndex = value; }
    double getMeterMinEstimatedConsumption() const { return m_meterMinEstimatedConsumption; }
    void setMeterMinEstimatedConsumption(double value) { m_meterMinEstimatedConsumption = value; }
    double getMeterMaxEstimatedConsumption() const { return m_meterMaxEstimatedConsumption; }
    void setMeterMaxEstimatedConsumption(double value) { m_meterMaxEstimatedConsumption = value; }
    long getMeterReadingDate() const { return m_meterReadingDate; }
    void setMeterReadingDate(const long& value) { m_meterReadingDate = value; }
    long long getMeterReadingIndex() const { return m_meterReadingIndex; }
    void setMeterReadingIndex(long long value) { m_meterReadingIndex = value; }
    QF::ReadStatus getMeterReadingStatus() const { return m_meterReadingStatus; }
    void setMeterReadingStatus(const QF::ReadStatus& value) { m_meterReadingStatus = value; }
    long long getMeterReadingConsumption() const { return m_meterReadingConsumption; }
    void setMeterReadingConsumption(long long value) { m_meterReadingConsumption = value; }
    QF::ReadMethod getMeterReadingMethod() const { return m_meterReadingMethod; }
    void setMeterReadingMethod(const QF::ReadMethod& value) { m_meterReadingMethod = value; }
    std::wstring getMeterMarkingCode() const { return m_meterMarkingCode; }
    void setMeterMarkingCode(const std::wstring& value) { m_meterMarkingCode = value; }
    std::wstring getMeterMessage() const { return m_meterMessage; }
    void setMeterMessage(const std::wstring& value) { m_meterMessage = value; }
    long getMeterLastUpdateDate() const { return m_meterLastUpdateDate; }
    void setMeterLastUpdateDate(const long& value) { m_meterLastUpdateDate = value; }
    bool getMeterAuthorizedChange() const { return m_meterAuthorizedChange; }
    // Defined in the source file because it also updates the flag's text companion.
    void setMeterAuthorizedChange(bool value);
    QF::MeterFluid getMeterFluidType() const { return m_meterFluidType; }
    void setMeterFluidType(const QF::MeterFluid& value) { m_meterFluidType = value; }
    std::wstring getMeterReadingUserCode() const { return m_meterReadingUserCode; }
    void setMeterReadingUserCode(const std::wstring& value) { m_meterReadingUserCode = value; }

private:
    // One 19-column history entry. The ...Str members keep the text cut from the line, and 0 in
    // readingDate or consumption means unset.
    struct HistorySlot {
        std::wstring readingType;
        std::wstring readingDateStr;
        long readingDate = 0;
        std::wstring consumptionStr;
        long long consumption = 0;
    };

    // The constructor fills the parse list, getMandatoryErrors the mandatory list, and toQuarnLine
    // the build list. Only the last two are cleared again.
    QE::FieldErrors m_parseErrors;
    QE::FieldErrors m_mandatoryErrors;
    QE::FieldErrors m_buildErrors;
    // The line as given to the constructor; toQuarnLine never writes back to it.
    QuarnLine::quarnLine_t m_quarnLine;
    QF::QuarnLineType m_type = QF::QuarnLineType::MeterSubscriber;
    // Each ...Str member holds a field's text as the constructor cut it, and the matching setter
    // does not change it.
    std::wstring m_subscriberCardOrderStr;
    int m_subscriberCardOrder = -1;
    std::wstring m_subscriberInformation;
    std::wstring m_subscriberMarkingCode;
    std::array<HistorySlot, HISTORY_SLOTS> m_history;
    std::wstring m_meterInformation;
    std::wstring m_meterSerialNumber;
    std::wstring m_meterWheelsStr;
    int m_meterWheels = -1;
    std::wstring m_meterCorrectedSerialNumber;
    std::wstring m_meterCorrectedWheelsStr;
    int m_meterCorrectedWheels = -1;
    std::wstring m_meterInstallationYearStr;
    long m_meterInstallationYear = YEAR_UNSET;
    std::wstring m_meterPreviousReadingDateStr;
    long m_meterPreviousReadingDate = 0;
    std::wstring m_meterPreviousReadingIndexStr;
    long long m_meterPreviousReadingIndex = -1;
    std::wstring m_meterMinEstimatedConsumptionStr;
    double m_meterMinEstimatedConsumption = -1.0;
    std::wstring m_meterMaxEstimatedConsumptionStr;
    double m_meterMaxEstimatedConsumption = -1.0;
    std::wstring m_meterReadingDateStr;
    long m_meterReadingDate = 0;
    std::wstring m_meterReadingIndexStr;
    long long m_meterReadingIndex = -1;
    std::wstring m_meterReadingStatusStr;
    QF::ReadStatus m_meterReadingStatus = QF::ReadStatus::NotSet;
    std::wstring m_meterReadingConsumptionStr;
    long long m_meterReadingConsumption = -1;
    std::wstring m_meterReadingMethodStr;
    QF::ReadMethod m_meterReadingMethod = QF::ReadMethod::NotSet;
    std::wstring m_meterMarkingCode;
    std::wstring m_meterMessage;
    std::wstring m_meterLastUpdateDateStr;
    long m_meterLastUpdateDate = 0;
    // Whether the flag was given at all: a file line always gives it (a blank
    // column means "authorised"), a model filled through setters only once set.
    std::wstring m_meterAuthorizedChangeStr;
    bool m_meterAuthorizedChange = false;
    std::wstring m_meterFluidTypeStr;
    QF::MeterFluid m_meterFluidType = QF::MeterFluid::NotSet;
    std::wstring m_meterReadingUserCode;
};
