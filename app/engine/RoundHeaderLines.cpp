/*
 * Writes a round header (line '0') to TBL_ROUNDS with its meter and subscriber information areas,
 * and rebuilds the line from those rows for an unload. load binds the header fields, resolves the
 * reserved user through lookUps, inserts the round and then its areas under the new id. unload
 * reads the round row, then each area set into its block of columns, and puts the line only when
 * the round exists.
 */
#include "RoundHeaderLines.h"

#include "EngineText.h"
#include "LoadWrites.h"
#include "ModuleQuarnException.h"
#include "QuarnAccessors.h"
#include "UnloadLine.h"

#include <StrConv.h>
#include <StringUtils.h>

namespace engine {

namespace sql = engine_sql;

namespace {

void insertAreasOf(sql::Statement& insert, long long roundId, const RoundQuarnModel& header,
                   const accessors::InformationArea* areas) {
    for (int i = 0; i < RoundQuarnModel::AREA_COUNT; ++i) {
        const accessors::InformationArea& a = areas[i];
        // A negative position marks an unset area, which gets no row; the stored number i + 1 is
        // what readAreasOf uses to find the area's columns again.
        if ((header.*a.position)() < 0)
            continue;
        insert.integer(1, roundId)
            .text(2, charText(QF::toChar((header.*a.type)())))
            .text(3, (header.*a.label)())
            .integer(4, (header.*a.position)())
            .integer(5, (header.*a.length)())
            .integer(6, i + 1);
        exec(insert, "adding an information area");
    }
}

// The areas as the handheld holds them, each area at the columns of its number
// (`first`: the first of the five).
bool readAreasOf(sql::Statement& select, long long roundId, UnloadLine<RoundQuarnModel>& header, int first) {
    return select.integer(1, roundId).rows([&](sqlite3_stmt* area) {
        const long long number = sql::columnInteger(area, 0, 0);
        // A number outside 1..AREA_COUNT is skipped, so the computed columns never fall outside
        // the area blocks.
        if (number < 1 || number > RoundQuarnModel::AREA_COUNT)
            return;
        // Each area takes 22 columns: label at the first, position at +16, size at +19, type at
        // +21. Example: meter areas start at 256, so area 2 starts at 278, with position 294, size
        // 297 and type 299.
        const int column = first + 22 * static_cast<int>(number - 1);
        header.text(column, sql::columnText(area, 1));
        if (sqlite3_column_type(area, 2) != SQLITE_NULL)
            header.integer(column + 16, sql::columnInteger(area, 2, -1));
        if (sqlite3_column_type(area, 3) != SQLITE_NULL)
            header.integer(column + 19, sql::columnInteger(area, 3, -1));
        const std::wstring type = sql::columnText(area, 4);
        if (!type.empty())
            header.code(column + 21, type);
    });
}

} // namespace

long long RoundHeaderLines::load(const RoundQuarnModel& header, long long stamp, LoadLookUps& lookUps,
                                 LoadReport& report) {
    m_round.text(1, header.getCode())
        .text(2, header.getName())
        .integer(3, stamp)
        .integerOrNull(4, header.getDefaultMeterWheels())
        .text(5, header.getMessage())
        .integer(6, header.getRoundImportDate());
    const std::wstring reserved = header.getReservedUserCode();
    // A header without a reserved user stores -1 rather than looking one up.
    m_round.integer(7, reserved.empty() ? -1 : lookUps.userId(reserved));
    // The handheld has no column for a consumption limit, so a non-empty one is only reported as
    // dropped.
    if (!header.getConsumtionLimit().empty())
        report.drop("round consumption limits");
    const long long roundId = insertRow(m_round, "adding a round");
    insertAreas(roundId, header);
    return roundId;
}

void RoundHeaderLines::insertAreas(long long roundId, const RoundQuarnModel& header) {
    insertAreasOf(m_meterArea, roundId, header, accessors::meterAreas);
    insertAreasOf(m_subscriberArea, roundId, header, accessors::subscriberAreas);
}

bool RoundHeaderLines::unload(long long roundId, UnloadOutput& out) {
    UnloadLine<RoundQuarnModel> header(out, "the round's header");
    bool found = false;
    out.check(m_header.integer(1, roundId).rows([&](sqlite3_stmt* row) {
        found = true;
        header.text(2, sql::columnText(row, 0));
        header.text(10, sql::columnText(row, 1));
        if (sqlite3_column_type(row, 2) != SQLITE_NULL)
            header.integer(30, sql::columnInteger(row, 2, -1));
        header.text(32, sql::columnText(row, 3));
        header.date(499, sql::columnInteger(row, 4, 0));
        header.text(511, sql::columnText(row, 5));
    }),
              "header");
    // With no round row the header is not put, and the areas are not read.
    if (!found)
        return false;
    out.check(readAreasOf(m_meterAreas, roundId, header, 256), "information areas");
    out.check(readAreasOf(m_subscriberAreas, roundId, header, 366), "information areas");
    out.put(header);
    return true;
}

} // namespace engine
