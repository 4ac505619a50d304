#pragma once

#include "CommunicationMode.h"
#include "Record.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QWidget>

class QCheckBox;
class QEvent;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QTableWidget;
class QVBoxLayout;
class Style;

// The page on which the user picks the remote handhelds that take part in a
// listing run: (1) the first discovery runs, (2) the user ticks remote handhelds
// and confirms, (3) the chosen ones' states are shown and the user goes on.
// The page only moves forward.
class SynchroSelectiveWidget : public QWidget {
    Q_OBJECT
public:
    explicit SynchroSelectiveWidget(QWidget* parent = nullptr);

    // Remote handhelds that are online first, then the local ones, then the other remote ones.
    static QList<Record> rowOrder(const QList<Record>& local, const QList<Record>& synchro);
    // The key a handheld is shown and chosen by.
    static QString keyOf(const Record& record);

public slots:
    void recupRecordsList(QList<Record> local, QList<Record> synchro);
    void addEntryDevice(Record r);
    void getDevicesChecked();
    void displayRecordList(QList<Record> local, QList<Record> synchro);
    void displayEntryDevice(Record r);
    // What the run does once the person has let it go on: the processor's action
    // texts, with their detail. Before that the page shows none of them.
    void showRunAction(QString action, QString detail);
    QString modeToString(CommunicationMode mode);
    QWidget* generateWidgetCell(QString svgFile);

signals:
    void sendCheckedDevices(QStringList keys);
    void continueCom();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Shows, under the last step, the handhelds the run goes on with and what it does.
    void startRunReport(const QStringList& keys);
    // The button a person presses next: "Continuer" once the states show, else "Valider".
    QPushButton* nextButton() const;
    QLabel* newTitle(const QString& text) const;
    QWidget* newAnimation() const;
    QString statusIcon(const QString& status) const;
    void addIconItems(QTableWidget* table, int row, int modeColumn, int statusColumn) const;

    QVBoxLayout* m_outerLayout;
    QVBoxLayout* m_contentLayout;
    QLabel* m_logo;
    QHBoxLayout* m_stepOneRow;
    QHBoxLayout* m_stepTwoRow;
    QHBoxLayout* m_stepThreeRow;
    QWidget* m_stepOneIcon;
    QLabel* m_stepOneTitle;
    QWidget* m_stepOneWaiting;
    QWidget* m_stepTwoIcon;
    QLabel* m_stepTwoTitle;
    QPushButton* m_validate;
    QTableWidget* m_selectionTable;
    QWidget* m_stepThreeIcon;
    QLabel* m_stepThreeTitle;
    QWidget* m_stepThreeWaiting = nullptr;
    QTableWidget* m_statusTable;
    QPushButton* m_continue;
    QLabel* m_noRemoteNotice;
    QLabel* m_runHandhelds;
    QLabel* m_runAction;
    Style* m_style;
    QMap<QCheckBox*, QString> m_checkBoxes;
    // Local handhelds take part whatever is ticked.
    QStringList m_localKeys;
    bool m_runGoesOn = false;

    static constexpr int kCheckColumn = 0;
    static constexpr int kSerialColumn = 1;
    static constexpr int kModeColumn = 2;
    static constexpr int kStatusColumn = 3;
};
