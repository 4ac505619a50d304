/*
 * Builds an OpenSSL client context from a Qt TLS configuration and keeps the latest certificate
 * verification failure in an ex-data slot attached to that context. create converts the Qt
 * certificate and key into OpenSSL objects through DER and PEM, loads only the given authorities,
 * and installs recordVerifyResult as the verify callback. takeVerifyError reads the slot and
 * clears it.
 */
#include "MosquittoTlsContext.h"

#include <QHostAddress>
#include <QSslCertificate>
#include <QSslKey>

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <atomic>

namespace {
// The slot of a context that keeps its latest verification failure; freed with the context.
void freeSlot(void*, void* slot, CRYPTO_EX_DATA*, int, long, void*) {
    delete static_cast<std::atomic<int>*>(slot);
}

// The index is allocated once, on the first call, and is shared by every context made here.
int slotIndex() {
    static const int index = SSL_CTX_get_ex_new_index(0, nullptr, nullptr, nullptr, &freeSlot);
    return index;
}

std::atomic<int>* slotOf(SSL_CTX* context) {
    return context ? static_cast<std::atomic<int>*>(SSL_CTX_get_ex_data(context, slotIndex())) : nullptr;
}

// Stores only failures, and returns preverified unchanged so that OpenSSL alone decides the
// outcome. When a chain has several failing checks, the last one stored wins.
int recordVerifyResult(int preverified, X509_STORE_CTX* store) {
    if (!preverified) {
        auto* ssl = static_cast<SSL*>(X509_STORE_CTX_get_ex_data(store, SSL_get_ex_data_X509_STORE_CTX_idx()));
        if (std::atomic<int>* slot = slotOf(ssl ? SSL_get_SSL_CTX(ssl) : nullptr))
            slot->store(X509_STORE_CTX_get_error(store));
    }
    return preverified;
}

// Takes only the earliest queued error and then clears the queue, so a stale entry cannot attach
// to a later failure. With nothing queued, only `what` is returned.
QString openSslError(const char* what) {
    const unsigned long code = ERR_get_error();
    char text[256] = {0};
    if (code)
        ERR_error_string_n(code, text, sizeof text);
    ERR_clear_error();
    return QString::fromLatin1(what) + (code ? QStringLiteral(": ") + QString::fromLatin1(text) : QString());
}

// Returns null when the DER cannot be parsed, for example for a null certificate; the caller frees
// the result.
X509* toX509(const QSslCertificate& certificate) {
    const QByteArray der = certificate.toDer();
    const unsigned char* data = reinterpret_cast<const unsigned char*>(der.constData());
    return d2i_X509(nullptr, &data, der.size());
}

// Returns null when the buffer cannot be made or the PEM cannot be parsed; the caller frees the
// key.
EVP_PKEY* toKey(const QSslKey& key) {
    const QByteArray pem = key.toPem();
    BIO* bio = BIO_new_mem_buf(pem.constData(), pem.size());
    if (!bio)
        return nullptr;
    EVP_PKEY* result = PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    return result;
}
} // namespace

SSL_CTX* MosquittoTlsContext::create(const QSslConfiguration& configuration, const QString& host, QString* error) {
    SSL_CTX* context = SSL_CTX_new(TLS_client_method());
    if (!context) {
        *error = openSslError("cannot create a TLS context");
        return nullptr;
    }
    // Every failure after SSL_CTX_new goes through this lambda, so the context is freed on each
    // error path.
    auto fail = [&](const char* what) -> SSL_CTX* {
        *error = openSslError(what);
        SSL_CTX_free(context);
        return nullptr;
    };
    if (SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION) != 1)
        return fail("cannot require TLS 1.2");

    if (!configuration.localCertificate().isNull()) {
        X509* certificate = toX509(configuration.localCertificate());
        const bool used = certificate && SSL_CTX_use_certificate(context, certificate) == 1;
        // SSL_CTX_use_certificate keeps its own reference, so the local copy is released whether
        // or not it was used.
        X509_free(certificate);
        if (!used)
            return fail("cannot use the client certificate");
        EVP_PKEY* key = toKey(configuration.privateKey());
        const bool keyUsed = key && SSL_CTX_use_PrivateKey(context, key) == 1;
        EVP_PKEY_free(key);
        if (!keyUsed)
            return fail("cannot use the client key");
        if (SSL_CTX_check_private_key(context) != 1)
            return fail("the client key does not match its certificate");
    }

    // Only the authorities given: the broker is trusted through the key store, not the system's list.
    X509_STORE* store = SSL_CTX_get_cert_store(context);
    for (const QSslCertificate& authority : configuration.caCertificates()) {
        X509* certificate = toX509(authority);
        if (certificate) {
            // The store takes its own reference, and errors from adding a certificate are not
            // checked.
            X509_STORE_add_cert(store, certificate);
            X509_free(certificate);
        }
    }
    ERR_clear_error(); // a duplicate authority is not a failure

    // Under VerifyNone no slot, callback or host check is set, and takeVerifyError returns 0 for
    // such a context.
    if (configuration.peerVerifyMode() != QSslSocket::VerifyNone) {
        auto* slot = new std::atomic<int>(0);
        if (SSL_CTX_set_ex_data(context, slotIndex(), slot) != 1) {
            delete slot;
            return fail("cannot prepare the verification of the broker");
        }
        SSL_CTX_set_verify(context, SSL_VERIFY_PEER, &recordVerifyResult);
        X509_VERIFY_PARAM* parameters = SSL_CTX_get0_param(context);
        const QByteArray name = host.toUtf8();
        // A host that QHostAddress cannot parse is checked as a name; a literal address is checked
        // against the certificate's IP entries.
        const bool pinned = QHostAddress(host).isNull()
                                ? X509_VERIFY_PARAM_set1_host(parameters, name.constData(), name.size()) == 1
                                : X509_VERIFY_PARAM_set1_ip_asc(parameters, name.constData()) == 1;
        if (!pinned)
            return fail("cannot pin the broker's host name");
    }
    return context;
}

int MosquittoTlsContext::takeVerifyError(SSL_CTX* context) {
    std::atomic<int>* slot = slotOf(context);
    // exchange(0) reads and clears in one step, so each failure is reported once.
    return slot ? slot->exchange(0) : 0;
}
