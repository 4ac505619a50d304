/*
 * Reads and writes an extended data line whose optional fields each carry a set flag. The
 * constructor fills each value and its raw text, and readFlagged decides the flag for the numbers
 * and the date. Setters raise the flag, and toQuarnLine writes only flagged fields into a blank
 * line. getMandatoryErrors checks the serial number alone.
 */
#include "ExtendedDataQuarnModel.h"

#include "QuarnModelSupport.h"
#include "StrConv.h"

using S = QuarnModelSupport;

namespace {

// A decimal or date counts as set only when its text converted.
template <typename Reader, typename T>
bool readFlagged(Reader reader, const wchar_t* line, int column, unsigned int width, T& value, std::wstring& raw,
                 QE::FieldErrors& errors) {
    // Compares the error count before and after the read, so only an error from this field leaves
    // it unset.
    const std::size_t before = errors.size();
    reader(line, column, width, value, &raw, errors);
    return !raw.empty() && errors.size() == before;
}

} // namespace

ExtendedDataQuarnModel::ExtendedDataQuarnModel() : m_quarnLine(S::zeroLine()) {}

ExtendedDataQuarnModel::ExtendedDataQuarnModel(QuarnLine::quarnLine_t line) : m_quarnLine(line) {
    if (!S::acceptLineType(m_quarnLine, m_type, "ExtendedDataQuarnModel", m_parseErrors))
        return;
    const wchar_t* l = m_quarnLine.line;
    S::readText(l, 2, 12, m_meterSerialNumber);
    // Example: blank columns 14..29 give empty raw text and leave m_latitudeSet false, so latitude
    // is not written back, while text that converts, such as 12.5, sets it to true.
    m_latitudeSet = readFlagged(S::readDouble, l, 14, 16, m_latitude, m_latitudeStr, m_parseErrors);
    m_longitudeSet = readFlagged(S::readDouble, l, 30, 16, m_longitude, m_longitudeStr, m_parseErrors);
    m_altitudeSet = readFlagged(S::readDouble, l, 46, 8, m_altitude, m_altitudeStr, m_parseErrors);
    m_accuracySet = readFlagged(S::readDouble, l, 54, 8, m_accuracy, m_accuracyStr, m_parseErrors);
    m_updateDateSet = readFlagged(S::readDate, l, 62, 8, m_updateDate, m_updateDateStr, m_parseErrors);
    S::readText(l, 70, 2, m_scoreType);
    // A text field counts as set as soon as any text was read.
    m_scoreTypeSet = !m_scoreType.empty();
    S::readText(l, 72, 8, m_scoreValue);
    m_scoreValueSet = !m_scoreValue.empty();
}

// Each setter marks its field as set, so toQuarnLine writes even 0.0 or an empty score.
void ExtendedDataQuarnModel::setLatitude(double value) {
    m_latitude = value;
    m_latitudeSet = true;
}

void ExtendedDataQuarnModel::setLongitude(double value) {
    m_longitude = value;
    m_longitudeSet = true;
}

void ExtendedDataQuarnModel::setAltitude(double value) {
    m_altitude = value;
    m_altitudeSet = true;
}

void ExtendedDataQuarnModel::setAccuracy(double value) {
    m_accuracy = value;
    m_accuracySet = true;
}

void ExtendedDataQuarnModel::setUpdateDate(long value) {
    m_updateDate = value;
    m_updateDateSet = true;
}

void ExtendedDataQuarnModel::setScoreType(const std::wstring& value) {
    m_scoreType = value;
    m_scoreTypeSet = true;
}

void ExtendedDataQuarnModel::setScoreValue(const std::wstring& value) {
    m_scoreValue = value;
    m_scoreValueSet = true;
}

// Unset optional fields keep the columns blankLine gave them; the serial number is always written.
QuarnLine::quarnLine_t ExtendedDataQuarnModel::toQuarnLine() {
    m_buildErrors.clear();
    QuarnLine::quarnLine_t built = S::blankLine(m_type);
    wchar_t* l = built.line;
    S::writeText(l, 2, 12, m_meterSerialNumber, m_buildErrors);
    if (m_latitudeSet)
        S::writeDouble(l, 14, 16, m_latitude, 12, m_buildErrors);
    if (m_longitudeSet)
        S::writeDouble(l, 30, 16, m_longitude, 12, m_buildErrors);
    if (m_altitudeSet)
        S::writeDouble(l, 46, 8, m_altitude, 3, m_buildErrors);
    if (m_accuracySet)
        S::writeDouble(l, 54, 8, m_accuracy, 3, m_buildErrors);
    if (m_updateDateSet)
        S::writeDate(l, 62, m_updateDate, StrConv::DATEFORMAT, m_buildErrors);
    if (m_scoreTypeSet)
        S::writeText(l, 70, 2, m_scoreType, m_buildErrors);
    if (m_scoreValueSet)
        S::writeText(l, 72, 8, m_scoreValue, m_buildErrors);
    return built;
}

// Only the serial number is required; the optional fields are not checked here.
QE::FieldErrors ExtendedDataQuarnModel::getMandatoryErrors() {
    m_mandatoryErrors.clear();
    S::require(!m_meterSerialNumber.empty(), 2, m_mandatoryErrors);
    return m_mandatoryErrors;
}
