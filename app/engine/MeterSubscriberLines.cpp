#include "MeterSubscriberLines.h"

#include "EngineText.h"
#include "LoadWrites.h"
#include "ModuleQuarnException.h"
#include "QuarnAccessors.h"

#include <StrConv.h>
#include <StringUtils.h>

#include <cmath>
#include <ctime>

namespace engine {

namespace sql = engine_sql;

namespace {

long long at(long long first, std::size_t i) {
    return first + static_cast<long long>(i);
}

// The meter line's fields of the office's and the handheld's rows; those a reader's
// work may have put out of the line's reach go through the gate in fitMeterLine.
void fillMeterLine(MeterSubscriberQuarnModel& m, sqlite3_stmt* row) {
    m.setSubscriberCardOrder(static_cast<int>(sql::columnInteger(row, 0, -1)));
    m.setSubscriberInformation(sql::columnText(row, 1));
    m.setSubscriberMarkingCode(sql::columnText(row, 2));
    m.setMeterInformation(sql::columnText(row, 3));
    m.setMeterSerialNumber(sql::columnText(row, 4));
    m.setMeterCorrectedSerialNumber(sql::columnText(row, 6));
    m.setMeterMinEstimatedConsumption(sql::columnReal(row, 8, -1.0));
    m.setMeterMaxEstimatedConsumption(sql::columnReal(row, 9, -1.0));
    m.setMeterAuthorizedChange(sql::columnInteger(row, 10, 1) != 0);
    m.setMeterMarkingCode(sql::columnText(row, 11));
    m.setMeterMessage(sql::columnText(row, 12));
    m.setMeterLastUpdateDate(static_cast<long>(sql::columnInteger(row, 13, 0)));
    const std::wstring fluid = sql::columnText(row, 14);
    QF::MeterFluid fluidType = QF::MeterFluid::NotSet;
    if (fluid.size() == 1)
        StrConv::toFluidType(fluid.c_str(), fluidType);
    m.setMeterFluidType(fluidType);
    const long long previousDate = sql::columnInteger(row, 15, 0);
    if (previousDate > 0) {
        m.setMeterPreviousReadingDate(static_cast<long>(previousDate));
        m.setMeterPreviousReadingIndex(sql::columnInteger(row, 16, 0));
    }
    // 0 is a start the office did not give.
    const long long installed = sql::columnInteger(row, 23, 0);
    if (installed > 0)
        m.setMeterInstallationYear(static_cast<long>(installed));
}

UnloadMeter unloadMeter(sqlite3_stmt* row) {
    UnloadMeter meter;
    meter.serial = sql::columnText(row, 4);
    meter.wheels = static_cast<int>(sql::columnInteger(row, 5, -1));
    meter.meterId = sql::columnInteger(row, 17, -1);
    meter.linkId = sql::columnInteger(row, 18, -1);
    meter.positionId = sql::columnInteger(row, 19, -1);
    meter.modelReference = sql::columnText(row, 20);
    if (sqlite3_column_type(row, 21) != SQLITE_NULL)
        meter.unit = sql::columnReal(row, 21, -1.0);
    meter.indexMax = sql::columnText(row, 22);
    meter.installed = sql::columnInteger(row, 23, 0);
    return meter;
}

} // namespace

MeterSubscriberLines::Batch MeterSubscriberLines::load(long long roundId, int defaultWheels,
                                                       const std::vector<MeterLines>& meters,
                                                       const std::vector<PositionLines::Positions>& positions,
                                                       LoadLookUps& lookUps) {
    Batch batch;
    if (meters.empty())
        return batch;
    batch.firstPlace = insertPlaces(roundId, meters, lookUps);
    batch.firstMeter = insertMeters(defaultWheels, meters, positions, lookUps);
    batch.firstLink = insertLinks(meters, batch.firstPlace, batch.firstMeter);
    insertReadings(meters, batch.firstLink, lookUps);
    return batch;
}

// The line gives no address: a collect point and its subscriber link none (-1).
long long MeterSubscriberLines::insertPlaces(long long roundId, const std::vector<MeterLines>& meters,
                                             LoadLookUps& lookUps) {
    for (const MeterLines& lines : meters) {
        const MeterSubscriberQuarnModel& m = lines.meter;
        const std::wstring placeTag = m.getSubscriberMarkingCode();
        m_places.integer(roundId)
            .integer(placeTag.empty() ? -1 : lookUps.placeTagId(placeTag))
            .integer(m.getSubscriberCardOrder())
            .text(m.getSubscriberInformation());
    }
    const long long firstPlace = insertRows(m_places, "adding a collect point");
    for (const MeterLines& lines : meters)
        m_subscribers.text(lines.meter.getSubscriberInformation());
    const long long firstSubscriber = insertRows(m_subscribers, "adding a subscriber");
    for (std::size_t i = 0; i < meters.size(); ++i)
        m_subscriberLinks.integer(at(firstSubscriber, i)).integer(at(firstPlace, i));
    insertRows(m_subscriberLinks, "linking a subscriber");
    return firstPlace;
}

long long MeterSubscriberLines::insertMeters(int defaultWheels, const std::vector<MeterLines>& meters,
                                             const std::vector<PositionLines::Positions>& positions,
                                             LoadLookUps& lookUps) {
    for (std::size_t i = 0; i < meters.size(); ++i) {
        const MeterSubscriberQuarnModel& m = meters[i].meter;
        const int wheels = m.getMeterWheels() >= 0 ? m.getMeterWheels() : (defaultWheels >= 0 ? defaultWheels : 0);
        MeterModelDetails details;
        const long long modelId =
            lookUps.meterModelId(wheels, m.getMeterFluidType(), MeterModelDetails::of(meters[i], details));
        const std::wstring meterTag = m.getMeterMarkingCode();
        const int correctedWheels = m.getMeterCorrectedWheels();
        m_meters.integer(modelId)
            .integer(meterTag.empty() ? -1 : lookUps.meterTagId(meterTag))
            .integer(PositionLines::positionOf(positions[i], m.getMeterSerialNumber()))
            .text(m.getMeterSerialNumber())
            .text(m.getMeterCorrectedSerialNumber())
            .integer(correctedWheels >= 0 ? correctedWheels : -1)
            .text(m.getMeterInformation())
            .text(m.getMeterMessage())
            .integer(m.getMeterLastUpdateDate() > 0 ? m.getMeterLastUpdateDate() : 0);
    }
    return insertRows(m_meters, "adding a meter");
}

// An installation starts in the year the line gives, else at 0 (no date known).
long long MeterSubscriberLines::insertLinks(const std::vector<MeterLines>& meters, long long firstPlace,
                                            long long firstMeter) {
    for (std::size_t i = 0; i < meters.size(); ++i) {
        const MeterSubscriberQuarnModel& m = meters[i].meter;
        const long installation = m.getMeterInstallationYear();
        const double minimum = m.getMeterMinEstimatedConsumption();
        const double maximum = m.getMeterMaxEstimatedConsumption();
        // The check of the file refuses such a value.
        if (!std::isfinite(minimum) || !std::isfinite(maximum))
            updateFailed("linking a meter");
        m_meterLinks.integer(at(firstPlace, i))
            .integer(at(firstMeter, i))
            .integer(installation == MeterSubscriberQuarnModel::YEAR_UNSET ? 0 : installation)
            .text(decimalText(minimum))
            .text(decimalText(maximum))
            .integer(m.getMeterAuthorizedChange() ? 1 : 0);
    }
    return insertRows(m_meterLinks, "linking a meter");
}

// The office's readings: the previous reading, the billing history and the new
// reading, its reader -1 when the line names none.
void MeterSubscriberLines::insertReadings(const std::vector<MeterLines>& meters, long long firstLink,
                                          LoadLookUps& lookUps) {
    for (std::size_t i = 0; i < meters.size(); ++i) {
        const MeterSubscriberQuarnModel& m = meters[i].meter;
        if (m.getMeterPreviousReadingDate() > 0)
            m_previousReadings.integer(at(firstLink, i))
                .integer(m.getMeterPreviousReadingDate())
                .integer(m.getMeterPreviousReadingDate())
                .integer(m.getMeterPreviousReadingIndex());
    }
    insertRows(m_previousReadings, "adding the previous reading");
    insertHistory(meters, firstLink, lookUps);
    for (std::size_t i = 0; i < meters.size(); ++i) {
        const MeterSubscriberQuarnModel& m = meters[i].meter;
        if (m.getMeterReadingDate() <= 0)
            continue;
        const std::wstring reader = m.getMeterReadingUserCode();
        m_readings.integer(at(firstLink, i))
            .integer(lookUps.statusId(charText(QF::toChar(m.getMeterReadingStatus()))).value_or(-1))
            .integer(lookUps.methodId(charText(QF::toChar(m.getMeterReadingMethod()))).value_or(-1))
            .integer(reader.empty() ? -1 : lookUps.userId(reader))
            .integer(m.getMeterReadingDate())
            .integer(m.getMeterReadingIndex())
            .integer(m.getMeterReadingConsumption());
    }
    insertRows(m_readings, "adding a reading");
}

void MeterSubscriberLines::insertHistory(const std::vector<MeterLines>& meters, long long firstLink,
                                         LoadLookUps& lookUps) {
    // The billing history: the slots a line writes back, in slot order.
    for (std::size_t i = 0; i < meters.size(); ++i) {
        const MeterSubscriberQuarnModel& m = meters[i].meter;
        for (const accessors::MeterHistorySlot& slot : accessors::meterHistorySlots) {
            const long date = (m.*slot.date)();
            const long long consumption = (m.*slot.consumption)();
            if (date <= 0 || consumption < 0)
                continue;
            const std::wstring type = (m.*slot.type)();
            m_history.integer(at(firstLink, i))
                .integer(type.empty() ? -1 : lookUps.readingTypeId(type))
                .integer(date)
                .integer(date)
                .integer(consumption);
        }
    }
    insertRows(m_history, "adding the reading history");
}

void MeterSubscriberLines::unload(long long roundId, UnloadOutput& out, const After& after) {
    m_roundHasHistory = m_hasHistory.integer(1, roundId).firstInteger().value_or(0) != 0;
    m_place.clear(-1, -1, -1);
    m_placeRows.clear();
    const bool ok = m_installations.integer(1, roundId).rows([&](sqlite3_stmt* row) {
        const long long placeId = sql::columnInteger(row, 24, -1);
        if (placeId != m_place.placeId()) {
            if (m_place.placeId() >= 0)
                unloadPlace(out, after);
            m_place.clear(placeId, sql::columnInteger(row, 0, -1), sql::columnInteger(row, 25, -1));
        }
        if (sqlite3_column_type(row, 18) != SQLITE_NULL)
            readPlaceRow(row);
    });
    if (ok && m_place.placeId() >= 0)
        unloadPlace(out, after);
    if (!ok)
        throw ModuleQuarn::Exception("Cannot read the meters of round " + StringUtils::to_string(out.roundCode()) +
                                     ".");
}

// A meter a change fitted gives its change line its index and installation day (see
// fitted()); until then it holds the first of these it can.
void MeterSubscriberLines::readPlaceRow(sqlite3_stmt* row) {
    m_placeRows.emplace_back();
    PlaceRow& place = m_placeRows.back();
    fillMeterLine(place.line, row);
    place.meter = unloadMeter(row);
    place.installation = {place.meter.linkId, sql::columnInteger(row, 26, -1), place.meter.installed,
                          sql::columnInteger(row, 27, 0)};
    m_place.add(place.installation);
    place.correctedWheels = sql::columnInteger(row, 7, -1);
    place.fluid = sql::columnText(row, 14);
    place.handReadings = sql::columnInteger(row, 28, 0);
    place.reading = HandheldReading::of(row, 29);
    // A reading dated 0 is none (the handheld's "no date").
    const bool read = place.reading.present() && place.reading.date > 0;
    place.meter.index = read ? place.reading.index : sql::columnInteger(row, 16, 0);
    if (sql::columnInteger(row, 15, 0) > 0)
        place.officeIndex = sql::columnInteger(row, 16, 0);
    // A meter the office's change fitted was fitted on the day of its index; one the
    // reader fitted, on the day of its first reading (see fitted()).
    if (place.meter.installed <= 0 && place.officeIndex)
        place.meter.installed = sql::columnInteger(row, 15, 0);
    // A load gives a meter a change fits no tag, note, texts, corrected values, update
    // or consumption estimates, and leaves the change authorised.
    const auto differs = [&](const char* column, int c, bool set) {
        if (set)
            place.lineValues.emplace_back(column, UnloadOutput::shownValue(row, c, c == 13));
    };
    const auto text = [&](int c) { return !sql::columnText(row, c).empty(); };
    differs("MTR_note", 12, text(12));
    differs("MTR_MTG_id", 11, text(11));
    differs("MTR_informations", 3, text(3));
    differs("MTR_revised_serial_number", 6, text(6));
    differs("MTR_revised_wheels", 7, sql::columnInteger(row, 7, -1) != -1);
    differs("MTR_update_date", 13, sql::columnInteger(row, 13, 0) != 0);
    differs("CML_min_consumption", 8, sql::columnReal(row, 8, -1.0) != -1.0);
    differs("CML_max_consumption", 9, sql::columnReal(row, 9, -1.0) != -1.0);
    differs("CML_meter_change_authorisation", 10, sql::columnInteger(row, 10, 1) != 1);
}

MeterSubscriberLines::PlaceRow& MeterSubscriberLines::placeRow(long long linkId) {
    for (PlaceRow& row : m_placeRows)
        if (row.installation.id == linkId)
            return row;
    return m_placeRows.front();
}

// A meter the unload cannot write is named in a Warn line, never left out silently.
void MeterSubscriberLines::unloadPlace(UnloadOutput& out, const After& after) {
    const std::string place = "the collect point of card order " + std::to_string(m_place.cardOrder());
    if (m_place.empty()) {
        out.warn(place + " has no meter: no line is written for it.");
        return;
    }
    const std::vector<long long> chain = m_place.chain();
    for (long long linkId : m_place.unreached(chain))
        out.warn("meter " + shown(placeRow(linkId).meter.serial) + " of " + place +
                 " is not written: no meter change links it to the meter of the collect point's line.");
    if (!chain.empty()) {
        PlaceRow& first = placeRow(chain.front());
        const std::string what = "meter " + shown(first.meter.serial);
        fillHistory(first.line, first.meter.linkId, out);
        fitMeterLine(first, what, out);
        const PlaceRow& last = placeRow(chain.back());
        if (last.installation.end > 0 && last.installation.replacement <= 0)
            out.warn("meter " + shown(last.meter.serial) + " of " + place + " was taken off on " +
                     timeText(last.installation.end) + " and nothing fitted in its place: no line can say so.");
        out.put(first.line, what);
        std::vector<UnloadMeter> meters;
        for (long long linkId : chain)
            meters.push_back(placeRow(linkId).meter);
        for (std::size_t k = 1; k < meters.size(); ++k) {
            meters[k].replacedEnd = placeRow(chain[k - 1]).installation.end;
            fitted(first, placeRow(chain[k]), meters[k], out);
        }
        meters.front().placePositionId = m_place.positionId();
        after(meters);
    }
    m_placeRows.clear();
}

// The numbers of the handheld's rows go in whole or are left out, named; a
// mandatory text the reader emptied goes out in the least surprising form the line
// accepts, named.
void MeterSubscriberLines::fitMeterLine(PlaceRow& place, const std::string& what, UnloadOutput& out) {
    MeterSubscriberQuarnModel& m = place.line;
    const std::optional<long long> order = out.integer(what, "card order", m.getSubscriberCardOrder(), 4);
    m.setSubscriberCardOrder(order ? static_cast<int>(*order) : -1);
    const long long wheels = place.meter.wheels;
    const std::optional<long long> fittedWheels = wheels < 0 ? std::nullopt : out.integer(what, "wheels", wheels, 2);
    m.setMeterWheels(fittedWheels ? static_cast<int>(*fittedWheels) : -1);
    const long long corrected = place.correctedWheels;
    const std::optional<long long> fittedCorrected =
        corrected == -1 ? std::nullopt : out.integer(what, "corrected wheels", corrected, 2, 4);
    m.setMeterCorrectedWheels(fittedCorrected ? static_cast<int>(*fittedCorrected) : -1);
    if (!place.fluid.empty() && m.getMeterFluidType() == QF::MeterFluid::NotSet)
        out.warnValue(what, "fluid", quoted(place.fluid), "has no value on the line: left blank");

    std::wstring information = m.getSubscriberInformation();
    out.fitText(information, 150);
    if (information.find_first_not_of(L' ') == std::wstring::npos) {
        std::wstring office;
        out.check(m_subscriberOf.integer(1, m_place.placeId()).rows([&](sqlite3_stmt* row) {
            office = sql::columnText(row, 0);
        }),
                  "subscribers");
        std::wstring sent = office;
        out.fitText(sent, 150);
        const bool sentByOffice = sent.find_first_not_of(L' ') != std::wstring::npos;
        out.warn(what + ": the subscriber information " + quoted(m.getSubscriberInformation()) +
                 " is blank, which the meter line cannot be: written as " +
                 (sentByOffice ? "the office sent it" : std::string("\"-\"")) + ".");
        m.setSubscriberInformation(sentByOffice ? office : L"-");
    }
    std::wstring meterInformation = m.getMeterInformation();
    out.fitText(meterInformation, 120);
    if (meterInformation.find_first_not_of(L' ') == std::wstring::npos) {
        out.warn(what + ": the meter information " + quoted(m.getMeterInformation()) +
                 " is blank, which the meter line cannot be: written as \"-\".");
        m.setMeterInformation(L"-");
    }
    fitReading(place, what, out);
    warnUncarried(place, what, out);
}

// A reading goes on the meter line whole, or its date and index are; what the line
// has no value for (a status, a consumption) is left blank and named. A reading
// without a date-time or an index the line can hold is not written: the line would
// not load again. Either way the Warn names the reading whole.
void MeterSubscriberLines::fitReading(PlaceRow& place, const std::string& what, UnloadOutput& out) {
    const HandheldReading& r = place.reading;
    if (!r.present())
        return;
    MeterSubscriberQuarnModel& m = place.line;
    const std::string reading = what + ": its reading " + r.described();
    if (!UnloadOutput::dateFits(r.date, line_dates::kDateTime)) {
        out.warn(reading + " has no date and time the meter line can hold: not written.");
        return;
    }
    if (!UnloadOutput::fits(r.index, 10)) {
        out.warn(reading + " has an index the meter line cannot hold (0 to 9999999999): not written.");
        return;
    }
    m.setMeterReadingDate(static_cast<long>(r.date));
    m.setMeterReadingIndex(r.index);
    QF::ReadStatus status = QF::ReadStatus::NotSet;
    if (r.statusKnown && r.status.size() == 1 && r.status[0] >= L'1' && r.status[0] <= L'4') {
        wchar_t c = r.status[0];
        StrConv::toReadStatus(c, status);
    }
    m.setMeterReadingStatus(status);
    if (status == QF::ReadStatus::NotSet)
        out.warn(reading + " has the status " + r.statusText() +
                 ", which the meter line has no value for: written without status.");
    const std::string consumption = reading + " has the consumption " + std::to_string(r.consumption);
    if (r.consumption < 0)
        out.warn(consumption + ", which the meter line takes only from 0: written without consumption.");
    else if (!UnloadOutput::fits(r.consumption, 10))
        out.warn(consumption + ", which does not fit the meter line's 10 columns: written without consumption.");
    else if (m.getMeterPreviousReadingDate() <= 0)
        out.warn(consumption +
                 ", which the meter line writes only after a previous reading: written without consumption.");
    else
        m.setMeterReadingConsumption(r.consumption);
    // T is read but never written: a remote reading goes out as an automatic one.
    QF::ReadMethod method = QF::ReadMethod::A;
    if (r.methodKnown && r.method == L"M")
        method = QF::ReadMethod::M;
    else if (!r.methodKnown || (r.method != L"A" && r.method != L"T"))
        out.warn(reading + " has the method " + r.methodText() +
                 ", which the meter line has no value for: written as A.");
    m.setMeterReadingMethod(method);
    if (r.readerKnown)
        m.setMeterReadingUserCode(r.reader);
    else if (r.readerId >= 0)
        out.warn(reading + " has a reader the handheld does not know: written without reader.");
}

std::vector<HandheldReading> MeterSubscriberLines::readingsOf(long long linkId, UnloadOutput& out) {
    std::vector<HandheldReading> readings;
    out.check(m_readingsOf.integer(1, linkId).rows(
                  [&](sqlite3_stmt* row) { readings.push_back(HandheldReading::of(row, 0)); }),
              "readings");
    return readings;
}

std::string MeterSubscriberLines::alarmsOn(const HandheldReading& r, UnloadOutput& out) {
    if (!m_anyReadingAlarm)
        m_anyReadingAlarm = m_hasAlarms.firstInteger().value_or(0) != 0;
    if (!*m_anyReadingAlarm)
        return std::string();
    std::string kinds;
    out.check(m_alarmsOfReading.integer(1, r.id).rows([&](sqlite3_stmt* row) {
        kinds += (kinds.empty() ? "" : ", ") + std::to_string(sql::columnInteger(row, 0, -1)) + " " +
                 quoted(sql::columnText(row, 1));
    }),
              "alarms");
    return kinds;
}

// A line carries one reading of an installation, and a module's line its module's
// alarms: what else the handheld recorded by hand is named.
void MeterSubscriberLines::warnUncarried(const PlaceRow& place, const std::string& what, UnloadOutput& out) {
    const HandheldReading& chosen = place.reading;
    const bool chosenByHand = chosen.present() && chosen.handheld() && chosen.byHand();
    if (chosenByHand && chosen.date > 0) {
        const std::string kinds = alarmsOn(chosen, out);
        if (!kinds.empty())
            out.warn(what + ": the alarms of kinds " + kinds + " on its reading " + chosen.described() +
                     " have no line to go on (only a radio module's line carries alarms): not written.");
    }
    if (place.handReadings <= (chosenByHand ? 1 : 0))
        return;
    for (const HandheldReading& r : readingsOf(place.meter.linkId, out)) {
        if (r.id == chosen.id || !r.handheld() || !r.byHand())
            continue;
        const std::string kinds = alarmsOn(r, out);
        out.warn(what + ": its reading " + r.described() + (kinds.empty() ? "" : " with the alarms of kinds " + kinds) +
                 " is not the one its meter line carries (a line has one reading): not written.");
    }
}

// The index of a meter a change fitted is the one it had when it was fitted: the
// office's (the index of its change line) or else the handheld's first reading of
// it, taken at the change. A later reading of it has no line: the meter line and its
// new reading stay the first meter's. Such a reading is named in a Warn line, as is
// every value the reader gave the meter that its meter line would have carried: the
// meter line is the first meter's, whose serial it names, so that it loads again onto
// that meter and the office's own values for it keep their place.
void MeterSubscriberLines::fitted(const PlaceRow& first, const PlaceRow& place, UnloadMeter& meter, UnloadOutput& out) {
    const std::vector<HandheldReading> readings = readingsOf(meter.linkId, out);
    std::size_t later = 0;
    if (place.officeIndex) {
        meter.index = *place.officeIndex;
        meter.indexRecorded = true;
    } else if (!readings.empty()) {
        meter.index = readings.front().index;
        meter.indexRecorded = true;
        if (meter.installed <= 0)
            meter.installed = readings.front().date;
        later = 1;
    }
    const std::string what = "meter " + shown(meter.serial) + ", fitted by a meter change";
    // The change line takes the index of its first reading, nothing of its alarms.
    if (later == 1) {
        const std::string kinds = alarmsOn(readings.front(), out);
        if (!kinds.empty())
            out.warn(what + ": the alarms of kinds " + kinds + " on its reading " + readings.front().described() +
                     " have no line to go on (the change line takes its index alone): not written.");
    }
    for (; later < readings.size(); ++later) {
        const std::string kinds = alarmsOn(readings[later], out);
        out.warn(what + ": its reading " + readings[later].described() +
                 (kinds.empty() ? "" : " with the alarms of kinds " + kinds) +
                 " has no line to go on (the meter line and its reading are the first meter's): not written.");
    }
    const std::string why = " (the meter line is meter " + shown(first.meter.serial) + "'s)";
    for (const auto& [column, value] : place.lineValues)
        out.uncarried(what, column, value, why);
    if (place.fluid != first.fluid)
        out.uncarried(what, "MMD_FLD_id", quoted(place.fluid), why);
}

void MeterSubscriberLines::fillHistory(MeterSubscriberQuarnModel& meter, long long linkId, UnloadOutput& out) {
    if (!m_roundHasHistory)
        return;
    int slot = 0;
    out.check(m_historyOf.integer(1, linkId).rows([&](sqlite3_stmt* row) {
        const accessors::MeterHistorySlot& s = accessors::meterHistorySlots[slot++];
        (meter.*s.setType)(sql::columnText(row, 0));
        (meter.*s.setDate)(static_cast<long>(sql::columnInteger(row, 1, 0)));
        (meter.*s.setConsumption)(sql::columnInteger(row, 2, 0));
    }),
              "reading history");
}

} // namespace engine
