#include "RadioLines.h"

#include "EngineText.h"
#include "HandheldReading.h"
#include "LineDates.h"
#include "LoadWrites.h"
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

bool isNull(sqlite3_stmt* row, int column) {
    return sqlite3_column_type(row, column) == SQLITE_NULL;
}

// A reading that is not a finite number has no text a column could keep.
std::string finiteDecimalText(double value) {
    if (!std::isfinite(value))
        updateFailed("adding a radio reading");
    return decimalText(value);
}

unsigned int alarmWord(const AMRQuarnModel& radio, bool previous) {
    unsigned int word = 0;
    for (int bit = 0; bit < 12; ++bit) {
        const accessors::AlarmFlag& flag = accessors::alarmFlags[bit];
        if ((radio.*(previous ? flag.previous : flag.current))())
            word |= 1u << bit;
    }
    return word;
}

unsigned int extendedWord(const ExtendedAMRQuarnModel& reading) {
    const bool flags[] = {reading.getFraudAlarm(),  reading.getLeakAlarm(),         reading.getBackflowAlarm(),
                          reading.getBattryAlarm(), reading.getModuleDefectAlarm(), reading.getClockFaultAlarm()};
    unsigned int word = 0;
    for (int bit = 0; bit < 6; ++bit)
        if (flags[bit])
            word |= 1u << bit;
    return word;
}

} // namespace

long long RadioLines::radioModel(const std::wstring& reference, long long indexLimit) {
    const auto key = std::make_pair(reference, indexLimit);
    const auto known = m_radioModels.find(key);
    if (known != m_radioModels.end())
        return known->second;
    m_radioModel.text(1, reference).integerOrNull(2, indexLimit);
    std::optional<long long> id = m_radioModel.firstInteger();
    if (!id)
        id = insertRow(m_newRadioModel.text(1, reference).integerOrNull(2, indexLimit), "adding a radio model");
    m_radioModels.emplace(key, *id);
    return *id;
}

long long RadioLines::alarmKind() {
    // The kind that holds the raw alarm digit of a history slot (fixed key 106 of the schema).
    if (!m_alarmKind)
        m_alarmKind = m_alarmKindQuery.firstInteger().value_or(106);
    return *m_alarmKind;
}

long long RadioLines::statusKind() {
    // The kind that holds a module's raw status value (fixed key 107 of the schema).
    if (!m_statusKind)
        m_statusKind = m_statusKindQuery.firstInteger().value_or(107);
    return *m_statusKind;
}

long long RadioLines::remoteMethod() {
    if (!m_remoteMethod)
        m_remoteMethod = m_remoteMethodQuery.firstInteger().value_or(6);
    return *m_remoteMethod;
}

void RadioLines::loadRadioSerials() {
    if (m_radioSerials)
        return;
    m_radioSerials.emplace();
    // A module the handheld knows already (from stock or an earlier round) keeps its row.
    if (!m_radioSerialsQuery.rows([this](sqlite3_stmt* row) {
            m_radioSerials->emplace(sql::columnText(row, 1), sql::columnInteger(row, 0, -1));
        }))
        updateFailed("reading the radio modules");
}

// The module's row id, or -2 - k for the k-th module this batch adds.
long long RadioLines::radioId(Batch& batch, const std::wstring& serial, long long model, const std::wstring& internal,
                              const std::wstring& key, int tries, long lastTry, bool update) {
    const auto known = m_radioSerials->find(serial);
    if (known != m_radioSerials->end()) {
        if (update && known->second >= 0) {
            m_updateRadio.integer(1, known->second).integer(2, model).text(3, internal).text(4, key);
            m_updateRadio.integer(5, tries);
            if (lastTry > 0)
                m_updateRadio.integer(6, lastTry);
            else
                m_updateRadio.null(6);
            exec(m_updateRadio, "updating a radio module");
        }
        return known->second;
    }
    const auto pending = batch.pendingRadios.find(serial);
    if (pending != batch.pendingRadios.end())
        return -2 - static_cast<long long>(pending->second);
    m_radios.integer(model).text(serial).text(internal).text(key).integer(tries);
    if (lastTry > 0)
        m_radios.integer(lastTry);
    else
        m_radios.null();
    batch.pendingRadios.emplace(serial, batch.pendingSerials.size());
    batch.pendingSerials.push_back(serial);
    return -2 - static_cast<long long>(batch.pendingSerials.size() - 1);
}

