#include "DeploymentSettings.h"

#include "FolderRoot.h"
#include "RegularFile.h"
#include "log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QSet>

#include <iostream>

#ifdef TS_EMBEDDED_DEPLOYMENT_SETTINGS
// Outside any namespace, as the resource system requires.
static void initEmbeddedDeploymentSettings() {
    Q_INIT_RESOURCE(ts_deployment);
}
#endif

namespace {
using Log = io::log::writer<DeploymentSettings>;

QString unquoted(const QString& text) {
    if (text.size() >= 2 && text.startsWith('"') && text.endsWith('"'))
        return text.mid(1, text.size() - 2);
    return text;
}

// Blanks are spaces and tabs only: a no-break space or any other character at
// an end of a value belongs to it.
QByteArray withoutBlanks(const QByteArray& text) {
    int begin = 0;
    int end = text.size();
    while (begin < end && (text.at(begin) == ' ' || text.at(begin) == '\t'))
        ++begin;
    while (end > begin && (text.at(end - 1) == ' ' || text.at(end - 1) == '\t'))
        --end;
    return text.mid(begin, end - begin);
}

// The rules DEPLOYMENT.txt states: a line is read as a whole, without its outer
// blanks; nothing inside a value is special, so a key store password may hold any
// character. A line that is not UTF-8, or holds a NUL byte, refuses the whole
// file: a password read otherwise than it was written would be another password.
// Returns why the file is refused, naming the line; empty when read.
QString parseIni(QByteArray data, QHash<QString, QString>& values) {
    if (data.startsWith("\xEF\xBB\xBF"))
        data.remove(0, 3);
    QHash<QString, QString> read;
    QString section;
    int number = 0;
    for (QByteArray raw : data.split('\n')) {
        ++number;
        if (raw.endsWith('\r'))
            raw.chop(1);
        if (raw.contains('\0'))
            return QStringLiteral("line %1 holds a NUL byte").arg(number);
        const QString decoded = QString::fromUtf8(raw);
        if (decoded.toUtf8() != raw)
            return QStringLiteral("line %1 is not UTF-8").arg(number);
        const QByteArray line = withoutBlanks(raw);
        if (line.isEmpty() || line.startsWith(';') || line.startsWith('#'))
            continue;
        if (line.size() >= 2 && line.startsWith('[') && line.endsWith(']')) {
            section = QString::fromUtf8(withoutBlanks(line.mid(1, line.size() - 2)));
            continue;
        }
        const int equals = line.indexOf('=');
        const QString name = QString::fromUtf8(withoutBlanks(line.left(qMax(equals, 0))));
        if (name.isEmpty())
            continue;
        read.insert(section.isEmpty() ? name : section + '/' + name,
                    unquoted(QString::fromUtf8(withoutBlanks(line.mid(equals + 1)))));
    }
    values = read;
    return QString();
}
} // namespace

const char* const DeploymentSettings::kFileName = "deployment.ini";
const char* const DeploymentSettings::kSigningKey = "signing/key";
const char* const DeploymentSettings::kSigningText = "signing/text";
const char* const DeploymentSettings::kConfigurationUrl = "maker/configuration_url";
const char* const DeploymentSettings::kCatalogueUrl = "maker/catalogue_url";
const char* const DeploymentSettings::kFilesUrl = "maker/files_url";
const char* const DeploymentSettings::kSelfUpdateUrl = "maker/self_update_url";
const char* const DeploymentSettings::kExtraCaFile = "tls/extra_ca_file";
const char* const DeploymentSettings::kKeyStoreFile = "broker/keystore_file";
const char* const DeploymentSettings::kKeyStorePassword = "broker/keystore_password";
const char* const DeploymentSettings::kMaxReplyBytes = "broker/max_reply_bytes";
const char* const DeploymentSettings::kRequestTimeout = "broker/request_timeout_seconds";
const char* const DeploymentSettings::kToolsSalt = "tools/salt";
const char* const DeploymentSettings::kToolsPasswordHash = "tools/password_hash";
const char* const DeploymentSettings::kInstallTimeout = "update/install_timeout_s";

DeploymentSettings::DeploymentSettings() : m_source(QStringLiteral("no deployment settings")) {}

DeploymentSettings::DeploymentSettings(const QString& filePath, const QString& baseFolder)
    : m_source(filePath), m_baseFolder(baseFolder.isEmpty() ? QFileInfo(filePath).absolutePath() : baseFolder) {
    load(filePath);
}

