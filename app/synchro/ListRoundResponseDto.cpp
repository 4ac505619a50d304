/*
 * Decodes a LISTROUNDRESPONSE into the answering device's id and one RoundDataDto per rounds
 * element.
 */
#include "ListRoundResponseDto.h"

#include "JsonFields.h"

ListRoundResponseDto::ListRoundResponseDto(const SimpleCommand& command)
    : SimpleCommand(command.type(), command.content()), m_deviceId(JsonFields::text(m_content, "deviceId")) {
    const QJsonArray rounds = JsonFields::array(m_content, "rounds");
    for (const QJsonValue& element : rounds) {
        // An element that is not an object still takes its place, empty.
        const QJsonObject round = element.toObject();
        // update stays an integer here; listLine later treats 0 or less as a round without a date.
        m_rounds.append(RoundDataDto(JsonFields::text(round, "roundCode"), JsonFields::text(round, "roundName"),
                                     JsonFields::integer(round, "update")));
    }
}
