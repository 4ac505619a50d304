/*
 * Deletes one round and every row reached through it by running a fixed list of DELETE statements,
 * each binding the round id as ?1. The texts are assembled once from shared subquery fragments
 * (collect points, installations, meters, subscribers, readings, radios) and kept in a
 * function-local static. Order is the main rule: a row goes before the rows its subquery walks
 * through, so readings precede installations, installations precede collect points, and the round
 * row comes last. remove stops at the first failing statement, and the statements that already ran
 * are not undone here.
 */
#include "RoundRemoval.h"

#include "EngineSql.h"
#include "TakeOffsWithoutFitting.h"

#include <string>
#include <vector>

namespace engine {

namespace {

// ?1 is the round; the rows hang off its collect points. Its meters are those
// installed there and those an installation names as revised.
const std::string kPlaces = "(SELECT CLP_id FROM TBL_COLLECT_POINT WHERE CLP_RND_id = ?1)";
// The round's installations; kReads and the reading deletes depend on these rows, so they must run
// before placeStatements deletes TBL_CLP_MTR_LINK.
const std::string kLinks = "(SELECT CML_id FROM TBL_CLP_MTR_LINK WHERE CML_CLP_id IN " + kPlaces + ")";
// UNION joins the installed meter ids with the revised ones and drops duplicates, so a meter both
// installed and named as revised is listed once.
const std::string kMeters = "(SELECT CML_MTR_id FROM TBL_CLP_MTR_LINK WHERE CML_CLP_id IN " + kPlaces +
                            " UNION SELECT CML_MTR_revised_id FROM TBL_CLP_MTR_LINK WHERE CML_CLP_id IN " + kPlaces +
                            ")";
// Read through the link rows, so every subscriber delete must run before TBL_SBC_CLP_LINK is
// cleared.
const std::string kSubscribers = "(SELECT SCL_SBC_id FROM TBL_SBC_CLP_LINK WHERE SCL_CLP_id IN " + kPlaces + ")";
// The readings of the round's installations; the error links and alarms are found through these
// rows.
const std::string kReads = "(SELECT RDS_id FROM TBL_READS WHERE RDS_CML_id IN " + kLinks + ")";
// The radio modules fitted on its meters and on no other, and not in the user's stock.
const std::string kRadios = "(SELECT MRL_RDO_id FROM TBL_MTR_RDO_LINK WHERE MRL_MTR_id IN " + kMeters +
                            " EXCEPT SELECT MRL_RDO_id FROM TBL_MTR_RDO_LINK WHERE MRL_MTR_id NOT IN " + kMeters +
                            " EXCEPT SELECT RST_RDO_id FROM TBL_RADIO_STOCK)";

// A module taken off whose fitting row is gone is the round's when its readings alone
// name a fitting no longer on the handheld: its unload named the taking off, and a load
// of the round would make the module current again with the taking off left behind.
// Asked before the readings go.
std::vector<std::string> takeOffStatements() {
    // True when some installation of this round has a reading naming a fitting that is gone.
    const std::string namesOne = std::string("EXISTS (SELECT 1 FROM TBL_CLP_MTR_LINK WHERE CML_CLP_id IN ") + kPlaces +
                                 " AND " + TakeOffsWithoutFitting::kNamesAFittingGone + ")";
    // The same test over every other round; a take-off that another round also claims survives
    // removal of this one.
    const std::string anotherNamesOne =
        std::string("EXISTS (SELECT 1 FROM TBL_CLP_MTR_LINK JOIN TBL_COLLECT_POINT ON CLP_id = CML_CLP_id JOIN "
                    "TBL_ROUNDS ON RND_id = CLP_RND_id WHERE RND_id <> ?1 AND ") +
        TakeOffsWithoutFitting::kNamesAFittingGone + ")";
    // Every unfitted take-off qualifies once the round passes both tests; the condition does not
    // tie a module to a particular reading.
    const std::string takeOffs = std::string("(SELECT UMR_RDO_id FROM TBL_UNMOUT_RADIO WHERE ") +
                                 TakeOffsWithoutFitting::kUnfitted + " AND " + namesOne + " AND NOT " +
                                 anotherNamesOne + ")";
    // The module rows go first because the second statement deletes the TBL_UNMOUT_RADIO rows the
    // first one's subquery reads; modules in the user's stock stay.
    return {
        "DELETE FROM TBL_RADIO WHERE RDO_id IN " + takeOffs +
            " AND RDO_id NOT IN (SELECT RST_RDO_id FROM TBL_RADIO_STOCK);",
        std::string("DELETE FROM TBL_UNMOUT_RADIO WHERE ") + TakeOffsWithoutFitting::kUnfitted + " AND " + namesOne +
            " AND NOT " + anotherNamesOne + ";",
    };
}

// Error links and alarms go first because they are found through TBL_READS and TBL_READS_HISTORY,
// which are deleted after them.
std::vector<std::string> readingStatements() {
    return {
        "DELETE FROM TBL_RDS_RDE_LINK WHERE REL_RDS_id IN " + kReads + ";",
        "DELETE FROM TBL_ALARM WHERE LRM_RDS_id IN " + kReads +
            " OR LRM_RDH_id IN (SELECT RDH_id FROM TBL_READS_HISTORY WHERE RDH_CML_id IN " + kLinks + ");",
        "DELETE FROM TBL_READS WHERE RDS_CML_id IN " + kLinks + ";",
        "DELETE FROM TBL_READS_HISTORY WHERE RDH_CML_id IN " + kLinks + ";",
    };
}

// kRadios reads TBL_MTR_RDO_LINK, so the take-off and module rows must go before the fittings; GPS
// rows are found through TBL_METER, so the meters go last.
std::vector<std::string> meterStatements() {
    return {
        "DELETE FROM TBL_UNMOUT_RADIO WHERE UMR_RDO_id IN " + kRadios + ";",
        "DELETE FROM TBL_RADIO WHERE RDO_id IN " + kRadios + ";",
        "DELETE FROM TBL_MTR_RDO_LINK WHERE MRL_MTR_id IN " + kMeters + ";",
        "DELETE FROM TBL_ENQUIRY_RESULT WHERE ENQ_RST_MTR_id IN " + kMeters + ";",
        "DELETE FROM TBL_UNMOUT_METER WHERE UMT_MTR_id IN " + kMeters + ";",
        "DELETE FROM TBL_METER_STOCK WHERE MST_MTR_id IN " + kMeters + ";",
        "DELETE FROM TBL_GPS_POSITION WHERE GPS_id IN (SELECT MTR_GPS_id FROM TBL_METER WHERE MTR_id IN " + kMeters +
            ") OR GPS_id IN (SELECT CLP_GPS_id FROM TBL_COLLECT_POINT WHERE CLP_RND_id = ?1);",
        "DELETE FROM TBL_METER WHERE MTR_id IN " + kMeters + ";",
    };
}

// Addresses are found through subscribers and collect points, subscribers through the link rows,
// and every earlier group through the installations, so collect points go last.
std::vector<std::string> placeStatements() {
    return {
        "DELETE FROM TBL_ADDRESS WHERE ADR_id IN (SELECT SBC_ADR_id FROM TBL_SUBSCRIBERS WHERE SBC_id IN " +
            kSubscribers + ") OR ADR_id IN (SELECT CLP_ADR_id FROM TBL_COLLECT_POINT WHERE CLP_RND_id = ?1);",
        "DELETE FROM TBL_SUBSCRIBERS WHERE SBC_id IN " + kSubscribers + ";",
        "DELETE FROM TBL_SBC_CLP_LINK WHERE SCL_CLP_id IN " + kPlaces + ";",
        "DELETE FROM TBL_CLP_MTR_LINK WHERE CML_CLP_id IN " + kPlaces + ";",
        "DELETE FROM TBL_COLLECT_POINT WHERE CLP_RND_id = ?1;",
    };
}

// The enquiries that no other round shares, their pages, lines and codes.
std::vector<std::string> enquiryStatements() {
    // Enquiries linked to this round and to no other one; the same ?1 binding serves both
    // references.
    const std::string enquiries = "(SELECT ERL_ENQ_id FROM TBL_ENQ_RND_LINK WHERE ERL_RND_id = ?1 AND ERL_ENQ_id NOT "
                                  "IN (SELECT ERL_ENQ_id FROM TBL_ENQ_RND_LINK WHERE ERL_RND_id <> ?1))";
    const std::string pages = "(SELECT EPL_PGE_id FROM TBL_ENQ_PGE_LINK WHERE EPL_ENQ_id IN " + enquiries + ")";
    const std::string lines = "(SELECT PLL_LNE_id FROM TBL_ENQ_PGE_LNE_LINK WHERE PLL_PGE_id IN " + pages + ")";
    // Codes and labels are found through line and page links, so they go before those links; each
    // link table is deleted only after the rows found through it.
    return {
        "DELETE FROM TBL_ENQUIRY_CODE WHERE ENQ_CDE_id IN (SELECT PCL_CDE_id FROM TBL_ENQ_PGE_CDE_LINK WHERE "
        "PCL_PGE_id IN " +
            pages + ") OR ENQ_CDE_id IN (SELECT CLL_CDE_id FROM TBL_ENQ_CDE_LNE_LINK WHERE CLL_LNE_id IN " + lines +
            ");",
        "DELETE FROM TBL_ENQUIRY_LABEL WHERE ENQ_LBL_id IN (SELECT ENQ_LNE_LBL_id FROM TBL_ENQUIRY_LINE WHERE "
        "ENQ_LNE_id IN " +
            lines + ");",
        "DELETE FROM TBL_ENQ_CDE_LNE_LINK WHERE CLL_LNE_id IN " + lines + ";",
        "DELETE FROM TBL_ENQUIRY_LINE WHERE ENQ_LNE_id IN " + lines + ";",
        "DELETE FROM TBL_ENQ_PGE_LNE_LINK WHERE PLL_PGE_id IN " + pages + ";",
        "DELETE FROM TBL_ENQ_PGE_CDE_LINK WHERE PCL_PGE_id IN " + pages + ";",
        "DELETE FROM TBL_ENQUIRY_PAGE WHERE ENQ_PGE_id IN " + pages + ";",
        "DELETE FROM TBL_ENQ_PGE_LINK WHERE EPL_ENQ_id IN " + enquiries + ";",
        "DELETE FROM TBL_ENQUIRY WHERE ENQ_id IN " + enquiries + ";",
    };
}

// The lambda runs only on the first call; later removals reuse the same texts.
const std::vector<std::string>& removalStatements() {
    static const std::vector<std::string> statements = [] {
        std::vector<std::string> all = takeOffStatements();
        for (std::string& statement : readingStatements())
            all.push_back(std::move(statement));
        for (std::vector<std::string> part : {meterStatements(), placeStatements()})
            for (std::string& statement : part)
                all.push_back(std::move(statement));
        all.push_back("DELETE FROM TBL_ROUND_METER_AREA WHERE RMA_RND_id = ?1;");
        all.push_back("DELETE FROM TBL_ROUND_SUBSCRIBER_AREA WHERE RSA_RND_id = ?1;");
        all.push_back("DELETE FROM TBL_AUTHORISED_USERS WHERE ARS_RND_id = ?1;");
        for (std::string& s : enquiryStatements())
            all.push_back(std::move(s));
        // The enquiry subquery reads TBL_ENQ_RND_LINK, so that table is cleared only after
        // enquiryStatements; the round row goes last of all.
        all.push_back("DELETE FROM TBL_ENQ_RND_LINK WHERE ERL_RND_id = ?1;");
        all.push_back("DELETE FROM TBL_ROUNDS WHERE RND_id = ?1;");
        return all;
    }();
    return statements;
}

} // namespace

// Each text is compiled again on every call; a failure returns at once, so the statements after it
// never run.
bool RoundRemoval::remove(long long roundId) {
    for (const std::string& text : removalStatements()) {
        engine_sql::Statement statement(text);
        if (!statement.integer(1, roundId).run())
            return false;
    }
    return true;
}

} // namespace engine
