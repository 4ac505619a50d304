#pragma once

#include "AlarmKinds.h"
#include "EngineSql.h"
#include "HandheldReading.h"
#include "LoadReport.h"
#include "MeterLines.h"
#include "MeterRows.h"
#include "ReadingAlarms.h"
#include "TakeOffsWithoutFitting.h"
#include "UnloadLine.h"
#include "UnloadMeter.h"
#include "UnloadOutput.h"

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace engine {

// The radio module line '2' and the extended radio reading '4': the module, its
// model and fitting on the meter, its readings and their alarms (the README's
// mapping table gives each field's column). The alarm flags are alarms of the
// general kinds they name (AlarmKinds), on the reading they belong to; the
// readings a load writes are marked as the office's (RDH_from_facturation).
class RadioLines {
public:
    // The modules, fittings and readings of a batch of meters, once the meters and
    // their installations are in: rows[i] holds those of meter line i, and a line goes
    // to the meter it names.
    void load(const std::vector<MeterLines>& meters, const std::vector<MeterRows>& rows, LoadReport& report);

    // The modules a load knows go with a round it removes: they are read again.
    void forgetModules() { m_radioSerials.reset(); }

    // Whether the round has any fitted module: without, its meters cost nothing here.
    // `alarms`: the handheld readings' alarms, `takeOffs` the modules taken off whose
    // ended fitting is gone, for the unload in progress.
    void startRound(long long roundId, ReadingAlarms& alarms, TakeOffsWithoutFitting& takeOffs);
    void unloadRadios(const UnloadMeter& meter, UnloadOutput& out);
    void unloadExtendedReadings(const UnloadMeter& meter, UnloadOutput& out);
    // The modules fitted on a meter no line of the round carries (`why`), in place or
    // taken off: each named whole, with everything its line would have held. The
    // readings through them are named with the meter's (UnreachedReadings).
    void nameUnreached(const UnloadMeter& meter, const std::string& why, UnloadOutput& out);

private:
    // A module fitted on meter `meter` of a batch, by a radio line or, when no radio
    // line of its meter fits it, by an extended reading alone.
    struct Fitting {
        const MeterRows::Meter* meter;
        const AMRQuarnModel* radio;
        const ExtendedAMRQuarnModel* extended;
        long long radioId;
    };
    struct Alarm {
        std::size_t read;
        long long date;
        long long kind;
        std::optional<long long> value; // a raw value (a status, a slot's digit)
    };
    // The rows of a batch, as they are gathered.
    struct Batch {
        std::vector<Fitting> fittings;
        std::vector<std::vector<std::size_t>> extendedFitting; // meter -> reading -> fitting
        std::vector<long long> fittingIds;
        std::map<std::wstring, std::size_t> pendingRadios; // serial -> module row of this batch
        std::vector<std::wstring> pendingSerials;
        std::vector<Alarm> alarms;
        std::vector<std::size_t> extendedReads; // the read row of each extended reading
    };

    long long radioModel(const std::wstring& reference, long long indexLimit);
    long long alarmKind();
    long long statusKind();
    long long remoteMethod();
    void loadRadioSerials();
    long long radioId(Batch& batch, const std::wstring& serial, long long model, const std::wstring& internal,
                      const std::wstring& key, int tries, long lastTry, bool update);
    void gatherFittings(const std::vector<MeterLines>& meters, const std::vector<MeterRows>& rows, Batch& batch,
                        LoadReport& report);
    void gatherExtendedFittings(const MeterLines& meter, const MeterRows& rows, std::size_t i, Batch& batch);
    void insertModules(Batch& batch);
    void insertFittings(Batch& batch);
    std::size_t gatherRadioReads(Batch& batch, LoadReport& report);
    void gatherRadioRead(long long link, long long fitting, const AMRQuarnModel& radio, bool previous,
                         std::size_t& reads, Batch& batch, LoadReport& report);
    std::size_t gatherExtendedReads(const std::vector<MeterLines>& meters, const std::vector<MeterRows>& rows,
                                    std::size_t reads, Batch& batch, LoadReport& report);
    void insertAlarms(long long firstRead, Batch& batch);
    void insertSlots(const std::vector<MeterLines>& meters, const std::vector<MeterRows>& rows, long long firstRead,
                     Batch& batch);
    // A module fitted on a meter, as an unload reads it.
    struct Module {
        long long fitting = -1;
        long long installed = 0;
        std::optional<long long> port;
        std::wstring serial;
        std::wstring internalSerial;
        std::wstring data;
        long long tries = 0;
        long long lastTry = 0;
        std::wstring reference;
        std::optional<long long> maxIndex;
        long long ended = 0;
        long long module = -1; // its row, RDO_id
    };
    static Module moduleOf(sqlite3_stmt* row);
    // Every field a module's line would have held, as a Warn names them.
    std::string heldText(const Module& module, const UnloadMeter& meter, UnloadOutput& out);
    // A module in place whose take-off no ended fitting explains: named.
    void warnTakenOffElsewhere(const Module& module, const std::string& what, UnloadOutput& out);
    // The module's line with what describes the module.
    void fitModule(const Module& module, const UnloadMeter& meter, UnloadLine<AMRQuarnModel>& line, UnloadOutput& out);
    // Whether a line of the module would say nothing its extended readings do not.
    bool describedByExtended(const Module& module, const UnloadLine<AMRQuarnModel>& line);
    // A module taken off, named with every field its line would have carried.
    void warnTakenOff(const Module& module, const UnloadMeter& meter, const std::string& what, UnloadOutput& out);
    // The handheld's readings through a fitting, but `carried` (the one a line holds),
    // or `carried` alone when `only`.
    void warnReads(long long fitting, const std::string& what, const std::string& why, UnloadOutput& out,
                   long long carried = -1, bool only = false);
    std::string alarmsText(long long readId, UnloadOutput& out);
    void readPrevious(UnloadLine<AMRQuarnModel>& radio, long long fitting, UnloadOutput& out);
    void readCurrent(UnloadLine<AMRQuarnModel>& radio, long long fitting, UnloadOutput& out);
    void warnUncarriedAlarms(const std::string& index, const std::string& what, UnloadOutput& out);
    // The module statuses of the handheld's reading its line carries but the one in
    // the line, each named whole.
    void warnOtherStatuses(const Module& module, const std::string& what, UnloadOutput& out);
    // The handheld's reading its line carries, where the meter line carries another:
    // what only a meter line has fields for, named with the reading whole.
    void warnMeterLineValues(const Module& module, const UnloadMeter& meter, const std::string& what,
                             UnloadOutput& out);
    // The end of a Warn naming the handheld's reading `readId`, which no radio line
    // carries for `why`: the reading the meter line carries goes out there all the
    // same, and loses only what a radio line alone holds.
    std::string notOnItsLine(long long readId, const std::string& why) const;
    void readSlots(UnloadLine<ExtendedAMRQuarnModel>& reading, long long readId, UnloadOutput& out);

    bool m_roundHasRadios = false;
    AlarmKinds m_alarmKinds;
    ReadingAlarms* m_readingAlarms = nullptr;
    TakeOffsWithoutFitting* m_takeOffs = nullptr;
    // The meter whose modules are being unloaded: a radio line carries the readings of
    // its installations (and of none a round holds) through its fittings.
    long long m_meterId = -1;
    // The reading the current reading of a radio line was taken from, and whether it
    // is the handheld's (else the office's).
    long long m_readId = -1;
    bool m_readIsHandheld = false;
    // The handheld's reading as a Warn names it whole.
    HandheldReading m_read;
    // Its date and index as a Warn names them, and how many module statuses it holds.
    long long m_readDate = 0;
    std::string m_readIndex;
    long long m_readStatuses = 0;
    // The handheld's reading the meter line of the meter being unloaded carries.
    long long m_lineReading = -1;
    // The fittings of the round whose module has no radio line (one the load would
    // refuse): their extended readings follow them.
    std::set<long long> m_withoutLine;
    std::map<std::pair<std::wstring, long long>, long long> m_radioModels;
    std::optional<std::map<std::wstring, long long>> m_radioSerials;
    std::optional<long long> m_alarmKind;
    std::optional<long long> m_statusKind;
    std::optional<long long> m_remoteMethod;

    // A model made by a load has no maker (-1) and model id 0.
    engine_sql::Statement m_radioModel{"SELECT RMD_id FROM TBL_RADIO_MODEL WHERE RMD_type = ?1 AND RMD_index_limit IS "
                                       "?2 AND RMD_MNF_id = -1 AND RMD_model_id = 0 ORDER BY RMD_id LIMIT 1;"};
    engine_sql::Statement m_newRadioModel{"INSERT INTO TBL_RADIO_MODEL (RMD_MNF_id, RMD_model_id, RMD_config, "
                                          "RMD_type, RMD_mode, RMD_index_limit) VALUES (-1, 0, '', ?1, '', ?2);"};
    engine_sql::Statement m_radioSerialsQuery{"SELECT RDO_id, RDO_serial_number FROM TBL_RADIO ORDER BY RDO_id;"};
    engine_sql::Statement m_updateRadio{"UPDATE TBL_RADIO SET RDO_RMD_id = ?2, RDO_internal_serial_number = ?3, "
                                        "RDO_decryptKey = ?4, RDO_read_try_count = ?5, RDO_last_read_try_date = ?6 "
                                        "WHERE RDO_id = ?1;"};
    engine_sql::RowInsert m_radios{"INSERT INTO TBL_RADIO (RDO_RMD_id, RDO_serial_number, RDO_internal_serial_number, "
                                   "RDO_activity_days, RDO_decryptKey, RDO_read_try_count, RDO_last_read_try_date, "
                                   "RDO_update) VALUES ",
                                   "(?, ?, ?, '', ?, ?, ?, 0)", 6};
    // The line gives no fitter and no end: -1 and 0. MRL_from_maker keeps its default.
    engine_sql::RowInsert m_fittings{"INSERT INTO TBL_MTR_RDO_LINK (MRL_MTR_id, MRL_RDO_id, MRL_start_USR_id, "
                                     "MRL_end_USR_id, MRL_start_date, MRL_end_date, MRL_MTR_sensor_port, MRL_update) "
                                     "VALUES ",
                                     "(?, ?, -1, -1, ?, 0, ?, 0)", 4};
    engine_sql::RowInsert m_radioReads{
        "INSERT INTO TBL_READS_HISTORY (RDH_CML_id, RDH_RCS_id, RDH_RMT_id, RDH_MRL_id, RDH_RDH_history_parent_id, "
        "RDH_RDS_parent_id, RDH_USR_id, RDH_end_date, RDH_start_date, RDH_meter_index, RDH_radio_index, "
        "RDH_extend_value, RDH_from_facturation, RDH_previous_read) VALUES ",
        "(?, -1, ?, ?, ?, -1, -1, ?, ?, ?, ?, ?, 1, ?)", 10};
    engine_sql::RowInsert m_alarms{
        "INSERT INTO TBL_ALARM (LRM_TLR_id, LRM_RDS_id, LRM_RDH_id, LRM_start_date, LRM_end_date, LRM_value) VALUES ",
        "(?, -1, ?, ?, 0, ?)", 4};
    engine_sql::Statement m_alarmKindQuery{
        "SELECT TLR_id FROM TBL_TYPE_ALARM WHERE TLR_short_name = 'RAWAlarm' LIMIT 1;"};
    engine_sql::Statement m_statusKindQuery{
        "SELECT TLR_id FROM TBL_TYPE_ALARM WHERE TLR_short_name = 'RAWStatus' LIMIT 1;"};
    engine_sql::Statement m_remoteMethodQuery{
        "SELECT RMT_id FROM TBL_READ_METHOD WHERE RMT_value = 'T' ORDER BY RMT_id LIMIT 1;"};

    engine_sql::Statement m_hasRadios{"SELECT EXISTS (SELECT 1 FROM TBL_MTR_RDO_LINK JOIN TBL_CLP_MTR_LINK ON "
                                      "CML_MTR_id = MRL_MTR_id JOIN TBL_COLLECT_POINT ON CLP_id = CML_CLP_id "
                                      "WHERE CLP_RND_id = ?1);"};
    // The meter's fittings, those in place and those that ended; one whose module
    // row is gone comes without serial, so that it and its readings are named.
    engine_sql::Statement m_radiosOf{
        "SELECT MRL_id, MRL_start_date, MRL_MTR_sensor_port, RDO_serial_number, RDO_internal_serial_number, "
        "RDO_decryptKey, RDO_read_try_count, RDO_last_read_try_date, RMD_type, RMD_index_limit, "
        "IFNULL(MRL_end_date, 0), MRL_RDO_id FROM TBL_MTR_RDO_LINK LEFT JOIN TBL_RADIO ON RDO_id = MRL_RDO_id LEFT "
        "JOIN TBL_RADIO_MODEL ON RMD_id = RDO_RMD_id WHERE MRL_MTR_id = ?1 ORDER BY MRL_id;"};
    // A reading through a fitting is its meter's (?3): one of an installation of another
    // meter that a round holds is that meter's, named with it (UnreachedReadings).
    static constexpr const char* kOwnMeter =
        " AND NOT EXISTS (SELECT 1 FROM TBL_CLP_MTR_LINK AS readPlace JOIN TBL_COLLECT_POINT ON CLP_id = "
        "readPlace.CML_CLP_id JOIN TBL_ROUNDS ON RND_id = CLP_RND_id WHERE readPlace.CML_id = RDS_CML_id AND "
        "readPlace.CML_MTR_id IS NOT ?3)";
    // A reading with its module's raw status (?2: the kind that holds it): the latest
    // recorded value, where the application recorded more than one.
    engine_sql::Statement m_previousRadioRead{
        "SELECT RDH_id, RDH_end_date, RDH_meter_index, RDH_radio_index, (SELECT LRM_value FROM TBL_ALARM WHERE "
        "LRM_TLR_id = ?2 AND LRM_RDH_id = RDH_id AND LRM_value IS NOT NULL ORDER BY LRM_id DESC LIMIT 1) FROM "
        "TBL_READS_HISTORY WHERE RDH_MRL_id = ?1 AND RDH_previous_read = 1 ORDER BY RDH_end_date DESC, RDH_id DESC "
        "LIMIT 1;"};
    // The handheld's readings of a fitting, the one its line carries first, each with
    // its latest module status and how many it holds.
    engine_sql::Statement m_handheldRadioRead{
        std::string(
            "SELECT RDS_id, RDS_date, RDS_meter_index, RDS_radio_index, (SELECT LRM_value FROM TBL_ALARM WHERE "
            "LRM_TLR_id = ?2 AND LRM_RDS_id = RDS_id AND LRM_value IS NOT NULL ORDER BY LRM_id DESC LIMIT 1), ") +
        HandheldReading::kColumns +
        ", (SELECT COUNT(*) FROM TBL_ALARM WHERE LRM_TLR_id = ?2 AND LRM_RDS_id = RDS_id AND LRM_value IS NOT NULL) "
        "FROM TBL_READS " +
        HandheldReading::kJoins + " WHERE RDS_MRL_id = ?1" + kOwnMeter +
        " ORDER BY IFNULL(RDS_from_facturation, 0), RDS_current DESC, RDS_date DESC, RDS_id DESC;"};
    // The module statuses of a reading, the latest recorded first.
    engine_sql::Statement m_statusesOfRead{"SELECT LRM_value FROM TBL_ALARM WHERE LRM_TLR_id = ?2 AND LRM_RDS_id = ?1 "
                                           "AND LRM_value IS NOT NULL ORDER BY LRM_id DESC;"};
    engine_sql::Statement m_readsOfFitting{std::string("SELECT ") + HandheldReading::kColumns + " FROM TBL_READS " +
                                           HandheldReading::kJoins + " WHERE RDS_MRL_id = ?1" + kOwnMeter +
                                           " ORDER BY RDS_date, RDS_id;"};
    engine_sql::Statement m_currentRadioRead{
        "SELECT RDH_id, RDH_end_date, RDH_meter_index, RDH_radio_index, (SELECT LRM_value FROM TBL_ALARM WHERE "
        "LRM_TLR_id = ?2 AND LRM_RDH_id = RDH_id AND LRM_value IS NOT NULL ORDER BY LRM_id DESC LIMIT 1) FROM "
        "TBL_READS_HISTORY WHERE RDH_MRL_id = ?1 AND RDH_previous_read = 0 AND IFNULL(RDH_RMT_id, -1) <= 0 AND "
        "IFNULL(RDH_RDH_history_parent_id, -1) <= 0 ORDER BY RDH_end_date DESC, RDH_id DESC LIMIT 1;"};
    // Every extended reading has the same method: "+" keeps the search on the
    // installation's index rather than on the method's.
    // A reading whose module row is gone comes without serial, so that it is named.
    engine_sql::Statement m_extendedOf{
        "SELECT RDH_id, RDH_end_date, RDH_meter_index, RDH_extend_value, RDO_serial_number, RMD_type, "
        "MRL_MTR_sensor_port, MRL_id FROM TBL_READS_HISTORY JOIN TBL_MTR_RDO_LINK ON MRL_id = RDH_MRL_id LEFT JOIN "
        "TBL_RADIO ON RDO_id = MRL_RDO_id LEFT JOIN TBL_RADIO_MODEL ON RMD_id = RDO_RMD_id WHERE RDH_CML_id = ?1 AND "
        "+RDH_RMT_id = ?2 AND IFNULL(RDH_RDH_history_parent_id, -1) <= 0 ORDER BY RDH_id;"};
    engine_sql::Statement m_hasExtended{
        "SELECT EXISTS (SELECT 1 FROM TBL_READS_HISTORY WHERE RDH_MRL_id = ?1 AND RDH_RMT_id = ?2 AND "
        "IFNULL(RDH_RDH_history_parent_id, -1) <= 0);"};
    engine_sql::Statement m_extendedSlots{
        "SELECT RDH_end_date, RDH_meter_index, (SELECT LRM_value FROM TBL_ALARM WHERE LRM_TLR_id = ?2 AND "
        "LRM_RDH_id = RDH_id ORDER BY LRM_id DESC LIMIT 1) FROM TBL_READS_HISTORY WHERE "
        "RDH_RDH_history_parent_id = ?1 ORDER BY RDH_id LIMIT 18;"};
};

} // namespace engine
