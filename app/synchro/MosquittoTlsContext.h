#pragma once

#include <QSslConfiguration>
#include <QString>

typedef struct ssl_ctx_st SSL_CTX;

// Turns the TLS settings of a Qt configuration (client certificate and key, the
// authorities that may sign the broker's certificate, peer verification) into an
// OpenSSL context that libmosquitto uses as it is. libmosquitto installs no host
// name check on such a context, so the broker's name or address is pinned here;
// the protocol is TLS 1.2 or later.
class MosquittoTlsContext {
public:
    // A new context (the caller owns one reference), or null with the reason in `error`.
    static SSL_CTX* create(const QSslConfiguration& configuration, const QString& host, QString* error);

    // The verification failure (an X509_V_ERR_* value) of the latest handshake
    // made with `context`, 0 when none; reading it clears it. The failure is
    // otherwise lost with the connection, and it is what tells a person why.
    static int takeVerifyError(SSL_CTX* context);
};
