#pragma once

// Shared by the tools tests: a program folder of their own, and waits on a
// controller's workers.

#include "TessalineProcessor.h"
#include "ToolsController.h"

#include <LogInitializer.h>

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include <string>

// Each processor's set-up moves to the program folder and restarts the process
// log there; the test's own folder and log come back afterwards.
class ToolsProgramFolder {
public:
    ToolsProgramFolder() : m_previousDir(QDir::currentPath()), m_previousLog(io::log::initializer::m_logFileName) {
        TessalineProcessor::setProgramFolder(m_dir.path());
    }
    ~ToolsProgramFolder() {
        TessalineProcessor::setProgramFolder(QString());
        QDir::setCurrent(m_previousDir);
        io::log::initializer::m_logFileName = m_previousLog;
    }
    QString path() const { return m_dir.path(); }
    QString file(const QString& name) const { return m_dir.filePath(name); }

private:
    QTemporaryDir m_dir;
    QString m_previousDir;
    std::string m_previousLog;
};

// Every worker of the controller has ended and been released.
#define TOOLS_WAIT_FOR_ACTIONS(controller, timeoutMs)                                                                  \
    do {                                                                                                               \
        QTRY_VERIFY_WITH_TIMEOUT((controller).runningActions() == 0, timeoutMs);                                       \
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);                                           \
    } while (false)