void RadioLines::load(const std::vector<MeterLines>& meters, const std::vector<MeterRows>& rows, LoadReport& report) {
    Batch batch;
    batch.extendedFitting.resize(meters.size());
    gatherFittings(meters, rows, batch, report);
    if (batch.fittings.empty())
        return;
    insertModules(batch);
    insertFittings(batch);
    // The previous and current reading of each radio line, then each extended
    // reading; the history slots of the extended readings after them.
    std::size_t reads = gatherRadioReads(batch, report);
    reads = gatherExtendedReads(meters, rows, reads, batch, report);
    if (reads == 0)
        return;
    const long long firstRead = insertRows(m_radioReads, "adding a radio reading");
    insertAlarms(firstRead, batch);
    insertSlots(meters, rows, firstRead, batch);
}

void RadioLines::gatherFittings(const std::vector<MeterLines>& meters, const std::vector<MeterRows>& rows, Batch& batch,
                                LoadReport& report) {
    bool any = false;
    for (const MeterLines& m : meters)
        any = any || !m.radios.empty() || !m.extendedReadings.empty();
    if (!any)
        return;
    loadRadioSerials();
    for (std::size_t i = 0; i < meters.size(); ++i) {
        for (const AMRQuarnModel& r : meters[i].radios) {
            const long long model = radioModel(r.getReferance(), r.getMaxIndex());
            const bool failed = r.getReadFailCount() >= 1 && r.getLastReadFailDate() >= 1;
            batch.fittings.push_back(
                {&rows[i].of(r.getMeterSerialNumber()), &r, nullptr,
                 radioId(batch, r.getSerialNumber(), model, r.getInternalSerialNumber(), r.getData(),
                         failed ? r.getReadFailCount() : 0, failed ? r.getLastReadFailDate() : 0, true)});
            // Whether a module is external has no column.
            if (r.getQuarnLine().line[455] != L' ' && r.getQuarnLine().line[455] != L'\0')
                report.drop("radio module external flags");
        }
        gatherExtendedFittings(meters[i], rows[i], i, batch);
    }
}

// An extended reading is of the module a radio line of its meter fits, else of a
// module an extended reading before it fitted, else it fits its module itself (with
// nothing the line does not give: no internal serial, no key).
void RadioLines::gatherExtendedFittings(const MeterLines& meter, const MeterRows& rows, std::size_t i, Batch& batch) {
    std::vector<Fitting>& fittings = batch.fittings;
    for (const ExtendedAMRQuarnModel& e : meter.extendedReadings) {
        const MeterRows::Meter* owner = &rows.of(e.getMeterSerialNumber());
        std::size_t found = fittings.size();
        for (std::size_t f = 0; f < fittings.size(); ++f)
            if (fittings[f].meter == owner && fittings[f].radio &&
                fittings[f].radio->getSerialNumber() == e.getAmrSerialNumber())
                found = f;
        if (found == fittings.size())
            for (std::size_t f = 0; f < fittings.size(); ++f)
                if (fittings[f].meter == owner && !fittings[f].radio &&
                    fittings[f].extended->getAmrSerialNumber() == e.getAmrSerialNumber())
                    found = f;
        if (found == fittings.size()) {
            const long long model = radioModel(e.getAmrReference(), -1);
            fittings.push_back(
                {owner, nullptr, &e, radioId(batch, e.getAmrSerialNumber(), model, L"", L"", 0, 0, false)});
        }
        batch.extendedFitting[i].push_back(found);
    }
}

void RadioLines::insertModules(Batch& batch) {
    if (batch.pendingSerials.empty())
        return;
    const long long first = insertRows(m_radios, "adding a radio module");
    for (std::size_t k = 0; k < batch.pendingSerials.size(); ++k)
        (*m_radioSerials)[batch.pendingSerials[k]] = at(first, k);
    for (Fitting& f : batch.fittings)
        if (f.radioId <= -2)
            f.radioId = first + (-2 - f.radioId);
}

// A fitting that only an extended reading gives starts at 0 (no date known).
void RadioLines::insertFittings(Batch& batch) {
    for (const Fitting& f : batch.fittings) {
        m_fittings.integer(f.meter->meterId).integer(f.radioId);
        if (f.radio)
            m_fittings.integer(f.radio->getInstallationDate()).integerOrNull(f.radio->getSensorPort());
        else
            m_fittings.integer(0).integerOrNull(f.extended->getAmrSensorPort());
    }
    const long long first = insertRows(m_fittings, "fitting a radio module");
    batch.fittingIds.resize(batch.fittings.size());
    for (std::size_t k = 0; k < batch.fittings.size(); ++k)
        batch.fittingIds[k] = at(first, k);
}

