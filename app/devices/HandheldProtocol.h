#pragma once

#include <QByteArray>
#include <QString>

// The words of the handheld application's TCP service and the reading of its
// answers. Answers are compared on their first four bytes; every message, either
// way, travels NUL-terminated except the database sent in answer to "DWDB".
class HandheldProtocol {
public:
    static constexpr int kPort = 8093;

    static constexpr const char* kIdentify = "IDRQ"; // answered "DVIN" <text> ";" <serial>
    static constexpr const char* kIdentity = "DVIN";
    static constexpr const char* kDatabaseInfo = "GDBI"; // answered "DBIS" <name> ";" <size>
    static constexpr const char* kDatabaseIs = "DBIS";   // also announces an upload
    static constexpr const char* kDownload = "DWDB";     // answered by <size> bytes, or a "DWER" block
    static constexpr const char* kDownloadError = "DWER";
    static constexpr const char* kUploadAccepted = "WUOK";
    static constexpr const char* kUploadStored = "UPOK";
    static constexpr const char* kClose = "CLOS"; // answered "CLOK", then the handheld closes
    static constexpr const char* kCloseAccepted = "CLOK";
    static constexpr const char* kUpdateDate = "UPDD";
    static constexpr const char* kRelease = "RECO"; // not answered; the program closes
    static constexpr const char* kDatabaseFileName = "sorbenne.db";

    static bool isWord(const QByteArray& answer, const char* word) { return answer.startsWith(word); }

    // The text after "DVIN": its serial is what follows the first ";" found from
    // the second character on (the whole text when there is none), up to a NUL.
    static QString identitySerial(const QByteArray& answer);

    // True when the reported serial is the record's serial or its application
    // serial, without regard to case. An empty application serial means "not set".
    static bool isExpectedHandheld(const QString& reported, const QString& serial, const QString& appSerial);

    // "DBIS" <name> ";" <size>: the name before the first ";" found from the
    // second character on, and the size text after it. Without a ";" the whole
    // rest serves as both.
    static void readDatabaseInfo(const QByteArray& answer, QString* name, QByteArray* sizeText);

    // The announced size, or -1 when it is not a positive decimal number that fits.
    static int announcedSize(const QByteArray& sizeText);

    // "DBIS" "sorbenne.db" ";" <size>: the announcement of an upload.
    static QByteArray uploadAnnouncement(qint64 size);
};
