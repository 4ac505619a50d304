/*
 * Holds one type '6' line both as the raw line and as typed fields, with one getter and one setter
 * per field that read or write members directly. The area accessors for area N all index m_areas
 * at N-1, and none checks or converts the value it stores.
 */
#pragma once

#include "QE.h"
#include "QF.h"
#include "QuarnLine.h"
#include "QuarnStreamExport.h"

#include <array>
#include <string>

// Line type '6': the results recorded for one meter on one enquiry page (the
// page that a type '5' line defines). There is no empty constructor: a new line
// starts from a blank '6' line that is parsed, then filled through the setters.
class QUARNSTREAM_EXPORT EnquiryResultQuarnModel {
public:
    // Five areas of 32 columns from column 23 end at column 182.
    static constexpr int AREAS = 5;
    // First column of area k (1-based): mode, then code, then 30 columns of result.
    static constexpr int areaColumn(int area) { return 23 + 32 * (area - 1); }

    // Parses `line` at once and collects its problems for getParseErrors.
    explicit EnquiryResultQuarnModel(QuarnLine::quarnLine_t line);

    // Returns the line passed in, not one rebuilt after later setter calls.
    QuarnLine::quarnLine_t getQuarnLine() const { return m_quarnLine; }
    QE::FieldErrors getParseErrors() { return m_parseErrors; }
    // Holds the errors of the last toQuarnLine call.
    QE::FieldErrors getBuildErrors() { return m_buildErrors; }
    QE::FieldErrors getMandatoryErrors();
    QuarnLine::quarnLine_t toQuarnLine();
    std::wstring toString() const;

    std::wstring getPageNumber() const { return m_pageNumber; }
    void setPageNumber(const std::wstring& value) { m_pageNumber = value; }
    std::wstring getMeterSerialNumber() const { return m_meterSerialNumber; }
    void setMeterSerialNumber(const std::wstring& value) { m_meterSerialNumber = value; }
    // 0 means unset, and toQuarnLine then writes no date.
    long getLastModificationDate() const { return m_lastModificationDate; }
    void setLastModificationDate(const long& value) { m_lastModificationDate = value; }
    // Only the decoded mode has an accessor; its parsed text in Area::modeStr has none.
    QF::EnquiryAreaMode getArea1Mode() const { return m_areas[0].mode; }
    void setArea1Mode(const QF::EnquiryAreaMode& value) { m_areas[0].mode = value; }
    std::wstring getArea1Code() const { return m_areas[0].code; }
    void setArea1Code(const std::wstring& value) { m_areas[0].code = value; }
    std::wstring getArea1Result() const { return m_areas[0].result; }
    void setArea1Result(const std::wstring& value) { m_areas[0].result = value; }
    QF::EnquiryAreaMode getArea2Mode() const { return m_areas[1].mode; }
    void setArea2Mode(const QF::EnquiryAreaMode& value) { m_areas[1].mode = value; }
    std::wstring getArea2Code() const { return m_areas[1].code; }
    void setArea2Code(const std::wstring& value) { m_areas[1].code = value; }
    std::wstring getArea2Result() const { return m_areas[1].result; }
    void setArea2Result(const std::wstring& value) { m_areas[1].result = value; }
    QF::EnquiryAreaMode getArea3Mode() const { return m_areas[2].mode; }
    void setArea3Mode(const QF::EnquiryAreaMode& value) { m_areas[2].mode = value; }
    std::wstring getArea3Code() const { return m_areas[2].code; }
    void setArea3Code(const std::wstring& value) { m_areas[2].code = value; }
    std::wstring getArea3Result() const { return m_areas[2].result; }
    void setArea3Result(const std::wstring& value) { m_areas[2].result = value; }
    QF::EnquiryAreaMode getArea4Mode() const { return m_areas[3].mode; }
    void setArea4Mode(const QF::EnquiryAreaMode& value) { m_areas[3].mode = value; }
    std::wstring getArea4Code() const { return m_areas[3].code; }
    void setArea4Code(const std::wstring& value) { m_areas[3].code = value; }
    std::wstring getArea4Result() const { return m_areas[3].result; }
    void setArea4Result(const std::wstring& value) { m_areas[3].result = value; }
    QF::EnquiryAreaMode getArea5Mode() const { return m_areas[4].mode; }
    void setArea5Mode(const QF::EnquiryAreaMode& value) { m_areas[4].mode = value; }
    std::wstring getArea5Code() const { return m_areas[4].code; }
    void setArea5Code(const std::wstring& value) { m_areas[4].code = value; }
    std::wstring getArea5Result() const { return m_areas[4].result; }
    void setArea5Result(const std::wstring& value) { m_areas[4].result = value; }

private:
    struct Area {
        // Text of the mode column as parsed; toQuarnLine ignores it.
        std::wstring modeStr;
        // Stays NotSet until parsed or set.
        QF::EnquiryAreaMode mode = QF::EnquiryAreaMode::NotSet;
        // Takes one column, while result takes 30.
        std::wstring code;
        std::wstring result;
    };

    // Kept unchanged from the constructor.
    QuarnLine::quarnLine_t m_quarnLine;
    // Fixed for this class; it is passed to acceptLineType and blankLine.
    QF::QuarnLineType m_type = QF::QuarnLineType::EnquiryResult;
    // Filled by the constructor, getMandatoryErrors and toQuarnLine respectively.
    QE::FieldErrors m_parseErrors;
    QE::FieldErrors m_mandatoryErrors;
    QE::FieldErrors m_buildErrors;
    std::wstring m_pageNumber;
    std::wstring m_meterSerialNumber;
    // Text of the date columns as parsed; nothing shown here writes or returns it.
    std::wstring m_lastModificationDateStr;
    long m_lastModificationDate = 0;
    std::array<Area, AREAS> m_areas;
};
