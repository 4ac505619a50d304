#pragma once

#include <RegularFile.h>

#include <QHash>
#include <QString>

// The values a deployment brings with it and that never live in the source tree:
// the maker's server addresses, the request-signing key and text, the key store
// and its password, the tools access values, an extra certificate authority.
//
// They come from one small INI file: "deployment.ini" in the program folder or,
// when there is none, the file embedded at build time (CMake option
// TS_DEPLOYMENT_SETTINGS). The program folder's file wins, so a machine can be
// re-pointed without a rebuild; it is read only when the folder trusts it: of
// this account, root or the folder's owner (in a group's folder, its group),
// reached without a link, and writable by no other account. So are the files its
// values name (the key store, the extra authorities). Values are never logged; a
// missing value is reported by its key and by where it was looked for. The file
// holds secrets: one this account may not read is named with what lets the
// accounts the folder serves read it, and one that accounts the folder does not
// serve may read is warned of (RegularFile::readSecret).
//
// Format: "[section]" lines, "key = value" lines (the value is the rest of the
// line without its outer spaces and tabs; surrounding double quotes are removed
// and keep inner blanks), comment lines starting with ';' or '#'. A key is named
// "section/key", case-sensitive. The file is UTF-8: a line that is not, or that
// holds a NUL byte, refuses the file, as does anything but a regular file.
class DeploymentSettings {
public:
    static const char* const kFileName;

    // Keys, all in one place so that the README lists them all.
    static const char* const kSigningKey;       // "signing/key": HMAC key of the request signature
    static const char* const kSigningText;      // "signing/text": the signed text (one line)
    static const char* const kConfigurationUrl; // "maker/configuration_url": synchro configuration request
    static const char* const kCatalogueUrl;     // "maker/catalogue_url": handheld application update catalogue
    static const char* const kFilesUrl;         // "maker/files_url": root of the update files
    static const char* const kSelfUpdateUrl;    // "maker/self_update_url": the program's own update
    static const char* const kExtraCaFile;  // "tls/extra_ca_file": CA certificates (PEM) trusted besides the system's
    static const char* const kKeyStoreFile; // "broker/keystore_file": PKCS#12 client identity for the broker
    static const char* const kKeyStorePassword; // "broker/keystore_password"
    static const char* const kMaxReplyBytes;    // "broker/max_reply_bytes": largest inflated reply accepted
    static const char* const kRequestTimeout;   // "broker/request_timeout_seconds": wait for a remote handheld's answer
    static const char* const kToolsSalt;        // "tools/salt": salt of the tools access code
    static const char* const kToolsPasswordHash; // "tools/password_hash": salted hash of the tools access code
    static const char* const kInstallTimeout;    // "update/install_timeout_s": bound on one driver push or install

    // No source at all: every value is missing.
    DeploymentSettings();
    // Reads `filePath` (a file or a ":/" resource). Relative paths in values hang
    // off `baseFolder`, by default the file's own folder.
    explicit DeploymentSettings(const QString& filePath, const QString& baseFolder = QString());

    // The program folder's "deployment.ini" (refused, as settings every account's
    // run would take, when it is a link or another account's), else the embedded
    // file, else nothing.
    static DeploymentSettings forProgramFolder(const QString& folder);
    // The same with another embedded file (empty: none); tests use their own resource.
    static DeploymentSettings forProgramFolder(const QString& folder, const QString& embeddedPath);
    // The resource path of the file embedded at build time, or an empty text.
    static QString embeddedPath();

    // True when a file was found and read.
    bool isLoaded() const { return m_loaded; }
    // Where the values come from, for messages: a path, a resource, or a note that there is none.
    QString source() const { return m_source; }
    // Why the file was refused (not a regular file, too large, a line not UTF-8 …),
    // naming it; empty when it was read or there is none.
    QString problem() const { return m_problem; }

    // True when the key has a non-empty value.
    bool contains(const QString& key) const;
    QString value(const QString& key) const;
    // A value that names a file: a relative path is resolved against the base folder.
    QString path(const QString& key) const;
    // The file the value of `key` names (path()), read up to `maxBytes` only when
    // the base folder (the program folder) trusts it as it trusts its settings
    // (RegularFile::readInput): every account's run of the folder would take
    // its keys or authorities. One of Qt's resources (":…") is read as it is.
    RegularFile readFile(const QString& key, qint64 maxBytes) const;
    // The same for a file that holds a secret (the broker's key store): one this
    // account may not read is named with what lets every account the program
    // folder serves read it (RegularFile::readSecret).
    RegularFile readSecretFile(const QString& key, qint64 maxBytes) const;
    // The text that tells a caller, and the log, which value is missing and where it was looked for.
    QString missingText(const QString& key) const;

    // Says `line` once on standard error, however many readers of the process
    // meet it: why a secret of the program folder was not taken, for whoever
    // started the run, which the process log alone would leave guessing.
    static void tellOnce(const QString& line);

private:
    void load(const QString& filePath);
    // The file read at `filePath` (or refused), taken.
    void take(const RegularFile& file, const QString& filePath);

    QString m_source;
    QString m_problem;
    QString m_baseFolder;
    QHash<QString, QString> m_values;
    bool m_loaded = false;
};
