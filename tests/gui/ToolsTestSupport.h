#pragma once

// Shared by the tools tests: a program folder of their own, and waits on a
// controller's workers.

#include "ProgramFolderFixture.h"
#include "TessalineProcessor.h"
#include "ToolsController.h"

#include <LogInitializer.h>

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include <string>

// Every worker of the controller has ended and been released.
#define TOOLS_WAIT_FOR_ACTIONS(controller, timeoutMs)                                                                  \
    do {                                                                                                               \
        QTRY_VERIFY_WITH_TIMEOUT((controller).runningActions() == 0, timeoutMs);                                       \
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);                                           \
    } while (false)
