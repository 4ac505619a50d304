#include "ProgramSettings.h"

#include "ScriptFile.h"

#include <FolderMend.h>
#include <FolderRoot.h>
#include <RegularFile.h>

#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QPair>

#include <map>

#include <sys/stat.h>

namespace {
// The line library's marker of UTF-16LE line files.
constexpr int kUtf16CodePage = 65535;

const char* const kConfigPath = "config_path";
const char* const kDeployPath = "deploy_path";
const char* const kDefaultConfigPath = "/script.txt";
const char* const kDefaultDeployPath = "/log.txt";

QString folderKey(const QString& folder) {
    const QFileInfo info(folder);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? info.absoluteFilePath() : canonical;
}

// Why the path the key `key` gives (`value`, glued to the program folder
// `folder`, open at `program`, as it is written) must not be used: it leaves the
// folder, or its file is reached through a link beneath it. Empty when it may;
// `confined` then gets it as a clean path beneath the folder, with its "/".
QString leavesFolder(const QString& folder, const FolderRoot& program, const QString& key, const QString& value,
                     QString* confined) {
    const QString glued = QDir::cleanPath(folder + value);
    const QString named = QStringLiteral("%1=%2").arg(key, value);
    if (!glued.startsWith(folder + QLatin1Char('/')) || glued.size() == folder.size() + 1)
        return QStringLiteral("%1 names %2, which is not beneath the program folder %3").arg(named, glued, folder);
    const QString rest = glued.mid(folder.size() + 1);
    const QStringList steps = rest.split(QLatin1Char('/'));
    QString at;
    for (int i = 0; i + 1 < steps.size(); ++i) {
        at += (at.isEmpty() ? QString() : QStringLiteral("/")) + steps.at(i);
        struct stat seen {};
        // A folder not there yet is no way out: the run names it when it gets there.
        if (!program.statOf(at, &seen))
            break;
        if (S_ISLNK(seen.st_mode))
            return QStringLiteral("%1 reaches its file through the symbolic link %2, which the program never "
                                  "follows there: %3")
                .arg(named, program.shown(at), FolderMend::removal(program.shown(at)));
        if (!S_ISDIR(seen.st_mode))
            break;
    }
    *confined = QLatin1Char('/') + rest;
    return QString();
}
} // namespace

const ProgramSettings& ProgramSettings::of(const QString& folder) {
    static QMutex lock;
    // Node-based: a reference handed out stays valid while others are added.
    static std::map<QString, ProgramSettings> read;
    QMutexLocker locker(&lock);
    const QString key = folderKey(folder);
    auto it = read.find(key);
    if (it == read.end())
        it = read.emplace(key, ProgramSettings::read(folder)).first;
    return it->second;
}

ProgramSettings ProgramSettings::read(const QString& folder) {
    ProgramSettings settings;
    // Every account's run of the folder takes these settings: a file of another
    // account, a link, a named pipe (which would hold the run for ever) or a
    // device node (which would grow without end) is refused whole, and the
    // defaults serve.
    const FolderRoot program = FolderRoot::open(folder);
    const auto take = [&settings, &program](const char* name) {
        const RegularFile file = RegularFile::readSettings(program, QString::fromLatin1(name));
        if (file.status != RegularFile::Status::Read && file.status != RegularFile::Status::Missing)
            settings.m_problems << file.failure;
        QString failure;
        const QHash<QString, QVariant> values = file.iniValues(&failure);
        if (!failure.isEmpty())
            settings.m_problems << QStringLiteral("%1: %2").arg(program.shown(QString::fromLatin1(name)), failure);
        return values;
    };
    settings.m_values = take(kFileName);
    settings.m_utf16LineFiles =
        take(kLineSettingsFileName).value(QStringLiteral("Ruxa/DefaultOEMCodePage"), 0).toInt() == kUtf16CodePage;
    // The script and the status file every account's run reads and writes lie in
    // the program folder, whatever the settings say.
    const QString folderPath = QDir::cleanPath(QDir(folder).absolutePath());
    const QList<QPair<QString, QString>> paths{
        {QString::fromLatin1(kConfigPath), QString::fromLatin1(kDefaultConfigPath)},
        {QString::fromLatin1(kDeployPath), QString::fromLatin1(kDefaultDeployPath)}};
    for (const auto& path : paths) {
        const QString& name = path.first;
        if (!settings.m_values.contains(name))
            continue;
        QString confined;
        const QString refused =
            leavesFolder(folderPath, program, name, settings.m_values.value(name).toString(), &confined);
        if (refused.isEmpty()) {
            settings.m_values.insert(name, confined);
        } else {
            settings.m_values.remove(name);
            settings.m_problems << QStringLiteral("%1: %2; the default %3 is used")
                                       .arg(QDir(folderPath).filePath(QString::fromLatin1(kFileName)), refused,
                                            path.second);
        }
    }
    return settings;
}

QVariant ProgramSettings::value(const QString& key, const QVariant& fallback) const {
    return m_values.value(key, fallback);
}

QString ProgramSettings::configPath() const {
    return value(QString::fromLatin1(kConfigPath), QString::fromLatin1(kDefaultConfigPath)).toString();
}

QString ProgramSettings::deployPath() const {
    return value(QString::fromLatin1(kDeployPath), QString::fromLatin1(kDefaultDeployPath)).toString();
}

qint64 ProgramSettings::scriptMaxBytes() const {
    bool ok = false;
    const qint64 limit = value(QStringLiteral("script_max_bytes")).toLongLong(&ok);
    return ok && limit > 0 ? limit : ScriptFile::kDefaultMaxBytes;
}