std::size_t RadioLines::gatherRadioReads(Batch& batch, LoadReport& report) {
    std::size_t reads = 0;
    for (std::size_t f = 0; f < batch.fittings.size(); ++f) {
        const AMRQuarnModel* r = batch.fittings[f].radio;
        if (!r)
            continue;
        const long long link = batch.fittings[f].meter->linkId;
        if (r->getPreviousReadingDate() != -1)
            gatherRadioRead(link, batch.fittingIds[f], *r, true, reads, batch, report);
        if (r->getCurrentReadingDate() > 0)
            gatherRadioRead(link, batch.fittingIds[f], *r, false, reads, batch, report);
        if (r->getPulseWeight() > 0.0 || !r->getPulseWeightStr().empty())
            report.drop("radio module pulse weights");
    }
    return reads;
}

void RadioLines::gatherRadioRead(long long link, long long fitting, const AMRQuarnModel& radio, bool previous,
                                 std::size_t& reads, Batch& batch, LoadReport& report) {
    const long date = previous ? radio.getPreviousReadingDate() : radio.getCurrentReadingDate();
    const double meterIndex = previous ? radio.getPreviousMeterIndex() : radio.getCurrentMeterIndex();
    m_radioReads.integer(link).integer(-1).integer(fitting).integer(-1).integer(date).integer(date);
    if (meterIndex > -1.0)
        m_radioReads.text(finiteDecimalText(meterIndex));
    else
        m_radioReads.null();
    m_radioReads.integerOrNull(previous ? radio.getPreviousAmrIndex() : radio.getCurrentAmrIndex())
        .null()
        .integer(previous ? 1 : 0);
    m_alarmKinds.forEachSetFlag(alarmWord(radio, previous), &AlarmFlagKind::radioBit, [&](long long kind) {
        batch.alarms.push_back({reads, date, kind, std::nullopt});
    });
    // A status that is a number (written without leading zero) is the module's raw
    // status value; another text has no column.
    std::wstring status = previous ? radio.getPreviousAmrStatus() : radio.getCurrentAmrStatus();
    long long value = 0;
    if (!status.empty()) {
        if (StrConv::is_number(status) && (status.size() == 1 || status[0] != L'0') && status.size() < 19 &&
            StrConv::toLongLong(status, value))
            batch.alarms.push_back({reads, date, statusKind(), value});
        else
            report.drop("radio module statuses that are not a number");
    }
    ++reads;
}

std::size_t RadioLines::gatherExtendedReads(const std::vector<MeterLines>& meters, const std::vector<MeterRows>& rows,
                                            std::size_t reads, Batch& batch, LoadReport& report) {
    for (std::size_t i = 0; i < meters.size(); ++i) {
        for (std::size_t e = 0; e < meters[i].extendedReadings.size(); ++e) {
            const ExtendedAMRQuarnModel& x = meters[i].extendedReadings[e];
            m_radioReads.integer(rows[i].of(x.getMeterSerialNumber()).linkId)
                .integer(remoteMethod())
                .integer(batch.fittingIds[batch.extendedFitting[i][e]])
                .integer(-1);
            m_radioReads.integer(x.getReadingDate())
                .integer(x.getReadingDate())
                .text(finiteDecimalText(x.getMeterIndex()));
            m_radioReads.null().text(finiteDecimalText(x.getBackflowIndex())).integer(0);
            m_alarmKinds.forEachSetFlag(extendedWord(x), &AlarmFlagKind::extendedBit, [&](long long kind) {
                batch.alarms.push_back({reads, x.getReadingDate(), kind, std::nullopt});
            });
            if (!x.getReservedAlarm().empty())
                report.drop("reserved alarms of extended radio readings");
            batch.extendedReads.push_back(reads);
            ++reads;
        }
    }
    return reads;
}

void RadioLines::insertAlarms(long long firstRead, Batch& batch) {
    for (const Alarm& a : batch.alarms) {
        m_alarms.integer(a.kind).integer(at(firstRead, a.read)).integer(a.date);
        if (a.value)
            m_alarms.integer(*a.value);
        else
            m_alarms.null();
    }
    if (!batch.alarms.empty())
        insertRows(m_alarms, "adding a radio alarm");
    batch.alarms.clear();
}

