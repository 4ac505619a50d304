#pragma once

#include <QByteArray>
#include <QString>

// The two secrets of the tools lock, as the deployment gives them: the salt word
// that starts the text of the day's code, and the tools password, kept only as a
// salted PBKDF2-SHA256 hash. Neither is ever logged or shown. The program reads
// them from its deployment settings and hands them to the tools window.
//
// The password is stored as one text, "pbkdf2-sha256$<iterations>$<salt>$<hash>"
// with salt and hash in base 64; hashPassword() makes it (see the
// tessaline-tools-password helper) and setStoredPassword() reads it back.
struct ToolsSecrets {
    static constexpr int kDefaultIterations = 120000;

    QString salt;
    // Why the deployment settings that hold them were not taken (naming the file,
    // why and the mend, never a value); empty when taken, or when there are none.
    QString unread;
    QByteArray passwordHash;
    QByteArray passwordSalt;
    int passwordIterations = kDefaultIterations;

    bool hasSalt() const { return !salt.isEmpty(); }
    bool hasPassword() const { return !passwordHash.isEmpty() && !passwordSalt.isEmpty(); }

    // The stored form of `password`, under a fresh random salt.
    static QString hashPassword(const QString& password, int iterations = kDefaultIterations);
    // The stored form under a given salt (tests, and callers that bring their own salt).
    static QString hashPassword(const QString& password, const QByteArray& passwordSalt, int iterations);
    // Reads the stored form; a malformed text clears the password and gives false.
    bool setStoredPassword(const QString& stored);
    // PBKDF2-SHA256 of the password's UTF-8 bytes.
    static QByteArray derive(const QString& password, const QByteArray& passwordSalt, int iterations, int length);
};
