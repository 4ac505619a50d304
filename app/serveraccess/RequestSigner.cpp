/*
 * Builds a signer from the deployment's signing key and text, both taken as UTF-8 bytes. It turns
 * the HMAC-SHA256 of the text under the key into a bearer header value in one of three spellings.
 */
#include "RequestSigner.h"

#include <QCryptographicHash>
#include <QMessageAuthenticationCode>

#include <utility>

const char* const RequestSigner::kHeaderName = "X-Authorization";

RequestSigner::RequestSigner(QByteArray key, QByteArray text) : m_key(std::move(key)), m_text(std::move(text)) {}

std::optional<RequestSigner> RequestSigner::fromSettings(const DeploymentSettings& settings, QString* error) {
    // The key is checked before the text, so when both are missing the error names the key.
    for (const char* key : {DeploymentSettings::kSigningKey, DeploymentSettings::kSigningText}) {
        if (!settings.contains(QString::fromLatin1(key))) {
            if (error)
                *error = settings.missingText(QString::fromLatin1(key));
            return std::nullopt;
        }
    }
    return RequestSigner(settings.value(QString::fromLatin1(DeploymentSettings::kSigningKey)).toUtf8(),
                         settings.value(QString::fromLatin1(DeploymentSettings::kSigningText)).toUtf8());
}

QByteArray RequestSigner::token(bool upperCase) const {
    // The 32-byte MAC becomes 64 hexadecimal digits, in lower case unless upper case is asked for.
    const QByteArray digits = QMessageAuthenticationCode::hash(m_text, m_key, QCryptographicHash::Sha256).toHex();
    return upperCase ? digits.toUpper() : digits;
}

QByteArray RequestSigner::headerValue(Style style) const {
    switch (style) {
    case Style::CapitalBearerLowerHex:
        return "Bearer " + token(false);
    case Style::LowerBearerLowerHex:
        return "bearer " + token(false);
    case Style::LowerBearerUpperHex:
        return "bearer " + token(true);
    }
    // Reached only for a value outside the three styles, which gets an empty header value.
    return QByteArray();
}
