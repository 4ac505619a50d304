/*
 * Two constructors: an empty entry with a parent, or a filled entry without one.
 */
#include "MessageOptions.h"

MessageOptions::MessageOptions(QObject* parent) : QObject(parent) {}

MessageOptions::MessageOptions(const QString& title, const QString& description, int icon)
    : QObject(nullptr), m_title(title), m_description(description), m_icon(icon) {}
