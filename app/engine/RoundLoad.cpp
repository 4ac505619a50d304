#include "RoundLoad.h"

#include "CoreEngine.h"
#include "LineDates.h"
#include "LineFileReading.h"
#include "LoadTransaction.h"
#include "LoadWrites.h"
#include "ModuleQuarnException.h"
#include "ReloadComparison.h"
#include "RoundRemoval.h"

#include <StringUtils.h>
#include <log.h>

#include <algorithm>
#include <map>

namespace engine {

namespace sql = engine_sql;

namespace {

using Log = io::log::writer<CoreEngine>;

// Meters whose rows go in together, one statement per table.
const std::size_t kMetersPerInsert = 64;

// The differences a refusal names itself.
const std::size_t kNamedDifferences = 10;

} // namespace

RoundLoad::RoundLoad(long long stamp) : m_stamp(stamp) {}

// A round loaded again replaces the one the handheld holds: what the reader recorded
// on it would go with it. What the reader's marks show refuses the load before
// anything changes; what carries no mark is compared with what the load wrote, and
// a difference undoes the load.
void RoundLoad::load(const LoadSource& file, int encoding, const ParsedRoundFile& parsed, const std::wstring& code,
                     bool all) {
    const std::vector<std::wstring> held = heldRounds(parsed, code, all);
    std::vector<HeldRound> refused;
    for (const std::wstring& round : held) {
        std::vector<std::string> work = m_readerWork.of(round);
        if (!work.empty())
            refused.push_back({round, std::move(work), {}});
    }
    if (!refused.empty())
        refuse(refused);
    if (held.empty()) {
        LoadTransaction transaction;
        loadLines(file, encoding, parsed, code, all);
        transaction.commit();
        return;
    }
    ReloadComparison comparison;
    LoadTransaction transaction;
    for (auto& [round, differences] : loadComparing(held, comparison, file, encoding, parsed, code, all))
        refused.push_back({round, {}, std::move(differences)});
    if (!refused.empty())
        refuse(refused);
    transaction.commit();
}

std::vector<HeldRound> RoundLoad::compare(const LoadSource& file, int encoding, const ParsedRoundFile& parsed,
                                          const std::wstring& code, bool all) {
    const std::vector<std::wstring> held = heldRounds(parsed, code, all);
    std::vector<HeldRound> rounds;
    for (const std::wstring& round : held)
        rounds.push_back({round, m_readerWork.of(round), {}});
    if (held.empty())
        return rounds;
    ReloadComparison comparison;
    // Never committed: the load is undone once it has been compared.
    LoadTransaction transaction;
    std::map<std::wstring, std::vector<std::string>> differences =
        loadComparing(held, comparison, file, encoding, parsed, code, all);
    for (HeldRound& round : rounds)
        round.differences = std::move(differences[round.code]);
    return rounds;
}

// Inside the load's transaction: the held rounds as the device holds them, the load,
// then the same rounds as the file wrote them.
std::map<std::wstring, std::vector<std::string>>
RoundLoad::loadComparing(const std::vector<std::wstring>& held, ReloadComparison& comparison, const LoadSource& file,
                         int encoding, const ParsedRoundFile& parsed, const std::wstring& code, bool all) {
    for (const std::wstring& round : held)
        comparison.take(ReloadComparison::Side::Device, round);
    const std::vector<ReaderWork::Unfitted> unfitted = m_readerWork.unfitted();
    loadLines(file, encoding, parsed, code, all);
    for (const std::wstring& round : held)
        comparison.take(ReloadComparison::Side::File, round);
    std::map<std::wstring, std::vector<std::string>> differences = comparison.differences();
    if (!unfitted.empty())
        for (const std::wstring& round : held)
            for (std::string& refitted : m_readerWork.refitted(round, unfitted))
                differences[round].push_back(std::move(refitted));
    return differences;
}

// The handheld's own demo rows hold alarms on history readings that do not exist
// (7658, 7659), and an application may leave an alarm behind a reading it removed:
// a reading a load adds must not take such an id, or the alarm would become its own.
// The tables' counters are set past every reading an alarm names.
void RoundLoad::skipIdsAlarmsName() {
    for (const auto& [table, column] :
         {std::make_pair("TBL_READS_HISTORY", "LRM_RDH_id"), std::make_pair("TBL_READS", "LRM_RDS_id")}) {
        const std::string named = std::string("(SELECT MAX(") + column + ") FROM TBL_ALARM)";
        exec(std::string("UPDATE sqlite_sequence SET seq = ") + named + " WHERE name = '" + table + "' AND seq < " +
                 named + ";",
             "counting the readings");
        exec(std::string("INSERT INTO sqlite_sequence (name, seq) SELECT '") + table + "', " + named +
                 " WHERE NOT EXISTS (SELECT 1 FROM sqlite_sequence WHERE name = '" + table + "') AND " + named +
                 " > 0;",
             "counting the readings");
    }
}

void RoundLoad::loadLines(const LoadSource& file, int encoding, const ParsedRoundFile& parsed, const std::wstring& code,
                          bool all) {
    skipIdsAlarmsName();
    m_file = file.name();
    m_parsed = &parsed;
    m_code = code;
    m_all = all;
    readLines<QuarnLine::quarnLine_t>(file, encoding, QuarnLine::LENGTH,
                                      [this](const QuarnLine::quarnLine_t& l, int) { line(l); });
    endRound();
    if (m_roundsSeen != parsed.rounds.size())
        changedFile();
}

// The rounds of the file that the load takes and the handheld holds, each once.
std::vector<std::wstring> RoundLoad::heldRounds(const ParsedRoundFile& parsed, const std::wstring& code, bool all) {
    std::vector<std::wstring> held;
    for (const ParsedRound& r : parsed.rounds) {
        const std::wstring& round = r.header.getCode();
        if ((all || round == code) && std::find(held.begin(), held.end(), round) == held.end() &&
            m_readerWork.held(round))
            held.push_back(round);
    }
    return held;
}

// The refusal names what the reader's marks show, or else each value that differs
// from the file (the first ones; the process log names them all). A value without
// a mark may have been changed on the handheld or corrected by the office in the
// new file: the text says both. Unloading keeps the handheld's values, and the
// removal lets the file in.
void RoundLoad::refuse(const std::vector<HeldRound>& rounds) const {
    std::string text;
    for (const HeldRound& round : rounds) {
        const std::string code = StringUtils::to_string(round.code);
        std::string what;
        if (!round.work.empty()) {
            for (const std::string& w : round.work)
                what += (what.empty() ? "" : ", ") + w;
        } else {
            what = "values that differ from this file (changed on the device, or corrected by the office in this "
                   "file): ";
            for (std::size_t i = 0; i < round.differences.size(); ++i) {
                Log::write(io::log::Warn, "Round %1 on the device and file %2 differ: %3.", code, m_file,
                           round.differences[i]);
                if (i < kNamedDifferences)
                    what += (i == 0 ? "" : "; ") + round.differences[i];
            }
            if (round.differences.size() > kNamedDifferences)
                what += "; and " + std::to_string(round.differences.size() - kNamedDifferences) +
                        " more (the process log names them all)";
        }
        text += (text.empty() ? "" : " ") + ("Round " + code + " is already on the device with " + what +
                                             ": unload it, then remove it with REMOVEROUND, before loading it again.");
    }
    throw ModuleQuarn::Exception(text);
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
