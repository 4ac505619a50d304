/*
 * Turns one fixed-column text line into the fields of a radio module and its two readings, and
 * builds such a line back from those fields. The constructor cuts each field at its start column
 * and width, keeps the raw text beside most parsed values, and gathers parse errors. toQuarnLine
 * starts from a blank line and writes back only the fields that hold a value. getMandatoryErrors
 * numbers each missing field by its start column.
 */
#include "AMRQuarnModel.h"

#include "QuarnModelSupport.h"
#include "StrConv.h"

using S = QuarnModelSupport;

namespace {

// The labels follow the order in which toAmrAlarm fills the flags and the header's accessors index
// them; each already ends with the colon that comes before the value.
const wchar_t* const PREVIOUS_LABELS[12] = {
    L"amrPreviousAlarm_Fraud_PastOrCurrent:",     L"amrPreviousAlarm_Leak_PastOrCurrent:",
    L"amrPreviousAlarm_Backflow_PastOrCurrent:",  L"amrPreviousAlarm_EndOfBattry_Current:",
    L"amrPreviousAlarm_ModuleDefect_Current:",    L"amrPreviousAlarm_ClockFault_Current:",
    L"amrPreviousAlarm_Fraud_Current:",           L"amrPreviousAlarm_Leak_Current:",
    L"amrPreviousAlarm_Backflow_Current:",        L"amrPreviousAlarm_MeterBlocked_PastOrCurrent:",
    L"amrPreviousAlarm_Underflow_PastOrCurrent:", L"amrPreviousAlarm_OverFlow_PastOrCurrent:"};

// The odd "L" of the fifth label is what readers of these texts know.
const wchar_t* const CURRENT_LABELS[12] = {
    L"amrCurrentAlarm_Fraud_PastOrCurrent:",     L"amrCurrentAlarm_Leak_PastOrCurrent:",
    L"amrCurrentAlarm_Backflow_PastOrCurrent:",  L"amrCurrentAlarm_EndOfBattry_Current:",
    L"LamrCurrentAlarm_ModuleDefect_Current:",   L"amrCurrentAlarm_ClockFault_Current:",
    L"amrCurrentAlarm_Fraud_Current:",           L"amrCurrentAlarm_Leak_Current:",
    L"amrCurrentAlarm_Backflow_Current:",        L"amrCurrentAlarm_MeterBlocked_PastOrCurrent:",
    L"amrCurrentAlarm_Underflow_PastOrCurrent:", L"amrCurrentAlarm_OverFlow_PastOrCurrent:"};

// The alarm word never fails as a field: a text that is not hexadecimal leaves
// every flag false (the reader prints its diagnostic) and is no parse error.
void readAlarmWord(const wchar_t* line, int column, std::array<bool, 12>& f, std::wstring& raw) {
    // An empty cut returns before toAmrAlarm, leaving the flags as they were: all false in a newly
    // built model.
    raw = S::cut(line, column, 4);
    if (raw.empty())
        return;
    StrConv::toAmrAlarm(raw, f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7], f[8], f[9], f[10], f[11]);
}

// Appends ",label1" or ",label0" for each flag. A true flag 3 in the previous block gives
// ",amrPreviousAlarm_EndOfBattry_Current:1".
void appendFlags(std::wstring& out, const wchar_t* const labels[12], const std::array<bool, 12>& flags) {
    for (int k = 0; k < 12; ++k) {
        out += L",";
        out += labels[k];
        out += flags[static_cast<std::size_t>(k)] ? L"1" : L"0";
    }
}

} // namespace

// Parses nothing, so every field keeps its declared default.
AMRQuarnModel::AMRQuarnModel() : m_quarnLine(S::zeroLine()) {}