// The history slots, each a reading under its extended reading, its digit the raw
// alarm value of that reading.
void RadioLines::insertSlots(const std::vector<MeterLines>& meters, const std::vector<MeterRows>& rows,
                             long long firstRead, Batch& batch) {
    std::size_t slots = 0;
    for (std::size_t i = 0, p = 0; i < meters.size(); ++i) {
        for (std::size_t e = 0; e < meters[i].extendedReadings.size(); ++e, ++p) {
            const ExtendedAMRQuarnModel& x = meters[i].extendedReadings[e];
            const long long link = rows[i].of(x.getMeterSerialNumber()).linkId;
            const long long parent = at(firstRead, batch.extendedReads[p]);
            const long long fitting = batch.fittingIds[batch.extendedFitting[i][e]];
            for (const accessors::ExtendedSlot& s : accessors::extendedSlots) {
                const long date = (x.*s.dateTime)();
                const double index = (x.*s.index)();
                if (date <= 0 || index <= -1.0)
                    continue;
                m_radioReads.integer(link).integer(remoteMethod()).integer(fitting).integer(parent);
                m_radioReads.integer(date).integer(date).text(finiteDecimalText(index)).null().null().integer(0);
                const QF::AmrAlarms digit = (x.*s.alarms)();
                if (digit != QF::AmrAlarms::NotSet)
                    batch.alarms.push_back(
                        {slots, date, alarmKind(), static_cast<long long>(QF::toChar(digit) - L'0')});
                ++slots;
            }
        }
    }
    if (slots == 0)
        return;
    insertAlarms(insertRows(m_radioReads, "adding a radio reading"), batch);
}

void RadioLines::startRound(long long roundId, ReadingAlarms& alarms, TakeOffsWithoutFitting& takeOffs) {
    m_readingAlarms = &alarms;
    m_takeOffs = &takeOffs;
    m_roundHasRadios = m_hasRadios.integer(1, roundId).firstInteger().value_or(0) != 0;
    m_withoutLine.clear();
}

RadioLines::Module RadioLines::moduleOf(sqlite3_stmt* row) {
    Module m;
    m.fitting = sql::columnInteger(row, 0, -1);
    m.installed = sql::columnInteger(row, 1, 0);
    if (!isNull(row, 2))
        m.port = sql::columnInteger(row, 2, -1);
    m.serial = sql::columnText(row, 3);
    m.internalSerial = sql::columnText(row, 4);
    m.data = sql::columnText(row, 5);
    m.tries = sql::columnInteger(row, 6, 0);
    m.lastTry = sql::columnInteger(row, 7, 0);
    m.reference = sql::columnText(row, 8);
    if (!isNull(row, 9))
        m.maxIndex = sql::columnInteger(row, 9, -1);
    m.ended = sql::columnInteger(row, 10, 0);
    m.module = sql::columnInteger(row, 11, -1);
    return m;
}

// A module's line needs its serial and its sensor port (0 to 99): the line is given
// every value all the same, and without them it is not written, its values named
// whole (UnloadOutput::put).
void RadioLines::fitModule(const Module& m, const UnloadMeter& meter, UnloadLine<AMRQuarnModel>& r, UnloadOutput& out) {
    // A fitting without date (one the handheld described) goes out without one.
    r.date(2, m.installed);
    r.text(10, meter.modelReference);
    r.text(26, meter.serial);
    if (m.port)
        r.integer(38, *m.port);
    // The meter's largest index is a text of the handheld's: read whole, all ten digits.
    if (!meter.indexMax.empty()) {
        std::wstring indexText = meter.indexMax;
        long long indexMax = -1;
        if (StrConv::is_number(indexText) && StrConv::toLongLong(indexText, indexMax))
            r.integer(40, indexMax);
        else
            out.warnValue(r.what(), "meter maximum index", quoted(meter.indexMax), "is not a number: left blank");
    }
    if (meter.unit && *meter.unit != -1.0)
        r.decimal(50, *meter.unit);
    r.text(56, m.reference);
    r.text(72, m.serial);
    r.text(88, m.internalSerial);
    r.text(104, m.data);
    if (m.maxIndex && *m.maxIndex != -1)
        r.integer(242, *m.maxIndex);
    // The line carries the failed reads as a count of 1 to 99 beside the last one's
    // date and time, or not at all: 0 and no date is none.
    if (m.tries != 0 || m.lastTry != 0) {
        if (UnloadOutput::fits(m.tries, 2, 1) && UnloadOutput::dateFits(m.lastTry, line_dates::kDateTime)) {
            r.integer(469, m.tries);
            r.date(457, m.lastTry);
        } else {
            out.warn(r.what() + ": its " + std::to_string(m.tries) + " failed reads, the last on " +
                     timeText(m.lastTry) +
                     ", do not fit the line's columns (a count of 1 to 99 and a date and time): not written.");
        }
    }
}

