/*
 * Parses, checks, rebuilds and describes the round line. It holds a code, name, default wheel
 * count, message and consumption limit, two arrays of information areas (meter and subscriber), an
 * import date and a reserved user code. The parsing constructor keeps the given line and reads
 * fields only after the line type matches Round. parseArea, checkArea, buildArea and describeArea
 * apply one per-area layout to each array element at base column + AREA_WIDTH * index. Parse
 * errors are collected once in the constructor, while getMandatoryErrors and toQuarnLine clear and
 * refill their own lists on every call.
 */
#include "RoundQuarnModel.h"

#include "QuarnModelSupport.h"
#include "StrConv.h"

using QMS = QuarnModelSupport;

// A model built without a line stores zeroLine, so getQuarnLine returns all L'\0', getParseErrors
// is empty and every field keeps its declared default.
RoundQuarnModel::RoundQuarnModel() : m_quarnLine(QMS::zeroLine()) {}

RoundQuarnModel::RoundQuarnModel(QuarnLine::quarnLine_t line) : m_quarnLine(line) {
    // The check uses QF::QuarnLineType::Round itself, while toQuarnLine writes m_type, which
    // setType can change; on a mismatch every field keeps its default.
    if (!QMS::acceptLineType(line, QF::QuarnLineType::Round, "RoundQuarnModel", m_parseErrors))
        return;
    const wchar_t* l = line.line;
    // Text fields go through readText, which takes no raw copy and reports no error: any
    // characters are accepted, with only trailing blanks trimmed.
    QMS::readText(l, 2, 8, m_code);
    QMS::readText(l, 10, 20, m_name);
    // A blank wheel field keeps the default count; its cut text is kept in
    // m_defaultMeterWheelsText either way.
    QMS::readInt(l, 30, 2, m_defaultMeterWheels, &m_defaultMeterWheelsText, m_parseErrors);
    QMS::readText(l, 32, 160, m_message);
    QMS::readText(l, 192, 64, m_consumtionLimit);
    // Meter areas are read before subscriber areas, which fixes the order of their entries in
    // m_parseErrors.
    for (int i = 0; i < AREA_COUNT; ++i)
        parseArea(l, METER_AREA_COLUMN + AREA_WIDTH * i, m_meterAreas[i], m_parseErrors);
    for (int i = 0; i < AREA_COUNT; ++i)
        parseArea(l, SUBSCRIBER_AREA_COLUMN + AREA_WIDTH * i, m_subscriberAreas[i], m_parseErrors);
    // The import date is read from 8 characters; a blank field keeps the default and is no error.
    QMS::readDate(l, 499, 8, m_roundImportDate, &m_roundImportDateText, m_parseErrors);
    QMS::readText(l, 511, 2, m_reservedUserCode);
}

// One area is a 16-character label, a 3-digit position at +16, a 2-digit length at +19 and a
// one-character type at +21, 22 characters in all. Errors carry the absolute column of the failing
// part: a bad position in an area based at column c is reported at c + 16.
void RoundQuarnModel::parseArea(const wchar_t* line, int column, InformationArea& area, QE::FieldErrors& errors) {
    QMS::readText(line, column, 16, area.label);
    QMS::readInt(line, column + 16, 3, area.position, &area.positionText, errors);
    QMS::readInt(line, column + 19, 2, area.length, &area.lengthText, errors);
    // An empty type field leaves area.type as it was; otherwise the first character goes through
    // StrConv::toQuarnType.
    QMS::readCode(line, column + 21, 1, area.type, &area.typeText, &StrConv::toQuarnType, QE::PARSE_QUARN_TYPE, errors);
}

// Returned by value: a copy of the list filled during construction.
QE::FieldErrors RoundQuarnModel::getParseErrors() const {
    return m_parseErrors;
}

// Empty until toQuarnLine runs; afterwards it holds only the errors of the most recent build.
QE::FieldErrors RoundQuarnModel::getBuildErrors() const {
    return m_buildErrors;
}

// The line given to the constructor, or zeroLine, unchanged by any setter or by toQuarnLine.
QuarnLine::quarnLine_t RoundQuarnModel::getQuarnLine() const {
    return m_quarnLine;
}

// Zero counts as set and as empty alike: an area is wrong only when it is
// neither complete nor empty.
void RoundQuarnModel::checkArea(const InformationArea& area, int column, QE::FieldErrors& errors) {
    // Trace: position 0, length 0 and type NotSet give complete false and empty true, so no error.
    // Position 5, length -1 and type CodeA give complete false and empty false, so one error at
    // the area's base column.
    const bool complete = area.position >= 0 && area.length >= 0 && area.type != QF::QuarnType::NotSet;
    // Any type other than CodeA and CodeN, NotSet included, is allowed in an empty area.
    const bool empty = area.position <= 0 && area.length <= 0 && area.type != QF::QuarnType::CodeA &&
                       area.type != QF::QuarnType::CodeN;
    if (!complete && !empty)
        errors.push_back({column, QE::MANDATORY_GROUP_PARTLY_SET});
}

