#pragma once

#include "EngineSql.h"
#include "LoadReport.h"
#include "MeterLines.h"

#include <QF.h>

#include <map>
#include <optional>
#include <string>
#include <tuple>

namespace engine {

// What a radio line says of its meter's model: its reference, unit and largest
// index (an extended reading gives the reference alone).
struct MeterModelDetails {
    std::wstring reference;
    std::optional<double> unit;
    long long indexMax = -1;

    // The details the lines of a meter line give of the model of meter `serial` (its
    // own, or one its changes fitted), or nothing: those of the first radio line that
    // names it, else the reference of the first extended reading that does. A line
    // naming no meter of the lines is the meter line's meter's, as the load gives it.
    static const MeterModelDetails* of(const MeterLines& lines, const std::wstring& serial, MeterModelDetails& details);
    bool operator<(const MeterModelDetails& o) const {
        return std::tie(reference, unit, indexMax) < std::tie(o.reference, o.unit, o.indexMax);
    }
};

// The look-ups of one load, each asked once per code: within a load only the load
// itself writes to the database, and what it adds (a reader, a tag, a reading type
// or a meter model the handheld did not have) goes into the answers as it is added.
// Where a line gives no value, a link is -1 ("no linked row").
class LoadLookUps {
public:
    explicit LoadLookUps(LoadReport& report) : m_report(report) {}

    // -1 for a fluid the handheld does not know.
    long long fluidId(QF::MeterFluid fluid);
    std::optional<long long> statusId(const std::wstring& code);
    std::optional<long long> methodId(const std::wstring& code);
    // These add what the handheld does not know, so that the code comes back, and
    // name it in the load's report: a reader gets an empty name, a tag an empty text.
    long long userId(const std::wstring& code);
    long long placeTagId(const std::wstring& code);
    long long meterTagId(const std::wstring& code);
    long long readingTypeId(const std::wstring& code);
    // The meter model of these wheels and this fluid (a meter whose radio line
    // describes its model gets a model of that description), made when missing.
    long long meterModelId(int wheels, QF::MeterFluid fluid, const MeterModelDetails* details);

private:
    using Answers = std::map<std::wstring, std::optional<long long>>;

    static std::optional<long long> lookUp(Answers& answers, engine_sql::Statement& query, const std::wstring& code);
    long long lookUpOrAdd(Answers& answers, engine_sql::Statement& query, engine_sql::Statement& insert,
                          const std::wstring& code, const std::string& kind);
    long long plainModelId(int wheels, long long fluidId);
    long long describedModelId(int wheels, long long fluidId, const MeterModelDetails& details);
    // Binds a model's description from `first` on.
    static void bindDetails(engine_sql::Statement& statement, int first, const MeterModelDetails& details);

    LoadReport& m_report;
    Answers m_fluids;
    Answers m_placeTags;
    Answers m_meterTags;
    Answers m_users;
    Answers m_statuses;
    Answers m_methods;
    std::map<std::pair<int, long long>, long long> m_models;
    std::map<std::tuple<int, long long, MeterModelDetails>, long long> m_describedModels;

    // A model made by a load has no maker, and an empty name and largest index
    // unless a radio line gives them.
    engine_sql::Statement m_model{"SELECT MMD_id FROM TBL_METER_MODEL WHERE MMD_wheels = ?1 AND MMD_FLD_id = ?2 AND "
                                  "MMD_MNF_id = -1 AND MMD_model = '' AND MMD_unit IS NULL AND MMD_index_max = '' "
                                  "ORDER BY MMD_id LIMIT 1;"};
    engine_sql::Statement m_newModel{"INSERT INTO TBL_METER_MODEL (MMD_MNF_id, MMD_FLD_id, MMD_model, MMD_wheels, "
                                     "MMD_index_max) VALUES (-1, ?2, '', ?1, '');"};
    engine_sql::Statement m_describedModel{
        "SELECT MMD_id FROM TBL_METER_MODEL WHERE MMD_wheels = ?1 AND MMD_FLD_id = ?2 AND MMD_MNF_id = -1 AND "
        "MMD_model = ?3 AND MMD_unit IS ?4 AND MMD_index_max = ?5 ORDER BY MMD_id LIMIT 1;"};
    engine_sql::Statement m_newDescribedModel{"INSERT INTO TBL_METER_MODEL (MMD_MNF_id, MMD_wheels, MMD_FLD_id, "
                                              "MMD_model, MMD_unit, MMD_index_max) VALUES (-1, ?1, ?2, ?3, ?4, ?5);"};
    engine_sql::Statement m_newUser{"INSERT INTO TBL_USERS (USR_lastname, USR_firstname, USR_username, USR_usercode, "
                                    "USR_password) VALUES ('', '', '', ?1, '');"};
    engine_sql::Statement m_newPlaceTag{"INSERT INTO TBL_CLP_TAG (CPG_code, CPG_text) VALUES (?1, '');"};
    engine_sql::Statement m_newMeterTag{"INSERT INTO TBL_METER_TAG (MTG_code, MTG_text) VALUES (?1, '');"};
    engine_sql::Statement m_newMethod{"INSERT INTO TBL_READ_METHOD (RMT_name, RMT_value) VALUES (?1, ?1);"};
    engine_sql::Statement m_fluid{"SELECT FLD_id FROM TBL_FLUID WHERE FLD_code = ?1;"};
    engine_sql::Statement m_placeTag{"SELECT CPG_id FROM TBL_CLP_TAG WHERE CPG_code = ?1 LIMIT 1;"};
    engine_sql::Statement m_meterTag{"SELECT MTG_id FROM TBL_METER_TAG WHERE MTG_code = ?1 LIMIT 1;"};
    engine_sql::Statement m_user{"SELECT USR_id FROM TBL_USERS WHERE USR_usercode = ?1 LIMIT 1;"};
    engine_sql::Statement m_status{"SELECT RCS_id FROM TBL_READ_CONSUMPTION_STATE WHERE RCS_code = ?1;"};
    engine_sql::Statement m_method{"SELECT RMT_id FROM TBL_READ_METHOD WHERE RMT_value = ?1 ORDER BY RMT_id LIMIT 1;"};
};

} // namespace engine
