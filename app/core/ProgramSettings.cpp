#include "ProgramSettings.h"

#include "ScriptFile.h"

#include <FolderRoot.h>
#include <RegularFile.h>

#include <QFileInfo>
#include <QMutex>

#include <map>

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
    // account or one another account may write, a link, a named pipe (which
    // would hold the run for ever) or a device node (which would grow without
    // end) is refused whole, and the defaults serve.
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