// A fitting that an extended reading alone gave (no date, internal serial, data,
// reading or failed read of its own) is described by that reading's line.
bool RadioLines::describedByExtended(const Module& m, const UnloadLine<AMRQuarnModel>& r) {
    for (int column : {2, 88, 104, 252, 354, 457})
        if (r.has(column))
            return false;
    return m_hasExtended.integer(1, m.fitting).integer(2, remoteMethod()).firstInteger().value_or(0) != 0;
}

void RadioLines::unloadRadios(const UnloadMeter& meter, UnloadOutput& out) {
    m_lineReading = meter.lineReading;
    m_meterId = meter.meterId;
    std::vector<Module> modules;
    if (m_roundHasRadios)
        out.check(
            m_radiosOf.integer(1, meter.meterId).rows([&](sqlite3_stmt* row) { modules.push_back(moduleOf(row)); }),
            "radio modules");
    // A meter's model is described on its modules' lines: one without module has none
    // to carry what the reader gave it (a load gives it none).
    if (modules.empty()) {
        const std::string what = "meter " + shownSerial(meter.serial);
        const std::string why = " (only a radio module's line carries it, and the meter has none)";
        if (!meter.modelReference.empty())
            out.uncarried(what, "MMD_model", quoted(meter.modelReference), why);
        if (meter.unit)
            out.uncarried(what, "MMD_unit", decimalText(*meter.unit), why);
        if (!meter.indexMax.empty())
            out.uncarried(what, "MMD_index_max", quoted(meter.indexMax), why);
        return;
    }
    const std::string what = "the radio module of meter " + shownSerial(meter.serial);
    for (const Module& m : modules) {
        // A module taken off has no line; it, what its line held and the readings
        // taken through it are named.
        if (m.ended > 0) {
            warnTakenOff(m, meter, what, out);
            continue;
        }
        warnTakenOffElsewhere(m, what, out);
        // Every Warn of the line, and of a reading through its module, names the module
        // with its meter.
        UnloadLine<AMRQuarnModel> r(out, what + ", module " + quoted(m.serial));
        fitModule(m, meter, r, out);
        readPrevious(r, m.fitting, out);
        readCurrent(r, m.fitting, out);
        // No radio line is written for what an extended reading's line describes.
        if (describedByExtended(m, r))
            continue;
        if (out.put(r)) {
            if (m_readIsHandheld && m_readId != meter.lineChosen)
                warnMeterLineValues(m, meter, what, out);
            if (m_readIsHandheld && m_readStatuses > 1)
                warnOtherStatuses(m, what, out);
            continue;
        }
        // Not written: the reading it held is named whole, and its module's extended
        // readings go with it.
        m_withoutLine.insert(m.fitting);
        if (m_readIsHandheld)
            warnReads(m.fitting, r.what(), "its module has no radio line", out, m_readId, true);
    }
}

std::string RadioLines::heldText(const Module& m, const UnloadMeter& meter, UnloadOutput& out) {
    std::string held =
        "installation date " + (m.installed != 0 ? timeText(m.installed) : std::string("none")) + ", sensor port " +
        (m.port ? std::to_string(*m.port) : std::string("none")) + ", module reference " + quoted(m.reference) +
        ", module internal serial number " + quoted(m.internalSerial) + ", module data " + quoted(m.data) +
        ", maximum index " + (m.maxIndex ? std::to_string(*m.maxIndex) : std::string("none")) + ", failed read count " +
        std::to_string(m.tries) + ", last failed read " + (m.lastTry != 0 ? timeText(m.lastTry) : std::string("none")) +
        ", meter reference " + quoted(meter.modelReference) + ", meter maximum index " + quoted(meter.indexMax) +
        ", meter unit " + (meter.unit ? decimalText(*meter.unit) : std::string("none"));
    out.check(m_previousRadioRead.integer(1, m.fitting).integer(2, statusKind()).rows([&](sqlite3_stmt* row) {
        held += ", previous reading of " + timeText(sql::columnInteger(row, 1, 0)) + " (meter index " +
                UnloadOutput::shownValue(row, 2) + ", module index " + UnloadOutput::shownValue(row, 3) + ")";
    }),
              "radio readings");
    return held;
}

void RadioLines::warnTakenOff(const Module& m, const UnloadMeter& meter, const std::string& what, UnloadOutput& out) {
    const std::string module = what + ", module " + quoted(m.serial) + " taken off on " + timeText(m.ended);
    out.warn(module + ": no line can say so (a module taken off has no radio line); its line would have held " +
             heldText(m, meter, out) + ": not written.");
    warnReads(m.fitting, module, "a module taken off has no radio line", out);
}

