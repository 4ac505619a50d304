/*
 * Declares the extended data line model. Its error getters return references, so each stays valid
 * only while the model lives, and the build list changes on the next toQuarnLine call.
 */
#pragma once

#include "QE.h"
#include "QF.h"
#include "QuarnLine.h"
#include "QuarnStreamExport.h"

#include <string>

// Line type '7': extra data about one meter (GPS position, its accuracy and
// update date, a score). Every field but the serial number carries a "set" flag
// and only set fields are written, so 0.0 is a position like any other.
class QUARNSTREAM_EXPORT ExtendedDataQuarnModel {
public:
    ExtendedDataQuarnModel();
    explicit ExtendedDataQuarnModel(QuarnLine::quarnLine_t line);

    const QE::FieldErrors& getParseErrors() const { return m_parseErrors; }
    const QE::FieldErrors& getBuildErrors() const { return m_buildErrors; }
    // Returns a copy of the list that is rebuilt on each call.
    QE::FieldErrors getMandatoryErrors();
    QuarnLine::quarnLine_t toQuarnLine();

    const std::wstring& getMeterSerialNumber() const { return m_meterSerialNumber; }
    void setMeterSerialNumber(const std::wstring& value) { m_meterSerialNumber = value; }
    // Returns the stored value whether or not its flag is set; the flags have no getters.
    double getLatitude() const { return m_latitude; }
    void setLatitude(double value);
    double getLongitude() const { return m_longitude; }
    void setLongitude(double value);
    double getAltitude() const { return m_altitude; }
    void setAltitude(double value);
    double getAccuracy() const { return m_accuracy; }
    void setAccuracy(double value);
    long getUpdateDate() const { return m_updateDate; }
    void setUpdateDate(long value);
    const std::wstring& getScoreType() const { return m_scoreType; }
    void setScoreType(const std::wstring& value);
    const std::wstring& getScoreValue() const { return m_scoreValue; }
    void setScoreValue(const std::wstring& value);

private:
    QuarnLine::quarnLine_t m_quarnLine;
    QF::QuarnLineType m_type = QF::QuarnLineType::ExtendedData;
    QE::FieldErrors m_parseErrors;
    QE::FieldErrors m_mandatoryErrors;
    QE::FieldErrors m_buildErrors;
    std::wstring m_meterSerialNumber;
    // Each optional field has a raw text, a value and a set flag; the flag, not the value, decides
    // whether toQuarnLine writes it.
    std::wstring m_latitudeStr;
    double m_latitude = 0.0;
    bool m_latitudeSet = false;
    std::wstring m_longitudeStr;
    double m_longitude = 0.0;
    bool m_longitudeSet = false;
    std::wstring m_altitudeStr;
    double m_altitude = 0.0;
    bool m_altitudeSet = false;
    std::wstring m_accuracyStr;
    double m_accuracy = 0.0;
    bool m_accuracySet = false;
    std::wstring m_updateDateStr;
    long m_updateDate = 0;
    bool m_updateDateSet = false;
    // The score fields are texts, so the text itself is the value.
    std::wstring m_scoreType;
    bool m_scoreTypeSet = false;
    std::wstring m_scoreValue;
    bool m_scoreValueSet = false;
};
