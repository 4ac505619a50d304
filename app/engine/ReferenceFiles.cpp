/*
 * Loads the handheld's reference files into its SQLite tables and writes its parameter table back
 * out as a file. In each load, every line is read and checked by the line readers and model
 * checks, and kept in memory, before the first statement runs. Only then are the rows written
 * inside one LoadTransaction, which is committed after the last row. Tag and parameter files use
 * fixed-length line layouts, while radio-key lines are split at a separator. Each load returns
 * whether the file held any line.
 */
#include "ReferenceFiles.h"

#include "EngineSql.h"
#include "LineFileReading.h"
#include "LoadTransaction.h"
#include "LoadWrites.h"
#include "ModuleQuarnException.h"

#include <AMRKeyQuarnModel.h>
#include <ParameterQuarnModel.h>
#include <StrConv.h>
#include <StringUtils.h>
#include <TagQuarnModel.h>
#include <oFileStream.h>

#include <vector>

namespace engine {

namespace sql = engine_sql;

namespace {

// Reads a tag file whole, then writes its tags into one tag table, a tag's text
// replaced where its code is already there.
bool loadTags(const LoadSource& file, int encoding, const std::string& table, const std::string& codeColumn,
              const std::string& textColumn, const std::string& what) {
    // Every tag is gathered before any write, so a line that requireValidLine refuses comes before
    // the transaction opens.
    std::vector<TagQuarnModel> tags;
    readLines<TagLine::tagLine_t>(file, encoding, TagLine::LENGTH, [&](const TagLine::tagLine_t& line, int n) {
        TagQuarnModel tag(line);
        requireValidLine(tag, file.name(), n);
        tags.push_back(tag);
    });
    // With the insert below, this acts as an upsert keyed by the code. For a code already in the
    // table, the update replaces its text and the insert's NOT EXISTS finds the row and adds
    // nothing. For a new code, the update touches no row and the insert adds it. A code repeated
    // in the file ends with its last text.
    sql::Statement update("UPDATE " + table + " SET " + textColumn + " = ?2 WHERE " + codeColumn + " = ?1;");
    sql::Statement insert("INSERT INTO " + table + " (" + codeColumn + ", " + textColumn +
                          ") SELECT ?1, ?2 WHERE NOT EXISTS (SELECT 1 FROM " + table + " WHERE " + codeColumn +
                          " = ?1);");
    // Both statements run for each tag inside this one transaction, and commit is reached only
    // after the loop.
    LoadTransaction transaction;
    for (const TagQuarnModel& tag : tags) {
        exec(update.text(1, tag.getCode()).text(2, tag.getLabel()), what);
        exec(insert.text(1, tag.getCode()).text(2, tag.getLabel()), what);
    }
    transaction.commit();
    // True when the file held at least one tag, whether or not any row changed.
    return !tags.empty();
}

// Splits one radio-key line at its separator into the record's fields.
bool splitKeyLine(AMRKeyLine& line) {
    // Works on a copy so that rawLine keeps the line as read. Trailing CR and LF are stripped
    // first so that the last field does not carry them.
    std::wstring raw = line.rawLine;
    while (!raw.empty() && (raw.back() == L'\r' || raw.back() == L'\n'))
        raw.pop_back();
    std::vector<std::wstring> fields;
    std::wstring::size_type from = 0;
    // Splits at every occurrence of line.leading, stepping one character past each. The text after
    // the last separator is the final field, so n separators give n+1 fields and an empty line
    // gives one empty field.
    while (true) {
        const auto at = raw.find(line.leading, from);
        fields.push_back(raw.substr(from, at == std::wstring::npos ? std::wstring::npos : at - from));
        if (at == std::wstring::npos)
            break;
        from = at + 1;
    }
    // Exactly ten fields, that is nine separators, are accepted; a line with more or fewer is
    // refused before any field is assigned.
    if (fields.size() != 10)
        return false;
    for (std::wstring& f : fields)
        StrConv::rtrim(f), StrConv::ltrim(f);
    const auto toInt = [](std::wstring text, int& value) { return StrConv::toInt(text, value); };
    line.serialNumber = fields[0];
    line.hardwareVersion = fields[1];
    line.firmwareVersion = fields[2];
    // Fields 3 to 6 must convert to integers. The first one that fails stops the check, leaving
    // the fields already converted set on line.
    if (!toInt(fields[3], line.wmbusMeterId) || !toInt(fields[4], line.wmbusManufacturerId) ||
        !toInt(fields[5], line.wmbusVersion) || !toInt(fields[6], line.wmbusDeviceType))
        return false;
    line.wmbusMode5Key = fields[7];
    line.wmbusMode7Key = fields[8];
    line.wmbusKeyExchangeKey = fields[9];
    return true;
}

std::vector<AMRKeyQuarnModel> readRadioKeys(const LoadSource& file, int encoding) {
    std::vector<AMRKeyQuarnModel> keys;
    iFileStream in;
    openInput(in, file, encoding);
    // Reads line by line until end of file, and stops early when a read sets the fail bit.
    while (!in.eof()) {
        AMRKeyLine line;
        in.getline(line);
        if ((in.rdstate() & iFileStream::FAILBIT) != 0)
            break;
        std::wstring trimmed = line.rawLine;
        StrConv::rtrim(trimmed);
        // Blank lines and lines whose first character is '#' are skipped. The trim is only on the
        // right, so a line with spaces before its '#' is treated as a key line.
        if (trimmed.empty() || trimmed[0] == L'#')
            continue;
        // Each refusal names the file and the stream's current line number.
        if (!splitKeyLine(line))
            failLine(file.name(), in.getLineNumber(), "a radio-key line holds ten fields separated by ';'");
        AMRKeyQuarnModel key(line);
        const QE::FieldErrors mandatory = key.getMandatoryErrors();
        if (!mandatory.empty())
            failLine(file.name(), in.getLineNumber(), describe(mandatory));
        keys.push_back(key);
    }
    return keys;
}

} // namespace

bool ReferenceFiles::loadCollectPointTags(const LoadSource& file, int encoding) {
    return loadTags(file, encoding, "TBL_CLP_TAG", "CPG_code", "CPG_text", "adding a tag");
}

bool ReferenceFiles::loadMeterTags(const LoadSource& file, int encoding) {
    return loadTags(file, encoding, "TBL_METER_TAG", "MTG_code", "MTG_text", "adding a message");
}

bool ReferenceFiles::loadRadioKeys(const LoadSource& file, int encoding) {
    const std::vector<AMRKeyQuarnModel> keys = readRadioKeys(file, encoding);
    // Deleting by serial before inserting replaces a key already held for that serial, and a
    // serial repeated in the file keeps its last line.
    sql::Statement remove("DELETE FROM TBL_RADIO_KEY WHERE RDK_serialNumber = ?1;");
    sql::Statement insert("INSERT INTO TBL_RADIO_KEY (RDK_serialNumber, RDK_hardwareVersion, RDK_firmwareVersion, "
                          "RDK_wmBusAddress_MeterId, RDK_wmBusAddress_ManufacturerId, RDK_wmBusAddress_Version, "
                          "RDK_wmBusAddress_DeviceType, RDK_wmBusKey_Mode5, RDK_wmBusKey_Mode7, "
                          "RDK_wmBusKeyExchangeKey) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10);");
    LoadTransaction transaction;
    for (const AMRKeyQuarnModel& k : keys) {
        exec(remove.text(1, k.serialNumber), "adding a radio key");
        insert.text(1, k.serialNumber)
            .text(2, k.hardwareVersion)
            .text(3, k.firmwareVersion)
            .integer(4, k.wmBusAddress_MeterId)
            .integer(5, k.wmBusAddress_ManufacturerId)
            .integer(6, k.wmBusAddress_Version)
            .integer(7, k.wmBusAddress_DeviceType)
            .text(8, k.wmBusKey_Mode5)
            .text(9, k.wmBusKey_Mode7)
            .text(10, k.wmBusKeyExchangeKey);
        exec(insert, "adding a radio key");
    }
    transaction.commit();
    return !keys.empty();
}

bool ReferenceFiles::loadParameters(const LoadSource& file, int encoding) {
    std::vector<ParameterQuarnModel> parameters;
    readLines<ParameterLine::parameterLine_t>(file, encoding, ParameterLine::LENGTH,
                                              [&](const ParameterLine::parameterLine_t& line, int n) {
                                                  ParameterQuarnModel parameter(line);
                                                  requireValidLine(parameter, file.name(), n);
                                                  parameters.push_back(parameter);
                                              });
    // As with radio keys, delete then insert replaces a key's value already in the table, and a
    // key repeated in the file ends with its last value.
    sql::Statement remove("DELETE FROM TBL_PARAMETERS WHERE PRM_key = ?1;");
    sql::Statement insert("INSERT INTO TBL_PARAMETERS (PRM_key, PRM_value) VALUES (?1, ?2);");
    LoadTransaction transaction;
    for (const ParameterQuarnModel& p : parameters) {
        exec(remove.text(1, p.getKey()), "adding a parameter");
        exec(insert.text(1, p.getKey()).text(2, p.getValue()), "adding a parameter");
    }
    transaction.commit();
    return !parameters.empty();
}

void ReferenceFiles::writeParameters(const std::string& file, int encoding) {
    std::vector<ParameterQuarnModel> parameters;
    // Rows are taken in PRM_id order. When the read reports failure, the exception is thrown
    // before the output file is opened.
    if (!sql::Statement("SELECT PRM_key, PRM_value FROM TBL_PARAMETERS ORDER BY PRM_id;").rows([&](sqlite3_stmt* row) {
            ParameterQuarnModel p;
            p.setKey(sql::columnText(row, 0));
            p.setValue(sql::columnText(row, 1));
            parameters.push_back(p);
        }))
        throw ModuleQuarn::Exception("Cannot read the parameters of the handheld database.");
    oFileStream out;
    // Only this block turns another std::exception into a ModuleQuarn::Exception naming the file;
    // a ModuleQuarn::Exception passes through unchanged.
    try {
        out.open(file.c_str(), encoding);
        for (ParameterQuarnModel& p : parameters) {
            ParameterLine::parameterLine_t line = p.toParameterLine();
            // Errors are read after the line is built. The first parameter with any error stops
            // the write, with the lines before it already put.
            if (!p.getBuildErrors().empty())
                throw ModuleQuarn::Exception("Cannot write parameter " + StringUtils::to_string(p.getKey()) + ": " +
                                             describe(p.getBuildErrors()));
            out.putLine(line, ParameterLine::LENGTH);
        }
        // An empty parameter list still leaves the file there for the office to read.
        if (parameters.empty())
            out.putLine(std::wstring(), false);
    } catch (const ModuleQuarn::Exception&) {
        throw;
    } catch (const std::exception& e) {
        throw ModuleQuarn::Exception("Cannot write file " + file + ": " + e.what());
    }
    out.close();
}

} // namespace engine
