/*
 * Declares the model of one radio module line: parsed values, most paired with the raw text they
 * were cut from, plus three error lists filled by parsing, building and the mandatory check.
 * Numbers use -1 as unset, except the installation date and the read-fail date and count, which
 * default to 0; toQuarnLine and getMandatoryErrors rely on these values. The accessors read and
 * write the values directly; only setExternamAMR also updates the raw text, which is what
 * toQuarnLine writes for that column. The alarm accessors index two arrays of twelve flags kept in
 * the decoder's order.
 */
#pragma once

#include "QE.h"
#include "QF.h"
#include "QuarnLine.h"
#include "QuarnStreamExport.h"

#include <array>
#include <string>

// Line type '2': the radio module (AMR) fitted to a meter, with the previous and
// the current reading it gave. Each reading block carries an alarm word of
// twelve flags, written as four hexadecimal digits.
class QUARNSTREAM_EXPORT AMRQuarnModel {
public:
    // Every field is at its default, so getMandatoryErrors on a model built this way fails every
    // check it makes.
    AMRQuarnModel();
    // Parses the line at once; the outcome is read from getParseErrors.
    explicit AMRQuarnModel(QuarnLine::quarnLine_t line);

    // Returns the line as given (or the zero line), not the result of toQuarnLine, which is
    // returned but not stored.
    QuarnLine::quarnLine_t getQuarnLine() const { return m_quarnLine; }
    QE::FieldErrors getParseErrors() const { return m_parseErrors; }
    // Reflects only the latest toQuarnLine call, which clears the list first.
    QE::FieldErrors getBuildErrors() const { return m_buildErrors; }
    // Not const: it rebuilds the stored list on each call and returns a copy.
    QE::FieldErrors getMandatoryErrors();
    QuarnLine::quarnLine_t toQuarnLine();
    std::wstring toString() const;

    QF::QuarnLineType getType() const { return m_type; }
    // Changes the type toQuarnLine uses for the blank line it starts from. The parsing constructor
    // still accepts only the AMR type.
    void setType(const QF::QuarnLineType& value) { m_type = value; }

    long getInstallationDate() const { return m_installationDate; }
    void setInstallationDate(const long& value) { m_installationDate = value; }
    std::wstring getMeterReference() const { return m_meterReference; }
    void setMeterReference(const std::wstring& value) { m_meterReference = value; }
    std::wstring getMeterSerialNumber() const { return m_meterSerialNumber; }
    void setMeterSerialNumber(const std::wstring& value) { m_meterSerialNumber = value; }
    int getSensorPort() const { return m_sensorPort; }
    void setSensorPort(int value) { m_sensorPort = value; }
    // The accessors of the meter's maximum index are 32-bit; the field is not.
    int getMeterMaxIndex() const { return static_cast<int>(m_meterMaxIndex); }
    // The int widens into the long long field, so any value set here is kept whole.
    void setMeterMaxIndex(int value) { m_meterMaxIndex = value; }
    double getMeterUnit() const { return m_meterUnit; }
    void setMeterUnit(double value) { m_meterUnit = value; }
    std::wstring getReferance() const { return m_referance; }
    void setReferance(const std::wstring& value) { m_referance = value; }
    std::wstring getSerialNumber() const { return m_serialNumber; }
    void setSerialNumber(const std::wstring& value) { m_serialNumber = value; }
    std::wstring getInternalSerialNumber() const { return m_internalSerialNumber; }
    void setInternalSerialNumber(const std::wstring& value) { m_internalSerialNumber = value; }
    std::wstring getData() const { return m_data; }
    void setData(const std::wstring& value) { m_data = value; }
    double getPulseWeight() const { return m_pulseWeight; }
    void setPulseWeight(double value) { m_pulseWeight = value; }
    // Raw text of the weight. toQuarnLine writes it in place of the number whenever the number is
    // 0 or less, so setting the weight to 0 while this text is non-empty puts the text in the
    // column.
    std::wstring getPulseWeightStr() const { return m_pulseWeightStr; }
    void setPulseWeightStr(const std::wstring& value) { m_pulseWeightStr = value; }
    long long getMaxIndex() const { return m_maxIndex; }
    // -1 means unset, and toQuarnLine then skips the column.
    void setMaxIndex(long long value) { m_maxIndex = value; }

