#include "query.h"

// The rows the handheld application expects in every database: fluids, field
// types, read methods, the two default users, consumption states, read errors,
// alarm kinds, radio drivers and makers, then the version row. Keys are fixed:
// other rows and the handheld application refer to them by number.
const io::query::QueryList io::query::insert_datas = {
    "INSERT INTO TBL_FLUID (FLD_id, FLD_code, FLD_name, FLD_unit) VALUES (1, ' ', 'water', 'm3');",
    "INSERT INTO TBL_FLUID (FLD_id, FLD_code, FLD_name, FLD_unit) VALUES (2, 'W', 'water', 'm3');",
    "INSERT INTO TBL_FLUID (FLD_id, FLD_code, FLD_name, FLD_unit) VALUES (3, 'C', 'cold water', 'm3');",
    "INSERT INTO TBL_FLUID (FLD_id, FLD_code, FLD_name, FLD_unit) VALUES (4, 'H', 'hot water', 'm3');",
    "INSERT INTO TBL_FLUID (FLD_id, FLD_code, FLD_name, FLD_unit) VALUES (5, 'E', 'electrical', 'kw');",
    "INSERT INTO TBL_FLUID (FLD_id, FLD_code, FLD_name, FLD_unit) VALUES (6, 'G', 'gas', 'm3');",
    "INSERT INTO TBL_FLUID (FLD_id, FLD_code, FLD_name, FLD_unit) VALUES (7, 'T', 'heat energy', 'kw');",
    "INSERT INTO TBL_FLUID (FLD_id, FLD_code, FLD_name, FLD_unit) VALUES (8, 'O', 'other', '');",
    "INSERT INTO TBL_FIELD_TYPE (FTY_id, FTY_name, FTY_code) VALUES (1, 'INT', '1');",
    "INSERT INTO TBL_FIELD_TYPE (FTY_id, FTY_name, FTY_code) VALUES (2, 'INT', 'N');",
    "INSERT INTO TBL_FIELD_TYPE (FTY_id, FTY_name, FTY_code) VALUES (3, 'TEXT', '2');",
    "INSERT INTO TBL_FIELD_TYPE (FTY_id, FTY_name, FTY_code) VALUES (4, 'TEXT', 'A');",
    "INSERT INTO TBL_FIELD_TYPE (FTY_id, FTY_name, FTY_code) VALUES (5, 'FLOAT', 'n');",
    "INSERT INTO TBL_FIELD_TYPE (FTY_id, FTY_name, FTY_code) VALUES (6, 'DATETIME', 'D');",
    "INSERT INTO TBL_FIELD_TYPE (FTY_id, FTY_name, FTY_code) VALUES (7, 'DATE', 'd');",
    "INSERT INTO TBL_FIELD_TYPE (FTY_id, FTY_name, FTY_code) VALUES (8, 'DATEYEAR', 'Y');",
    "INSERT INTO TBL_FIELD_TYPE (FTY_id, FTY_name, FTY_code) VALUES (9, 'HEXA', 'H');",
    "INSERT INTO TBL_FIELD_TYPE (FTY_id, FTY_name, FTY_code) VALUES (10, 'BOOLEAN', 'B');",
    "INSERT INTO TBL_READ_METHOD (RMT_id, RMT_name, RMT_value) VALUES (1, 'M', 'M');",
    "INSERT INTO TBL_READ_METHOD (RMT_id, RMT_name, RMT_value) VALUES (2, 'A', 'A');",
    "INSERT INTO TBL_READ_METHOD (RMT_id, RMT_name, RMT_value) VALUES (3, 'AMR aggregated 2 months', "
    "'A');",
    "INSERT INTO TBL_READ_METHOD (RMT_id, RMT_name, RMT_value) VALUES (4, 'AMR aggregated 1 months', "
    "'A');",
    "INSERT INTO TBL_READ_METHOD (RMT_id, RMT_name, RMT_value) VALUES (5, 'Mount AMR', 'A');",
    "INSERT INTO TBL_READ_METHOD (RMT_id, RMT_name, RMT_value) VALUES (6, 'Remote AMR', 'T');",
    "INSERT INTO TBL_USERS (USR_id, USR_lastname, USR_firstname, USR_username, USR_usercode, "
    "USR_password) VALUES (1, 'SORBENNE_DEFAULT', 'SORBENNE_DEFAULT', '#SORBENNE', '#S', '');",
    "INSERT INTO TBL_USERS (USR_id, USR_lastname, USR_firstname, USR_username, USR_usercode, "
    "USR_password) VALUES (2, 'OMBRELLE', 'OMBRELLE', '#OMBRELLE', '##', '');",
    "INSERT INTO TBL_READ_CONSUMPTION_STATE (RCS_id, RCS_code, RCS_state) VALUES (1, '1', 'OK');",
    "INSERT INTO TBL_READ_CONSUMPTION_STATE (RCS_id, RCS_code, RCS_state) VALUES (2, '2', 'Conso null');",
    "INSERT INTO TBL_READ_CONSUMPTION_STATE (RCS_id, RCS_code, RCS_state) VALUES (3, '3', 'Conso < "
    "estimation');",
    "INSERT INTO TBL_READ_CONSUMPTION_STATE (RCS_id, RCS_code, RCS_state) VALUES (4, '4', 'Conso > "
    "estimation');",
    "INSERT INTO TBL_READ_CONSUMPTION_STATE (RCS_id, RCS_code, RCS_state) VALUES (5, '5', 'Err conso not "
    "null');",
    "INSERT INTO TBL_READS_ERROR (RDE_id, RDE_errorid, RDE_errortag) VALUES (1, '0x02', "
    "'indexchange_wheels_done_loop');",
    "INSERT INTO TBL_READS_ERROR (RDE_id, RDE_errorid, RDE_errortag) VALUES (2, '0x07', "
    "'indexchange_consumption_upperthan_maxConsumption');",
    "INSERT INTO TBL_READS_ERROR (RDE_id, RDE_errorid, RDE_errortag) VALUES (3, '0x08', "
    "'indexchange_consumption_lowerthan_minConsumption');",
    "INSERT INTO TBL_TYPE_ALARM (TLR_id, TLR_short_name, TLR_long_name, TLR_detail, TLR_parent_alarm_id, "
    "TLR_dri_id, TLR_past) VALUES (1, 'pocFraud', 'past or current fraud', '', -1, -1, 1);",
    "INSERT INTO TBL_TYPE_ALARM (TLR_id, TLR_short_name, TLR_long_name, TLR_detail, TLR_parent_alarm_id, "
    "TLR_dri_id, TLR_past) VALUES (2, 'Fraud', 'fraud', '', -1, -1, 0);",
    "INSERT INTO TBL_TYPE_ALARM (TLR_id, TLR_short_name, TLR_long_name, TLR_detail, TLR_parent_alarm_id, "
    "TLR_dri_id, TLR_past) VALUES (3, 'pocLeak', 'past or current leak', '', -1, -1, 1);",
    "INSERT INTO TBL_TYPE_ALARM (TLR_id, TLR_short_name, TLR_long_name, TLR_detail, TLR_parent_alarm_id, "
    "TLR_dri_id, TLR_past) VALUES (4, 'Leak', 'leak', '', -1, -1, 0);",
    "INSERT INTO TBL_TYPE_ALARM (TLR_id, TLR_short_name, TLR_long_name, TLR_detail, TLR_parent_alarm_id, "
    "TLR_dri_id, TLR_past) VALUES (5, 'pocBackflow', 'past or current backflow', '', -1, -1, 1);",
    "INSERT INTO TBL_TYPE_ALARM (TLR_id, TLR_short_name, TLR_long_name, TLR_detail, TLR_parent_alarm_id, "
    "TLR_dri_id, TLR_past) VALUES (6, 'Backflow', 'backflow', '', -1, -1, 0);",
    "INSERT INTO TBL_TYPE_ALARM (TLR_id, TLR_short_name, TLR_long_name, TLR_detail, TLR_parent_alarm_id, "
    "TLR_dri_id, TLR_past) VALUES (7, 'pocMeterBlock', 'past or current meter block', '', -1, -1, 1);",
    "INSERT INTO TBL_TYPE_ALARM (TLR_id, TLR_short_name, TLR_long_name, TLR_detail, TLR_parent_alarm_id, "
    "TLR_dri_id, TLR_past) VALUES (8, 'pocUnderflow', 'past or current underflow', '', -1, -1, 1);",
    "INSERT INTO TBL_TYPE_ALARM (TLR_id, TLR_short_name, TLR_long_name, TLR_detail, TLR_parent_alarm_id, "
    "TLR_dri_id, TLR_past) VALUES (9, 'pocOverflow', 'past or current overflow', '', -1, -1, 1);",
    "INSERT INTO TBL_TYPE_ALARM (TLR_id, TLR_short_name, TLR_long_name, TLR_detail, TLR_parent_alarm_id, "
    "TLR_dri_id, TLR_past) VALUES (10, 'endOfBattery', 'end of battery', '', -1, -1, 0);",
    "INSERT INTO TBL_TYPE_ALARM (TLR_id, TLR_short_name, TLR_long_name, TLR_detail, TLR_parent_alarm_id, "
    "TLR_dri_id, TLR_past) VALUES (11, 'clockfault', 'clock fault', '', -1, -1, 0);",
    "INSERT INTO TBL_TYPE_ALARM (TLR_id, TLR_short_name, TLR_long_name, TLR_detail, TLR_parent_alarm_id, "
    "TLR_dri_id, TLR_past) VALUES (12, 'moduleDefect', 'module defect', '', -1, -1, 0);",
    "INSERT INTO TBL_TYPE_ALARM (TLR_id, TLR_short_name, TLR_long_name, TLR_detail, TLR_parent_alarm_id, "
    "TLR_dri_id, TLR_past) VALUES (13, 'moduleRemoved', 'module removed', '', -1, -1, 0);",
    "INSERT INTO TBL_TYPE_ALARM (TLR_id, TLR_short_name, TLR_long_name, TLR_detail, TLR_parent_alarm_id, "
    "TLR_dri_id, TLR_past) VALUES (14, 'configuration', 'not blocking non coherent configuration', '', "
    "-1, -1, 0);",
    "INSERT INTO TBL_TYPE_ALARM (TLR_id, TLR_short_name, TLR_long_name, TLR_detail, TLR_parent_alarm_id, "
    "TLR_dri_id, TLR_past) VALUES (15, 'ReversedMeter', 'Reversed Meter', '', -1, -1, 0);",
    "INSERT INTO TBL_TYPE_ALARM (TLR_id, TLR_short_name, TLR_long_name, TLR_detail, TLR_parent_alarm_id, "
    "TLR_dri_id, TLR_past) VALUES (20, 'ITRONBatteryAlarm', 'Battery Alarm', '', 10, 102, 0);",
    "INSERT INTO TBL_TYPE_ALARM (TLR_id, TLR_short_name, TLR_long_name, TLR_detail, TLR_parent_alarm_id, "
    "TLR_dri_id, TLR_past) VALUES (21, 'ITRONDetectionAlarm', 'Detection Alarm', '', 12, 102, 0);",
    "INSERT INTO TBL_TYPE_ALARM (TLR_id, TLR_short_name, TLR_long_name, TLR_detail, TLR_parent_alarm_id, "
    "TLR_dri_id, TLR_past) VALUES (22, 'ITRONMagneticTamperAlarm', 'Magnetic Tamper Alarm', '', 2, 102, "
    "0);",
    "INSERT INTO TBL_TYPE_ALARM (TLR_id, TLR_short_name, TLR_long_name, TLR_detail, TLR_parent_alarm_id, "
    "TLR_dri_id, TLR_past) VALUES (23, 'ITRONMemorizedRemovalAlarm', 'Memorized Removal Alarm', '', 1, "
    "102, 1);",
    "INSERT INTO TBL_TYPE_ALARM (TLR_id, TLR_short_name, TLR_long_name, TLR_detail, TLR_parent_alarm_id, "
    "TLR_dri_id, TLR_past) VALUES (24, 'ITRONMemoryAlarm', 'Memory Alarm', '', 12, 102, 0);",
    "INSERT INTO TBL_TYPE_ALARM (TLR_id, TLR_short_name, TLR_long_name, TLR_detail, TLR_parent_alarm_id, "
    "TLR_dri_id, TLR_past) VALUES (25, 'ITRONRealTimeRemovalAlarm', 'RealTime Removal Alarm', '', 2, "
    "102, 0);",
    "INSERT INTO TBL_TYPE_ALARM (TLR_id, TLR_short_name, TLR_long_name, TLR_detail, TLR_parent_alarm_id, "
    "TLR_dri_id, TLR_past) VALUES (26, 'ITRONMemorizedTamperAlarm', 'Memorized Tamper Alarm', '', 1, "
    "102, 1);",
    "INSERT INTO TBL_TYPE_ALARM (TLR_id, TLR_short_name, TLR_long_name, TLR_detail, TLR_parent_alarm_id, "
    "TLR_dri_id, TLR_past) VALUES (27, 'ITRONRealTimeTamperAlarm', 'Real Time Tamper Alarm', '', 2, 102, "
    "0);",
    "INSERT INTO TBL_TYPE_ALARM (TLR_id, TLR_short_name, TLR_long_name, TLR_detail, TLR_parent_alarm_id, "
    "TLR_dri_id, TLR_past) VALUES (28, 'ITRONNotWaterMediumType', 'Not Water Medium Type', '', 7, 102, "
    "1);",
    "INSERT INTO TBL_TYPE_ALARM (TLR_id, TLR_short_name, TLR_long_name, TLR_detail, TLR_parent_alarm_id, "
    "TLR_dri_id, TLR_past) VALUES (29, 'ITRONChecksumCodeAlarm', 'Checksum Code Alarm', '', 12, 102, 0);",
    "INSERT INTO TBL_TYPE_ALARM (TLR_id, TLR_short_name, TLR_long_name, TLR_detail, TLR_parent_alarm_id, "
    "TLR_dri_id, TLR_past) VALUES (30, 'ITRONCorruptDataAlarm', 'Corrupt Data Alarm', '', 12, 102, 0);",
    "INSERT INTO TBL_TYPE_ALARM (TLR_id, TLR_short_name, TLR_long_name, TLR_detail, TLR_parent_alarm_id, "
    "TLR_dri_id, TLR_past) VALUES (31, 'ITRONCurrentYearYearlyIndexAboveThresholdAlarm', 'Current Year "
    "Yearly Index Above Threshold Alarm', '', 9, 102, 0);",
    "INSERT INTO TBL_TYPE_ALARM (TLR_id, TLR_short_name, TLR_long_name, TLR_detail, TLR_parent_alarm_id, "
    "TLR_dri_id, TLR_past) VALUES (32, 'ITRONCurrentYearYearlyIndexBelowThresholdAlarm', 'Current Year "
    "Yearly Index Below Threshold Alarm', '', 8, 102, 1);",
    "INSERT INTO TBL_TYPE_ALARM (TLR_id, TLR_short_name, TLR_long_name, TLR_detail, TLR_parent_alarm_id, "
    "TLR_dri_id, TLR_past) VALUES (33, 'ITRONDateAndTimeReconfigurationAlarm', 'Date And Time "
    "Reconfiguration Alarm', '', 11, 102, 0);",
    "INSERT INTO TBL_TYPE_ALARM (TLR_id, TLR_short_name, TLR_long_name, TLR_detail, TLR_parent_alarm_id, "
    "TLR_dri_id, TLR_past) VALUES (34, 'ITRONMeterBlockedAlarm', 'Meter Blocked Alarm', '', 7, 102, 1);",
    "INSERT INTO TBL_TYPE_ALARM (TLR_id, TLR_short_name, TLR_long_name, TLR_detail, TLR_parent_alarm_id, "
    "TLR_dri_id, TLR_past) VALUES (35, 'ITRONMonthlyLeakageAlarm', 'Monthly Leakage Alarm', '', 3, 102, "
    "1);",
    "INSERT INTO TBL_TYPE_ALARM (TLR_id, TLR_short_name, TLR_long_name, TLR_detail, TLR_parent_alarm_id, "
    "TLR_dri_id, TLR_past) VALUES (36, 'ITRONPreviousYearYearlyIndexAboveThresholdAlarm', 'Previous Year "
    "Yearly Index Above Threshold Alarm', '', 9, 102, 0);",
    "INSERT INTO TBL_TYPE_ALARM (TLR_id, TLR_short_name, TLR_long_name, TLR_detail, TLR_parent_alarm_id, "
    "TLR_dri_id, TLR_past) VALUES (37, 'ITRONPreviousYearYearlyIndexBelowThresholdAlarm', 'Previous Year "
    "Yearly Index Below Threshold Alarm', '', 8, 102, 1);",
    "INSERT INTO TBL_TYPE_ALARM (TLR_id, TLR_short_name, TLR_long_name, TLR_detail, TLR_parent_alarm_id, "
    "TLR_dri_id, TLR_past) VALUES (38, 'ITRONRFWakeUpAlarm', 'RF Wake Up Alarm', '', 10, 102, 0);",
    "INSERT INTO TBL_TYPE_ALARM (TLR_id, TLR_short_name, TLR_long_name, TLR_detail, TLR_parent_alarm_id, "
    "TLR_dri_id, TLR_past) VALUES (39, 'ITRONReconfigurationAlarm', 'Reconfiguration Alarm', '', 12, "
    "102, 0);",
    "INSERT INTO TBL_TYPE_ALARM (TLR_id, TLR_short_name, TLR_long_name, TLR_detail, TLR_parent_alarm_id, "
    "TLR_dri_id, TLR_past) VALUES (40, 'ITRONReversedMeterAlarm', 'Reversed Meter Alarm', '', 15, 102, "
    "0);",
    "INSERT INTO TBL_TYPE_ALARM (TLR_id, TLR_short_name, TLR_long_name, TLR_detail, TLR_parent_alarm_id, "
    "TLR_dri_id, TLR_past) VALUES (41, 'ITRONYearlyBackflowAlarm', 'Yearly Backflow Alarm', '', 5, 102, "
    "1);",
    "INSERT INTO TBL_TYPE_ALARM (TLR_id, TLR_short_name, TLR_long_name, TLR_detail, TLR_parent_alarm_id, "
    "TLR_dri_id, TLR_past) VALUES (42, 'ITRONYearlyLeakageAlarm', 'Yearly Leakage Alarm', '', 3, 102, 1);",
    "INSERT INTO TBL_TYPE_ALARM (TLR_id, TLR_short_name, TLR_long_name, TLR_detail, TLR_parent_alarm_id, "
    "TLR_dri_id, TLR_past) VALUES (43, 'ITRONYearlyPeakAlarm', 'Yearly Peak Alarm', '', 9, 102, 1);",
    "INSERT INTO TBL_TYPE_ALARM (TLR_id, TLR_short_name, TLR_long_name, TLR_detail, TLR_parent_alarm_id, "
    "TLR_dri_id, TLR_past) VALUES (44, 'ITRONEverBluEnabled', 'EverBluEnabled', '', -1, 102, 0);",
    "INSERT INTO TBL_TYPE_ALARM (TLR_id, TLR_short_name, TLR_long_name, TLR_detail, TLR_parent_alarm_id, "
    "TLR_dri_id, TLR_past) VALUES (45, 'ITRONCableCutAlarm', 'Cable Cut Alarm', '', 2, 102, 0);",
    "INSERT INTO TBL_TYPE_ALARM (TLR_id, TLR_short_name, TLR_long_name, TLR_detail, TLR_parent_alarm_id, "
    "TLR_dri_id, TLR_past) VALUES (46, 'HOMERIDERReversedMountMeter', 'Reversed Mount Meter', '', 15, "
    "114, 0);",
    "INSERT INTO TBL_TYPE_ALARM (TLR_id, TLR_short_name, TLR_long_name, TLR_detail, TLR_parent_alarm_id, "
    "TLR_dri_id, TLR_past) VALUES (47, 'HOMERIDEROversizedSmallDiameter', 'Oversized Small Diameter', "
    "'', 8, 114, 1);",
    "INSERT INTO TBL_TYPE_ALARM (TLR_id, TLR_short_name, TLR_long_name, TLR_detail, TLR_parent_alarm_id, "
    "TLR_dri_id, TLR_past) VALUES (48, 'HOMERIDEROversizedBigDiameter', 'Oversized Big Diameter', '', 8, "
    "114, 1);",
    "INSERT INTO TBL_TYPE_ALARM (TLR_id, TLR_short_name, TLR_long_name, TLR_detail, TLR_parent_alarm_id, "
    "TLR_dri_id, TLR_past) VALUES (49, 'HOMERIDERUndersizedSmallDiameter', 'Undersized Small Diameter', "
    "'', 9, 114, 1);",
    "INSERT INTO TBL_TYPE_ALARM (TLR_id, TLR_short_name, TLR_long_name, TLR_detail, TLR_parent_alarm_id, "
    "TLR_dri_id, TLR_past) VALUES (50, 'HOMERIDERUndersizedBigDiameter', 'Undersized Big Diameter', '', "
    "9, 114, 1);",
    "INSERT INTO TBL_TYPE_ALARM (TLR_id, TLR_short_name, TLR_long_name, TLR_detail, TLR_parent_alarm_id, "
    "TLR_dri_id, TLR_past) VALUES (51, 'HOMERIDERStartFlowSmallDiameter', 'Start Flow Small Diameter', "
    "'', -1, 114, 0);",
    "INSERT INTO TBL_TYPE_ALARM (TLR_id, TLR_short_name, TLR_long_name, TLR_detail, TLR_parent_alarm_id, "
    "TLR_dri_id, TLR_past) VALUES (52, 'HOMERIDERStartFlowBigDiameter', 'Start Flow Big Diameter', '', "
    "-1, 114, 0);",
    "INSERT INTO TBL_TYPE_ALARM (TLR_id, TLR_short_name, TLR_long_name, TLR_detail, TLR_parent_alarm_id, "
    "TLR_dri_id, TLR_past) VALUES (53, 'HOMERIDERUnderCountSmallDiameter', 'Under Count Small Diameter', "
    "'', -1, 114, 0);",
    "INSERT INTO TBL_TYPE_ALARM (TLR_id, TLR_short_name, TLR_long_name, TLR_detail, TLR_parent_alarm_id, "
    "TLR_dri_id, TLR_past) VALUES (54, 'HOMERIDERUnderCountBigDiameter', 'Under Count Big Diameter', '', "
    "-1, 114, 0);",
    "INSERT INTO TBL_TYPE_ALARM (TLR_id, TLR_short_name, TLR_long_name, TLR_detail, TLR_parent_alarm_id, "
    "TLR_dri_id, TLR_past) VALUES (55, 'HOMERIDERIrregularBlock', 'Irregular Block', '', 7, 114, 1);",
    "INSERT INTO TBL_TYPE_ALARM (TLR_id, TLR_short_name, TLR_long_name, TLR_detail, TLR_parent_alarm_id, "
    "TLR_dri_id, TLR_past) VALUES (56, 'HOMERIDERLowTemperatureFreeze', 'Low Temperature (Freeze)', '', "
    "7, 114, 1);",
    "INSERT INTO TBL_TYPE_ALARM (TLR_id, TLR_short_name, TLR_long_name, TLR_detail, TLR_parent_alarm_id, "
    "TLR_dri_id, TLR_past) VALUES (57, 'HOMERIDERWatchDog', 'Watch Dog', '', -1, 114, 0);",
    "INSERT INTO TBL_TYPE_ALARM (TLR_id, TLR_short_name, TLR_long_name, TLR_detail, TLR_parent_alarm_id, "
    "TLR_dri_id, TLR_past) VALUES (58, 'HOMERIDERHourSet', 'Hour Set', '', -1, 114, 0);",
    "INSERT INTO TBL_TYPE_ALARM (TLR_id, TLR_short_name, TLR_long_name, TLR_detail, TLR_parent_alarm_id, "
    "TLR_dri_id, TLR_past) VALUES (59, 'HOMERIDERAnormalRestFlowValue', 'Anormal Rest Flow Value', '', "
    "-1, 114, 0);",
    "INSERT INTO TBL_TYPE_ALARM (TLR_id, TLR_short_name, TLR_long_name, TLR_detail, TLR_parent_alarm_id, "
    "TLR_dri_id, TLR_past) VALUES (60, 'HOMERIDERSupervisionTension', 'Supervision Tension', '', -1, "
    "114, 0);",
    "INSERT INTO TBL_TYPE_ALARM (TLR_id, TLR_short_name, TLR_long_name, TLR_detail, TLR_parent_alarm_id, "
    "TLR_dri_id, TLR_past) VALUES (61, 'HOMERIDERModuleReconfigured', 'Module Reconfigured', '', -1, "
    "114, 0);",
    "INSERT INTO TBL_TYPE_ALARM (TLR_id, TLR_short_name, TLR_long_name, TLR_detail, TLR_parent_alarm_id, "
    "TLR_dri_id, TLR_past) VALUES (62, 'HOMERIDERSolenoidValve', 'SolenoidValve', '', -1, 114, 0);",
    "INSERT INTO TBL_TYPE_ALARM (TLR_id, TLR_short_name, TLR_long_name, TLR_detail, TLR_parent_alarm_id, "
    "TLR_dri_id, TLR_past) VALUES (63, 'HOMERIDERNoiseDefenseMaxRssiCrossed', 'Noise Defense : Max Rssi "
    "Crossed', '', -1, 114, 0);",
    "INSERT INTO TBL_TYPE_ALARM (TLR_id, TLR_short_name, TLR_long_name, TLR_detail, TLR_parent_alarm_id, "
    "TLR_dri_id, TLR_past) VALUES (64, 'HOMERIDERNoiseDefenseRadioReceptionSuspended', 'Noise Defense : "
    "Radio Reception Suspended', '', -1, 114, 0);",
    "INSERT INTO TBL_TYPE_ALARM (TLR_id, TLR_short_name, TLR_long_name, TLR_detail, TLR_parent_alarm_id, "
    "TLR_dri_id, TLR_past) VALUES (65, 'HOMERIDERNoiseDefenseLRListeningSuspended', 'Noise Defense : LR "
    "Listening Suspended', '', -1, 114, 0);",
    "INSERT INTO TBL_TYPE_ALARM (TLR_id, TLR_short_name, TLR_long_name, TLR_detail, TLR_parent_alarm_id, "
    "TLR_dri_id, TLR_past) VALUES (66, 'HOMERIDERLowTemperatureRadioStoppage', 'Low Temperature Radio "
    "Stoppage', '', -1, 114, 0);",
    "INSERT INTO TBL_TYPE_ALARM (TLR_id, TLR_short_name, TLR_long_name, TLR_detail, TLR_parent_alarm_id, "
    "TLR_dri_id, TLR_past) VALUES (67, 'HOMERIDERLimitImmediateAlarmCycle', 'Limit Immediate Alarm "
    "Cycle', '', -1, 114, 0);",
    "INSERT INTO TBL_TYPE_ALARM (TLR_id, TLR_short_name, TLR_long_name, TLR_detail, TLR_parent_alarm_id, "
    "TLR_dri_id, TLR_past) VALUES (68, 'HOMERIDERHourSetDelayExpiration', 'Hour Set Delay Expiration', "
    "'', -1, 114, 0);",
    "INSERT INTO TBL_TYPE_ALARM (TLR_id, TLR_short_name, TLR_long_name, TLR_detail, TLR_parent_alarm_id, "
    "TLR_dri_id, TLR_past) VALUES (69, 'HOMERIDERReversedMeter', 'Reversed Meter', '', 2, 114, 0);",
    "INSERT INTO TBL_TYPE_ALARM (TLR_id, TLR_short_name, TLR_long_name, TLR_detail, TLR_parent_alarm_id, "
    "TLR_dri_id, TLR_past) VALUES (70, 'HOMERIDERMagneticFraud', 'Magnetic Fraud', '', 2, 114, 0);",
    "INSERT INTO TBL_TYPE_ALARM (TLR_id, TLR_short_name, TLR_long_name, TLR_detail, TLR_parent_alarm_id, "
    "TLR_dri_id, TLR_past) VALUES (71, 'HOMERIDERUnmountedModule', 'Unmounted Module', '', 2, 114, 0);",
    "INSERT INTO TBL_TYPE_ALARM (TLR_id, TLR_short_name, TLR_long_name, TLR_detail, TLR_parent_alarm_id, "
    "TLR_dri_id, TLR_past) VALUES (72, 'HOMERIDERAcquisitionFloodDefault', 'Acquisition Floor Default', "
    "'', 12, 114, 0);",
    "INSERT INTO TBL_TYPE_ALARM (TLR_id, TLR_short_name, TLR_long_name, TLR_detail, TLR_parent_alarm_id, "
    "TLR_dri_id, TLR_past) VALUES (73, 'HOMERIDERBackflowL1', 'Backflow L1', '', 6, 114, 0);",
    "INSERT INTO TBL_TYPE_ALARM (TLR_id, TLR_short_name, TLR_long_name, TLR_detail, TLR_parent_alarm_id, "
    "TLR_dri_id, TLR_past) VALUES (74, 'HOMERIDERBackflowL2', 'Backflow L2', '', 6, 114, 0);",
    "INSERT INTO TBL_TYPE_ALARM (TLR_id, TLR_short_name, TLR_long_name, TLR_detail, TLR_parent_alarm_id, "
    "TLR_dri_id, TLR_past) VALUES (75, 'HOMERIDERHighTemperatureSmallDiameter', 'High Temperature Small "
    "Diameter', '', -1, 114, 0);",
    "INSERT INTO TBL_TYPE_ALARM (TLR_id, TLR_short_name, TLR_long_name, TLR_detail, TLR_parent_alarm_id, "
    "TLR_dri_id, TLR_past) VALUES (76, 'HOMERIDERHighTemperatureBigDiameter', 'High Temperature Big "
    "Diameter', '', -1, 114, 0);",
    "INSERT INTO TBL_TYPE_ALARM (TLR_id, TLR_short_name, TLR_long_name, TLR_detail, TLR_parent_alarm_id, "
    "TLR_dri_id, TLR_past) VALUES (77, 'HOMERIDERDestinationTime', 'Destination Time', '', -1, 114, 0);",
    "INSERT INTO TBL_TYPE_ALARM (TLR_id, TLR_short_name, TLR_long_name, TLR_detail, TLR_parent_alarm_id, "
    "TLR_dri_id, TLR_past) VALUES (78, 'HOMERIDERStopPersistence', 'Stop Persistence', '', 7, 114, 1);",
    "INSERT INTO TBL_TYPE_ALARM (TLR_id, TLR_short_name, TLR_long_name, TLR_detail, TLR_parent_alarm_id, "
    "TLR_dri_id, TLR_past) VALUES (79, 'HOMERIDERIrregularLeak', 'Irregular Leak', '', 4, 114, 0);",
    "INSERT INTO TBL_TYPE_ALARM (TLR_id, TLR_short_name, TLR_long_name, TLR_detail, TLR_parent_alarm_id, "
    "TLR_dri_id, TLR_past) VALUES (80, 'INTEGRAMinWaterTemp', 'Min Water Temperature', '', -1, 115, 0);",
    "INSERT INTO TBL_TYPE_ALARM (TLR_id, TLR_short_name, TLR_long_name, TLR_detail, TLR_parent_alarm_id, "
    "TLR_dri_id, TLR_past) VALUES (81, 'INTEGRAMaxWaterTemp', 'Max Water Temperature', '', -1, 115, 0);",
    "INSERT INTO TBL_TYPE_ALARM (TLR_id, TLR_short_name, TLR_long_name, TLR_detail, TLR_parent_alarm_id, "
    "TLR_dri_id, TLR_past) VALUES (82, 'INTEGRAMinAmbiantTemp', 'Min Ambiant Temperature', '', -1, 115, "
    "0);",
    "INSERT INTO TBL_TYPE_ALARM (TLR_id, TLR_short_name, TLR_long_name, TLR_detail, TLR_parent_alarm_id, "
    "TLR_dri_id, TLR_past) VALUES (83, 'INTEGRAMaxAmbiantTemp', 'Max Ambiant Temperature', '', -1, 115, "
    "0);",
    "INSERT INTO TBL_TYPE_ALARM (TLR_id, TLR_short_name, TLR_long_name, TLR_detail, TLR_parent_alarm_id, "
    "TLR_dri_id, TLR_past) VALUES (84, 'INTEGRABubbles', 'Bubbles', '', -1, 115, 0);",
    "INSERT INTO TBL_TYPE_ALARM (TLR_id, TLR_short_name, TLR_long_name, TLR_detail, TLR_parent_alarm_id, "
    "TLR_dri_id, TLR_past) VALUES (85, 'AXIOMAAbdormalCondition', 'Abnormal condition', '', -1, 115, 0);",
    "INSERT INTO TBL_TYPE_ALARM (TLR_id, TLR_short_name, TLR_long_name, TLR_detail, TLR_parent_alarm_id, "
    "TLR_dri_id, TLR_past) VALUES (86, 'AXIOMABurst', 'Burst', '', -1, 115, 0);",
    "INSERT INTO TBL_TYPE_ALARM (TLR_id, TLR_short_name, TLR_long_name, TLR_detail, TLR_parent_alarm_id, "
    "TLR_dri_id, TLR_past) VALUES (87, 'AXIOMAWaterFreeze', 'Water freeze', '', -1, 115, 0);",
    "INSERT INTO TBL_TYPE_ALARM (TLR_id, TLR_short_name, TLR_long_name, TLR_detail, TLR_parent_alarm_id, "
    "TLR_dri_id, TLR_past) VALUES (88, 'DIEHLLeakage', 'Leakage alarm', '', 4, 109, 0);",
    "INSERT INTO TBL_TYPE_ALARM (TLR_id, TLR_short_name, TLR_long_name, TLR_detail, TLR_parent_alarm_id, "
    "TLR_dri_id, TLR_past) VALUES (89, 'DIEHLLeakageHist', 'Leakage history alarm', '', 3, 109, 1);",
    "INSERT INTO TBL_TYPE_ALARM (TLR_id, TLR_short_name, TLR_long_name, TLR_detail, TLR_parent_alarm_id, "
    "TLR_dri_id, TLR_past) VALUES (90, 'DIEHLManipulation', 'Tampering attempt alarm', '', 2, 109, 0);",
    "INSERT INTO TBL_TYPE_ALARM (TLR_id, TLR_short_name, TLR_long_name, TLR_detail, TLR_parent_alarm_id, "
    "TLR_dri_id, TLR_past) VALUES (91, 'DIEHLManipulationHist', 'Tampering attempt history alarm', '', "
    "1, 109, 1);",
    "INSERT INTO TBL_TYPE_ALARM (TLR_id, TLR_short_name, TLR_long_name, TLR_detail, TLR_parent_alarm_id, "
    "TLR_dri_id, TLR_past) VALUES (92, 'DIEHLBlocked', 'Meter blocked alarm', '', 7, 109, 0);",
    "INSERT INTO TBL_TYPE_ALARM (TLR_id, TLR_short_name, TLR_long_name, TLR_detail, TLR_parent_alarm_id, "
    "TLR_dri_id, TLR_past) VALUES (93, 'DIEHLBlockedHist', 'Meter Blocked history Alarm', '', 7, 109, 1);",
    "INSERT INTO TBL_TYPE_ALARM (TLR_id, TLR_short_name, TLR_long_name, TLR_detail, TLR_parent_alarm_id, "
    "TLR_dri_id, TLR_past) VALUES (94, 'DIEHLUnclipped', 'Radio removed alarm', '', 2, 109, 0);",
    "INSERT INTO TBL_TYPE_ALARM (TLR_id, TLR_short_name, TLR_long_name, TLR_detail, TLR_parent_alarm_id, "
    "TLR_dri_id, TLR_past) VALUES (95, 'DIEHLUnclippedHist', 'Radio removed history alarm', '', 1, 109, "
    "1);",
    "INSERT INTO TBL_TYPE_ALARM (TLR_id, TLR_short_name, TLR_long_name, TLR_detail, TLR_parent_alarm_id, "
    "TLR_dri_id, TLR_past) VALUES (96, 'DIEHLOverflow', 'Overflow alarm', '', 9, 109, 0);",
    "INSERT INTO TBL_TYPE_ALARM (TLR_id, TLR_short_name, TLR_long_name, TLR_detail, TLR_parent_alarm_id, "
    "TLR_dri_id, TLR_past) VALUES (97, 'DIEHLOverflowHist', 'Overflow history alarm', '', 9, 109, 1);",
    "INSERT INTO TBL_TYPE_ALARM (TLR_id, TLR_short_name, TLR_long_name, TLR_detail, TLR_parent_alarm_id, "
    "TLR_dri_id, TLR_past) VALUES (98, 'DIEHLUnderflow', 'Underflow alarm', '', 8, 109, 0);",
    "INSERT INTO TBL_TYPE_ALARM (TLR_id, TLR_short_name, TLR_long_name, TLR_detail, TLR_parent_alarm_id, "
    "TLR_dri_id, TLR_past) VALUES (99, 'DIEHLUnderflowHist', 'Underflow history alarm', '', 8, 109, 1);",
    "INSERT INTO TBL_TYPE_ALARM (TLR_id, TLR_short_name, TLR_long_name, TLR_detail, TLR_parent_alarm_id, "
    "TLR_dri_id, TLR_past) VALUES (100, 'DIEHLBackflow', 'Backflow alarm', '', 6, 109, 0);",
    "INSERT INTO TBL_TYPE_ALARM (TLR_id, TLR_short_name, TLR_long_name, TLR_detail, TLR_parent_alarm_id, "
    "TLR_dri_id, TLR_past) VALUES (101, 'DIEHLBackflowHist', 'Backflow history alarm', '', 5, 109, 1);",
    "INSERT INTO TBL_TYPE_ALARM (TLR_id, TLR_short_name, TLR_long_name, TLR_detail, TLR_parent_alarm_id, "
    "TLR_dri_id, TLR_past) VALUES (102, 'DIEHLTempSensor', 'Temperature too low alarm', '', -1, 109, 0);",
    "INSERT INTO TBL_TYPE_ALARM (TLR_id, TLR_short_name, TLR_long_name, TLR_detail, TLR_parent_alarm_id, "
    "TLR_dri_id, TLR_past) VALUES (103, 'DIEHLTempSensorHist', 'Temperature too low history alarm', '', "
    "-1, 109, 1);",
    "INSERT INTO TBL_TYPE_ALARM (TLR_id, TLR_short_name, TLR_long_name, TLR_detail, TLR_parent_alarm_id, "
    "TLR_dri_id, TLR_past) VALUES (104, 'DIEHLBattery', 'Battery alarm', '', 10, 109, 0);",
    "INSERT INTO TBL_TYPE_ALARM (TLR_id, TLR_short_name, TLR_long_name, TLR_detail, TLR_parent_alarm_id, "
    "TLR_dri_id, TLR_past) VALUES (105, 'DIEHLBatteryHist', 'Battery history alarm', '', 10, 109, 1);",
    "INSERT INTO TBL_DRIVER (DRI_id, DRI_code, DRI_end_date, DRI_parameters) VALUES (102, 'ITRON', '', "
    "'');",
    "INSERT INTO TBL_DRIVER (DRI_id, DRI_code, DRI_end_date, DRI_parameters) VALUES (104, 'WAVENIS', '', "
    "'');",
    "INSERT INTO TBL_DRIVER (DRI_id, DRI_code, DRI_end_date, DRI_parameters) VALUES (109, 'DIEHL', '', "
    "'');",
    "INSERT INTO TBL_DRIVER (DRI_id, DRI_code, DRI_end_date, DRI_parameters) VALUES (112, 'SENSUSRF', "
    "'', '');",
    "INSERT INTO TBL_DRIVER (DRI_id, DRI_code, DRI_end_date, DRI_parameters) VALUES (113, 'ZENNER', '', "
    "'');",
    "INSERT INTO TBL_DRIVER (DRI_id, DRI_code, DRI_end_date, DRI_parameters) VALUES (114, 'HOMERIDER', "
    "'', '');",
    "INSERT INTO TBL_DRIVER (DRI_id, DRI_code, DRI_end_date, DRI_parameters) VALUES (115, 'WMBUS', '', "
    "'');",
    "INSERT INTO TBL_MANUFACTURER (MNF_id, MNF_code, MNF_short_name, MNF_long_name) VALUES (1, 'DME', "
    "'Diehl', 'Diehl Metering');",
    "INSERT INTO TBL_MANUFACTURER (MNF_id, MNF_code, MNF_short_name, MNF_long_name) VALUES (2, 'ELR', "
    "'Elster', 'Elster');",
    "INSERT INTO TBL_MANUFACTURER (MNF_id, MNF_code, MNF_short_name, MNF_long_name) VALUES (3, 'HRS', "
    "'Homerider', 'Homerider Systems');",
    "INSERT INTO TBL_MANUFACTURER (MNF_id, MNF_code, MNF_short_name, MNF_long_name) VALUES (4, 'HYD', "
    "'Hydrometer', 'Hydrometer');",
    "INSERT INTO TBL_MANUFACTURER (MNF_id, MNF_code, MNF_short_name, MNF_long_name) VALUES (5, 'ITW', "
    "'Itron', 'Itron');",
    "INSERT INTO TBL_MANUFACTURER (MNF_id, MNF_code, MNF_short_name, MNF_long_name) VALUES (6, 'KAM', "
    "'Kamstrup', 'Kamstrup');",
    "INSERT INTO TBL_MANUFACTURER (MNF_id, MNF_code, MNF_short_name, MNF_long_name) VALUES (7, 'MAD', "
    "'Maddalena', 'Maddalena');",
    "INSERT INTO TBL_MANUFACTURER (MNF_id, MNF_code, MNF_short_name, MNF_long_name) VALUES (8, 'SAP', "
    "'Sappel', 'Sappel');",
    "INSERT INTO TBL_MANUFACTURER (MNF_id, MNF_code, MNF_short_name, MNF_long_name) VALUES (9, 'SEN', "
    "'Sensus', 'Sensus');",
    "INSERT INTO TBL_MANUFACTURER (MNF_id, MNF_code, MNF_short_name, MNF_long_name) VALUES (10, 'SON', "
    "'Sontex', 'Sontex');",
    "INSERT INTO TBL_MANUFACTURER (MNF_id, MNF_code, MNF_short_name, MNF_long_name) VALUES (11, 'ZRI', "
    "'Zenner', 'Zenner');",
    "INSERT INTO TBL_MANUFACTURER (MNF_id, MNF_code, MNF_short_name, MNF_long_name) VALUES (12, 'IMT', "
    "'Integra', 'Integra Metering');",
    "INSERT INTO TBL_MANUFACTURER (MNF_id, MNF_code, MNF_short_name, MNF_long_name) VALUES (13, 'AXI', "
    "'Axioma', 'Axioma');",
    "INSERT INTO TBL_MANUFACTURER (MNF_id, MNF_code, MNF_short_name, MNF_long_name) VALUES (14, 'JUJ', "
    "'Diehl', 'Diehl Metering');",
    "INSERT INTO TBL_MANUFACTURER (MNF_id, MNF_code, MNF_short_name, MNF_long_name) VALUES (15, 'DHW', "
    "'Diehl', 'Diehl Metering');",
    "INSERT INTO TBL_SORBENNE_DB (SOR_DB_version) VALUES (10);",
};
