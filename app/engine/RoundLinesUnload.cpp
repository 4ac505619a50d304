/*
 * Rebuilds the lines that follow the meter lines of a round file from the database and hands each
 * one to the callback given at construction. startRound must come first: it stores the round code,
 * reads whether the round has history, radios and answers, and caches the round's answers by meter
 * id. writePages then writes one enquiry definition line per page. For each meter, fillHistory
 * fills the history slots of its meter line and writeLinesOf writes its radio, change, extended
 * reading, answer and position lines. Every query result goes through check, which throws with the
 * round code on failure, and every line goes through put.
 */
#include "RoundLinesUnload.h"

#include "CoreEngine.h"
#include "EngineText.h"
#include "QuarnAccessors.h"

#include <AMRQuarnModel.h>
#include <EnquiryDefinitionQuarnModel.h>
#include <EnquiryResultQuarnModel.h>
#include <ExtendedAMRQuarnModel.h>
#include <ExtendedDataQuarnModel.h>
#include <MeterChangeQuarnModel.h>
#include <StrConv.h>
#include <StringUtils.h>

#include "log.h"

#include <sqlite3.h>

#include <utility>

namespace engine {

namespace sql = engine_sql;

namespace {

// Tells an SQL NULL apart from a stored zero, because the column readers return a fallback value
// for NULL.
bool isNull(sqlite3_stmt* row, int column) {
    return sqlite3_column_type(row, column) == SQLITE_NULL;
}

// A line of this type with nothing but blanks, for the models that are only made
// from a line.
QuarnLine::quarnLine_t blankLine(wchar_t type) {
    // The first character is the type, the characters up to DATA_LENGTH-1 are blanks, and CR LF
    // follows. The buffer must therefore hold DATA_LENGTH + 2 characters. For type L'6' the line
    // is "6", then blanks, then "\r\n".
    QuarnLine::quarnLine_t line;
    line.line[0] = type;
    for (unsigned int i = 1; i < QuarnLine::DATA_LENGTH; ++i)
        line.line[i] = L' ';
    line.line[QuarnLine::DATA_LENGTH] = L'\r';
    line.line[QuarnLine::DATA_LENGTH + 1] = L'\n';
    return line;
}

// Turns a failed query into a ModuleQuarn::Exception naming what was read and the round, so one
// failed read stops the whole unload.
void check(bool ok, const std::string& what, const std::wstring& roundCode) {
    if (!ok)
        throw ModuleQuarn::Exception("Cannot read the " + what + " of round " + StringUtils::to_string(roundCode) +
                                     ".");
}

} // namespace

RoundLinesUnload::RoundLinesUnload(Put put) : m_put(std::move(put)) {}

// These lines carry what the handheld application recorded: a value that its
// columns cannot hold (a longer answer, say) leaves those columns blank, is logged,
// and does not keep the rest of the round from coming back.
template <typename Model>
void RoundLinesUnload::put(Model& model, const std::string& what, const std::wstring& roundCode) {
    // The line is built first, and the model's build errors are read afterwards; the line is still
    // passed on when there are errors.
    QuarnLine::quarnLine_t line = model.toQuarnLine();
    if (!model.getBuildErrors().empty())
        io::log::writer<CoreEngine>::write(io::log::Warn,
                                           "Round %1: %2 written without what its columns cannot hold (%3).",
                                           StringUtils::to_string(roundCode), what, describe(model.getBuildErrors()));
    m_put(line);
}

// The kind id is looked up on the first call only and then reused for the rest of the unload. A
// fixed id is taken when no row matches.
long long RoundLinesUnload::alarmKind() {
    if (!m_alarmKind)
        m_alarmKind = m_alarmKindQuery.firstInteger().value_or(106);
    return *m_alarmKind;
}

long long RoundLinesUnload::statusKind() {
    if (!m_statusKind)
        m_statusKind = m_statusKindQuery.firstInteger().value_or(107);
    return *m_statusKind;
}

// Looked up once, like alarmKind, with its own fixed fallback.
long long RoundLinesUnload::remoteMethod() {
    if (!m_remoteMethod)
        m_remoteMethod = m_remoteMethodQuery.firstInteger().value_or(6);
    return *m_remoteMethod;
}

void RoundLinesUnload::startRound(long long roundId, const std::wstring& roundCode) {
    m_roundCode = roundCode;
    // Each flag is set from whether a per-round query returns a nonzero first integer; no row
    // counts as false. The flags decide which lines writeLinesOf and fillHistory produce.
    m_history = m_hasHistory.integer(1, roundId).firstInteger().value_or(0) != 0;
    m_radios = m_hasRadios.integer(1, roundId).firstInteger().value_or(0) != 0;
    m_answers = m_hasAnswers.integer(1, roundId).firstInteger().value_or(0) != 0;
    // Cleared on every round so a meter never picks up answers left from the previous round.
    m_roundAnswers.clear();
    if (m_answers)
        check(m_answersOf.integer(1, roundId).rows([&](sqlite3_stmt* row) {
            // Answers are grouped by meter id from column 6, with -1 when it is NULL, and keep the
            // query's row order within each meter. writeAnswers depends on that order to group
            // them by page.
            m_roundAnswers[sql::columnInteger(row, 6, -1)].push_back(
                {sql::columnText(row, 0), sql::columnInteger(row, 1, 0), sql::columnText(row, 2),
                 sql::columnText(row, 3), sql::columnText(row, 4), sql::columnInteger(row, 5, 0)});
        }),
              "enquiry answers", roundCode);
}

void RoundLinesUnload::writePages(long long roundId) {
    struct Page {
        long long id;
        std::wstring number;
        long long order;
    };
    std::vector<Page> pages;
    // All pages are gathered before any of their code or line queries run; each page then makes
    // its own queries.
    check(m_pages.integer(1, roundId).rows([&](sqlite3_stmt* row) {
        pages.push_back({sql::columnInteger(row, 0, -1), sql::columnText(row, 1), sql::columnInteger(row, 2, 0)});
    }),
          "enquiry pages", m_roundCode);
    for (const Page& page : pages) {
        EnquiryDefinitionQuarnModel definition;
        definition.setPageNumber(page.number);
        definition.setOrder(static_cast<int>(page.order));
        check(m_pageCodes.integer(1, page.id).rows([&](sqlite3_stmt* row) {
            const std::wstring code = sql::columnText(row, 0);
            // Only a single letter from 'A' to one before 'A' + LABELS names a label; for example,
            // "B" sets pageLabels[1]. Any other code is skipped.
            if (code.size() == 1 && code[0] >= L'A' && code[0] < L'A' + EnquiryDefinitionQuarnModel::LABELS)
                (definition.*accessors::pageLabels[code[0] - L'A'].set)(sql::columnText(row, 1));
        }),
              "enquiry codes", m_roundCode);
        struct Line {
            long long id;
            long long order;
            std::wstring label;
            std::wstring type;
            long long size;
        };
        std::vector<Line> lines;
        check(m_pageLines.integer(1, page.id).rows([&](sqlite3_stmt* row) {
            lines.push_back({sql::columnInteger(row, 0, -1), sql::columnInteger(row, 1, 0), sql::columnText(row, 2),
                             sql::columnText(row, 3), sql::columnInteger(row, 4, -1)});
        }),
              "enquiry lines", m_roundCode);
        for (const Line& line : lines) {
            // Line orders run from 1 to AREAS; order 1 fills pageAreas[0], and lines outside that
            // range are left out.
            if (line.order < 1 || line.order > EnquiryDefinitionQuarnModel::AREAS)
                continue;
            const accessors::PageArea& a = accessors::pageAreas[line.order - 1];
            (definition.*a.setLabel)(line.label);
            QF::EnquiryAreaType type = QF::EnquiryAreaType::NotSet;
            // Only a one-character type is converted; any other type text stays NotSet.
            if (line.type.size() == 1) {
                wchar_t c = line.type[0];
                StrConv::toEnquryAreaType(c, type);
            }
            (definition.*a.setType)(type);
            (definition.*a.setSize)(static_cast<int>(line.size));
            std::wstring list;
            // The codes of a line are joined in query order into one string, which becomes the
            // area's list.
            check(m_lineCodes.integer(1, line.id).rows([&](sqlite3_stmt* row) { list += sql::columnText(row, 0); }),
                  "enquiry lines", m_roundCode);
            (definition.*a.setList)(list);
        }
        // Each page is written as one line, even when none of its lines fell within the area
        // range.
        put(definition, "enquiry page " + StringUtils::to_string(page.number), m_roundCode);
    }
}

void RoundLinesUnload::fillHistory(MeterSubscriberQuarnModel& meter, long long linkId) {
    if (!m_history)
        return;
    int slot = 0;
    // Each history row fills the next slot in query order, starting at slot 0.
    check(m_historyOf.integer(1, linkId).rows([&](sqlite3_stmt* row) {
        const accessors::MeterHistorySlot& s = accessors::meterHistorySlots[slot++];
        (meter.*s.setType)(sql::columnText(row, 0));
        (meter.*s.setDate)(static_cast<long>(sql::columnInteger(row, 1, 0)));
        (meter.*s.setConsumption)(sql::columnInteger(row, 2, 0));
    }),
          "reading history", m_roundCode);
}

// Lines for a meter are written in this order: radios, meter changes, extended readings, answers
// and the GPS position. Each is written only when its flag or id is set.
void RoundLinesUnload::writeLinesOf(const Meter& meter) {
    if (m_radios)
        writeRadios(meter);
    if (meter.replacementId > 0)
        writeChanges(meter);
    if (m_radios)
        writeExtendedReadings(meter);
    if (m_answers)
        writeAnswers(meter);
    if (meter.positionId)
        writePosition(meter);
}

void RoundLinesUnload::writeRadios(const Meter& meter) {
    // fittings[k] holds the link id from column 0 for radios[k]; the later reading queries use it.
    std::vector<AMRQuarnModel> radios;
    std::vector<long long> fittings;
    check(m_radiosOf.integer(1, meter.meterId).rows([&](sqlite3_stmt* row) {
        AMRQuarnModel r;
        fittings.push_back(sql::columnInteger(row, 0, -1));
        r.setInstallationDate(static_cast<long>(sql::columnInteger(row, 1, 0)));
        r.setMeterReference(meter.modelReference);
        r.setMeterSerialNumber(meter.serial);
        r.setSensorPort(static_cast<int>(sql::columnInteger(row, 2, -1)));
        long long indexMax = -1;
        // The meter's maximum index is parsed from text; empty or unparsable text gives -1.
        if (!meter.indexMax.empty()) {
            std::wstring text = meter.indexMax;
            if (!StrConv::toLongLong(text, indexMax))
                indexMax = -1;
        }
        r.setMeterMaxIndex(static_cast<int>(indexMax));
        r.setMeterUnit(meter.unit.value_or(-1.0));
        // A NULL in column 3 leaves the model's default. Otherwise a value of 0 marks the module
        // as external.
        if (!isNull(row, 3))
            r.setExternamAMR(sql::columnInteger(row, 3, 0) == 0);
        r.setSerialNumber(sql::columnText(row, 4));
        r.setInternalSerialNumber(sql::columnText(row, 5));
        r.setData(sql::columnText(row, 6));
        const long long tries = sql::columnInteger(row, 7, 0);
        const long long lastTry = sql::columnInteger(row, 8, 0);
        // The fail count and date are set only when both are at least 1, so one without the other
        // writes neither.
        if (tries >= 1 && lastTry >= 1) {
            r.setReadFailCount(static_cast<int>(tries));
            r.setLastReadFailDate(static_cast<long>(lastTry));
        }
        r.setReferance(sql::columnText(row, 9));
        r.setMaxIndex(sql::columnInteger(row, 10, -1));
        radios.push_back(r);
    }),
          "radio modules", m_roundCode);
    for (std::size_t k = 0; k < radios.size(); ++k) {
        AMRQuarnModel& r = radios[k];
        // Both kind ids are passed to each reading query; after the first call they come from the
        // cache.
        const long long kind = alarmKind();
        const long long status = statusKind();
        check(m_previousRadioRead.integer(1, fittings[k])
                  .integer(2, kind)
                  .integer(3, status)
                  .rows([&](sqlite3_stmt* row) {
                      r.setPreviousReadingDate(static_cast<long>(sql::columnInteger(row, 0, 0)));
                      r.setPreviousMeterIndex(sql::columnReal(row, 1, -1.0));
                      r.setPreviousAmrIndex(sql::columnInteger(row, 2, -1));
                      const long long word = sql::columnInteger(row, 3, 0);
                      // Bit i of the low twelve bits sets alarm flag i; for example, a word of 5
                      // sets flags 0 and 2.
                      for (int bit = 0; bit < 12; ++bit)
                          (r.*accessors::alarmFlags[bit].setPrevious)(((word >> bit) & 1) != 0);
                      if (!isNull(row, 4))
                          r.setPreviousAmrStatus(std::to_wstring(sql::columnInteger(row, 4, 0)));
                  }),
              "radio readings", m_roundCode);
        // The handheld's own reading of the module comes first; else the one the office sent.
        bool current = false;
        // Shared by both current-reading queries. Any row it receives sets current, which decides
        // whether the fallback query runs.
        const auto takeCurrent = [&](sqlite3_stmt* row) {
            current = true;
            r.setCurrentReadingDate(static_cast<long>(sql::columnInteger(row, 0, 0)));
            r.setCurrentMeterIndex(sql::columnReal(row, 1, -1.0));
            r.setCurrentAmrIndex(sql::columnInteger(row, 2, -1));
            const long long word = sql::columnInteger(row, 3, 0);
            for (int bit = 0; bit < 12; ++bit)
                (r.*accessors::alarmFlags[bit].setCurrent)(((word >> bit) & 1) != 0);
            if (!isNull(row, 4))
                r.setCurrentAmrStatus(std::to_wstring(sql::columnInteger(row, 4, 0)));
        };
        check(m_handheldRadioRead.integer(1, fittings[k]).integer(2, kind).integer(3, status).rows(takeCurrent),
              "radio readings", m_roundCode);
        if (!current)
            check(m_currentRadioRead.integer(1, fittings[k]).integer(2, kind).integer(3, status).rows(takeCurrent),
                  "radio readings", m_roundCode);
        // One line is written per radio module, after its previous and current readings are filled
        // in.
        put(r, "the radio module of meter " + StringUtils::to_string(meter.serial), m_roundCode);
    }
}

void RoundLinesUnload::writeChanges(const Meter& meter) {
    // Each change's old serial is the new serial of the change before it. A meter A replaced by B
    // and then by C gives the lines A→B and B→C.
    std::wstring oldSerial = meter.serial;
    long long next = meter.replacementId;
    // A chain of replacements is short; the bound guards against a loop.
    for (int step = 0; next > 0 && step < 100; ++step) {
        MeterChangeQuarnModel change;
        long long following = -1;
        bool found = false;
        check(m_changeOf.integer(1, next).rows([&](sqlite3_stmt* row) {
            found = true;
            change.setNewMeterInstallationDate(static_cast<long>(sql::columnInteger(row, 0, 0)));
            following = sql::columnInteger(row, 1, -1);
            change.setNewMeterSerialNumber(sql::columnText(row, 2));
            change.setNewMeterWheelsNumber(static_cast<int>(sql::columnInteger(row, 3, -1)));
            change.setNewMeterIndex(sql::columnInteger(row, 4, 0));
        }),
              "meter changes", m_roundCode);
        // The chain ends when no change row exists for the id, just as it does when the next id is
        // 0 or less.
        if (!found)
            break;
        change.setOldMeterSerialNumber(oldSerial);
        oldSerial = change.getNewMeterSerialNumber();
        put(change, "the meter change of meter " + StringUtils::to_string(meter.serial), m_roundCode);
        next = following;
    }
}

void RoundLinesUnload::writeExtendedReadings(const Meter& meter) {
    // Readings are collected with their ids first; each one's slots are then read by a separate
    // query.
    std::vector<std::pair<long long, ExtendedAMRQuarnModel>> readings;
    const long long kind = alarmKind();
    check(
        m_extendedOf.integer(1, meter.linkId).integer(2, remoteMethod()).integer(3, kind).rows([&](sqlite3_stmt* row) {
            ExtendedAMRQuarnModel x;
            x.setMeterReference(meter.modelReference);
            x.setMeterSerialNumber(meter.serial);
            x.setReadingDate(static_cast<long>(sql::columnInteger(row, 1, 0)));
            x.setMeterIndex(sql::columnReal(row, 2, 0.0));
            x.setBackflowIndex(sql::columnReal(row, 3, 0.0));
            x.setAmrSerialNumber(sql::columnText(row, 4));
            x.setAmrReference(sql::columnText(row, 5));
            x.setAmrSensorPort(static_cast<int>(sql::columnInteger(row, 6, -1)));
            // The low six bits map to six alarms. For example, a word of 6 sets the leak and
            // backflow alarms.
            const long long word = sql::columnInteger(row, 7, 0);
            x.setFraudAlarm((word & 1) != 0);
            x.setLeakAlarm((word & 2) != 0);
            x.setBackflowAlarm((word & 4) != 0);
            x.setBattryAlarm((word & 8) != 0);
            x.setModuleDefectAlarm((word & 16) != 0);
            x.setClockFaultAlarm((word & 32) != 0);
            readings.emplace_back(sql::columnInteger(row, 0, -1), x);
        }),
        "extended radio readings", m_roundCode);
    for (auto& [id, x] : readings) {
        // Slots are filled in the order the slot query returns them, starting at 0 for each
        // reading.
        int slot = 0;
        check(m_extendedSlots.integer(1, id).integer(2, kind).rows([&](sqlite3_stmt* row) {
            const accessors::ExtendedSlot& s = accessors::extendedSlots[slot++];
            (x.*s.setDateTime)(static_cast<long>(sql::columnInteger(row, 0, 0)));
            (x.*s.setIndex)(sql::columnReal(row, 1, -1.0));
            QF::AmrAlarms digit = QF::AmrAlarms::NotSet;
            if (!isNull(row, 2)) {
                // The stored number becomes the character digit that StrConv parses; 3 becomes
                // L'3'. A NULL leaves the alarms NotSet.
                wchar_t c = static_cast<wchar_t>(L'0' + sql::columnInteger(row, 2, 0));
                StrConv::toAmrAlarms(c, digit);
            }
            (x.*s.setAlarms)(digit);
        }),
              "extended radio readings", m_roundCode);
        put(x, "the extended radio reading of meter " + StringUtils::to_string(meter.serial), m_roundCode);
    }
}

// Reads only the answers cached by startRound and runs no query per meter.
void RoundLinesUnload::writeAnswers(const Meter& meter) {
    const auto found = m_roundAnswers.find(meter.meterId);
    if (found == m_roundAnswers.end())
        return;
    std::vector<EnquiryResultQuarnModel> answers;
    for (const Answer& row : found->second) {
        // A new result line begins whenever the page differs from the row before. Rows for pages
        // P1, P1, P2 give two lines, while P1, P2, P1 gives three.
        if (answers.empty() || answers.back().getPageNumber() != row.page) {
            answers.emplace_back(blankLine(L'6'));
            answers.back().setPageNumber(row.page);
            answers.back().setMeterSerialNumber(meter.serial);
        }
        EnquiryResultQuarnModel& answer = answers.back();
        // An answer with an out-of-range order is skipped after its page line is made, so such a
        // page still gets a line.
        if (row.order < 1 || row.order > EnquiryResultQuarnModel::AREAS)
            continue;
        const accessors::AnswerArea& a = accessors::answerAreas[row.order - 1];
        QF::EnquiryAreaMode mode = QF::EnquiryAreaMode::NotSet;
        if (row.mode.size() == 1) {
            wchar_t c = row.mode[0];
            StrConv::toEnquiryAreaMode(c, mode);
        }
        (answer.*a.setMode)(mode);
        (answer.*a.setCode)(row.code);
        (answer.*a.setResult)(row.text);
        // The line keeps the latest modification date among its answers.
        if (row.date > answer.getLastModificationDate())
            answer.setLastModificationDate(static_cast<long>(row.date));
    }
    for (EnquiryResultQuarnModel& answer : answers)
        put(answer, "the enquiry answers of meter " + StringUtils::to_string(meter.serial), m_roundCode);
}

void RoundLinesUnload::writePosition(const Meter& meter) {
    ExtendedDataQuarnModel data;
    bool found = false;
    check(m_positionOf.integer(1, *meter.positionId).rows([&](sqlite3_stmt* row) {
        found = true;
        data.setMeterSerialNumber(meter.serial);
        // Each NULL column leaves the model's default, so only stored values are set.
        if (!isNull(row, 0))
            data.setLatitude(sql::columnReal(row, 0, 0.0));
        if (!isNull(row, 1))
            data.setLongitude(sql::columnReal(row, 1, 0.0));
        if (!isNull(row, 2))
            data.setAltitude(sql::columnReal(row, 2, 0.0));
        if (!isNull(row, 3))
            data.setAccuracy(sql::columnReal(row, 3, 0.0));
        if (!isNull(row, 4))
            data.setUpdateDate(static_cast<long>(sql::columnInteger(row, 4, 0)));
        if (!isNull(row, 5))
            data.setScoreType(sql::columnText(row, 5));
        if (!isNull(row, 6))
            data.setScoreValue(sql::columnText(row, 6));
    }),
          "GPS positions", m_roundCode);
    // Nothing is written when the position id matches no row.
    if (found)
        put(data, "the GPS position of meter " + StringUtils::to_string(meter.serial), m_roundCode);
}

} // namespace engine
