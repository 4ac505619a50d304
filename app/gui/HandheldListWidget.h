#pragma once

#include <QComboBox>
#include <QString>

// The drop-down list of handhelds: a handheld's number too long for the closed
// list is shown whole but for its middle, as the open list shows it. Remote
// handhelds' numbers share a long beginning and differ at their end, which
// cutting the text on the right would hide.
class HandheldListWidget : public QComboBox {
    Q_OBJECT
public:
    explicit HandheldListWidget(QWidget* parent = nullptr);

    // The current entry's text as the closed list shows it.
    QString shownText() const;

protected:
    void paintEvent(QPaintEvent* event) override;
};