// Only the code is required; name, message, limit, date and user code are not checked, and each
// area is reported at its base column rather than at the part that is wrong.
QE::FieldErrors RoundQuarnModel::getMandatoryErrors() {
    m_mandatoryErrors.clear();
    QMS::require(!m_code.empty(), 2, m_mandatoryErrors);
    for (int i = 0; i < AREA_COUNT; ++i)
        checkArea(m_meterAreas[i], METER_AREA_COLUMN + AREA_WIDTH * i, m_mandatoryErrors);
    for (int i = 0; i < AREA_COUNT; ++i)
        checkArea(m_subscriberAreas[i], SUBSCRIBER_AREA_COLUMN + AREA_WIDTH * i, m_mandatoryErrors);
    return m_mandatoryErrors;
}

// A negative position marks the whole area unset and leaves its 22 cells blank; a position of 0 or
// more writes all four parts whatever their values.
void RoundQuarnModel::buildArea(wchar_t* line, int column, const InformationArea& area, QE::FieldErrors& errors) {
    if (area.position < 0)
        return;
    QMS::writeText(line, column, 16, area.label, errors);
    QMS::writeInt(line, column + 16, 3, area.position, errors);
    QMS::writeInt(line, column + 19, 2, area.length, errors);
    QMS::writeCode(line, column + 21, area.type, &StrConv::fromQuarnType, QE::BUILD_QUARN_TYPE, errors);
}

// Builds from the fields on a fresh blankLine, not from m_quarnLine. A line parsed with 02 in
// columns 30-31 therefore comes back blank there, since only wheel counts above 3 are written.
QuarnLine::quarnLine_t RoundQuarnModel::toQuarnLine() {
    m_buildErrors.clear();
    // m_type, not Round, goes into column 1, so a changed type is written as set.
    QuarnLine::quarnLine_t line = QMS::blankLine(m_type);
    wchar_t* l = line.line;
    // Code, name, message, limit and user code are always written; a value longer than its field
    // pushes BUILD_TEXT_TOO_LONG at that field's column.
    QMS::writeText(l, 2, 8, m_code, m_buildErrors);
    QMS::writeText(l, 10, 20, m_name, m_buildErrors);
    // Up to three wheels is the engine's default and is left blank.
    if (m_defaultMeterWheels > 3)
        QMS::writeInt(l, 30, 2, m_defaultMeterWheels, m_buildErrors);
    QMS::writeText(l, 32, 160, m_message, m_buildErrors);
    QMS::writeText(l, 192, 64, m_consumtionLimit, m_buildErrors);
    // Areas are built in the same order they are read, meter before subscriber, so build errors
    // line up with parse errors.
    for (int i = 0; i < AREA_COUNT; ++i)
        buildArea(l, METER_AREA_COLUMN + AREA_WIDTH * i, m_meterAreas[i], m_buildErrors);
    for (int i = 0; i < AREA_COUNT; ++i)
        buildArea(l, SUBSCRIBER_AREA_COLUMN + AREA_WIDTH * i, m_subscriberAreas[i], m_buildErrors);
    // Only a positive date is written; 0 or a negative value leaves the 8 date cells blank.
    if (m_roundImportDate > 0)
        QMS::writeDate(l, 499, m_roundImportDate, StrConv::DATEFORMAT, m_buildErrors);
    QMS::writeText(l, 511, 2, m_reservedUserCode, m_buildErrors);
    return line;
}

// Appends four comma-led entries per area, numbered from 1: with prefix roundMeterInformation and
// number 2, the first is ",roundMeterInformationLabelArea2:" followed by the label.
void RoundQuarnModel::describeArea(std::wstring& text, const wchar_t* prefix, int number, const InformationArea& area) {
    const std::wstring n = QMS::number(number);
    const std::wstring p(prefix);
    text += L"," + p + L"LabelArea" + n + L":" + area.label;
    text += L"," + p + L"PositionArea" + n + L":" + QMS::number(area.position);
    text += L"," + p + L"LenghtArea" + n + L":" + QMS::number(area.length);
    // The type is shown as the single character of its underlying value.
    text += L"," + p + L"TypeArea" + n + L":" + QMS::code(area.type);
}

