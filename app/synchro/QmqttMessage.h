/*
 * A plain value type: each field is stored and returned as given, with no check, and the client
 * takes it in publish() and hands it out through received().
 */
#pragma once

#include <QByteArray>
#include <QMetaType>
#include <QString>

namespace QMQTT {

// One MQTT application message, as published or as received.
class Message {
public:
    // Identifier 0, empty topic and payload, QoS 0, neither flag set.
    Message() = default;
    Message(quint16 id, const QString& topic, const QByteArray& payload, quint8 qos = 0, bool retain = false,
            bool dup = false);

    quint16 id() const { return m_id; }
    void setId(quint16 id) { m_id = id; }
    QString topic() const { return m_topic; }
    void setTopic(const QString& topic) { m_topic = topic; }
    QByteArray payload() const { return m_payload; }
    void setPayload(const QByteArray& payload) { m_payload = payload; }
    quint8 qos() const { return m_qos; }
    void setQos(quint8 qos) { m_qos = qos; }
    bool retain() const { return m_retain; }
    void setRetain(bool retain) { m_retain = retain; }
    bool dup() const { return m_dup; }
    void setDup(bool dup) { m_dup = dup; }

    bool operator==(const Message& other) const;

private:
    quint16 m_id = 0;
    QString m_topic;
    QByteArray m_payload;
    quint8 m_qos = 0;
    bool m_retain = false;
    bool m_dup = false;
};

} // namespace QMQTT

// Lets QVariant and the meta-type system carry a message, as a signal argument such as
// received()'s.
Q_DECLARE_METATYPE(QMQTT::Message)
