#pragma once

#include "QE.h"
#include "QuarnStreamExport.h"
#include "TagLine.h"

#include <string>

// A tag (mark or message): code in columns 1-2, label in 3-22. Nothing is
// converted, so parsing never reports an error.
class QUARNSTREAM_EXPORT TagQuarnModel {
public:
    explicit TagQuarnModel(TagLine::tagLine_t line);

    std::wstring getCode() const;
    void setCode(const std::wstring& value);
    std::wstring getLabel() const;
    void setLabel(const std::wstring& value);

    TagLine::tagLine_t getTagLine() const;
    QE::FieldErrors getParseErrors() const;
    QE::FieldErrors getBuildErrors() const;
    QE::FieldErrors getMandatoryErrors();
    TagLine::tagLine_t toTagLine();
    std::wstring toString() const;

private:
    TagLine::tagLine_t m_tagLine;
    std::wstring m_code;
    std::wstring m_label;
    QE::FieldErrors m_parseErrors;
    QE::FieldErrors m_mandatoryErrors;
    QE::FieldErrors m_buildErrors;
};
