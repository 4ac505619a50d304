/*
 * Declares the model of one extended AMR line: fixed identity and index fields, six alarm flags, a
 * reserved text and 18 history slots. Each slot holds a date-time, an index and an alarm digit.
 * Its typed values use sentinels to mean "not set": port -1, date 0, history date 0, history index
 * -1.0 and alarms NotSet. toQuarnLine and getMandatoryErrors read these sentinels. Raw texts sit
 * beside most values and are filled by parsing; only the flag setters that go through setFlag
 * update them later.
 */
#pragma once

#include "QE.h"
#include "QF.h"
#include "QuarnLine.h"
#include "QuarnStreamExport.h"

#include <array>
#include <string>

// Line type '4': the extended reading of an AMR module, with six alarm flags and
// a history of 18 dated indexes, each with one alarm digit.
class QUARNSTREAM_EXPORT ExtendedAMRQuarnModel {
public:
    // Sizes m_history and bounds every slot loop. The named history accessors below cover only
    // indices 0..17.
    static constexpr int HISTORY_SLOTS = 18;
    // Slot k (1-based) starts at this column: date-time (12 columns), index (9),
    // alarm digit (1).
    static constexpr int historyColumn(int slot) { return 102 + 22 * (slot - 1); }

    // Empty model: it has no parse errors and every field at its default, ready for setters and
    // toQuarnLine.
    ExtendedAMRQuarnModel();
    // Parses the line at once. A field that fails to convert is recorded in the parse errors, and
    // reading goes on with the next field.
    explicit ExtendedAMRQuarnModel(QuarnLine::quarnLine_t line);

    // Returns the line passed to the constructor (or the zero line), not one that reflects later
    // setter calls; toQuarnLine gives that.
    QuarnLine::quarnLine_t getQuarnLine() const { return m_quarnLine; }
    // Returns copies of the lists filled by the constructor and by the last toQuarnLine call.
    QE::FieldErrors getParseErrors() { return m_parseErrors; }
    QE::FieldErrors getBuildErrors() { return m_buildErrors; }
    // Non-const because it clears and refills m_mandatoryErrors on each call.
    QE::FieldErrors getMandatoryErrors();
    // Non-const because it resets m_buildErrors; it leaves m_quarnLine unchanged.
    QuarnLine::quarnLine_t toQuarnLine();
    std::wstring toString() const;

    std::wstring getMeterReference() const { return m_meterReference; }
    void setMeterReference(const std::wstring& value) { m_meterReference = value; }
    std::wstring getMeterSerialNumber() const { return m_meterSerialNumber; }
    void setMeterSerialNumber(const std::wstring& value) { m_meterSerialNumber = value; }
    std::wstring getAmrReference() const { return m_amrReference; }
    void setAmrReference(const std::wstring& value) { m_amrReference = value; }
    std::wstring getAmrSerialNumber() const { return m_amrSerialNumber; }
    void setAmrSerialNumber(const std::wstring& value) { m_amrSerialNumber = value; }
    // -1 means no port: it is not written and fails the mandatory check.
    int getAmrSensorPort() const { return m_amrSensorPort; }
    void setAmrSensorPort(int value) { m_amrSensorPort = value; }
    // 0 means no reading date, since getMandatoryErrors requires a value above 0.
    long getReadingDate() const { return m_readingDate; }
    void setReadingDate(const long& value) { m_readingDate = value; }
    // Written only when above -1.0, and getMandatoryErrors requires it to be at least 0.0.
    double getMeterIndex() const { return m_meterIndex; }
    void setMeterIndex(double value) { m_meterIndex = value; }
    // Always written, and it must be at least 0.0 to pass getMandatoryErrors.
    double getBackflowIndex() const { return m_backflowIndex; }
    void setBackflowIndex(double value) { m_backflowIndex = value; }
    bool getFraudAlarm() const { return m_fraudAlarm; }
    // Goes through setFlag, so the raw text kept from parsing follows the new value.
    void setFraudAlarm(bool value) { setFlag(m_fraudAlarm, m_fraudAlarmStr, value); }
    bool getLeakAlarm() const { return m_leakAlarm; }
    void setLeakAlarm(bool value) { m_leakAlarm = value; }
    bool getBackflowAlarm() const { return m_backflowAlarm; }
    void setBackflowAlarm(bool value) { setFlag(m_backflowAlarm, m_backflowAlarmStr, value); }
    bool getBattryAlarm() const { return m_battryAlarm; }
    void setBattryAlarm(bool value) { setFlag(m_battryAlarm, m_battryAlarmStr, value); }
    bool getModuleDefectAlarm() const { return m_moduleDefectAlarm; }
    void setModuleDefectAlarm(bool value) { setFlag(m_moduleDefectAlarm, m_moduleDefectAlarmStr, value); }
    bool getClockFaultAlarm() const { return m_clockFaultAlarm; }
    void setClockFaultAlarm(bool value) { setFlag(m_clockFaultAlarm, m_clockFaultAlarmStr, value); }
    // Columns 100..101, kept as text with no conversion.
    std::wstring getReservedAlarm() const { return m_reservedAlarm; }
    void setReservedAlarm(std::wstring value) { m_reservedAlarm = std::move(value); }

