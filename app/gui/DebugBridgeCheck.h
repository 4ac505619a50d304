#pragma once

#include <QCoreApplication>
#include <QString>

// The program folder's debug bridge as the windows find it (ProgramPresence):
// missing (no name at all at its path), refused by the start check every start
// of the bridge goes through (StartableProgram), or startable. A refusal is not
// the handheld's doing: the windows show the check's own text, which names the
// file or the link, who may mend it and how.
class DebugBridgeCheck {
    Q_DECLARE_TR_FUNCTIONS(DebugBridgeCheck)

public:
    enum State { Missing, Refused, Startable };

    // The bridge of `programFolder` as it stands now.
    static DebugBridgeCheck of(const QString& programFolder);

    State state() const { return m_state; }
    // Why the bridge is never started, in the check's words; empty unless refused.
    QString refusal() const { return m_refusal; }

    // The title and the text of the message that tells a refusal.
    static QString refusedTitle();
    static QString refusedMessage(const QString& refusal);

private:
    State m_state = Missing;
    QString m_refusal;
};
