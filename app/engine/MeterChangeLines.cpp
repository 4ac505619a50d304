#include "MeterChangeLines.h"

#include "EngineText.h"
#include "LineDates.h"
#include "LoadWrites.h"
#include "UnloadLine.h"

#include <MeterChangeQuarnModel.h>
#include <StringUtils.h>

#include <ctime>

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
        // A radio line naming the new meter describes its model.
        MeterModelDetails details;
        const long long model = lookUps.meterModelId(wheels >= 0 ? wheels : 0, m.getMeterFluidType(),
                                                     MeterModelDetails::of(meter, serial, details));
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

// Every field of a change line is mandatory: a value the line cannot hold goes out
// in the least surprising form the line accepts, named with the value it stands for.
void MeterChangeLines::unload(const std::vector<UnloadMeter>& meters, UnloadOutput& out) {
    const std::string what = "the meter change of meter " + shownSerial(meters.front().serial);
    for (std::size_t k = 1; k < meters.size(); ++k) {
        const UnloadMeter& meter = meters[k];
        const std::string which = what + " to meter " + shownSerial(meter.serial);
        UnloadLine<MeterChangeQuarnModel> change(out, which);
        change.text(2, meters[k - 1].serial);
        change.text(14, meter.serial);
        // The wheels of the meter it replaced, else the fewest the line writes.
        int wheels = meter.wheels;
        if (!UnloadOutput::fits(wheels, 2, 4)) {
            const bool replaced = UnloadOutput::fits(meters[k - 1].wheels, 2, 4);
            wheels = replaced ? meters[k - 1].wheels : 4;
            out.warnValue(which, "new wheels", std::to_string(meter.wheels),
                          "is not 4 to 99, which the line takes: written as " + std::to_string(wheels) +
                              (replaced ? ", the wheels of the meter it replaced" : ""));
        }
        change.integer(26, wheels);
        long long index = meter.index;
        if (!meter.indexRecorded) {
            // The office cannot tell the 0 the line needs from a 0 read off the meter.
            out.warn(
                which +
                ": the new index was never recorded (no office's index, no reading of the new meter at the change): "
                "written as 0, the form the line cannot be without.");
            index = 0;
        } else if (!UnloadOutput::fits(index, 10)) {
            out.warnValue(which, "new index", std::to_string(index),
                          "is not 0 to 9999999999, which the line takes: written as 0");
            index = 0;
        }
        change.integer(28, index);
        // The day it was fitted, else the day the meter it replaced was taken off, else today.
        long long installed = meter.installed;
        if (!UnloadOutput::dateFits(installed, line_dates::kDate)) {
            const bool ended = UnloadOutput::dateFits(meter.replacedEnd, line_dates::kDate);
            installed = ended ? meter.replacedEnd : static_cast<long long>(std::time(nullptr));
            out.warnValue(which, "installation date", timeText(meter.installed),
                          std::string("has no date the line can hold: written as ") +
                              (ended ? "the day the meter it replaced was taken off, " : "the day of the unload, ") +
                              timeText(installed));
        }
        change.date(38, installed);
        out.put(change);
    }
}

} // namespace engine
