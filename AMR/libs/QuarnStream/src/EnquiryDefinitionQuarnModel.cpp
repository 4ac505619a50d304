/*
 * Parses a type '5' line into a page number, sixteen labels, five areas and an order, rebuilds a
 * line from those fields, and lists which required ones are missing. Parsing and building share
 * one column map (labelColumn, areaColumn, 511) through QuarnModelSupport, and each keeps its own
 * error list.
 */
#include "EnquiryDefinitionQuarnModel.h"

#include "QuarnModelSupport.h"
#include "StrConv.h"

using S = QuarnModelSupport;

EnquiryDefinitionQuarnModel::EnquiryDefinitionQuarnModel() : m_quarnLine(S::zeroLine()) {}

EnquiryDefinitionQuarnModel::EnquiryDefinitionQuarnModel(QuarnLine::quarnLine_t line) : m_quarnLine(line) {
    // On a wrong line type parsing stops here, so every field keeps its default: sizes and order
    // -1, types NotSet.
    if (!S::acceptLineType(m_quarnLine, m_type, "EnquiryDefinitionQuarnModel", m_parseErrors))
        return;
    const wchar_t* l = m_quarnLine.line;
    QE::FieldErrors& e = m_parseErrors;
    S::readText(l, 2, 1, m_pageNumber);
    for (int i = 0; i < LABELS; ++i)
        S::readText(l, labelColumn(i), 20, m_labels[static_cast<std::size_t>(i)]);
    for (int k = 1; k <= AREAS; ++k) {
        Area& area = m_areas[static_cast<std::size_t>(k - 1)];
        // Area k spans 27 columns: area 3 starts at 323 + 54 = 377, with its type at 393, its size
        // at 394-395 and its list at 396-403.
        const int column = areaColumn(k);
        S::readText(l, column, 16, area.label);
        S::readCode(l, column + 16, 1, area.type, &area.typeStr, &StrConv::toEnquryAreaType,
                    QE::PARSE_ENQUIRY_AREA_TYPE, e);
        S::readInt(l, column + 17, 2, area.size, &area.sizeStr, e);
        S::readText(l, column + 19, 8, area.list);
    }
    S::readInt(l, 511, 2, m_order, &m_orderStr, e);
}

void EnquiryDefinitionQuarnModel::setOrder(int value) {
    m_order = value;
    const std::wstring digits = S::number(value);
    // Pads to two digits: 7 becomes "07" while 12 stays "12".
    m_orderStr = value > 9 ? digits : L"0" + digits;
}

QuarnLine::quarnLine_t EnquiryDefinitionQuarnModel::toQuarnLine() {
    // Build errors are per call, so each rebuild starts from an empty list.
    m_buildErrors.clear();
    QE::FieldErrors& e = m_buildErrors;
    QuarnLine::quarnLine_t built = S::blankLine(m_type);
    wchar_t* l = built.line;
    S::writeText(l, 2, 1, m_pageNumber, e);
    for (int i = 0; i < LABELS; ++i)
        S::writeText(l, labelColumn(i), 20, m_labels[static_cast<std::size_t>(i)], e);
    for (int k = 1; k <= AREAS; ++k) {
        const Area& area = m_areas[static_cast<std::size_t>(k - 1)];
        const int column = areaColumn(k);
        S::writeText(l, column, 16, area.label, e);
        S::writeCode(l, column + 16, area.type, &StrConv::fromEnquryAreaType, QE::BUILD_ENQUIRY_AREA_TYPE, e);
        // An unset size (-1) leaves these two columns as the blank line has them.
        if (area.size >= 0)
            S::writeInt(l, column + 17, 2, area.size, e);
        S::writeText(l, column + 19, 8, area.list, e);
    }
    // The order goes out as the text it came in (or as setOrder made it).
    S::writeText(l, 511, 2, m_orderStr, e);
    return built;
}

QE::FieldErrors EnquiryDefinitionQuarnModel::getMandatoryErrors() {
    m_mandatoryErrors.clear();
    QE::FieldErrors& e = m_mandatoryErrors;
    S::require(!m_pageNumber.empty(), 2, e);
    for (int k = 1; k <= AREAS; ++k) {
        const Area& area = m_areas[static_cast<std::size_t>(k - 1)];
        // An area without a label or without a type counts as unused and is not checked.
        if (area.label.empty() || area.type == QF::EnquiryAreaType::NotSet)
            continue;
        // A choice area needs its list; every used area needs its size.
        if (area.size < 0 || (area.type == QF::EnquiryAreaType::C && area.list.empty()))
            e.push_back({areaColumn(k), QE::MANDATORY_GROUP_PARTLY_SET});
    }
    // Tests the number, not m_orderStr, although m_orderStr is what toQuarnLine writes.
    S::require(m_order >= 0, 511, e);
    return m_mandatoryErrors;
}

std::wstring EnquiryDefinitionQuarnModel::toString() const {
    std::wstring out = L"EnquiryDefinitionQuarnModel[pageNumber:" + m_pageNumber;
    for (int i = 0; i < LABELS; ++i) {
        out += L",label";
        // Label index 0 prints as labelA and index 15 as labelP.
        out += static_cast<wchar_t>(L'A' + i);
        out += L":" + m_labels[static_cast<std::size_t>(i)];
    }
    for (int k = 1; k <= AREAS; ++k) {
        const Area& area = m_areas[static_cast<std::size_t>(k - 1)];
        const std::wstring prefix = L",area" + S::number(k);
        out += prefix + L"Label:" + area.label;
        out += prefix + L"Type:" + S::code(area.type);
        out += prefix + L"Size:" + S::number(area.size);
        out += prefix + L"List:" + area.list;
    }
    out += L",order:" + S::number(m_order) + L"]";
    return out;
}
