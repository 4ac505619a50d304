/*
 * Writes the GPS position lines of a batch of meters into TBL_GPS_POSITION and reads them back
 * when unloading. load binds the last line of each serial into one multi-row insert, then hands
 * out ids counting up from the first inserted id, in bind order, so positionOf can find a serial's
 * row. unload takes the meter's own position, or else the collect point's, and fills the line's
 * columns from the stored row, warning about values it cannot write.
 */
#include "PositionLines.h"

#include "EngineText.h"
#include "FieldRules.h"
#include "LoadWrites.h"
#include "UnloadLine.h"

#include <StringUtils.h>

#include <cmath>
#include <cstdint>

namespace engine {

namespace sql = engine_sql;

namespace {

bool isNull(sqlite3_stmt* row, int column) {
    return sqlite3_column_type(row, column) == SQLITE_NULL;
}

// Binds the fields of a position line; the set fields are the ones the line wrote,
// an unset one stays NULL.
void bindPosition(sql::RowInsert& insert, const ExtendedDataQuarnModel& position) {
    ExtendedDataQuarnModel p = position;
    const QuarnLine::quarnLine_t line = p.toQuarnLine();
    // Columns are 1-based, as in the line layout: column 14 with width 16 checks line.line[13]
    // through line.line[28].
    const auto columnBlank = [&line](int first, int width) {
        for (int c = first; c < first + width; ++c)
            if (line.line[c - 1] != L' ')
                return false;
        return true;
    };
    // A blank field stays NULL whatever the model returns for it; only a written, finite value is
    // stored, as the text decimalText gives.
    const auto decimal = [&](int first, int width, double value) {
        if (columnBlank(first, width))
            insert.null();
        else if (!std::isfinite(value))
            updateFailed("adding a GPS position"); // the check of the file refuses such a line
        else
            insert.text(decimalText(value));
    };
    decimal(14, 16, p.getLatitude());
    decimal(30, 16, p.getLongitude());
    decimal(46, 8, p.getAltitude());
    decimal(54, 8, p.getAccuracy());
    // A date past 2038, which the line model does not write again, is set all the same.
    if (columnBlank(62, 8) && p.getUpdateDate() <= INT32_MAX)
        insert.null();
    else
        insert.integer(p.getUpdateDate());
    insert.textOrNull(columnBlank(70, 2) ? std::wstring() : p.getScoreType());
    insert.textOrNull(columnBlank(72, 8) ? std::wstring() : p.getScoreValue());
}

} // namespace

// Linear search that returns the id of the first entry with that serial.
long long PositionLines::positionOf(const Positions& positions, const std::wstring& serial) {
    for (const auto& [owner, id] : positions)
        if (owner == serial)
            return id;
    return -1;
}

// Gives ids one empty Positions per meter first, so a meter without position lines still has its
// entry.
void PositionLines::load(const std::vector<MeterLines>& meters, std::vector<Positions>& ids, LoadReport& report) {
    ids.assign(meters.size(), Positions());
    std::vector<std::pair<std::size_t, std::wstring>> owners;
    for (std::size_t i = 0; i < meters.size(); ++i) {
        const std::vector<ExtendedDataQuarnModel>& positions = meters[i].positions;
        // A meter holds one position: of the lines that name it, the last one wins.
        for (std::size_t p = 0; p < positions.size(); ++p) {
            const std::wstring& serial = positions[p].getMeterSerialNumber();
            bool later = false;
            // A serial that a later line also names is skipped and reported, so of lines for A, B,
            // A only B and the second A are bound.
            for (std::size_t q = p + 1; q < positions.size(); ++q)
                later = later || positions[q].getMeterSerialNumber() == serial;
            if (later) {
                report.drop("GPS lines beyond the last one of a meter");
                continue;
            }
            bindPosition(m_positions, positions[p]);
            owners.emplace_back(i, serial);
        }
    }
    // When nothing was bound, insertRows is not called and every entry of ids stays empty.
    if (owners.empty())
        return;
    // The k-th bound row is given id first + k: with first 40 and three owners, ids 40, 41 and 42
    // go to them in bind order.
    const long long first = insertRows(m_positions, "adding a GPS position");
    for (std::size_t k = 0; k < owners.size(); ++k)
        ids[owners[k].first].emplace_back(owners[k].second, first + static_cast<long long>(k));
}

namespace {

// A position as a Warn line names it, from the columns of m_positionOf.
std::string describePosition(sqlite3_stmt* row) {
    // Columns 0 to 3 are the four coordinates, 4 the date, 5 the score type and 6 the score, in
    // the select order of m_positionOf.
    static const char* const names[] = {"latitude", "longitude", "altitude", "accuracy"};
    std::string text;
    for (int c = 0; c < 4; ++c)
        text += std::string(c == 0 ? "" : ", ") + names[c] + " " +
                (isNull(row, c) ? std::string("none") : quoted(sql::columnText(row, c)));
    text += ", date " + (isNull(row, 4) ? std::string("none") : timeText(sql::columnInteger(row, 4, 0)));
    text += ", score type " + (isNull(row, 5) ? std::string("none") : quoted(sql::columnText(row, 5)));
    return text + ", score " + (isNull(row, 6) ? std::string("none") : quoted(sql::columnText(row, 6)));
}

} // namespace

void PositionLines::unload(const UnloadMeter& meter, UnloadOutput& out) {
    // The meter's own position comes first; the collect point's is used only when the meter has
    // none, and nothing is written when both are 0 or below.
    const long long position = meter.positionId > 0 ? meter.positionId : meter.placePositionId;
    if (position <= 0)
        return;
    const std::string what = "the GPS position of meter " + shownSerial(meter.serial);
    // When both exist and differ, the collect point's row is only described in a warning, never
    // written.
    if (meter.positionId > 0 && meter.placePositionId > 0 && meter.placePositionId != meter.positionId)
        out.check(m_positionOf.integer(1, meter.placePositionId).rows([&](sqlite3_stmt* row) {
            out.warn("the position recorded on the collect point of meter " + shownSerial(meter.serial) + " (" +
                     describePosition(row) + ") is not written: its line carries the meter's own position.");
        }),
                  "GPS positions");
    UnloadLine<ExtendedDataQuarnModel> data(out, what);
    bool found = false;
    out.check(m_positionOf.integer(1, position).rows([&](sqlite3_stmt* row) {
        found = true;
        data.text(2, meter.serial);
        // A coordinate is a text: one that is not a plain number is named, not read as 0.
        static const struct {
            const char* name;
            int column;
        } decimals[] = {{"latitude", 14}, {"longitude", 30}, {"altitude", 46}, {"accuracy", 54}};
        for (int c = 0; c < 4; ++c) {
            if (isNull(row, c))
                continue;
            const std::wstring text = sql::columnText(row, c);
            // A stored text that is not a plain decimal gets a warning and its columns stay blank
            // instead of being written as a number.
            if (!FieldRules::isPlainDecimal(text)) {
                out.warnValue(what, decimals[c].name, quoted(text), "is not a number: left blank");
                continue;
            }
            data.decimal(decimals[c].column, sql::columnReal(row, c, 0.0));
        }
        // NULL fields leave their columns untouched, matching the NULLs that bindPosition stores
        // for blank ones.
        if (!isNull(row, 4))
            data.date(62, sql::columnInteger(row, 4, 0));
        if (!isNull(row, 5))
            data.text(70, sql::columnText(row, 5));
        if (!isNull(row, 6))
            data.text(72, sql::columnText(row, 6));
    }),
              "GPS positions");
    // found stays false when no row has the id, and then no line is put.
    if (found)
        out.put(data);
}

} // namespace engine