// The application records one taking off per module: where the fitting it ended is no
// longer on the handheld, the fitting in place says nothing of it.
void RadioLines::warnTakenOffElsewhere(const Module& m, const std::string& what, UnloadOutput& out) {
    const TakeOffsWithoutFitting::TakeOff* takeOff = m_takeOffs ? m_takeOffs->of(m.module, out) : nullptr;
    if (!takeOff)
        return;
    out.warn(what + ", module " + quoted(m.serial) + ": taken off on " + timeText(takeOff->date) +
             " from a fitting no longer on the handheld: no line can say so (its radio line is that of the fitting "
             "in place).");
}

// A meter no line carries has no radio line either: each of its modules is named whole,
// in place or taken off, with its fitting.
void RadioLines::nameUnreached(const UnloadMeter& meter, const std::string& why, UnloadOutput& out) {
    if (!m_roundHasRadios)
        return;
    std::vector<Module> modules;
    out.check(m_radiosOf.integer(1, meter.meterId).rows([&](sqlite3_stmt* row) { modules.push_back(moduleOf(row)); }),
              "radio modules");
    const std::string what = "the radio module of meter " + shownSerial(meter.serial);
    for (const Module& m : modules) {
        if (m.ended <= 0)
            warnTakenOffElsewhere(m, what, out);
        out.warn(what + ", module " + quoted(m.serial) +
                 (m.ended > 0 ? " taken off on " + timeText(m.ended) : std::string()) + ": no line can say so (" + why +
                 "); its line would have held " + heldText(m, meter, out) + ": not written.");
    }
}

// The readings the handheld took through a fitting that no line carries.
void RadioLines::warnReads(long long fitting, const std::string& what, const std::string& why, UnloadOutput& out,
                           long long carried, bool only) {
    std::vector<HandheldReading> readings;
    out.check(m_readsOfFitting.integer(1, fitting).integer(3, m_meterId).rows([&](sqlite3_stmt* row) {
        readings.push_back(HandheldReading::of(row, 0));
    }),
              "radio readings");
    for (const HandheldReading& reading : readings)
        if ((reading.id == carried) == only)
            out.warn(what + ": its reading " + reading.described() + alarmsText(reading.id, out) +
                     notOnItsLine(reading.id, why));
}

std::string RadioLines::notOnItsLine(long long readId, const std::string& why) const {
    if (readId >= 0 && readId == m_lineReading)
        return " goes out on the meter line alone: its module index and alarms are not written (" + why + ").";
    return " is not written (" + why + ").";
}

// A raw value ("RAWStatus", "RAWAlarm") is the line's; off the line it is named.
std::string RadioLines::alarmsText(long long readId, UnloadOutput& out) {
    std::string kinds;
    for (const ReadingAlarms::Alarm& alarm : m_readingAlarms->of(readId, out))
        kinds += (kinds.empty() ? "" : ", ") + std::to_string(alarm.kind) + " " + quoted(alarm.name) +
                 (alarm.raw ? " (value " + alarm.rawValue + ")" : std::string());
    return kinds.empty() ? kinds : " with the alarms of kinds " + kinds;
}

void RadioLines::readPrevious(UnloadLine<AMRQuarnModel>& r, long long fitting, UnloadOutput& out) {
    out.check(m_previousRadioRead.integer(1, fitting).integer(2, statusKind()).rows([&](sqlite3_stmt* row) {
        const long long date = sql::columnInteger(row, 1, 0);
        if (!UnloadOutput::dateFits(date, line_dates::kDate)) {
            out.warn(r.what() + ": its previous reading of " + timeText(date) + " (meter index " +
                     UnloadOutput::shownValue(row, 2) + ", module index " + UnloadOutput::shownValue(row, 3) +
                     ") has no date the line can hold: not written.");
            return;
        }
        r.date(252, date);
        if (!isNull(row, 2))
            r.decimal(260, sql::columnReal(row, 2, -1.0), UnloadOutput::shownValue(row, 2));
        if (!isNull(row, 3))
            r.integer(276, sql::columnInteger(row, 3, -1));
        r.word(286, m_alarmKinds.wordOfHistoryRead(sql::columnInteger(row, 0, -1), &AlarmFlagKind::radioBit));
        if (!isNull(row, 4))
            r.text(290, std::to_wstring(sql::columnInteger(row, 4, 0)));
    }),
              "radio readings");
}