DeploymentSettings DeploymentSettings::forProgramFolder(const QString& folder) {
    return forProgramFolder(folder, embeddedPath());
}

DeploymentSettings DeploymentSettings::forProgramFolder(const QString& folder, const QString& embedded) {
    const QString own = QDir(folder).filePath(QString::fromLatin1(kFileName));
    // Every account's run of the folder would send its requests where these say:
    // only a file of an account that run trusts with the folder, reached without
    // a link, is read. One refused leaves no settings, named, rather than the
    // embedded ones, which it was put there to replace.
    const FolderRoot program = FolderRoot::open(folder);
    QString exposed;
    const RegularFile file = RegularFile::readSecret(program, program.shown(QString::fromLatin1(kFileName)),
                                                     QStringLiteral("its settings are not taken"), &exposed);
    if (file.status != RegularFile::Status::Missing) {
        DeploymentSettings settings;
        settings.m_source = own;
        settings.m_baseFolder = QFileInfo(own).absolutePath();
        // They hold secrets: whoever may read them beyond the accounts the folder serves is worth a warning.
        if (!exposed.isEmpty())
            Log::write(io::log::Warn, "Deployment settings hold secrets, and %1", exposed.toStdString());
        settings.take(file, own);
        return settings;
    }
    if (!embedded.isEmpty() && QFile::exists(embedded))
        return DeploymentSettings(embedded, folder);
    DeploymentSettings none;
    none.m_source = QStringLiteral("no deployment settings (neither %1 nor an embedded file)").arg(own);
    none.m_baseFolder = folder;
    return none;
}

QString DeploymentSettings::embeddedPath() {
#ifdef TS_EMBEDDED_DEPLOYMENT_SETTINGS
    static const bool initialised = [] {
        initEmbeddedDeploymentSettings();
        return true;
    }();
    Q_UNUSED(initialised)
    return QStringLiteral(":/tessaline/deployment.ini");
#else
    return QString();
#endif
}

void DeploymentSettings::load(const QString& filePath) {
    take(RegularFile::read(filePath), filePath);
}

void DeploymentSettings::take(const RegularFile& file, const QString& filePath) {
    if (!file.isRead()) {
        m_problem = file.failure;
        Log::write(io::log::Err, "Deployment settings refused: %1", m_problem.toStdString());
        return;
    }
    const QString refused = parseIni(file.bytes, m_values);
    if (!refused.isEmpty()) {
        m_problem = QStringLiteral("%1: %2").arg(filePath, refused);
        Log::write(io::log::Err, "Deployment settings refused: %1", m_problem.toStdString());
        return;
    }
    m_loaded = true;
}

bool DeploymentSettings::contains(const QString& key) const {
    return !m_values.value(key).isEmpty();
}

QString DeploymentSettings::value(const QString& key) const {
    return m_values.value(key);
}

QString DeploymentSettings::path(const QString& key) const {
    const QString text = value(key);
    if (text.isEmpty() || QDir::isAbsolutePath(text) || m_baseFolder.isEmpty())
        return text;
    return QDir(m_baseFolder).filePath(text);
}

RegularFile DeploymentSettings::readFile(const QString& key, qint64 maxBytes) const {
    const QString named = path(key);
    if (named.isEmpty()) {
        RegularFile none;
        none.failure = missingText(key);
        return none;
    }
    if (named.startsWith(QLatin1Char(':')))
        return RegularFile::read(named, maxBytes);
    return RegularFile::readInput(FolderRoot::open(m_baseFolder), named, QStringLiteral("no trust is taken from it"),
                                  maxBytes);
}

RegularFile DeploymentSettings::readSecretFile(const QString& key, qint64 maxBytes) const {
    const QString named = path(key);
    if (named.isEmpty() || named.startsWith(QLatin1Char(':')))
        return readFile(key, maxBytes);
    return RegularFile::readSecret(FolderRoot::open(m_baseFolder), named, QStringLiteral("no trust is taken from it"),
                                   nullptr, maxBytes);
}

void DeploymentSettings::tellOnce(const QString& line) {
    static QMutex told;
    static QSet<QString> lines;
    const QMutexLocker locker(&told);
    if (lines.contains(line))
        return;
    lines.insert(line);
    std::cerr << line.toLocal8Bit().constData() << std::endl;
}

QString DeploymentSettings::missingText(const QString& key) const {
    if (!m_problem.isEmpty())
        return QStringLiteral("deployment setting \"%1\" is missing (%2)").arg(key, m_problem);
    return QStringLiteral("deployment setting \"%1\" is missing (%2)").arg(key, m_source);
}
