#pragma once

#include <QObject>
#include <QString>

// One round offered on the tools page: from a round file or from the handheld's
// own list. A round already on the handheld can no longer be chosen.
class RoundItem : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString nameRound READ nameRound WRITE setNameRound)
    Q_PROPERTY(bool interactive READ interactive WRITE setInteractive NOTIFY loadedChanged)
    Q_PROPERTY(QString idRound READ idRound WRITE setIdRound)
    Q_PROPERTY(bool selected READ selected WRITE setSelected NOTIFY selectedChanged)

public:
    RoundItem(const QString& name, const QString& code, bool alreadyLoaded);

    QString nameRound() const { return m_nameRound; }
    bool interactive() const { return m_interactive; }
    QString idRound() const { return m_idRound; }
    bool selected() const { return m_selected; }

    void setNameRound(const QString& name);
    void setInteractive(bool interactive);
    void setIdRound(const QString& code);
    void setSelected(bool selected);

    QString getName() const { return m_nameRound; }
    bool isSelected() const { return m_selected; }
    bool isAlreadyLoaded() const { return !m_interactive; }

signals:
    void loadedChanged();
    void selectedChanged();

private:
    QString m_nameRound;
    bool m_interactive;
    QString m_idRound;
    bool m_selected = false;
};
