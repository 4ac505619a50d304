#pragma once

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSignalSpy>
#include <QString>

#include <ProgramNames.h>

namespace support {

// The library folder of the program folder `folder`, where the program and the
// updater load our shared libraries from.
inline QString libraryFolderOf(const QString& folder) {
    return folder + "/" + QLatin1String(ProgramNames::kLibraryFolder);
}

// Copies our shared libraries from the build's program folder into the library
// folder of `folder` (made when missing, replacing older copies); empty when
// done, else the file that failed.
inline QString copyLibrariesInto(const QString& folder) {
    const QDir libraries(libraryFolderOf(QStringLiteral(TS_BIN_DIR)));
    const QDir dir(libraryFolderOf(folder));
    if (!QDir().mkpath(dir.path()))
        return "cannot make " + dir.path();
    for (const QString& name : libraries.entryList({"*.so", "*.so.*"}, QDir::Files)) {
        QFile::remove(dir.filePath(name));
        if (!QFile::copy(libraries.filePath(name), dir.filePath(name)))
            return "cannot copy " + name;
    }
    return QString();
}

// Copies the program and its libraries from the build's program folder into
// `folder` (replacing older copies); empty when done, else the file that failed.
inline QString copyProgramInto(const QString& folder) {
    const QString program = QLatin1String(ProgramNames::kProgram);
    QFile::remove(folder + "/" + program);
    if (!QFile::copy(QStringLiteral(TS_BIN_DIR "/") + program, folder + "/" + program))
        return "cannot copy " + program;
    return copyLibrariesInto(folder);
}

// Makes `program` run as a session of its own would, in `session`: without a
// display (offscreen), that folder its home, its temporary folder and its
// working folder.
inline void runInSession(QProcess& program, const QString& session) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("HOME", session);
    env.insert("TMPDIR", session);
    program.setProcessEnvironment(env);
    program.setWorkingDirectory(session);
}

// Runs the program copied into `folder` on its "script.txt", writing "status.txt",
// offscreen, while this thread's event loop serves the simulators. Empty when the
// program ended with code 0 within `timeoutMs`, else what went wrong.
inline QString runProgramIn(const QString& folder, int timeoutMs) {
    const QDir dir(folder);
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    program.setProcessEnvironment(env);
    program.setWorkingDirectory(QDir::tempPath());
    QSignalSpy ended(&program, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished));
    program.start(dir.filePath("tessaline"),
                  {"--script=" + dir.filePath("script.txt"), "--log-path=" + dir.filePath("status.txt")});
    if (!ended.wait(timeoutMs)) {
        program.kill();
        program.waitForFinished();
        return "the program did not end";
    }
    if (program.exitStatus() != QProcess::NormalExit || program.exitCode() != 0)
        return QString("the program ended with exit code %1").arg(program.exitCode());
    return QString();
}

// Waits up to `timeoutMs` for a started program to end, while this thread's event
// loop serves the simulators; a program that does not end is killed. Empty when it
// ended on its own, else what went wrong.
inline QString waitForEnd(QProcess* program, int timeoutMs) {
    qRegisterMetaType<QProcess::ExitStatus>("QProcess::ExitStatus");
    if (program->state() != QProcess::NotRunning) {
        QSignalSpy ended(program, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished));
        if (!ended.wait(timeoutMs)) {
            program->kill();
            program->waitForFinished();
            return QStringLiteral("the program did not end");
        }
    }
    return program->exitStatus() == QProcess::NormalExit ? QString() : QStringLiteral("the program crashed");
}

} // namespace support
