#include "MeterChangeLines.h"

#include "LoadWrites.h"

#include <MeterChangeQuarnModel.h>
#include <StringUtils.h>

namespace engine {

namespace sql = engine_sql;

void MeterChangeLines::load(const MeterLines& meter, long long meterId, long long link, LoadLookUps& lookUps) {
    // Each change ends the installation before it and points it at the new one.
    const MeterSubscriberQuarnModel& m = meter.meter;
    int wheels = m.getMeterWheels();
    long long current = link;
    long long oldMeter = meterId;
    for (const MeterChangeQuarnModel& change : meter.changes) {
        if (change.getNewMeterWheelsNumber() >= 0)
            wheels = change.getNewMeterWheelsNumber();
        const long long model = lookUps.meterModelId(wheels >= 0 ? wheels : 0, m.getMeterFluidType(), nullptr);
        const long long newMeter =
            insertRow(m_newMeter.integer(1, model).text(2, change.getNewMeterSerialNumber()), "changing a meter");
        const long date = change.getNewMeterInstallationDate();
        exec(m_unmounted.integer(1, oldMeter).integer(2, date), "changing a meter");
        const long long newLink =
            insertRow(m_newLink.integer(1, current).integer(2, newMeter).integer(3, date), "changing a meter");
        exec(m_endLink.integer(1, current).integer(2, date).integer(3, newLink), "changing a meter");
        exec(m_firstIndex.integer(1, newLink).integer(2, date).integer(3, change.getNewMeterIndex()),
             "changing a meter");
        current = newLink;
        oldMeter = newMeter;
    }
}

void MeterChangeLines::unload(const UnloadMeter& meter, UnloadOutput& out) {
    if (meter.replacementId <= 0)
        return;
    std::wstring oldSerial = meter.serial;
    long long next = meter.replacementId;
    // A chain of replacements is short; the bound guards against a loop.
    for (int step = 0; next > 0 && step < 100; ++step) {
        MeterChangeQuarnModel change;
        long long following = -1;
        bool found = false;
        out.check(m_changeOf.integer(1, next).rows([&](sqlite3_stmt* row) {
            found = true;
            change.setNewMeterInstallationDate(static_cast<long>(sql::columnInteger(row, 0, 0)));
            following = sql::columnInteger(row, 1, -1);
            change.setNewMeterSerialNumber(sql::columnText(row, 2));
            change.setNewMeterWheelsNumber(static_cast<int>(sql::columnInteger(row, 3, -1)));
            change.setNewMeterIndex(sql::columnInteger(row, 4, 0));
        }),
                  "meter changes");
        if (!found)
            break;
        change.setOldMeterSerialNumber(oldSerial);
        oldSerial = change.getNewMeterSerialNumber();
        out.put(change, "the meter change of meter " + StringUtils::to_string(meter.serial));
        next = following;
    }
}

} // namespace engine
