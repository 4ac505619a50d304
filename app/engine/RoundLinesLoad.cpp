/*
 * Writes the lines that belong to a round's meters into the handheld's tables during a load:
 * enquiry pages, GPS positions, radio modules with their fittings, readings and alarms, meter
 * changes and enquiry answers. The caller passes the first ids of the collect points, meters and
 * meter links it inserted as batches, and each meter's ids are found by adding its index in the
 * meters vector, so that vector must be in the same order as those batches. insertPages must come
 * before insertAfterMeters, because answers look their pages up in m_pages. Batched inserts return
 * the id of their first row, and the ids after it are taken as consecutive. Whatever no column
 * holds is counted in m_dropped and written as Warn lines by logDropped.
 */
#include "RoundLinesLoad.h"

#include "CoreEngine.h"
#include "EngineText.h"
#include "QuarnAccessors.h"

#include "log.h"

#include <StrConv.h>

#include <cmath>
#include <cstdio>
#include <utility>

namespace engine {

namespace sql = engine_sql;

namespace {

// Every failed write in this file ends here as a ModuleQuarn::Exception, which stops the load.
[[noreturn]] void updateFailed(const std::string& what) {
    throw ModuleQuarn::Exception("Database update failed while " + what + ".");
}

void exec(sql::Statement& statement, const std::string& what) {
    if (!statement.run())
        updateFailed(what);
}

long long insertRow(sql::Statement& statement, const std::string& what) {
    exec(statement, what);
    return sql::lastInsertId();
}

// firstId stays -1 unless run sets it; a failed run never returns.
long long insertRows(sql::RowInsert& rows, const std::string& what) {
    long long firstId = -1;
    if (!rows.run(firstId))
        updateFailed(what);
    return firstId;
}

// A reading that is not a finite number has no text a column could keep.
std::string finiteDecimalText(double value) {
    // A NaN or infinite value is refused as a failed update rather than written as text.
    if (!std::isfinite(value))
        updateFailed("adding a radio reading");
    return decimalText(value);
}

std::wstring charText(wchar_t c) {
    return std::wstring(1, c);
}

// Packs the twelve previous-reading alarm flags into bits 0–11, in the order of
// accessors::alarmFlags; for example, flags 0 and 3 set give 9.
unsigned int previousWord(const AMRQuarnModel& radio) {
    unsigned int word = 0;
    for (int bit = 0; bit < 12; ++bit)
        if ((radio.*accessors::alarmFlags[bit].previous)())
            word |= 1u << bit;
    return word;
}

unsigned int currentWord(const AMRQuarnModel& radio) {
    unsigned int word = 0;
    for (int bit = 0; bit < 12; ++bit)
        if ((radio.*accessors::alarmFlags[bit].current)())
            word |= 1u << bit;
    return word;
}

// Bit order is fraud 0, leak 1, backflow 2, battery 3, module defect 4, clock fault 5; leak and
// battery together give 2 + 8 = 10.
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

// The stamp also serves as the installation date of a fitting that only an extended reading gives;
// modelOf turns a wheel count and fluid type into a meter model id.
RoundLinesLoad::RoundLinesLoad(long long stamp, ModelOf modelOf) : m_stamp(stamp), m_modelOf(std::move(modelOf)) {}

void RoundLinesLoad::drop(const std::string& kind, long long count) {
    // A count of zero or less is ignored, for example positions.size() - 1 for a meter with one
    // GPS line, so a kind with nothing dropped gets no Warn line.
    if (count > 0)
        m_dropped[kind] += count;
}

void RoundLinesLoad::logDropped(const std::string& file) const {
    for (const auto& [kind, count] : m_dropped)
        io::log::writer<CoreEngine>::write(io::log::Warn, "%1: %2 %3 not kept (no column of the handheld holds it).",
                                           file, std::to_string(count), kind);
}

// page.codes maps each code character to its row, shared by the page's labels, its question lists
// and its answers, so each code of a page gets one row.
long long RoundLinesLoad::codeOf(Page& page, wchar_t code) {
    const auto known = page.codes.find(code);
    if (known != page.codes.end())
        return known->second;
    // A code offered or answered that the page gives no text for.
    m_code.text(1, charText(code)).null(2);
    const long long id = insertRow(m_code, "adding an enquiry code");
    page.codes.emplace(code, id);
    return id;
}

void RoundLinesLoad::insertPages(long long roundId, const std::vector<EnquiryDefinitionQuarnModel>& pages) {
    // Clearing first keeps a later round's answers from finding an earlier round's pages; a round
    // without pages gets no enquiry row at all.
    m_pages.clear();
    if (pages.empty())
        return;
    const long long enquiry = insertRow(m_enquiry, "adding an enquiry");
    m_enquiryRound.integer(1, enquiry).integer(2, roundId);
    exec(m_enquiryRound, "adding an enquiry");
    for (const EnquiryDefinitionQuarnModel& definition : pages) {
        Page page;
        page.id = insertRow(m_page.text(1, definition.getPageNumber()), "adding an enquiry page");
        m_pageLink.integer(1, enquiry).integer(2, page.id).integer(3, definition.getOrder());
        exec(m_pageLink, "adding an enquiry page");
        for (int i = 0; i < EnquiryDefinitionQuarnModel::LABELS; ++i) {
            const std::wstring label = (definition.*accessors::pageLabels[i].get)();
            if (label.empty())
                continue;
            // Label i is code 'A' + i: the first label is A, the third C.
            const wchar_t code = static_cast<wchar_t>(L'A' + i);
            const long long id = insertRow(m_code.text(1, charText(code)).text(2, label), "adding an enquiry code");
            exec(m_pageCode.integer(1, page.id).integer(2, id), "adding an enquiry code");
            page.codes[code] = id;
        }
        for (int k = 0; k < EnquiryDefinitionQuarnModel::AREAS; ++k) {
            const accessors::PageArea& a = accessors::pageAreas[k];
            const std::wstring label = (definition.*a.label)();
            const QF::EnquiryAreaType type = (definition.*a.type)();
            const int size = (definition.*a.size)();
            const std::wstring list = (definition.*a.list)();
            // A question with nothing set gets no line, so page.lines[k] keeps the value that
            // insertAnswers takes as a question the page does not define.
            if (label.empty() && type == QF::EnquiryAreaType::NotSet && size < 0 && list.empty())
                continue;
            const long long labelId = insertRow(m_label.text(1, label), "adding an enquiry line");
            m_line.integer(1, labelId);
            if (type == QF::EnquiryAreaType::NotSet)
                m_line.null(2);
            else
                m_line.text(2, charText(QF::toChar(type)));
            m_line.integerOrNull(3, size);
            page.lines[k] = insertRow(m_line, "adding an enquiry line");
            m_pageLine.integer(1, page.id).integer(2, page.lines[k]).integer(3, k + 1);
            exec(m_pageLine, "adding an enquiry line");
            // Each list character is linked at its 1-based place; list "BA" links B at 1 and A at
            // 2, and a code with no label gets its row through codeOf.
            for (std::size_t p = 0; p < list.size(); ++p) {
                m_lineCode.integer(1, page.lines[k])
                    .integer(2, codeOf(page, list[p]))
                    .integer(3, static_cast<long long>(p) + 1);
                exec(m_lineCode, "adding an enquiry line");
            }
        }
        m_pages[definition.getPageNumber()] = std::move(page);
    }
}

void RoundLinesLoad::insertPositions(const std::vector<MeterLines>& meters,
                                     std::vector<std::optional<long long>>& ids) {
    // ids has one entry per meter; a meter without GPS lines keeps nullopt.
    ids.assign(meters.size(), std::nullopt);
    std::vector<std::size_t> owners;
    for (std::size_t i = 0; i < meters.size(); ++i) {
        const std::vector<ExtendedDataQuarnModel>& positions = meters[i].positions;
        if (positions.empty())
            continue;
        // A meter holds one position: the last line given wins.
        drop("GPS lines beyond the first of a meter", static_cast<long long>(positions.size()) - 1);
        // The set fields are the ones a line wrote; an unset one stays NULL.
        ExtendedDataQuarnModel p = positions.back();
        const QuarnLine::quarnLine_t line = p.toQuarnLine();
        // Columns are 1-based, hence line.line[c - 1]; a field whose columns are all spaces is
        // stored as NULL, so a blank field stays distinct from a zero.
        const auto columnBlank = [&line](int first, int width) {
            for (int c = first; c < first + width; ++c)
                if (line.line[c - 1] != L' ')
                    return false;
            return true;
        };
        const auto decimal = [&](int first, int width, double value) {
            if (columnBlank(first, width))
                m_positions.null();
            else
                m_positions.text(finiteDecimalText(value));
        };
        decimal(14, 16, p.getLatitude());
        decimal(30, 16, p.getLongitude());
        decimal(46, 8, p.getAltitude());
        decimal(54, 8, p.getAccuracy());
        if (columnBlank(62, 8))
            m_positions.null();
        else
            m_positions.integer(p.getUpdateDate());
        m_positions.textOrNull(columnBlank(70, 2) ? std::wstring() : p.getScoreType());
        m_positions.textOrNull(columnBlank(72, 8) ? std::wstring() : p.getScoreValue());
        // owners records which meter each batch row belongs to, so the k-th row gets first + k.
        // Example: meters 0 and 2 have positions and first is 50, giving ids[0] = 50 and ids[2] =
        // 51.
        owners.push_back(i);
    }
    if (owners.empty())
        return;
    const long long first = insertRows(m_positions, "adding a GPS position");
    for (std::size_t k = 0; k < owners.size(); ++k)
        ids[owners[k]] = first + static_cast<long long>(k);
}

// A model is cached by its reference and index limit for the life of this object; an existing row
// is reused, and one is inserted only when the lookup finds none.
long long RoundLinesLoad::radioModel(const std::wstring& reference, long long indexLimit) {
    const auto key = std::make_pair(reference, indexLimit);
    const auto known = m_radioModels.find(key);
    if (known != m_radioModels.end())
        return known->second;
    m_radioModel.text(1, reference).integerOrNull(2, indexLimit);
    std::optional<long long> id = m_radioModel.firstInteger();
    if (!id) {
        m_newRadioModel.text(1, reference).integerOrNull(2, indexLimit);
        id = insertRow(m_newRadioModel, "adding a radio model");
    }
    m_radioModels.emplace(key, *id);
    return *id;
}

long long RoundLinesLoad::alarmKind() {
    // The kind that holds a module's alarm word as it came (fixed key 106 of the schema).
    if (!m_alarmKind)
        m_alarmKind = m_alarmKindQuery.firstInteger().value_or(106);
    return *m_alarmKind;
}

long long RoundLinesLoad::statusKind() {
    // The kind that holds a module's raw status value (fixed key 107 of the schema).
    if (!m_statusKind)
        m_statusKind = m_statusKindQuery.firstInteger().value_or(107);
    return *m_statusKind;
}

// Loaded once and only when a round has radio or extended lines; the serials inserted later are
// added to the same map, so later rounds of the load reuse those rows.
void RoundLinesLoad::loadRadioSerials() {
    if (m_radioSerials)
        return;
    m_radioSerials.emplace();
    // A module the handheld knows already (from stock or an earlier round) keeps its row.
    if (!m_radioSerialsQuery.rows([this](sqlite3_stmt* row) {
            m_radioSerials->emplace(sql::columnText(row, 1), sql::columnInteger(row, 0, -1));
        }))
        updateFailed("reading the radio modules");
}

void RoundLinesLoad::insertAfterMeters(const std::vector<MeterLines>& meters, long long firstPlace,
                                       long long firstMeter, long long firstLink) {
    // Radio modules: one row per serial number, fittings per line; an extended
    // reading of a module that no radio line of its meter fits adds that fitting.
    struct Fitting {
        // Index of the meter in meters, from which the meter and link ids are derived.
        std::size_t meter;
        const AMRQuarnModel* radio; // nothing for a fitting that only an extended reading gives
        const ExtendedAMRQuarnModel* extended;
        long long radioId;
    };
    std::vector<Fitting> fittings;
    // extendedFitting[i][e] is the index in fittings of the fitting the e-th extended reading of
    // meter i belongs to.
    std::vector<std::vector<std::size_t>> extendedFitting(meters.size());
    bool any = false;
    for (const MeterLines& m : meters)
        any = any || !m.radios.empty() || !m.extendedReadings.empty();
    if (any) {
        loadRadioSerials();
        std::map<std::wstring, std::size_t> pendingRadios; // serial -> row of this batch
        std::vector<std::wstring> pendingSerials;
        // Returns a module's row id. A known serial returns its id, first updating the row when
        // update is set and the id is not negative. A new serial is queued once in m_radios and
        // gets the pending id -2 - k, k being its place in this batch, so a serial met twice
        // shares one row. Example: the first new serial gets -2 and the second -3; after the
        // insert, with first = 70, -3 becomes 71.
        const auto radioId = [&](const std::wstring& serial, long long model, const std::wstring& internal,
                                 const std::wstring& key, int tries, long lastTry, bool update) -> long long {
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
            const auto pending = pendingRadios.find(serial);
            if (pending != pendingRadios.end())
                return -2 - static_cast<long long>(pending->second);
            m_radios.integer(model).text(serial).text(internal).text(key).integer(tries);
            if (lastTry > 0)
                m_radios.integer(lastTry);
            else
                m_radios.null();
            pendingRadios.emplace(serial, pendingSerials.size());
            pendingSerials.push_back(serial);
            return -2 - static_cast<long long>(pendingSerials.size() - 1);
        };
        for (std::size_t i = 0; i < meters.size(); ++i) {
            for (const AMRQuarnModel& r : meters[i].radios) {
                const long long model = radioModel(r.getReferance(), r.getMaxIndex());
                // The failure count and date are kept only when both are at least 1; otherwise
                // tries is 0 and the last-try column is NULL.
                const bool failed = r.getReadFailCount() >= 1 && r.getLastReadFailDate() >= 1;
                fittings.push_back(
                    {i, &r, nullptr,
                     radioId(r.getSerialNumber(), model, r.getInternalSerialNumber(), r.getData(),
                             failed ? r.getReadFailCount() : 0, failed ? r.getLastReadFailDate() : 0, true)});
            }
            for (const ExtendedAMRQuarnModel& e : meters[i].extendedReadings) {
                // An extended reading attaches first to a radio fitting of its own meter with the
                // same serial, then to an extended-only fitting made earlier for that meter, so
                // two extended readings of one module without a radio line share a fitting.
                std::size_t found = fittings.size();
                for (std::size_t f = 0; f < fittings.size(); ++f)
                    if (fittings[f].meter == i && fittings[f].radio &&
                        fittings[f].radio->getSerialNumber() == e.getAmrSerialNumber())
                        found = f;
                if (found == fittings.size()) {
                    for (std::size_t f = 0; f < fittings.size(); ++f)
                        if (fittings[f].meter == i && !fittings[f].radio &&
                            fittings[f].extended->getAmrSerialNumber() == e.getAmrSerialNumber())
                            found = f;
                }
                if (found == fittings.size()) {
                    const long long model = radioModel(e.getAmrReference(), -1);
                    fittings.push_back(
                        {i, nullptr, &e,
                         radioId(e.getAmrSerialNumber(), model, e.getAmrSerialNumber(), L"", 0, 0, false)});
                }
                extendedFitting[i].push_back(found);
            }
        }
        if (!pendingSerials.empty()) {
            const long long first = insertRows(m_radios, "adding a radio module");
            for (std::size_t k = 0; k < pendingSerials.size(); ++k)
                (*m_radioSerials)[pendingSerials[k]] = first + static_cast<long long>(k);
            // Pending ids are -2 or lower, while ids from the table are not, so -2 - radioId gives
            // back the batch place k.
            for (Fitting& f : fittings)
                if (f.radioId <= -2)
                    f.radioId = first + (-2 - f.radioId);
        }
    }

    std::vector<long long> fittingIds(fittings.size(), -1);
    if (!fittings.empty()) {
        for (const Fitting& f : fittings) {
            // One fitting row per Fitting, in the same order, so fittingIds[k] = first + k matches
            // fittings[k].
            m_fittings.integer(firstMeter + static_cast<long long>(f.meter)).integer(f.radioId);
            if (f.radio) {
                m_fittings.integer(f.radio->getInstallationDate()).integerOrNull(f.radio->getSensorPort());
                // The line's external flag is the opposite of a fitting made by the maker.
                const QuarnLine::quarnLine_t line = f.radio->getQuarnLine();
                // line.line is 0-based, so index 455 is column 456; a blank or any other character
                // stores NULL.
                const wchar_t external = line.line[455];
                if (external == L'1')
                    m_fittings.integer(0);
                else if (external == L'0')
                    m_fittings.integer(1);
                else
                    m_fittings.null();
            } else {
                // A fitting known only from an extended reading is dated by the load's stamp and
                // has no external flag.
                m_fittings.integer(m_stamp).integerOrNull(f.extended->getAmrSensorPort()).null();
            }
        }
        const long long first = insertRows(m_fittings, "fitting a radio module");
        for (std::size_t k = 0; k < fittings.size(); ++k)
            fittingIds[k] = first + static_cast<long long>(k);
    }

    // Radio readings: the previous and current reading of each radio line, then
    // each extended reading; the history slots of the extended readings after them.
    if (!m_remoteMethodId)
        m_remoteMethodId = m_remoteMethod.firstInteger().value_or(6);
    // read is the reading's place in its batch, turned into a row id once the batch is inserted.
    struct Alarm {
        std::size_t read;
        long long date;
        long long value;
        long long kind;
    };
    std::vector<Alarm> alarms;
    std::size_t reads = 0;
    std::vector<std::pair<std::size_t, const ExtendedAMRQuarnModel*>> extendedParents; // read row, reading
    for (std::size_t f = 0; f < fittings.size(); ++f) {
        const AMRQuarnModel* r = fittings[f].radio;
        if (!r)
            continue;
        const long long link = firstLink + static_cast<long long>(fittings[f].meter);
        // Queues one reading row for fitting f; reads counts the rows queued, so an alarm records
        // its reading by that count. A meter index of -1 or lower is stored as NULL.
        const auto read = [&](long date, double meterIndex, long long radioIndex, bool previous, unsigned int word,
                              const std::wstring& status) {
            m_radioReads.integer(link).null().integer(fittingIds[f]).null().integer(date).integer(date);
            if (meterIndex > -1.0)
                m_radioReads.text(finiteDecimalText(meterIndex));
            else
                m_radioReads.null();
            m_radioReads.integerOrNull(radioIndex).null().integer(previous ? 1 : 0);
            if (word != 0)
                alarms.push_back({reads, date, word, alarmKind()});
            // A status that is a number (written without leading zero) is the module's raw
            // status value; another text has no column.
            if (!status.empty()) {
                std::wstring text = status;
                long long value = 0;
                // A status must be all digits, without a leading zero unless it is "0", and
                // shorter than 19 characters so it fits a long long. Example: "12" becomes value
                // 12 under statusKind; "012" and "OK" are dropped.
                if (StrConv::is_number(text) && (text.size() == 1 || text[0] != L'0') && text.size() < 19 &&
                    StrConv::toLongLong(text, value))
                    alarms.push_back({reads, date, value, statusKind()});
                else
                    drop("radio module statuses that are not a number");
            }
            ++reads;
        };
        // The previous reading is written unless its date is -1, the current one only when its
        // date is positive.
        if (r->getPreviousReadingDate() != -1)
            read(r->getPreviousReadingDate(), r->getPreviousMeterIndex(), r->getPreviousAmrIndex(), true,
                 previousWord(*r), r->getPreviousAmrStatus());
        if (r->getCurrentReadingDate() > 0)
            read(r->getCurrentReadingDate(), r->getCurrentMeterIndex(), r->getCurrentAmrIndex(), false, currentWord(*r),
                 r->getCurrentAmrStatus());
        if (r->getPulseWeight() > 0.0 || !r->getPulseWeightStr().empty())
            drop("radio module pulse weights");
    }
    // Extended readings follow every radio-line reading in the same batch, so reads keeps counting
    // across both loops; extendedParents records each one's place so its history slots can point
    // at it.
    for (std::size_t i = 0; i < meters.size(); ++i) {
        const long long link = firstLink + static_cast<long long>(i);
        for (std::size_t e = 0; e < meters[i].extendedReadings.size(); ++e) {
            const ExtendedAMRQuarnModel& x = meters[i].extendedReadings[e];
            m_radioReads.integer(link).integer(*m_remoteMethodId).integer(fittingIds[extendedFitting[i][e]]).null();
            m_radioReads.integer(x.getReadingDate())
                .integer(x.getReadingDate())
                .text(finiteDecimalText(x.getMeterIndex()));
            m_radioReads.null().text(finiteDecimalText(x.getBackflowIndex())).integer(0);
            const unsigned int word = extendedWord(x);
            if (word != 0)
                alarms.push_back({reads, x.getReadingDate(), word, alarmKind()});
            if (!x.getReservedAlarm().empty())
                drop("reserved alarms of extended radio readings");
            extendedParents.emplace_back(reads, &x);
            ++reads;
        }
    }
    // The alarms can only be written after this insert, since they name their reading by first +
    // place.
    if (reads > 0) {
        const long long first = insertRows(m_radioReads, "adding a radio reading");
        for (const Alarm& a : alarms)
            m_alarms.integer(a.kind).integer(first + static_cast<long long>(a.read)).integer(a.date).integer(a.value);
        if (!alarms.empty())
            insertRows(m_alarms, "adding a radio alarm");
        // The slot alarms that follow count places in the slot batch, not in the reading batch.
        alarms.clear();

        // The history slots, each a reading under its extended reading.
        std::size_t slots = 0;
        // p walks extendedParents in the same meter and reading order as the loop that filled it,
        // so entry p is the parent of the current extended reading.
        for (std::size_t i = 0, p = 0; i < meters.size(); ++i) {
            const long long link = firstLink + static_cast<long long>(i);
            for (std::size_t e = 0; e < meters[i].extendedReadings.size(); ++e, ++p) {
                const ExtendedAMRQuarnModel& x = *extendedParents[p].second;
                const long long parent = first + static_cast<long long>(extendedParents[p].first);
                const long long fitting = fittingIds[extendedFitting[i][e]];
                for (const accessors::ExtendedSlot& s : accessors::extendedSlots) {
                    const long date = (x.*s.dateTime)();
                    const double index = (x.*s.index)();
                    // A slot without a positive date, or with an index of -1 or lower, is not
                    // written.
                    if (date <= 0 || index <= -1.0)
                        continue;
                    m_radioReads.integer(link).integer(*m_remoteMethodId).integer(fitting).integer(parent);
                    m_radioReads.integer(date).integer(date).text(finiteDecimalText(index)).null().null().integer(0);
                    const QF::AmrAlarms digit = (x.*s.alarms)();
                    if (digit != QF::AmrAlarms::NotSet)
                        alarms.push_back({slots, date, static_cast<long long>(QF::toChar(digit) - L'0'), alarmKind()});
                    ++slots;
                }
            }
        }
        if (slots > 0) {
            // A second batch is needed because the slots' parent ids exist only once the first
            // batch has been inserted.
            const long long firstSlot = insertRows(m_radioReads, "adding a radio reading");
            for (const Alarm& a : alarms)
                m_alarms.integer(a.kind)
                    .integer(firstSlot + static_cast<long long>(a.read))
                    .integer(a.date)
                    .integer(a.value);
            if (!alarms.empty())
                insertRows(m_alarms, "adding a radio alarm");
        }
    }

    for (std::size_t i = 0; i < meters.size(); ++i) {
        if (!meters[i].changes.empty())
            insertChanges(meters[i], firstPlace + static_cast<long long>(i), firstMeter + static_cast<long long>(i),
                          firstLink + static_cast<long long>(i));
        if (!meters[i].answers.empty())
            insertAnswers(meters[i], firstMeter + static_cast<long long>(i));
    }
    // m_answers collects the rows of every meter and is inserted once, here.
    if (m_answers.pending() > 0)
        insertRows(m_answers, "adding an enquiry answer");
}

// Each change ends the current link on the new meter's installation date, marks the old meter
// unmounted then, adds a link for the new meter, and records its first index; the new link becomes
// current for the next change. The wheel count carries forward: with meter wheels 5, a change
// without a count keeps 5, and a later change giving 6 uses 6; a negative count reaches modelOf as
// 0.
void RoundLinesLoad::insertChanges(const MeterLines& meter, long long, long long meterId, long long link) {
    // Each change ends the installation before it and points it at the new one.
    const MeterSubscriberQuarnModel& m = meter.meter;
    int wheels = m.getMeterWheels();
    long long current = link;
    long long oldMeter = meterId;
    for (const MeterChangeQuarnModel& change : meter.changes) {
        if (change.getNewMeterWheelsNumber() >= 0)
            wheels = change.getNewMeterWheelsNumber();
        const long long model = m_modelOf(wheels >= 0 ? wheels : 0, m.getMeterFluidType());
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

// Each area of an answer line that has a mode, code or result becomes one answer row for the
// meter.
void RoundLinesLoad::insertAnswers(const MeterLines& meter, long long meterId) {
    for (const EnquiryResultQuarnModel& answer : meter.answers) {
        const auto page = m_pages.find(answer.getPageNumber());
        if (page == m_pages.end())
            continue; // the parse refuses such a file
        bool anything = false;
        for (int k = 0; k < EnquiryResultQuarnModel::AREAS; ++k) {
            const accessors::AnswerArea& a = accessors::answerAreas[k];
            const QF::EnquiryAreaMode mode = (answer.*a.mode)();
            const std::wstring code = (answer.*a.code)();
            const std::wstring result = (answer.*a.result)();
            if (mode == QF::EnquiryAreaMode::NotSet && code.empty() && result.empty())
                continue;
            anything = true;
            const long long line = page->second.lines[k];
            // An area answering a question its page did not write is counted as dropped, as
            // RoundFileCheck leaves it to the load.
            if (line < 0) {
                drop("enquiry answers to a question their page does not define");
                continue;
            }
            if (mode != QF::EnquiryAreaMode::NotSet) {
                QF::EnquiryAreaMode& held = page->second.modes[k];
                // The first mode given for a question is written onto that question's line for the
                // load; a later different mode is only counted as dropped.
                if (held == QF::EnquiryAreaMode::NotSet) {
                    held = mode;
                    exec(m_lineMode.integer(1, line).text(2, charText(QF::toChar(mode))), "adding an enquiry answer");
                } else if (held != mode) {
                    drop("enquiry answer modes that differ from their question's first one");
                }
            }
            m_answers.integer(meterId).integer(line);
            if (code.empty())
                m_answers.null();
            else
                m_answers.integer(codeOf(page->second, code[0]));
            m_answers.textOrNull(result).integerOrNull(
                answer.getLastModificationDate() > 0 ? answer.getLastModificationDate() : -1);
        }
        // A line whose areas are all empty writes nothing and is counted as dropped.
        if (!anything)
            drop("enquiry answer lines without any answer");
    }
}

} // namespace engine
