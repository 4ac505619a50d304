/*
 * Resolves the codes and meter models of a load's lines to database ids. Each look-up asks the
 * database once per key and keeps the answer in a map, an absent one included. The adding path
 * inserts a row for a missing code, stores the new id over the cached absence and names the code
 * in the load's report. MeterModelDetails::of takes from a meter's radio or extended lines what
 * describes its model, and meterModelId uses that to choose between a plain and a described model
 * row.
 */
#include "LoadLookUps.h"

#include "EngineText.h"
#include "LoadWrites.h"

#include <QuarnModelSupport.h>
#include <StrConv.h>

namespace engine {

namespace sql = engine_sql;

namespace {

// Whether a line naming `named` is of meter `serial` of the lines.
bool names(const MeterLines& lines, const std::wstring& named, const std::wstring& serial) {
    // A line naming the asked serial belongs to it. Otherwise only the meter line's own meter
    // claims the line, and only when the named serial is no change's new serial: with meter A
    // changed to B, a line naming C counts for A, but one naming B does not.
    if (named == serial)
        return true;
    if (serial != lines.meter.getMeterSerialNumber())
        return false;
    for (const MeterChangeQuarnModel& change : lines.changes)
        if (change.getNewMeterSerialNumber() == named)
            return false;
    return true;
}

} // namespace

// Radio lines are searched before extended readings, and the first line that names the meter
// decides, even when it gives nothing. Fields left unset keep whatever `details` already held.
const MeterModelDetails* MeterModelDetails::of(const MeterLines& lines, const std::wstring& serial,
                                               MeterModelDetails& details) {
    for (const AMRQuarnModel& r : lines.radios) {
        if (!names(lines, r.getMeterSerialNumber(), serial))
            continue;
        details.reference = r.getMeterReference();
        if (r.getMeterUnit() > 0.0)
            details.unit = r.getMeterUnit();
        // Read whole: the model's accessor gives only 32 bits of the 10 columns.
        std::wstring text = QuarnModelSupport::cut(r.getQuarnLine().line, 40, 10);
        long long indexMax = -1;
        // An empty, non-numeric or negative text leaves the index as it was.
        if (!text.empty() && StrConv::toLongLong(text, indexMax) && indexMax >= 0)
            details.indexMax = indexMax;
        return &details;
    }
    for (const ExtendedAMRQuarnModel& x : lines.extendedReadings) {
        if (!names(lines, x.getMeterSerialNumber(), serial))
            continue;
        // An extended reading without a reference ends the search with no details, so later
        // extended readings are never looked at.
        if (x.getMeterReference().empty())
            return nullptr;
        details.reference = x.getMeterReference();
        return &details;
    }
    return nullptr;
}

std::optional<long long> LoadLookUps::lookUp(Answers& answers, sql::Statement& query, const std::wstring& code) {
    const auto known = answers.find(code);
    if (known != answers.end())
        return known->second;
    // A code with no row is cached as absent too, so it is not queried again.
    const std::optional<long long> id = query.text(1, code).firstInteger();
    answers.emplace(code, id);
    return id;
}

long long LoadLookUps::lookUpOrAdd(Answers& answers, sql::Statement& query, sql::Statement& insert,
                                   const std::wstring& code, const std::string& kind) {
    if (const std::optional<long long> id = lookUp(answers, query, code))
        return *id;
    const long long id = insertRow(insert.text(1, code), "adding " + kind);
    // Overwrites the cached absence that lookUp has just stored.
    answers[code] = id;
    m_report.add(kind, code);
    return id;
}

long long LoadLookUps::fluidId(QF::MeterFluid fluid) {
    if (fluid == QF::MeterFluid::NotSet)
        return -1;
    // A fluid code the table does not know also maps to -1.
    return lookUp(m_fluids, m_fluid, charText(QF::toChar(fluid))).value_or(-1);
}

std::optional<long long> LoadLookUps::statusId(const std::wstring& code) {
    return lookUp(m_statuses, m_status, code);
}

std::optional<long long> LoadLookUps::methodId(const std::wstring& code) {
    return lookUp(m_methods, m_method, code);
}

long long LoadLookUps::userId(const std::wstring& code) {
    return lookUpOrAdd(m_users, m_user, m_newUser, code, "reader codes");
}

long long LoadLookUps::placeTagId(const std::wstring& code) {
    // A tag list loaded later gives it its text.
    return lookUpOrAdd(m_placeTags, m_placeTag, m_newPlaceTag, code, "collect-point tag codes");
}

long long LoadLookUps::meterTagId(const std::wstring& code) {
    return lookUpOrAdd(m_meterTags, m_meterTag, m_newMeterTag, code, "meter tag codes");
}

long long LoadLookUps::readingTypeId(const std::wstring& code) {
    // The reading type of a history slot is a read method.
    return lookUpOrAdd(m_methods, m_method, m_newMethod, code, "history reading types");
}

long long LoadLookUps::meterModelId(int wheels, QF::MeterFluid fluid, const MeterModelDetails* details) {
    // A fluid the handheld does not know has no id (-1) and shares the models without fluid.
    const long long fluidKey = fluidId(fluid);
    return details ? describedModelId(wheels, fluidKey, *details) : plainModelId(wheels, fluidKey);
}

void LoadLookUps::bindDetails(sql::Statement& statement, int first, const MeterModelDetails& details) {
    statement.text(first, details.reference);
    if (details.unit)
        statement.text(first + 1, decimalText(*details.unit));
    else
        statement.null(first + 1);
    // A missing index is bound as an empty text and a missing unit as NULL, matching the rows a
    // load makes; the look-up's `IS ?4` lets a NULL unit match.
    statement.text(first + 2, details.indexMax >= 0 ? std::to_string(details.indexMax) : std::string());
}

long long LoadLookUps::plainModelId(int wheels, long long fluidId) {
    const auto key = std::make_pair(wheels, fluidId);
    const auto known = m_models.find(key);
    if (known != m_models.end())
        return known->second;
    std::optional<long long> id = m_model.integer(1, wheels).integer(2, fluidId).firstInteger();
    if (!id)
        id = insertRow(m_newModel.integer(1, wheels).integer(2, fluidId), "adding a meter model");
    m_models.emplace(key, *id);
    return *id;
}

long long LoadLookUps::describedModelId(int wheels, long long fluidId, const MeterModelDetails& details) {
    // The details take part in the key through their operator<, so meters whose radio lines
    // describe the model alike share one row.
    const auto key = std::make_tuple(wheels, fluidId, details);
    const auto known = m_describedModels.find(key);
    if (known != m_describedModels.end())
        return known->second;
    m_describedModel.integer(1, wheels).integer(2, fluidId);
    bindDetails(m_describedModel, 3, details);
    std::optional<long long> id = m_describedModel.firstInteger();
    if (!id) {
        m_newDescribedModel.integer(1, wheels).integer(2, fluidId);
        bindDetails(m_newDescribedModel, 3, details);
        id = insertRow(m_newDescribedModel, "adding a meter model");
    }
    m_describedModels.emplace(key, *id);
    return *id;
}

} // namespace engine
