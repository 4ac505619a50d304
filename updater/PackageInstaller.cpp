#include "PackageInstaller.h"

#include "ProgramNames.h"

#include <JlCompress.h>
#include <quazip.h>
#include <quazipfileinfo.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <utility>

const char* const PackageInstaller::kExtractFolder = "update";
const char* const PackageInstaller::kPreviousFolder = "previous";

namespace {
const QFileDevice::Permissions kRunBits =
    QFileDevice::ExeOwner | QFileDevice::ExeUser | QFileDevice::ExeGroup | QFileDevice::ExeOther;

bool isFolderEntry(const QString& name) {
    return name.endsWith('/');
}
} // namespace

PackageInstaller::PackageInstaller(QString workFolder, QString programFolder)
    : m_workFolder(std::move(workFolder)), m_programFolder(std::move(programFolder)) {}

QString PackageInstaller::nameProblem(const QString& name) {
    if (name.isEmpty())
        return QStringLiteral("an entry has no name");
    if (name.contains('\\'))
        return QStringLiteral("entry \"%1\" holds a backslash").arg(name);
    if (name.startsWith('/'))
        return QStringLiteral("entry \"%1\" is an absolute path").arg(name);
    static const QRegularExpression drive(QStringLiteral("^[A-Za-z]:"));
    if (drive.match(name).hasMatch())
        return QStringLiteral("entry \"%1\" names a drive").arg(name);
    QStringList parts = name.split('/');
    if (isFolderEntry(name))
        parts.removeLast();
    for (const QString& part : parts) {
        if (part == QLatin1String(".."))
            return QStringLiteral("entry \"%1\" climbs out of its folder").arg(name);
        if (part.isEmpty())
            return QStringLiteral("entry \"%1\" holds an empty path part").arg(name);
    }
    return QString();
}

bool PackageInstaller::resolvesInside(const QString& name) const {
    const QString root = QFileInfo(m_programFolder).canonicalFilePath();
    if (root.isEmpty())
        return false;
    // The folder that will hold the target decides, through whatever links already
    // lie on the way; a link in a file's own place is replaced, not followed.
    const QString target = QDir::cleanPath(m_programFolder + "/" + name);
    QString path = isFolderEntry(name) ? target : QFileInfo(target).path();
    while (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink())
        path = QFileInfo(path).path();
    // A dangling link resolves to nothing, and is refused with the rest.
    const QString resolved = QFileInfo(path).canonicalFilePath();
    return !resolved.isEmpty() && (resolved == root || resolved.startsWith(root + "/"));
}

bool PackageInstaller::listEntries(const QString& packagePath, QStringList* entries, QString* error) const {
    QuaZip zip(packagePath);
    if (!zip.open(QuaZip::mdUnzip)) {
        *error = QStringLiteral("the package is not a readable zip archive (error %1)").arg(zip.getZipError());
        return false;
    }
    const QList<QuaZipFileInfo64> infos = zip.getFileInfoList64();
    const int zipError = zip.getZipError();
    zip.close();
    if (zipError != UNZ_OK) {
        *error = QStringLiteral("the package's list of entries cannot be read (error %1)").arg(zipError);
        return false;
    }
    for (const QuaZipFileInfo64& info : infos) {
        QString problem = nameProblem(info.name);
        if (problem.isEmpty() && info.isSymbolicLink())
            problem = QStringLiteral("entry \"%1\" is a symbolic link").arg(info.name);
        if (problem.isEmpty() && !resolvesInside(info.name))
            problem = QStringLiteral("entry \"%1\" leads out of the program folder").arg(info.name);
        if (!problem.isEmpty()) {
            *error = "package refused: " + problem;
            return false;
        }
    }
    // The archive's own order is the order of installation.
    *entries = JlCompress::getFileList(packagePath);
    if (entries->isEmpty()) {
        *error = QStringLiteral("the package holds no entry");
        return false;
    }
    return true;
}

bool PackageInstaller::extract(const QString& packagePath, const QStringList& entries, QString* error) const {
    const QString target = m_workFolder + "/" + kExtractFolder;
    QDir(target).removeRecursively();
    if (!QDir().mkpath(target)) {
        *error = "cannot create " + target;
        return false;
    }
    // QuaZip checks every file's CRC as it closes it and gives up on the first failure.
    if (JlCompress::extractFiles(packagePath, entries, target).isEmpty()) {
        *error = QStringLiteral("the package cannot be extracted: it is damaged or the disk is full");
        return false;
    }
    for (const QString& name : entries) {
        const QFileInfo extracted(target + "/" + name);
        if (isFolderEntry(name) ? !extracted.isDir() : !extracted.isFile()) {
            *error = QStringLiteral("entry \"%1\" was not extracted").arg(name);
            return false;
        }
    }
    return true;
}

