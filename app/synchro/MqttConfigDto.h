#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

// The "MQTT" part of the synchro configuration: the broker's URL and login.
// The password is a secret: nothing logs it.
class MqttConfigDto {
public:
    MqttConfigDto() = default;
    explicit MqttConfigDto(const QJsonObject& object);

    QString url() const { return m_url; }
    QString login() const { return m_login; }
    QByteArray password() const { return m_password; }

private:
    QString m_url;
    QString m_login;
    QByteArray m_password;
};
