#pragma once

#include "DeploymentSettings.h"

#include <QByteArray>
#include <QString>

#include <optional>

// Signs the requests to the maker's server: an HMAC-SHA256 of the deployment's
// signing text under its signing key, sent as a bearer token in the header
// "X-Authorization". The server's endpoints do not agree on how the bearer word
// and the digits are written, so the spelling is a parameter.
//
// The header value is a credential: callers put it on the request and never log it.
class RequestSigner {
public:
    static const char* const kHeaderName; // "X-Authorization"

    enum class Style {
        CapitalBearerLowerHex, // "Bearer " + lower-case digits
        LowerBearerLowerHex,   // "bearer " + lower-case digits
        LowerBearerUpperHex,   // "bearer " + upper-case digits
    };

    RequestSigner(QByteArray key, QByteArray text);

    // The signer for the deployment's key and text, or nothing, with the missing value named in `error`.
    static std::optional<RequestSigner> fromSettings(const DeploymentSettings& settings, QString* error = nullptr);

    // 64 hexadecimal digits.
    QByteArray token(bool upperCase = false) const;
    QByteArray headerValue(Style style) const;

private:
    QByteArray m_key;
    QByteArray m_text;
};
