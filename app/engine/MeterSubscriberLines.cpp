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

// A day as the Warn lines name it (local time, as the line files write days).
std::string dayText(long long seconds) {
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm local{};
    char text[16] = "?";
    if (localtime_r(&t, &local))
        std::strftime(text, sizeof text, "%Y-%m-%d", &local);
    return text;
}

long long at(long long first, std::size_t i) {
    return first + static_cast<long long>(i);
}

// The new reading's fields of a meter line from the reading's columns (first: its date).
void fillReading(MeterSubscriberQuarnModel& m, sqlite3_stmt* row, int first) {
    m.setMeterReadingDate(static_cast<long>(sql::columnInteger(row, first, 0)));
    m.setMeterReadingIndex(sql::columnInteger(row, first + 1, 0));
    m.setMeterReadingConsumption(sql::columnInteger(row, first + 2, -1));
    // A status the line has no value for goes out blank (said in a Warn), never as another.
    QF::ReadStatus status = QF::ReadStatus::NotSet;
    const std::wstring statusCode = sql::columnText(row, first + 3);
    if (statusCode.size() == 1) {
        wchar_t c = statusCode[0];
        if (!StrConv::toReadStatus(c, status))
            status = QF::ReadStatus::NotSet;
    }
    m.setMeterReadingStatus(status);
    QF::ReadMethod method = QF::ReadMethod::M;
    const std::wstring methodCode = sql::columnText(row, first + 4);
    if (methodCode.size() == 1)
        StrConv::toReadMethod(methodCode.c_str(), method);
    // T is read but never written: a remote reading goes out as an automatic one.
    if (method == QF::ReadMethod::T || method == QF::ReadMethod::NotSet)
        method = QF::ReadMethod::A;
    m.setMeterReadingMethod(method);
    m.setMeterReadingUserCode(sql::columnText(row, first + 5));
}

void fillMeterLine(MeterSubscriberQuarnModel& m, sqlite3_stmt* row) {
    m.setSubscriberCardOrder(static_cast<int>(sql::columnInteger(row, 0, -1)));
    m.setSubscriberInformation(sql::columnText(row, 1));
    m.setSubscriberMarkingCode(sql::columnText(row, 2));
    m.setMeterInformation(sql::columnText(row, 3));
    m.setMeterSerialNumber(sql::columnText(row, 4));
    m.setMeterWheels(static_cast<int>(sql::columnInteger(row, 5, -1)));
    m.setMeterCorrectedSerialNumber(sql::columnText(row, 6));
    m.setMeterCorrectedWheels(static_cast<int>(sql::columnInteger(row, 7, -1)));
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
    if (sql::columnInteger(row, 17, 0) > 0)
        fillReading(m, row, 17);
    // 0 is a start the office did not give.
    const long long installed = sql::columnInteger(row, 29, 0);
    if (installed > 0)
        m.setMeterInstallationYear(static_cast<long>(installed));
}

