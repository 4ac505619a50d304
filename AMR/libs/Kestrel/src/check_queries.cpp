/*
 * Holds the texts of the statements that check a database's structure, plus one that seeds
 * SQLite's key counters. select_all_tables names 32 tables at once, and each select_all_from_
 * statement lists columns of one table by name, so preparing it fails when one of them is missing
 * or renamed. structure_column_checks hands out the 37 column statements in a fixed order as
 * pointers to these namespace-scope strings. Every check text holds names only, no literal values.
 */
#include "check_queries.h"

namespace io {
namespace query {

// Five tables are named only by column statements: TBL_BACKUP, TBL_FIELD_TYPE, TBL_DEVICE,
// TBL_DRIVER and TBL_PARAMETERS. The 32 names here plus those five make up the 37 tables that the
// column statements cover.
const std::string select_all_tables =
    "SELECT * FROM TBL_ADDRESS, TBL_ALARM, TBL_AUTHORISED_USERS, TBL_CLP_MTR_LINK, TBL_CLP_TAG, TBL_COLLECT_POINT, "
    "TBL_FLUID, TBL_GPS_POSITION, TBL_MANUFACTURER, TBL_METER, TBL_METER_MODEL, TBL_METER_STOCK, TBL_METER_TAG, "
    "TBL_MTR_RDO_LINK, TBL_RADIO, TBL_RADIO_MODEL, TBL_RADIO_STOCK, TBL_READS, TBL_READS_HISTORY, "
    "TBL_READ_CONSUMPTION_STATE, TBL_READS_ERROR, TBL_RDS_RDE_LINK, TBL_READ_METHOD, TBL_ROUNDS, "
    "TBL_ROUND_METER_AREA, TBL_ROUND_SUBSCRIBER_AREA, TBL_SUBSCRIBERS, TBL_SBC_CLP_LINK, TBL_TYPE_ALARM, "
    "TBL_UNMOUT_METER, TBL_UNMOUT_RADIO, TBL_USERS;";

// Columns are named one by one rather than with *, so a missing or renamed column makes
// preparation fail with that column's name in the error, which SELECT * would not catch.
const std::string select_all_from_adr =
    "SELECT ADR_id, ADR_field1, ADR_field2, ADR_city, ADR_zipcode, ADR_update FROM TBL_ADDRESS;";
const std::string select_all_from_lrm =
    "SELECT LRM_id, LRM_TLR_id, LRM_update, LRM_start_date, LRM_end_date, LRM_value FROM TBL_ALARM;";
const std::string select_all_from_ars = "SELECT ARS_id, ARS_RND_id, ARS_USR_id FROM TBL_AUTHORISED_USERS;";
// TBL_BACKUP is checked only here: select_all_tables does not name it, and set_autoincrement seeds
// no counter for it.
const std::string select_all_from_bkp =
    "SELECT BKP_id, BKP_USR_id, BKP_update_date, BKP_table_name, BKP_rowid, BKP_row_backup FROM TBL_BACKUP;";
const std::string select_all_from_cml =
    "SELECT CML_id, CML_CLP_id, CML_CML_replacement_id, CML_MTR_revised_id, CML_start_date, CML_end_date, "
    "CML_min_consumption, CML_max_consumption, CML_meter_change_authorisation FROM TBL_CLP_MTR_LINK;";
// The doubled prefix in CML_CML_replacement_id is part of the column's name. The statement only
// checks that the columns exist, not how they relate to other tables.
const std::string select_all_from_cpg = "SELECT CPG_id, CPG_code, CPG_text FROM TBL_CLP_TAG;";
const std::string select_all_from_fld = "SELECT FLD_id, FLD_code, FLD_name, FLD_unit FROM TBL_FLUID;";
const std::string select_all_from_fty = "SELECT FTY_id, FTY_name, FTY_code FROM TBL_FIELD_TYPE;";
const std::string select_all_from_clp =
    "SELECT CLP_id, CLP_RND_id, CLP_ADR_id, CLP_CPG_id, CLP_GPS_id, CLP_card_order, CLP_name, CLP_informations, "
    "CLP_note, CLP_update_date FROM TBL_COLLECT_POINT;";
const std::string select_all_from_gps =
    "SELECT GPS_id, GPS_USR_id, GPS_latitude, GPS_longitude, GPS_altitude, GPS_accuracy, GPS_date FROM "
    "TBL_GPS_POSITION;";
const std::string select_all_from_mtr =
    "SELECT MTR_id, MTR_MMD_id, MTR_MTG_id, MTR_serial_number, MTR_revised_serial_number, MTR_revised_wheels, "
    "MTR_informations, MTR_anomaly, MTR_note, MTR_update_date FROM TBL_METER;";
const std::string select_all_from_mnf = "SELECT MNF_id, MNF_code, MNF_short_name, MNF_long_name FROM TBL_MANUFACTURER;";
const std::string select_all_from_mmd =
    "SELECT MMD_id, MMD_MNF_id, MMD_FLD_id, MMD_model, MMD_diameter, MMD_wheels, MMD_pulseid, MMD_unit FROM "
    "TBL_METER_MODEL;";
const std::string select_all_from_mst =
    "SELECT MST_id, MST_MTR_id, MST_USR_id, MST_enter_date, MST_out_date FROM TBL_METER_STOCK;";
const std::string select_all_from_mtg = "SELECT MTG_id, MTG_code, MTG_text FROM TBL_METER_TAG;";
// This is the longest list, eighteen columns of TBL_MTR_RDO_LINK. A column added to the table does
// not make it fail, since only the named columns are resolved.
const std::string select_all_from_mrl =
    "SELECT MRL_id, MRL_MTR_id, MRL_RDO_id, MRL_start_USR_id, MRL_end_USR_id, MRL_start_date, MRL_end_date, "
    "MRL_MTR_sensor_port, MRL_update, MRL_from_maker, MRL_backflow_limit, MRL_leakage_limit, MRL_overflow_limit, "
    "MRL_underflow_limit, MRL_peak_limit, MRL_leakage_day_per_month, MRL_leakage_month_per_year, "
    "MRL_meter_block_delay FROM TBL_MTR_RDO_LINK;";
const std::string select_all_from_rdo =
    "SELECT RDO_id, RDO_RMD_id, RDO_serial_number, RDO_internal_serial_number, RDO_wakup_time, RDO_sleep_time, "
    "RDO_activity_days, RDO_update FROM TBL_RADIO;";
const std::string select_all_from_rst =
    "SELECT RST_id, RST_RDO_id, RST_USR_id, RST_enter_date, RST_out_date FROM TBL_RADIO_STOCK;";
const std::string select_all_from_rmd =
    "SELECT RMD_id, RMD_MNF_id, RMD_model_id, RMD_config, RMD_type, RMD_mode FROM TBL_RADIO_MODEL;";
const std::string select_all_from_rmt = "SELECT RMT_id, RMT_name, RMT_value FROM TBL_READ_METHOD;";
const std::string select_all_from_rcs = "SELECT RCS_id, RCS_code, RCS_state FROM TBL_READ_CONSUMPTION_STATE;";
const std::string select_all_from_rde = "SELECT RDE_id, RDE_errorid, RDE_errortag FROM TBL_READS_ERROR;";
const std::string select_all_from_rel = "SELECT REL_id, REL_RDS_id, REL_RDE_id, REL_check FROM TBL_RDS_RDE_LINK;";
const std::string select_all_from_rds =
    "SELECT RDS_id, RDS_CML_id, RDS_RCS_id, RDS_RMT_id, RDS_MRL_id, RDS_USR_id, RDS_date, RDS_meter_index, "
    "RDS_radio_index, RDS_consumption, RDS_average, RDS_tendency, RDS_from_facturation, RDS_current FROM TBL_READS;";
const std::string select_all_from_rdh =
    "SELECT RDH_id, RDH_CML_id, RDH_RCS_id, RDH_RMT_id, RDH_RDH_history_parent_id, RDH_RDS_parent_id, RDH_MRL_id, "
    "RDH_USR_id, RDH_start_date, RDH_end_date, RDH_meter_index, RDH_radio_index, RDH_consumption, RDH_average, "
    "RDH_tendency, RDH_from_facturation, RDH_previous_read FROM TBL_READS_HISTORY;";
const std::string select_all_from_rnd =
    "SELECT RND_id, RND_group_id, RND_code, RND_name, RND_last_date_change, RND_last_date_sync, RND_default_wheels, "
    "RND_note FROM TBL_ROUNDS;";
const std::string select_all_from_rma = "SELECT RMA_id, RMA_label, RMA_position, RMA_size FROM TBL_ROUND_METER_AREA;";
const std::string select_all_from_rsa =
    "SELECT RSA_id, RSA_label, RSA_position, RSA_size FROM TBL_ROUND_SUBSCRIBER_AREA;";
const std::string select_all_from_scl =
    "SELECT SCL_id, SCL_SBC_id, SCL_CLP_id, SCL_start_date, SCL_end_date FROM TBL_SBC_CLP_LINK;";
const std::string select_all_from_sbc =
    "SELECT SBC_id, SBC_ADR_id, SBC_lastname, SBC_firstname, SBC_informations FROM TBL_SUBSCRIBERS;";
const std::string select_all_from_tlr =
    "SELECT TLR_id, TLR_short_name, TLR_long_name, TLR_detail, TLR_parent_alarm_id FROM TBL_TYPE_ALARM;";
const std::string select_all_from_umt = "SELECT UMT_id, UMT_MTR_id, UMT_USR_id, UMT_date FROM TBL_UNMOUT_METER;";
const std::string select_all_from_umr = "SELECT UMR_id, UMR_RDO_id, UMR_USR_id, UMR_date FROM TBL_UNMOUT_RADIO;";
// This names USR_password but holds no literal, so SqlLogFilter leaves the text whole when it is
// logged. Only values written into statements are masked.
const std::string select_all_from_usr =
    "SELECT USR_id, USR_lastname, USR_firstname, USR_username, USR_usercode, USR_password FROM TBL_USERS;";
// TBL_DEVICE and TBL_DRIVER appear neither in select_all_tables nor in set_autoincrement; they are
// covered by these two statements alone.
const std::string select_all_from_dev = "SELECT DEV_id, DEV_DRI_id, DEV_name, DEV_mac_address FROM TBL_DEVICE;";
const std::string select_all_from_dri = "SELECT DRI_id, DRI_code, DRI_end_date FROM TBL_DRIVER;";
// PRM_KEY and PRM_VALUE are upper case, unlike the other columns. SQLite matches names without
// regard to ASCII case, so the check passes either way.
const std::string select_all_from_prm = "SELECT PRM_id, PRM_KEY, PRM_VALUE FROM TBL_PARAMETERS;";

// Returns one list that is built on the first call and shared by every later call. It stores the
// strings' addresses, so the 37 texts are not copied, and callers read them through the pointers.
const std::vector<const std::string*>& structure_column_checks() {
    // The order follows the definitions above, so each table's check keeps the same position from
    // run to run. A new column statement has to be added here as well, or structure_column_checks
    // never hands it out.
    static const std::vector<const std::string*> checks = {
        &select_all_from_adr, &select_all_from_lrm, &select_all_from_ars, &select_all_from_bkp, &select_all_from_cml,
        &select_all_from_cpg, &select_all_from_fld, &select_all_from_fty, &select_all_from_clp, &select_all_from_gps,
        &select_all_from_mtr, &select_all_from_mnf, &select_all_from_mmd, &select_all_from_mst, &select_all_from_mtg,
        &select_all_from_mrl, &select_all_from_rdo, &select_all_from_rst, &select_all_from_rmd, &select_all_from_rmt,
        &select_all_from_rcs, &select_all_from_rde, &select_all_from_rel, &select_all_from_rds, &select_all_from_rdh,
        &select_all_from_rnd, &select_all_from_rma, &select_all_from_rsa, &select_all_from_scl, &select_all_from_sbc,
        &select_all_from_tlr, &select_all_from_umt, &select_all_from_umr, &select_all_from_usr, &select_all_from_dev,
        &select_all_from_dri, &select_all_from_prm,
    };
    return checks;
}

// The 32 INSERTs are concatenated into one text, so running it needs a runner that executes
// several statements in turn, such as sqlite3_exec. The n-th table gets n*1000+1; for example
// TBL_METER, the tenth, gets 10001. SQLite hands out the next AUTOINCREMENT key above the stored
// value, so each table's keys start in their own block of a thousand. TBL_UNMOUT_RADIO has no
// entry, while TBL_PARAMETERS, which select_all_tables does not name, has one.
const std::string set_autoincrement = "INSERT INTO 'sqlite_sequence' VALUES('TBL_ADDRESS',1001);"
                                      "INSERT INTO 'sqlite_sequence' VALUES('TBL_ALARM',2001);"
                                      "INSERT INTO 'sqlite_sequence' VALUES('TBL_AUTHORISED_USERS',3001);"
                                      "INSERT INTO 'sqlite_sequence' VALUES('TBL_CLP_MTR_LINK',4001);"
                                      "INSERT INTO 'sqlite_sequence' VALUES('TBL_CLP_TAG',5001);"
                                      "INSERT INTO 'sqlite_sequence' VALUES('TBL_COLLECT_POINT',6001);"
                                      "INSERT INTO 'sqlite_sequence' VALUES('TBL_FLUID',7001);"
                                      "INSERT INTO 'sqlite_sequence' VALUES('TBL_GPS_POSITION',8001);"
                                      "INSERT INTO 'sqlite_sequence' VALUES('TBL_MANUFACTURER',9001);"
                                      "INSERT INTO 'sqlite_sequence' VALUES('TBL_METER',10001);"
                                      "INSERT INTO 'sqlite_sequence' VALUES('TBL_METER_MODEL',11001);"
                                      "INSERT INTO 'sqlite_sequence' VALUES('TBL_METER_STOCK',12001);"
                                      "INSERT INTO 'sqlite_sequence' VALUES('TBL_METER_TAG',13001);"
                                      "INSERT INTO 'sqlite_sequence' VALUES('TBL_MTR_RDO_LINK',14001);"
                                      "INSERT INTO 'sqlite_sequence' VALUES('TBL_RADIO',15001);"
                                      "INSERT INTO 'sqlite_sequence' VALUES('TBL_RADIO_MODEL',16001);"
                                      "INSERT INTO 'sqlite_sequence' VALUES('TBL_RADIO_STOCK',17001);"
                                      "INSERT INTO 'sqlite_sequence' VALUES('TBL_READS',18001);"
                                      "INSERT INTO 'sqlite_sequence' VALUES('TBL_READS_HISTORY',19001);"
                                      "INSERT INTO 'sqlite_sequence' VALUES('TBL_READ_CONSUMPTION_STATE',20001);"
                                      "INSERT INTO 'sqlite_sequence' VALUES('TBL_READS_ERROR',21001);"
                                      "INSERT INTO 'sqlite_sequence' VALUES('TBL_RDS_RDE_LINK',22001);"
                                      "INSERT INTO 'sqlite_sequence' VALUES('TBL_READ_METHOD',23001);"
                                      "INSERT INTO 'sqlite_sequence' VALUES('TBL_ROUNDS',24001);"
                                      "INSERT INTO 'sqlite_sequence' VALUES('TBL_ROUND_METER_AREA',25001);"
                                      "INSERT INTO 'sqlite_sequence' VALUES('TBL_ROUND_SUBSCRIBER_AREA',26001);"
                                      "INSERT INTO 'sqlite_sequence' VALUES('TBL_SUBSCRIBERS',27001);"
                                      "INSERT INTO 'sqlite_sequence' VALUES('TBL_SBC_CLP_LINK',28001);"
                                      "INSERT INTO 'sqlite_sequence' VALUES('TBL_TYPE_ALARM',29001);"
                                      "INSERT INTO 'sqlite_sequence' VALUES('TBL_UNMOUT_METER',30001);"
                                      "INSERT INTO 'sqlite_sequence' VALUES('TBL_USERS',31001);"
                                      "INSERT INTO 'sqlite_sequence' VALUES('TBL_PARAMETERS',32001);";

} // namespace query
} // namespace io