    long getPreviousReadingDate() const { return m_previousReadingDate; }
    // The date that decides whether toQuarnLine writes the whole previous reading block: -1 leaves
    // the block blank.
    void setPreviousReadingDate(const long& value) { m_previousReadingDate = value; }
    // The raw text is only kept for callers; toQuarnLine writes the date from the number, never
    // from this text.
    std::wstring getPreviousReadingDateStr() const { return m_previousReadingDateStr; }
    void setPreviousReadingDateStr(const std::wstring& value) { m_previousReadingDateStr = value; }
    double getPreviousMeterIndex() const { return m_previousMeterIndex; }
    void setPreviousMeterIndex(double value) { m_previousMeterIndex = value; }
    long long getPreviousAmrIndex() const { return m_previousAmrIndex; }
    void setPreviousAmrIndex(long long value) { m_previousAmrIndex = value; }
    std::wstring getPreviousAmrStatus() const { return m_previousAmrStatus; }
    void setPreviousAmrStatus(const std::wstring& value) { m_previousAmrStatus = value; }
    // Neither parsing nor building touches the raw manufacturer alarm and status; they are reached
    // only through these accessors.
    unsigned int getPreviousManufacturerRawAlarm() const { return m_previousManufacturerRawAlarm; }
    void setPreviousManufacturerRawAlarm(unsigned int value) { m_previousManufacturerRawAlarm = value; }
    unsigned int getPreviousManufacturerRawStatus() const { return m_previousManufacturerRawStatus; }
    void setPreviousManufacturerRawStatus(unsigned int value) { m_previousManufacturerRawStatus = value; }

    // An unread current reading (-1) is reported as 0.
    long getCurrentReadingDate() const { return m_currentReadingDate == -1 ? 0 : m_currentReadingDate; }
    // Setting -1 drops the whole current block from a built line, while the getter then shows 0.
    void setCurrentReadingDate(const long& value) { m_currentReadingDate = value; }
    double getCurrentMeterIndex() const { return m_currentMeterIndex; }
    void setCurrentMeterIndex(double value) { m_currentMeterIndex = value; }
    long long getCurrentAmrIndex() const { return m_currentAmrIndex; }
    void setCurrentAmrIndex(long long value) { m_currentAmrIndex = value; }
    std::wstring getCurrentAmrStatus() const { return m_currentAmrStatus; }
    void setCurrentAmrStatus(const std::wstring& value) { m_currentAmrStatus = value; }
    unsigned int getCurrentManufacturerRawAlarm() const { return m_currentManufacturerRawAlarm; }
    void setCurrentManufacturerRawAlarm(unsigned int value) { m_currentManufacturerRawAlarm = value; }
    unsigned int getCurrentManufacturerRawStatus() const { return m_currentManufacturerRawStatus; }
    void setCurrentManufacturerRawStatus(unsigned int value) { m_currentManufacturerRawStatus = value; }

    // The constructor sets this bool only when the column holds exactly "1".
    bool isExternalAMR() const { return m_externalAMR; }
    void setExternamAMR(bool value);
    // As with the current reading date, -1 reads as 0. A stored 0 or -1 keeps the read-failure
    // columns blank when building.
    long getLastReadFailDate() const { return m_lastReadFailDate == -1 ? 0 : m_lastReadFailDate; }
    void setLastReadFailDate(const long& value) { m_lastReadFailDate = value; }
    int getReadFailCount() const { return m_readFailCount; }
    void setReadFailCount(int value) { m_readFailCount = value; }