UnloadMeter unloadMeter(sqlite3_stmt* row) {
    UnloadMeter meter;
    meter.serial = sql::columnText(row, 4);
    meter.wheels = static_cast<int>(sql::columnInteger(row, 5, -1));
    meter.meterId = sql::columnInteger(row, 23, -1);
    meter.linkId = sql::columnInteger(row, 24, -1);
    meter.positionId = sql::columnInteger(row, 25, -1);
    meter.modelReference = sql::columnText(row, 26);
    if (sqlite3_column_type(row, 27) != SQLITE_NULL)
        meter.unit = sql::columnReal(row, 27, -1.0);
    meter.indexMax = sql::columnText(row, 28);
    meter.installed = sql::columnInteger(row, 29, 0);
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
        const long long placeId = sql::columnInteger(row, 30, -1);
        if (placeId != m_place.placeId()) {
            if (m_place.placeId() >= 0)
                unloadPlace(out, after);
            m_place.clear(placeId, sql::columnInteger(row, 0, -1), sql::columnInteger(row, 31, -1));
        }
        if (sqlite3_column_type(row, 24) != SQLITE_NULL)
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
    place.installation = {place.meter.linkId, sql::columnInteger(row, 32, -1), place.meter.installed,
                          sql::columnInteger(row, 33, 0)};
    m_place.add(place.installation);
    const long long readingDate = sql::columnInteger(row, 17, 0);
    const bool read = readingDate > 0;
    if (read)
        place.readingStatus = sql::columnText(row, 20) + L" (" + sql::columnText(row, 34) + L")";
    place.meter.index = sql::columnInteger(row, read ? 18 : 16, 0);
    if (sql::columnInteger(row, 15, 0) > 0)
        place.officeIndex = sql::columnInteger(row, 16, 0);
    if (place.meter.installed <= 0)
        place.meter.installed = read ? readingDate : sql::columnInteger(row, 15, 0);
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
        out.warn("meter " + StringUtils::to_string(placeRow(linkId).meter.serial) + " of " + place +
                 " is not written: no meter change links it to the meter of the collect point's line.");
    if (!chain.empty()) {
        PlaceRow& first = placeRow(chain.front());
        fillHistory(first.line, first.meter.linkId, out);
        warnUnwritten(first, out);
        const PlaceRow& last = placeRow(chain.back());
        if (last.installation.end > 0 && last.installation.replacement <= 0)
            out.warn("meter " + StringUtils::to_string(last.meter.serial) + " of " + place + " was taken off on " +
                     dayText(last.installation.end) + " and nothing fitted in its place: no line can say so.");
        out.fitTexts(first.line, "meter " + StringUtils::to_string(first.meter.serial), 0);
        const QuarnLine::quarnLine_t line = first.line.toQuarnLine();
        if (!first.line.getBuildErrors().empty())
            throw ModuleQuarn::Exception("Cannot write meter " + StringUtils::to_string(first.meter.serial) +
                                         " of round " + StringUtils::to_string(out.roundCode()) + ": " +
                                         describe(first.line.getBuildErrors()));
        out.putWhole(line);
        std::vector<UnloadMeter> meters;
        for (long long linkId : chain)
            meters.push_back(placeRow(linkId).meter);
        for (std::size_t k = 1; k < meters.size(); ++k)
            fitted(placeRow(chain[k]), meters[k], out);
        meters.front().placePositionId = m_place.positionId();
        after(meters);
    }
    m_placeRows.clear();
}

// The index of a meter a change fitted is the one it had when it was fitted: the
// office's (the index of its change line) or else the handheld's first reading of
// it, taken at the change. A later reading of it has no line: the meter line and its
// new reading stay the first meter's. Such a reading is named in a Warn line.
void MeterSubscriberLines::fitted(const PlaceRow& place, UnloadMeter& meter, UnloadOutput& out) {
    struct Reading {
        long long date;
        long long index;
        std::wstring status;
        std::wstring method;
        std::wstring reader;
    };
    std::vector<Reading> readings;
    out.check(m_readingsOf.integer(1, meter.linkId).rows([&](sqlite3_stmt* row) {
        readings.push_back({sql::columnInteger(row, 0, 0), sql::columnInteger(row, 1, 0), sql::columnText(row, 2),
                            sql::columnText(row, 3), sql::columnText(row, 4)});
    }),
              "readings");
    std::size_t later = 0;
    if (place.officeIndex) {
        meter.index = *place.officeIndex;
    } else if (!readings.empty()) {
        meter.index = readings.front().index;
        later = 1;
    }
    for (; later < readings.size(); ++later) {
        const Reading& r = readings[later];
        out.warn("meter " + StringUtils::to_string(meter.serial) + ", fitted by a meter change: its reading of " +
                 dayText(r.date) + " (index " + std::to_string(r.index) + ", status " +
                 StringUtils::to_string(r.status) + ", method " + StringUtils::to_string(r.method) + ", reader " +
                 StringUtils::to_string(r.reader) +
                 ") has no line to go on (the meter line and its reading are the first meter's): not written.");
    }
}

// What the handheld holds of a reading that the meter line has no value for.
void MeterSubscriberLines::warnUnwritten(const PlaceRow& place, UnloadOutput& out) {
    const MeterSubscriberQuarnModel& m = place.line;
    if (m.getMeterReadingDate() <= 0)
        return;
    const std::string reading = "meter " + StringUtils::to_string(place.meter.serial) + ": its reading of " +
                                dayText(m.getMeterReadingDate()) + " (index " +
                                std::to_string(m.getMeterReadingIndex()) + ")";
    if (m.getMeterReadingStatus() == QF::ReadStatus::NotSet)
        out.warn(reading + " has the status " + StringUtils::to_string(place.readingStatus) +
                 ", which the meter line has no value for: written without status.");
    if (m.getMeterReadingConsumption() < 0)
        out.warn(reading + " has the consumption " + std::to_string(m.getMeterReadingConsumption()) +
                 ", which the meter line takes only from 0: written without consumption.");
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
