/*
 * Holds one round's name, code and selected flag, plus an interactive flag that starts as the
 * opposite of alreadyLoaded; only the selected and interactive setters emit a signal, and only on
 * a real change.
 */
#include "RoundItem.h"

RoundItem::RoundItem(const QString& name, const QString& code, bool alreadyLoaded)
    : QObject(nullptr), m_nameRound(name), m_interactive(!alreadyLoaded), m_idRound(code) {}

void RoundItem::setNameRound(const QString& name) {
    if (name != m_nameRound)
        m_nameRound = name;
}

void RoundItem::setInteractive(bool interactive) {
    if (interactive == m_interactive)
        return;
    m_interactive = interactive;
    emit loadedChanged();
}

void RoundItem::setIdRound(const QString& code) {
    if (code != m_idRound)
        m_idRound = code;
}

void RoundItem::setSelected(bool selected) {
    if (selected == m_selected)
        return;
    m_selected = selected;
    emit selectedChanged();
}
