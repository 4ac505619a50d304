#include "RoundHeaderLines.h"

#include "EngineText.h"
#include "LoadWrites.h"
#include "ModuleQuarnException.h"
#include "QuarnAccessors.h"

#include <StrConv.h>
#include <StringUtils.h>

namespace engine {

namespace sql = engine_sql;

namespace {

QF::QuarnType quarnType(const std::wstring& code) {
    QF::QuarnType type = QF::QuarnType::NotSet;
    if (code.size() == 1)
        StrConv::toQuarnType(code.c_str(), type);
    return type;
}

void insertAreasOf(sql::Statement& insert, long long roundId, const RoundQuarnModel& header,
                   const accessors::InformationArea* areas) {
    for (int i = 0; i < RoundQuarnModel::AREA_COUNT; ++i) {
        const accessors::InformationArea& a = areas[i];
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

bool readAreasOf(sql::Statement& select, long long roundId, RoundQuarnModel& header,
                 const accessors::InformationArea* areas) {
    return select.integer(1, roundId).rows([&](sqlite3_stmt* area) {
        const long long number = sql::columnInteger(area, 0, 0);
        if (number < 1 || number > RoundQuarnModel::AREA_COUNT)
            return;
        const accessors::InformationArea& a = areas[number - 1];
        (header.*a.setLabel)(sql::columnText(area, 1));
        (header.*a.setPosition)(static_cast<int>(sql::columnInteger(area, 2, -1)));
        (header.*a.setLength)(static_cast<int>(sql::columnInteger(area, 3, -1)));
        (header.*a.setType)(quarnType(sql::columnText(area, 4)));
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
    m_round.integer(7, reserved.empty() ? -1 : lookUps.userId(reserved));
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
    RoundQuarnModel header;
    bool found = false;
    out.check(m_header.integer(1, roundId).rows([&](sqlite3_stmt* row) {
        found = true;
        header.setCode(sql::columnText(row, 0));
        header.setName(sql::columnText(row, 1));
        header.setDefaultMeterWheels(static_cast<int>(sql::columnInteger(row, 2, -1)));
        header.setMessage(sql::columnText(row, 3));
        header.setRoundImportDate(static_cast<long>(sql::columnInteger(row, 4, 0)));
        header.setReservedUserCode(sql::columnText(row, 5));
    }),
              "header");
    if (!found)
        return false;
    readAreas(roundId, header, out);
    out.put(header, "the round's header");
    return true;
}

void RoundHeaderLines::readAreas(long long roundId, RoundQuarnModel& header, UnloadOutput& out) {
    out.check(readAreasOf(m_meterAreas, roundId, header, accessors::meterAreas), "information areas");
    out.check(readAreasOf(m_subscriberAreas, roundId, header, accessors::subscriberAreas), "information areas");
}

} // namespace engine
