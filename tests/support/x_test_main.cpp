// The main of the test programs that run their windows on a real X server: the
// server and its window manager start before the application, which then runs
// on them (XSession.h); the test classes register with TS_TEST as elsewhere,
// and TS_TEST_CLASS=Name runs only that class.

#include "TestRegistry.h"
#include "XSession.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdlib>
#include <memory>

#include <sys/stat.h>

int main(int argc, char* argv[]) {
    QTemporaryDir temporary;
    if (temporary.isValid() && ::chmod(QFile::encodeName(temporary.path()).constData(), 01777) == 0)
        qputenv("TMPDIR", QFile::encodeName(temporary.path()));
    support::XSession session;
    support::XSession::setCurrent(&session);
    if (session.isUp()) {
        qputenv("DISPLAY", session.display());
        qputenv("QT_QPA_PLATFORM", "xcb");
    } else {
        // The tests say why they do not run (X_SESSION_REQUIRED).
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    // Qt's own dialogs and style, whatever desktop the tests were started from.
    qunsetenv("QT_QPA_PLATFORMTHEME");
    qunsetenv("XDG_CURRENT_DESKTOP");
    qunsetenv("DESKTOP_SESSION");
    int failures = 0;
    {
        QApplication app(argc, argv);
        const QByteArray only = qgetenv("TS_TEST_CLASS");
        for (const auto& entry : ts_test::registry()) {
            if (!only.isEmpty() && only != entry.first)
                continue;
            std::unique_ptr<QObject> test(entry.second());
            failures += QTest::qExec(test.get(), argc, argv);
        }
    }
    support::XSession::setCurrent(nullptr);
    return failures == 0 ? 0 : 1;
}
