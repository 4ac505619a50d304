#pragma once

#include "EngineSql.h"
#include "HandheldReading.h"
#include "LoadLookUps.h"
#include "MeterLines.h"
#include "PlaceInstallations.h"
#include "PositionLines.h"
#include "ReadingAlarms.h"
#include "UnloadLine.h"
#include "UnloadMeter.h"
#include "UnloadOutput.h"
#include "UnreachedReadings.h"

#include <functional>
#include <optional>
#include <vector>

namespace engine {

// The meter and subscriber line, '1': the collect point, its subscriber, the
// meter, its model and installation, the billing history, the previous and the
// new reading (the README's mapping table gives each field's column). The
// readings a load writes are marked as the office's (…_from_facturation).
class MeterSubscriberLines {
public:
    // The ids of a batch's first rows; the rows of meter i follow at + i.
    struct Batch {
        long long firstPlace = -1;
        long long firstMeter = -1;
        long long firstLink = -1;
    };
    // The meters of a collect point: the one its meter line is written for, then those
    // that changes fitted after it, in order.
    using After = std::function<void(const std::vector<UnloadMeter>&)>;
    // A meter of a collect point that no line carries, and why.
    using Unreached = std::function<void(const UnloadMeter&, const std::string&)>;

    // The rows of a few meters, table by table. Each table receives its rows in the
    // meters' order, so every row has the id it would have had if the meters had
    // gone in one by one. positions[i]: the GPS positions the lines of meter i gave.
    Batch load(long long roundId, int defaultWheels, const std::vector<MeterLines>& meters,
               const std::vector<PositionLines::Positions>& positions, LoadLookUps& lookUps);

    // Writes the round's meter lines by card order, each followed by what `after` writes
    // for the meters of its collect point (`unreached` names what a meter no line
    // carries held); then names the round's readings that none of those lines reach
    // (UnreachedReadings).
    void unload(long long roundId, UnloadOutput& out, ReadingAlarms& alarms, const After& after,
                const Unreached& unreached);

private:
    long long insertPlaces(long long roundId, const std::vector<MeterLines>& meters, LoadLookUps& lookUps);
    long long insertMeters(int defaultWheels, const std::vector<MeterLines>& meters,
                           const std::vector<PositionLines::Positions>& positions, LoadLookUps& lookUps);
    long long insertLinks(const std::vector<MeterLines>& meters, long long firstPlace, long long firstMeter);
    void insertReadings(const std::vector<MeterLines>& meters, long long firstLink, LoadLookUps& lookUps);
    void insertHistory(const std::vector<MeterLines>& meters, long long firstLink, LoadLookUps& lookUps);

    // One installation of the collect point being unloaded, as the round's query gave it.
    struct PlaceRow {
        PlaceInstallations::Installation installation;
        UnloadMeter meter;
        // What its meter line would carry, as the handheld holds it.
        struct LineValues {
            long long cardOrder = -1;
            std::wstring subscriberInformation, placeTag, meterInformation, correctedSerial, meterTag, note;
            // NULL: none; -1 is the load's "none" too.
            std::optional<double> minimum, maximum;
            long long changeAuthorised = 1;
            long long updated = 0;
            long long previousDate = 0;
            // Whether the installation has a previous reading at all.
            bool previousRecorded = false;
            std::optional<long long> previousIndex;
        } values;
        // Its reading: the one the handheld took, else the one the office sent.
        HandheldReading reading;
        // The code of its model's fluid.
        std::wstring fluid;
        // MTR_revised_wheels, -1 for none.
        long long correctedWheels = -1;
        // How many readings the handheld took by hand of it.
        long long handReadings = 0;
        // The index the office gave the meter when a change fitted it.
        std::optional<long long> officeIndex;
        // What the handheld holds of the meter in the columns its meter line carries,
        // where it is not what a load gives a meter a change fits (column, value as a
        // Warn names it): a meter line carries the first meter's alone.
        std::vector<std::pair<std::string, std::string>> lineValues;
    };

