#pragma once

#include "Patience.h"

// What the updater tests share: a throw-away PKI (the authority the deployment
// trusts), fresh signing values, the maker's server simulator on 127.0.0.1,
// program folders holding a stand-in "tessaline", each with the hand-over folder
// an update run starts from, and zip packages made on the spot.

#include "maker/MakerServerSimulator.h"
#include "pki/OpensslPki.h"

#include "FolderRoot.h"
#include "HandOverFolder.h"
#include "RequestSigner.h"

#include <quazip.h>
#include <quazipfile.h>
#include <quazipnewinfo.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace updater_test {

inline const QByteArray kOldProgram = "#!/bin/sh\necho old tessaline\n";
inline const QByteArray kNewProgram = "#!/bin/sh\necho new tessaline\n";

inline QByteArray readBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline bool writeBytes(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

struct ZipEntry {
    QString name; // ending in "/": a folder
    QByteArray data;
    quint32 unixMode = 0; // 0: none recorded, as a package made on Windows
};

// A zip archive of `entries`, in their order.
inline QByteArray makeZip(const QList<ZipEntry>& entries) {
    QBuffer buffer;
    QuaZip zip(&buffer);
    if (!zip.open(QuaZip::mdCreate))
        qFatal("cannot create a zip in memory");
    for (const ZipEntry& entry : entries) {
        QuaZipNewInfo info(entry.name);
        info.externalAttr = entry.unixMode << 16;
        QuaZipFile file(&zip);
        if (!file.open(QIODevice::WriteOnly, info) || file.write(entry.data) != entry.data.size())
            qFatal("cannot add %s to the zip", qPrintable(entry.name));
        file.close();
    }
    zip.close();
    return buffer.data();
}

// One program folder: "tessaline" (a runnable stand-in) and the deployment
// settings; and a hand-over folder for it in the temporary folder, as the
// program makes one, that no live run holds any more (its updater at work).
// It is the program folder of the updater while it lives, as the updater's
// start makes the folder it updates.
class ProgramFolder {
public:
    ProgramFolder() {
        FolderRoot::setProgramFolder(m_dir.path());
        RunFolder made = HandOverFolder::make(FolderRoot::open(m_dir.path()));
        m_work = made.path();
        made.leave();
    }
    ~ProgramFolder() {
        FolderRoot::setProgramFolder(QString());
        if (!m_work.isEmpty())
            QDir(m_work).removeRecursively();
    }
    ProgramFolder(const ProgramFolder&) = delete;
    ProgramFolder& operator=(const ProgramFolder&) = delete;

    QString path(const QString& name = QString()) const { return name.isEmpty() ? m_dir.path() : m_dir.filePath(name); }
    // The hand-over folder; empty when none could be made.
    QString work(const QString& name = QString()) const { return name.isEmpty() ? m_work : m_work + "/" + name; }
    bool write(const QString& name, const QByteArray& bytes) const { return writeBytes(path(name), bytes); }
    QByteArray read(const QString& name) const { return readBytes(path(name)); }
    bool exists(const QString& name) const { return QFileInfo::exists(path(name)); }

    bool installProgram(const QByteArray& program = kOldProgram) const {
        return write("tessaline", program) && makeRunnable(path("tessaline"));
    }
    static bool makeRunnable(const QString& file) {
        return QFile::setPermissions(file, QFile::permissions(file) | QFile::ExeOwner | QFile::ExeUser);
    }
    // "tessaline" is there, runs, and is the one given.
    bool hasRunnableProgram(const QByteArray& program) const {
        const QFileInfo info(path("tessaline"));
        return info.isFile() && info.isExecutable() && read("tessaline") == program;
    }

private:
    QTemporaryDir m_dir;
    QString m_work;
};

class UpdaterFixture {
public:
    UpdaterFixture() : m_pki(m_pkiDir.filePath("pki")) {
        QString error;
        if (!m_pkiDir.isValid() || !m_pki.makeAuthority("ca", &error) ||
            !m_pki.makeCertificate("ca", "server", {"127.0.0.1"}, OpensslPki::Server, &error))
            qFatal("cannot make the test PKI: %s", qPrintable(error));
        m_key = support::randomText(20);
        m_text = support::randomText(442);
    }

    QByteArray authorization() const {
        return RequestSigner(m_key, m_text).headerValue(RequestSigner::Style::LowerBearerUpperHex);
    }

    std::unique_ptr<MakerServerSimulator> startServer() const {
        auto server = std::make_unique<MakerServerSimulator>();
        QString error;
        if (!server->setIdentity(m_pki.certificatePath("server"), m_pki.keyPath("server"), &error))
            qFatal("%s", qPrintable(error));
        if (!server->start())
            qFatal("cannot start the maker's server simulator");
        server->setExpectedUpdaterAuthorization(authorization());
        return server;
    }

    // The authority the deployment trusts, as a file.
    QString authorityPath() const { return m_pki.certificatePath("ca"); }

    // Deployment settings that point the updater at `versionUrl`, trusting the
    // authority at `authority`.
    QByteArray deploymentSettings(const QUrl& versionUrl, const QString& authority) const {
        return "[signing]\nkey = " + m_key + "\ntext = " + m_text +
               "\n[maker]\nself_update_url = " + versionUrl.toEncoded() +
               "\n[tls]\nextra_ca_file = " + authority.toUtf8() + "\n";
    }

    // A program folder with its hand-over folder, a runnable "tessaline" and settings that point the updater at
    // `versionUrl`.
    std::unique_ptr<ProgramFolder> makeProgramFolder(const QUrl& versionUrl) const {
        auto folder = std::make_unique<ProgramFolder>();
        if (folder->work().isEmpty() || !folder->installProgram() ||
            !folder->write("deployment.ini", deploymentSettings(versionUrl, authorityPath())))
            qFatal("cannot prepare a program folder");
        QFile::setPermissions(folder->path("deployment.ini"), QFile::ReadOwner | QFile::WriteOwner);
        return folder;
    }

private:
    QTemporaryDir m_pkiDir;
    OpensslPki m_pki;
    QByteArray m_key;
    QByteArray m_text;
};

} // namespace updater_test
