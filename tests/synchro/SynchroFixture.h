/*
 * Ties together the parts a configuration-request test needs around one temporary folder. The
 * constructor makes the PKI under the folder and draws a random signing key of 20 and text of 442;
 * startServer() gives a simulator the chosen identity and the Authorization value derived from
 * those two, and reset() writes the same two with the simulator's URL into deployment.ini, so
 * service and simulator agree only through this fixture. reset() also points the process-wide log
 * file name into the folder, and the destructor points it away again. options() gives the service
 * settings for the folder with a fixed machine identifier.
 */
#pragma once

#include "Patience.h"

// What the configuration-request tests share: a temporary program folder with
// the process log, a throw-away PKI made with openssl (the authority the
// deployment trusts and a stranger), the maker's server simulator on 127.0.0.1,
// and fresh signing values written to the folder's deployment settings.

#include "maker/MakerServerSimulator.h"
#include "pki/OpensslPki.h"
#include "SynchroServiceOptions.h"

#include "RequestSigner.h"

#include <LogInitializer.h>

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

class SynchroFixture {
public:
    SynchroFixture() : m_pki(m_dir.filePath("pki")) {
        QString error;
        if (!m_dir.isValid() || !m_pki.makeAuthority("ca", &error) ||
            !m_pki.makeCertificate("ca", "server", {"127.0.0.1"}, OpensslPki::Server, &error) ||
            !m_pki.makeAuthority("stranger", &error) ||
            !m_pki.makeCertificate("stranger", "impostor", {"127.0.0.1"}, OpensslPki::Server, &error))
            qFatal("cannot make the test PKI: %s", qPrintable(error));
        m_key = support::randomText(20);
        m_text = support::randomText(442);
    }

    // Runs before m_dir is destroyed, so later log writes no longer aim at a file in the folder
    // about to be removed.
    ~SynchroFixture() { io::log::initializer::m_logFileName = "NO_LOG_FILE"; }

    QString folder() const { return m_dir.path(); }
    QString path(const QString& name) const { return m_dir.filePath(name); }
    OpensslPki& pki() { return m_pki; }
    QByteArray signingKey() const { return m_key; }
    QByteArray signingText() const { return m_text; }
    // Same key, text and signing style the service reads from deployment.ini, so the simulator
    // accepts exactly what a correctly configured service sends.
    QByteArray expectedAuthorization() const {
        return RequestSigner(m_key, m_text).headerValue(RequestSigner::Style::CapitalBearerLowerHex);
    }

    // A fresh simulator serving with `identity` ("server", or "impostor" signed by the stranger).
    std::unique_ptr<MakerServerSimulator> startServer(const QString& identity = "server") {
        auto server = std::make_unique<MakerServerSimulator>();
        QString error;
        // Any failure is fatal; the simulator comes back listening and already expecting the
        // signature.
        if (!server->setIdentity(m_pki.certificatePath(identity), m_pki.keyPath(identity), &error))
            qFatal("%s", qPrintable(error));
        if (!server->start())
            qFatal("cannot start the maker's server simulator");
        server->setExpectedAuthorization(expectedAuthorization());
        return server;
    }

    // Fresh process log, no cache file, and deployment settings pointing at `server`.
    void reset(const MakerServerSimulator* server) {
        // The files are removed whether or not they exist; QFile::remove just fails on a missing
        // one.
        QFile::remove(path("tessaline.log"));
        QFile::remove(path("synchro_settings.ini"));
        QFile::remove(path("deployment.ini"));
        io::log::initializer::m_logFileName = path("tessaline.log").toStdString();
        // With no server, deployment.ini stays absent, so the service starts with no deployment
        // settings.
        if (!server)
            return;
        // extra_ca_file is a path relative to the program folder, where the constructor made the
        // ca authority under pki.
        writeFile("deployment.ini", "[signing]\nkey = " + m_key + "\ntext = " + m_text +
                                        "\n[maker]\nconfiguration_url = " +
                                        server->url(MakerServerSimulator::kConfigurationPath).toEncoded() +
                                        "\n[tls]\nextra_ca_file = pki/ca.pem\n");
    }

    // The default budget is 10000 ms for the configuration request.
    SynchroServiceOptions options(int timeoutMs = 10000) const {
        SynchroServiceOptions options = SynchroServiceOptions::forProgramFolder(folder());
        options.configurationTimeoutMs = timeoutMs;
        options.machineIdentifier = "0A1B-2C3D-4E5F-6071";
        return options;
    }

    void writeFile(const QString& name, const QByteArray& content) const {
        QFile file(path(name));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(content) != content.size())
            qFatal("cannot write %s", qPrintable(name));
        file.close();
        // Only the owner may read or write what was written.
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    }

    // The process log's lines, without their time of day.
    QStringList logLines() const {
        QFile file(path("tessaline.log"));
        QStringList lines;
        if (!file.open(QIODevice::ReadOnly))
            return lines;
        for (const QByteArray& line : file.readAll().split('\n')) {
            const QByteArray trimmed = line.trimmed();
            // Keeps what follows " log " and its five characters; a line without it has indexOf
            // -1, so -1 + 5 = 4 and only its first four characters are cut.
            if (!trimmed.isEmpty())
                lines << QString::fromUtf8(trimmed.mid(trimmed.indexOf(" log ") + 5));
        }
        return lines;
    }

private:
    QTemporaryDir m_dir;
    OpensslPki m_pki;
    QByteArray m_key;
    QByteArray m_text;
};
