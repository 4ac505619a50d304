#pragma once

#include "EngineSql.h"
#include "HandheldReading.h"
#include "ReadingAlarms.h"
#include "UnloadMeter.h"
#include "UnloadOutput.h"

#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

namespace engine {

// The handheld's readings of a round that the lines do not reach, each named whole in
// a Warn line of the round once its collect points are written: a reading of a meter
// no meter change links to its collect point's line (one the reader fitted at a
// collect point it emptied, without a change), and a reading through a fitting that
// is no longer on the handheld or that is on another meter than its installation's
// (the schema's keys are not enforced): a radio line carries the readings of its own
// meter alone, so such a reading is named as its installation's meter's, with the meter
// the fitting is on. Every other reading goes out on its lines or is named there: by
// hand, those of the installations the lines reach; through a module, those of the
// fittings of their own meters (RadioLines). A reading whose date, index, status,
// consumption, method and reader its meter line carries loses only its module index
// and alarms, which the Warn names.
class UnreachedReadings {
public:
    void startRound();
    // A meter the lines reach: its installation's readings by hand and the readings
    // through its fittings go out on its lines or are named there.
    void reached(const UnloadMeter& meter);
    // The reading a meter line carries.
    void onMeterLine(long long readId) { m_onMeterLine.insert(readId); }
    // An installation of meter `meterId` that no meter change links to its collect
    // point's line.
    void unreached(long long linkId, long long meterId, const std::wstring& serial, long long cardOrder);

    void unload(long long roundId, UnloadOutput& out, ReadingAlarms& alarms);

    // Why no line carries an installation no meter change links to its collect point's
    // line, as a Warn says it.
    static std::string unlinkedWhy(const std::wstring& serial, long long cardOrder);

private:
    struct Installation {
        long long link;
        long long meter;
        std::wstring serial;
        long long cardOrder;
    };
    // A reading with the meter of its installation (`meterId`, `serial`) and the serial
    // of the meter its fitting is on.
    void name(const HandheldReading& reading, long long meterId, const std::wstring& serial,
              const std::wstring& fittedOn, const std::string& unlinked, UnloadOutput& out, ReadingAlarms& alarms);

    std::unordered_set<long long> m_reachedMeters;
    std::unordered_set<long long> m_onMeterLine;
    std::vector<Installation> m_unreached;
    std::unordered_set<long long> m_named;
    // Whether the handheld holds any reading through a fitting that is gone or on
    // another meter than its installation's, asked once per unload.
    std::optional<bool> m_anyStray;

    // The serial of the meter the reading's fitting is on follows its columns.
    engine_sql::Statement m_readingsOf{
        std::string("SELECT ") + HandheldReading::kColumns + ", fittedOn.MTR_serial_number FROM TBL_READS " +
        HandheldReading::kJoins +
        " LEFT JOIN TBL_METER AS fittedOn ON fittedOn.MTR_id = readFitting.MRL_MTR_id WHERE RDS_CML_id = ?1 AND "
        "IFNULL(RDS_from_facturation, 0) = 0 ORDER BY RDS_date, RDS_id;"};
    // A meter row gone counts as another meter: no radio line visits its fittings.
    engine_sql::Statement m_anyStrayQuery{
        "SELECT EXISTS (SELECT 1 FROM TBL_READS LEFT JOIN TBL_MTR_RDO_LINK ON MRL_id = RDS_MRL_id LEFT JOIN "
        "TBL_CLP_MTR_LINK ON CML_id = RDS_CML_id LEFT JOIN TBL_METER ON MTR_id = CML_MTR_id WHERE RDS_MRL_id > 0 AND "
        "IFNULL(RDS_from_facturation, 0) = 0 AND (MRL_id IS NULL OR MRL_MTR_id IS NOT MTR_id));"};
    // The round's readings through a fitting that is gone or on another meter than
    // their installation's; after their columns, the serial of the meter the fitting
    // is on, and the serial and id of the installation's meter.
    engine_sql::Statement m_strays{
        std::string("SELECT ") + HandheldReading::kColumns +
        ", fittedOn.MTR_serial_number, placeMeter.MTR_serial_number, CML_MTR_id FROM TBL_COLLECT_POINT JOIN "
        "TBL_CLP_MTR_LINK ON CML_CLP_id = CLP_id LEFT JOIN TBL_METER AS placeMeter ON placeMeter.MTR_id = "
        "CML_MTR_id JOIN TBL_READS ON RDS_CML_id = CML_id " +
        HandheldReading::kJoins +
        " LEFT JOIN TBL_METER AS fittedOn ON fittedOn.MTR_id = readFitting.MRL_MTR_id WHERE CLP_RND_id = ?1 AND "
        "IFNULL(RDS_from_facturation, 0) = 0 AND RDS_MRL_id > 0 AND (readFitting.MRL_id IS NULL OR "
        "readFitting.MRL_MTR_id IS NOT placeMeter.MTR_id) ORDER BY CLP_card_order, CLP_id, CML_id, RDS_date, RDS_id;"};
};

} // namespace engine
