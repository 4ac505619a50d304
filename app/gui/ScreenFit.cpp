/*
 * Computes window sizes that fit a screen's free area and applies them as fixed sizes. available()
 * prefers a size given to useAvailableSize, then the window's screen, then the primary screen.
 * fitted caps the width at the free width and the height at the free height less kDecorationRoom.
 * scrollingBody wraps a page body so that it scrolls within that capped height.
 */
#include "ScreenFit.h"

#include <QGuiApplication>
#include <QLayout>
#include <QScreen>
#include <QScrollArea>
#include <QWidget>

#include <algorithm>

// Invalid by default, so the screens are asked until useAvailableSize stores a valid size.
QSize ScreenFit::s_available;

QSize ScreenFit::fitted(const QSize& wanted, const QSize& available) {
    // When no screen size is known, the wanted size stands unchanged.
    if (!available.isValid())
        return wanted;
    // Example: wanted 800 x 700 on a 960 x 540 area gives min(800, 960) by min(700, 476), that is
    // 800 x 476. The max keeps a tiny screen from giving a negative height.
    return {std::min(wanted.width(), available.width()),
            std::min(wanted.height(), std::max(0, available.height() - kDecorationRoom))};
}

QSize ScreenFit::available(const QWidget* window) {
    if (s_available.isValid())
        return s_available;
    QScreen* screen = window ? window->screen() : nullptr;
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry().size() : QSize();
}

void ScreenFit::fixSize(QWidget* window, const QSize& wanted) {
    window->setFixedSize(fitted(wanted, available(window)));
}

void ScreenFit::fixHeight(QWidget* window, int wanted) {
    // The current width only fills the size passed to fitted; just the fitted height is applied.
    window->setFixedHeight(fitted({window->width(), wanted}, available(window)).height());
}

void ScreenFit::useAvailableSize(const QSize& size) {
    s_available = size;
}

QScrollArea* ScreenFit::scrollingBody(QLayout* body) {
    auto* content = new QWidget();
    content->setObjectName(QStringLiteral("pageBody"));
    content->setStyleSheet(QStringLiteral("#pageBody{background: white}"));
    content->setLayout(body);
    auto* area = new QScrollArea();
    area->setObjectName(QStringLiteral("pageScroll"));
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    // The area takes whatever height the footer leaves, rather than sharing the
    // shortage with the footer as a box layout would.
    area->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Ignored);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The area itself takes no focus: Tab goes from the page's widgets to its buttons.
    area->setFocusPolicy(Qt::NoFocus);
    area->setStyleSheet(QStringLiteral("QScrollArea{background: white}"));
    area->setWidget(content);
    return area;
}