// Scalar fields come first, then the meter areas and then the subscriber areas; the import date is
// shown as its plain long value, not formatted as a date.
std::wstring RoundQuarnModel::toString() const {
    std::wstring text = L"RoundQuarnModel[";
    text += L"roundCode:" + m_code;
    text += L",roundName:" + m_name;
    text += L",roundDefaultMeterWheels:" + QMS::number(m_defaultMeterWheels);
    text += L",roundMessage:" + m_message;
    text += L",roundConsumtionLimit:" + m_consumtionLimit;
    for (int i = 0; i < AREA_COUNT; ++i)
        describeArea(text, L"roundMeterInformation", i + 1, m_meterAreas[i]);
    for (int i = 0; i < AREA_COUNT; ++i)
        describeArea(text, L"roundSubscriberInformation", i + 1, m_subscriberAreas[i]);
    text += L",roundImportDate:" + QMS::number(m_roundImportDate);
    text += L",roundReservedUserCode:" + m_reservedUserCode;
    text += L"]";
    return text;
}

// setType only changes the type that toQuarnLine writes; parsing always checks for Round.
QF::QuarnLineType RoundQuarnModel::getType() const {
    return m_type;
}
void RoundQuarnModel::setType(const QF::QuarnLineType& value) {
    m_type = value;
}
std::wstring RoundQuarnModel::getCode() const {
    return m_code;
}
void RoundQuarnModel::setCode(const std::wstring& value) {
    m_code = value;
}
std::wstring RoundQuarnModel::getName() const {
    return m_name;
}
void RoundQuarnModel::setName(const std::wstring& value) {
    m_name = value;
}
// Values of 3 or less are kept here but left blank by toQuarnLine.
int RoundQuarnModel::getDefaultMeterWheels() const {
    return m_defaultMeterWheels;
}
void RoundQuarnModel::setDefaultMeterWheels(int value) {
    m_defaultMeterWheels = value;
}
std::wstring RoundQuarnModel::getMessage() const {
    return m_message;
}
void RoundQuarnModel::setMessage(const std::wstring& value) {
    m_message = value;
}
std::wstring RoundQuarnModel::getConsumtionLimit() const {
    return m_consumtionLimit;
}
void RoundQuarnModel::setConsumtionLimit(const std::wstring& value) {
    m_consumtionLimit = value;
}
// 0 or less means no date to toQuarnLine.
long RoundQuarnModel::getRoundImportDate() const {
    return m_roundImportDate;
}
void RoundQuarnModel::setRoundImportDate(const long& value) {
    m_roundImportDate = value;
}
std::wstring RoundQuarnModel::getReservedUserCode() const {
    return m_reservedUserCode;
}
void RoundQuarnModel::setReservedUserCode(const std::wstring& value) {
    m_reservedUserCode = value;
}
// The numbered accessors map AreaN to array element N - 1, so Area1 is index 0 and Area5 is index
// 4; they do no checks, and a value set here is judged only by getMandatoryErrors and toQuarnLine.
std::wstring RoundQuarnModel::getMeterInformationLabelArea1() const {
    return m_meterAreas[0].label;
}
void RoundQuarnModel::setMeterInformationLabelArea1(const std::wstring& value) {
    m_meterAreas[0].label = value;
}
int RoundQuarnModel::getMeterInformationPositionArea1() const {
    return m_meterAreas[0].position;
}
// A negative position makes buildArea skip this whole area, its label and other parts included.
void RoundQuarnModel::setMeterInformationPositionArea1(int value) {
    m_meterAreas[0].position = value;
}
int RoundQuarnModel::getMeterInformationLenghtArea1() const {
    return m_meterAreas[0].length;
}
void RoundQuarnModel::setMeterInformationLenghtArea1(int value) {
    m_meterAreas[0].length = value;
}
QF::QuarnType RoundQuarnModel::getMeterInformationTypeArea1() const {
    return m_meterAreas[0].type;
}
void RoundQuarnModel::setMeterInformationTypeArea1(const QF::QuarnType& value) {
    m_meterAreas[0].type = value;
}
std::wstring RoundQuarnModel::getMeterInformationLabelArea2() const {
    return m_meterAreas[1].label;
}
void RoundQuarnModel::setMeterInformationLabelArea2(const std::wstring& value) {
    m_meterAreas[1].label = value;
}
int RoundQuarnModel::getMeterInformationPositionArea2() const {
    return m_meterAreas[1].position;
}
void RoundQuarnModel::setMeterInformationPositionArea2(int value) {
    m_meterAreas[1].position = value;
}
int RoundQuarnModel::getMeterInformationLenghtArea2() const {
    return m_meterAreas[1].length;
}
void RoundQuarnModel::setMeterInformationLenghtArea2(int value) {
    m_meterAreas[1].length = value;
}
QF::QuarnType RoundQuarnModel::getMeterInformationTypeArea2() const {
    return m_meterAreas[1].type;
}
void RoundQuarnModel::setMeterInformationTypeArea2(const QF::QuarnType& value) {
    m_meterAreas[1].type = value;
}
std::wstring RoundQuarnModel::getMeterInformationLabelArea3() const {
    return m_meterAreas[2].label;
}
void RoundQuarnModel::setMeterInformationLabelArea3(const std::wstring& value) {
    m_meterAreas[2].label = value;
}
int RoundQuarnModel::getMeterInformationPositionArea3() const {
    return m_meterAreas[2].position;
}
void RoundQuarnModel::setMeterInformationPositionArea3(int value) {
    m_meterAreas[2].position = value;
}
int RoundQuarnModel::getMeterInformationLenghtArea3() const {
    return m_meterAreas[2].length;
}
void RoundQuarnModel::setMeterInformationLenghtArea3(int value) {
    m_meterAreas[2].length = value;
}
QF::QuarnType RoundQuarnModel::getMeterInformationTypeArea3() const {
    return m_meterAreas[2].type;
}
void RoundQuarnModel::setMeterInformationTypeArea3(const QF::QuarnType& value) {
    m_meterAreas[2].type = value;
}
std::wstring RoundQuarnModel::getMeterInformationLabelArea4() const {
    return m_meterAreas[3].label;
}
void RoundQuarnModel::setMeterInformationLabelArea4(const std::wstring& value) {
    m_meterAreas[3].label = value;
}
int RoundQuarnModel::getMeterInformationPositionArea4() const {
    return m_meterAreas[3].position;
}
void RoundQuarnModel::setMeterInformationPositionArea4(int value) {
    m_meterAreas[3].position = value;
}
int RoundQuarnModel::getMeterInformationLenghtArea4() const {
    return m_meterAreas[3].length;
}
void RoundQuarnModel::setMeterInformationLenghtArea4(int value) {
    m_meterAreas[3].length = value;
}
QF::QuarnType RoundQuarnModel::getMeterInformationTypeArea4() const {
    return m_meterAreas[3].type;
}
void RoundQuarnModel::setMeterInformationTypeArea4(const QF::QuarnType& value) {
    m_meterAreas[3].type = value;
}
std::wstring RoundQuarnModel::getMeterInformationLabelArea5() const {
    return m_meterAreas[4].label;
}
void RoundQuarnModel::setMeterInformationLabelArea5(const std::wstring& value) {
    m_meterAreas[4].label = value;
}
int RoundQuarnModel::getMeterInformationPositionArea5() const {
    return m_meterAreas[4].position;
}
void RoundQuarnModel::setMeterInformationPositionArea5(int value) {
    m_meterAreas[4].position = value;
}
int RoundQuarnModel::getMeterInformationLenghtArea5() const {
    return m_meterAreas[4].length;
}
void RoundQuarnModel::setMeterInformationLenghtArea5(int value) {
    m_meterAreas[4].length = value;
}
QF::QuarnType RoundQuarnModel::getMeterInformationTypeArea5() const {
    return m_meterAreas[4].type;
}
void RoundQuarnModel::setMeterInformationTypeArea5(const QF::QuarnType& value) {
    m_meterAreas[4].type = value;
}
// Same mapping for the subscriber areas: Area1 is element 0 of m_subscriberAreas.
std::wstring RoundQuarnModel::getSubscriberInformationLabelArea1() const {
    return m_subscriberAreas[0].label;
}
void RoundQuarnModel::setSubscriberInformationLabelArea1(const std::wstring& value) {
    m_subscriberAreas[0].label = value;
}
int RoundQuarnModel::getSubscriberInformationPositionArea1() const {
    return m_subscriberAreas[0].position;
}
void RoundQuarnModel::setSubscriberInformationPositionArea1(int value) {
    m_subscriberAreas[0].position = value;
}
int RoundQuarnModel::getSubscriberInformationLenghtArea1() const {
    return m_subscriberAreas[0].length;
}
void RoundQuarnModel::setSubscriberInformationLenghtArea1(int value) {
    m_subscriberAreas[0].length = value;
}
QF::QuarnType RoundQuarnModel::getSubscriberInformationTypeArea1() const {
    return m_subscriberAreas[0].type;
}
void RoundQuarnModel::setSubscriberInformationTypeArea1(const QF::QuarnType& value) {
    m_subscriberAreas[0].type = value;
}
std::wstring RoundQuarnModel::getSubscriberInformationLabelArea2() const {
    return m_subscriberAreas[1].label;
}
void RoundQuarnModel::setSubscriberInformationLabelArea2(const std::wstring& value) {
    m_subscriberAreas[1].label = value;
}
int RoundQuarnModel::getSubscriberInformationPositionArea2() const {
    return m_subscriberAreas[1].position;
}
void RoundQuarnModel::setSubscriberInformationPositionArea2(int value) {
    m_subscriberAreas[1].position = value;
}
int RoundQuarnModel::getSubscriberInformationLenghtArea2() const {
    return m_subscriberAreas[1].length;
}
void RoundQuarnModel::setSubscriberInformationLenghtArea2(int value) {
    m_subscriberAreas[1].length = value;
}
QF::QuarnType RoundQuarnModel::getSubscriberInformationTypeArea2() const {
    return m_subscriberAreas[1].type;
}
void RoundQuarnModel::setSubscriberInformationTypeArea2(const QF::QuarnType& value) {
    m_subscriberAreas[1].type = value;
}
std::wstring RoundQuarnModel::getSubscriberInformationLabelArea3() const {
    return m_subscriberAreas[2].label;
}
void RoundQuarnModel::setSubscriberInformationLabelArea3(const std::wstring& value) {
    m_subscriberAreas[2].label = value;
}
int RoundQuarnModel::getSubscriberInformationPositionArea3() const {
    return m_subscriberAreas[2].position;
}
void RoundQuarnModel::setSubscriberInformationPositionArea3(int value) {
    m_subscriberAreas[2].position = value;
}
int RoundQuarnModel::getSubscriberInformationLenghtArea3() const {
    return m_subscriberAreas[2].length;
}
void RoundQuarnModel::setSubscriberInformationLenghtArea3(int value) {
    m_subscriberAreas[2].length = value;
}
QF::QuarnType RoundQuarnModel::getSubscriberInformationTypeArea3() const {
    return m_subscriberAreas[2].type;
}
void RoundQuarnModel::setSubscriberInformationTypeArea3(const QF::QuarnType& value) {
    m_subscriberAreas[2].type = value;
}
std::wstring RoundQuarnModel::getSubscriberInformationLabelArea4() const {
    return m_subscriberAreas[3].label;
}
void RoundQuarnModel::setSubscriberInformationLabelArea4(const std::wstring& value) {
    m_subscriberAreas[3].label = value;
}
int RoundQuarnModel::getSubscriberInformationPositionArea4() const {
    return m_subscriberAreas[3].position;
}
void RoundQuarnModel::setSubscriberInformationPositionArea4(int value) {
    m_subscriberAreas[3].position = value;
}
int RoundQuarnModel::getSubscriberInformationLenghtArea4() const {
    return m_subscriberAreas[3].length;
}
void RoundQuarnModel::setSubscriberInformationLenghtArea4(int value) {
    m_subscriberAreas[3].length = value;
}
QF::QuarnType RoundQuarnModel::getSubscriberInformationTypeArea4() const {
    return m_subscriberAreas[3].type;
}
void RoundQuarnModel::setSubscriberInformationTypeArea4(const QF::QuarnType& value) {
    m_subscriberAreas[3].type = value;
}
// The last numbered subscriber area, element 4, based at column SUBSCRIBER_AREA_COLUMN + 4 *
// AREA_WIDTH.
std::wstring RoundQuarnModel::getSubscriberInformationLabelArea5() const {
    return m_subscriberAreas[4].label;
}
void RoundQuarnModel::setSubscriberInformationLabelArea5(const std::wstring& value) {
    m_subscriberAreas[4].label = value;
}
int RoundQuarnModel::getSubscriberInformationPositionArea5() const {
    return m_subscriberAreas[4].position;
}
void RoundQuarnModel::setSubscriberInformationPositionArea5(int value) {
    m_subscriberAreas[4].position = value;
}
int RoundQuarnModel::getSubscriberInformationLenghtArea5() const {
    return m_subscriberAreas[4].length;
}
void RoundQuarnModel::setSubscriberInformationLenghtArea5(int value) {
    m_subscriberAreas[4].length = value;
}
// Set to CodeA or CodeN with a position and length of 0 or less, this area is neither complete nor
// empty and is reported by getMandatoryErrors.
QF::QuarnType RoundQuarnModel::getSubscriberInformationTypeArea5() const {
    return m_subscriberAreas[4].type;
}
void RoundQuarnModel::setSubscriberInformationTypeArea5(const QF::QuarnType& value) {
    m_subscriberAreas[4].type = value;
}