bool PackageInstaller::setProgramAside(QString* error) {
    const QString program = m_programFolder + "/" + ProgramNames::kProgram;
    const QString old = m_programFolder + "/" + ProgramNames::kOldProgram;
    if (!QFileInfo::exists(program))
        return true;
    // A leftover from an earlier run that was not cleaned up: the clean-up run would delete it too.
    if (QFileInfo::exists(old) && !QFile::remove(old)) {
        *error = "cannot remove the leftover " + old;
        return false;
    }
    if (!QFile::rename(program, old)) {
        *error = "cannot rename " + program + " to " + old;
        return false;
    }
    m_journal.append({Step::SetAside, program, old});
    return true;
}

bool PackageInstaller::installEntry(const QString& name, QString* error) {
    const QString target = m_programFolder + "/" + name;
    if (isFolderEntry(name)) {
        return makeFolders(QDir::cleanPath(target), error);
    }
    // Packages need not list the folders of their files.
    if (!makeFolders(QFileInfo(target).path(), error))
        return false;

    const QFileInfo existing(target);
    QString previous;
    if (existing.exists() || existing.isSymLink()) {
        if (existing.isDir() && !existing.isSymLink()) {
            *error = QStringLiteral("entry \"%1\" is a file but the program folder holds a folder there").arg(name);
            return false;
        }
        const QString backup = m_workFolder + "/" + kPreviousFolder + "/" + name;
        QDir().mkpath(QFileInfo(backup).path());
        QFile::remove(backup);
        if (!QFile::rename(target, backup)) {
            *error = "cannot set aside " + target;
            return false;
        }
        m_journal.append({Step::Replaced, target, backup});
        previous = backup;
    } else if (name == QLatin1String(ProgramNames::kProgram)) {
        previous = m_programFolder + "/" + ProgramNames::kOldProgram;
    }

    const QString source = m_workFolder + "/" + kExtractFolder + "/" + name;
    if (!QFile::rename(source, target)) {
        *error = "cannot move " + source + " to " + target;
        return false;
    }
    if (previous.isEmpty())
        m_journal.append({Step::Added, target, QString()});
    keepRunBit(name, target, previous);
    return true;
}

bool PackageInstaller::makeFolders(const QString& folder, QString* error) {
    QStringList missing;
    for (QString path = folder; !QFileInfo::exists(path); path = QFileInfo(path).path())
        missing.prepend(path);
    for (const QString& path : missing) {
        if (!QDir().mkdir(path)) {
            *error = "cannot create the folder " + path;
            return false;
        }
        m_journal.append({Step::MadeFolder, path, QString()});
    }
    if (!QFileInfo(folder).isDir()) {
        *error = folder + " is not a folder";
        return false;
    }
    return true;
}

void PackageInstaller::keepRunBit(const QString& name, const QString& target, const QString& previous) const {
    // Packages made on Windows carry no Unix modes: an executable must not lose its run bit.
    const bool executable = name == QLatin1String(ProgramNames::kProgram) ||
                            name == QLatin1String(ProgramNames::kUpdater) ||
                            (!previous.isEmpty() && (QFile::permissions(previous) & kRunBits));
    if (!executable)
        return;
    QFileDevice::Permissions permissions = QFile::permissions(target);
    permissions |= QFileDevice::ExeOwner | QFileDevice::ExeUser;
    if (permissions & QFileDevice::ReadGroup)
        permissions |= QFileDevice::ExeGroup;
    if (permissions & QFileDevice::ReadOther)
        permissions |= QFileDevice::ExeOther;
    QFile::setPermissions(target, permissions);
}

void PackageInstaller::rollBack() {
    for (int i = m_journal.size() - 1; i >= 0; --i) {
        const Step& step = m_journal[i];
        switch (step.kind) {
        case Step::Added:
            QFile::remove(step.target);
            break;
        case Step::Replaced:
        case Step::SetAside:
            QFile::remove(step.target);
            QFile::rename(step.backup, step.target);
            break;
        case Step::MadeFolder:
            // Only what this run made, and only when nothing else came into it.
            QDir().rmdir(step.target);
            break;
        }
    }
    m_journal.clear();
}

bool PackageInstaller::install(const QString& packagePath, QString* error) {
    QString reason;
    QStringList entries;
    m_journal.clear();
    bool done = listEntries(packagePath, &entries, &reason) && extract(packagePath, entries, &reason) &&
                setProgramAside(&reason);
    for (int i = 0; done && i < entries.size(); ++i)
        done = installEntry(entries[i], &reason);
    if (!done) {
        rollBack();
        if (error)
            *error = reason;
        return false;
    }
    m_journal.clear();
    return true;
}
