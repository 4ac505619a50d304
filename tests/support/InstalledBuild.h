#pragma once

// A program folder written by `cmake --install` of this build, as scripts/install
// writes one (it also strips the binaries): for the whole-program tests that need
// the installed layout, the names the installer makes and its refusals. The test
// target defines TS_CMAKE_COMMAND and TS_BUILD_DIR.

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace support {

struct Installed {
    bool ok = false;
    // What the install printed, its refusals included.
    QByteArray said;
};

// `launcher` starts the install under another account (OtherAccount::launcher()).
inline Installed installBuildInto(const QString& folder, bool strip = false, int limitMs = 120000,
                                  const QStringList& launcher = {}) {
    // The install ends by writing its list of files into the build folder, root's
    // here: an install under another account may write that one file.
    if (!launcher.isEmpty()) {
        const QString manifest = QStringLiteral(TS_BUILD_DIR "/install_manifest.txt");
        QFile list(manifest);
        if (list.open(QIODevice::Append))
            list.close();
        QFile::setPermissions(manifest, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::WriteGroup |
                                            QFile::ReadOther | QFile::WriteOther);
    }
    QStringList arguments{"--install", QStringLiteral(TS_BUILD_DIR), "--prefix", folder};
    if (strip)
        arguments << "--strip";
    QProcess install;
    install.setProcessChannelMode(QProcess::MergedChannels);
    const QStringList command = launcher + QStringList{QStringLiteral(TS_CMAKE_COMMAND)} + arguments;
    install.start(command.first(), command.mid(1));
    Installed outcome;
    if (!install.waitForFinished(limitMs)) {
        install.kill();
        install.waitForFinished();
        outcome.said = "the install did not end within " + QByteArray::number(limitMs) + " ms\n";
    }
    outcome.said += install.readAll();
    outcome.ok = install.exitStatus() == QProcess::NormalExit && install.exitCode() == 0;
    return outcome;
}

} // namespace support
