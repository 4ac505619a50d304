#include "UpdaterHandOver.h"

#include "ProgramNames.h"
#include "log.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStringList>

// These lines were always the processor's, and keep its tag in the process log.
class TessalineProcessor;
using Log = io::log::writer<TessalineProcessor>;

bool UpdaterHandOver::start(const QString& folder) {
    const QString handOver = folder + "/tmp";
    Log::write(io::log::Normal, "Preparing update: Copy files to %1", handOver.toStdString());
    QDir tmp(handOver);
    if (tmp.exists())
        tmp.removeRecursively();
    QDir(folder).mkdir("tmp");

    // Qt and the other libraries the updater loads come from the system: the
    // updater itself is all the hand-over needs.
    const QStringList entries{QString::fromLatin1(ProgramNames::kUpdater)};
    bool failed = false;
    for (const QString& entry : entries) {
        const QString source = folder + "/" + entry;
        if (!QFile::exists(source)) {
            Log::write(io::log::Err, "Preparing update : %1 not found", entry.toStdString());
            failed = true;
        } else if (!QFile::copy(source, handOver + "/" + entry)) {
            Log::write(io::log::Err, "Preparing update : copy of %1 failed", entry.toStdString());
            failed = true;
        }
    }
    if (failed)
        return false;

    Log::write(io::log::Normal, "Launch update process");
    const QString updater = handOver + "/" + ProgramNames::kUpdater;
    const bool started = QProcess::startDetached(updater, {}, handOver);
    if (!started)
        Log::write(io::log::Err, "Cannot start the updater %1", updater.toStdString());
    return started;
}
