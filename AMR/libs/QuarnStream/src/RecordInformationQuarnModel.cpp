/*
 * Parses, checks and rebuilds the record information line. The constructor keeps the given line
 * and reads the two 5-wide integers only when column 1 holds the RecordInformation type. The
 * mandatory check and toQuarnLine both treat a negative number as unset. toQuarnLine builds a
 * fresh line from the fields, never from the stored one.
 */
#include "RecordInformationQuarnModel.h"

#include "QuarnModelSupport.h"

using QMS = QuarnModelSupport;

RecordInformationQuarnModel::RecordInformationQuarnModel(QuarnLine::quarnLine_t line) : m_quarnLine(line) {
    // On a wrong type both numbers keep their defaults (round 1, meter -1), so getMandatoryErrors
    // then reports only the meter number as unset.
    if (!QMS::acceptLineType(line, m_type, "RecordInformationQuarnModel", m_parseErrors))
        return;
    QMS::readInt(line.line, 2, 5, m_roundNumber, &m_roundNumberText, m_parseErrors);
    QMS::readInt(line.line, 7, 5, m_meterNumber, &m_meterNumberText, m_parseErrors);
}

int RecordInformationQuarnModel::getRoundNumber() const {
    return m_roundNumber;
}
void RecordInformationQuarnModel::setRoundNumber(int value) {
    m_roundNumber = value;
}
int RecordInformationQuarnModel::getMeterNumber() const {
    return m_meterNumber;
}
void RecordInformationQuarnModel::setMeterNumber(int value) {
    m_meterNumber = value;
}
QuarnLine::quarnLine_t RecordInformationQuarnModel::getQuarnLine() const {
    return m_quarnLine;
}
QE::FieldErrors RecordInformationQuarnModel::getParseErrors() const {
    return m_parseErrors;
}
QE::FieldErrors RecordInformationQuarnModel::getBuildErrors() const {
    return m_buildErrors;
}

// The list is cleared and refilled on each call, so it reflects the fields as they are now, after
// any setter.
QE::FieldErrors RecordInformationQuarnModel::getMandatoryErrors() {
    m_mandatoryErrors.clear();
    QMS::require(m_roundNumber >= 0, 2, m_mandatoryErrors);
    QMS::require(m_meterNumber >= 0, 7, m_mandatoryErrors);
    return m_mandatoryErrors;
}

// Build errors are cleared per call; getQuarnLine still returns the constructor's line, not this
// result.
QuarnLine::quarnLine_t RecordInformationQuarnModel::toQuarnLine() {
    m_buildErrors.clear();
    QuarnLine::quarnLine_t line = QMS::blankLine(m_type);
    if (m_roundNumber >= 0)
        QMS::writeInt(line.line, 2, 5, m_roundNumber, m_buildErrors);
    if (m_meterNumber >= 0)
        QMS::writeInt(line.line, 7, 5, m_meterNumber, m_buildErrors);
    return line;
}

std::wstring RecordInformationQuarnModel::toString() const {
    return L"RecordInformationQuarnModel[roundNumber:" + QMS::number(m_roundNumber) + L",meterNumber:" +
           QMS::number(m_meterNumber) + L"]";
}
