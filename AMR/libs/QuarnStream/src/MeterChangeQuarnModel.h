#pragma once

#include "QE.h"
#include "QF.h"
#include "QuarnLine.h"
#include "QuarnStreamExport.h"

#include <string>

// Line type '3': a meter replaced during the round (old serial number, new
// serial number, wheels, index and installation date).
class QUARNSTREAM_EXPORT MeterChangeQuarnModel {
public:
    MeterChangeQuarnModel();
    explicit MeterChangeQuarnModel(QuarnLine::quarnLine_t line);

    QuarnLine::quarnLine_t getQuarnLine() const { return m_quarnLine; }
    QE::FieldErrors getParseErrors() const { return m_parseErrors; }
    QE::FieldErrors getBuildErrors() const { return m_buildErrors; }
    QE::FieldErrors getMandatoryErrors();
    QuarnLine::quarnLine_t toQuarnLine();
    std::wstring toString() const;

    std::wstring getOldMeterSerialNumber() const { return m_oldMeterSerialNumber; }
    void setOldMeterSerialNumber(const std::wstring& value) { m_oldMeterSerialNumber = value; }
    std::wstring getNewMeterSerialNumber() const { return m_newMeterSerialNumber; }
    void setNewMeterSerialNumber(const std::wstring& value) { m_newMeterSerialNumber = value; }
    int getNewMeterWheelsNumber() const { return m_newMeterWheelsNumber; }
    void setNewMeterWheelsNumber(int value) { m_newMeterWheelsNumber = value; }
    long long getNewMeterIndex() const { return m_newMeterIndex; }
    void setNewMeterIndex(long long value) { m_newMeterIndex = value; }
    long getNewMeterInstallationDate() const { return m_newMeterInstallationDate; }
    void setNewMeterInstallationDate(const long& value) { m_newMeterInstallationDate = value; }

private:
    QuarnLine::quarnLine_t m_quarnLine;
    QF::QuarnLineType m_type = QF::QuarnLineType::MeterChange;
    std::wstring m_oldMeterSerialNumber;
    std::wstring m_newMeterSerialNumber;
    // The raw texts decide whether the wheels and the index count as present:
    // only a line read from a file can supply them.
    std::wstring m_newMeterWheelsNumberStr;
    int m_newMeterWheelsNumber = -1;
    std::wstring m_newMeterIndexStr;
    long long m_newMeterIndex = 0;
    std::wstring m_newMeterInstallationDateStr;
    long m_newMeterInstallationDate = 0;
    QE::FieldErrors m_parseErrors;
    QE::FieldErrors m_mandatoryErrors;
    QE::FieldErrors m_buildErrors;
};
