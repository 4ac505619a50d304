/*
 * Lists, for each database column it names, how that column is accounted for when data leaves the
 * handheld: carried in a numbered field of a line, named in a Warn, written only by a load,
 * serving as a key, link or mark, or kept as the handheld's own, each with a free-text note. Six
 * macros spell out the rows, and notes shared by many rows are named constants. The static table
 * is read through a column-name map built on the first lookup, and the name used in messages, the
 * module setting columns and the words for a way are all drawn from it.
 */
#include "ColumnDestinations.h"

#include "FieldNames.h"

#include <map>

namespace engine {
namespace column_destinations {

namespace {

// Expands to a Destination braced in the member order table, column, way, line, field, name, note,
// so the struct must keep its members in that order. A Field row carries a line letter and a field
// number, such as L'1' and 2 for CLP_card_order, but no name of its own, so nameOf() asks
// fieldName() for one. Several columns share one pair, for instance CPG_code and CLP_CPG_id on
// L'1', 460, or FLD_code and MMD_FLD_id on L'1', 507, and so they get the same name. The note may
// be nullptr.
#define TS_FIELD(TABLE, COLUMN, LINE, FIELD, NOTE)                                                                     \
    Destination {                                                                                                      \
        TABLE, COLUMN, Way::Field, LINE, FIELD, nullptr, NOTE                                                          \
    }
// A field whose value a Warn names by another name where no line takes it.
#define TS_FIELD_NAMED(TABLE, COLUMN, LINE, FIELD, NAME, NOTE)                                                         \
    Destination {                                                                                                      \
        TABLE, COLUMN, Way::Field, LINE, FIELD, NAME, NOTE                                                             \
    }
// A Warn row carries line and field 0 and, in each use here, a name, which nameOf() returns as it
// is: nameOf("MRL_peak_limit") gives "peak limit". The Warn rows of TBL_MTR_RDO_LINK and
// TBL_RADIO, apart from MRL_end_date, are also what moduleSettings() collects.
#define TS_WARN(TABLE, COLUMN, NAME, NOTE)                                                                             \
    Destination {                                                                                                      \
        TABLE, COLUMN, Way::Warn, 0, 0, NAME, NOTE                                                                     \
    }
// LoadOnly, Mark and Handheld rows carry no line, field or name, so nameOf() answers with the
// column itself, for example "DRI_code". Only their Way, and so the words wayName() gives, tells
// them apart.
#define TS_LOAD(TABLE, COLUMN, WHY)                                                                                    \
    Destination {                                                                                                      \
        TABLE, COLUMN, Way::LoadOnly, 0, 0, nullptr, WHY                                                               \
    }
// Most TS_MARK rows are a table's own key and carry kKey. The others are links such as CLP_RND_id,
// or the application's marks such as ADR_update, and each of these carries a note of its own.
#define TS_MARK(TABLE, COLUMN, WHY)                                                                                    \
    Destination {                                                                                                      \
        TABLE, COLUMN, Way::Mark, 0, 0, nullptr, WHY                                                                   \
    }
// For columns that stay on the handheld: backup rows, stock, paired devices, account names, the
// schema version. ARS_id is a key yet sits here with kKey, so the macro, not the note, decides the
// way.
#define TS_OWN(TABLE, COLUMN, WHY)                                                                                     \
    Destination {                                                                                                      \
        TABLE, COLUMN, Way::Handheld, 0, 0, nullptr, WHY                                                               \
    }

// Note of the rows for a table's own key column: ADR_id, CLP_id, RDS_id and the like under
// TS_MARK, and ARS_id under TS_OWN. Keys that other rows name, such as CML_id, MRL_id, ENQ_LNE_id
// or TLR_id, carry notes of their own instead.
const char* const kKey = "the row's key";
// Note of the LoadOnly columns of the reference tables: the driver's code, end date and
// parameters, the fluid's name and unit, FTY_name, the manufacturer's code and both names,
// RCS_state, RMT_name, and TLR_long_name, TLR_detail, TLR_dri_id and TLR_past.
const char* const kReference = "reference rows written with the database (libKestrel)";
// Shared by nine Field columns of the meter line: the installation's minimum and maximum
// consumption and change authorisation, and the meter's tag, revised serial number, revised
// wheels, information, note and update date.
const char* const kFitted = "of the meter its meter line names (the first of its collect point); that of a meter a "
                            "change fitted is named in a Warn, with its serial, when it is not the load's";
// Note of the four address Warn columns: ADR_field1, ADR_field2, ADR_zipcode and ADR_city.
const char* const kAddress =
    "named whole, with its collect point, when a collect point or its subscriber links an address (a load links none)";
// Note of SBC_lastname and SBC_firstname and of the link's SCL_start_date and SCL_end_date, all of
// them Warn rows.
const char* const kSubscriber = "named whole, with its collect point, when not the load's (empty, 0)";
// Note of the module setting Warn rows: a fitting's limits, leak and log settings, sending step,
// anniversary month and firmware version, and a module's wake-up and sleep times, counters, second
// and third keys, manufacturer id, M-Bus version and device type. MRL_from_maker carries a note of
// its own, even though moduleSettings() returns it with these.
const char* const kModuleSetting = "named with its module when set: neither NULL, 0 nor empty (a load writes none; the "
                                   "database's own modules hold 0 where they have none)";
// Used only by RDS_average and RDS_tendency, both Warn rows of TBL_READS.
const char* const kReadingValue = "named with its reading (its date and index) when not 0, the load's";
// Used only by LRM_threshold among the alarm columns; LRM_start_date and LRM_end_date carry notes
// of their own.
const char* const kAlarm = "named with its alarm's kind and reading when the reader's alarm holds one other than 0 "
                           "(a load writes none on the handheld's readings; the database's own alarms hold 0)";
// Note of every column of TBL_METER_STOCK and TBL_RADIO_STOCK, each of them a Handheld row.
const char* const kStock = "the reader's stock of meters and modules, outside any round: no line carries it (a "
                           "round's removal takes the rows of its meters)";
// Note of all six TBL_BACKUP columns, each of them a Handheld row.
const char* const kBackup = "the application's saved copies of rows it changed: an unload reads the rows themselves";
// Note of the account's last name, first name and user name, all Handheld rows; USR_usercode is a
// Field row, and USR_password has a note of its own.
const char* const kAccount = "the handheld's accounts: a reader goes out by its code alone";
// Note of the five LoadOnly columns of TBL_READS_HISTORY that no line takes: RDH_RCS_id,
// RDH_RDS_parent_id, RDH_USR_id, RDH_average and RDH_tendency.
const char* const kHistory = "the office's readings: a reading the reader takes is a TBL_READS row";

// clang-format off
const std::vector<Destination> kAll = {
    // TBL_ADDRESS
    TS_MARK("TBL_ADDRESS", "ADR_id", kKey),
    TS_WARN("TBL_ADDRESS", "ADR_field1", "address field 1", kAddress),
    TS_WARN("TBL_ADDRESS", "ADR_field2", "address field 2", kAddress),
    TS_WARN("TBL_ADDRESS", "ADR_zipcode", "address zip code", kAddress),
    TS_WARN("TBL_ADDRESS", "ADR_city", "address city", kAddress),
    TS_MARK("TBL_ADDRESS", "ADR_update", "the application's mark on an address it changed; the address is named whole"),
    // TBL_ALARM
    TS_MARK("TBL_ALARM", "LRM_id", kKey),
    TS_FIELD("TBL_ALARM", "LRM_TLR_id", L'2', 388,
             "a flag per general kind (AlarmKinds): the current and previous alarm words of '2', the six flags of "
             "'4'; a kind that sets no flag, or an alarm on a reading by hand, is named with its reading"),
    TS_MARK("TBL_ALARM", "LRM_RDS_id", "the handheld's reading it was raised on"),
    TS_MARK("TBL_ALARM", "LRM_RDH_id", "the office's reading it was raised on"),
    TS_WARN("TBL_ALARM", "LRM_start_date", "alarm start",
            "named with its alarm when it is neither 0 nor its reading's date, the load's"),
    TS_WARN("TBL_ALARM", "LRM_end_date", "alarm end", "named with its alarm when above 0 (a load writes 0)"),
    TS_WARN("TBL_ALARM", "LRM_threshold", "alarm threshold", kAlarm),
    TS_FIELD_NAMED("TBL_ALARM", "LRM_value", L'2', 392, "alarm value",
             "the module status of a \"RAWStatus\" alarm ('2' previous status too; of a reading's several, the "
             "latest recorded, each other one named with its module), the digit of a \"RAWAlarm\" one in a '4' "
             "history slot; the value of an alarm of another kind, or on a reading by hand, is named with its alarm "
             "when not 0"),
    TS_MARK("TBL_ALARM", "LRM_update", "the application's mark on an alarm it changed"),
    // TBL_AUTHORISED_USERS
    TS_OWN("TBL_AUTHORISED_USERS", "ARS_id", kKey),
    TS_OWN("TBL_AUTHORISED_USERS", "ARS_RND_id", "which of the handheld's users may work on a round: set on the "
                                                 "handheld, no line names it (a round's removal takes its rows)"),
    TS_OWN("TBL_AUTHORISED_USERS", "ARS_USR_id", "as ARS_RND_id"),
    // TBL_BACKUP
    TS_OWN("TBL_BACKUP", "BKP_id", kBackup),
    TS_OWN("TBL_BACKUP", "BKP_USR_id", kBackup),
    TS_OWN("TBL_BACKUP", "BKP_update_date", kBackup),
    TS_OWN("TBL_BACKUP", "BKP_table_name", kBackup),
    TS_OWN("TBL_BACKUP", "BKP_rowid", kBackup),
    TS_OWN("TBL_BACKUP", "BKP_row_backup", kBackup),
    // TBL_CLP_MTR_LINK
    TS_MARK("TBL_CLP_MTR_LINK", "CML_id", "the installation's key: its readings name it"),
    TS_MARK("TBL_CLP_MTR_LINK", "CML_CLP_id", "the collect point whose meter line it goes out with"),
    TS_MARK("TBL_CLP_MTR_LINK", "CML_MTR_id", "the meter installed: its serial names the lines"),
    TS_MARK("TBL_CLP_MTR_LINK", "CML_CML_replacement_id",
            "a change: the installation that replaced this one, in either direction; the chain gives the '3' lines (an "
            "installation it does not reach is named, each of its readings whole)"),
    TS_WARN("TBL_CLP_MTR_LINK", "CML_MTR_revised_id", "revised meter",
            "named with its meter (the revised meter's serial) when it links a meter (a load writes -1)"),
    TS_FIELD("TBL_CLP_MTR_LINK", "CML_start_date", L'1', 380,
             "the installation year of the meter line's meter; a meter a change fitted: the '3' installation date"),
    TS_FIELD("TBL_CLP_MTR_LINK", "CML_end_date", L'3', 38,
             "the change that ended it (the new meter's installation date, else this end); a meter taken off with "
             "nothing fitted is named with this date"),
    TS_FIELD("TBL_CLP_MTR_LINK", "CML_min_consumption", L'1', 402, kFitted),
    TS_FIELD("TBL_CLP_MTR_LINK", "CML_max_consumption", L'1', 414, kFitted),
    TS_FIELD("TBL_CLP_MTR_LINK", "CML_meter_change_authorisation", L'1', 506, kFitted),
    // TBL_CLP_TAG
    TS_MARK("TBL_CLP_TAG", "CPG_id", kKey),
    TS_FIELD("TBL_CLP_TAG", "CPG_code", L'1', 460, "the code of the collect point's tag"),
    TS_LOAD("TBL_CLP_TAG", "CPG_text", "the tag file's text (empty for a code a round's load adds): a line names a "
                                       "tag by its code"),
    // TBL_COLLECT_POINT
    TS_MARK("TBL_COLLECT_POINT", "CLP_id", kKey),
    TS_MARK("TBL_COLLECT_POINT", "CLP_RND_id", "the round its lines go in"),
    TS_MARK("TBL_COLLECT_POINT", "CLP_ADR_id", "its address (TBL_ADDRESS), named"),
    TS_FIELD("TBL_COLLECT_POINT", "CLP_CPG_id", L'1', 460, "its tag's code"),
    TS_MARK("TBL_COLLECT_POINT", "CLP_GPS_id",
            "its position (TBL_GPS_POSITION): on the '7' line of its meter when the meter has none of its own, else "
            "named"),
    TS_FIELD("TBL_COLLECT_POINT", "CLP_card_order", L'1', 2, nullptr),
    TS_WARN("TBL_COLLECT_POINT", "CLP_name", "collect point name",
            "named with its collect point when not empty (a load writes an empty name)"),
    TS_FIELD("TBL_COLLECT_POINT", "CLP_informations", L'1', 6,
             "one the reader emptied goes out as the office sent it (SBC_informations), named"),
    TS_WARN("TBL_COLLECT_POINT", "CLP_note", "collect point note",
            "named with its collect point when not empty (a load writes an empty note)"),
    TS_MARK("TBL_COLLECT_POINT", "CLP_update_date",
            "the application's mark on a collect point the reader edited (a reload takes it as the reader's work); "
            "the edited values go out in their fields"),
    TS_MARK("TBL_COLLECT_POINT", "CLP_update_USR_id", "as CLP_update_date"),
    // TBL_DEVICE
    TS_OWN("TBL_DEVICE", "DEV_id", "the devices the handheld pairs with: its own set-up, no round's"),
    TS_OWN("TBL_DEVICE", "DEV_DRI_id", "as DEV_id"),
    TS_OWN("TBL_DEVICE", "DEV_name", "as DEV_id"),
    TS_OWN("TBL_DEVICE", "DEV_mac_address", "as DEV_id"),
    TS_OWN("TBL_DEVICE", "DEV_type", "as DEV_id"),
    // TBL_DRIVER
    TS_MARK("TBL_DRIVER", "DRI_id", kKey),
    TS_LOAD("TBL_DRIVER", "DRI_code", kReference),
    TS_LOAD("TBL_DRIVER", "DRI_end_date", kReference),
    TS_LOAD("TBL_DRIVER", "DRI_parameters", kReference),
    // TBL_FLUID
    TS_MARK("TBL_FLUID", "FLD_id", kKey),
    TS_FIELD("TBL_FLUID", "FLD_code", L'1', 507, "the fluid of the meter's model"),
    TS_LOAD("TBL_FLUID", "FLD_name", kReference),
    TS_LOAD("TBL_FLUID", "FLD_unit", kReference),
    // TBL_FIELD_TYPE
    TS_MARK("TBL_FIELD_TYPE", "FTY_id", kKey),
    TS_FIELD("TBL_FIELD_TYPE", "FTY_code", L'0', 277, "the type of each information area"),
    TS_LOAD("TBL_FIELD_TYPE", "FTY_name", kReference),
    // TBL_GPS_POSITION
    TS_MARK("TBL_GPS_POSITION", "GPS_id", kKey),
    TS_MARK("TBL_GPS_POSITION", "GPS_USR_id", "the application's mark on a position the reader took"),
    TS_FIELD("TBL_GPS_POSITION", "GPS_latitude", L'7', 14,
             "a meter's position, else its collect point's; one of a collect point its meter's own leaves out is "
             "named whole"),
    TS_FIELD("TBL_GPS_POSITION", "GPS_longitude", L'7', 30, nullptr),
    TS_FIELD("TBL_GPS_POSITION", "GPS_altitude", L'7', 46, nullptr),
    TS_FIELD("TBL_GPS_POSITION", "GPS_accuracy", L'7', 54, nullptr),
    TS_FIELD("TBL_GPS_POSITION", "GPS_date", L'7', 62, nullptr),
    TS_FIELD("TBL_GPS_POSITION", "GPS_type_score", L'7', 70, nullptr),
    TS_FIELD("TBL_GPS_POSITION", "GPS_score", L'7', 72, nullptr),
    // TBL_MANUFACTURER
    TS_MARK("TBL_MANUFACTURER", "MNF_id", kKey),
    TS_LOAD("TBL_MANUFACTURER", "MNF_code", kReference),
    TS_LOAD("TBL_MANUFACTURER", "MNF_short_name", kReference),
    TS_LOAD("TBL_MANUFACTURER", "MNF_long_name", kReference),
    // TBL_METER
    TS_MARK("TBL_METER", "MTR_id", kKey),
    TS_MARK("TBL_METER", "MTR_MMD_id", "its model (TBL_METER_MODEL)"),
    TS_FIELD("TBL_METER", "MTR_MTG_id", L'1', 462, kFitted),
    TS_MARK("TBL_METER", "MTR_GPS_id", "its position (TBL_GPS_POSITION): its '7' line"),
    TS_FIELD("TBL_METER", "MTR_serial_number", L'1', 352,
             "a meter a change fitted: the '3' new serial; every line of a meter names it"),
    TS_FIELD("TBL_METER", "MTR_revised_serial_number", L'1', 366, kFitted),
    TS_FIELD("TBL_METER", "MTR_revised_wheels", L'1', 378, kFitted),
    TS_FIELD("TBL_METER", "MTR_informations", L'1', 232, kFitted),
    TS_WARN("TBL_METER", "MTR_anomaly", "anomaly",
            "named with its meter, any meter of the round, when not empty (a load writes an empty anomaly)"),
    TS_FIELD("TBL_METER", "MTR_note", L'1', 464, kFitted),
    TS_FIELD("TBL_METER", "MTR_update_date", L'1', 494, kFitted),
    TS_MARK("TBL_METER", "MTR_update_USR_id",
            "the application's mark on a meter the reader edited (a reload takes it as the reader's work)"),
    // TBL_METER_MODEL
    TS_MARK("TBL_METER_MODEL", "MMD_id", kKey),
    TS_LOAD("TBL_METER_MODEL", "MMD_MNF_id",
            "a model's maker, diameter and pulse id come with the database's own models; a load's models have "
            "none, and a meter goes out by its model's reference, wheels, unit and largest index"),
    TS_FIELD("TBL_METER_MODEL", "MMD_FLD_id", L'1', 507,
             "of the meter line's meter; a meter a change fitted whose fluid is another is named"),
    TS_FIELD("TBL_METER_MODEL", "MMD_model", L'2', 10,
             "on the lines '2' and '4' of the meter; named with a meter without module, or with its module taken off"),
    TS_LOAD("TBL_METER_MODEL", "MMD_diameter", "as MMD_MNF_id"),
    TS_FIELD("TBL_METER_MODEL", "MMD_wheels", L'1', 364, "a meter a change fitted: the '3' new wheels"),
    TS_LOAD("TBL_METER_MODEL", "MMD_pulseid", "as MMD_MNF_id"),
    TS_FIELD("TBL_METER_MODEL", "MMD_unit", L'2', 50, "named as MMD_model where no radio line carries it"),
    TS_FIELD("TBL_METER_MODEL", "MMD_index_max", L'2', 40,
             "read and written whole, all ten digits; named as MMD_model where no radio line carries it"),
    // TBL_METER_STOCK
    TS_OWN("TBL_METER_STOCK", "MST_id", kStock),
    TS_OWN("TBL_METER_STOCK", "MST_MTR_id", kStock),
    TS_OWN("TBL_METER_STOCK", "MST_USR_id", kStock),
    TS_OWN("TBL_METER_STOCK", "MST_enter_date", kStock),
    TS_OWN("TBL_METER_STOCK", "MST_out_date", kStock),
    // TBL_METER_TAG
    TS_MARK("TBL_METER_TAG", "MTG_id", kKey),
    TS_FIELD("TBL_METER_TAG", "MTG_code", L'1', 462, "the code of the meter's tag"),
    TS_LOAD("TBL_METER_TAG", "MTG_text", "the tag file's text (empty for a code a round's load adds): a line names "
                                         "a tag by its code"),
    // TBL_MTR_RDO_LINK
    TS_MARK("TBL_MTR_RDO_LINK", "MRL_id", "the fitting's key: readings through it name it"),
    TS_MARK("TBL_MTR_RDO_LINK", "MRL_MTR_id", "the meter whose lines it goes out with"),
    TS_MARK("TBL_MTR_RDO_LINK", "MRL_RDO_id", "its module (TBL_RADIO)"),
    TS_MARK("TBL_MTR_RDO_LINK", "MRL_start_USR_id", "the application's mark on a module the reader fitted"),
    TS_MARK("TBL_MTR_RDO_LINK", "MRL_end_USR_id", "the application's mark on a module the reader took off"),
    TS_FIELD("TBL_MTR_RDO_LINK", "MRL_start_date", L'2', 2, nullptr),
    TS_WARN("TBL_MTR_RDO_LINK", "MRL_end_date", "taken off",
            "a module taken off has no radio line: it, this date and the readings taken through it are named"),
    TS_FIELD("TBL_MTR_RDO_LINK", "MRL_MTR_sensor_port", L'2', 38,
             "also the '4' sensor port; one outside 0 to 99 leaves its module's lines out, named whole"),
    TS_MARK("TBL_MTR_RDO_LINK", "MRL_update", "the application's mark on a fitting it changed"),
    TS_WARN("TBL_MTR_RDO_LINK", "MRL_from_maker", "from the maker", "named with its module when set (a load writes 0)"),
    TS_WARN("TBL_MTR_RDO_LINK", "MRL_backflow_limit", "backflow limit", kModuleSetting),
    TS_WARN("TBL_MTR_RDO_LINK", "MRL_leakage_limit", "leakage limit", kModuleSetting),
    TS_WARN("TBL_MTR_RDO_LINK", "MRL_overflow_limit", "overflow limit", kModuleSetting),
    TS_WARN("TBL_MTR_RDO_LINK", "MRL_underflow_limit", "underflow limit", kModuleSetting),
    TS_WARN("TBL_MTR_RDO_LINK", "MRL_peak_limit", "peak limit", kModuleSetting),
    TS_WARN("TBL_MTR_RDO_LINK", "MRL_leakage_day_per_month", "leakage days per month", kModuleSetting),
    TS_WARN("TBL_MTR_RDO_LINK", "MRL_leakage_month_per_year", "leakage months per year", kModuleSetting),
    TS_WARN("TBL_MTR_RDO_LINK", "MRL_meter_block_delay", "meter block delay", kModuleSetting),
    TS_WARN("TBL_MTR_RDO_LINK", "MRL_sendingStep", "sending step", kModuleSetting),
    TS_WARN("TBL_MTR_RDO_LINK", "MRL_anniversaryMonth", "anniversary month", kModuleSetting),
    TS_WARN("TBL_MTR_RDO_LINK", "MRL_leakValue", "leak value", kModuleSetting),
    TS_WARN("TBL_MTR_RDO_LINK", "MRL_leakPeriod", "leak period", kModuleSetting),
    TS_WARN("TBL_MTR_RDO_LINK", "MRL_logInterval", "log interval", kModuleSetting),
    TS_WARN("TBL_MTR_RDO_LINK", "MRL_leakLimit", "leak limit", kModuleSetting),
    TS_WARN("TBL_MTR_RDO_LINK", "MRL_firmwareVersion", "firmware version", kModuleSetting),
    // TBL_RADIO
    TS_MARK("TBL_RADIO", "RDO_id", kKey),
    TS_MARK("TBL_RADIO", "RDO_RMD_id", "its model (TBL_RADIO_MODEL)"),
    TS_FIELD("TBL_RADIO", "RDO_serial_number", L'2', 72, "also the '4' module serial number"),
    TS_FIELD("TBL_RADIO", "RDO_internal_serial_number", L'2', 88, nullptr),
    TS_WARN("TBL_RADIO", "RDO_wakup_time", "wake-up time", kModuleSetting),
    TS_WARN("TBL_RADIO", "RDO_sleep_time", "sleep time", kModuleSetting),
    TS_WARN("TBL_RADIO", "RDO_activity_days", "activity days", kModuleSetting),
    TS_WARN("TBL_RADIO", "RDO_read_count", "read count", kModuleSetting),
    TS_WARN("TBL_RADIO", "RDO_configuration_count", "configuration count", kModuleSetting),
    TS_WARN("TBL_RADIO", "RDO_rdh_frequency", "history read frequency", kModuleSetting),
    TS_MARK("TBL_RADIO", "RDO_update", "the application's mark on a module it changed"),
    TS_FIELD("TBL_RADIO", "RDO_decryptKey", L'2', 104, nullptr),
    TS_FIELD("TBL_RADIO", "RDO_read_try_count", L'2', 469,
             "with the last failed read; a count or date the line cannot hold is named"),
    TS_FIELD("TBL_RADIO", "RDO_last_read_try_date", L'2', 457, nullptr),
    TS_WARN("TBL_RADIO", "RDO_decryptKey2", "second key", kModuleSetting),
    TS_WARN("TBL_RADIO", "RDO_decryptKey3", "third key", kModuleSetting),
    TS_WARN("TBL_RADIO", "RDO_manufacturer_id", "manufacturer id", kModuleSetting),
    TS_WARN("TBL_RADIO", "RDO_mbus_version", "M-Bus version", kModuleSetting),
    TS_WARN("TBL_RADIO", "RDO_device_type", "device type", kModuleSetting),
    // TBL_RADIO_KEY
    TS_MARK("TBL_RADIO_KEY", "RDK_id", kKey),
    TS_LOAD("TBL_RADIO_KEY", "RDK_serialNumber", "the radio-key file's, by module serial"),
    TS_LOAD("TBL_RADIO_KEY", "RDK_hardwareVersion", "the radio-key file's"),
    TS_LOAD("TBL_RADIO_KEY", "RDK_firmwareVersion", "the radio-key file's"),
    TS_LOAD("TBL_RADIO_KEY", "RDK_wmBusAddress_MeterId", "the radio-key file's"),
    TS_LOAD("TBL_RADIO_KEY", "RDK_wmBusAddress_ManufacturerId", "the radio-key file's"),
    TS_LOAD("TBL_RADIO_KEY", "RDK_wmBusAddress_Version", "the radio-key file's"),
    TS_LOAD("TBL_RADIO_KEY", "RDK_wmBusAddress_DeviceType", "the radio-key file's"),
    TS_LOAD("TBL_RADIO_KEY", "RDK_wmBusKey_Mode5", "the radio-key file's"),
    TS_LOAD("TBL_RADIO_KEY", "RDK_wmBusKey_Mode7", "the radio-key file's"),
    TS_LOAD("TBL_RADIO_KEY", "RDK_wmBusKeyExchangeKey", "the radio-key file's"),
    // TBL_RADIO_MODEL
    TS_MARK("TBL_RADIO_MODEL", "RMD_id", kKey),
    TS_LOAD("TBL_RADIO_MODEL", "RMD_MNF_id",
            "a module model's maker, model id, configuration and mode come with the database's own models; a "
            "load's have none, and a module goes out by its model's reference and largest index"),
    TS_LOAD("TBL_RADIO_MODEL", "RMD_model_id", "as RMD_MNF_id"),
    TS_LOAD("TBL_RADIO_MODEL", "RMD_config", "as RMD_MNF_id"),
    TS_FIELD("TBL_RADIO_MODEL", "RMD_type", L'2', 56, "also the '4' module reference"),
    TS_LOAD("TBL_RADIO_MODEL", "RMD_mode", "as RMD_MNF_id"),
    TS_FIELD("TBL_RADIO_MODEL", "RMD_index_limit", L'2', 242, nullptr),
    // TBL_RADIO_STOCK
    TS_OWN("TBL_RADIO_STOCK", "RST_id", kStock),
    TS_OWN("TBL_RADIO_STOCK", "RST_RDO_id", kStock),
    TS_OWN("TBL_RADIO_STOCK", "RST_USR_id", kStock),
    TS_OWN("TBL_RADIO_STOCK", "RST_enter_date", kStock),
    TS_OWN("TBL_RADIO_STOCK", "RST_out_date", kStock),
    // TBL_READS
    TS_MARK("TBL_READS", "RDS_id", kKey),
    TS_MARK("TBL_READS", "RDS_CML_id", "the installation whose lines carry it"),
    TS_FIELD("TBL_READS", "RDS_RCS_id", L'1', 448,
             "of the reading the meter line carries; every other reading is named whole"),
    TS_FIELD("TBL_READS", "RDS_RMT_id", L'1', 459, nullptr),
    TS_MARK("TBL_READS", "RDS_MRL_id",
            "the fitting it was read through: that module's radio line carries it (one whose fitting is gone is named "
            "whole)"),
    TS_FIELD("TBL_READS", "RDS_USR_id", L'1', 508, nullptr),
    TS_FIELD("TBL_READS", "RDS_date", L'1', 426,
             "the '2' current reading date for a reading through a module; a reading no line carries is named whole"),
    TS_FIELD("TBL_READS", "RDS_meter_index", L'1', 438,
             "the '2' current meter index for a reading through a module; the first reading of a meter a change "
             "fitted: the '3' new index"),
    TS_FIELD_NAMED("TBL_READS", "RDS_radio_index", L'2', 378, "module index",
             "of a reading through a module; that of a reading by hand is named with it when not 0, the load's"),
    TS_FIELD("TBL_READS", "RDS_consumption", L'1', 449, nullptr),
    TS_WARN("TBL_READS", "RDS_average", "average", kReadingValue),
    TS_WARN("TBL_READS", "RDS_tendency", "tendency", kReadingValue),
    TS_MARK("TBL_READS", "RDS_from_facturation",
            "the office's flag: the handheld's own reading goes out before the office's"),
    TS_MARK("TBL_READS", "RDS_current", "which of the installation's readings its line carries"),
    TS_WARN("TBL_READS", "RDS_extend_value", "extended value",
            "named with its reading when neither NULL nor 0 (a load writes none on a TBL_READS row)"),
    // TBL_READS_HISTORY
    TS_MARK("TBL_READS_HISTORY", "RDH_id", kKey),
    TS_MARK("TBL_READS_HISTORY", "RDH_CML_id", "the installation whose lines carry it"),
    TS_LOAD("TBL_READS_HISTORY", "RDH_RCS_id", kHistory),
    TS_FIELD("TBL_READS_HISTORY", "RDH_RMT_id", L'1', 156,
             "the type of a billing history slot; the remote method marks a '4' extended reading"),
    TS_MARK("TBL_READS_HISTORY", "RDH_MRL_id", "the fitting it was read through: its lines '2' and '4'"),
    TS_MARK("TBL_READS_HISTORY", "RDH_RDH_history_parent_id", "the extended reading of a '4' history slot"),
    TS_LOAD("TBL_READS_HISTORY", "RDH_RDS_parent_id", kHistory),
    TS_LOAD("TBL_READS_HISTORY", "RDH_USR_id", kHistory),
    TS_FIELD("TBL_READS_HISTORY", "RDH_end_date", L'1', 384,
             "the previous reading's date; also the history slots' dates, the '2' previous (and office's current) "
             "reading date, the '4' reading and slot dates"),
    TS_LOAD("TBL_READS_HISTORY", "RDH_start_date", "a load writes the end date again"),
    TS_FIELD("TBL_READS_HISTORY", "RDH_meter_index", L'1', 392,
             "the previous reading's index; also the '2' and '4' meter indexes and the '3' new index"),
    TS_FIELD("TBL_READS_HISTORY", "RDH_radio_index", L'2', 276, "also the office's current module index"),
    TS_FIELD("TBL_READS_HISTORY", "RDH_consumption", L'1', 165, "the consumption of each billing history slot"),
    TS_LOAD("TBL_READS_HISTORY", "RDH_average", kHistory),
    TS_LOAD("TBL_READS_HISTORY", "RDH_tendency", kHistory),
    TS_MARK("TBL_READS_HISTORY", "RDH_from_facturation", "the office's flag"),
    TS_MARK("TBL_READS_HISTORY", "RDH_previous_read", "which of the office's readings a field takes"),
    TS_FIELD("TBL_READS_HISTORY", "RDH_extend_value", L'4', 85, nullptr),
    // TBL_READ_CONSUMPTION_STATE
    TS_MARK("TBL_READ_CONSUMPTION_STATE", "RCS_id", kKey),
    TS_FIELD("TBL_READ_CONSUMPTION_STATE", "RCS_code", L'1', 448, "'1' to '4'; another status is named"),
    TS_LOAD("TBL_READ_CONSUMPTION_STATE", "RCS_state", kReference),
    // TBL_READS_ERROR
    TS_MARK("TBL_READS_ERROR", "RDE_id", kKey),
    TS_LOAD("TBL_READS_ERROR", "RDE_errorid", "reference rows: a reading's read error is named with them"),
    TS_LOAD("TBL_READS_ERROR", "RDE_errortag", "as RDE_errorid"),
    // TBL_RDS_RDE_LINK
    TS_MARK("TBL_RDS_RDE_LINK", "REL_id", kKey),
    TS_MARK("TBL_RDS_RDE_LINK", "REL_RDS_id", "the reading the error was found on"),
    TS_WARN("TBL_RDS_RDE_LINK", "REL_RDE_id", "read error",
            "named with its reading, by the error's id and tag (a load writes none)"),
    TS_WARN("TBL_RDS_RDE_LINK", "REL_check", "read error check", "named with its read error"),
    // TBL_READ_METHOD
    TS_MARK("TBL_READ_METHOD", "RMT_id", kKey),
    TS_LOAD("TBL_READ_METHOD", "RMT_name", kReference),
    TS_FIELD("TBL_READ_METHOD", "RMT_value", L'1', 459,
             "M and A; T goes out as A; also the type of a billing history slot"),
    // TBL_ROUNDS
    TS_MARK("TBL_ROUNDS", "RND_id", kKey),
    TS_MARK("TBL_ROUNDS", "RND_group_id", "a round grouping others on the handheld (a load writes -1)"),
    TS_FIELD("TBL_ROUNDS", "RND_code", L'0', 2, nullptr),
    TS_FIELD("TBL_ROUNDS", "RND_name", L'0', 10, nullptr),
    TS_MARK("TBL_ROUNDS", "RND_last_date_change", "the handheld's bookkeeping of the round (the time of its load)"),
    TS_MARK("TBL_ROUNDS", "RND_last_date_sync", "the handheld's bookkeeping of the round"),
    TS_FIELD("TBL_ROUNDS", "RND_default_wheels", L'0', 30, nullptr),
    TS_FIELD("TBL_ROUNDS", "RND_note", L'0', 32, nullptr),
    TS_FIELD("TBL_ROUNDS", "RND_default_USR_id", L'0', 511, nullptr),
    TS_FIELD("TBL_ROUNDS", "RND_import_date", L'0', 499, nullptr),
    // TBL_ROUND_METER_AREA
    TS_MARK("TBL_ROUND_METER_AREA", "RMA_id", kKey),
    TS_MARK("TBL_ROUND_METER_AREA", "RMA_RND_id", "the round whose header carries it"),
    TS_FIELD("TBL_ROUND_METER_AREA", "RMA_FTY_id", L'0', 277, "areas 1 to 5, by RMA_number"),
    TS_FIELD("TBL_ROUND_METER_AREA", "RMA_label", L'0', 256, nullptr),
    TS_FIELD("TBL_ROUND_METER_AREA", "RMA_position", L'0', 272, nullptr),
    TS_FIELD("TBL_ROUND_METER_AREA", "RMA_size", L'0', 275, nullptr),
    TS_MARK("TBL_ROUND_METER_AREA", "RMA_number", "which of the five areas of the header"),
    // TBL_ROUND_SUBSCRIBER_AREA
    TS_MARK("TBL_ROUND_SUBSCRIBER_AREA", "RSA_id", kKey),
    TS_MARK("TBL_ROUND_SUBSCRIBER_AREA", "RSA_RND_id", "the round whose header carries it"),
    TS_FIELD("TBL_ROUND_SUBSCRIBER_AREA", "RSA_FTY_id", L'0', 387, "areas 1 to 5, by RSA_number"),
    TS_FIELD("TBL_ROUND_SUBSCRIBER_AREA", "RSA_label", L'0', 366, nullptr),
    TS_FIELD("TBL_ROUND_SUBSCRIBER_AREA", "RSA_position", L'0', 382, nullptr),
    TS_FIELD("TBL_ROUND_SUBSCRIBER_AREA", "RSA_size", L'0', 385, nullptr),
    TS_MARK("TBL_ROUND_SUBSCRIBER_AREA", "RSA_number", "which of the five areas of the header"),
    // TBL_SUBSCRIBERS
    TS_MARK("TBL_SUBSCRIBERS", "SBC_id", kKey),
    TS_MARK("TBL_SUBSCRIBERS", "SBC_ADR_id", "its address (TBL_ADDRESS), named"),
    TS_WARN("TBL_SUBSCRIBERS", "SBC_lastname", "subscriber last name", kSubscriber),
    TS_WARN("TBL_SUBSCRIBERS", "SBC_firstname", "subscriber first name", kSubscriber),
    TS_FIELD_NAMED("TBL_SUBSCRIBERS", "SBC_informations", L'1', 6, "subscriber's own information",
             "the office's copy, which a load writes alike: goes out when the reader emptied the collect point's "
             "own; one that is not what the meter line carries is named whole with its subscriber"),
    // TBL_SBC_CLP_LINK
    TS_MARK("TBL_SBC_CLP_LINK", "SCL_id", kKey),
    TS_MARK("TBL_SBC_CLP_LINK", "SCL_SBC_id", "the subscriber, named with its collect point"),
    TS_MARK("TBL_SBC_CLP_LINK", "SCL_CLP_id", "the collect point it goes out with"),
    TS_WARN("TBL_SBC_CLP_LINK", "SCL_start_date", "subscriber start", kSubscriber),
    TS_WARN("TBL_SBC_CLP_LINK", "SCL_end_date", "subscriber end", kSubscriber),
    // TBL_TYPE_ALARM
    TS_MARK("TBL_TYPE_ALARM", "TLR_id", "the kind's fixed key: an alarm names it"),
    TS_LOAD("TBL_TYPE_ALARM", "TLR_short_name", "reference rows: an alarm is named by its kind's short name"),
    TS_LOAD("TBL_TYPE_ALARM", "TLR_long_name", kReference),
    TS_LOAD("TBL_TYPE_ALARM", "TLR_detail", kReference),
    TS_LOAD("TBL_TYPE_ALARM", "TLR_parent_alarm_id", "reference rows: a maker's kind sets its parent's flag"),
    TS_LOAD("TBL_TYPE_ALARM", "TLR_dri_id", kReference),
    TS_LOAD("TBL_TYPE_ALARM", "TLR_past", kReference),
    // TBL_UNMOUT_METER
    TS_MARK("TBL_UNMOUT_METER", "UMT_id", kKey),
    TS_MARK("TBL_UNMOUT_METER", "UMT_MTR_id", "the meter taken off"),
    TS_MARK("TBL_UNMOUT_METER", "UMT_USR_id", "the application's mark on a meter the reader took off"),
    TS_MARK("TBL_UNMOUT_METER", "UMT_date",
            "repeats the end of the meter's installation (CML_end_date), which goes out"),
    // TBL_UNMOUT_RADIO
    TS_MARK("TBL_UNMOUT_RADIO", "UMR_id", kKey),
    TS_MARK("TBL_UNMOUT_RADIO", "UMR_RDO_id", "the module taken off"),
    TS_MARK("TBL_UNMOUT_RADIO", "UMR_USR_id", "the application's mark on a module the reader took off"),
    TS_MARK("TBL_UNMOUT_RADIO", "UMR_date",
            "repeats the end of the module's fitting (MRL_end_date), which is named; a taking off whose ended fitting "
            "is gone is named by it (TakeOffsWithoutFitting)"),
    // TBL_USERS
    TS_MARK("TBL_USERS", "USR_id", kKey),
    TS_OWN("TBL_USERS", "USR_lastname", kAccount),
    TS_OWN("TBL_USERS", "USR_firstname", kAccount),
    TS_OWN("TBL_USERS", "USR_username", kAccount),
    TS_FIELD("TBL_USERS", "USR_usercode", L'1', 508, "a reading's reader; also the header's reserved user code"),
    TS_OWN("TBL_USERS", "USR_password", "the handheld's accounts: a password never leaves it"),
    // TBL_PARAMETERS
    TS_MARK("TBL_PARAMETERS", "PRM_id", kKey),
    TS_FIELD("TBL_PARAMETERS", "PRM_key", L'P', 0, "the parameter file's key"),
    TS_FIELD("TBL_PARAMETERS", "PRM_value", L'P', 0, "the parameter file's value"),
    // The enquiry tables
    TS_MARK("TBL_ENQUIRY", "ENQ_id", kKey),
    TS_MARK("TBL_ENQ_RND_LINK", "ERL_id", kKey),
    TS_MARK("TBL_ENQ_RND_LINK", "ERL_ENQ_id", "the round's enquiry"),
    TS_MARK("TBL_ENQ_RND_LINK", "ERL_RND_id", "the round whose lines '5' it gives"),
    TS_MARK("TBL_ENQUIRY_PAGE", "ENQ_PGE_id", kKey),
    TS_FIELD("TBL_ENQUIRY_PAGE", "ENQ_PGE_num", L'5', 2, "also the '6' page number"),
    TS_MARK("TBL_ENQ_PGE_LINK", "EPL_id", kKey),
    TS_MARK("TBL_ENQ_PGE_LINK", "EPL_ENQ_id", "the enquiry it belongs to"),
    TS_MARK("TBL_ENQ_PGE_LINK", "EPL_PGE_id", "the page"),
    TS_FIELD("TBL_ENQ_PGE_LINK", "EPL_order", L'5', 511, nullptr),
    TS_MARK("TBL_ENQUIRY_LABEL", "ENQ_LBL_id", kKey),
    TS_FIELD("TBL_ENQUIRY_LABEL", "ENQ_LBL_text", L'5', 323, "each question's label"),
    TS_MARK("TBL_ENQUIRY_LINE", "ENQ_LNE_id", "the question's key: answers name it"),
    TS_MARK("TBL_ENQUIRY_LINE", "ENQ_LNE_LBL_id", "its label"),
    TS_FIELD("TBL_ENQUIRY_LINE", "ENQ_LNE_type", L'5', 339, nullptr),
    TS_FIELD("TBL_ENQUIRY_LINE", "ENQ_LNE_size", L'5', 340, nullptr),
    TS_FIELD("TBL_ENQUIRY_LINE", "ENQ_LNE_mode", L'6', 23, "the mode of each of the question's answers"),
    TS_MARK("TBL_ENQ_PGE_LNE_LINK", "PLL_id", kKey),
    TS_MARK("TBL_ENQ_PGE_LNE_LINK", "PLL_PGE_id", "the page"),
    TS_MARK("TBL_ENQ_PGE_LNE_LINK", "PLL_LNE_id", "the question"),
    TS_MARK("TBL_ENQ_PGE_LNE_LINK", "PLL_order", "which of the page's five areas"),
    TS_MARK("TBL_ENQUIRY_CODE", "ENQ_CDE_id", kKey),
    TS_FIELD("TBL_ENQUIRY_CODE", "ENQ_CDE_code", L'6', 24, "an answer's code; also the letter of a '5' label"),
    TS_FIELD("TBL_ENQUIRY_CODE", "ENQ_CDE_text", L'5', 3, "the label of its letter"),
    TS_MARK("TBL_ENQ_CDE_LNE_LINK", "CLL_id", kKey),
    TS_MARK("TBL_ENQ_CDE_LNE_LINK", "CLL_LNE_id", "the question"),
    TS_FIELD("TBL_ENQ_CDE_LNE_LINK", "CLL_CDE_id", L'5', 342, "the codes of the question's list"),
    TS_MARK("TBL_ENQ_CDE_LNE_LINK", "CLL_order", "the place of a code in the list"),
    TS_MARK("TBL_ENQ_PGE_CDE_LINK", "PCL_id", kKey),
    TS_MARK("TBL_ENQ_PGE_CDE_LINK", "PCL_PGE_id", "the page"),
    TS_MARK("TBL_ENQ_PGE_CDE_LINK", "PCL_CDE_id", "the page's code"),
    TS_MARK("TBL_ENQUIRY_RESULT", "ENQ_RST_id", kKey),
    TS_MARK("TBL_ENQUIRY_RESULT", "ENQ_RST_MTR_id", "the meter whose '6' line carries it"),
    TS_MARK("TBL_ENQUIRY_RESULT", "ENQ_RST_LNE_id", "the question: its page and area"),
    TS_FIELD("TBL_ENQUIRY_RESULT", "ENQ_RST_CDE_id", L'6', 24,
             "the latest answer to a question; the others, and one with neither code nor text, are named whole"),
    TS_FIELD("TBL_ENQUIRY_RESULT", "ENQ_RST_text", L'6', 25, nullptr),
    TS_FIELD("TBL_ENQUIRY_RESULT", "ENQ_RST_modifDate", L'6', 15, "the latest of the page's answers"),
    // TBL_SORBENNE_DB
    TS_OWN("TBL_SORBENNE_DB", "SOR_DB_id", "the schema version libKestrel keeps"),
    TS_OWN("TBL_SORBENNE_DB", "SOR_DB_version", "the schema version libKestrel keeps"),
};
// clang-format on

#undef TS_FIELD
#undef TS_FIELD_NAMED
#undef TS_WARN
#undef TS_LOAD
#undef TS_MARK
#undef TS_OWN

} // namespace

// The whole table in source order, grouped by table. It is static and never changes, so this
// reference and every pointer the other functions hand out into it stay valid for the life of the
// program.
const std::vector<Destination>& all() {
    return kAll;
}

const Destination* of(const std::string& column) {
    // Built on the first call from kAll; the language makes this one-time initialisation
    // thread-safe. The key is the column name alone, so the table name plays no part in a lookup.
    static const std::map<std::string, const Destination*> byColumn = [] {
        std::map<std::string, const Destination*> map;
        // emplace keeps the first row for a name, so a column listed twice would always resolve to
        // its earlier row.
        for (const Destination& d : kAll)
            map.emplace(d.column, &d);
        return map;
    }();
    // The match is exact and case-sensitive: "adr_id", or any column the table leaves out, gives
    // nullptr.
    const auto found = byColumn.find(column);
    return found == byColumn.end() ? nullptr : found->second;
}

std::string nameOf(const std::string& column) {
    // Three tries in turn: the row's own name, then the field's name for a Field row, then the
    // column as given.
    const Destination* d = of(column);
    // Warn rows and TS_FIELD_NAMED rows answer here, so nameOf("LRM_value") is "alarm value" and
    // nameOf("SBC_informations") is "subscriber's own information", whatever fieldName() would
    // give for their fields.
    if (d && d->name)
        return d->name;
    // A plain Field row asks FieldNames; a null answer falls through to the column, just as
    // LoadOnly, Mark and Handheld rows do.
    if (d && d->way == Way::Field)
        if (const char* field = fieldName(d->line, d->field))
            return field;
    // Also the answer for a column the table does not list.
    return column;
}

std::vector<const Destination*> moduleSettings() {
    // A new vector on every call, holding pointers into kAll: the 16 Warn rows of TBL_MTR_RDO_LINK
    // from MRL_from_maker on, then the 11 of TBL_RADIO, each group in table order. MRL_end_date is
    // also a Warn row but is left out by name.
    std::vector<const Destination*> settings;
    for (const char* table : {"TBL_MTR_RDO_LINK", "TBL_RADIO"})
        for (const Destination& d : kAll)
            if (d.way == Way::Warn && std::string(d.table) == table && std::string(d.column) != "MRL_end_date")
                settings.push_back(&d);
    return settings;
}

// The words a message shows for a Way; each of the five enumerators has its own.
const char* wayName(Way way) {
    switch (way) {
    case Way::Field:
        return "field";
    case Way::Warn:
        return "named in a Warn";
    case Way::LoadOnly:
        return "written only by the load";
    case Way::Mark:
        return "key, link or mark";
    case Way::Handheld:
        return "the handheld's own";
    }
    // Reached only by a value outside the five enumerators, such as one cast from an integer.
    return "";
}

} // namespace column_destinations
} // namespace engine
