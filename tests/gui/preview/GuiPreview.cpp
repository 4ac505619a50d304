// Shows the pages of the graphic mode with sample content, one window at a time,
// and writes a screenshot of each: scripts/screenshots runs it under Xvfb so that
// people can look at the pages with their fonts and artwork.
//
//   ts_gui_preview <output folder>

#include "Record.h"
#include "GraphicWidget.h"
#include "GuiResources.h"
#include "SynchroSelectiveWidget.h"

#include <QApplication>
#include <QDir>
#include <QMainWindow>
#include <QScreen>
#include <QStyle>
#include <QTest>

#include <cstdio>
#include <functional>

namespace {

Record record(const QString& serial, int mode, const QString& status) {
    Record r;
    r.serial = serial;
    r.mode = mode;
    r.status = status;
    return r;
}

bool shoot(const QString& path, int height, const std::function<QWidget*()>& makePage) {
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Tessaline"));
    window.setStyleSheet(QStringLiteral("QMainWindow{background: white}"));
    window.setMaximumWidth(300);
    window.setCentralWidget(makePage());
    if (height > 0)
        window.setFixedHeight(height);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window, 5000))
        return false;
    // Let the layouts settle and the animation show a frame.
    QTest::qWait(300);
    const QPixmap shot = window.screen()->grabWindow(window.winId());
    const QPixmap picture = shot.isNull() || shot.width() < 10 ? window.grab() : shot;
    return picture.save(path, "PNG");
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setPalette(QApplication::style()->standardPalette());
    GuiResources::initialize();
    if (argc != 2) {
        std::fprintf(stderr, "usage: ts_gui_preview <output folder>\n");
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    QDir().mkpath(out.path());

    const QList<Record> local{record("R58M11112222", Wired, "online"), record("192.168.1.20", Wifi, "online")};
    const QList<Record> remote{record("SYN-4F2A0001", Cellular, "online"), record("SYN-4F2A0002", Cellular, "online"),
                               record("SYN-4F2A0003", Cellular, "offline"),
                               record("SYN-4F2A0004", Cellular, "batterylow")};

    bool ok = shoot(out.filePath("progress.png"), 0, [] {
        auto* page = new GraphicWidget();
        for (const char* action :
             {"Initialisation", "Détection des appareils", "2 appareil(s) connecté(s)", "Traitement en cours"})
            page->displayAction(QString::fromUtf8(action), QString());
        page->displayAction(QString::fromUtf8("Chargement de la tournée"), QStringLiteral("R042"));
        page->displayPercent(66);
        return page;
    });
    ok = shoot(out.filePath("selection.png"), 500,
               [&] {
                   auto* page = new SynchroSelectiveWidget();
                   page->recupRecordsList(local, remote);
                   return page;
               }) &&
         ok;
    ok = shoot(out.filePath("selection-status.png"), 500,
               [&] {
                   auto* page = new SynchroSelectiveWidget();
                   page->recupRecordsList(local, remote);
                   page->getDevicesChecked();
                   page->displayRecordList(local, {remote[0], record("SYN-4F2A0002", Cellular, "locked")});
                   return page;
               }) &&
         ok;
    for (const QString& name : out.entryList({"*.png"}))
        std::printf("%s\n", qPrintable(out.filePath(name)));
    return ok ? 0 : 1;
}
