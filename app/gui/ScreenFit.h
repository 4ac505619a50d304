#pragma once

#include <QSize>

class QScrollArea;
class QLayout;
class QWidget;

// Keeps a window of fixed size whole on its screen: at a large scale factor
// (a 1920 x 1080 screen at 2 gives 960 x 540) the pages' designed heights would
// put the footer below the screen's edge. A window is made no taller than its
// screen's free height less room for a title bar and a panel; the page's body
// then scrolls while its footer stays in sight.
class ScreenFit {
public:
    // Room kept for the window's title bar and a desktop panel, in the screen's own pixels.
    static constexpr int kDecorationRoom = 64;

    // The size a window designed at `wanted` takes on a screen whose free area is `available`.
    static QSize fitted(const QSize& wanted, const QSize& available);
    // The free area of the window's screen, or the one set by useAvailableSize().
    static QSize available(const QWidget* window);
    // Fixes the window at its designed size, fitted to its screen.
    static void fixSize(QWidget* window, const QSize& wanted);
    // Fixes only the height, fitted likewise; the width stays free.
    static void fixHeight(QWidget* window, int wanted);
    // For tests and the preview: the free area every window is fitted to from now
    // on; an invalid size goes back to the screens' own.
    static void useAvailableSize(const QSize& size);

    // A frameless, white scroll area holding `body`: the part of a page above its
    // footer, to be added with a stretch so that it reaches down to the footer.
    static QScrollArea* scrollingBody(QLayout* body);

private:
    static QSize s_available;
};
