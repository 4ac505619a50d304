/*
 * Owns and deletes its processor and starts the updater through it. When the updater does not
 * start, the report becomes updaterAlreadyRunning or updateFailed, and close always follows.
 */
#include "AboutController.h"

#include "TessalineProcessor.h"
#include "UpdaterLock.h"

AboutController::AboutController(QObject* parent) : QObject(parent), m_processor(new TessalineProcessor()) {
    connect(m_processor, &TessalineProcessor::closeForUpdate, this, [this](bool updaterStarted) {
        if (!updaterStarted && UpdaterLock::holder(TessalineProcessor::programFolder()) > 0)
            emit updaterAlreadyRunning();
        else if (!updaterStarted)
            emit updateFailed();
        emit close();
    });
}

AboutController::~AboutController() {
    delete m_processor;
}

void AboutController::checkForUpdate() {
    m_processor->launchUpdater();
}
