#include "query.h"

// The demonstration round "DEMO#0": eleven places, each a collect point with its
// subscriber, meter and radio module. The decryption keys are fixed placeholders
// of the right length, not keys of any real module.
const io::query::QueryList io::query::insert_datas_demo = {
    "BEGIN;",
    "INSERT INTO TBL_ALARM (LRM_id, LRM_TLR_id, LRM_RDS_id, LRM_RDH_id, LRM_start_date, LRM_end_date, "
    "LRM_threshold, LRM_value, LRM_update) VALUES (61, 1, -1, 7658, 0, 0, 0, 0, 0);",
    "INSERT INTO TBL_ALARM (LRM_id, LRM_TLR_id, LRM_RDS_id, LRM_RDH_id, LRM_start_date, LRM_end_date, "
    "LRM_threshold, LRM_value, LRM_update) VALUES (62, 2, -1, 7658, 0, 0, 0, 0, 0);",
    "INSERT INTO TBL_ALARM (LRM_id, LRM_TLR_id, LRM_RDS_id, LRM_RDH_id, LRM_start_date, LRM_end_date, "
    "LRM_threshold, LRM_value, LRM_update) VALUES (63, 1, -1, 7659, 0, 0, 0, 0, 0);",
    "INSERT INTO TBL_ALARM (LRM_id, LRM_TLR_id, LRM_RDS_id, LRM_RDH_id, LRM_start_date, LRM_end_date, "
    "LRM_threshold, LRM_value, LRM_update) VALUES (64, 2, -1, 7659, 0, 0, 0, 0, 0);",
    "COMMIT;",
    "BEGIN;",
    "INSERT INTO TBL_CLP_MTR_LINK (CML_id, CML_CLP_id, CML_MTR_id, CML_CML_replacement_id, "
    "CML_MTR_revised_id, CML_start_date, CML_end_date, CML_min_consumption, CML_max_consumption, "
    "CML_meter_change_authorisation) VALUES (1599, 1599, 1599, 0, 0, 767700000, NULL, -1, -1, 1);",
    "INSERT INTO TBL_CLP_MTR_LINK (CML_id, CML_CLP_id, CML_MTR_id, CML_CML_replacement_id, "
    "CML_MTR_revised_id, CML_start_date, CML_end_date, CML_min_consumption, CML_max_consumption, "
    "CML_meter_change_authorisation) VALUES (1600, 1600, 1600, 0, 0, 767700000, NULL, -1, -1, 1);",
    "INSERT INTO TBL_CLP_MTR_LINK (CML_id, CML_CLP_id, CML_MTR_id, CML_CML_replacement_id, "
    "CML_MTR_revised_id, CML_start_date, CML_end_date, CML_min_consumption, CML_max_consumption, "
    "CML_meter_change_authorisation) VALUES (1601, 1601, 1601, 0, 0, 767700000, NULL, -1, -1, 1);",
    "INSERT INTO TBL_CLP_MTR_LINK (CML_id, CML_CLP_id, CML_MTR_id, CML_CML_replacement_id, "
    "CML_MTR_revised_id, CML_start_date, CML_end_date, CML_min_consumption, CML_max_consumption, "
    "CML_meter_change_authorisation) VALUES (1602, 1602, 1602, 0, 0, 767700000, NULL, -1, -1, 1);",
    "INSERT INTO TBL_CLP_MTR_LINK (CML_id, CML_CLP_id, CML_MTR_id, CML_CML_replacement_id, "
    "CML_MTR_revised_id, CML_start_date, CML_end_date, CML_min_consumption, CML_max_consumption, "
    "CML_meter_change_authorisation) VALUES (1603, 1603, 1603, 0, 0, 767700000, NULL, -1, -1, 1);",
    "INSERT INTO TBL_CLP_MTR_LINK (CML_id, CML_CLP_id, CML_MTR_id, CML_CML_replacement_id, "
    "CML_MTR_revised_id, CML_start_date, CML_end_date, CML_min_consumption, CML_max_consumption, "
    "CML_meter_change_authorisation) VALUES (1604, 1604, 1604, 0, 0, 767700000, NULL, -1, -1, 1);",
    "INSERT INTO TBL_CLP_MTR_LINK (CML_id, CML_CLP_id, CML_MTR_id, CML_CML_replacement_id, "
    "CML_MTR_revised_id, CML_start_date, CML_end_date, CML_min_consumption, CML_max_consumption, "
    "CML_meter_change_authorisation) VALUES (1605, 1605, 1605, 0, 0, 767700000, NULL, -1, -1, 1);",
    "INSERT INTO TBL_CLP_MTR_LINK (CML_id, CML_CLP_id, CML_MTR_id, CML_CML_replacement_id, "
    "CML_MTR_revised_id, CML_start_date, CML_end_date, CML_min_consumption, CML_max_consumption, "
    "CML_meter_change_authorisation) VALUES (1606, 1606, 1606, 0, 0, 767700000, NULL, -1, -1, 1);",
    "INSERT INTO TBL_CLP_MTR_LINK (CML_id, CML_CLP_id, CML_MTR_id, CML_CML_replacement_id, "
    "CML_MTR_revised_id, CML_start_date, CML_end_date, CML_min_consumption, CML_max_consumption, "
    "CML_meter_change_authorisation) VALUES (1607, 1607, 1607, 0, 0, 767700000, NULL, -1, -1, 1);",
    "INSERT INTO TBL_CLP_MTR_LINK (CML_id, CML_CLP_id, CML_MTR_id, CML_CML_replacement_id, "
    "CML_MTR_revised_id, CML_start_date, CML_end_date, CML_min_consumption, CML_max_consumption, "
    "CML_meter_change_authorisation) VALUES (1608, 1608, 1608, 0, 0, 767700000, NULL, -1, -1, 1);",
    "INSERT INTO TBL_CLP_MTR_LINK (CML_id, CML_CLP_id, CML_MTR_id, CML_CML_replacement_id, "
    "CML_MTR_revised_id, CML_start_date, CML_end_date, CML_min_consumption, CML_max_consumption, "
    "CML_meter_change_authorisation) VALUES (1609, 1609, 1609, 0, 0, 767700000, NULL, -1, -1, 1);",
    "COMMIT;",
    "BEGIN;",
    "INSERT INTO TBL_CLP_TAG (CPG_id, CPG_code, CPG_text) VALUES (1, '01', 'ABONNE ABSENT');",
    "INSERT INTO TBL_CLP_TAG (CPG_id, CPG_code, CPG_text) VALUES (2, '02', 'CARTE T');",
    "INSERT INTO TBL_CLP_TAG (CPG_id, CPG_code, CPG_text) VALUES (3, '03', 'CHIEN MECHANT');",
    "INSERT INTO TBL_CLP_TAG (CPG_id, CPG_code, CPG_text) VALUES (4, '05', 'RESIDENCE SECONDAIRE');",
    "COMMIT;",
    "BEGIN;",
    "INSERT INTO TBL_COLLECT_POINT (CLP_id, CLP_RND_id, CLP_ADR_id, CLP_CPG_id, CLP_GPS_id, "
    "CLP_card_order, CLP_name, CLP_informations, CLP_note, CLP_update_date, CLP_update_USR_id) VALUES "
    "(1599, 10, -1, -1, -1, 1, '', 'INFORMATIONS ABONNE           5 LIGNES                      30 "
    "CARACTERES MAXIMUM         PARAMETRABLE VIA FACTURATION  VERROUILLABLE                 ', '', "
    "1542796774, -1);",
    "INSERT INTO TBL_COLLECT_POINT (CLP_id, CLP_RND_id, CLP_ADR_id, CLP_CPG_id, CLP_GPS_id, "
    "CLP_card_order, CLP_name, CLP_informations, CLP_note, CLP_update_date, CLP_update_USR_id) VALUES "
    "(1600, 10, -1, -1, -1, 2, '', 'INFORMATIONS ABONNE           5 LIGNES                      30 "
    "CARACTERES MAXIMUM         PARAMETRABLE VIA FACTURATION  VERROUILLABLE                 ', '', 0, "
    "-1);",
    "INSERT INTO TBL_COLLECT_POINT (CLP_id, CLP_RND_id, CLP_ADR_id, CLP_CPG_id, CLP_GPS_id, "
    "CLP_card_order, CLP_name, CLP_informations, CLP_note, CLP_update_date, CLP_update_USR_id) VALUES "
    "(1601, 10, -1, -1, -1, 3, '', 'INFORMATIONS ABONNE           5 LIGNES                      30 "
    "CARACTERES MAXIMUM         PARAMETRABLE VIA FACTURATION  VERROUILLABLE                 ', '', 0, "
    "-1);",
    "INSERT INTO TBL_COLLECT_POINT (CLP_id, CLP_RND_id, CLP_ADR_id, CLP_CPG_id, CLP_GPS_id, "
    "CLP_card_order, CLP_name, CLP_informations, CLP_note, CLP_update_date, CLP_update_USR_id) VALUES "
    "(1602, 10, -1, -1, -1, 4, '', 'INFORMATIONS ABONNE           5 LIGNES                      30 "
    "CARACTERES MAXIMUM         PARAMETRABLE VIA FACTURATION  VERROUILLABLE                 ', '', 0, "
    "-1);",
    "INSERT INTO TBL_COLLECT_POINT (CLP_id, CLP_RND_id, CLP_ADR_id, CLP_CPG_id, CLP_GPS_id, "
    "CLP_card_order, CLP_name, CLP_informations, CLP_note, CLP_update_date, CLP_update_USR_id) VALUES "
    "(1603, 10, -1, -1, -1, 5, '', 'INFORMATIONS ABONNE           5 LIGNES                      30 "
    "CARACTERES MAXIMUM         PARAMETRABLE VIA FACTURATION  VERROUILLABLE                 ', '', 0, "
    "-1);",
    "INSERT INTO TBL_COLLECT_POINT (CLP_id, CLP_RND_id, CLP_ADR_id, CLP_CPG_id, CLP_GPS_id, "
    "CLP_card_order, CLP_name, CLP_informations, CLP_note, CLP_update_date, CLP_update_USR_id) VALUES "
    "(1604, 10, -1, -1, -1, 6, '', 'INFORMATIONS ABONNE           5 LIGNES                      30 "
    "CARACTERES MAXIMUM         PARAMETRABLE VIA FACTURATION  VERROUILLABLE                 ', '', 0, "
    "-1);",
    "INSERT INTO TBL_COLLECT_POINT (CLP_id, CLP_RND_id, CLP_ADR_id, CLP_CPG_id, CLP_GPS_id, "
    "CLP_card_order, CLP_name, CLP_informations, CLP_note, CLP_update_date, CLP_update_USR_id) VALUES "
    "(1605, 10, -1, -1, -1, 7, '', 'INFORMATIONS ABONNE           5 LIGNES                      30 "
    "CARACTERES MAXIMUM         PARAMETRABLE VIA FACTURATION  VERROUILLABLE                 ', '', 0, "
    "-1);",
    "INSERT INTO TBL_COLLECT_POINT (CLP_id, CLP_RND_id, CLP_ADR_id, CLP_CPG_id, CLP_GPS_id, "
    "CLP_card_order, CLP_name, CLP_informations, CLP_note, CLP_update_date, CLP_update_USR_id) VALUES "
    "(1606, 10, -1, -1, -1, 8, '', 'INFORMATIONS ABONNE           5 LIGNES                      30 "
    "CARACTERES MAXIMUM         PARAMETRABLE VIA FACTURATION  VERROUILLABLE                 ', '', 0, "
    "-1);",
    "INSERT INTO TBL_COLLECT_POINT (CLP_id, CLP_RND_id, CLP_ADR_id, CLP_CPG_id, CLP_GPS_id, "
    "CLP_card_order, CLP_name, CLP_informations, CLP_note, CLP_update_date, CLP_update_USR_id) VALUES "
    "(1607, 10, -1, -1, -1, 9, '', 'INFORMATIONS ABONNE           5 LIGNES                      30 "
    "CARACTERES MAXIMUM         PARAMETRABLE VIA FACTURATION  VERROUILLABLE                 ', '', 0, "
    "-1);",
    "INSERT INTO TBL_COLLECT_POINT (CLP_id, CLP_RND_id, CLP_ADR_id, CLP_CPG_id, CLP_GPS_id, "
    "CLP_card_order, CLP_name, CLP_informations, CLP_note, CLP_update_date, CLP_update_USR_id) VALUES "
    "(1608, 10, -1, -1, -1, 10, '', 'INFORMATIONS ABONNE           5 LIGNES                      30 "
    "CARACTERES MAXIMUM         PARAMETRABLE VIA FACTURATION  VERROUILLABLE                 ', '', 0, "
    "-1);",
    "INSERT INTO TBL_COLLECT_POINT (CLP_id, CLP_RND_id, CLP_ADR_id, CLP_CPG_id, CLP_GPS_id, "
    "CLP_card_order, CLP_name, CLP_informations, CLP_note, CLP_update_date, CLP_update_USR_id) VALUES "
    "(1609, 10, -1, -1, -1, 11, '', 'INFORMATIONS ABONNE           5 LIGNES                      30 "
    "CARACTERES MAXIMUM         PARAMETRABLE VIA FACTURATION  VERROUILLABLE                 ', '', 0, "
    "-1);",
    "COMMIT;",
    "BEGIN;",
    "INSERT INTO TBL_METER (MTR_id, MTR_MMD_id, MTR_MTG_id, MTR_GPS_id, MTR_serial_number, "
    "MTR_revised_serial_number, MTR_revised_wheels, MTR_informations, MTR_anomaly, MTR_note, "
    "MTR_update_date, MTR_update_USR_id) VALUES (1599, 1599, -1, -1, 'A01AA000001', '', -1, "
    "'INFORMATIONS COMPTEURS        4 LIGNES - 30 CARACTERES      FRACTIONNABLE                 [ CHAMPS "
    "#1 ]  [ CHAMPS #2 ]  ', '', '', 1542797073, -1);",
    "INSERT INTO TBL_METER (MTR_id, MTR_MMD_id, MTR_MTG_id, MTR_GPS_id, MTR_serial_number, "
    "MTR_revised_serial_number, MTR_revised_wheels, MTR_informations, MTR_anomaly, MTR_note, "
    "MTR_update_date, MTR_update_USR_id) VALUES (1600, 1600, -1, -1, 'B02BB000002', '', -1, "
    "'INFORMATIONS COMPTEURS        4 LIGNES - 30 CARACTERES      FRACTIONNABLE                 [ CHAMPS "
    "#1 ]  [ CHAMPS #2 ]  ', '', 'MESSAGE EN SAISIE LIBRE', 1542797007, -1);",
    "INSERT INTO TBL_METER (MTR_id, MTR_MMD_id, MTR_MTG_id, MTR_GPS_id, MTR_serial_number, "
    "MTR_revised_serial_number, MTR_revised_wheels, MTR_informations, MTR_anomaly, MTR_note, "
    "MTR_update_date, MTR_update_USR_id) VALUES (1601, 1601, -1, -1, 'C03CC000003', '', -1, "
    "'INFORMATIONS COMPTEURS        4 LIGNES - 30 CARACTERES      FRACTIONNABLE                 [ CHAMPS "
    "#1 ]  [ CHAMPS #2 ]  ', '', '', 0, -1);",
    "INSERT INTO TBL_METER (MTR_id, MTR_MMD_id, MTR_MTG_id, MTR_GPS_id, MTR_serial_number, "
    "MTR_revised_serial_number, MTR_revised_wheels, MTR_informations, MTR_anomaly, MTR_note, "
    "MTR_update_date, MTR_update_USR_id) VALUES (1602, 1602, -1, -1, 'D04DD000004', '', -1, "
    "'INFORMATIONS COMPTEURS        4 LIGNES - 30 CARACTERES      FRACTIONNABLE                 [ CHAMPS "
    "#1 ]  [ CHAMPS #2 ]  ', '', '', 0, -1);",
    "INSERT INTO TBL_METER (MTR_id, MTR_MMD_id, MTR_MTG_id, MTR_GPS_id, MTR_serial_number, "
    "MTR_revised_serial_number, MTR_revised_wheels, MTR_informations, MTR_anomaly, MTR_note, "
    "MTR_update_date, MTR_update_USR_id) VALUES (1603, 1603, -1, -1, 'E05EE000005', '', -1, "
    "'INFORMATIONS COMPTEURS        4 LIGNES - 30 CARACTERES      FRACTIONNABLE                 [ CHAMPS "
    "#1 ]  [ CHAMPS #2 ]  ', '', '', 0, -1);",
    "INSERT INTO TBL_METER (MTR_id, MTR_MMD_id, MTR_MTG_id, MTR_GPS_id, MTR_serial_number, "
    "MTR_revised_serial_number, MTR_revised_wheels, MTR_informations, MTR_anomaly, MTR_note, "
    "MTR_update_date, MTR_update_USR_id) VALUES (1604, 1604, -1, -1, 'F06FF000006', '', -1, "
    "'INFORMATIONS COMPTEURS        4 LIGNES - 30 CARACTERES      FRACTIONNABLE                 [ CHAMPS "
    "#1 ]  [ CHAMPS #2 ]  ', '', '', 0, -1);",
    "INSERT INTO TBL_METER (MTR_id, MTR_MMD_id, MTR_MTG_id, MTR_GPS_id, MTR_serial_number, "
    "MTR_revised_serial_number, MTR_revised_wheels, MTR_informations, MTR_anomaly, MTR_note, "
    "MTR_update_date, MTR_update_USR_id) VALUES (1605, 1605, -1, -1, 'A07AB000007', '', -1, "
    "'INFORMATIONS COMPTEURS        4 LIGNES - 30 CARACTERES      FRACTIONNABLE                 [ CHAMPS "
    "#1 ]  [ CHAMPS #2 ]  ', '', '', 0, -1);",
    "INSERT INTO TBL_METER (MTR_id, MTR_MMD_id, MTR_MTG_id, MTR_GPS_id, MTR_serial_number, "
    "MTR_revised_serial_number, MTR_revised_wheels, MTR_informations, MTR_anomaly, MTR_note, "
    "MTR_update_date, MTR_update_USR_id) VALUES (1606, 1606, -1, -1, 'A08AC000008', '', -1, "
    "'INFORMATIONS COMPTEURS        4 LIGNES - 30 CARACTERES      FRACTIONNABLE                 [ CHAMPS "
    "#1 ]  [ CHAMPS #2 ]  ', '', '', 0, -1);",
    "INSERT INTO TBL_METER (MTR_id, MTR_MMD_id, MTR_MTG_id, MTR_GPS_id, MTR_serial_number, "
    "MTR_revised_serial_number, MTR_revised_wheels, MTR_informations, MTR_anomaly, MTR_note, "
    "MTR_update_date, MTR_update_USR_id) VALUES (1607, 1607, -1, -1, 'A09AD000009', '', -1, "
    "'INFORMATIONS COMPTEURS        4 LIGNES - 30 CARACTERES      FRACTIONNABLE                 [ CHAMPS "
    "#1 ]  [ CHAMPS #2 ]  ', '', '', 0, -1);",
    "INSERT INTO TBL_METER (MTR_id, MTR_MMD_id, MTR_MTG_id, MTR_GPS_id, MTR_serial_number, "
    "MTR_revised_serial_number, MTR_revised_wheels, MTR_informations, MTR_anomaly, MTR_note, "
    "MTR_update_date, MTR_update_USR_id) VALUES (1608, 1608, -1, -1, 'A10AE000010', '', -1, "
    "'INFORMATIONS COMPTEURS        4 LIGNES - 30 CARACTERES      FRACTIONNABLE                 [ CHAMPS "
    "#1 ]  [ CHAMPS #2 ]  ', '', '', 0, -1);",
    "INSERT INTO TBL_METER (MTR_id, MTR_MMD_id, MTR_MTG_id, MTR_GPS_id, MTR_serial_number, "
    "MTR_revised_serial_number, MTR_revised_wheels, MTR_informations, MTR_anomaly, MTR_note, "
    "MTR_update_date, MTR_update_USR_id) VALUES (1609, 1609, -1, -1, 'A11AF000011', '', -1, "
    "'INFORMATIONS COMPTEURS        4 LIGNES - 30 CARACTERES      FRACTIONNABLE                 [ CHAMPS "
    "#1 ]  [ CHAMPS #2 ]  ', '', '', 0, -1);",
    "COMMIT;",
    "BEGIN;",
    "INSERT INTO TBL_METER_MODEL (MMD_id, MMD_MNF_id, MMD_FLD_id, MMD_model, MMD_diameter, MMD_wheels, "
    "MMD_pulseid, MMD_unit, MMD_index_max) VALUES (1599, -1, 2, 'NaN', 0, 5, 5, 5, NULL);",
    "INSERT INTO TBL_METER_MODEL (MMD_id, MMD_MNF_id, MMD_FLD_id, MMD_model, MMD_diameter, MMD_wheels, "
    "MMD_pulseid, MMD_unit, MMD_index_max) VALUES (1600, -1, 2, 'NaN', 0, 5, 5, 5, NULL);",
    "INSERT INTO TBL_METER_MODEL (MMD_id, MMD_MNF_id, MMD_FLD_id, MMD_model, MMD_diameter, MMD_wheels, "
    "MMD_pulseid, MMD_unit, MMD_index_max) VALUES (1601, -1, 2, 'NaN', 0, 6, 5, 5, NULL);",
    "INSERT INTO TBL_METER_MODEL (MMD_id, MMD_MNF_id, MMD_FLD_id, MMD_model, MMD_diameter, MMD_wheels, "
    "MMD_pulseid, MMD_unit, MMD_index_max) VALUES (1602, -1, 2, 'NaN', 0, 5, 5, 5, NULL);",
    "INSERT INTO TBL_METER_MODEL (MMD_id, MMD_MNF_id, MMD_FLD_id, MMD_model, MMD_diameter, MMD_wheels, "
    "MMD_pulseid, MMD_unit, MMD_index_max) VALUES (1603, -1, 2, 'NaN', 0, 7, 5, 5, NULL);",
    "INSERT INTO TBL_METER_MODEL (MMD_id, MMD_MNF_id, MMD_FLD_id, MMD_model, MMD_diameter, MMD_wheels, "
    "MMD_pulseid, MMD_unit, MMD_index_max) VALUES (1604, -1, 2, 'NaN', 0, 5, 5, 5, NULL);",
    "INSERT INTO TBL_METER_MODEL (MMD_id, MMD_MNF_id, MMD_FLD_id, MMD_model, MMD_diameter, MMD_wheels, "
    "MMD_pulseid, MMD_unit, MMD_index_max) VALUES (1605, -1, 2, 'NaN', 0, 5, 5, 5, NULL);",
    "INSERT INTO TBL_METER_MODEL (MMD_id, MMD_MNF_id, MMD_FLD_id, MMD_model, MMD_diameter, MMD_wheels, "
    "MMD_pulseid, MMD_unit, MMD_index_max) VALUES (1606, -1, 2, 'NaN', 0, 6, 5, 5, NULL);",
    "INSERT INTO TBL_METER_MODEL (MMD_id, MMD_MNF_id, MMD_FLD_id, MMD_model, MMD_diameter, MMD_wheels, "
    "MMD_pulseid, MMD_unit, MMD_index_max) VALUES (1607, -1, 2, 'NaN', 0, 6, 8, 5, NULL);",
    "INSERT INTO TBL_METER_MODEL (MMD_id, MMD_MNF_id, MMD_FLD_id, MMD_model, MMD_diameter, MMD_wheels, "
    "MMD_pulseid, MMD_unit, MMD_index_max) VALUES (1608, -1, 2, 'NaN', 0, 5, 5, 5, NULL);",
    "INSERT INTO TBL_METER_MODEL (MMD_id, MMD_MNF_id, MMD_FLD_id, MMD_model, MMD_diameter, MMD_wheels, "
    "MMD_pulseid, MMD_unit, MMD_index_max) VALUES (1609, -1, 2, 'NaN', 0, 5, 5, 5, NULL);",
    "COMMIT;",
    "BEGIN;",
    "INSERT INTO TBL_METER_TAG (MTG_id, MTG_code, MTG_text) VALUES (1, '01', 'CPT BLOQUE');",
    "INSERT INTO TBL_METER_TAG (MTG_id, MTG_code, MTG_text) VALUES (2, '02', 'CPT ILLISIBLE');",
    "INSERT INTO TBL_METER_TAG (MTG_id, MTG_code, MTG_text) VALUES (3, '03', 'CPT SANS PLOMB');",
    "INSERT INTO TBL_METER_TAG (MTG_id, MTG_code, MTG_text) VALUES (4, '04', 'CPT RETOURNE');",
    "INSERT INTO TBL_METER_TAG (MTG_id, MTG_code, MTG_text) VALUES (5, '05', 'Compteur illisible');",
    "COMMIT;",
    "BEGIN;",
    "INSERT INTO TBL_MTR_RDO_LINK (MRL_id, MRL_MTR_id, MRL_RDO_id, MRL_start_USR_id, MRL_end_USR_id, "
    "MRL_start_date, MRL_end_date, MRL_MTR_sensor_port, MRL_update, MRL_from_maker, MRL_backflow_limit, "
    "MRL_leakage_limit, MRL_overflow_limit, MRL_underflow_limit, MRL_peak_limit, "
    "MRL_leakage_day_per_month, MRL_leakage_month_per_year, MRL_meter_block_delay, MRL_sendingStep, "
    "MRL_anniversaryMonth, MRL_leakValue, MRL_leakPeriod, MRL_logInterval, MRL_leakLimit, "
    "MRL_firmwareVersion) VALUES (95, 1599, 95, -1, -1, 1497823200, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, "
    "-1, 0, 0, 0, 0, 0, 0);",
    "INSERT INTO TBL_MTR_RDO_LINK (MRL_id, MRL_MTR_id, MRL_RDO_id, MRL_start_USR_id, MRL_end_USR_id, "
    "MRL_start_date, MRL_end_date, MRL_MTR_sensor_port, MRL_update, MRL_from_maker, MRL_backflow_limit, "
    "MRL_leakage_limit, MRL_overflow_limit, MRL_underflow_limit, MRL_peak_limit, "
    "MRL_leakage_day_per_month, MRL_leakage_month_per_year, MRL_meter_block_delay, MRL_sendingStep, "
    "MRL_anniversaryMonth, MRL_leakValue, MRL_leakPeriod, MRL_logInterval, MRL_leakLimit, "
    "MRL_firmwareVersion) VALUES (96, 1600, 96, -1, -1, 1525125600, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, "
    "-1, 0, 0, 0, 0, 0, 0);",
    "INSERT INTO TBL_MTR_RDO_LINK (MRL_id, MRL_MTR_id, MRL_RDO_id, MRL_start_USR_id, MRL_end_USR_id, "
    "MRL_start_date, MRL_end_date, MRL_MTR_sensor_port, MRL_update, MRL_from_maker, MRL_backflow_limit, "
    "MRL_leakage_limit, MRL_overflow_limit, MRL_underflow_limit, MRL_peak_limit, "
    "MRL_leakage_day_per_month, MRL_leakage_month_per_year, MRL_meter_block_delay, MRL_sendingStep, "
    "MRL_anniversaryMonth, MRL_leakValue, MRL_leakPeriod, MRL_logInterval, MRL_leakLimit, "
    "MRL_firmwareVersion) VALUES (97, 1601, 97, -1, -1, 1508709600, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, "
    "-1, 0, 0, 0, 0, 0, 0);",
    "INSERT INTO TBL_MTR_RDO_LINK (MRL_id, MRL_MTR_id, MRL_RDO_id, MRL_start_USR_id, MRL_end_USR_id, "
    "MRL_start_date, MRL_end_date, MRL_MTR_sensor_port, MRL_update, MRL_from_maker, MRL_backflow_limit, "
    "MRL_leakage_limit, MRL_overflow_limit, MRL_underflow_limit, MRL_peak_limit, "
    "MRL_leakage_day_per_month, MRL_leakage_month_per_year, MRL_meter_block_delay, MRL_sendingStep, "
    "MRL_anniversaryMonth, MRL_leakValue, MRL_leakPeriod, MRL_logInterval, MRL_leakLimit, "
    "MRL_firmwareVersion) VALUES (98, 1602, 98, -1, -1, 1508709600, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, "
    "1, 0, 0, 0, 0, 0, 0);",
    "INSERT INTO TBL_MTR_RDO_LINK (MRL_id, MRL_MTR_id, MRL_RDO_id, MRL_start_USR_id, MRL_end_USR_id, "
    "MRL_start_date, MRL_end_date, MRL_MTR_sensor_port, MRL_update, MRL_from_maker, MRL_backflow_limit, "
    "MRL_leakage_limit, MRL_overflow_limit, MRL_underflow_limit, MRL_peak_limit, "
    "MRL_leakage_day_per_month, MRL_leakage_month_per_year, MRL_meter_block_delay, MRL_sendingStep, "
    "MRL_anniversaryMonth, MRL_leakValue, MRL_leakPeriod, MRL_logInterval, MRL_leakLimit, "
    "MRL_firmwareVersion) VALUES (99, 1603, 99, -1, -1, 1515970800, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, "
    "-1, 0, 0, 0, 0, 0, 0);",
    "INSERT INTO TBL_MTR_RDO_LINK (MRL_id, MRL_MTR_id, MRL_RDO_id, MRL_start_USR_id, MRL_end_USR_id, "
    "MRL_start_date, MRL_end_date, MRL_MTR_sensor_port, MRL_update, MRL_from_maker, MRL_backflow_limit, "
    "MRL_leakage_limit, MRL_overflow_limit, MRL_underflow_limit, MRL_peak_limit, "
    "MRL_leakage_day_per_month, MRL_leakage_month_per_year, MRL_meter_block_delay, MRL_sendingStep, "
    "MRL_anniversaryMonth, MRL_leakValue, MRL_leakPeriod, MRL_logInterval, MRL_leakLimit, "
    "MRL_firmwareVersion) VALUES (100, 1604, 100, -1, -1, 1511478000, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, "
    "0, -1, 0, 0, 0, 0, 0, 0);",
    "INSERT INTO TBL_MTR_RDO_LINK (MRL_id, MRL_MTR_id, MRL_RDO_id, MRL_start_USR_id, MRL_end_USR_id, "
    "MRL_start_date, MRL_end_date, MRL_MTR_sensor_port, MRL_update, MRL_from_maker, MRL_backflow_limit, "
    "MRL_leakage_limit, MRL_overflow_limit, MRL_underflow_limit, MRL_peak_limit, "
    "MRL_leakage_day_per_month, MRL_leakage_month_per_year, MRL_meter_block_delay, MRL_sendingStep, "
    "MRL_anniversaryMonth, MRL_leakValue, MRL_leakPeriod, MRL_logInterval, MRL_leakLimit, "
    "MRL_firmwareVersion) VALUES (101, 1605, 101, -1, -1, 1511478000, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, "
    "0, -1, 0, 0, 0, 0, 0, 0);",
    "INSERT INTO TBL_MTR_RDO_LINK (MRL_id, MRL_MTR_id, MRL_RDO_id, MRL_start_USR_id, MRL_end_USR_id, "
    "MRL_start_date, MRL_end_date, MRL_MTR_sensor_port, MRL_update, MRL_from_maker, MRL_backflow_limit, "
    "MRL_leakage_limit, MRL_overflow_limit, MRL_underflow_limit, MRL_peak_limit, "
    "MRL_leakage_day_per_month, MRL_leakage_month_per_year, MRL_meter_block_delay, MRL_sendingStep, "
    "MRL_anniversaryMonth, MRL_leakValue, MRL_leakPeriod, MRL_logInterval, MRL_leakLimit, "
    "MRL_firmwareVersion) VALUES (102, 1606, 102, -1, -1, 1515970800, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, "
    "0, -1, 0, 12, 2, 3841, 0, 0);",
    "INSERT INTO TBL_MTR_RDO_LINK (MRL_id, MRL_MTR_id, MRL_RDO_id, MRL_start_USR_id, MRL_end_USR_id, "
    "MRL_start_date, MRL_end_date, MRL_MTR_sensor_port, MRL_update, MRL_from_maker, MRL_backflow_limit, "
    "MRL_leakage_limit, MRL_overflow_limit, MRL_underflow_limit, MRL_peak_limit, "
    "MRL_leakage_day_per_month, MRL_leakage_month_per_year, MRL_meter_block_delay, MRL_sendingStep, "
    "MRL_anniversaryMonth, MRL_leakValue, MRL_leakPeriod, MRL_logInterval, MRL_leakLimit, "
    "MRL_firmwareVersion) VALUES (103, 1607, 103, -1, -1, 1512514800, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, "
    "0, -1, 0, 0, 0, 0, 0, 0);",
    "INSERT INTO TBL_MTR_RDO_LINK (MRL_id, MRL_MTR_id, MRL_RDO_id, MRL_start_USR_id, MRL_end_USR_id, "
    "MRL_start_date, MRL_end_date, MRL_MTR_sensor_port, MRL_update, MRL_from_maker, MRL_backflow_limit, "
    "MRL_leakage_limit, MRL_overflow_limit, MRL_underflow_limit, MRL_peak_limit, "
    "MRL_leakage_day_per_month, MRL_leakage_month_per_year, MRL_meter_block_delay, MRL_sendingStep, "
    "MRL_anniversaryMonth, MRL_leakValue, MRL_leakPeriod, MRL_logInterval, MRL_leakLimit, "
    "MRL_firmwareVersion) VALUES (104, 1608, 104, -1, -1, 1496268000, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, "
    "0, -1, 0, 0, 0, 0, 0, 0);",
    "INSERT INTO TBL_MTR_RDO_LINK (MRL_id, MRL_MTR_id, MRL_RDO_id, MRL_start_USR_id, MRL_end_USR_id, "
    "MRL_start_date, MRL_end_date, MRL_MTR_sensor_port, MRL_update, MRL_from_maker, MRL_backflow_limit, "
    "MRL_leakage_limit, MRL_overflow_limit, MRL_underflow_limit, MRL_peak_limit, "
    "MRL_leakage_day_per_month, MRL_leakage_month_per_year, MRL_meter_block_delay, MRL_sendingStep, "
    "MRL_anniversaryMonth, MRL_leakValue, MRL_leakPeriod, MRL_logInterval, MRL_leakLimit, "
    "MRL_firmwareVersion) VALUES (105, 1609, 105, -1, -1, 1533506400, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, "
    "0, -1, 0, 0, 0, 0, 0, 515);",
    "COMMIT;",
    "BEGIN;",
    "INSERT INTO TBL_RADIO (RDO_id, RDO_RMD_id, RDO_serial_number, RDO_internal_serial_number, "
    "RDO_wakup_time, RDO_sleep_time, RDO_activity_days, RDO_read_count, RDO_configuration_count, "
    "RDO_rdh_frequency, RDO_update, RDO_decryptKey) VALUES (95, 95, 'A01AA000001', 'A01AA000001', 0, 0, "
    "'', 0, 0, 1, 0, '');",
    "INSERT INTO TBL_RADIO (RDO_id, RDO_RMD_id, RDO_serial_number, RDO_internal_serial_number, "
    "RDO_wakup_time, RDO_sleep_time, RDO_activity_days, RDO_read_count, RDO_configuration_count, "
    "RDO_rdh_frequency, RDO_update, RDO_decryptKey) VALUES (96, 96, 'B02BB000002', 'B02BB000002', 0, 0, "
    "'', 0, 0, -1, 0, '');",
    "INSERT INTO TBL_RADIO (RDO_id, RDO_RMD_id, RDO_serial_number, RDO_internal_serial_number, "
    "RDO_wakup_time, RDO_sleep_time, RDO_activity_days, RDO_read_count, RDO_configuration_count, "
    "RDO_rdh_frequency, RDO_update, RDO_decryptKey) VALUES (97, 97, 'C03CC000003', 'C03CC000003', 0, 0, "
    "'', 0, 0, -1, 0, '0123456789ABCDEF0123456789ABCDEF');",
    "INSERT INTO TBL_RADIO (RDO_id, RDO_RMD_id, RDO_serial_number, RDO_internal_serial_number, "
    "RDO_wakup_time, RDO_sleep_time, RDO_activity_days, RDO_read_count, RDO_configuration_count, "
    "RDO_rdh_frequency, RDO_update, RDO_decryptKey) VALUES (98, 98, 'D04DD000004', 'D04DD000004', 0, 0, "
    "'', 0, 0, -1, 0, '0123456789ABCDEF');",
    "INSERT INTO TBL_RADIO (RDO_id, RDO_RMD_id, RDO_serial_number, RDO_internal_serial_number, "
    "RDO_wakup_time, RDO_sleep_time, RDO_activity_days, RDO_read_count, RDO_configuration_count, "
    "RDO_rdh_frequency, RDO_update, RDO_decryptKey) VALUES (99, 99, 'E05EE000005', 'E05EE000005', 0, 0, "
    "'', 0, 0, -1, 0, 'FEDCBA9876543210FEDCBA9876543210');",
    "INSERT INTO TBL_RADIO (RDO_id, RDO_RMD_id, RDO_serial_number, RDO_internal_serial_number, "
    "RDO_wakup_time, RDO_sleep_time, RDO_activity_days, RDO_read_count, RDO_configuration_count, "
    "RDO_rdh_frequency, RDO_update, RDO_decryptKey) VALUES (100, 100, 'F06FF000006', 'F06FF000006', 0, "
    "0, '', 0, 0, -1, 0, '0000000000000000');",
    "INSERT INTO TBL_RADIO (RDO_id, RDO_RMD_id, RDO_serial_number, RDO_internal_serial_number, "
    "RDO_wakup_time, RDO_sleep_time, RDO_activity_days, RDO_read_count, RDO_configuration_count, "
    "RDO_rdh_frequency, RDO_update, RDO_decryptKey) VALUES (101, 101, 'A07AB000007', 'A07AB000007', 0, "
    "0, '', 0, 0, -1, 0, '00000000000000000000000000000000');",
    "INSERT INTO TBL_RADIO (RDO_id, RDO_RMD_id, RDO_serial_number, RDO_internal_serial_number, "
    "RDO_wakup_time, RDO_sleep_time, RDO_activity_days, RDO_read_count, RDO_configuration_count, "
    "RDO_rdh_frequency, RDO_update, RDO_decryptKey) VALUES (102, 102, 'A08AC000008', 'A08AC000008', 0, "
    "0, '', 0, 0, -1, 0, '00112233445566778899AABBCCDDEEFF');",
    "INSERT INTO TBL_RADIO (RDO_id, RDO_RMD_id, RDO_serial_number, RDO_internal_serial_number, "
    "RDO_wakup_time, RDO_sleep_time, RDO_activity_days, RDO_read_count, RDO_configuration_count, "
    "RDO_rdh_frequency, RDO_update, RDO_decryptKey) VALUES (103, 103, 'A09AD000009', 'A09AD000009', 0, "
    "0, '', 0, 0, -1, 0, '00000000000000000000000000000000');",
    "INSERT INTO TBL_RADIO (RDO_id, RDO_RMD_id, RDO_serial_number, RDO_internal_serial_number, "
    "RDO_wakup_time, RDO_sleep_time, RDO_activity_days, RDO_read_count, RDO_configuration_count, "
    "RDO_rdh_frequency, RDO_update, RDO_decryptKey) VALUES (104, 104, 'A10AE000010', 'A10AE000010', 0, "
    "0, '', 0, 0, -1, 0, '00000000000000000000000000000000');",
    "INSERT INTO TBL_RADIO (RDO_id, RDO_RMD_id, RDO_serial_number, RDO_internal_serial_number, "
    "RDO_wakup_time, RDO_sleep_time, RDO_activity_days, RDO_read_count, RDO_configuration_count, "
    "RDO_rdh_frequency, RDO_update, RDO_decryptKey) VALUES (105, 105, 'A11AF000011', 'A11AF000011', 0, "
    "0, '', 0, 0, -1, 0, '');",
    "COMMIT;",
    "BEGIN;",
    "INSERT INTO TBL_RADIO_MODEL (RMD_id, RMD_MNF_id, RMD_model_id, RMD_config, RMD_type, RMD_mode, "
    "RMD_index_limit) VALUES (95, -1, 10204, '', '', '', 99999999);",
    "INSERT INTO TBL_RADIO_MODEL (RMD_id, RMD_MNF_id, RMD_model_id, RMD_config, RMD_type, RMD_mode, "
    "RMD_index_limit) VALUES (96, -1, 11400, '', '', '', 999999999);",
    "INSERT INTO TBL_RADIO_MODEL (RMD_id, RMD_MNF_id, RMD_model_id, RMD_config, RMD_type, RMD_mode, "
    "RMD_index_limit) VALUES (97, 2, 11900, '', '', '', 999999999);",
    "INSERT INTO TBL_RADIO_MODEL (RMD_id, RMD_MNF_id, RMD_model_id, RMD_config, RMD_type, RMD_mode, "
    "RMD_index_limit) VALUES (98, 8, 10901, '', '', '', 999999999);",
    "INSERT INTO TBL_RADIO_MODEL (RMD_id, RMD_MNF_id, RMD_model_id, RMD_config, RMD_type, RMD_mode, "
    "RMD_index_limit) VALUES (99, 12, 11500, '', '', '', 999999999);",
    "INSERT INTO TBL_RADIO_MODEL (RMD_id, RMD_MNF_id, RMD_model_id, RMD_config, RMD_type, RMD_mode, "
    "RMD_index_limit) VALUES (100, 7, 11700, '', '', '', 999999999);",
    "INSERT INTO TBL_RADIO_MODEL (RMD_id, RMD_MNF_id, RMD_model_id, RMD_config, RMD_type, RMD_mode, "
    "RMD_index_limit) VALUES (101, 6, 11600, '', '', '', 99999999);",
    "INSERT INTO TBL_RADIO_MODEL (RMD_id, RMD_MNF_id, RMD_model_id, RMD_config, RMD_type, RMD_mode, "
    "RMD_index_limit) VALUES (102, 9, 11203, '', '', '', 999999999);",
    "INSERT INTO TBL_RADIO_MODEL (RMD_id, RMD_MNF_id, RMD_model_id, RMD_config, RMD_type, RMD_mode, "
    "RMD_index_limit) VALUES (103, 10, 11800, '', '', '', 999999);",
    "INSERT INTO TBL_RADIO_MODEL (RMD_id, RMD_MNF_id, RMD_model_id, RMD_config, RMD_type, RMD_mode, "
    "RMD_index_limit) VALUES (104, 11, 11300, '', '', '', 99999999);",
    "INSERT INTO TBL_RADIO_MODEL (RMD_id, RMD_MNF_id, RMD_model_id, RMD_config, RMD_type, RMD_mode, "
    "RMD_index_limit) VALUES (105, -1, 10403, '', '', '', 99999999);",
    "COMMIT;",
    "BEGIN;",
    "INSERT INTO TBL_ROUNDS (RND_id, RND_group_id, RND_code, RND_name, RND_last_date_change, "
    "RND_last_date_sync, RND_default_wheels, RND_note, RND_default_USR_id) VALUES (10, 0, 'DEMO#0', "
    "'TOURNEE DEMO', 1542797073, 0, 5, '', -1);",
    "COMMIT;",
    "BEGIN;",
    "INSERT INTO TBL_ROUND_METER_AREA (RMA_id, RMA_RND_id, RMA_FTY_id, RMA_label, RMA_position, "
    "RMA_size, RMA_number) VALUES (41, 10, 3, '', 1, 30, 1);",
    "INSERT INTO TBL_ROUND_METER_AREA (RMA_id, RMA_RND_id, RMA_FTY_id, RMA_label, RMA_position, "
    "RMA_size, RMA_number) VALUES (42, 10, 3, '', 31, 30, 2);",
    "INSERT INTO TBL_ROUND_METER_AREA (RMA_id, RMA_RND_id, RMA_FTY_id, RMA_label, RMA_position, "
    "RMA_size, RMA_number) VALUES (43, 10, 3, '', 61, 30, 3);",
    "INSERT INTO TBL_ROUND_METER_AREA (RMA_id, RMA_RND_id, RMA_FTY_id, RMA_label, RMA_position, "
    "RMA_size, RMA_number) VALUES (44, 10, 3, '', 91, 15, 4);",
    "INSERT INTO TBL_ROUND_METER_AREA (RMA_id, RMA_RND_id, RMA_FTY_id, RMA_label, RMA_position, "
    "RMA_size, RMA_number) VALUES (45, 10, 3, '', 106, 15, 5);",
    "COMMIT;",
    "BEGIN;",
    "INSERT INTO TBL_ROUND_SUBSCRIBER_AREA (RSA_id, RSA_RND_id, RSA_FTY_id, RSA_label, RSA_position, "
    "RSA_size, RSA_number) VALUES (41, 10, 3, '', 1, 30, 1);",
    "INSERT INTO TBL_ROUND_SUBSCRIBER_AREA (RSA_id, RSA_RND_id, RSA_FTY_id, RSA_label, RSA_position, "
    "RSA_size, RSA_number) VALUES (42, 10, 3, '', 31, 30, 2);",
    "INSERT INTO TBL_ROUND_SUBSCRIBER_AREA (RSA_id, RSA_RND_id, RSA_FTY_id, RSA_label, RSA_position, "
    "RSA_size, RSA_number) VALUES (43, 10, 3, '', 61, 30, 3);",
    "INSERT INTO TBL_ROUND_SUBSCRIBER_AREA (RSA_id, RSA_RND_id, RSA_FTY_id, RSA_label, RSA_position, "
    "RSA_size, RSA_number) VALUES (44, 10, 3, '', 91, 30, 4);",
    "INSERT INTO TBL_ROUND_SUBSCRIBER_AREA (RSA_id, RSA_RND_id, RSA_FTY_id, RSA_label, RSA_position, "
    "RSA_size, RSA_number) VALUES (45, 10, 3, '', 121, 30, 5);",
    "COMMIT;",
    "BEGIN;",
    "INSERT INTO TBL_SBC_CLP_LINK (SCL_id, SCL_SBC_id, SCL_CLP_id, SCL_start_date, SCL_end_date) VALUES "
    "(1599, 1599, 1599, 0, 0);",
    "INSERT INTO TBL_SBC_CLP_LINK (SCL_id, SCL_SBC_id, SCL_CLP_id, SCL_start_date, SCL_end_date) VALUES "
    "(1600, 1600, 1600, 0, 0);",
    "INSERT INTO TBL_SBC_CLP_LINK (SCL_id, SCL_SBC_id, SCL_CLP_id, SCL_start_date, SCL_end_date) VALUES "
    "(1601, 1601, 1601, 0, 0);",
    "INSERT INTO TBL_SBC_CLP_LINK (SCL_id, SCL_SBC_id, SCL_CLP_id, SCL_start_date, SCL_end_date) VALUES "
    "(1602, 1602, 1602, 0, 0);",
    "INSERT INTO TBL_SBC_CLP_LINK (SCL_id, SCL_SBC_id, SCL_CLP_id, SCL_start_date, SCL_end_date) VALUES "
    "(1603, 1603, 1603, 0, 0);",
    "INSERT INTO TBL_SBC_CLP_LINK (SCL_id, SCL_SBC_id, SCL_CLP_id, SCL_start_date, SCL_end_date) VALUES "
    "(1604, 1604, 1604, 0, 0);",
    "INSERT INTO TBL_SBC_CLP_LINK (SCL_id, SCL_SBC_id, SCL_CLP_id, SCL_start_date, SCL_end_date) VALUES "
    "(1605, 1605, 1605, 0, 0);",
    "INSERT INTO TBL_SBC_CLP_LINK (SCL_id, SCL_SBC_id, SCL_CLP_id, SCL_start_date, SCL_end_date) VALUES "
    "(1606, 1606, 1606, 0, 0);",
    "INSERT INTO TBL_SBC_CLP_LINK (SCL_id, SCL_SBC_id, SCL_CLP_id, SCL_start_date, SCL_end_date) VALUES "
    "(1607, 1607, 1607, 0, 0);",
    "INSERT INTO TBL_SBC_CLP_LINK (SCL_id, SCL_SBC_id, SCL_CLP_id, SCL_start_date, SCL_end_date) VALUES "
    "(1608, 1608, 1608, 0, 0);",
    "INSERT INTO TBL_SBC_CLP_LINK (SCL_id, SCL_SBC_id, SCL_CLP_id, SCL_start_date, SCL_end_date) VALUES "
    "(1609, 1609, 1609, 0, 0);",
    "COMMIT;",
    "BEGIN;",
    "INSERT INTO TBL_SUBSCRIBERS (SBC_id, SBC_ADR_id, SBC_lastname, SBC_firstname, SBC_informations) "
    "VALUES (1599, -1, '', '', 'Cyble enhanced');",
    "INSERT INTO TBL_SUBSCRIBERS (SBC_id, SBC_ADR_id, SBC_lastname, SBC_firstname, SBC_informations) "
    "VALUES (1600, -1, '', '', 'Cyble enhanced');",
    "INSERT INTO TBL_SUBSCRIBERS (SBC_id, SBC_ADR_id, SBC_lastname, SBC_firstname, SBC_informations) "
    "VALUES (1601, -1, '', '', 'Cyble enhanced');",
    "INSERT INTO TBL_SUBSCRIBERS (SBC_id, SBC_ADR_id, SBC_lastname, SBC_firstname, SBC_informations) "
    "VALUES (1602, -1, '', '', 'Cyble enhanced');",
    "INSERT INTO TBL_SUBSCRIBERS (SBC_id, SBC_ADR_id, SBC_lastname, SBC_firstname, SBC_informations) "
    "VALUES (1603, -1, '', '', 'Cyble enhanced');",
    "INSERT INTO TBL_SUBSCRIBERS (SBC_id, SBC_ADR_id, SBC_lastname, SBC_firstname, SBC_informations) "
    "VALUES (1604, -1, '', '', 'Cyble enhanced');",
    "INSERT INTO TBL_SUBSCRIBERS (SBC_id, SBC_ADR_id, SBC_lastname, SBC_firstname, SBC_informations) "
    "VALUES (1605, -1, '', '', 'Cyble enhanced');",
    "INSERT INTO TBL_SUBSCRIBERS (SBC_id, SBC_ADR_id, SBC_lastname, SBC_firstname, SBC_informations) "
    "VALUES (1606, -1, '', '', 'Cyble enhanced');",
    "INSERT INTO TBL_SUBSCRIBERS (SBC_id, SBC_ADR_id, SBC_lastname, SBC_firstname, SBC_informations) "
    "VALUES (1607, -1, '', '', 'Cyble enhanced');",
    "INSERT INTO TBL_SUBSCRIBERS (SBC_id, SBC_ADR_id, SBC_lastname, SBC_firstname, SBC_informations) "
    "VALUES (1608, -1, '', '', 'Cyble enhanced');",
    "INSERT INTO TBL_SUBSCRIBERS (SBC_id, SBC_ADR_id, SBC_lastname, SBC_firstname, SBC_informations) "
    "VALUES (1609, -1, '', '', 'Cyble enhanced');",
    "COMMIT;",
};
