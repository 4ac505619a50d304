#pragma once

#include "EngineSql.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace engine {

// What the reader did to a round the handheld holds, for a load that would replace
// it. The handheld application records its user on every row it makes or changes
// (a meter, a collect point, a position, a meter or module taken off or fitted),
// where a load leaves -1, and its readings are not flagged as the office's. An
// enquiry answer and an office reading carry no user: they are compared with what
// the office sends again (the lines of the file being loaded), so an answer given or
// a reading corrected on the handheld shows as a difference.
class ReaderWork {
public:
    // What the office's file sends for one round: each meter line's new reading by
    // meter serial, and how many answers each meter's answer lines of a date hold.
    struct Sent {
        std::map<std::wstring, std::pair<long long, long long>> readings;
        std::map<std::pair<std::wstring, long long>, long long> answers;
    };

    // Whether the handheld holds a round of that code at all.
    bool held(const std::wstring& code);
    // What the reader recorded on the round, each kind with its count ("2 reading(s)");
    // empty when the round is as the office sent it.
    std::vector<std::string> of(const std::wstring& code, const Sent& sent);

private:
    long long count(engine_sql::Statement& statement, const std::wstring& code);

    engine_sql::Statement m_held{"SELECT EXISTS (SELECT 1 FROM TBL_ROUNDS WHERE RND_code = ?1);"};
    // The readings taken on the handheld: not flagged as the office's (flag 0, or
    // left NULL by the application).
    engine_sql::Statement m_readings{
        "SELECT COUNT(*) FROM TBL_READS JOIN TBL_CLP_MTR_LINK ON RDS_CML_id = CML_id JOIN TBL_COLLECT_POINT ON "
        "CML_CLP_id = CLP_id JOIN TBL_ROUNDS ON CLP_RND_id = RND_id WHERE RND_code = ?1 AND "
        "IFNULL(RDS_from_facturation, 0) = 0;"};
    engine_sql::Statement m_officeReadings{
        "SELECT MTR_serial_number, RDS_date, RDS_meter_index FROM TBL_READS JOIN TBL_CLP_MTR_LINK ON RDS_CML_id = "
        "CML_id JOIN TBL_METER ON MTR_id = CML_MTR_id JOIN TBL_COLLECT_POINT ON CML_CLP_id = CLP_id JOIN TBL_ROUNDS "
        "ON CLP_RND_id = RND_id WHERE RND_code = ?1 AND IFNULL(RDS_from_facturation, 0) <> 0;"};
    engine_sql::Statement m_editedMeters{
        "SELECT COUNT(DISTINCT MTR_id) FROM TBL_METER JOIN TBL_CLP_MTR_LINK ON CML_MTR_id = MTR_id JOIN "
        "TBL_COLLECT_POINT ON CLP_id = CML_CLP_id JOIN TBL_ROUNDS ON RND_id = CLP_RND_id WHERE RND_code = ?1 AND "
        "IFNULL(MTR_update_USR_id, -1) > 0;"};
    engine_sql::Statement m_editedPlaces{
        "SELECT COUNT(*) FROM TBL_COLLECT_POINT JOIN TBL_ROUNDS ON RND_id = CLP_RND_id WHERE RND_code = ?1 AND "
        "(IFNULL(CLP_update_USR_id, -1) > 0 OR IFNULL(CLP_update_date, 0) > 0);"};
    engine_sql::Statement m_positions{
        "SELECT COUNT(*) FROM TBL_GPS_POSITION WHERE IFNULL(GPS_USR_id, -1) > 0 AND GPS_id IN (SELECT MTR_GPS_id "
        "FROM TBL_METER JOIN TBL_CLP_MTR_LINK ON CML_MTR_id = MTR_id JOIN TBL_COLLECT_POINT ON CLP_id = CML_CLP_id "
        "JOIN TBL_ROUNDS ON RND_id = CLP_RND_id WHERE RND_code = ?1 UNION SELECT CLP_GPS_id FROM TBL_COLLECT_POINT "
        "JOIN TBL_ROUNDS ON RND_id = CLP_RND_id WHERE RND_code = ?1);"};
    engine_sql::Statement m_metersOff{
        "SELECT COUNT(*) FROM TBL_UNMOUT_METER WHERE IFNULL(UMT_USR_id, -1) > 0 AND UMT_MTR_id IN (SELECT CML_MTR_id "
        "FROM TBL_CLP_MTR_LINK JOIN TBL_COLLECT_POINT ON CLP_id = CML_CLP_id JOIN TBL_ROUNDS ON RND_id = CLP_RND_id "
        "WHERE RND_code = ?1);"};
    engine_sql::Statement m_modules{
        "SELECT (SELECT COUNT(*) FROM TBL_MTR_RDO_LINK WHERE (IFNULL(MRL_start_USR_id, -1) > 0 OR "
        "IFNULL(MRL_end_USR_id, -1) > 0) AND MRL_MTR_id IN (SELECT CML_MTR_id FROM TBL_CLP_MTR_LINK JOIN "
        "TBL_COLLECT_POINT ON CLP_id = CML_CLP_id JOIN TBL_ROUNDS ON RND_id = CLP_RND_id WHERE RND_code = ?1)) + "
        "(SELECT COUNT(*) FROM TBL_UNMOUT_RADIO WHERE IFNULL(UMR_USR_id, -1) > 0 AND UMR_RDO_id IN (SELECT "
        "MRL_RDO_id FROM TBL_MTR_RDO_LINK JOIN TBL_CLP_MTR_LINK ON CML_MTR_id = MRL_MTR_id JOIN TBL_COLLECT_POINT ON "
        "CLP_id = CML_CLP_id JOIN TBL_ROUNDS ON RND_id = CLP_RND_id WHERE RND_code = ?1));"};
    engine_sql::Statement m_answers{
        "SELECT MTR_serial_number, IFNULL(ENQ_RST_modifDate, 0), COUNT(*) FROM TBL_ENQUIRY_RESULT JOIN TBL_METER ON "
        "MTR_id = ENQ_RST_MTR_id WHERE MTR_id IN (SELECT CML_MTR_id FROM TBL_CLP_MTR_LINK JOIN TBL_COLLECT_POINT ON "
        "CLP_id = CML_CLP_id JOIN TBL_ROUNDS ON RND_id = CLP_RND_id WHERE RND_code = ?1) GROUP BY 1, 2;"};
};

} // namespace engine