    // The history accessors for k = 1..18 read and write the typed values of m_history[k - 1]; the
    // raw texts kept from parsing are left as they were.
    long getHistory1DateTime() const { return m_history[0].dateTime; }
    // A date-time of 0 or less marks the slot's date as unset, and toQuarnLine then skips the
    // whole slot.
    void setHistory1DateTime(const long& value) { m_history[0].dateTime = value; }
    double getHistory1Index() const { return m_history[0].index; }
    // An index of -1.0 or less marks it as unset.
    void setHistory1Index(double value) { m_history[0].index = value; }
    QF::AmrAlarms getHistory1Alarms() const { return m_history[0].alarms; }
    // NotSet marks the alarm digit as unset. A slot with a date and an index but NotSet alarms is
    // only partly set and fails getMandatoryErrors.
    void setHistory1Alarms(const QF::AmrAlarms& value) { m_history[0].alarms = value; }
    long getHistory2DateTime() const { return m_history[1].dateTime; }
    void setHistory2DateTime(const long& value) { m_history[1].dateTime = value; }
    double getHistory2Index() const { return m_history[1].index; }
    void setHistory2Index(double value) { m_history[1].index = value; }
    QF::AmrAlarms getHistory2Alarms() const { return m_history[1].alarms; }
    void setHistory2Alarms(const QF::AmrAlarms& value) { m_history[1].alarms = value; }
    long getHistory3DateTime() const { return m_history[2].dateTime; }
    void setHistory3DateTime(const long& value) { m_history[2].dateTime = value; }
    double getHistory3Index() const { return m_history[2].index; }
    void setHistory3Index(double value) { m_history[2].index = value; }
    QF::AmrAlarms getHistory3Alarms() const { return m_history[2].alarms; }
    void setHistory3Alarms(const QF::AmrAlarms& value) { m_history[2].alarms = value; }
    long getHistory4DateTime() const { return m_history[3].dateTime; }
    void setHistory4DateTime(const long& value) { m_history[3].dateTime = value; }
    double getHistory4Index() const { return m_history[3].index; }
    void setHistory4Index(double value) { m_history[3].index = value; }
    QF::AmrAlarms getHistory4Alarms() const { return m_history[3].alarms; }
    void setHistory4Alarms(const QF::AmrAlarms& value) { m_history[3].alarms = value; }
    long getHistory5DateTime() const { return m_history[4].dateTime; }
    void setHistory5DateTime(const long& value) { m_history[4].dateTime = value; }
    double getHistory5Index() const { return m_history[4].index; }
    void setHistory5Index(double value) { m_history[4].index = value; }
    QF::AmrAlarms getHistory5Alarms() const { return m_history[4].alarms; }
    void setHistory5Alarms(const QF::AmrAlarms& value) { m_history[4].alarms = value; }
    long getHistory6DateTime() const { return m_history[5].dateTime; }
    void setHistory6DateTime(const long& value) { m_history[5].dateTime = value; }
    double getHistory6Index() const { return m_history[5].index; }
    void setHistory6Index(double value) { m_history[5].index = value; }
    QF::AmrAlarms getHistory6Alarms() const { return m_history[5].alarms; }
    void setHistory6Alarms(const QF::AmrAlarms& value) { m_history[5].alarms = value; }
    long getHistory7DateTime() const { return m_history[6].dateTime; }
    void setHistory7DateTime(const long& value) { m_history[6].dateTime = value; }
    double getHistory7Index() const { return m_history[6].index; }
    void setHistory7Index(double value) { m_history[6].index = value; }
    QF::AmrAlarms getHistory7Alarms() const { return m_history[6].alarms; }
    void setHistory7Alarms(const QF::AmrAlarms& value) { m_history[6].alarms = value; }
    long getHistory8DateTime() const { return m_history[7].dateTime; }
    void setHistory8DateTime(const long& value) { m_history[7].dateTime = value; }
    double getHistory8Index() const { return m_history[7].index; }
    void setHistory8Index(double value) { m_history[7].index = value; }
    QF::AmrAlarms getHistory8Alarms() const { return m_history[7].alarms; }
    void setHistory8Alarms(const QF::AmrAlarms& value) { m_history[7].alarms = value; }
    long getHistory9DateTime() const { return m_history[8].dateTime; }
    void setHistory9DateTime(const long& value) { m_history[8].dateTime = value; }
    double getHistory9Index() const { return m_history[8].index; }
    void setHistory9Index(double value) { m_history[8].index = value; }
    QF::AmrAlarms getHistory9Alarms() const { return m_history[8].alarms; }
    void setHistory9Alarms(const QF::AmrAlarms& value) { m_history[8].alarms = value; }
    long getHistory10DateTime() const { return m_history[9].dateTime; }
    void setHistory10DateTime(const long& value) { m_history[9].dateTime = value; }
    double getHistory10Index() const { return m_history[9].index; }
    void setHistory10Index(double value) { m_history[9].index = value; }
    QF::AmrAlarms getHistory10Alarms() const { return m_history[9].alarms; }
    void setHistory10Alarms(const QF::AmrAlarms& value) { m_history[9].alarms = value; }
    long getHistory11DateTime() const { return m_history[10].dateTime; }
    void setHistory11DateTime(const long& value) { m_history[10].dateTime = value; }
    double getHistory11Index() const { return m_history[10].index; }
    void setHistory11Index(double value) { m_history[10].index = value; }
    QF::AmrAlarms getHistory11Alarms() const { return m_history[10].alarms; }
    void setHistory11Alarms(const QF::AmrAlarms& value) { m_history[10].alarms = value; }
    long getHistory12DateTime() const { return m_history[11].dateTime; }
    void setHistory12DateTime(const long& value) { m_history[11].dateTime = value; }
    double getHistory12Index() const { return m_history[11].index; }
    void setHistory12Index(double value) { m_history[11].index = value; }
    QF::AmrAlarms getHistory12Alarms() const { return m_history[11].alarms; }
    void setHistory12Alarms(const QF::AmrAlarms& value) { m_history[11].alarms = value; }
    long getHistory13DateTime() const { return m_history[12].dateTime; }
    void setHistory13DateTime(const long& value) { m_history[12].dateTime = value; }
    double getHistory13Index() const { return m_history[12].index; }
    void setHistory13Index(double value) { m_history[12].index = value; }
    QF::AmrAlarms getHistory13Alarms() const { return m_history[12].alarms; }
    void setHistory13Alarms(const QF::AmrAlarms& value) { m_history[12].alarms = value; }
    long getHistory14DateTime() const { return m_history[13].dateTime; }
    void setHistory14DateTime(const long& value) { m_history[13].dateTime = value; }
    double getHistory14Index() const { return m_history[13].index; }
    void setHistory14Index(double value) { m_history[13].index = value; }
    QF::AmrAlarms getHistory14Alarms() const { return m_history[13].alarms; }
    void setHistory14Alarms(const QF::AmrAlarms& value) { m_history[13].alarms = value; }
    long getHistory15DateTime() const { return m_history[14].dateTime; }
    void setHistory15DateTime(const long& value) { m_history[14].dateTime = value; }
    double getHistory15Index() const { return m_history[14].index; }
    void setHistory15Index(double value) { m_history[14].index = value; }
    QF::AmrAlarms getHistory15Alarms() const { return m_history[14].alarms; }
    void setHistory15Alarms(const QF::AmrAlarms& value) { m_history[14].alarms = value; }
    long getHistory16DateTime() const { return m_history[15].dateTime; }
    void setHistory16DateTime(const long& value) { m_history[15].dateTime = value; }
    double getHistory16Index() const { return m_history[15].index; }
    void setHistory16Index(double value) { m_history[15].index = value; }
    QF::AmrAlarms getHistory16Alarms() const { return m_history[15].alarms; }
    void setHistory16Alarms(const QF::AmrAlarms& value) { m_history[15].alarms = value; }
    long getHistory17DateTime() const { return m_history[16].dateTime; }
    void setHistory17DateTime(const long& value) { m_history[16].dateTime = value; }
    double getHistory17Index() const { return m_history[16].index; }
    void setHistory17Index(double value) { m_history[16].index = value; }
    QF::AmrAlarms getHistory17Alarms() const { return m_history[16].alarms; }
    void setHistory17Alarms(const QF::AmrAlarms& value) { m_history[16].alarms = value; }
    long getHistory18DateTime() const { return m_history[17].dateTime; }
    void setHistory18DateTime(const long& value) { m_history[17].dateTime = value; }
    double getHistory18Index() const { return m_history[17].index; }
    void setHistory18Index(double value) { m_history[17].index = value; }
    QF::AmrAlarms getHistory18Alarms() const { return m_history[17].alarms; }
    void setHistory18Alarms(const QF::AmrAlarms& value) { m_history[17].alarms = value; }

private:
    // One history entry. Its defaults (0, -1.0, NotSet) form the empty state that toQuarnLine
    // skips and getMandatoryErrors accepts. Each value's raw text is filled only by parsing.
    struct HistorySlot {
        std::wstring dateTimeStr;
        long dateTime = 0;
        std::wstring indexStr;
        double index = -1.0;
        std::wstring alarmsStr;
        QF::AmrAlarms alarms = QF::AmrAlarms::NotSet;
    };

