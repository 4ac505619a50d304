#include "ProgramSettings.h"

#include "ScriptFile.h"

#include "RegularFile.h"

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
    // A named pipe would hold the run for ever, a device node grow without end:
    // such a file is refused whole, and the defaults serve.
    const QString ownPath = dir.filePath(QString::fromLatin1(kFileName));
    const QString ownRefused = RegularFile::refusal(ownPath);
    if (ownRefused.isEmpty()) {
        QSettings own(ownPath, QSettings::IniFormat);
        for (const QString& key : own.allKeys())
            settings.m_values.insert(key, own.value(key));
    } else {
        settings.m_problems << ownRefused;
    }
    const QString lineSettings = dir.filePath(QString::fromLatin1(kLineSettingsFileName));
    const QString lineRefused = RegularFile::refusal(lineSettings);
    if (!lineRefused.isEmpty()) {
        settings.m_problems << lineRefused;
    } else if (QFile::exists(lineSettings)) {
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