    // Index k of the previous-alarm array is the k-th flag toAmrAlarm fills and the k-th label
    // toString prints. A flag reaches a built line only when the previous reading date is not -1.
    bool getPreviousAlarmFraudPastOrCurrent() const { return m_previousAlarms[0]; }
    void setPreviousAlarmFraudPastOrCurrent(bool value) { m_previousAlarms[0] = value; }
    bool getPreviousAlarmLeakPastOrCurrent() const { return m_previousAlarms[1]; }
    void setPreviousAlarmLeakPastOrCurrent(bool value) { m_previousAlarms[1] = value; }
    bool getPreviousAlarmBackFlowPastOrCurrent() const { return m_previousAlarms[2]; }
    void setPreviousAlarmBackFlowPastOrCurrent(bool value) { m_previousAlarms[2] = value; }
    bool getPreviousAlarmEndOfBattryCurrent() const { return m_previousAlarms[3]; }
    void setPreviousAlarmEndOfBattryCurrent(bool value) { m_previousAlarms[3] = value; }
    bool getPreviousAlarmModuleDefectCurrent() const { return m_previousAlarms[4]; }
    void setPreviousAlarmModuleDefectCurrent(bool value) { m_previousAlarms[4] = value; }
    bool getPreviousAlarmClockfaultCurrent() const { return m_previousAlarms[5]; }
    void setPreviousAlarmClockfaultCurrent(bool value) { m_previousAlarms[5] = value; }
    bool getPreviousAlarmFraudCurrent() const { return m_previousAlarms[6]; }
    void setPreviousAlarmFraudCurrent(bool value) { m_previousAlarms[6] = value; }
    bool getPreviousAlarmLeakCurrent() const { return m_previousAlarms[7]; }
    void setPreviousAlarmLeakCurrent(bool value) { m_previousAlarms[7] = value; }
    bool getPreviousAlarmBackFlowCurrent() const { return m_previousAlarms[8]; }
    void setPreviousAlarmBackFlowCurrent(bool value) { m_previousAlarms[8] = value; }
    bool getPreviousAlarmMeterBlockedPastOrCurrent() const { return m_previousAlarms[9]; }
    void setPreviousAlarmMeterBlockedPastOrCurrent(bool value) { m_previousAlarms[9] = value; }
    bool getPreviousAlarmUnderFlowPastOrCurrent() const { return m_previousAlarms[10]; }
    void setPreviousAlarmUnderFlowPastOrCurrent(bool value) { m_previousAlarms[10] = value; }
    bool getPreviousAlarmOverFlowPastOrCurrent() const { return m_previousAlarms[11]; }
    void setPreviousAlarmOverFlowPastOrCurrent(bool value) { m_previousAlarms[11] = value; }
    // The same order holds for the current reading, whose flags reach a built line only when the
    // current reading date is not -1.
    bool getCurrentAlarmFraudPastOrCurrent() const { return m_currentAlarms[0]; }
    void setCurrentAlarmFraudPastOrCurrent(bool value) { m_currentAlarms[0] = value; }
    bool getCurrentAlarmLeakPastOrCurrent() const { return m_currentAlarms[1]; }
    void setCurrentAlarmLeakPastOrCurrent(bool value) { m_currentAlarms[1] = value; }
    bool getCurrentAlarmBackFlowPastOrCurrent() const { return m_currentAlarms[2]; }
    void setCurrentAlarmBackFlowPastOrCurrent(bool value) { m_currentAlarms[2] = value; }
    bool getCurrentAlarmEndOfBattryCurrent() const { return m_currentAlarms[3]; }
    void setCurrentAlarmEndOfBattryCurrent(bool value) { m_currentAlarms[3] = value; }
    bool getCurrentAlarmModuleDefectCurrent() const { return m_currentAlarms[4]; }
    void setCurrentAlarmModuleDefectCurrent(bool value) { m_currentAlarms[4] = value; }
    bool getCurrentAlarmClockFaultCurrent() const { return m_currentAlarms[5]; }
    void setCurrentAlarmClockFaultCurrent(bool value) { m_currentAlarms[5] = value; }
    bool getCurrentAlarmFraudCurrent() const { return m_currentAlarms[6]; }
    void setCurrentAlarmFraudCurrent(bool value) { m_currentAlarms[6] = value; }
    bool getCurrentAlarmLeakCurrent() const { return m_currentAlarms[7]; }
    void setCurrentAlarmLeakCurrent(bool value) { m_currentAlarms[7] = value; }
    bool getCurrentAlarmBackFlowCurrent() const { return m_currentAlarms[8]; }
    void setCurrentAlarmBackFlowCurrent(bool value) { m_currentAlarms[8] = value; }
    bool getCurrentAlarmMeterBlockedPastOrCurrent() const { return m_currentAlarms[9]; }
    void setCurrentAlarmMeterBlockedPastOrCurrent(bool value) { m_currentAlarms[9] = value; }
    bool getCurrentAlarmUnderFlowPastOrCurrent() const { return m_currentAlarms[10]; }
    void setCurrentAlarmUnderFlowPastOrCurrent(bool value) { m_currentAlarms[10] = value; }
    bool getCurrentAlarmOverFlowPastOrCurrent() const { return m_currentAlarms[11]; }
    void setCurrentAlarmOverFlowPastOrCurrent(bool value) { m_currentAlarms[11] = value; }

private:
    // Set by the constructors and never rewritten afterwards.
    QuarnLine::quarnLine_t m_quarnLine;
    // AMR by default, and changed only through setType.
    QF::QuarnLineType m_type = QF::QuarnLineType::AMR;
    std::wstring m_installationDateStr;
    // Unset is 0, not -1, for this date: the mandatory check requires a value above 0.
    long m_installationDate = 0;
    std::wstring m_meterReference;
    std::wstring m_meterSerialNumber;
    std::wstring m_sensorPortStr;
    // -1 is unset for this and the numeric fields that follow; the Str field before each one keeps
    // the text it was parsed from.
    int m_sensorPort = -1;
    std::wstring m_meterMaxIndexStr;
    long long m_meterMaxIndex = -1;
    std::wstring m_meterUnitStr;
    double m_meterUnit = -1.0;
    std::wstring m_referance;
    std::wstring m_serialNumber;
    std::wstring m_internalSerialNumber;
    std::wstring m_data;
    std::wstring m_pulseWeightStr;
    double m_pulseWeight = -1.0;
    std::wstring m_maxIndexStr;
    long long m_maxIndex = -1;

