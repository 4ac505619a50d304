/*
 * Maps a meter change line to typed fields and back again. The constructor reads each field once
 * and keeps raw texts for the numbers and the date. toQuarnLine writes the current values into a
 * blank line, leaving the wheels and index blank under their thresholds. getMandatoryErrors judges
 * presence partly through those raw texts.
 */
#include "MeterChangeQuarnModel.h"

#include "QuarnModelSupport.h"
#include "StrConv.h"

using S = QuarnModelSupport;

MeterChangeQuarnModel::MeterChangeQuarnModel() : m_quarnLine(S::zeroLine()) {}

MeterChangeQuarnModel::MeterChangeQuarnModel(QuarnLine::quarnLine_t line) : m_quarnLine(line) {
    if (!S::acceptLineType(m_quarnLine, m_type, "MeterChangeQuarnModel", m_parseErrors))
        return;
    const wchar_t* l = m_quarnLine.line;
    S::readText(l, 2, 12, m_oldMeterSerialNumber);
    S::readText(l, 14, 12, m_newMeterSerialNumber);
    // A failed conversion keeps the value of the empty model.
    S::readInt(l, 26, 2, m_newMeterWheelsNumber, &m_newMeterWheelsNumberStr, m_parseErrors);
    // The index spans 10 columns, 28..37, and is read as a long long.
    S::readLongLong(l, 28, 10, m_newMeterIndex, &m_newMeterIndexStr, m_parseErrors);
    S::readDate(l, 38, 8, m_newMeterInstallationDate, &m_newMeterInstallationDateStr, m_parseErrors);
}

QuarnLine::quarnLine_t MeterChangeQuarnModel::toQuarnLine() {
    m_buildErrors.clear();
    QuarnLine::quarnLine_t built = S::blankLine(m_type);
    wchar_t* l = built.line;
    S::writeText(l, 2, 12, m_oldMeterSerialNumber, m_buildErrors);
    S::writeText(l, 14, 12, m_newMeterSerialNumber, m_buildErrors);
    // Counters of three wheels or fewer are the default and are left blank.
    if (m_newMeterWheelsNumber > 3)
        S::writeInt(l, 26, 2, m_newMeterWheelsNumber, m_buildErrors);
    // The default index 0 passes this test and is written; only a negative index stays blank.
    if (m_newMeterIndex >= 0)
        S::writeLongLong(l, 28, 10, m_newMeterIndex, m_buildErrors);
    // The date is written unconditionally, 0 included.
    S::writeDate(l, 38, m_newMeterInstallationDate, StrConv::DATEFORMAT, m_buildErrors);
    return built;
}

QE::FieldErrors MeterChangeQuarnModel::getMandatoryErrors() {
    m_mandatoryErrors.clear();
    S::require(!m_oldMeterSerialNumber.empty(), 2, m_mandatoryErrors);
    S::require(!m_newMeterSerialNumber.empty(), 14, m_mandatoryErrors);
    // Presence is judged by the raw text, so calling setNewMeterWheelsNumber(5) on an empty model
    // still leaves an error at column 26.
    S::require(!m_newMeterWheelsNumberStr.empty(), 26, m_mandatoryErrors);
    S::require(!m_newMeterIndexStr.empty(), 28, m_mandatoryErrors);
    // A date of 0 means no installation date.
    S::require(m_newMeterInstallationDate > 0, 38, m_mandatoryErrors);
    return m_mandatoryErrors;
}

std::wstring MeterChangeQuarnModel::toString() const {
    return L"MeterChangeQuarnModel[oldMeterSerialNumber:" + m_oldMeterSerialNumber + L",newMeterSerialNumber:" +
           m_newMeterSerialNumber + L",newMeterWheelsNumber:" + S::number(m_newMeterWheelsNumber) + L",newMeterIndex:" +
           S::number(m_newMeterIndex) + L",newMeterInstallationDate:" + S::number(m_newMeterInstallationDate) + L"]";
}
