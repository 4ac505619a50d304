/*
 * Turns an extended AMR reading line into typed fields and back again. The constructor reads each
 * fixed-width field once. For numbers, dates and flags it keeps both the converted value and the
 * raw text, and it gathers conversion failures in m_parseErrors. toQuarnLine writes the current
 * fields into a fresh blank line and gathers m_buildErrors, while getMandatoryErrors checks the
 * current fields for required values. All three use the same start columns, and historyColumn
 * supplies those of the 18 history slots, so moving a field means changing its column in each.
 */
#include "ExtendedAMRQuarnModel.h"

#include "QuarnModelSupport.h"
#include "StrConv.h"

using S = QuarnModelSupport;

ExtendedAMRQuarnModel::ExtendedAMRQuarnModel() : m_quarnLine(S::zeroLine()) {}

ExtendedAMRQuarnModel::ExtendedAMRQuarnModel(QuarnLine::quarnLine_t line) : m_quarnLine(line) {
    // On a line of another type the constructor stops here, so every field keeps its default
    // value.
    if (!S::acceptLineType(m_quarnLine, m_type, "ExtendedAMRQuarnModel", m_parseErrors))
        return;
    const wchar_t* l = m_quarnLine.line;
    QE::FieldErrors& e = m_parseErrors;
    // Each field starts where the previous one ends: 2 + 16 = 18, 18 + 12 = 30, and so on. The
    // last is the reserved alarm at 100 with width 2, which ends where history slot 1 begins at
    // 102.
    S::readText(l, 2, 16, m_meterReference);
    S::readText(l, 18, 12, m_meterSerialNumber);
    S::readText(l, 30, 16, m_amrReference);
    S::readText(l, 46, 16, m_amrSerialNumber);
    S::readInt(l, 62, 2, m_amrSensorPort, &m_amrSensorPortStr, e);
    S::readDateTime(l, 64, 12, m_readingDate, &m_readingDateStr, e);
    S::readDouble(l, 76, 9, m_meterIndex, &m_meterIndexStr, e);
    S::readDouble(l, 85, 9, m_backflowIndex, &m_backflowIndexStr, e);
    S::readBool(l, 94, m_fraudAlarm, &m_fraudAlarmStr, e);
    S::readBool(l, 95, m_leakAlarm, &m_leakAlarmStr, e);
    S::readBool(l, 96, m_backflowAlarm, &m_backflowAlarmStr, e);
    S::readBool(l, 97, m_battryAlarm, &m_battryAlarmStr, e);
    S::readBool(l, 98, m_moduleDefectAlarm, &m_moduleDefectAlarmStr, e);
    S::readBool(l, 99, m_clockFaultAlarm, &m_clockFaultAlarmStr, e);
    S::readText(l, 100, 2, m_reservedAlarm);
    // k runs from 1 to 18 because historyColumn is 1-based; slot k is stored at m_history[k - 1].
    for (int k = 1; k <= HISTORY_SLOTS; ++k) {
        HistorySlot& slot = m_history[static_cast<std::size_t>(k - 1)];
        const int column = historyColumn(k);
        // Slot 2, for example, starts at 102 + 22 = 124: date-time in 124..135, index in 136..144
        // and the alarm digit at 145.
        S::readDateTime(l, column, 12, slot.dateTime, &slot.dateTimeStr, e);
        // A history index that does not read is reported as an integer
        // failure, unlike the two main indexes.
        slot.indexStr = S::cut(l, column + 12, 9);
        // Blank index text skips the conversion and leaves the slot index at -1.0, with no error.
        if (!slot.indexStr.empty() && !StrConv::toDouble(slot.indexStr, slot.index))
            e.push_back({column + 12, QE::PARSE_INTEGER});
        S::readCode(l, column + 21, 1, slot.alarms, &slot.alarmsStr, &StrConv::toAmrAlarms, QE::PARSE_ALARM_DIGIT, e);
    }
}

// Keeps the raw text in step with the flag, so a value set after parsing is also reflected in the
// stored text.
void ExtendedAMRQuarnModel::setFlag(bool& flag, std::wstring& raw, bool value) {
    flag = value;
    StrConv::fromBool(value, raw);
}

