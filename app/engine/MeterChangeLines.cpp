#include "MeterChangeLines.h"

#include "LoadWrites.h"

#include <MeterChangeQuarnModel.h>
#include <StringUtils.h>

namespace engine {

void MeterChangeLines::load(const MeterLines& meter, long long placeId, const PositionLines::Positions& positions,
                            LoadLookUps& lookUps, MeterRows& rows) {
    // Each change ends the installation before it and points it at the new one.
    const MeterSubscriberQuarnModel& m = meter.meter;
    int wheels = m.getMeterWheels();
    for (const MeterChangeQuarnModel& change : meter.changes) {
        const MeterRows::Meter old = rows.meters.back();
        if (change.getNewMeterWheelsNumber() >= 0)
            wheels = change.getNewMeterWheelsNumber();
        const std::wstring serial = change.getNewMeterSerialNumber();
        const long long model = lookUps.meterModelId(wheels >= 0 ? wheels : 0, m.getMeterFluidType(), nullptr);
        const long long newMeter = insertRow(
            m_newMeter.integer(1, model).integer(2, PositionLines::positionOf(positions, serial)).text(3, serial),
            "changing a meter");
        const long date = change.getNewMeterInstallationDate();
        exec(m_unmounted.integer(1, old.meterId).integer(2, date), "changing a meter");
        const long long newLink =
            insertRow(m_newLink.integer(1, placeId).integer(2, newMeter).integer(3, date), "changing a meter");
        exec(m_endLink.integer(1, old.linkId).integer(2, date).integer(3, newLink), "changing a meter");
        exec(m_firstIndex.integer(1, newLink).integer(2, date).integer(3, change.getNewMeterIndex()),
             "changing a meter");
        rows.meters.push_back({serial, newMeter, newLink});
    }
}

void MeterChangeLines::unload(const std::vector<UnloadMeter>& meters, UnloadOutput& out) {
    for (std::size_t k = 1; k < meters.size(); ++k) {
        MeterChangeQuarnModel change;
        change.setOldMeterSerialNumber(meters[k - 1].serial);
        change.setNewMeterSerialNumber(meters[k].serial);
        change.setNewMeterWheelsNumber(meters[k].wheels);
        change.setNewMeterIndex(meters[k].index);
        change.setNewMeterInstallationDate(static_cast<long>(meters[k].installed));
        out.put(change, "the meter change of meter " + StringUtils::to_string(meters.front().serial));
    }
}

} // namespace engine
