// Shows the updater's window in its three states (searching, downloading,
// failed, also with a long failure text) and writes a screenshot of each:
// scripts/screenshots runs it under Xvfb so that people can look at the window
// as the updater draws it.
//
//   ts_updater_preview <output folder>

#include "ProgressDisplay.h"
#include "SelfUpdateController.h"

#include <QApplication>
#include <QDir>
#include <QScreen>
#include <QTest>

#include <cstdio>
#include <functional>

namespace {
bool shoot(const QString& path, const std::function<void(ProgressDisplay&)>& prepare) {
    ProgressDisplay window;
    window.show();
    if (!QTest::qWaitForWindowExposed(&window, 5000))
        return false;
    prepare(window);
    // Let the layout settle and the animation show a frame.
    QTest::qWait(300);
    const QPixmap shot = window.screen()->grabWindow(window.winId());
    const QPixmap picture = shot.isNull() || shot.width() < 10 ? window.grab() : shot;
    return picture.save(path, "PNG");
}
} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: ts_updater_preview <output folder>\n");
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    bool ok = shoot(out.filePath("updater-search.png"), [](ProgressDisplay&) {});
    ok = shoot(out.filePath("updater-progress.png"),
               [](ProgressDisplay& window) {
                   window.showProgress();
                   window.displayProgress(4200, 10000);
               }) &&
         ok;
    ok = shoot(out.filePath("updater-failed.png"),
               [](ProgressDisplay& window) {
                   window.changeWindowText(QString::fromUtf8(SelfUpdateController::kContactFailedText));
               }) &&
         ok;
    // A failure that names a setting and a path: longer than the window is wide.
    ok = shoot(out.filePath("updater-failed-setting.png"),
               [](ProgressDisplay& window) {
                   window.changeWindowText(
                       QString::fromUtf8(SelfUpdateController::kSettingsProblemText)
                           .arg("deployment setting \"maker/self_update_url\" is missing (no deployment settings "
                                "(neither /home/office/Tessaline/deployment.ini nor an embedded file))"));
               }) &&
         ok;
    return ok ? 0 : 1;
}