QuarnLine::quarnLine_t ExtendedAMRQuarnModel::toQuarnLine() {
    // The list is reset on every build, so getBuildErrors reflects only the most recent call.
    m_buildErrors.clear();
    QE::FieldErrors& e = m_buildErrors;
    // The line is built from the fields, not from m_quarnLine; any column left unwritten stays as
    // blankLine filled it.
    QuarnLine::quarnLine_t built = S::blankLine(m_type);
    wchar_t* l = built.line;
    S::writeText(l, 2, 16, m_meterReference, e);
    S::writeText(l, 18, 12, m_meterSerialNumber, e);
    S::writeText(l, 30, 16, m_amrReference, e);
    S::writeText(l, 46, 16, m_amrSerialNumber, e);
    // A port of -1, the empty model's value, leaves columns 62..63 unwritten.
    if (m_amrSensorPort >= 0)
        S::writeInt(l, 62, 2, m_amrSensorPort, e);
    S::writeDate(l, 64, m_readingDate, StrConv::DATETIMEFORMAT, e);
    if (m_meterIndex > -1.0)
        S::writeDouble(l, 76, 9, m_meterIndex, 3, e);
    S::writeDouble(l, 85, 9, m_backflowIndex, 3, e);
    S::writeBool(l, 94, m_fraudAlarm, e);
    S::writeBool(l, 95, m_leakAlarm, e);
    S::writeBool(l, 96, m_backflowAlarm, e);
    S::writeBool(l, 97, m_battryAlarm, e);
    S::writeBool(l, 98, m_moduleDefectAlarm, e);
    S::writeBool(l, 99, m_clockFaultAlarm, e);
    S::writeText(l, 100, 2, m_reservedAlarm, e);
    for (int k = 1; k <= HISTORY_SLOTS; ++k) {
        const HistorySlot& slot = m_history[static_cast<std::size_t>(k - 1)];
        // A slot is written only when both its date-time and its index are set. For example, a
        // slot with date 0 and index 12.5 is skipped whole, alarm digit included.
        if (slot.dateTime <= 0 || slot.index <= -1.0)
            continue;
        const int column = historyColumn(k);
        S::writeDate(l, column, slot.dateTime, StrConv::DATETIMEFORMAT, e);
        S::writeDouble(l, column + 12, 9, slot.index, 3, e);
        S::writeCode(l, column + 21, slot.alarms, &StrConv::fromAmrAlarm, QE::BUILD_ALARM_DIGIT, e);
    }
    return built;
}

QE::FieldErrors ExtendedAMRQuarnModel::getMandatoryErrors() {
    m_mandatoryErrors.clear();
    QE::FieldErrors& e = m_mandatoryErrors;
    S::require(!m_meterSerialNumber.empty(), 18, e);
    S::require(!m_amrReference.empty(), 30, e);
    S::require(!m_amrSerialNumber.empty(), 46, e);
    S::require(m_amrSensorPort >= 0, 62, e);
    S::require(m_readingDate > 0, 64, e);
    S::require(m_meterIndex >= 0.0, 76, e);
    S::require(m_backflowIndex >= 0.0, 85, e);
    for (int k = 1; k <= HISTORY_SLOTS; ++k) {
        const HistorySlot& slot = m_history[static_cast<std::size_t>(k - 1)];
        // A slot passes when all three parts are set or none is. The default slot (0, -1.0,
        // NotSet) counts as empty, but a slot with a date and an index of -1.0 is neither, so it
        // raises MANDATORY_GROUP_PARTLY_SET at its start column.
        const bool complete = slot.dateTime >= 1 && slot.index >= 0.0 && slot.alarms != QF::AmrAlarms::NotSet;
        const bool empty = slot.dateTime < 1 && slot.index < 0.0 && slot.alarms == QF::AmrAlarms::NotSet;
        if (!complete && !empty)
            e.push_back({historyColumn(k), QE::MANDATORY_GROUP_PARTLY_SET});
    }
    return m_mandatoryErrors;
}

// Lists the typed values in declaration order, history slots numbered 1 to 18 and flags shown as 1
// or 0; raw texts are left out.
std::wstring ExtendedAMRQuarnModel::toString() const {
    auto flag = [](bool value) { return std::wstring(value ? L"1" : L"0"); };
    std::wstring out = L"ExtendedAMRQuarnModel[meterReference:" + m_meterReference;
    out += L",meterSerialNumber:" + m_meterSerialNumber;
    out += L",amrReference:" + m_amrReference;
    out += L",amrSerialNumber:" + m_amrSerialNumber;
    out += L",amrSensorPort:" + S::number(m_amrSensorPort);
    out += L",readingDate:" + S::number(m_readingDate);
    out += L",meterIndex:" + S::decimal(m_meterIndex);
    out += L",backflowIndex:" + S::decimal(m_backflowIndex);
    out += L",fraudAlarm:" + flag(m_fraudAlarm);
    out += L",leakAlarm:" + flag(m_leakAlarm);
    out += L",backflowAlarm:" + flag(m_backflowAlarm);
    out += L",battryAlarm:" + flag(m_battryAlarm);
    out += L",moduleDefectAlarm:" + flag(m_moduleDefectAlarm);
    out += L",clockFaultAlarm:" + flag(m_clockFaultAlarm);
    out += L",reservedAlarm:" + m_reservedAlarm;
    for (int k = 1; k <= HISTORY_SLOTS; ++k) {
        const HistorySlot& slot = m_history[static_cast<std::size_t>(k - 1)];
        const std::wstring prefix = L",history" + S::number(k);
        out += prefix + L"DateTime:" + S::number(slot.dateTime);
        out += prefix + L"Index:" + S::decimal(slot.index);
        out += prefix + L"Alarms:" + S::code(slot.alarms);
    }
    out += L"]";
    return out;
}
