/*
 * Builds a throw-away certificate setup by running the openssl command-line tool, one child
 * process per step, and keeps every output in the one folder given to the constructor. Paths are
 * fixed by name: <name>.pem for a certificate, <name>.key for its key and <name>.p12 for a bundle,
 * so each step finds earlier outputs by name alone. An authority must be made before any
 * certificate it signs, and a certificate and its authority must both exist before their PKCS#12
 * bundle. Every step goes through run, which reports failure as false plus an optional error text
 * holding openssl's merged output.
 */
#include "pki/OpensslPki.h"

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QRandomGenerator>

#include <utility>

namespace {
// Arguments shared by every key-making request: a new P-256 elliptic-curve key, written
// unencrypted (-nodes) so later steps can read it without a passphrase.
const QStringList kEcKey{"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"};
constexpr int kDays = 7;
} // namespace

OpensslPki::OpensslPki(QString folder) : m_folder(std::move(folder)) {
    // Made up front, parents included, so each openssl step can write straight into the folder.
    QDir().mkpath(m_folder);
}

QString OpensslPki::certificatePath(const QString& name) const {
    return QDir(m_folder).filePath(name + ".pem");
}

QString OpensslPki::keyPath(const QString& name) const {
    return QDir(m_folder).filePath(name + ".key");
}

QString OpensslPki::pkcs12Path(const QString& name) const {
    return QDir(m_folder).filePath(name + ".p12");
}

// Bundles the certificate and key of name with the authority's certificate; openssl reads the
// password from TS_PKI_SECRET, which run sets only in this one child's environment.
bool OpensslPki::makePkcs12(const QString& name, const QString& authority, const QByteArray& password, QString* error) {
    // The password travels in the environment, never on a command line.
    return run({"pkcs12", "-export", "-in", certificatePath(name), "-inkey", keyPath(name), "-certfile",
                certificatePath(authority), "-name", name, "-out", pkcs12Path(name), "-passout", "env:TS_PKI_SECRET"},
               error, password);
}

bool OpensslPki::run(const QStringList& arguments, QString* error, const QByteArray& secret) const {
    QProcess openssl;
    // Standard output and error are merged so that the failure text read below carries openssl's
    // own diagnostics.
    openssl.setProcessChannelMode(QProcess::MergedChannels);
    // Only a non-null secret changes the child's environment; an empty but non-null one is still
    // passed, as an empty value.
    if (!secret.isNull()) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("TS_PKI_SECRET", QString::fromUtf8(secret));
        openssl.setProcessEnvironment(environment);
    }
    openssl.start("openssl", arguments);
    // Ten seconds to start and sixty to finish; a timeout, a crash or any nonzero exit code all
    // count as failure.
    if (!openssl.waitForStarted(10000)) {
        if (error)
            *error = "cannot start openssl: " + openssl.errorString();
        return false;
    }
    const bool done = openssl.waitForFinished(60000);
    if (!done || openssl.exitStatus() != QProcess::NormalExit || openssl.exitCode() != 0) {
        if (error)
            *error = "openssl " + arguments.join(' ') + " failed: " + QString::fromLocal8Bit(openssl.readAll());
        return false;
    }
    return true;
}

bool OpensslPki::makeAuthority(const QString& name, QString* error) {
    QStringList arguments{"req", "-x509"};
    arguments << kEcKey;
    arguments << "-keyout" << keyPath(name) << "-out" << certificatePath(name) << "-days" << QString::number(kDays)
              << "-subj"
              << "/CN=" + name + " test authority"
              << "-addext"
              << "basicConstraints=critical,CA:TRUE"
              << "-addext"
              << "keyUsage=critical,keyCertSign,cRLSign";
    return run(arguments, error);
}

bool OpensslPki::makeCertificate(const QString& authority, const QString& name, const QStringList& hosts, Usage usage,
                                 QString* error) {
    // The request and extension files are scratch files beside the outputs, removed once signing
    // has been tried.
    const QString request = QDir(m_folder).filePath(name + ".csr");
    const QString extensions = QDir(m_folder).filePath(name + ".ext");
    QStringList arguments{"req", "-new"};
    arguments << kEcKey;
    // The common name is the first host, or the certificate's own name when hosts is empty.
    arguments << "-keyout" << keyPath(name) << "-out" << request << "-subj"
              << "/CN=" + (hosts.isEmpty() ? name : hosts.first());
    if (!run(arguments, error))
        return false;

    QStringList names;
    for (const QString& host : hosts)
        names << (QHostAddress(host).isNull() ? "DNS:" : "IP:") + host;
    QByteArray text = "basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature,keyEncipherment\n";
    text += usage == Server ? "extendedKeyUsage=serverAuth\n" : "extendedKeyUsage=clientAuth\n";
    // With no hosts the extension file has no subjectAltName line at all.
    if (!names.isEmpty())
        text += "subjectAltName=" + names.join(',').toUtf8() + "\n";
    QFile file(extensions);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text) != text.size()) {
        if (error)
            *error = "cannot write " + extensions;
        return false;
    }
    file.close();

    // Shifting out two bits keeps the random serial below 2^62, so it always fits a signed 64-bit
    // integer.
    const QString serial = QString::number(QRandomGenerator::global()->generate64() >> 2);
    const bool signedOk = run({"x509", "-req", "-in", request, "-CA", certificatePath(authority), "-CAkey",
                               keyPath(authority), "-set_serial", serial, "-days", QString::number(kDays), "-out",
                               certificatePath(name), "-extfile", extensions},
                              error);
    // Removed whether signing worked or not; the new key and certificate stay.
    QFile::remove(request);
    QFile::remove(extensions);
    return signedOk;
}
