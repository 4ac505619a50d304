#include "DeploymentSettings.h"

#include "log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QTextCodec>

#include <ini.h>

#include <algorithm>
#include <cstring>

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

// inih reads the file. Its lines reach it trimmed as a whole, so that an indented
// line is an ordinary line and never the continuation of the one before. inih also
// takes ':' as a separator, while a name here runs to the first '=': that byte, and
// '%' (our escape), '[' and NUL reach it as %XX, undone once it has split the line.
// A section line is one that starts with '[' and ends with ']' (inih would stop at
// the first ']' and cut a long name): inih sees its number, the name is kept here.
QByteArray escaped(const QByteArray& text, const char* special) {
    QByteArray out;
    out.reserve(text.size());
    for (const char c : text) {
        if (c == '\0' || std::strchr(special, c))
            out.append('%').append(QByteArray(1, c).toHex().toUpper());
        else
            out.append(c);
    }
    return out;
}

// UTF-8 taken as it is: a byte-order mark inside the text stays a character, a NUL byte stays too.
QString utf8Text(const QByteArray& bytes) {
    QTextCodec::ConverterState state(QTextCodec::IgnoreHeader);
    return QTextCodec::codecForMib(106)->toUnicode(bytes.constData(), bytes.size(), &state);
}

struct IniFeed {
    QList<QByteArray> lines;
    int next = 0;
    QStringList sections;
    QHash<QString, QString>* values = nullptr;
};

QByteArray feedLine(const QString& raw, QStringList& sections) {
    const QString line = raw.trimmed();
    if (line.isEmpty() || line.startsWith(';') || line.startsWith('#'))
        return line.toUtf8();
    if (line.size() >= 2 && line.startsWith('[') && line.endsWith(']')) {
        sections.append(line.mid(1, line.size() - 2).trimmed());
        return '[' + QByteArray::number(sections.size() - 1) + ']';
    }
    return escaped(line.toUtf8(), "%:[");
}

char* nextLine(char* buffer, int size, void* stream) {
    auto* feed = static_cast<IniFeed*>(stream);
    if (feed->next >= feed->lines.size())
        return nullptr;
    const QByteArray& line = feed->lines.at(feed->next++);
    // The buffer was sized for the longest line.
    const int length = std::min(line.size(), size - 1);
    std::memcpy(buffer, line.constData(), size_t(length));
    buffer[length] = '\0';
    return buffer;
}

QString unescaped(const char* text) {
    return utf8Text(QByteArray::fromPercentEncoding(QByteArray(text))).trimmed();
}

int takeValue(void* user, const char* section, const char* name, const char* value) {
    if (!name || !value)
        return 1;
    const QString key = unescaped(name);
    if (key.isEmpty())
        return 1;
    const IniFeed* feed = static_cast<IniFeed*>(user);
    const QString sectionName = *section ? feed->sections.value(QByteArray(section).toInt()) : QString();
    feed->values->insert(sectionName.isEmpty() ? key : sectionName + '/' + key, unquoted(unescaped(value)));
    return 1;
}

// Debian's inih takes its build options at run time, for the whole process: values
// keep a ';' after a blank, an indented line is no continuation, and a line of any
// length is read whole. Set for one parse at a time, and put back after it.
class IniOptions {
public:
    explicit IniOptions(int longestLine)
        : m_lock(&mutex()), m_inlineComments(ini_allow_inline_comments), m_multiline(ini_allow_multiline),
          m_useStack(ini_use_stack), m_realloc(ini_allow_realloc), m_maxLine(ini_max_line),
          m_initialAlloc(ini_initial_alloc), m_bom(ini_allow_bom) {
        // The file's own byte-order mark is gone before inih reads; one more is text.
        ini_allow_bom = false;
        ini_allow_inline_comments = false;
        ini_allow_multiline = false;
        ini_use_stack = false;
        ini_allow_realloc = false;
        // Room for the line, its line end and the terminating NUL.
        ini_max_line = std::max(m_maxLine, longestLine + 3);
        ini_initial_alloc = ini_max_line;
    }
    ~IniOptions() {
        ini_allow_inline_comments = m_inlineComments;
        ini_allow_multiline = m_multiline;
        ini_use_stack = m_useStack;
        ini_allow_realloc = m_realloc;
        ini_max_line = m_maxLine;
        ini_initial_alloc = m_initialAlloc;
        ini_allow_bom = m_bom;
    }
    IniOptions(const IniOptions&) = delete;
    IniOptions& operator=(const IniOptions&) = delete;

private:
    static QMutex& mutex() {
        static QMutex lock;
        return lock;
    }

    QMutexLocker m_lock;
    const bool m_inlineComments;
    const bool m_multiline;
    const bool m_useStack;
    const bool m_realloc;
    const int m_maxLine;
    const int m_initialAlloc;
    const bool m_bom;
};

void parseIni(QByteArray data, QHash<QString, QString>& values) {
    if (data.startsWith("\xEF\xBB\xBF"))
        data.remove(0, 3);
    IniFeed feed;
    feed.values = &values;
    int longest = 0;
    for (const QString& raw : utf8Text(data).split('\n')) {
        feed.lines.append(feedLine(raw, feed.sections));
        longest = std::max(longest, feed.lines.constLast().size());
    }
    const IniOptions options(longest);
    // A line inih cannot read (no '=') is passed over, as it always was.
    ini_parse_stream(&nextLine, &feed, &takeValue, &feed);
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
    if (QFileInfo::exists(own))
        return DeploymentSettings(own);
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
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly)) {
        Log::write(io::log::Err, "Cannot read the deployment settings %1", filePath.toStdString());
        return;
    }
    // The file holds secrets: anyone but the owner being able to read it is worth a warning.
    if (!filePath.startsWith(':')) {
        const QFileDevice::Permissions loose = QFileDevice::ReadGroup | QFileDevice::ReadOther;
        if (QFileInfo(filePath).permissions() & loose)
            Log::write(io::log::Warn,
                       "Deployment settings %1 are readable by group or others: make them readable by the "
                       "program's owner only",
                       filePath.toStdString());
    }
    parseIni(file.readAll(), m_values);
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

QString DeploymentSettings::missingText(const QString& key) const {
    return QStringLiteral("deployment setting \"%1\" is missing (%2)").arg(key, m_source);
}