// The handheld's own reading of the module comes first; else the one the office
// sent. Its other readings have no place on the line and are named.
void RadioLines::readCurrent(UnloadLine<AMRQuarnModel>& r, long long fitting, UnloadOutput& out) {
    m_readIsHandheld = false;
    m_readStatuses = 0;
    bool current = false;
    bool handheld = true;
    bool carried = false;
    int rows = 0;
    std::string index;
    const auto take = [&](sqlite3_stmt* row) {
        if (rows++ > 0)
            return;
        current = true;
        m_readId = sql::columnInteger(row, 0, -1);
        const long long date = sql::columnInteger(row, 1, 0);
        const std::string described = handheld ? HandheldReading::of(row, 5).described()
                                               : "of " + timeText(date) + " (meter index " +
                                                     UnloadOutput::shownValue(row, 2) + ", module index " +
                                                     UnloadOutput::shownValue(row, 3) + ")";
        if (!UnloadOutput::dateFits(date, line_dates::kDate)) {
            // Its alarms go with it, their values among them: no other line carries them.
            out.warn(r.what() + ": its reading " + described + (handheld ? alarmsText(m_readId, out) : std::string()) +
                     (handheld && m_readId == m_lineReading
                          ? notOnItsLine(m_readId, "it has no date the radio line can hold")
                          : std::string(" has no date the line can hold: not written.")));
            return;
        }
        carried = true;
        m_readIsHandheld = handheld;
        if (handheld)
            m_read = HandheldReading::of(row, 5);
        r.date(354, date);
        index = UnloadOutput::shownValue(row, 2);
        if (!isNull(row, 2))
            r.decimal(362, sql::columnReal(row, 2, -1.0), UnloadOutput::shownValue(row, 2));
        if (!isNull(row, 3))
            r.integer(378, sql::columnInteger(row, 3, -1));
        r.word(388, handheld ? m_alarmKinds.wordOfCurrentRead(m_readId, &AlarmFlagKind::radioBit)
                             : m_alarmKinds.wordOfHistoryRead(m_readId, &AlarmFlagKind::radioBit));
        if (!isNull(row, 4))
            r.text(392, std::to_wstring(sql::columnInteger(row, 4, 0)));
        m_readDate = date;
        m_readIndex = index;
        m_readStatuses = handheld ? sql::columnInteger(row, 5 + HandheldReading::kColumnCount, 0) : 0;
    };
    out.check(m_handheldRadioRead.integer(1, fitting).integer(2, statusKind()).integer(3, m_meterId).rows(take),
              "radio readings");
    if (current) {
        if (carried)
            warnUncarriedAlarms(index, r.what(), out);
        if (rows > 1)
            warnReads(fitting, r.what(), "the line carries one reading of its module", out, m_readId);
        return;
    }
    handheld = false;
    out.check(m_currentRadioRead.integer(1, fitting).integer(2, statusKind()).rows(take), "radio readings");
}

// An alarm the handheld recorded on its reading whose kind sets no flag is named, as
// every value a line cannot carry is. A module status goes into its own field, where it
// holds a value (the others are named by warnOtherStatuses); one without a value has no
// field to go in.
void RadioLines::warnUncarriedAlarms(const std::string& index, const std::string& what, UnloadOutput& out) {
    std::string kinds;
    int valueless = 0;
    for (const ReadingAlarms::Alarm& alarm : m_readingAlarms->of(m_readId, out)) {
        if (alarm.kind == statusKind()) {
            valueless += alarm.raw ? 0 : 1;
            continue;
        }
        if (!m_alarmKinds.carried(alarm.kind))
            kinds += (kinds.empty() ? "" : ", ") + std::to_string(alarm.kind) + " \"" +
                     StringUtils::to_string(alarm.name) + "\"";
    }
    if (!kinds.empty())
        out.warn(what + ": the alarms of kinds " + kinds + " on its reading of index " + index +
                 " set no flag of the radio line: not written.");
    if (valueless > 0)
        out.warn(what + ": the " + (valueless > 1 ? std::to_string(valueless) + " alarms" : std::string("alarm")) +
                 " of kind " + std::to_string(statusKind()) + " \"RAWStatus\" on its reading of index " + index +
                 (valueless > 1 ? " hold" : " holds") + " no value for its radio line's module status: not written.");
}

// The line's module status is one value, the latest the application recorded on the
// reading: each other one is named whole, as every value no field carries is.
void RadioLines::warnOtherStatuses(const Module& module, const std::string& what, UnloadOutput& out) {
    std::vector<long long> values;
    out.check(m_statusesOfRead.integer(1, m_readId).integer(2, statusKind()).rows([&](sqlite3_stmt* row) {
        values.push_back(sql::columnInteger(row, 0, 0));
    }),
              "radio alarms");
    if (values.size() < 2)
        return;
    const std::string alarm = what + ", module " + quoted(module.serial) + ", alarm " + std::to_string(statusKind()) +
                              " \"RAWStatus\" on its reading of " + timeText(m_readDate) + " (index " + m_readIndex +
                              ")";
    const std::string why =
        " (its radio line's module status carries one value, the latest recorded: " + std::to_string(values.front()) +
        ")";
    for (std::size_t k = values.size() - 1; k > 0; --k)
        out.uncarried(alarm, "LRM_value", std::to_string(values[k]), why);
}

