#pragma once

#include <QSize>
#include <QtTest>

// The small screens every window must fit, as the free area a window is fitted
// to, in the screen's own pixels: a column "available" and one row per screen.
inline void addSmallScreenRows() {
    QTest::addColumn<QSize>("available");
    QTest::newRow("1366x768 at 1.25") << QSize(1093, 614);
    QTest::newRow("1920x1080 at 2") << QSize(960, 540);
}
