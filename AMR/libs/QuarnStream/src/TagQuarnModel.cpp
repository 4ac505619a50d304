/*
 * Holds one tag line split into a code and a label, and builds a line back from them. The
 * constructor reads both fields from the given line and keeps that line, which getTagLine returns
 * unchanged even after the setters or toTagLine. getMandatoryErrors and toTagLine each clear and
 * refill their own error list on every call.
 */
#include "TagQuarnModel.h"

#include "QuarnModelSupport.h"

#include <algorithm>

using QMS = QuarnModelSupport;

TagQuarnModel::TagQuarnModel(TagLine::tagLine_t line) : m_tagLine(line) {
    QMS::readText(line.line, 1, 2, m_code);
    QMS::readText(line.line, 3, 20, m_label);
}

std::wstring TagQuarnModel::getCode() const {
    return m_code;
}
void TagQuarnModel::setCode(const std::wstring& value) {
    m_code = value;
}
std::wstring TagQuarnModel::getLabel() const {
    return m_label;
}
void TagQuarnModel::setLabel(const std::wstring& value) {
    m_label = value;
}
TagLine::tagLine_t TagQuarnModel::getTagLine() const {
    return m_tagLine;
}
QE::FieldErrors TagQuarnModel::getParseErrors() const {
    return m_parseErrors;
}
QE::FieldErrors TagQuarnModel::getBuildErrors() const {
    return m_buildErrors;
}

QE::FieldErrors TagQuarnModel::getMandatoryErrors() {
    m_mandatoryErrors.clear();
    // Fields are identified by their first column, matching the readText calls in the constructor.
    QMS::require(!m_code.empty(), 1, m_mandatoryErrors);
    QMS::require(!m_label.empty(), 3, m_mandatoryErrors);
    return m_mandatoryErrors;
}

TagLine::tagLine_t TagQuarnModel::toTagLine() {
    m_buildErrors.clear();
    TagLine::tagLine_t line;
    // Starting from blanks leaves column 23 (index 22) a space, whatever the label's length.
    std::fill(std::begin(line.line), std::end(line.line), L' ');
    QMS::writeText(line.line, 1, 2, m_code, m_buildErrors);
    QMS::writeText(line.line, 3, 20, m_label, m_buildErrors);
    line.line[TagLine::LENGTH - 2] = L'\r';
    line.line[TagLine::LENGTH - 1] = L'\n';
    return line;
}

std::wstring TagQuarnModel::toString() const {
    return L"TagQuarnModel[code:" + m_code + L",label:" + m_label + L"]";
}
