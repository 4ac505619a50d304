#include "RoundLoad.h"

#include "LoadTransaction.h"
#include "LoadWrites.h"
#include "ModuleQuarnException.h"
#include "RoundRemoval.h"

#include <StringUtils.h>

#include <algorithm>

namespace engine {

namespace sql = engine_sql;

namespace {

// Meters whose rows go in together, one statement per table.
const std::size_t kMetersPerInsert = 64;

} // namespace

RoundLoad::RoundLoad(long long stamp) : m_stamp(stamp) {}

void RoundLoad::load(const ParsedRoundFile& parsed, const std::wstring& code, bool all) {
    refuseRoundsWithReadings(parsed, code, all);
    LoadTransaction transaction;
    for (const ParsedRound& r : parsed.rounds)
        if (all || r.header.getCode() == code)
            loadRound(parsed, r);
    transaction.commit();
}

void RoundLoad::refuseRoundsWithReadings(const ParsedRoundFile& parsed, const std::wstring& code, bool all) {
    for (const ParsedRound& r : parsed.rounds) {
        if (!all && r.header.getCode() != code)
            continue;
        const long long readings = m_readingsOfRound.text(1, r.header.getCode()).firstInteger().value_or(0);
        if (readings > 0)
            throw ModuleQuarn::Exception("Round " + StringUtils::to_string(r.header.getCode()) +
                                         " is already on the device with " + std::to_string(readings) +
                                         " reading(s): unload or remove it before loading it again.");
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
}

void RoundLoad::loadRound(const ParsedRoundFile& parsed, const ParsedRound& round) {
    removeOldRound(round.header.getCode());
    const long long roundId = m_headers.load(round.header, m_stamp, m_lookUps, m_report);
    m_enquiryLines.loadPages(roundId, round.pages);
    const std::size_t end = round.firstMeter + round.meterCount;
    for (std::size_t k = round.firstMeter; k < end; k += kMetersPerInsert) {
        m_batch.resize(std::min(kMetersPerInsert, end - k));
        for (std::size_t j = 0; j < m_batch.size(); ++j)
            parsed.meterLines(k + j, m_batch[j]);
        loadBatch(roundId, round.header.getDefaultMeterWheels());
    }
}

// The meters and their installations first, then their changes (so that the lines
// after them can name the meters the changes fitted), then the rest.
void RoundLoad::loadBatch(long long roundId, int defaultWheels) {
    m_positionLines.load(m_batch, m_positions, m_report);
    const MeterSubscriberLines::Batch first =
        m_meterLines.load(roundId, defaultWheels, m_batch, m_positions, m_lookUps);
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
