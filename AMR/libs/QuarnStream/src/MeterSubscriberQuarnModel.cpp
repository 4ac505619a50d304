/*
 * Maps one 514-column line of type '1' to typed fields and back. The line constructor cuts each
 * field at its fixed 1-based column through QuarnModelSupport. It keeps the raw text in a ...Str
 * companion and pushes (column, code) pairs to the parse list instead of throwing. toQuarnLine
 * writes the current fields into a fresh blank line and leaves a column blank while its field
 * still holds its unset value. getMandatoryErrors checks required fields and the groups that must
 * be set together, and toString dumps every field in line order.
 */
#include "MeterSubscriberQuarnModel.h"

#include "QuarnModelSupport.h"
#include "StrConv.h"

using S = QuarnModelSupport;

MeterSubscriberQuarnModel::MeterSubscriberQuarnModel() : m_quarnLine(S::zeroLine()) {}

// Each read passes e, so a field that fails to convert adds its error at its column and the later
// fields are still read.
MeterSubscriberQuarnModel::MeterSubscriberQuarnModel(QuarnLine::quarnLine_t line) : m_quarnLine(line) {
    // A line of another type stops here: every field keeps its default, while m_quarnLine still
    // holds the rejected line.
    if (!S::acceptLineType(m_quarnLine, QF::QuarnLineType::MeterSubscriber, "MeterSubscriberQuarnModel", m_parseErrors))
        return;
    const wchar_t* l = m_quarnLine.line;
    QE::FieldErrors& e = m_parseErrors;
    S::readInt(l, 2, 4, m_subscriberCardOrder, &m_subscriberCardOrderStr, e);
    S::readText(l, 6, 150, m_subscriberInformation);
    S::readText(l, 460, 2, m_subscriberMarkingCode);
    // Worked columns: slot 1 starts at 156 (type 156, date 157-164, consumption 165-174), and slot
    // 4 starts at 156 + 3 * 19 = 213 and ends at 231, just before the meter information at 232.
    for (int k = 1; k <= HISTORY_SLOTS; ++k) {
        HistorySlot& slot = m_history[static_cast<std::size_t>(k - 1)];
        const int column = historyColumn(k);
        S::readText(l, column, 1, slot.readingType);
        S::readDate(l, column + 1, 8, slot.readingDate, &slot.readingDateStr, e);
        S::readLongLong(l, column + 9, 10, slot.consumption, &slot.consumptionStr, e);
    }
    S::readText(l, 232, 120, m_meterInformation);
    S::readText(l, 352, 12, m_meterSerialNumber);
    // The number of wheels reports its failure at the serial number's column,
    // where callers of this format look for it.
    m_meterWheelsStr = S::cut(l, 364, 2);
    std::wstring wheels = m_meterWheelsStr;
    // A blank column leaves m_meterWheels at -1 with no error, while non-numeric text adds
    // PARSE_INTEGER.
    if (!wheels.empty() && !StrConv::toInt(wheels, m_meterWheels))
        e.push_back({352, QE::PARSE_INTEGER});
    S::readText(l, 366, 12, m_meterCorrectedSerialNumber);
    S::readInt(l, 378, 2, m_meterCorrectedWheels, &m_meterCorrectedWheelsStr, e);

    m_meterInstallationYearStr = S::cut(l, 380, 4);
    // Text that is not an integer gives PARSE_INTEGER at 380, and only a numeric year that toYear
    // then rejects gives PARSE_DATE. A blank column keeps YEAR_UNSET.
    if (!m_meterInstallationYearStr.empty()) {
        std::wstring text = m_meterInstallationYearStr;
        int number = 0;
        if (!StrConv::toInt(text, number))
            e.push_back({380, QE::PARSE_INTEGER});
        else if (!StrConv::toYear(m_meterInstallationYearStr, m_meterInstallationYear))
            e.push_back({380, QE::PARSE_DATE}); // a year that no 32-bit date can hold
    }

    S::readDate(l, 384, 8, m_meterPreviousReadingDate, &m_meterPreviousReadingDateStr, e);
    S::readLongLong(l, 392, 10, m_meterPreviousReadingIndex, &m_meterPreviousReadingIndexStr, e);
    S::readDouble(l, 402, 12, m_meterMinEstimatedConsumption, &m_meterMinEstimatedConsumptionStr, e);
    S::readDouble(l, 414, 12, m_meterMaxEstimatedConsumption, &m_meterMaxEstimatedConsumptionStr, e);
    S::readDateTime(l, 426, 12, m_meterReadingDate, &m_meterReadingDateStr, e);
    S::readLongLong(l, 438, 10, m_meterReadingIndex, &m_meterReadingIndexStr, e);
    // The code converters are passed in; a character they reject adds the given parse code at its
    // column.
    S::readCode(l, 448, 1, m_meterReadingStatus, &m_meterReadingStatusStr, &StrConv::toReadStatus,
                QE::PARSE_READ_STATUS, e);
    S::readLongLong(l, 449, 10, m_meterReadingConsumption, &m_meterReadingConsumptionStr, e);
    S::readCode(l, 459, 1, m_meterReadingMethod, &m_meterReadingMethodStr, &StrConv::toReadMethod,
                QE::PARSE_READ_METHOD, e);
    S::readText(l, 462, 2, m_meterMarkingCode);
    S::readText(l, 464, 30, m_meterMessage);
    S::readDateTime(l, 494, 12, m_meterLastUpdateDate, &m_meterLastUpdateDateStr, e);

    // A blank column authorises the change.
    m_meterAuthorizedChangeStr = S::cut(l, 506, 1);
    // Because of this default the parsed text is never empty, so the mandatory check on 506 can
    // only fire for models built through setters. Any character other than "1", such as "0", reads
    // as not authorised without an error.
    if (m_meterAuthorizedChangeStr.empty())
        m_meterAuthorizedChangeStr = L"1";
    m_meterAuthorizedChange = m_meterAuthorizedChangeStr == L"1";

    // Not trimmed: a blank fluid column is water.
    m_meterFluidTypeStr = S::cut(l, 507, 1);
    // Column 507 is element 506, read raw so that a blank reaches toFluidType; a character it
    // rejects adds PARSE_FLUID.
    wchar_t fluid = l[506];
    if (!StrConv::toFluidType(fluid, m_meterFluidType))
        e.push_back({507, QE::PARSE_FLUID});
    S::readText(l, 508, 5, m_meterReadingUserCode);
}

