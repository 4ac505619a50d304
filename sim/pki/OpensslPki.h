#pragma once

#include <QString>
#include <QStringList>

// A throw-away public-key infrastructure made with the openssl tool: certificate
// authorities, and server or client certificates they sign, as PEM files in one
// folder. Tests make theirs at run time, so no key is ever kept in the tree.
class OpensslPki {
public:
    explicit OpensslPki(QString folder);

    QString folder() const { return m_folder; }
    QString certificatePath(const QString& name) const;
    QString keyPath(const QString& name) const;

    // A self-signed authority: <name>.pem and <name>.key.
    bool makeAuthority(const QString& name, QString* error = nullptr);

    enum Usage { Server, Client };
    // A certificate signed by `authority` for `hosts` (IP addresses or DNS names,
    // the first also being the common name): <name>.pem and <name>.key.
    bool makeCertificate(const QString& authority, const QString& name, const QStringList& hosts, Usage usage,
                         QString* error = nullptr);

    // <name>.p12: the certificate and key of `name` with `authority` as the CA list,
    // protected by `password` with OpenSSL 3's default (AES) encryption.
    bool makePkcs12(const QString& name, const QString& authority, const QByteArray& password,
                    QString* error = nullptr);
    QString pkcs12Path(const QString& name) const;

private:
    bool run(const QStringList& arguments, QString* error, const QByteArray& secret = QByteArray()) const;

    QString m_folder;
};
