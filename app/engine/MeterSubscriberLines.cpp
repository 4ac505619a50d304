#include "MeterSubscriberLines.h"

#include "EngineText.h"
#include "LoadWrites.h"
#include "ModuleQuarnException.h"
#include "QuarnAccessors.h"

#include <StrConv.h>
#include <StringUtils.h>

#include <cmath>

namespace engine {

namespace sql = engine_sql;

namespace {

long long at(long long first, std::size_t i) {
    return first + static_cast<long long>(i);
}

// The new reading's fields of a meter line from the reading's columns (first: its date).
void fillReading(MeterSubscriberQuarnModel& m, sqlite3_stmt* row, int first) {
    m.setMeterReadingDate(static_cast<long>(sql::columnInteger(row, first, 0)));
    m.setMeterReadingIndex(sql::columnInteger(row, first + 1, 0));
    m.setMeterReadingConsumption(sql::columnInteger(row, first + 2, -1));
    QF::ReadStatus status = QF::ReadStatus::Status1;
    const std::wstring statusCode = sql::columnText(row, first + 3);
    if (statusCode.size() == 1) {
        wchar_t c = statusCode[0];
        StrConv::toReadStatus(c, status);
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
    m.setMeterMinEstimatedConsumption(sql::columnReal(row, 9, -1.0));
    m.setMeterMaxEstimatedConsumption(sql::columnReal(row, 10, -1.0));
    m.setMeterAuthorizedChange(sql::columnInteger(row, 11, 1) != 0);
    m.setMeterMarkingCode(sql::columnText(row, 12));
    m.setMeterMessage(sql::columnText(row, 13));
    m.setMeterLastUpdateDate(static_cast<long>(sql::columnInteger(row, 14, 0)));
    const std::wstring fluid = sql::columnText(row, 15);
    QF::MeterFluid fluidType = QF::MeterFluid::NotSet;
    if (fluid.size() == 1)
        StrConv::toFluidType(fluid.c_str(), fluidType);
    m.setMeterFluidType(fluidType);
    const long long previousDate = sql::columnInteger(row, 16, 0);
    if (previousDate > 0) {
        m.setMeterPreviousReadingDate(static_cast<long>(previousDate));
        m.setMeterPreviousReadingIndex(sql::columnInteger(row, 17, 0));
    }
    if (sql::columnInteger(row, 18, 0) > 0)
        fillReading(m, row, 18);
    // A start date other than the subscriber's (both the time of the load when
    // the line gave no year) is the year the meter was installed.
    const long long installed = sql::columnInteger(row, 31, 0);
    if (sqlite3_column_type(row, 31) != SQLITE_NULL && installed != sql::columnInteger(row, 32, installed))
        m.setMeterInstallationYear(static_cast<long>(installed));
}

UnloadMeter unloadMeter(sqlite3_stmt* row, const std::wstring& serial) {
    UnloadMeter meter;
    meter.meterId = sql::columnInteger(row, 24, -1);
    meter.linkId = sql::columnInteger(row, 25, -1);
    meter.replacementId = sql::columnInteger(row, 26, -1);
    if (sqlite3_column_type(row, 27) != SQLITE_NULL)
        meter.positionId = sql::columnInteger(row, 27, -1);
    meter.serial = serial;
    meter.modelReference = sql::columnText(row, 28);
    if (sqlite3_column_type(row, 29) != SQLITE_NULL)
        meter.unit = sql::columnReal(row, 29, -1.0);
    meter.indexMax = sql::columnText(row, 30);
    return meter;
}

} // namespace

MeterSubscriberLines::Batch MeterSubscriberLines::load(long long roundId, int defaultWheels, long long stamp,
                                                       const std::vector<MeterLines>& meters,
                                                       const std::vector<std::optional<long long>>& positionIds,
                                                       LoadLookUps& lookUps) {
    Batch batch;
    if (meters.empty())
        return batch;
    batch.firstPlace = insertPlaces(roundId, stamp, meters, lookUps);
    batch.firstMeter = insertMeters(defaultWheels, meters, positionIds, lookUps);
    batch.firstLink = insertLinks(meters, stamp, batch.firstPlace, batch.firstMeter);
    insertReadings(meters, batch.firstLink, lookUps);
    return batch;
}

long long MeterSubscriberLines::insertPlaces(long long roundId, long long stamp, const std::vector<MeterLines>& meters,
                                             LoadLookUps& lookUps) {
    for (std::size_t i = 0; i < meters.size(); ++i)
        m_addresses.integer(0);
    const long long firstAddress = insertRows(m_addresses, "adding an address");
    for (std::size_t i = 0; i < meters.size(); ++i) {
        const MeterSubscriberQuarnModel& m = meters[i].meter;
        const std::wstring placeTag = m.getSubscriberMarkingCode();
        m_places.integer(roundId).integer(at(firstAddress, i));
        if (placeTag.empty())
            m_places.null();
        else
            m_places.integer(lookUps.placeTagId(placeTag));
        m_places.integer(m.getSubscriberCardOrder()).text(m.getSubscriberInformation());
    }
    const long long firstPlace = insertRows(m_places, "adding a collect point");
    for (std::size_t i = 0; i < meters.size(); ++i)
        m_subscribers.integer(at(firstAddress, i)).text(meters[i].meter.getSubscriberInformation());
    const long long firstSubscriber = insertRows(m_subscribers, "adding a subscriber");
    for (std::size_t i = 0; i < meters.size(); ++i)
        m_subscriberLinks.integer(at(firstSubscriber, i)).integer(at(firstPlace, i)).integer(stamp);
    insertRows(m_subscriberLinks, "linking a subscriber");
    return firstPlace;
}

long long MeterSubscriberLines::insertMeters(int defaultWheels, const std::vector<MeterLines>& meters,
                                             const std::vector<std::optional<long long>>& positionIds,
                                             LoadLookUps& lookUps) {
    for (std::size_t i = 0; i < meters.size(); ++i) {
        const MeterSubscriberQuarnModel& m = meters[i].meter;
        const int wheels = m.getMeterWheels() >= 0 ? m.getMeterWheels() : (defaultWheels >= 0 ? defaultWheels : 0);
        MeterModelDetails details;
        const long long modelId =
            lookUps.meterModelId(wheels, m.getMeterFluidType(), MeterModelDetails::of(meters[i], details));
        const std::wstring meterTag = m.getMeterMarkingCode();
        const long long meterTagId = meterTag.empty() ? -1 : lookUps.meterTagId(meterTag).value_or(-1);
        m_meters.integer(modelId)
            .integer(meterTagId)
            .text(m.getMeterSerialNumber())
            .textOrNull(m.getMeterCorrectedSerialNumber())
            .integerOrNull(m.getMeterCorrectedWheels())
            .text(m.getMeterInformation())
            .textOrNull(meterTag)
            .textOrNull(m.getMeterMessage());
        if (m.getMeterLastUpdateDate() > 0)
            m_meters.integer(m.getMeterLastUpdateDate());
        else
            m_meters.null();
        if (positionIds[i])
            m_meters.integer(*positionIds[i]);
        else
            m_meters.null();
    }
    return insertRows(m_meters, "adding a meter");
}

long long MeterSubscriberLines::insertLinks(const std::vector<MeterLines>& meters, long long stamp,
                                            long long firstPlace, long long firstMeter) {
    for (std::size_t i = 0; i < meters.size(); ++i) {
        const MeterSubscriberQuarnModel& m = meters[i].meter;
        const long installation = m.getMeterInstallationYear();
        const double minimum = m.getMeterMinEstimatedConsumption();
        const double maximum = m.getMeterMaxEstimatedConsumption();
        // Such a value never made a statement that ran.
        if (!std::isfinite(minimum) || !std::isfinite(maximum))
            updateFailed("linking a meter");
        m_meterLinks.integer(at(firstPlace, i))
            .integer(at(firstMeter, i))
            .integer(installation == MeterSubscriberQuarnModel::YEAR_UNSET ? stamp : installation)
            .text(decimalText(minimum))
            .text(decimalText(maximum))
            .integer(m.getMeterAuthorizedChange() ? 1 : 0);
    }
    return insertRows(m_meterLinks, "linking a meter");
}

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
            .integer(lookUps.statusId(charText(QF::toChar(m.getMeterReadingStatus()))).value_or(1))
            .integer(lookUps.methodId(charText(QF::toChar(m.getMeterReadingMethod()))).value_or(1))
            .integer(reader.empty() ? 1 : lookUps.userId(reader))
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
            m_history.integer(at(firstLink, i));
            if (type.empty())
                m_history.null();
            else
                m_history.integer(lookUps.readingTypeId(type));
            m_history.integer(date).integer(date).integer(consumption);
        }
    }
    insertRows(m_history, "adding the reading history");
}

void MeterSubscriberLines::unload(long long roundId, UnloadOutput& out,
                                  const std::function<void(const UnloadMeter&)>& after) {
    m_roundHasHistory = m_hasHistory.integer(1, roundId).firstInteger().value_or(0) != 0;
    const bool ok = m_meterLines.integer(1, roundId).rows([&](sqlite3_stmt* row) {
        MeterSubscriberQuarnModel m;
        fillMeterLine(m, row);
        const long long linkId = sql::columnInteger(row, 25, -1);
        fillHistory(m, linkId, out);
        const QuarnLine::quarnLine_t line = m.toQuarnLine();
        if (!m.getBuildErrors().empty())
            throw ModuleQuarn::Exception("Cannot write meter " + StringUtils::to_string(m.getMeterSerialNumber()) +
                                         " of round " + StringUtils::to_string(out.roundCode()) + ": " +
                                         describe(m.getBuildErrors()));
        out.putWhole(line);
        after(unloadMeter(row, m.getMeterSerialNumber()));
    });
    if (!ok)
        throw ModuleQuarn::Exception("Cannot read the meters of round " + StringUtils::to_string(out.roundCode()) +
                                     ".");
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
