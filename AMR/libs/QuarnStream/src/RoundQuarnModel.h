/*
 * Declares the model of a round header line, holding each field as a typed value and keeping the
 * raw text beside the numeric ones. The ten information areas are stored as two five-element
 * arrays of InformationArea rather than as forty separate members. Errors are kept in three
 * separate lists: parse, mandatory and build. The line itself is held in m_quarnLine. The private
 * helpers are static and take a line, a column and an area, so one routine can serve any of the
 * ten areas.
 */
#pragma once

#include "QE.h"
#include "QF.h"
#include "QuarnLine.h"
#include "QuarnStreamExport.h"

#include <string>
#include <vector>

// The round header, line type '0': code, name, default meter wheels, message,
// consumption limit, five meter and five subscriber information areas (label,
// position, length, type) and the import date.
class QUARNSTREAM_EXPORT RoundQuarnModel {
public:
    // One information area, 22 columns from its first column: label (16),
    // position (3), length (2), type (1). The texts beside the numbers keep what
    // the last parsed line held.
    struct InformationArea {
        std::wstring label;
        // Starts at -1, as length does, a value distinct from any 0 that a line could hold.
        int position = -1;
        std::wstring positionText;
        int length = -1;
        std::wstring lengthText;
        // Stays NotSet until a type is read or set.
        QF::QuarnType type = QF::QuarnType::NotSet;
        std::wstring typeText;
    };

    // Sizes both m_meterAreas and m_subscriberAreas, so the two groups always have the same count.
    static const int AREA_COUNT = 5;
    // Five meter areas of AREA_WIDTH each cover 256 + 5 × 22 = 366, which is exactly
    // SUBSCRIBER_AREA_COLUMN, so the two groups sit back to back with no gap.
    static const int METER_AREA_COLUMN = 256;
    // The subscriber areas end before 366 + 5 × 22 = 476.
    static const int SUBSCRIBER_AREA_COLUMN = 366;
    // Matches the field widths in the struct comment: 16 + 3 + 2 + 1 = 22.
    static const int AREA_WIDTH = 22;

    RoundQuarnModel();
    explicit RoundQuarnModel(QuarnLine::quarnLine_t line);

    // Of the three error getters only getMandatoryErrors is non-const, so calling it may change
    // the object, for instance its stored mandatory-error list.
    QE::FieldErrors getParseErrors() const;
    QE::FieldErrors getMandatoryErrors();
    QE::FieldErrors getBuildErrors() const;
    // Non-const, unlike getQuarnLine, so it may update the stored line and the build errors, while
    // getQuarnLine only reads them.
    QuarnLine::quarnLine_t toQuarnLine();
    QuarnLine::quarnLine_t getQuarnLine() const;
    std::wstring toString() const;

