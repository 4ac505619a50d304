#include "RoundLoad.h"

#include "LineDates.h"
#include "LineFileReading.h"
#include "LoadTransaction.h"
#include "LoadWrites.h"
#include "ModuleQuarnException.h"
#include "RoundRemoval.h"

#include <StringUtils.h>

#include <algorithm>
#include <map>

namespace engine {

namespace sql = engine_sql;

namespace {

// Meters whose rows go in together, one statement per table.
const std::size_t kMetersPerInsert = 64;

} // namespace

RoundLoad::RoundLoad(long long stamp) : m_stamp(stamp) {}

void RoundLoad::load(const LoadSource& file, int encoding, const ParsedRoundFile& parsed, const std::wstring& code,
                     bool all) {
    refuseRoundsWithReaderWork(file, encoding, parsed, code, all);
    m_file = file.name();
    m_parsed = &parsed;
    m_code = code;
    m_all = all;
    LoadTransaction transaction;
    readLines<QuarnLine::quarnLine_t>(file, encoding, QuarnLine::LENGTH,
                                      [this](const QuarnLine::quarnLine_t& l, int) { line(l); });
    endRound();
    if (m_roundsSeen != parsed.rounds.size())
        changedFile();
    transaction.commit();
}

// A round loaded again replaces the one the handheld holds: what the reader recorded
// on it would go with it, so such a load is refused before anything changes.
void RoundLoad::refuseRoundsWithReaderWork(const LoadSource& file, int encoding, const ParsedRoundFile& parsed,
                                           const std::wstring& code, bool all) {
    std::map<std::wstring, ReaderWork::Sent> held;
    for (const ParsedRound& r : parsed.rounds)
        if ((all || r.header.getCode() == code) && m_readerWork.held(r.header.getCode()))
            held[r.header.getCode()];
    if (held.empty())
        return;
    ReaderWork::Sent* sent = nullptr;
    readLines<QuarnLine::quarnLine_t>(file, encoding, QuarnLine::LENGTH, [&](const QuarnLine::quarnLine_t& l, int) {
        if (l.line[0] == L'0') {
            const auto found = held.find(RoundQuarnModel(l).getCode());
            sent = found == held.end() ? nullptr : &found->second;
        } else if (sent != nullptr && l.line[0] == L'1') {
            const MeterSubscriberQuarnModel meter(l);
            if (meter.getMeterReadingDate() > 0)
                sent->readings[meter.getMeterSerialNumber()] = {meter.getMeterReadingDate(),
                                                                meter.getMeterReadingIndex()};
        } else if (sent != nullptr && l.line[0] == L'6') {
            const EnquiryResultQuarnModel answer(l);
            const long date = answer.getLastModificationDate();
            sent->answers[{answer.getMeterSerialNumber(), date > 0 ? date : 0}] += EnquiryLines::answeredAreas(answer);
        }
    });
    for (const auto& round : held) {
        const std::vector<std::string> work = m_readerWork.of(round.first, round.second);
        if (work.empty())
            continue;
        std::string what;
        for (const std::string& w : work)
            what += (what.empty() ? "" : ", ") + w;
        throw ModuleQuarn::Exception("Round " + StringUtils::to_string(round.first) +
                                     " is already on the device with " + what +
                                     ": unload or remove it before loading it again.");
    }
}

// A round loaded again replaces the one the handheld holds; when that one cannot be
// removed, the load stops.
void RoundLoad::removeOldRound(const std::wstring& code) {
    std::vector<long long> old;
    if (!m_sameCode.text(1, code).rows([&](sqlite3_stmt* row) { old.push_back(sql::columnInteger(row, 0, -1)); }))
        updateFailed("looking for round " + StringUtils::to_string(code));
    for (long long id : old)
        if (!RoundRemoval::remove(id))
            updateFailed("removing the round " + StringUtils::to_string(code) + " the handheld held");
    // Its modules went with it.
    if (!old.empty())
        m_radioLines.forgetModules();
}

// The lines were checked a moment ago, from the same private copy: one that no
// longer holds what its check saw stops the load, which is then undone.
void RoundLoad::changedFile() const {
    throw ModuleQuarn::Exception("The file " + m_file + " changed while it was loaded.");
}

void RoundLoad::line(const QuarnLine::quarnLine_t& line) {
    switch (line.line[0]) {
    case L'0':
        endRound();
        if (m_roundsSeen >= m_parsed->rounds.size())
            changedFile();
        startRound(m_parsed->rounds[m_roundsSeen++]);
        return;
    case L'1':
        if (m_loading)
            addMeter(line);
        return;
    case L'2':
    case L'3':
    case L'4':
    case L'6':
    case L'7':
        if (m_loading)
            addFollower(line);
        return;
    default:
        // Enquiry pages went in with their round's header; record lines are not kept.
        return;
    }
}

void RoundLoad::startRound(const ParsedRound& round) {
    m_round = &round;
    m_loading = m_all || round.header.getCode() == m_code;
    m_metersSeen = 0;
    m_batch.clear();
    if (!m_loading)
        return;
    removeOldRound(round.header.getCode());
    m_roundId = m_headers.load(round.header, m_stamp, m_lookUps, m_report);
    m_enquiryLines.loadPages(m_roundId, round.pages);
}

void RoundLoad::addMeter(const QuarnLine::quarnLine_t& line) {
    if (m_batch.size() == kMetersPerInsert) {
        loadBatch();
        m_batch.clear();
    }
    m_batch.push_back(MeterLines{MeterSubscriberQuarnModel(line), {}, {}, {}, {}, {}});
    // Dates past 2038, which the check accepted.
    line_dates::widen(line, m_batch.back().meter);
    ++m_metersSeen;
}

void RoundLoad::addFollower(const QuarnLine::quarnLine_t& line) {
    if (m_batch.empty())
        changedFile();
    MeterLines& lines = m_batch.back();
    // Dates past 2038, which the check accepted.
    switch (line.line[0]) {
    case L'2':
        line_dates::widen(line, lines.radios.emplace_back(line));
        break;
    case L'3':
        line_dates::widen(line, lines.changes.emplace_back(line));
        break;
    case L'4':
        line_dates::widen(line, lines.extendedReadings.emplace_back(line));
        break;
    case L'6':
        line_dates::widen(line, lines.answers.emplace_back(line));
        break;
    default:
        line_dates::widen(line, lines.positions.emplace_back(line));
        break;
    }
}

void RoundLoad::endRound() {
    if (!m_loading)
        return;
    if (!m_batch.empty())
        loadBatch();
    m_batch.clear();
    if (m_metersSeen != m_round->meterCount)
        changedFile();
    m_loading = false;
}

// The meters and their installations first, then their changes (so that the lines
// after them can name the meters the changes fitted), then the rest.
void RoundLoad::loadBatch() {
    const int defaultWheels = m_round->header.getDefaultMeterWheels();
    m_positionLines.load(m_batch, m_positions, m_report);
    const MeterSubscriberLines::Batch first =
        m_meterLines.load(m_roundId, defaultWheels, m_batch, m_positions, m_lookUps);
    m_rows.resize(m_batch.size());
    for (std::size_t i = 0; i < m_batch.size(); ++i) {
        const long long at = static_cast<long long>(i);
        m_rows[i].meters.assign(1,
                                {m_batch[i].meter.getMeterSerialNumber(), first.firstMeter + at, first.firstLink + at});
        if (!m_batch[i].changes.empty())
            m_changeLines.load(m_batch[i], first.firstPlace + at, m_positions[i], m_lookUps, m_rows[i]);
    }
    m_radioLines.load(m_batch, m_rows, m_report);
    for (std::size_t i = 0; i < m_batch.size(); ++i)
        if (!m_batch[i].answers.empty())
            m_enquiryLines.loadAnswers(m_batch[i], m_rows[i], m_report);
    m_enquiryLines.flushAnswers();
}

void RoundLoad::report(const std::string& file, const ParsedRoundFile& parsed) {
    m_report.drop("record information lines", parsed.recordLines);
    parsed.report.log(file);
    m_report.log(file);
}

} // namespace engine