// A line of another type stops parsing here: the fields keep their defaults, while m_quarnLine
// still holds the line as given.
AMRQuarnModel::AMRQuarnModel(QuarnLine::quarnLine_t line) : m_quarnLine(line) {
    if (!S::acceptLineType(m_quarnLine, QF::QuarnLineType::AMR, "AMR", m_parseErrors))
        return;
    const wchar_t* l = m_quarnLine.line;
    // Fields follow each other without gaps: each start is the previous start plus its width, e.g.
    // 10 + 16 = 26 for the meter serial number, up to the read-fail count ending at 469 + 2 = 471.
    S::readDate(l, 2, 8, m_installationDate, &m_installationDateStr, m_parseErrors);
    S::readText(l, 10, 16, m_meterReference);
    S::readText(l, 26, 12, m_meterSerialNumber);
    S::readInt(l, 38, 2, m_sensorPort, &m_sensorPortStr, m_parseErrors);
    S::readLongLong(l, 40, 10, m_meterMaxIndex, &m_meterMaxIndexStr, m_parseErrors);
    S::readDouble(l, 50, 6, m_meterUnit, &m_meterUnitStr, m_parseErrors);
    S::readText(l, 56, 16, m_referance);
    S::readText(l, 72, 16, m_serialNumber);
    S::readText(l, 88, 16, m_internalSerialNumber);
    S::readText(l, 104, 128, m_data);
    S::readDouble(l, 232, 10, m_pulseWeight, &m_pulseWeightStr, m_parseErrors);
    S::readLongLong(l, 242, 10, m_maxIndex, &m_maxIndexStr, m_parseErrors);

    // Previous reading block, columns 252 to 353: date, meter index, AMR index, the four-digit
    // alarm word at 286 and a 64-character status.
    S::readDate(l, 252, 8, m_previousReadingDate, &m_previousReadingDateStr, m_parseErrors);
    S::readDouble(l, 260, 16, m_previousMeterIndex, &m_previousMeterIndexStr, m_parseErrors);
    S::readLongLong(l, 276, 10, m_previousAmrIndex, &m_previousAmrIndexStr, m_parseErrors);
    readAlarmWord(l, 286, m_previousAlarms, m_previousAlarmStr);
    S::readText(l, 290, 64, m_previousAmrStatus);

    // Current reading block, the same layout shifted by 354 − 252 = 102 columns.
    S::readDate(l, 354, 8, m_currentReadingDate, &m_currentReadingDateStr, m_parseErrors);
    S::readDouble(l, 362, 16, m_currentMeterIndex, &m_currentMeterIndexStr, m_parseErrors);
    S::readLongLong(l, 378, 10, m_currentAmrIndex, &m_currentAmrIndexStr, m_parseErrors);
    readAlarmWord(l, 388, m_currentAlarms, m_currentAlarmStr);
    S::readText(l, 392, 64, m_currentAmrStatus);

    // Only the exact text "1" makes the module external. The cut text is kept so that toQuarnLine
    // can write back whatever the column held.
    m_externalAMRStr = S::cut(l, 456, 1);
    m_externalAMR = m_externalAMRStr == L"1";
    S::readDateTime(l, 457, 12, m_lastReadFailDate, &m_lastReadFailDateStr, m_parseErrors);
    S::readInt(l, 469, 2, m_readFailCount, &m_readFailCountStr, m_parseErrors);
}

// toQuarnLine writes m_externalAMRStr, not the bool, so the text has to follow the new value for
// the change to reach a built line.
void AMRQuarnModel::setExternamAMR(bool value) {
    m_externalAMR = value;
    StrConv::fromBool(value, m_externalAMRStr);
}

// Builds a fresh line and leaves m_quarnLine untouched; build errors are reset on each call. A
// number still at its unset value is skipped, so its columns stay as S::blankLine left them.
QuarnLine::quarnLine_t AMRQuarnModel::toQuarnLine() {
    m_buildErrors.clear();
    QuarnLine::quarnLine_t built = S::blankLine(m_type);
    wchar_t* l = built.line;
    S::writeDate(l, 2, m_installationDate, StrConv::DATEFORMAT, m_buildErrors);
    S::writeText(l, 10, 16, m_meterReference, m_buildErrors);
    S::writeText(l, 26, 12, m_meterSerialNumber, m_buildErrors);
    if (m_sensorPort >= 0)
        S::writeInt(l, 38, 2, m_sensorPort, m_buildErrors);
    if (m_meterMaxIndex >= 0)
        S::writeLongLong(l, 40, 10, m_meterMaxIndex, m_buildErrors);
    // The unit and the weight are written only when above zero, so a value of exactly 0 leaves its
    // columns blank, as -1 does.
    if (m_meterUnit > 0.0)
        S::writeDouble(l, 50, 6, m_meterUnit, -1, m_buildErrors);
    S::writeText(l, 56, 16, m_referance, m_buildErrors);
    S::writeText(l, 72, 16, m_serialNumber, m_buildErrors);
    S::writeText(l, 88, 16, m_internalSerialNumber, m_buildErrors);
    S::writeText(l, 104, 128, m_data, m_buildErrors);
    // A weight that did not read as a number goes back as it came.
    if (m_pulseWeight > 0.0)
        S::writeDouble(l, 232, 10, m_pulseWeight, -1, m_buildErrors);
    else if (!m_pulseWeightStr.empty())
        S::writeText(l, 232, 10, m_pulseWeightStr, m_buildErrors);
    if (m_maxIndex >= 0)
        S::writeLongLong(l, 242, 10, m_maxIndex, m_buildErrors);

    // A reading whose date is still -1 leaves its whole block blank, alarm word and status
    // included. Inside a dated block an index of 0 is written; only -1 is skipped.
    if (m_previousReadingDate != -1) {
        S::writeDate(l, 252, m_previousReadingDate, StrConv::DATEFORMAT, m_buildErrors);
        if (m_previousMeterIndex > -1.0)
            S::writeDouble(l, 260, 16, m_previousMeterIndex, -1, m_buildErrors);
        if (m_previousAmrIndex >= 0)
            S::writeLongLong(l, 276, 10, m_previousAmrIndex, m_buildErrors);
        S::writeAlarmWord(l, 286, m_previousAlarms, m_buildErrors);
        S::writeText(l, 290, 64, m_previousAmrStatus, m_buildErrors);
    }
    if (m_currentReadingDate != -1) {
        S::writeDate(l, 354, m_currentReadingDate, StrConv::DATEFORMAT, m_buildErrors);
        if (m_currentMeterIndex > -1.0)
            S::writeDouble(l, 362, 16, m_currentMeterIndex, -1, m_buildErrors);
        if (m_currentAmrIndex >= 0)
            S::writeLongLong(l, 378, 10, m_currentAmrIndex, m_buildErrors);
        S::writeAlarmWord(l, 388, m_currentAlarms, m_buildErrors);
        S::writeText(l, 392, 64, m_currentAmrStatus, m_buildErrors);
    }
    // The column keeps whatever character the file had, not only 0 or 1.
    S::writeText(l, 456, 1, m_externalAMRStr, m_buildErrors);
    // The read-failure pair is written only together: with the default date 0 or count 0, columns
    // 457 to 470 stay blank.
    if (m_lastReadFailDate >= 1 && m_readFailCount >= 1) {
        S::writeDate(l, 457, m_lastReadFailDate, StrConv::DATETIMEFORMAT, m_buildErrors);
        S::writeInt(l, 469, 2, m_readFailCount, m_buildErrors);
    }
    return built;
}