    void readPlaceRow(sqlite3_stmt* row);
    void unloadPlace(UnloadOutput& out, const After& after, const Unreached& unreached);
    PlaceRow& placeRow(long long linkId);
    // The meter line of the collect point's first meter, its values through the gate;
    // the id of the handheld's reading it carries, -1 for none.
    long long writeMeterLine(const PlaceRow& place, const std::string& what, UnloadOutput& out);
    // Whether the line takes the reading's date and index.
    bool fitReading(const PlaceRow& place, const std::string& what, UnloadLine<MeterSubscriberQuarnModel>& line,
                    UnloadOutput& out);
    // The readings the handheld took by hand of an installation that no line carries.
    void warnUncarried(const PlaceRow& place, const std::string& what, UnloadOutput& out);
    // A meter a change fitted after `first`: its index, and what its meter line would
    // have carried, named. Its readings through a module are its radio lines'.
    void fitted(const PlaceRow& first, const PlaceRow& place, UnloadMeter& meter, UnloadOutput& out);
    static const HandheldReading* readingAtChange(const std::vector<HandheldReading>& readings, long long start,
                                                  long long replacedEnd);
    std::vector<HandheldReading> readingsOf(long long linkId, UnloadOutput& out);
    // The kinds of the alarms recorded on a reading, as a Warn names them.
    std::string alarmsOn(const HandheldReading& reading, UnloadOutput& out);
    // The billing history slots of a meter line.
    void fillHistory(UnloadLine<MeterSubscriberQuarnModel>& line, long long linkId, UnloadOutput& out);

    bool m_roundHasHistory = false;
    PlaceInstallations m_place;
    UnreachedReadings m_unreachedReadings;
    std::vector<PlaceRow> m_placeRows;

    engine_sql::RowInsert m_places{"INSERT INTO TBL_COLLECT_POINT (CLP_RND_id, CLP_ADR_id, CLP_CPG_id, CLP_GPS_id, "
                                   "CLP_card_order, CLP_name, CLP_informations, CLP_note, CLP_update_date, "
                                   "CLP_update_USR_id) VALUES ",
                                   "(?, -1, ?, -1, ?, '', ?, '', 0, -1)", 4};
    engine_sql::RowInsert m_subscribers{"INSERT INTO TBL_SUBSCRIBERS (SBC_ADR_id, SBC_lastname, SBC_firstname, "
                                        "SBC_informations) VALUES ",
                                        "(-1, '', '', ?)", 1};
    engine_sql::RowInsert m_subscriberLinks{
        "INSERT INTO TBL_SBC_CLP_LINK (SCL_SBC_id, SCL_CLP_id, SCL_start_date, SCL_end_date) VALUES ", "(?, ?, 0, 0)",
        2};
    engine_sql::RowInsert m_meters{"INSERT INTO TBL_METER (MTR_MMD_id, MTR_MTG_id, MTR_GPS_id, MTR_serial_number, "
                                   "MTR_revised_serial_number, MTR_revised_wheels, MTR_informations, MTR_anomaly, "
                                   "MTR_note, MTR_update_date, MTR_update_USR_id) VALUES ",
                                   "(?, ?, ?, ?, ?, ?, ?, '', ?, ?, -1)", 9};
    engine_sql::RowInsert m_meterLinks{
        "INSERT INTO TBL_CLP_MTR_LINK (CML_CLP_id, CML_MTR_id, CML_CML_replacement_id, CML_MTR_revised_id, "
        "CML_start_date, CML_min_consumption, CML_max_consumption, CML_meter_change_authorisation) VALUES ",
        "(?, ?, -1, -1, ?, ?, ?, ?)", 6};
    engine_sql::RowInsert m_previousReadings{
        "INSERT INTO TBL_READS_HISTORY (RDH_CML_id, RDH_RCS_id, RDH_RMT_id, RDH_MRL_id, RDH_RDH_history_parent_id, "
        "RDH_RDS_parent_id, RDH_USR_id, RDH_end_date, RDH_start_date, RDH_meter_index, RDH_from_facturation, "
        "RDH_previous_read) VALUES ",
        "(?, -1, -1, -1, -1, -1, -1, ?, ?, ?, 1, 1)", 4};
    engine_sql::RowInsert m_history{
        "INSERT INTO TBL_READS_HISTORY (RDH_CML_id, RDH_RCS_id, RDH_RMT_id, RDH_MRL_id, RDH_RDH_history_parent_id, "
        "RDH_RDS_parent_id, RDH_USR_id, RDH_end_date, RDH_start_date, RDH_consumption, RDH_from_facturation, "
        "RDH_previous_read) VALUES ",
        "(?, -1, ?, -1, -1, -1, -1, ?, ?, ?, 1, 0)", 5};
    engine_sql::RowInsert m_readings{
        "INSERT INTO TBL_READS (RDS_CML_id, RDS_RCS_id, RDS_RMT_id, RDS_MRL_id, RDS_USR_id, RDS_date, "
        "RDS_meter_index, RDS_radio_index, RDS_consumption, RDS_average, RDS_tendency, RDS_from_facturation, "
        "RDS_current) VALUES ",
        "(?, ?, ?, -1, ?, ?, ?, 0, ?, 0, 0, 1, 1)", 7};

