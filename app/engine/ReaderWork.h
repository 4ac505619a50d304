#pragma once

#include "EngineSql.h"
#include "TakeOffsWithoutFitting.h"

#include <string>
#include <vector>

namespace engine {

// What the reader did to a round the handheld holds, for a load that would replace
// it, as the handheld application marks it: its user on every row it makes or
// changes (a meter, a collect point, a position, a meter or module taken off or
// fitted), where a load leaves -1, and its readings not flagged as the office's.
// What carries no user is compared with the file instead (ReloadComparison). A module
// taken off whose fitting row is gone carries nothing else that could show it: it
// counts, whatever its mark, for each round whose readings name a fitting no longer on
// the handheld (the unload names it there, TakeOffsWithoutFitting), and for the round
// whose file fits the module again (refitted).
class ReaderWork {
public:
    // A module taken off that the handheld fits on no meter.
    struct Unfitted {
        long long module = -1;
        std::wstring serial;
        long long date = 0;
    };

    // Whether the handheld holds a round of that code at all.
    bool held(const std::wstring& code);
    // What the reader recorded on the round, each kind with its count ("2 reading(s)");
    // empty when no row carries the reader's mark.
    std::vector<std::string> of(const std::wstring& code);
    // The modules taken off that the handheld fits on no meter, before a load.
    std::vector<Unfitted> unfitted();
    // Of those, each the load fitted on a meter of the round, as a difference names it.
    std::vector<std::string> refitted(const std::wstring& code, const std::vector<Unfitted>& before);

private:
    long long count(engine_sql::Statement& statement, const std::wstring& code);

    engine_sql::Statement m_held{"SELECT EXISTS (SELECT 1 FROM TBL_ROUNDS WHERE RND_code = ?1);"};
    // The readings taken on the handheld: not flagged as the office's (flag 0, or
    // left NULL by the application).
    engine_sql::Statement m_readings{
        "SELECT COUNT(*) FROM TBL_READS JOIN TBL_CLP_MTR_LINK ON RDS_CML_id = CML_id JOIN TBL_COLLECT_POINT ON "
        "CML_CLP_id = CLP_id JOIN TBL_ROUNDS ON CLP_RND_id = RND_id WHERE RND_code = ?1 AND "
        "IFNULL(RDS_from_facturation, 0) = 0;"};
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
    // A module taken off counts for the round whose fitting of it ended, or for the
    // round whose meters alone fit it: the reader of another round that fits it too
    // did nothing to this one.
    engine_sql::Statement m_modules{
        "WITH meters AS (SELECT CML_MTR_id AS id FROM TBL_CLP_MTR_LINK JOIN TBL_COLLECT_POINT ON CLP_id = CML_CLP_id "
        "JOIN TBL_ROUNDS ON RND_id = CLP_RND_id WHERE RND_code = ?1) SELECT (SELECT COUNT(*) FROM TBL_MTR_RDO_LINK "
        "WHERE (IFNULL(MRL_start_USR_id, -1) > 0 OR IFNULL(MRL_end_USR_id, -1) > 0) AND MRL_MTR_id IN (SELECT id "
        "FROM meters)) + (SELECT COUNT(*) FROM TBL_UNMOUT_RADIO WHERE IFNULL(UMR_USR_id, -1) > 0 AND (UMR_RDO_id IN "
        "(SELECT MRL_RDO_id FROM TBL_MTR_RDO_LINK WHERE MRL_MTR_id IN (SELECT id FROM meters) AND "
        "(IFNULL(MRL_end_date, 0) > 0 OR IFNULL(MRL_end_USR_id, -1) > 0)) OR (UMR_RDO_id IN (SELECT MRL_RDO_id FROM "
        "TBL_MTR_RDO_LINK WHERE MRL_MTR_id IN (SELECT id FROM meters)) AND UMR_RDO_id NOT IN (SELECT MRL_RDO_id FROM "
        "TBL_MTR_RDO_LINK WHERE MRL_MTR_id NOT IN (SELECT id FROM meters)))));"};
    engine_sql::Statement m_unfittedCount{std::string("SELECT COUNT(*) FROM TBL_UNMOUT_RADIO WHERE ") +
                                          TakeOffsWithoutFitting::kUnfitted + ";"};
    engine_sql::Statement m_namesAFittingGone{
        std::string("SELECT EXISTS (SELECT 1 FROM TBL_CLP_MTR_LINK JOIN TBL_COLLECT_POINT ON CLP_id = CML_CLP_id "
                    "JOIN TBL_ROUNDS ON RND_id = CLP_RND_id WHERE RND_code = ?1 AND ") +
        TakeOffsWithoutFitting::kNamesAFittingGone + ");"};
    engine_sql::Statement m_unfitted{std::string("SELECT UMR_RDO_id, RDO_serial_number, UMR_date FROM "
                                                 "TBL_UNMOUT_RADIO LEFT JOIN TBL_RADIO ON RDO_id = UMR_RDO_id WHERE ") +
                                     TakeOffsWithoutFitting::kUnfitted + " ORDER BY UMR_id;"};
    // The meter of the round that fits module ?2, with its card order.
    engine_sql::Statement m_fittedOn{
        "SELECT MTR_serial_number, CLP_card_order FROM TBL_MTR_RDO_LINK JOIN TBL_CLP_MTR_LINK ON CML_MTR_id = "
        "MRL_MTR_id JOIN TBL_METER ON MTR_id = CML_MTR_id JOIN TBL_COLLECT_POINT ON CLP_id = CML_CLP_id JOIN "
        "TBL_ROUNDS ON RND_id = CLP_RND_id WHERE RND_code = ?1 AND MRL_RDO_id = ?2 ORDER BY CLP_card_order, MRL_id "
        "LIMIT 1;"};
};

} // namespace engine
