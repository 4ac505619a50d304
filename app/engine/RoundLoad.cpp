#include "RoundLoad.h"

#include "LoadTransaction.h"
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

// A round loaded again replaces the one the handheld holds.
void RoundLoad::removeOldRound(const std::wstring& code) {
    std::vector<long long> old;
    m_sameCode.text(1, code).rows([&](sqlite3_stmt* row) { old.push_back(sql::columnInteger(row, 0, -1)); });
    for (long long id : old)
        RoundRemoval::remove(id);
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

void RoundLoad::loadBatch(long long roundId, int defaultWheels) {
    m_positionLines.load(m_batch, m_positionIds, m_report);
    const MeterSubscriberLines::Batch rows =
        m_meterLines.load(roundId, defaultWheels, m_stamp, m_batch, m_positionIds, m_lookUps);
    m_radioLines.load(m_batch, rows.firstMeter, rows.firstLink, m_stamp, m_report);
    for (std::size_t i = 0; i < m_batch.size(); ++i) {
        const long long meterId = rows.firstMeter + static_cast<long long>(i);
        if (!m_batch[i].changes.empty())
            m_changeLines.load(m_batch[i], meterId, rows.firstLink + static_cast<long long>(i), m_lookUps);
        if (!m_batch[i].answers.empty())
            m_enquiryLines.loadAnswers(m_batch[i], meterId, m_report);
    }
    m_enquiryLines.flushAnswers();
}

void RoundLoad::report(const std::string& file, long long recordLines) {
    m_report.drop("record information lines", recordLines);
    m_report.log(file);
}

} // namespace engine