    // Static helper used by the flag setters: it stores the value and rewrites the raw text
    // through StrConv::fromBool.
    static void setFlag(bool& flag, std::wstring& raw, bool value);

    // The line as passed in, or the zero line; no method shown here rewrites it after
    // construction.
    QuarnLine::quarnLine_t m_quarnLine;
    // Line type that acceptLineType checks when parsing and blankLine uses when building.
    QF::QuarnLineType m_type = QF::QuarnLineType::ExtendedAMR;
    // Filled only by the constructor; the next two lists are cleared and refilled by
    // getMandatoryErrors and toQuarnLine.
    QE::FieldErrors m_parseErrors;
    QE::FieldErrors m_mandatoryErrors;
    QE::FieldErrors m_buildErrors;
    std::wstring m_meterReference;
    std::wstring m_meterSerialNumber;
    std::wstring m_amrReference;
    std::wstring m_amrSerialNumber;
    // Raw text as read from the line; setAmrSensorPort changes only the value beside it.
    std::wstring m_amrSensorPortStr;
    int m_amrSensorPort = -1;
    std::wstring m_readingDateStr;
    long m_readingDate = 0;
    std::wstring m_meterIndexStr;
    // The 0.0 default is above -1.0, so toQuarnLine writes it.
    double m_meterIndex = 0.0;
    std::wstring m_backflowIndexStr;
    double m_backflowIndex = 0.0;
    std::wstring m_fraudAlarmStr;
    bool m_fraudAlarm = false;
    std::wstring m_leakAlarmStr;
    bool m_leakAlarm = false;
    std::wstring m_backflowAlarmStr;
    bool m_backflowAlarm = false;
    std::wstring m_battryAlarmStr;
    bool m_battryAlarm = false;
    std::wstring m_moduleDefectAlarmStr;
    bool m_moduleDefectAlarm = false;
    std::wstring m_clockFaultAlarmStr;
    bool m_clockFaultAlarm = false;
    // Has no raw companion because the text itself is the value.
    std::wstring m_reservedAlarm;
    // Fixed-size array: slot k (1-based) is element k - 1.
    std::array<HistorySlot, HISTORY_SLOTS> m_history;
};
