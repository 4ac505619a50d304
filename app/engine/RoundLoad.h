#pragma once

#include "EnquiryLines.h"
#include "LoadLookUps.h"
#include "LoadSource.h"
#include "LoadReport.h"
#include "MeterChangeLines.h"
#include "MeterRows.h"
#include "MeterSubscriberLines.h"
#include "ParsedRoundFile.h"
#include "PositionLines.h"
#include "RadioLines.h"
#include "ReaderWork.h"
#include "ReloadComparison.h"
#include "RoundHeaderLines.h"

#include <QuarnLine.h>

#include <map>
#include <string>
#include <vector>

namespace engine {

// What a load of a round file would change on a round the handheld holds.
struct HeldRound {
    std::wstring code;
    // What the rows the reader marked as theirs hold, each kind with its count (ReaderWork).
    std::vector<std::string> work;
    // Each value a reader can change that differs from what the file writes
    // (ReloadComparison).
    std::vector<std::string> differences;
};

// One load of a checked round file: the rounds it names go in, in one
// transaction, a batch of meters at a time, each line type by its own unit
// (the README's mapping table names the unit of each line type). The copy the
// check read is read again and each line parsed as its batch fills, so that only
// one batch is held.
// Every statement is compiled once per load and gets its values bound.
class RoundLoad {
public:
    // stamp: the time of the load.
    explicit RoundLoad(long long stamp);

    // The rounds of the file (all, or the one of `code`); `parsed` is what the
    // check of that file kept.
    void load(const LoadSource& file, int encoding, const ParsedRoundFile& parsed, const std::wstring& code, bool all);
    // What the load of the file would change on the rounds the handheld holds: the
    // load is made and undone, so the database stays as it was. A round of the file
    // that the handheld does not hold is not named.
    std::vector<HeldRound> compare(const LoadSource& file, int encoding, const ParsedRoundFile& parsed,
                                   const std::wstring& code, bool all);
    // Logs what the file carried that the handheld cannot hold, and what it added.
    void report(const std::string& file, const ParsedRoundFile& parsed);

private:
    std::vector<std::wstring> heldRounds(const ParsedRoundFile& parsed, const std::wstring& code, bool all);
    [[noreturn]] void refuse(const std::vector<HeldRound>& rounds) const;
    std::map<std::wstring, std::vector<std::string>> loadComparing(const std::vector<std::wstring>& held,
                                                                   ReloadComparison& comparison, const LoadSource& file,
                                                                   int encoding, const ParsedRoundFile& parsed,
                                                                   const std::wstring& code, bool all);
    void loadLines(const LoadSource& file, int encoding, const ParsedRoundFile& parsed, const std::wstring& code,
                   bool all);
    void removeOldRound(const std::wstring& code);
    static void skipIdsAlarmsName();
    void line(const QuarnLine::quarnLine_t& line);
    void startRound(const ParsedRound& round);
    void addMeter(const QuarnLine::quarnLine_t& line);
    void addFollower(const QuarnLine::quarnLine_t& line);
    void endRound();
    void loadBatch();
    [[noreturn]] void changedFile() const;

    const long long m_stamp;
    std::string m_file;
    const ParsedRoundFile* m_parsed = nullptr;
    std::wstring m_code;
    bool m_all = false;
    // The round whose lines are being read, and whether it is loaded.
    const ParsedRound* m_round = nullptr;
    bool m_loading = false;
    long long m_roundId = -1;
    std::size_t m_roundsSeen = 0;
    std::size_t m_metersSeen = 0;
    LoadReport m_report;
    LoadLookUps m_lookUps{m_report};
    RoundHeaderLines m_headers;
    MeterSubscriberLines m_meterLines;
    RadioLines m_radioLines;
    MeterChangeLines m_changeLines;
    EnquiryLines m_enquiryLines;
    PositionLines m_positionLines;
    std::vector<MeterLines> m_batch;
    std::vector<PositionLines::Positions> m_positions;
    std::vector<MeterRows> m_rows;

    engine_sql::Statement m_sameCode{"SELECT RND_id FROM TBL_ROUNDS WHERE RND_code = ?1;"};
    ReaderWork m_readerWork;
};

} // namespace engine