    std::wstring m_previousReadingDateStr;
    long m_previousReadingDate = -1;
    std::wstring m_previousMeterIndexStr;
    double m_previousMeterIndex = -1.0;
    std::wstring m_previousAmrIndexStr;
    long long m_previousAmrIndex = -1;
    std::wstring m_previousAlarmStr;
    // Value-initialised to all false, which is also what an empty alarm word leaves.
    std::array<bool, 12> m_previousAlarms{};
    unsigned int m_previousManufacturerRawAlarm = 0;
    unsigned int m_previousManufacturerRawStatus = 0;
    std::wstring m_previousAmrStatus;

    std::wstring m_currentReadingDateStr;
    long m_currentReadingDate = -1;
    std::wstring m_currentMeterIndexStr;
    double m_currentMeterIndex = -1.0;
    std::wstring m_currentAmrIndexStr;
    long long m_currentAmrIndex = -1;
    std::wstring m_currentAlarmStr;
    std::array<bool, 12> m_currentAlarms{};
    std::wstring m_currentAmrStatus;
    unsigned int m_currentManufacturerRawAlarm = 0;
    unsigned int m_currentManufacturerRawStatus = 0;

    std::wstring m_externalAMRStr;
    bool m_externalAMR = false;
    std::wstring m_lastReadFailDateStr;
    // Both default to 0, and toQuarnLine writes the pair only when both are 1 or more.
    long m_lastReadFailDate = 0;
    std::wstring m_readFailCountStr;
    int m_readFailCount = 0;

    // Three separate lists, so a parse, a build and a mandatory check never clear each other's
    // errors.
    QE::FieldErrors m_parseErrors;
    QE::FieldErrors m_mandatoryErrors;
    QE::FieldErrors m_buildErrors;
};