    // The readings of an installation, the first taken first.
    engine_sql::Statement m_readingsOf{std::string("SELECT ") + HandheldReading::kColumns + " FROM TBL_READS " +
                                       HandheldReading::kJoins + " WHERE RDS_CML_id = ?1 ORDER BY RDS_date, RDS_id;"};
    // The alarms recorded on the handheld's readings, for the unload in progress.
    ReadingAlarms* m_alarms = nullptr;
    // The subscriber informations of a collect point as the office sent them.
    engine_sql::Statement m_subscriberOf{
        "SELECT SBC_informations FROM TBL_SBC_CLP_LINK JOIN TBL_SUBSCRIBERS ON SBC_id = "
        "SCL_SBC_id WHERE SCL_CLP_id = ?1 ORDER BY SCL_id LIMIT 1;"};
    engine_sql::Statement m_hasHistory{
        "SELECT EXISTS (SELECT 1 FROM TBL_READS_HISTORY JOIN TBL_CLP_MTR_LINK ON CML_id = RDH_CML_id "
        "JOIN TBL_COLLECT_POINT ON CLP_id = CML_CLP_id WHERE CLP_RND_id = ?1 AND RDH_from_facturation = 1 "
        "AND RDH_previous_read = 0 AND IFNULL(RDH_MRL_id, -1) <= 0);"};
    engine_sql::Statement m_historyOf{"SELECT RMT_value, RDH_end_date, RDH_consumption FROM TBL_READS_HISTORY "
                                      "LEFT JOIN TBL_READ_METHOD ON RMT_id = RDH_RMT_id WHERE RDH_CML_id = ?1 AND "
                                      "RDH_from_facturation = 1 AND RDH_previous_read = 0 AND "
                                      "IFNULL(RDH_MRL_id, -1) <= 0 ORDER BY RDH_id LIMIT 4;"};
    // The round's collect points by card order, each with its installations and what
    // their meter lines carry. An installation's reading is the one the handheld took,
    // else the one the office sent.
    engine_sql::Statement m_installations{
        std::string("SELECT CLP_card_order, CLP_informations, CPG_code, MTR_informations, MTR_serial_number, "
                    "MMD_wheels, MTR_revised_serial_number, MTR_revised_wheels, CML_min_consumption, "
                    "CML_max_consumption, CML_meter_change_authorisation, MTG_code, MTR_note, MTR_update_date, "
                    "FLD_code, "
                    "(SELECT RDH_end_date FROM TBL_READS_HISTORY WHERE RDH_CML_id = CML_id AND RDH_previous_read = 1 "
                    "AND IFNULL(RDH_MRL_id, -1) <= 0 ORDER BY RDH_end_date DESC LIMIT 1), "
                    "(SELECT RDH_meter_index FROM TBL_READS_HISTORY WHERE RDH_CML_id = CML_id AND RDH_previous_read "
                    "= 1 AND IFNULL(RDH_MRL_id, -1) <= 0 ORDER BY RDH_end_date DESC LIMIT 1), "
                    "MTR_id, CML_id, MTR_GPS_id, MMD_model, MMD_unit, MMD_index_max, CML_start_date, "
                    "CLP_id, CLP_GPS_id, CML_CML_replacement_id, CML_end_date, "
                    "(SELECT COUNT(*) FROM TBL_READS WHERE RDS_CML_id = CML_id AND IFNULL(RDS_from_facturation, 0) = 0 "
                    "AND IFNULL(RDS_MRL_id, -1) <= 0), ") +
        HandheldReading::kColumns +
        " FROM TBL_COLLECT_POINT "
        "LEFT JOIN TBL_CLP_MTR_LINK ON CML_CLP_id = CLP_id "
        "LEFT JOIN TBL_METER ON MTR_id = CML_MTR_id "
        "LEFT JOIN TBL_METER_MODEL ON MMD_id = MTR_MMD_id "
        "LEFT JOIN TBL_FLUID ON FLD_id = MMD_FLD_id "
        "LEFT JOIN TBL_CLP_TAG ON CPG_id = CLP_CPG_id "
        "LEFT JOIN TBL_METER_TAG ON MTG_id = MTR_MTG_id "
        "LEFT JOIN TBL_READS ON RDS_id = (SELECT RDS_id FROM TBL_READS WHERE RDS_CML_id = CML_id "
        "ORDER BY IFNULL(RDS_from_facturation, 0), RDS_current DESC, RDS_date DESC, RDS_id DESC LIMIT 1) " +
        HandheldReading::kJoins + " WHERE CLP_RND_id = ?1 ORDER BY CLP_card_order, CLP_id, CML_id;"};
};

} // namespace engine
