/*
 * Declares the record information model: a parsing constructor, setters for both numbers, separate
 * error lists for the parse, mandatory and build passes, and toQuarnLine and toString for output.
 */
#pragma once

#include "QE.h"
#include "QF.h"
#include "QuarnLine.h"
#include "QuarnStreamExport.h"

#include <string>

// The record information line, type '9': a round number (columns 2-6) and a
// meter number (7-11). Always made from a line.
class QUARNSTREAM_EXPORT RecordInformationQuarnModel {
public:
    explicit RecordInformationQuarnModel(QuarnLine::quarnLine_t line);

    int getRoundNumber() const;
    void setRoundNumber(int value);
    int getMeterNumber() const;
    void setMeterNumber(int value);

    QuarnLine::quarnLine_t getQuarnLine() const;
    QE::FieldErrors getParseErrors() const;
    QE::FieldErrors getBuildErrors() const;
    QE::FieldErrors getMandatoryErrors();
    QuarnLine::quarnLine_t toQuarnLine();
    std::wstring toString() const;

private:
    QuarnLine::quarnLine_t m_quarnLine;
    // Fixed to RecordInformation with no setter, so toQuarnLine always writes this type.
    QF::QuarnLineType m_type = QF::QuarnLineType::RecordInformation;
    QE::FieldErrors m_parseErrors;
    QE::FieldErrors m_mandatoryErrors;
    QE::FieldErrors m_buildErrors;
    // The cut text of each field, kept even when its conversion fails.
    std::wstring m_roundNumberText;
    // A blank round field leaves 1; the meter number starts at -1, the value the model treats as
    // unset.
    int m_roundNumber = 1;
    std::wstring m_meterNumberText;
    int m_meterNumber = -1;
};
