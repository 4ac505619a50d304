#include "ProgramSettings.h"

#include "ScriptFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QSettings>

#include <map>

namespace {
// The line library's marker of UTF-16LE line files.
constexpr int kUtf16CodePage = 65535;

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
    const QDir dir(folder);
    QSettings own(dir.filePath(QString::fromLatin1(kFileName)), QSettings::IniFormat);
    for (const QString& key : own.allKeys())
        settings.m_values.insert(key, own.value(key));
    const QString lineSettings = dir.filePath(QString::fromLatin1(kLineSettingsFileName));
    if (QFile::exists(lineSettings)) {
        QSettings velkarn(lineSettings, QSettings::IniFormat);
        settings.m_utf16LineFiles =
            velkarn.value(QStringLiteral("Ruxa/DefaultOEMCodePage"), 0).toInt() == kUtf16CodePage;
    }
    return settings;
}

QVariant ProgramSettings::value(const QString& key, const QVariant& fallback) const {
    return m_values.value(key, fallback);
}

QString ProgramSettings::configPath() const {
    return value(QStringLiteral("config_path"), QStringLiteral("/script.txt")).toString();
}

QString ProgramSettings::deployPath() const {
    return value(QStringLiteral("deploy_path"), QStringLiteral("/log.txt")).toString();
}

qint64 ProgramSettings::scriptMaxBytes() const {
    bool ok = false;
    const qint64 limit = value(QStringLiteral("script_max_bytes")).toLongLong(&ok);
    return ok && limit > 0 ? limit : ScriptFile::kDefaultMaxBytes;
}
