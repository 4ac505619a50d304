/*
 * Reads and writes the {"type", "content"} envelope through JsonFields helpers, so missing or
 * mistyped keys read as empty values.
 */
#include "SimpleCommand.h"

#include "JsonFields.h"

namespace {
const QString kType = QStringLiteral("type");
const QString kContent = QStringLiteral("content");
} // namespace

SimpleCommand::SimpleCommand(const QString& type) : m_type(type) {}

SimpleCommand::SimpleCommand(const QString& type, const QJsonObject& content) : m_type(type), m_content(content) {}

void SimpleCommand::read(const QJsonObject& object) {
    m_type = JsonFields::text(object, kType);
    m_content = JsonFields::object(object, kContent);
}

void SimpleCommand::read(const QByteArray& text) {
    // Text that does not parse gives a null document, whose object() is empty, so the envelope
    // reads empty.
    read(QJsonDocument::fromJson(text).object());
}

QJsonDocument SimpleCommand::toDocument() const {
    QJsonObject object;
    object.insert(kType, m_type);
    object.insert(kContent, m_content);
    return QJsonDocument(object);
}

QByteArray SimpleCommand::toJson() const {
    return toDocument().toJson(QJsonDocument::Indented);
}
