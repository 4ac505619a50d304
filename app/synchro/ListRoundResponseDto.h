#pragma once

#include "RoundDataDto.h"
#include "SimpleCommand.h"

#include <QList>

// The rounds a remote handheld holds ("LISTROUNDRESPONSE"), in the hub's order.
class ListRoundResponseDto : public SimpleCommand {
public:
    explicit ListRoundResponseDto(const SimpleCommand& command);

    QString deviceId() const { return m_deviceId; }
    QList<RoundDataDto> listRounds() const { return m_rounds; }

private:
    QString m_deviceId;
    QList<RoundDataDto> m_rounds;
};