// Numbers each error by its field's start column, from 2 to 290. Unset values fail the checks:
// installation date 0, numbers at -1, empty texts. No check covers the current reading block, the
// external flag or the read-failure columns.
QE::FieldErrors AMRQuarnModel::getMandatoryErrors() {
    m_mandatoryErrors.clear();
    QE::FieldErrors& e = m_mandatoryErrors;
    S::require(m_installationDate > 0, 2, e);
    S::require(!m_meterSerialNumber.empty(), 26, e);
    S::require(m_sensorPort >= 0, 38, e);
    S::require(m_meterMaxIndex >= 0, 40, e);
    S::require(m_meterUnit >= 0.0, 50, e);
    S::require(!m_referance.empty(), 56, e);
    S::require(!m_serialNumber.empty(), 72, e);
    S::require(!m_internalSerialNumber.empty(), 88, e);
    S::require(!m_data.empty(), 104, e);
    S::require(m_pulseWeight >= 0.0, 232, e);
    S::require(m_maxIndex >= 0, 242, e);
    S::require(m_previousReadingDate > 0, 252, e);
    S::require(m_previousMeterIndex >= 0.0, 260, e);
    S::require(m_previousAmrIndex >= 0, 276, e);
    // The alarm word has no "unset" of its own: it stands or falls with the index.
    S::require(m_previousMeterIndex >= 0.0, 286, e);
    S::require(!m_previousAmrStatus.empty(), 290, e);
    return m_mandatoryErrors;
}

// For each reading, prints the raw alarm text and then its twelve decoded flags. Integers go
// through S::number and doubles through S::decimal.
std::wstring AMRQuarnModel::toString() const {
    std::wstring out = L"AMR[amrInstallationDate:" + S::number(m_installationDate);
    out += L",amrMeterReferance:" + m_meterReference;
    out += L",amrMeterSerialNumber:" + m_meterSerialNumber;
    out += L",amrSensorPort:" + S::number(m_sensorPort);
    out += L",amrMeterMaxIndex:" + S::number(m_meterMaxIndex);
    out += L",amrMeterUnit:" + S::decimal(m_meterUnit);
    out += L",amrReferance:" + m_referance;
    out += L",amrSerialNumber:" + m_serialNumber;
    out += L",amrInternalSerialNumber:" + m_internalSerialNumber;
    out += L",amrData:" + m_data;
    out += L",amrPulseWeight:" + S::decimal(m_pulseWeight);
    out += L",amrMaxIndex:" + S::number(m_maxIndex);
    out += L",amrPreviousReadingDate:" + S::number(m_previousReadingDate);
    out += L",amrPreviousMeterIndex:" + S::decimal(m_previousMeterIndex);
    out += L",amrPreviousAlarmStr:" + m_previousAlarmStr;
    appendFlags(out, PREVIOUS_LABELS, m_previousAlarms);
    out += L",amrPreviousAmrStatus:" + m_previousAmrStatus;
    out += L",amrCurrentReadingDate:" + S::number(m_currentReadingDate);
    out += L",amrCurrentMeterIndex:" + S::decimal(m_currentMeterIndex);
    out += L",amrCurrentAlarmStr:" + m_currentAlarmStr;
    appendFlags(out, CURRENT_LABELS, m_currentAlarms);
    out += L",amrCurrentAmrStatus:" + m_currentAmrStatus;
    out += L",isExternamAMR:";
    out += m_externalAMR ? L"1" : L"0";
    out += L"]";
    return out;
}
