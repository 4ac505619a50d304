#include "TestRegistry.h"

#ifdef TS_TEST_GUI
#include <QApplication>
using TestApplication = QApplication;
#else
#include <QCoreApplication>
using TestApplication = QCoreApplication;
#endif

#include <QTemporaryDir>
#include <QtTest>

#include <cstdlib>
#include <memory>

#include <sys/stat.h>

int main(int argc, char* argv[]) {
    // Each test process gets a temporary folder of its own, open to every account as
    // the machine's is: what one test's runs leave there (a staging folder of a killed
    // run, a handheld's lock) is never met, removed or logged by another test running
    // beside it. Runs a test starts inherit it.
    QTemporaryDir temporary;
    if (temporary.isValid() && ::chmod(QFile::encodeName(temporary.path()).constData(), 01777) == 0)
        qputenv("TMPDIR", QFile::encodeName(temporary.path()));
    TestApplication app(argc, argv);
    const QByteArray only = qgetenv("TS_TEST_CLASS");
    int failures = 0;
    for (const auto& entry : ts_test::registry()) {
        if (!only.isEmpty() && only != entry.first)
            continue;
        std::unique_ptr<QObject> test(entry.second());
        failures += QTest::qExec(test.get(), argc, argv);
    }
    return failures == 0 ? 0 : 1;
}