// Keeps the text companion in step with the flag, which getMandatoryErrors reads as "given". Other
// setters leave their ...Str texts as the constructor cut them.
void MeterSubscriberQuarnModel::setMeterAuthorizedChange(bool value) {
    m_meterAuthorizedChange = value;
    StrConv::fromBool(value, m_meterAuthorizedChangeStr);
}

// Builds from the fields, not from m_quarnLine, and clears the build list on each call. Unset
// values (-1, 0 dates, -1.0, YEAR_UNSET) are tested before writing, so their columns keep the
// blanks of S::blankLine(m_type).
QuarnLine::quarnLine_t MeterSubscriberQuarnModel::toQuarnLine() {
    m_buildErrors.clear();
    QE::FieldErrors& e = m_buildErrors;
    QuarnLine::quarnLine_t built = S::blankLine(m_type);
    wchar_t* l = built.line;
    if (m_subscriberCardOrder >= 0)
        S::writeInt(l, 2, 4, m_subscriberCardOrder, e);
    S::writeText(l, 6, 150, m_subscriberInformation, e);
    S::writeText(l, 460, 2, m_subscriberMarkingCode, e);
    for (int k = 1; k <= HISTORY_SLOTS; ++k) {
        const HistorySlot& slot = m_history[static_cast<std::size_t>(k - 1)];
        // A slot is written only with a date above 0 and a consumption of 0 or more. Otherwise all
        // 19 of its columns stay blank, even a set reading type.
        if (slot.readingDate <= 0 || slot.consumption < 0)
            continue;
        const int column = historyColumn(k);
        S::writeText(l, column, 1, slot.readingType, e);
        S::writeDate(l, column + 1, slot.readingDate, StrConv::DATEFORMAT, e);
        S::writeLongLong(l, column + 9, 10, slot.consumption, e);
    }
    S::writeText(l, 232, 120, m_meterInformation, e);
    S::writeText(l, 352, 12, m_meterSerialNumber, e);
    if (m_meterWheels >= 0)
        S::writeInt(l, 364, 2, m_meterWheels, e);
    S::writeText(l, 366, 12, m_meterCorrectedSerialNumber, e);
    if (m_meterCorrectedWheels > 3)
        S::writeInt(l, 378, 2, m_meterCorrectedWheels, e);
    if (m_meterInstallationYear != YEAR_UNSET)
        S::writeDate(l, 380, m_meterInstallationYear, StrConv::YEARFORMAT, e);
    if (m_meterPreviousReadingDate > 0) {
        // The error count taken before the date write tells whether the date itself was written.
        const std::size_t before = e.size();
        S::writeDate(l, 384, m_meterPreviousReadingDate, StrConv::DATEFORMAT, e);
        // An index without its date would read as another reading.
        if (e.size() == before && m_meterPreviousReadingIndex >= 0)
            S::writeLongLong(l, 392, 10, m_meterPreviousReadingIndex, e);
    }
    // -1.0 is the unset value, so -1.0 and anything lower are skipped, while -0.5 would still be
    // written.
    if (m_meterMinEstimatedConsumption > -1.0)
        S::writeDouble(l, 402, 12, m_meterMinEstimatedConsumption, -1, e);
    if (m_meterMaxEstimatedConsumption > -1.0)
        S::writeDouble(l, 414, 12, m_meterMaxEstimatedConsumption, -1, e);
    // The whole new reading depends on its date: with m_meterReadingDate at 0, the index, status,
    // consumption and method stay blank whatever they hold.
    if (m_meterReadingDate > 0) {
        S::writeDate(l, 426, m_meterReadingDate, StrConv::DATETIMEFORMAT, e);
        if (m_meterReadingIndex >= 0)
            S::writeLongLong(l, 438, 10, m_meterReadingIndex, e);
        S::writeCode(l, 448, m_meterReadingStatus, &StrConv::fromReadStatus, QE::BUILD_READ_STATUS, e);
        // The consumption also needs a previous reading date, so a new reading with no previous
        // one never carries a consumption.
        if (m_meterReadingConsumption >= 0 && m_meterPreviousReadingDate > 0)
            S::writeLongLong(l, 449, 10, m_meterReadingConsumption, e);
        S::writeCode(l, 459, m_meterReadingMethod, &StrConv::fromReadMethod, QE::BUILD_READ_METHOD, e);
    }
    S::writeText(l, 462, 2, m_meterMarkingCode, e);
    S::writeText(l, 464, 30, m_meterMessage, e);
    if (m_meterLastUpdateDate > 0)
        S::writeDate(l, 494, m_meterLastUpdateDate, StrConv::DATETIMEFORMAT, e);
    S::writeBool(l, 506, m_meterAuthorizedChange, e);
    // NotSet is passed like any other value; per QF, writers skip '!' and leave the column blank.
    S::writeCode(l, 507, m_meterFluidType, &StrConv::fromFluidType, QE::BUILD_FLUID, e);
    S::writeText(l, 508, 5, m_meterReadingUserCode, e);
    return built;
}

