/*
 * Maps one 42-character parameter line to a key and a value and back. The line constructor cuts
 * both text fields and keeps the line. toParameterLine builds a new space-filled line from the
 * current key and value and ends it with CR LF, and getMandatoryErrors requires both fields.
 */
#include "ParameterQuarnModel.h"

#include "QuarnModelSupport.h"

#include <algorithm>

using QMS = QuarnModelSupport;

ParameterQuarnModel::ParameterQuarnModel() {
    // Zero-fills the kept line, so getParameterLine returns defined content for a model built
    // without a line.
    std::fill(std::begin(m_parameterLine.line), std::end(m_parameterLine.line), L'\0');
}

ParameterQuarnModel::ParameterQuarnModel(ParameterLine::parameterLine_t line) : m_parameterLine(line) {
    QMS::readText(line.line, 1, 8, m_key);
    QMS::readText(line.line, 9, 32, m_value);
}

std::wstring ParameterQuarnModel::getKey() const {
    return m_key;
}
void ParameterQuarnModel::setKey(const std::wstring& value) {
    m_key = value;
}
std::wstring ParameterQuarnModel::getValue() const {
    return m_value;
}
void ParameterQuarnModel::setValue(const std::wstring& value) {
    m_value = value;
}
ParameterLine::parameterLine_t ParameterQuarnModel::getParameterLine() const {
    return m_parameterLine;
}
QE::FieldErrors ParameterQuarnModel::getParseErrors() const {
    return m_parseErrors;
}
QE::FieldErrors ParameterQuarnModel::getBuildErrors() const {
    return m_buildErrors;
}

QE::FieldErrors ParameterQuarnModel::getMandatoryErrors() {
    m_mandatoryErrors.clear();
    QMS::require(!m_key.empty(), 1, m_mandatoryErrors);
    QMS::require(!m_value.empty(), 9, m_mandatoryErrors);
    return m_mandatoryErrors;
}

ParameterLine::parameterLine_t ParameterQuarnModel::toParameterLine() {
    m_buildErrors.clear();
    ParameterLine::parameterLine_t line;
    // Spaces fill whatever the key and value leave unwritten, so a one-letter key still leaves its
    // other 7 columns blank.
    std::fill(std::begin(line.line), std::end(line.line), L' ');
    QMS::writeText(line.line, 1, 8, m_key, m_buildErrors);
    QMS::writeText(line.line, 9, 32, m_value, m_buildErrors);
    // Elements 40 and 41 take CR and LF after the 40 data columns.
    line.line[ParameterLine::LENGTH - 2] = L'\r';
    line.line[ParameterLine::LENGTH - 1] = L'\n';
    return line;
}

std::wstring ParameterQuarnModel::toString() const {
    return L"ParameterQuarnModel[key:" + m_key + L",value:" + m_value + L"]";
}
