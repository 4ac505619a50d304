/*
 * Declares the key-value model of a parameter line, with the three error lists the line models
 * share. getMandatoryErrors and toParameterLine are not const because each refills its own list.
 */
#pragma once

#include "ParameterLine.h"
#include "QE.h"
#include "QuarnStreamExport.h"

#include <string>

// A reading parameter: key in columns 1-8, value in 9-40. Nothing is
// converted, so parsing never reports an error.
class QUARNSTREAM_EXPORT ParameterQuarnModel {
public:
    ParameterQuarnModel();
    // explicit: a bare parameterLine_t never converts to a model implicitly.
    explicit ParameterQuarnModel(ParameterLine::parameterLine_t line);

    std::wstring getKey() const;
    void setKey(const std::wstring& value);
    std::wstring getValue() const;
    void setValue(const std::wstring& value);

    ParameterLine::parameterLine_t getParameterLine() const;
    QE::FieldErrors getParseErrors() const;
    QE::FieldErrors getBuildErrors() const;
    QE::FieldErrors getMandatoryErrors();
    ParameterLine::parameterLine_t toParameterLine();
    std::wstring toString() const;

private:
    ParameterLine::parameterLine_t m_parameterLine;
    std::wstring m_key;
    std::wstring m_value;
    QE::FieldErrors m_parseErrors;
    QE::FieldErrors m_mandatoryErrors;
    QE::FieldErrors m_buildErrors;
};
