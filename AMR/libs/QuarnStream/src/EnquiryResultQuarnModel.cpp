/*
 * Parses a type '6' line into a page number, a meter serial number, a last modification date and
 * five areas of mode, code and result, and rebuilds a line from those fields. The constructor and
 * toQuarnLine share one column map (2, 3, 15, areaColumn) through QuarnModelSupport. A rejected
 * line type leaves the fields at their defaults.
 */
#include "EnquiryResultQuarnModel.h"

#include "QuarnModelSupport.h"
#include "StrConv.h"

using S = QuarnModelSupport;

EnquiryResultQuarnModel::EnquiryResultQuarnModel(QuarnLine::quarnLine_t line) : m_quarnLine(line) {
    if (!S::acceptLineType(m_quarnLine, m_type, "EnquiryResultQuarnModel", m_parseErrors))
        return;
    const wchar_t* l = m_quarnLine.line;
    QE::FieldErrors& e = m_parseErrors;
    S::readText(l, 2, 1, m_pageNumber);
    S::readText(l, 3, 12, m_meterSerialNumber);
    S::readDate(l, 15, 8, m_lastModificationDate, &m_lastModificationDateStr, e);
    for (int k = 1; k <= AREAS; ++k) {
        Area& area = m_areas[static_cast<std::size_t>(k - 1)];
        // Area k spans 32 columns: area 2 starts at 55, with its code at 56 and its result at 57
        // to 86.
        const int column = areaColumn(k);
        S::readCode(l, column, 1, area.mode, &area.modeStr, &StrConv::toEnquiryAreaMode, QE::PARSE_ENQUIRY_AREA_MODE,
                    e);
        S::readText(l, column + 1, 1, area.code);
        S::readText(l, column + 2, 30, area.result);
    }
}

QuarnLine::quarnLine_t EnquiryResultQuarnModel::toQuarnLine() {
    m_buildErrors.clear();
    QE::FieldErrors& e = m_buildErrors;
    QuarnLine::quarnLine_t built = S::blankLine(m_type);
    wchar_t* l = built.line;
    S::writeText(l, 2, 1, m_pageNumber, e);
    S::writeText(l, 3, 12, m_meterSerialNumber, e);
    // A date of 0 (unset) leaves columns 15 to 22 as the blank line has them.
    if (m_lastModificationDate > 0)
        S::writeDate(l, 15, m_lastModificationDate, StrConv::DATEFORMAT, e);
    for (int k = 1; k <= AREAS; ++k) {
        const Area& area = m_areas[static_cast<std::size_t>(k - 1)];
        const int column = areaColumn(k);
        // The mode is written from its decoded value; the parsed mode text is not used here.
        S::writeCode(l, column, area.mode, &StrConv::fromEnquiryAreaMode, QE::BUILD_ENQUIRY_AREA_MODE, e);
        S::writeText(l, column + 1, 1, area.code, e);
        S::writeText(l, column + 2, 30, area.result, e);
    }
    return built;
}

QE::FieldErrors EnquiryResultQuarnModel::getMandatoryErrors() {
    m_mandatoryErrors.clear();
    // Only the page number and the meter serial number are required; the areas and the date may
    // stay empty.
    S::require(!m_pageNumber.empty(), 2, m_mandatoryErrors);
    S::require(!m_meterSerialNumber.empty(), 3, m_mandatoryErrors);
    return m_mandatoryErrors;
}

std::wstring EnquiryResultQuarnModel::toString() const {
    std::wstring out = L"EnquiryResultQuarnModel[pageNumber:" + m_pageNumber;
    out += L",meterSerialNumber:" + m_meterSerialNumber;
    out += L",lastModificationDate:" + S::number(m_lastModificationDate);
    for (int k = 1; k <= AREAS; ++k) {
        const Area& area = m_areas[static_cast<std::size_t>(k - 1)];
        const std::wstring prefix = L",area" + S::number(k);
        out += prefix + L"Mode:" + S::code(area.mode);
        out += prefix + L"Code:" + area.code;
        out += prefix + L"Result:" + area.result;
    }
    out += L"]";
    return out;
}
