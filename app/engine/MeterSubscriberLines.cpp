#include "MeterSubscriberLines.h"

#include "EngineText.h"
#include "LoadWrites.h"
#include "ModuleQuarnException.h"
#include "QuarnAccessors.h"

#include <StrConv.h>
#include <StringUtils.h>

#include <algorithm>
#include <cmath>
#include <ctime>

namespace engine {

namespace sql = engine_sql;

namespace {

long long at(long long first, std::size_t i) {
    return first + static_cast<long long>(i);
}

std::optional<double> realOrNone(sqlite3_stmt* row, int column) {
    if (sqlite3_column_type(row, column) == SQLITE_NULL)
        return std::nullopt;
    return sql::columnReal(row, column, -1.0);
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
        const long long modelId = lookUps.meterModelId(
            wheels, m.getMeterFluidType(), MeterModelDetails::of(meters[i], m.getMeterSerialNumber(), details));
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

void MeterSubscriberLines::unload(long long roundId, UnloadOutput& out, ReadingAlarms& alarms, const After& after,
                                  const Unreached& unreached) {
    m_alarms = &alarms;
    m_unreachedReadings.startRound();
    m_roundHasHistory = m_hasHistory.integer(1, roundId).firstInteger().value_or(0) != 0;
    m_place.clear(-1, -1, -1);
    m_placeRows.clear();
    const bool ok = m_installations.integer(1, roundId).rows([&](sqlite3_stmt* row) {
        const long long placeId = sql::columnInteger(row, 24, -1);
        if (placeId != m_place.placeId()) {
            if (m_place.placeId() >= 0)
                unloadPlace(out, after, unreached);
            m_place.clear(placeId, sql::columnInteger(row, 0, -1), sql::columnInteger(row, 25, -1));
        }
        if (sqlite3_column_type(row, 18) != SQLITE_NULL)
            readPlaceRow(row);
    });
    if (ok && m_place.placeId() >= 0)
        unloadPlace(out, after, unreached);
    if (!ok)
        throw ModuleQuarn::Exception("Cannot read the meters of round " + StringUtils::to_string(out.roundCode()) +
                                     ".");
    m_unreachedReadings.unload(roundId, out, alarms);
}

// A meter a change fitted gives its change line its index and installation day (see
// fitted()); until then it holds the first of these it can.
void MeterSubscriberLines::readPlaceRow(sqlite3_stmt* row) {
    m_placeRows.emplace_back();
    PlaceRow& place = m_placeRows.back();
    PlaceRow::LineValues& v = place.values;
    v.cardOrder = sql::columnInteger(row, 0, -1);
    v.subscriberInformation = sql::columnText(row, 1);
    v.placeTag = sql::columnText(row, 2);
    v.meterInformation = sql::columnText(row, 3);
    v.correctedSerial = sql::columnText(row, 6);
    v.minimum = realOrNone(row, 8);
    v.maximum = realOrNone(row, 9);
    v.changeAuthorised = sql::columnInteger(row, 10, 1);
    v.meterTag = sql::columnText(row, 11);
    v.note = sql::columnText(row, 12);
    v.updated = sql::columnInteger(row, 13, 0);
    v.previousDate = sql::columnInteger(row, 15, 0);
    v.previousRecorded = sqlite3_column_type(row, 15) != SQLITE_NULL;
    if (v.previousDate != 0 && sqlite3_column_type(row, 16) != SQLITE_NULL)
        v.previousIndex = sql::columnInteger(row, 16, 0);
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
void MeterSubscriberLines::unloadPlace(UnloadOutput& out, const After& after, const Unreached& unreached) {
    const std::string place = "the collect point of card order " + std::to_string(m_place.cardOrder());
    if (m_place.empty()) {
        out.warn(place + " has no meter: no line is written for it.");
        return;
    }
    const std::vector<long long> chain = m_place.chain();
    // Its modules are named at once, its readings once the round's lines are written
    // (UnreachedReadings).
    for (long long linkId : m_place.unreached(chain)) {
        const UnloadMeter& meter = placeRow(linkId).meter;
        out.warn("meter " + shownSerial(meter.serial) + " of " + place +
                 " is not written: no meter change links it to the meter of the collect point's line.");
        m_unreachedReadings.unreached(linkId, meter.meterId, meter.serial, m_place.cardOrder());
        unreached(meter, UnreachedReadings::unlinkedWhy(meter.serial, m_place.cardOrder()));
    }
    if (!chain.empty()) {
        PlaceRow& first = placeRow(chain.front());
        first.meter.lineReading = writeMeterLine(first, "meter " + shownSerial(first.meter.serial), out);
        if (first.meter.lineReading >= 0)
            m_unreachedReadings.onMeterLine(first.meter.lineReading);
        for (long long linkId : chain)
            m_unreachedReadings.reached(placeRow(linkId).meter);
        if (first.reading.present() && first.reading.handheld())
            first.meter.lineChosen = first.reading.id;
        // The last of the chain ended: whichever meter it is, nothing replaced it
        // (its link, when it has one, names the meter before it).
        const PlaceRow& last = placeRow(chain.back());
        if (last.installation.end > 0)
            out.warn("meter " + shownSerial(last.meter.serial) + " of " + place + " was taken off on " +
                     timeText(last.installation.end) + " and nothing fitted in its place: no line can say so.");
        std::vector<UnloadMeter> meters;
        for (long long linkId : chain)
            meters.push_back(placeRow(linkId).meter);
        for (std::size_t k = 1; k < meters.size(); ++k) {
            meters[k].replacedEnd = placeRow(chain[k - 1]).installation.end;
            meters[k].fittedByChange = true;
            meters[k].lineSerial = first.meter.serial;
            fitted(first, placeRow(chain[k]), meters[k], out);
        }
        meters.front().placePositionId = m_place.positionId();
        after(meters);
    }
    m_placeRows.clear();
}

// The handheld's values go in through the gate; a mandatory text the reader emptied
// goes out in the least surprising form the line accepts, named.
long long MeterSubscriberLines::writeMeterLine(const PlaceRow& place, const std::string& what, UnloadOutput& out) {
    const PlaceRow::LineValues& v = place.values;
    UnloadLine<MeterSubscriberQuarnModel> line(out, what);
    line.integer(2, v.cardOrder);
    std::wstring information = v.subscriberInformation;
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
        out.warn(what + ": the subscriber information " + quoted(v.subscriberInformation) +
                 " is blank, which the meter line cannot be: written as " +
                 (sentByOffice ? "the office sent it" : std::string("\"-\"")) + ".");
        line.text(6, sentByOffice ? office : L"-");
    } else {
        line.text(6, v.subscriberInformation);
    }
    line.text(460, v.placeTag);
    fillHistory(line, place.meter.linkId, out);
    std::wstring meterInformation = v.meterInformation;
    out.fitText(meterInformation, 120);
    if (meterInformation.find_first_not_of(L' ') == std::wstring::npos) {
        out.warn(what + ": the meter information " + quoted(v.meterInformation) +
                 " is blank, which the meter line cannot be: written as \"-\".");
        line.text(232, L"-");
    } else {
        line.text(232, v.meterInformation);
    }
    line.text(352, place.meter.serial);
    if (place.meter.wheels >= 0)
        line.integer(364, place.meter.wheels);
    line.text(366, v.correctedSerial);
    if (place.correctedWheels != -1)
        line.integer(378, place.correctedWheels);
    // 0 is a start the office did not give.
    line.date(380, place.installation.start);
    line.date(384, v.previousDate);
    if (v.previousIndex)
        line.integer(392, *v.previousIndex);
    // -1 is the line's own "none", which a load writes.
    if (v.minimum && *v.minimum != -1.0)
        line.decimal(402, *v.minimum);
    if (v.maximum && *v.maximum != -1.0)
        line.decimal(414, *v.maximum);
    const bool read = fitReading(place, what, line, out);
    line.text(462, v.meterTag);
    line.text(464, v.note);
    line.date(494, v.updated);
    line.flag(506, v.changeAuthorised);
    if (!place.fluid.empty())
        line.code(507, place.fluid);
    warnUncarried(place, what, out);
    return out.put(line) && read && place.reading.handheld() ? place.reading.id : -1;
}

// A reading goes on the meter line whole, or its date and index are; what the line
// has no value for (a status, a consumption) is left blank and named. A reading
// without a date-time or an index the line can hold is not written: the line would
// not load again. Either way the Warn names the reading whole. A reading through a
// module goes on its module's radio line too, or is named there; what only the
// meter line holds of it is named here.
bool MeterSubscriberLines::fitReading(const PlaceRow& place, const std::string& what,
                                      UnloadLine<MeterSubscriberQuarnModel>& line, UnloadOutput& out) {
    const HandheldReading& r = place.reading;
    if (!r.present())
        return false;
    const std::string reading = what + r.moduleText() + ": its reading " + r.described();
    // With its fitting gone no radio line holds any of it either.
    const std::string lost = r.byHand() || !r.fittingFound
                                 ? std::string(": not written.")
                                 : ": its status, consumption, method and reader are not written (a radio "
                                   "line holds a reading's date and indexes alone).";
    if (!UnloadOutput::dateFits(r.date, line_dates::kDateTime)) {
        out.warn(reading + " has no date and time the meter line can hold" + lost);
        return false;
    }
    if (!UnloadOutput::fits(r.index, 10)) {
        out.warn(reading + " has an index the meter line cannot hold (0 to 9999999999)" + lost);
        return false;
    }
    line.date(426, r.date);
    line.integer(438, r.index);
    if (r.statusKnown && r.status.size() == 1 && r.status[0] >= L'1' && r.status[0] <= L'4')
        line.code(448, r.status);
    else
        out.warn(reading + " has the status " + r.statusText() +
                 ", which the meter line has no value for: written without status.");
    const std::string consumption = reading + " has the consumption " + std::to_string(r.consumption);
    if (r.consumption < 0) {
        // -1 is what a load writes for a reading of the office's that came without one.
        if (r.consumption != -1 || !r.fromOffice)
            out.warn(consumption + ", which the meter line takes only from 0: written without consumption.");
    } else if (!UnloadOutput::fits(r.consumption, 10))
        out.warn(consumption + ", which does not fit the meter line's 10 columns: written without consumption.");
    else if (!line.has(384)) {
        // Without a previous reading the application records a reading's consumption
        // as 0, the column's default: nobody chose it, and nothing is lost.
        if (r.consumption != 0 || place.values.previousRecorded)
            out.warn(consumption +
                     ", which the meter line writes only after a previous reading: written without consumption.");
    } else
        line.integer(449, r.consumption);
    // The line needs a method beside a reading; T is read but never written: a remote
    // reading goes out as an automatic one.
    if (r.methodKnown && (r.method == L"M" || r.method == L"A"))
        line.code(459, r.method);
    else if (r.methodKnown && r.method == L"T")
        line.code(459, L"A");
    else {
        out.warn(reading + " has the method " + r.methodText() +
                 ", which the meter line has no value for: written as A.");
        line.code(459, L"A");
    }
    if (r.readerKnown)
        line.text(508, r.reader);
    else if (r.readerId >= 0)
        out.warn(reading + " has a reader the handheld does not know: written without reader.");
    return true;
}

std::vector<HandheldReading> MeterSubscriberLines::readingsOf(long long linkId, UnloadOutput& out) {
    std::vector<HandheldReading> readings;
    out.check(m_readingsOf.integer(1, linkId).rows(
                  [&](sqlite3_stmt* row) { readings.push_back(HandheldReading::of(row, 0)); }),
              "readings");
    return readings;
}

std::string MeterSubscriberLines::alarmsOn(const HandheldReading& r, UnloadOutput& out) {
    std::string kinds;
    for (const ReadingAlarms::Alarm& alarm : m_alarms->of(r.id, out))
        kinds += (kinds.empty() ? "" : ", ") + std::to_string(alarm.kind) + " " + quoted(alarm.name);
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

// The reading the handheld took of a meter when it fitted it: the application dates
// it at the change, which starts the new installation and ends the one it replaced.
// Where these hold the day alone (its local midnight), the first reading of that day.
// Readings before or after the change are not it, whichever came first.
const HandheldReading* MeterSubscriberLines::readingAtChange(const std::vector<HandheldReading>& readings,
                                                             long long start, long long replacedEnd) {
    for (long long at : {start, replacedEnd}) {
        if (at <= 0)
            continue;
        for (const HandheldReading& r : readings)
            if (r.date == at)
                return &r;
    }
    for (long long at : {start, replacedEnd}) {
        const std::optional<std::wstring> day = line_dates::text(at, line_dates::kDate);
        if (!day || line_dates::text(at, line_dates::kDateTime) != *day + L"0000" || at % 60 != 0)
            continue;
        for (const HandheldReading& r : readings)
            if (line_dates::text(r.date, line_dates::kDate) == day)
                return &r;
    }
    return nullptr;
}

// The index of a meter a change fitted is the one it had when it was fitted: the
// office's (the index of its change line) or else that of the reading the handheld
// took by hand at the change; the rest of that reading (its date and time, status,
// consumption, method and reader) has no field on the change line and is named
// whole. Any other reading of it by hand has no line: the meter line and its new
// reading stay the first meter's. Such a reading is named in a Warn line, as is every
// value the reader gave the meter that its meter line would have carried: the meter
// line is the first meter's, whose serial it names, so that it loads again onto that
// meter and the office's own values for it keep their place. A reading through a
// module fitted on it goes out on that module's radio line, or is named there.
void MeterSubscriberLines::fitted(const PlaceRow& first, const PlaceRow& place, UnloadMeter& meter, UnloadOutput& out) {
    std::vector<HandheldReading> readings = readingsOf(meter.linkId, out);
    readings.erase(
        std::remove_if(readings.begin(), readings.end(), [](const HandheldReading& r) { return !r.byHand(); }),
        readings.end());
    const HandheldReading* atChange = nullptr;
    if (place.officeIndex) {
        meter.index = *place.officeIndex;
        meter.indexRecorded = true;
    } else if ((atChange = readingAtChange(readings, place.installation.start, meter.replacedEnd))) {
        meter.index = atChange->index;
        meter.indexRecorded = true;
        if (meter.installed <= 0)
            meter.installed = atChange->date;
    }
    const std::string what = "meter " + shownSerial(meter.serial) + ", fitted by a meter change";
    if (atChange) {
        out.warn(what + ": its reading at the change " + atChange->described() +
                 " gives the change line its index alone: its date and time, status, consumption, method and reader "
                 "have no field there: not written.");
        const std::string kinds = alarmsOn(*atChange, out);
        if (!kinds.empty())
            out.warn(what + ": the alarms of kinds " + kinds + " on its reading " + atChange->described() +
                     " have no line to go on (the change line takes its index alone): not written.");
    }
    for (const HandheldReading& r : readings) {
        if (&r == atChange)
            continue;
        const std::string kinds = alarmsOn(r, out);
        out.warn(what + ": its reading " + r.described() + (kinds.empty() ? "" : " with the alarms of kinds " + kinds) +
                 " has no line to go on (the meter line and its reading are the first meter's): not written.");
    }
    const std::string why = " (the meter line is meter " + shownSerial(first.meter.serial) + "'s)";
    for (const auto& [column, value] : place.lineValues)
        out.uncarried(what, column, value, why);
    if (place.fluid != first.fluid)
        out.uncarried(what, "MMD_FLD_id", quoted(place.fluid), why);
}

void MeterSubscriberLines::fillHistory(UnloadLine<MeterSubscriberQuarnModel>& line, long long linkId,
                                       UnloadOutput& out) {
    if (!m_roundHasHistory)
        return;
    int slot = 0;
    out.check(m_historyOf.integer(1, linkId).rows([&](sqlite3_stmt* row) {
        const int column = 156 + 19 * slot++;
        line.text(column, sql::columnText(row, 0));
        line.date(column + 1, sql::columnInteger(row, 1, 0));
        if (sqlite3_column_type(row, 2) != SQLITE_NULL)
            line.integer(column + 9, sql::columnInteger(row, 2, 0));
    }),
              "reading history");
}

} // namespace engine
