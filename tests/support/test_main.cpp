#include "TestRegistry.h"

#ifdef TS_TEST_GUI
#include <QApplication>
using TestApplication = QApplication;
#else
#include <QCoreApplication>
using TestApplication = QCoreApplication;
#endif

#include <QtTest>

#include <cstdlib>
#include <memory>

int main(int argc, char* argv[]) {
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