    QF::QuarnLineType getType() const;
    void setType(const QF::QuarnLineType& value);
    std::wstring getCode() const;
    void setCode(const std::wstring& value);
    std::wstring getName() const;
    void setName(const std::wstring& value);
    int getDefaultMeterWheels() const;
    void setDefaultMeterWheels(int value);
    std::wstring getMessage() const;
    void setMessage(const std::wstring& value);
    std::wstring getConsumtionLimit() const;
    void setConsumtionLimit(const std::wstring& value);
    std::wstring getMeterInformationLabelArea1() const;
    void setMeterInformationLabelArea1(const std::wstring& value);
    int getMeterInformationPositionArea1() const;
    void setMeterInformationPositionArea1(int value);
    int getMeterInformationLenghtArea1() const;
    void setMeterInformationLenghtArea1(int value);
    QF::QuarnType getMeterInformationTypeArea1() const;
    void setMeterInformationTypeArea1(const QF::QuarnType& value);
    std::wstring getMeterInformationLabelArea2() const;
    void setMeterInformationLabelArea2(const std::wstring& value);
    int getMeterInformationPositionArea2() const;
    void setMeterInformationPositionArea2(int value);
    int getMeterInformationLenghtArea2() const;
    void setMeterInformationLenghtArea2(int value);
    QF::QuarnType getMeterInformationTypeArea2() const;
    void setMeterInformationTypeArea2(const QF::QuarnType& value);
    std::wstring getMeterInformationLabelArea3() const;
    void setMeterInformationLabelArea3(const std::wstring& value);
    int getMeterInformationPositionArea3() const;
    void setMeterInformationPositionArea3(int value);
    int getMeterInformationLenghtArea3() const;
    void setMeterInformationLenghtArea3(int value);
    QF::QuarnType getMeterInformationTypeArea3() const;
    void setMeterInformationTypeArea3(const QF::QuarnType& value);
    std::wstring getMeterInformationLabelArea4() const;
    void setMeterInformationLabelArea4(const std::wstring& value);
    int getMeterInformationPositionArea4() const;
    void setMeterInformationPositionArea4(int value);
    int getMeterInformationLenghtArea4() const;
    void setMeterInformationLenghtArea4(int value);
    QF::QuarnType getMeterInformationTypeArea4() const;
    void setMeterInformationTypeArea4(const QF::QuarnType& value);
    std::wstring getMeterInformationLabelArea5() const;
    void setMeterInformationLabelArea5(const std::wstring& value);
    int getMeterInformationPositionArea5() const;
    void setMeterInformationPositionArea5(int value);
    int getMeterInformationLenghtArea5() const;
    void setMeterInformationLenghtArea5(int value);
    QF::QuarnType getMeterInformationTypeArea5() const;
    void setMeterInformationTypeArea5(const QF::QuarnType& value);
    std::wstring getSubscriberInformationLabelArea1() const;
    void setSubscriberInformationLabelArea1(const std::wstring& value);
    int getSubscriberInformationPositionArea1() const;
    void setSubscriberInformationPositionArea1(int value);
    int getSubscriberInformationLenghtArea1() const;
    void setSubscriberInformationLenghtArea1(int value);
    QF::QuarnType getSubscriberInformationTypeArea1() const;
    void setSubscriberInformationTypeArea1(const QF::QuarnType& value);
    std::wstring getSubscriberInformationLabelArea2() const;
    void setSubscriberInformationLabelArea2(const std::wstring& value);
    int getSubscriberInformationPositionArea2() const;
    void setSubscriberInformationPositionArea2(int value);
    int getSubscriberInformationLenghtArea2() const;
    void setSubscriberInformationLenghtArea2(int value);
    QF::QuarnType getSubscriberInformationTypeArea2() const;
    void setSubscriberInformationTypeArea2(const QF::QuarnType& value);
    std::wstring getSubscriberInformationLabelArea3() const;
    void setSubscriberInformationLabelArea3(const std::wstring& value);
    int getSubscriberInformationPositionArea3() const;
    void setSubscriberInformationPositionArea3(int value);
    int getSubscriberInformationLenghtArea3() const;
    void setSubscriberInformationLenghtArea3(int value);
    QF::QuarnType getSubscriberInformationTypeArea3() const;
    void setSubscriberInformationTypeArea3(const QF::QuarnType& value);
    std::wstring getSubscriberInformationLabelArea4() const;
    void setSubscriberInformationLabelArea4(const std::wstring& value);
    int getSubscriberInformationPositionArea4() const;
    void setSubscriberInformationPositionArea4(int value);
    int getSubscriberInformationLenghtArea4() const;
    void setSubscriberInformationLenghtArea4(int value);
    QF::QuarnType getSubscriberInformationTypeArea4() const;
    void setSubscriberInformationTypeArea4(const QF::QuarnType& value);
    std::wstring getSubscriberInformationLabelArea5() const;
    void setSubscriberInformationLabelArea5(const std::wstring& value);
    int getSubscriberInformationPositionArea5() const;
    void setSubscriberInformationPositionArea5(int value);
    int getSubscriberInformationLenghtArea5() const;
    void setSubscriberInformationLenghtArea5(int value);
    QF::QuarnType getSubscriberInformationTypeArea5() const;
    void setSubscriberInformationTypeArea5(const QF::QuarnType& value);
    long getRoundImportDate() const;
    void setRoundImportDate(const long& value);
    std::wstring getReservedUserCode() const;
    void setReservedUserCode(const std::wstring& value);

private:
    // Static and given the column explicitly, so the same parsing code runs for a meter area or a
    // subscriber area. Problems go into the caller's error list rather than into a member.
    static void parseArea(const wchar_t* line, int column, InformationArea& area, QE::FieldErrors& errors);
    static void checkArea(const InformationArea& area, int column, QE::FieldErrors& errors);
    // Writes into a wide character buffer that the caller owns, starting at the given column.
    static void buildArea(wchar_t* line, int column, const InformationArea& area, QE::FieldErrors& errors);
    // The prefix and number let the same routine label areas of either group.
    static void describeArea(std::wstring& text, const wchar_t* prefix, int number, const InformationArea& area);

    // Three separate lists, so the errors of reading, of the mandatory check and of building can
    // each be inspected on their own.
    QE::FieldErrors m_parseErrors;
    QE::FieldErrors m_mandatoryErrors;
    QE::FieldErrors m_buildErrors;
    QuarnLine::quarnLine_t m_quarnLine;
    // Defaults to Round, so a model built without a line already carries the round header's line
    // type.
    QF::QuarnLineType m_type = QF::QuarnLineType::Round;
    std::wstring m_code;
    std::wstring m_name;
    // The -1 default marks a value that has not been parsed or set, and m_defaultMeterWheelsText
    // keeps the text the number came from.
    int m_defaultMeterWheels = -1;
    std::wstring m_defaultMeterWheelsText;
    std::wstring m_message;
    std::wstring m_consumtionLimit;
    InformationArea m_meterAreas[AREA_COUNT];
    InformationArea m_subscriberAreas[AREA_COUNT];
    // A date held as a long, with 0 until it is parsed or set; m_roundImportDateText keeps the raw
    // columns.
    long m_roundImportDate = 0;
    std::wstring m_roundImportDateText;
    std::wstring m_reservedUserCode;
};