QE::FieldErrors MeterSubscriberQuarnModel::getMandatoryErrors() {
    m_mandatoryErrors.clear();
    QE::FieldErrors& e = m_mandatoryErrors;
    S::require(!m_subscriberInformation.empty(), 6, e);
    // A slot is either untouched or whole: a date and a consumption the builder
    // would write without their reading type, or a type or consumption it would
    // drop for want of a date, are flagged.
    for (int k = 1; k <= HISTORY_SLOTS; ++k) {
        const HistorySlot& slot = m_history[static_cast<std::size_t>(k - 1)];
        // Zero is the unset value of both date and consumption. A slot holding only consumption 5
        // is touched but not whole, and is reported at its first column, for example 175 for slot
        // 2.
        const bool touched = !slot.readingType.empty() || slot.readingDate != 0 || slot.consumption != 0;
        const bool whole = !slot.readingType.empty() && slot.readingDate > 0 && slot.consumption >= 0;
        if (touched && !whole)
            e.push_back({historyColumn(k), QE::MANDATORY_GROUP_PARTLY_SET});
    }
    S::require(!m_meterInformation.empty(), 232, e);
    S::require(!m_meterSerialNumber.empty(), 352, e);

    const bool previousDated = m_meterPreviousReadingDate > 0;
    const bool previousIndexed = m_meterPreviousReadingIndex >= 0;
    // The previous reading is all or nothing: a date above 0 without an index of 0 or more, or the
    // reverse, gives one error at 384.
    if (previousDated != previousIndexed)
        e.push_back({384, QE::MANDATORY_GROUP_PARTLY_SET});

    // A minimum counts from above 0.0, a maximum from 0.0 up.
    const bool minimum = m_meterMinEstimatedConsumption > 0.0;
    const bool maximum = m_meterMaxEstimatedConsumption >= 0.0;
    if (minimum != maximum)
        e.push_back({402, QE::MANDATORY_GROUP_PARTLY_SET});

    const bool dated = m_meterReadingDate > 0;
    const bool indexed = m_meterReadingIndex >= 0;
    const bool withStatus = m_meterReadingStatus != QF::ReadStatus::NotSet;
    const bool withMethod = m_meterReadingMethod != QF::ReadMethod::NotSet;
    bool newReadingPartial = false;
    // Without a date, any of index, status or method makes the group partial. With a date, all
    // three are required, and the consumption is then required only when a previous index above 0
    // exists.
    if (!dated)
        newReadingPartial = indexed || withStatus || withMethod;
    else if (!indexed || !withStatus || !withMethod)
        newReadingPartial = true;
    else
        newReadingPartial = m_meterReadingConsumption < 0 && m_meterPreviousReadingIndex > 0;
    if (newReadingPartial)
        e.push_back({426, QE::MANDATORY_GROUP_PARTLY_SET});

    S::require(!m_meterAuthorizedChangeStr.empty(), 506, e);
    return m_mandatoryErrors;
}

