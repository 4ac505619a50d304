#pragma once

#include "Record.h"

#include <QList>
#include <QWidget>

class QComboBox;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;
class Style;

// The first page of the tools window: the handhelds found by the last search,
// a new search on demand, and the choice of one of them.
class HomePage : public QWidget {
    Q_OBJECT
public:
    HomePage(Style* style, QWidget* parent = nullptr);

    QComboBox* deviceList() const { return m_deviceList; }
    QPushButton* refreshButton() const { return m_refreshButton; }
    QPushButton* nextButton() const { return m_nextButton; }
    QLabel* animationLabel() const { return m_animationLabel; }
    QList<Record> records() const { return m_records; }

public slots:
    void fillListDevices(QList<Record> records);

signals:
    void askListDevices();
    void goToPassword(const Record& record);

private:
    void startSearch();
    void chooseDevice();

    QVBoxLayout* m_mainLayout;
    QVBoxLayout* m_contentLayout;
    QLabel* m_logo;
    QLabel* m_title;
    QHBoxLayout* m_rowLayout;
    QComboBox* m_deviceList;
    QPushButton* m_refreshButton;
    QLabel* m_animationLabel;
    QPushButton* m_nextButton;
    Style* m_style;
    // Entry i of the list shows record i: two handhelds shown alike stay apart.
    QList<Record> m_records;
};