// A radio line holds a reading's date and indexes; its status, consumption, method and
// reader are the meter line's fields alone. Where the meter line carries another of
// the handheld's readings (or the meter line is another meter's, for a meter a change
// fitted), the reading is named whole, as every value no field carries is.
void RadioLines::warnMeterLineValues(const Module& module, const UnloadMeter& meter, const std::string& what,
                                     UnloadOutput& out) {
    const std::string why = meter.fittedByChange ? "the meter line is meter " + shownSerial(meter.lineSerial) + "'s"
                                                 : "its meter line carries another reading";
    out.warn(what + ", module " + quoted(module.serial) + ": its reading " + m_read.described() +
             " goes out on its radio line by its date and indexes; its status, consumption, method and reader have "
             "no field there (" +
             why + "), and are not written.");
}

// An extended reading the line cannot carry (no date and time it can hold, no module
// serial or sensor port), or whose module has no radio line, is not written: it is
// named whole, every slot of its history with it.
void RadioLines::unloadExtendedReadings(const UnloadMeter& meter, UnloadOutput& out) {
    if (!m_roundHasRadios)
        return;
    const std::string what = "the extended radio reading of meter " + shownSerial(meter.serial);
    struct Extended {
        long long id;
        long long date;
        std::optional<double> index;
        std::optional<double> backflow;
        std::string indexText, backflowText;
        std::wstring module;
        std::wstring reference;
        std::optional<long long> port;
        long long fitting;
    };
    std::vector<Extended> readings;
    out.check(m_extendedOf.integer(1, meter.linkId).integer(2, remoteMethod()).rows([&](sqlite3_stmt* row) {
        readings.push_back({sql::columnInteger(row, 0, -1), sql::columnInteger(row, 1, 0),
                            isNull(row, 2) ? std::nullopt : std::optional<double>(sql::columnReal(row, 2, 0.0)),
                            isNull(row, 3) ? std::nullopt : std::optional<double>(sql::columnReal(row, 3, 0.0)),
                            UnloadOutput::shownValue(row, 2), UnloadOutput::shownValue(row, 3), sql::columnText(row, 4),
                            sql::columnText(row, 5),
                            isNull(row, 6) ? std::nullopt : std::optional<long long>(sql::columnInteger(row, 6, -1)),
                            sql::columnInteger(row, 7, -1)});
    }),
              "extended radio readings");
    for (const Extended& e : readings) {
        UnloadLine<ExtendedAMRQuarnModel> x(out, what);
        x.text(2, meter.modelReference);
        x.text(18, meter.serial);
        x.text(30, e.reference);
        x.text(46, e.module);
        if (e.port)
            x.integer(62, *e.port);
        x.date(64, e.date);
        if (e.index)
            x.decimal(76, *e.index, e.indexText);
        if (e.backflow)
            x.decimal(85, *e.backflow, e.backflowText);
        const unsigned int word = m_alarmKinds.wordOfHistoryRead(e.id, &AlarmFlagKind::extendedBit);
        for (int bit = 0; bit < 6; ++bit)
            x.flag(94 + bit, (word >> bit) & 1);
        readSlots(x, e.id, out);
        if (m_withoutLine.count(e.fitting) != 0)
            out.withhold(x, "its module " + quoted(e.module) + " has no radio line");
        else
            out.put(x);
    }
}

void RadioLines::readSlots(UnloadLine<ExtendedAMRQuarnModel>& x, long long readId, UnloadOutput& out) {
    int slot = 0;
    out.check(m_extendedSlots.integer(1, readId).integer(2, alarmKind()).rows([&](sqlite3_stmt* row) {
        const int column = 102 + 22 * slot++;
        x.date(column, sql::columnInteger(row, 0, 0));
        if (!isNull(row, 1))
            x.decimal(column + 12, sql::columnReal(row, 1, -1.0), UnloadOutput::shownValue(row, 1));
        if (!isNull(row, 2))
            x.code(column + 21, std::to_wstring(sql::columnInteger(row, 2, 0)));
    }),
              "extended radio readings");
}

} // namespace engine