// Unset numbers show their sentinels such as -1 or 0, and the flag shows as 1 or 0.
std::wstring MeterSubscriberQuarnModel::toString() {
    std::wstring out = L"MeterSubscriberQuarnModel[subscriberCardOrder:" + S::number(m_subscriberCardOrder);
    out += L",subscriberInformation:" + m_subscriberInformation;
    out += L",subscriberMarkingCode:" + m_subscriberMarkingCode;
    for (int k = 1; k <= HISTORY_SLOTS; ++k) {
        const HistorySlot& slot = m_history[static_cast<std::size_t>(k - 1)];
        const std::wstring prefix = L",meterHistory" + S::number(k);
        out += prefix + L"ReadingType:" + slot.readingType;
        out += prefix + L"ReadingDate:" + S::number(slot.readingDate);
        out += prefix + L"Consumption:" + S::number(slot.consumption);
    }
    out += L",meterInformation:" + m_meterInformation;
    out += L",meterSerialNumber:" + m_meterSerialNumber;
    out += L",meterWheels:" + S::number(m_meterWheels);
    out += L",meterCorrectedSerialNumber:" + m_meterCorrectedSerialNumber;
    out += L",meterCorrectedWheels:" + S::number(m_meterCorrectedWheels);
    out += L",meterInstallationYear:" + S::number(m_meterInstallationYear);
    out += L",meterPreviousReadingDate:" + S::number(m_meterPreviousReadingDate);
    out += L",meterPreviousReadingIndex:" + S::number(m_meterPreviousReadingIndex);
    out += L",meterMinEstimatedConsumption:" + S::decimal(m_meterMinEstimatedConsumption);
    out += L",meterMaxEstimatedConsumption:" + S::decimal(m_meterMaxEstimatedConsumption);
    out += L",meterReadingDate:" + S::number(m_meterReadingDate);
    out += L",meterReadingIndex:" + S::number(m_meterReadingIndex);
    out += L",meterReadingStatus:" + S::code(m_meterReadingStatus);
    out += L",meterReadingConsumption:" + S::number(m_meterReadingConsumption);
    out += L",meterReadingMethod:" + S::code(m_meterReadingMethod);
    out += L",meterMarkingCode:" + m_meterMarkingCode;
    out += L",meterMessage:" + m_meterMessage;
    out += L",meterLastUpdateDate:" + S::number(m_meterLastUpdateDate);
    out += L",meterAuthorizedChange:" + S::number(m_meterAuthorizedChange ? 1 : 0);
    out += L",meterFluidType:" + S::code(m_meterFluidType);
    out += L",meterReadingUsierId:" + m_meterReadingUserCode;
    out += L"]";
    return out;
}
