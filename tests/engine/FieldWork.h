#pragma once

// A reader's day as the handheld application records it: rows written into the
// handheld database by the columns its tables name, not through the round engine.
// Each step takes the statement runner of the test (DBManager, or an sqlite3
// connection of its own) and the meter it is done at, by serial number.

#include <functional>
#include <string>
#include <vector>

namespace field_work {

using Exec = std::function<bool(const std::string&)>;

inline std::string quoted(const std::string& text) {
    return "'" + text + "'";
}
inline std::string meterOf(const std::string& serial) {
    return "(SELECT MTR_id FROM TBL_METER WHERE MTR_serial_number = " + quoted(serial) + ")";
}
// The meter's installation at its collect point.
inline std::string linkOf(const std::string& serial) {
    return "(SELECT CML_id FROM TBL_CLP_MTR_LINK WHERE CML_MTR_id = " + meterOf(serial) + ")";
}
inline std::string placeOf(const std::string& serial) {
    return "(SELECT CML_CLP_id FROM TBL_CLP_MTR_LINK WHERE CML_MTR_id = " + meterOf(serial) + ")";
}
inline std::string fittingOf(const std::string& serial) {
    return "(SELECT MRL_id FROM TBL_MTR_RDO_LINK WHERE MRL_MTR_id = " + meterOf(serial) + " ORDER BY MRL_id LIMIT 1)";
}
// The fitting of the module of serial `module` on the meter.
inline std::string fittingOf(const std::string& serial, const std::string& module) {
    return "(SELECT MRL_id FROM TBL_MTR_RDO_LINK JOIN TBL_RADIO ON RDO_id = MRL_RDO_id WHERE MRL_MTR_id = " +
           meterOf(serial) + " AND RDO_serial_number = " + quoted(module) + " ORDER BY MRL_id DESC LIMIT 1)";
}

// The reader's user: the handheld's own default user, "#S".
const int kReader = 1;

// Whether the application marks the meter it edits with its user and the time of
// the edit, or changes the value alone (the user column stays as the load left it).
enum class Mark { Reader, None };

inline std::string meterEdit(Mark mark, long long when) {
    return mark == Mark::None
               ? std::string()
               : ", MTR_update_date = " + std::to_string(when) + ", MTR_update_USR_id = " + std::to_string(kReader);
}

// A tag set on the meter (an empty code clears it: -1, no linked row).
inline bool setMeterTag(const Exec& exec, const std::string& serial, const std::string& code, long long when,
                        Mark mark = Mark::Reader) {
    const std::string tag =
        code.empty() ? "-1" : "(SELECT MTG_id FROM TBL_METER_TAG WHERE MTG_code = " + quoted(code) + ")";
    return exec("UPDATE TBL_METER SET MTR_MTG_id = " + tag + meterEdit(mark, when) +
                " WHERE MTR_id = " + meterOf(serial) + ";");
}

// The subscriber informations of the meter's collect point, edited.
inline bool editInformations(const Exec& exec, const std::string& serial, const std::string& text, long long when) {
    return exec("UPDATE TBL_COLLECT_POINT SET CLP_informations = " + quoted(text) +
                ", CLP_update_date = " + std::to_string(when) + ", CLP_update_USR_id = " + std::to_string(kReader) +
                " WHERE CLP_id = " + placeOf(serial) + ";");
}

// A user of the handheld by its code, as the application adds one that signs in: with
// empty names. Its id, as SQL.
inline bool addUser(const Exec& exec, const std::string& code) {
    return exec("INSERT INTO TBL_USERS (USR_lastname, USR_firstname, USR_username, USR_usercode, USR_password) "
                "SELECT '', '', '', " +
                quoted(code) + ", '' WHERE NOT EXISTS (SELECT 1 FROM TBL_USERS WHERE USR_usercode = " + quoted(code) +
                ");");
}
inline std::string userOf(const std::string& code) {
    return "(SELECT MIN(USR_id) FROM TBL_USERS WHERE USR_usercode = " + quoted(code) + ")";
}

// A reading of the meter taken by hand (method 'M', read method 1), with its
// consumption state (TBL_READ_CONSUMPTION_STATE key, 1 "OK"), consumption and reader
// (a user's code; empty: the reader's own user).
inline bool takeReading(const Exec& exec, const std::string& serial, long long when, long long index, int state = 1,
                        long long consumption = 0, const std::string& reader = std::string()) {
    return (reader.empty() || addUser(exec, reader)) &&
           exec("INSERT INTO TBL_READS (RDS_CML_id, RDS_RCS_id, RDS_RMT_id, RDS_MRL_id, RDS_USR_id, RDS_date, "
                "RDS_meter_index, RDS_radio_index, RDS_consumption, RDS_average, RDS_tendency, "
                "RDS_from_facturation, RDS_current) VALUES (" +
                linkOf(serial) + ", " + std::to_string(state) + ", 1, -1, " +
                (reader.empty() ? std::to_string(kReader) : userOf(reader)) + ", " + std::to_string(when) + ", " +
                std::to_string(index) + ", 0, " + std::to_string(consumption) + ", 0, 0, 0, 1);");
}

// What a reading holds beside its date and indexes: its consumption state
// (TBL_READ_CONSUMPTION_STATE key), consumption and reader (a user's code; empty:
// the reader's own user).
struct Taken {
    int state = 1;
    long long consumption = 0;
    std::string reader;
};

// A reading of the meter's radio module (read method 6, remote), with alarms of
// the given kinds (TBL_TYPE_ALARM keys) on it; `module`: the serial of the module
// read through (empty: the meter's first).
inline bool radioRead(const Exec& exec, const std::string& serial, long long when, long long meterIndex,
                      long long radioIndex, const std::vector<int>& kinds, const Taken& taken = Taken(),
                      const std::string& module = std::string()) {
    bool ok = (taken.reader.empty() || addUser(exec, taken.reader)) &&
              exec("INSERT INTO TBL_READS (RDS_CML_id, RDS_RCS_id, RDS_RMT_id, RDS_MRL_id, RDS_USR_id, RDS_date, "
                   "RDS_meter_index, RDS_radio_index, RDS_consumption, RDS_average, RDS_tendency, "
                   "RDS_from_facturation, RDS_current) VALUES (" +
                   linkOf(serial) + ", " + std::to_string(taken.state) + ", 6, " +
                   (module.empty() ? fittingOf(serial) : fittingOf(serial, module)) + ", " +
                   (taken.reader.empty() ? std::to_string(kReader) : userOf(taken.reader)) + ", " +
                   std::to_string(when) + ", " + std::to_string(meterIndex) + ", " + std::to_string(radioIndex) + ", " +
                   std::to_string(taken.consumption) + ", 0, 0, 0, 1);");
    for (int kind : kinds)
        ok = ok && exec("INSERT INTO TBL_ALARM (LRM_TLR_id, LRM_RDS_id, LRM_RDH_id, LRM_start_date, LRM_end_date, "
                        "LRM_update) VALUES (" +
                        std::to_string(kind) + ", (SELECT MAX(RDS_id) FROM TBL_READS), -1, " + std::to_string(when) +
                        ", 0, 1);");
    return ok;
}

// The module's raw status values (kind 107, "RAWStatus") recorded on the last reading
// taken, in this order, as the application records each status the module sent.
inline bool recordStatuses(const Exec& exec, const std::vector<long long>& values, long long when) {
    bool ok = true;
    for (long long value : values)
        ok = ok && exec("INSERT INTO TBL_ALARM (LRM_TLR_id, LRM_RDS_id, LRM_RDH_id, LRM_start_date, LRM_end_date, "
                        "LRM_value, LRM_update) VALUES (107, (SELECT MAX(RDS_id) FROM TBL_READS), -1, " +
                        std::to_string(when) + ", 0, " + std::to_string(value) + ", 1);");
    return ok;
}

// A reading of meter `serial` (its installation) taken through the (first) fitting of
// meter `through`, as the application may record a reading through a module fitted on
// another meter: read method 6, remote.
inline bool radioReadThrough(const Exec& exec, const std::string& serial, const std::string& through, long long when,
                             long long meterIndex, long long radioIndex, const Taken& taken = Taken()) {
    return (taken.reader.empty() || addUser(exec, taken.reader)) &&
           exec("INSERT INTO TBL_READS (RDS_CML_id, RDS_RCS_id, RDS_RMT_id, RDS_MRL_id, RDS_USR_id, RDS_date, "
                "RDS_meter_index, RDS_radio_index, RDS_consumption, RDS_average, RDS_tendency, "
                "RDS_from_facturation, RDS_current) VALUES (" +
                linkOf(serial) + ", " + std::to_string(taken.state) + ", 6, " + fittingOf(through) + ", " +
                (taken.reader.empty() ? std::to_string(kReader) : userOf(taken.reader)) + ", " + std::to_string(when) +
                ", " + std::to_string(meterIndex) + ", " + std::to_string(radioIndex) + ", " +
                std::to_string(taken.consumption) + ", 0, 0, 0, 1);");
}

// The failed reads the application counts on a module (by its serial), with the last
// one's time.
inline bool failedReads(const Exec& exec, const std::string& module, long long count, long long last) {
    return exec("UPDATE TBL_RADIO SET RDO_read_try_count = " + std::to_string(count) + ", RDO_last_read_try_date = " +
                std::to_string(last) + " WHERE RDO_serial_number = " + quoted(module) + ";");
}

// A radio module of the model of reference `reference` fitted on the meter by the
// reader, on sensor port 1: a new module row, and its fitting marked with the reader.
inline bool fitModule(const Exec& exec, const std::string& serial, const std::string& module,
                      const std::string& reference, long long when) {
    return exec("INSERT INTO TBL_RADIO (RDO_RMD_id, RDO_serial_number, RDO_internal_serial_number, "
                "RDO_activity_days, RDO_decryptKey, RDO_read_try_count, RDO_last_read_try_date, RDO_update) VALUES "
                "((SELECT MIN(RMD_id) FROM TBL_RADIO_MODEL WHERE RMD_type = " +
                quoted(reference) + "), " + quoted(module) + ", '', '', '', 0, 0, 1);") &&
           exec("INSERT INTO TBL_MTR_RDO_LINK (MRL_MTR_id, MRL_RDO_id, MRL_start_USR_id, MRL_end_USR_id, "
                "MRL_start_date, MRL_end_date, MRL_MTR_sensor_port, MRL_update) VALUES (" +
                meterOf(serial) + ", (SELECT RDO_id FROM TBL_RADIO WHERE RDO_serial_number = " + quoted(module) +
                "), " + std::to_string(kReader) + ", -1, " + std::to_string(when) + ", 0, 1, 1);");
}

// A meter fitted at the collect point of meter `placeSerial` with no meter change
// linking it to the meters there (CML_CML_replacement_id -1, or NULL when `noLink`
// is NULL): a new meter of the same model, installed from `when`.
enum class NoLink { MinusOne, Null };
inline bool fitUnlinked(const Exec& exec, const std::string& placeSerial, const std::string& newSerial, long long when,
                        NoLink noLink = NoLink::MinusOne) {
    const std::string day = std::to_string(when);
    return exec("INSERT INTO TBL_METER (MTR_MMD_id, MTR_MTG_id, MTR_GPS_id, MTR_serial_number, "
                "MTR_revised_serial_number, MTR_revised_wheels, MTR_informations, MTR_anomaly, MTR_note, "
                "MTR_update_date, MTR_update_USR_id) SELECT MTR_MMD_id, -1, -1, " +
                quoted(newSerial) + ", '', -1, '', '', '', " + day + ", " + std::to_string(kReader) +
                " FROM TBL_METER WHERE MTR_id = " + meterOf(placeSerial) + ";") &&
           exec("INSERT INTO TBL_CLP_MTR_LINK (CML_CLP_id, CML_MTR_id, CML_CML_replacement_id, CML_MTR_revised_id, "
                "CML_start_date, CML_end_date, CML_min_consumption, CML_max_consumption) VALUES (" +
                placeOf(placeSerial) + ", " + meterOf(newSerial) + ", " + (noLink == NoLink::Null ? "NULL" : "-1") +
                ", -1, " + day + ", 0, -1, -1);");
}

// The fitting of the meter's (first) radio module deleted, as nothing keeps the
// application from doing: the readings through it name a fitting no longer there.
inline bool deleteFitting(const Exec& exec, const std::string& serial) {
    return exec("DELETE FROM TBL_MTR_RDO_LINK WHERE MRL_id = " + fittingOf(serial) + ";");
}

// The module (by its serial) fitted on the meter again by the reader, on sensor port 1,
// as a new fitting of the same module row.
inline bool refitModule(const Exec& exec, const std::string& serial, const std::string& module, long long when) {
    return exec("INSERT INTO TBL_MTR_RDO_LINK (MRL_MTR_id, MRL_RDO_id, MRL_start_USR_id, MRL_end_USR_id, "
                "MRL_start_date, MRL_end_date, MRL_MTR_sensor_port, MRL_update) VALUES (" +
                meterOf(serial) + ", (SELECT RDO_id FROM TBL_RADIO WHERE RDO_serial_number = " + quoted(module) +
                "), " + std::to_string(kReader) + ", -1, " + std::to_string(when) + ", 0, 1, 1);");
}

// Which installation of a change names the other in CML_CML_replacement_id.
enum class Link { OldToNew, NewToOld, Both };

// The meter taken off and a new one fitted at the same collect point, its first
// index read by hand. The old installation ends on the day of the change.
inline bool changeMeter(const Exec& exec, const std::string& oldSerial, const std::string& newSerial, long long when,
                        long long index, Link link) {
    const std::string day = std::to_string(when);
    bool ok = exec("INSERT INTO TBL_METER (MTR_MMD_id, MTR_MTG_id, MTR_GPS_id, MTR_serial_number, "
                   "MTR_revised_serial_number, MTR_revised_wheels, MTR_informations, MTR_anomaly, MTR_note, "
                   "MTR_update_date, MTR_update_USR_id) SELECT MTR_MMD_id, -1, -1, " +
                   quoted(newSerial) + ", '', -1, '', '', '', " + day + ", " + std::to_string(kReader) +
                   " FROM TBL_METER WHERE MTR_id = " + meterOf(oldSerial) + ";");
    ok = ok && exec("INSERT INTO TBL_UNMOUT_METER (UMT_MTR_id, UMT_USR_id, UMT_date) VALUES (" + meterOf(oldSerial) +
                    ", " + std::to_string(kReader) + ", " + day + ");");
    ok =
        ok && exec("INSERT INTO TBL_CLP_MTR_LINK (CML_CLP_id, CML_MTR_id, CML_CML_replacement_id, CML_MTR_revised_id, "
                   "CML_start_date, CML_end_date, CML_min_consumption, CML_max_consumption) VALUES (" +
                   placeOf(oldSerial) + ", " + meterOf(newSerial) + ", " +
                   (link == Link::OldToNew ? std::string("-1") : linkOf(oldSerial)) + ", -1, " + day + ", 0, -1, -1);");
    ok = ok && exec("UPDATE TBL_CLP_MTR_LINK SET CML_end_date = " + day +
                    ", CML_CML_replacement_id = " + (link == Link::NewToOld ? std::string("-1") : linkOf(newSerial)) +
                    " WHERE CML_id = " + linkOf(oldSerial) + ";");
    return ok && takeReading(exec, newSerial, when, index);
}

// A position taken at the meter, or at its collect point.
inline bool position(const Exec& exec, const std::string& serial, bool onPlace, const std::string& latitude,
                     const std::string& longitude, long long accuracy, long long when) {
    bool ok = exec("INSERT INTO TBL_GPS_POSITION (GPS_USR_id, GPS_latitude, GPS_longitude, GPS_accuracy, GPS_date) "
                   "VALUES (" +
                   std::to_string(kReader) + ", " + quoted(latitude) + ", " + quoted(longitude) + ", " +
                   std::to_string(accuracy) + ", " + std::to_string(when) + ");");
    if (onPlace)
        return ok && exec("UPDATE TBL_COLLECT_POINT SET CLP_GPS_id = (SELECT MAX(GPS_id) FROM TBL_GPS_POSITION) "
                          "WHERE CLP_id = " +
                          placeOf(serial) + ";");
    return ok && exec("UPDATE TBL_METER SET MTR_GPS_id = (SELECT MAX(GPS_id) FROM TBL_GPS_POSITION) WHERE MTR_id = " +
                      meterOf(serial) + ";");
}

// The application's "no date known" on an installation still in place.
inline bool zeroEndDate(const Exec& exec, const std::string& serial) {
    return exec("UPDATE TBL_CLP_MTR_LINK SET CML_end_date = 0 WHERE CML_id = " + linkOf(serial) + ";");
}

// A note written on the meter.
inline bool setMeterNote(const Exec& exec, const std::string& serial, const std::string& note, long long when,
                         Mark mark = Mark::Reader) {
    return exec("UPDATE TBL_METER SET MTR_note = " + quoted(note) + meterEdit(mark, when) +
                " WHERE MTR_id = " + meterOf(serial) + ";");
}

// A tag set on the meter's collect point.
inline bool setPlaceTag(const Exec& exec, const std::string& serial, const std::string& code, long long when) {
    return exec("UPDATE TBL_COLLECT_POINT SET CLP_CPG_id = (SELECT CPG_id FROM TBL_CLP_TAG WHERE CPG_code = " +
                quoted(code) + "), CLP_update_date = " + std::to_string(when) +
                ", CLP_update_USR_id = " + std::to_string(kReader) + " WHERE CLP_id = " + placeOf(serial) + ";");
}

// Question `area` of enquiry page `page`, and the code of that letter on the page
// (none, -1, when 0).
inline std::string questionOf(const std::string& page, int area) {
    return "(SELECT PLL_LNE_id FROM TBL_ENQ_PGE_LNE_LINK JOIN TBL_ENQUIRY_PAGE ON ENQ_PGE_id = PLL_PGE_id WHERE "
           "ENQ_PGE_num = " +
           quoted(page) + " AND PLL_order = " + std::to_string(area) + " LIMIT 1)";
}
inline std::string codeOf(const std::string& page, char code) {
    return code == 0 ? std::string("-1")
                     : "(SELECT ENQ_CDE_id FROM TBL_ENQUIRY_CODE JOIN TBL_ENQ_PGE_CDE_LINK ON PCL_CDE_id = "
                       "ENQ_CDE_id JOIN TBL_ENQUIRY_PAGE ON ENQ_PGE_id = PCL_PGE_id WHERE ENQ_PGE_num = " +
                           quoted(page) + " AND ENQ_CDE_code = " + quoted(std::string(1, code)) + " LIMIT 1)";
}

// An answer to question `area` of enquiry page `page` at the meter: the code of that
// letter (none when 0) and a text.
inline bool answer(const Exec& exec, const std::string& serial, const std::string& page, int area, char code,
                   const std::string& text, long long when) {
    const std::string question = questionOf(page, area);
    const std::string codeId = codeOf(page, code);
    return exec("INSERT INTO TBL_ENQUIRY_RESULT (ENQ_RST_MTR_id, ENQ_RST_LNE_id, ENQ_RST_CDE_id, ENQ_RST_text, "
                "ENQ_RST_modifDate) VALUES (" +
                meterOf(serial) + ", " + question + ", " + codeId + ", " + quoted(text) + ", " + std::to_string(when) +
                ");");
}

// The answer the meter holds to that question changed in place, its date kept: the
// code of that letter (kept when 0) and the text.
inline bool reviseAnswer(const Exec& exec, const std::string& serial, const std::string& page, int area, char code,
                         const std::string& text) {
    return exec("UPDATE TBL_ENQUIRY_RESULT SET ENQ_RST_text = " + quoted(text) +
                (code == 0 ? std::string() : ", ENQ_RST_CDE_id = " + codeOf(page, code)) +
                " WHERE ENQ_RST_MTR_id = " + meterOf(serial) + " AND ENQ_RST_LNE_id = " + questionOf(page, area) + ";");
}

// The status of the meter's reading changed in place (a TBL_READ_CONSUMPTION_STATE code).
inline bool setReadingStatus(const Exec& exec, const std::string& serial, const std::string& code) {
    return exec("UPDATE TBL_READS SET RDS_RCS_id = (SELECT RCS_id FROM TBL_READ_CONSUMPTION_STATE WHERE RCS_code = " +
                quoted(code) + ") WHERE RDS_CML_id = " + linkOf(serial) + ";");
}

// An alarm of a kind (a TBL_TYPE_ALARM key) raised on the meter's last reading.
inline bool raiseAlarm(const Exec& exec, const std::string& serial, int kind, long long when) {
    return exec("INSERT INTO TBL_ALARM (LRM_TLR_id, LRM_RDS_id, LRM_RDH_id, LRM_start_date, LRM_end_date, "
                "LRM_update) VALUES (" +
                std::to_string(kind) + ", (SELECT MAX(RDS_id) FROM TBL_READS WHERE RDS_CML_id = " + linkOf(serial) +
                "), -1, " + std::to_string(when) + ", 0, 1);");
}

// The meter's position corrected in place: its latitude, the row's user as it was.
inline bool correctPosition(const Exec& exec, const std::string& serial, const std::string& latitude) {
    return exec("UPDATE TBL_GPS_POSITION SET GPS_latitude = " + quoted(latitude) +
                " WHERE GPS_id = (SELECT MTR_GPS_id FROM TBL_METER WHERE MTR_id = " + meterOf(serial) + ");");
}

// The office's reading of the meter corrected in place: its index changed.
inline bool correctReading(const Exec& exec, const std::string& serial, long long index) {
    return exec("UPDATE TBL_READS SET RDS_meter_index = " + std::to_string(index) +
                " WHERE RDS_CML_id = " + linkOf(serial) + ";");
}

// An alarm of a kind (a TBL_TYPE_ALARM key) raised on the last reading taken.
inline bool raiseAlarm(const Exec& exec, int kind, long long when) {
    return exec("INSERT INTO TBL_ALARM (LRM_TLR_id, LRM_RDS_id, LRM_RDH_id, LRM_start_date, LRM_end_date, LRM_update) "
                "VALUES (" +
                std::to_string(kind) + ", (SELECT MAX(RDS_id) FROM TBL_READS), -1, " + std::to_string(when) +
                ", 0, 1);");
}

// The meter given a model of its own with `wheels` wheels, as the application records
// a meter it fitted whose model it did not know.
inline bool giveModel(const Exec& exec, const std::string& serial, int wheels) {
    return exec("INSERT INTO TBL_METER_MODEL (MMD_MNF_id, MMD_FLD_id, MMD_model, MMD_wheels) SELECT MMD_MNF_id, "
                "MMD_FLD_id, MMD_model, " +
                std::to_string(wheels) +
                " FROM TBL_METER_MODEL WHERE MMD_id = (SELECT MTR_MMD_id FROM TBL_METER WHERE "
                "MTR_id = " +
                meterOf(serial) + ");") &&
           exec("UPDATE TBL_METER SET MTR_MMD_id = (SELECT MAX(MMD_id) FROM TBL_METER_MODEL) WHERE MTR_id = " +
                meterOf(serial) + ";");
}

// The meter taken off, nothing fitted in its place.
inline bool takeMeterOff(const Exec& exec, const std::string& serial, long long when) {
    const std::string day = std::to_string(when);
    return exec("INSERT INTO TBL_UNMOUT_METER (UMT_MTR_id, UMT_USR_id, UMT_date) VALUES (" + meterOf(serial) + ", " +
                std::to_string(kReader) + ", " + day + ");") &&
           exec("UPDATE TBL_CLP_MTR_LINK SET CML_end_date = " + day + " WHERE CML_id = " + linkOf(serial) + ";");
}

// The meter's (first) radio module taken off: its fitting ends, nothing fitted in its place.
inline bool takeModuleOff(const Exec& exec, const std::string& serial, long long when) {
    const std::string day = std::to_string(when);
    const std::string reader = std::to_string(kReader);
    const std::string old = fittingOf(serial);
    return exec("INSERT INTO TBL_UNMOUT_RADIO (UMR_RDO_id, UMR_USR_id, UMR_date) SELECT MRL_RDO_id, " + reader + ", " +
                day + " FROM TBL_MTR_RDO_LINK WHERE MRL_id = " + old + ";") &&
           exec("UPDATE TBL_MTR_RDO_LINK SET MRL_end_date = " + day + ", MRL_end_USR_id = " + reader +
                " WHERE MRL_id = " + old + ";");
}

// The meter's radio module replaced by a new one of the same model: the old fitting
// ends, the old module is taken off, the new one fitted on the same port.
inline bool replaceModule(const Exec& exec, const std::string& serial, const std::string& newModule, long long when) {
    const std::string day = std::to_string(when);
    const std::string reader = std::to_string(kReader);
    const std::string old = fittingOf(serial);
    return exec("INSERT INTO TBL_RADIO (RDO_RMD_id, RDO_serial_number, RDO_internal_serial_number, "
                "RDO_activity_days, RDO_decryptKey, RDO_read_try_count, RDO_last_read_try_date, RDO_update) SELECT "
                "RDO_RMD_id, " +
                quoted(newModule) +
                ", '', '', '', 0, 0, 1 FROM TBL_RADIO JOIN TBL_MTR_RDO_LINK ON MRL_RDO_id = RDO_id "
                "WHERE MRL_id = " +
                old + ";") &&
           exec("INSERT INTO TBL_MTR_RDO_LINK (MRL_MTR_id, MRL_RDO_id, MRL_start_USR_id, MRL_end_USR_id, "
                "MRL_start_date, MRL_end_date, MRL_MTR_sensor_port, MRL_update) SELECT MRL_MTR_id, (SELECT RDO_id FROM "
                "TBL_RADIO WHERE RDO_serial_number = " +
                quoted(newModule) + "), " + reader + ", -1, " + day +
                ", 0, MRL_MTR_sensor_port, 1 FROM "
                "TBL_MTR_RDO_LINK WHERE MRL_id = " +
                old + ";") &&
           takeModuleOff(exec, serial, when);
}

} // namespace field_work
