#include "LoadLookUps.h"

#include "EngineText.h"
#include "LoadWrites.h"

namespace engine {

namespace sql = engine_sql;

const MeterModelDetails* MeterModelDetails::of(const MeterLines& lines, MeterModelDetails& details) {
    if (!lines.radios.empty()) {
        const AMRQuarnModel& r = lines.radios.front();
        details.reference = r.getMeterReference();
        if (r.getMeterUnit() > 0.0)
            details.unit = r.getMeterUnit();
        details.indexMax = r.getMeterMaxIndex() >= 0 ? r.getMeterMaxIndex() : -1;
        return &details;
    }
    if (!lines.extendedReadings.empty() && !lines.extendedReadings.front().getMeterReference().empty()) {
        details.reference = lines.extendedReadings.front().getMeterReference();
        return &details;
    }
    return nullptr;
}

std::optional<long long> LoadLookUps::lookUp(Answers& answers, sql::Statement& query, const std::wstring& code) {
    const auto known = answers.find(code);
    if (known != answers.end())
        return known->second;
    const std::optional<long long> id = query.text(1, code).firstInteger();
    answers.emplace(code, id);
    return id;
}

long long LoadLookUps::addCode(Answers& answers, sql::Statement& insert, const std::wstring& code,
                               const std::string& what) {
    const long long id = insertRow(insert.text(1, code), what);
    answers[code] = id;
    return id;
}

std::optional<long long> LoadLookUps::fluidId(QF::MeterFluid fluid) {
    if (fluid == QF::MeterFluid::NotSet)
        return std::nullopt;
    return lookUp(m_fluids, m_fluid, charText(QF::toChar(fluid)));
}

std::optional<long long> LoadLookUps::meterTagId(const std::wstring& code) {
    return lookUp(m_meterTags, m_meterTag, code);
}

std::optional<long long> LoadLookUps::statusId(const std::wstring& code) {
    return lookUp(m_statuses, m_status, code);
}

std::optional<long long> LoadLookUps::methodId(const std::wstring& code) {
    return lookUp(m_methods, m_method, code);
}

long long LoadLookUps::userId(const std::wstring& code) {
    if (const std::optional<long long> id = lookUp(m_users, m_user, code))
        return *id;
    return addCode(m_users, m_newUser, code, "adding a reader");
}

long long LoadLookUps::placeTagId(const std::wstring& code) {
    // Added without text: a tag list loaded later gives it one.
    if (const std::optional<long long> id = lookUp(m_placeTags, m_placeTag, code))
        return *id;
    return addCode(m_placeTags, m_newPlaceTag, code, "adding a collect-point tag");
}

long long LoadLookUps::readingTypeId(const std::wstring& code) {
    // The reading type of a history slot is a read method.
    if (const std::optional<long long> id = lookUp(m_methods, m_method, code))
        return *id;
    return addCode(m_methods, m_newMethod, code, "adding a reading type");
}

long long LoadLookUps::meterModelId(int wheels, QF::MeterFluid fluid, const MeterModelDetails* details) {
    // A fluid the handheld does not know has no id and shares the models without fluid.
    const std::optional<long long> fluid_ = fluidId(fluid);
    return details ? describedModelId(wheels, fluid_, *details) : plainModelId(wheels, fluid_);
}

void LoadLookUps::bindFluid(sql::Statement& statement, int index, std::optional<long long> fluidId) {
    if (fluidId)
        statement.integer(index, *fluidId);
    else
        statement.null(index);
}

void LoadLookUps::bindDetails(sql::Statement& statement, int first, const MeterModelDetails& details) {
    statement.textOrNull(first, details.reference);
    if (details.unit)
        statement.text(first + 1, decimalText(*details.unit));
    else
        statement.null(first + 1);
    if (details.indexMax >= 0)
        statement.text(first + 2, std::to_string(details.indexMax));
    else
        statement.null(first + 2);
}

long long LoadLookUps::plainModelId(int wheels, std::optional<long long> fluidId) {
    const auto key = std::make_pair(wheels, fluidId);
    const auto known = m_models.find(key);
    if (known != m_models.end())
        return known->second;
    m_model.integer(1, wheels);
    bindFluid(m_model, 2, fluidId);
    std::optional<long long> id = m_model.firstInteger();
    if (!id) {
        bindFluid(m_newModel, 1, fluidId);
        id = insertRow(m_newModel.integer(2, wheels), "adding a meter model");
    }
    m_models.emplace(key, *id);
    return *id;
}

long long LoadLookUps::describedModelId(int wheels, std::optional<long long> fluidId,
                                        const MeterModelDetails& details) {
    const auto key = std::make_tuple(wheels, fluidId, details);
    const auto known = m_describedModels.find(key);
    if (known != m_describedModels.end())
        return known->second;
    m_describedModel.integer(1, wheels);
    bindFluid(m_describedModel, 2, fluidId);
    bindDetails(m_describedModel, 3, details);
    std::optional<long long> id = m_describedModel.firstInteger();
    if (!id) {
        m_newDescribedModel.integer(1, wheels);
        bindFluid(m_newDescribedModel, 2, fluidId);
        bindDetails(m_newDescribedModel, 3, details);
        id = insertRow(m_newDescribedModel, "adding a meter model");
    }
    m_describedModels.emplace(key, *id);
    return *id;
}

} // namespace engine
