/*
 * Tests the tools page access check. A day code is the first 10 hex digits of a SHA-256 over the
 * salt word, the device name, the day of the year, a five-digit key and the day of the month; a
 * PBKDF2-stored tools password is the alternative. ToolsAccessCode's static helpers are checked
 * against fixed vectors. ToolsController is driven with a FixedClock, secrets from makeLock or
 * from a deployment.ini, and a program folder fixture that also holds the log. Controller tests
 * set the clock, the secrets and the device name, wait with TOOLS_WAIT_FOR_ACTIONS, then call
 * generateKey and checkPassword. The password helper program is run through QProcess, fed on stdin
 * and judged by its exit code and output.
 */
#include "Clock.h"
#include "ToolsAccessCode.h"
#include "ToolsController.h"
#include "ToolsSecrets.h"
#include "ToolsTestSupport.h"

#include <QCryptographicHash>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QtTest>

#include "TestRegistry.h"

namespace {

// A salt word and a password made up for this run only.
QString randomText(int length, const char* alphabet) {
    // Each character is drawn uniformly, since bounded(size) returns an index from 0 to size - 1.
    const int size = int(qstrlen(alphabet));
    QString text;
    for (int i = 0; i < length; ++i)
        text += QLatin1Char(alphabet[QRandomGenerator::global()->bounded(size)]);
    return text;
}

// Few iterations: the tests check the scheme, not its cost.
constexpr int kTestIterations = 1000;

// Keeps the plain password next to the secrets it was hashed into, so tests can type the right
// password.
struct Lock {
    ToolsSecrets secrets;
    QString password;
};

// The salt is 6 lower-case letters. The password is 12 characters from an alphabet without i, l,
// o, I, O, 0 or 1. Being random, it may lack lower-case letters, which typedCodes handles by
// skipping a row.
Lock makeLock() {
    Lock lock;
    lock.secrets.salt = randomText(6, "abcdefghijklmnopqrstuvwxyz");
    lock.password = randomText(12, "abcdefghjkmnpqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789!#%&*+-=?@");
    // The password goes through the stored text form and setStoredPassword, the same path a
    // deployment's stored value takes.
    lock.secrets.setStoredPassword(ToolsSecrets::hashPassword(lock.password, kTestIterations));
    return lock;
}

// The day's code worked out here from its definition, apart from the program's code.
QString expectedCode(const QString& salt, const QString& device, const QDate& date, const QString& key) {
    // Example: salt "saltwd", device "DEV", 1 February (day of year 32), key "12345" and day 1
    // give "saltwdDEV32123451". Latin-1 encoding makes "É" one byte. The hex is lower case, so any
    // letters in the code are a to f.
    const QByteArray text =
        (salt + device + QString::number(date.dayOfYear()) + key + QString::number(date.day())).toLatin1();
    return QString::fromLatin1(QCryptographicHash::hash(text, QCryptographicHash::Sha256).toHex().left(10));
}

// The hour defaults to 10, far from midnight, so moving the clock by seconds keeps the same date.
QDateTime at(int year, int month, int day, int hour = 10) {
    return QDateTime(QDate(year, month, day), QTime(hour, 0));
}

} // namespace

class ToolsAccessCodeTest : public QObject {
    Q_OBJECT

private slots:
    // Vectors worked out once with another SHA-256 implementation.
    void dayCodeVectors_data() {
        QTest::addColumn<QString>("salt");
        QTest::addColumn<QString>("device");
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("code");
        QTest::newRow("1 February") << "qwerty"
                                    << "R58M12ABCDEF" << QDate(2024, 2, 1) << "48213"
                                    << "84393803f6";
        QTest::newRow("31 December, leap year") << "qwerty"
                                                << "R58M12ABCDEF" << QDate(2024, 12, 31) << "10000"
                                                << "c0210abb37";
        QTest::newRow("31 December") << "qwerty"
                                     << "12ABCDEF" << QDate(2023, 12, 31) << "99999"
                                     << "f93909e9a8";
        QTest::newRow("no device name") << "qwerty"
                                        << "" << QDate(2025, 7, 14) << "57301"
                                        << "1d3d4e23cf";
        QTest::newRow("other salt") << "abcdef"
                                    << "SIM0001" << QDate(2025, 3, 9) << "31415"
                                    << "d71da6ce0c";
        // The office PCs hash in their Windows code page: "É" is one byte, 0xC9.
        QTest::newRow("accented name") << "qwerty" << QString::fromUtf8("ÉQUIPE1") << QDate(2025, 2, 14) << "20000"
                                       << "3efed08bd3";
    }
    // dayCode must reproduce each vector exactly.
    void dayCodeVectors() {
        QFETCH(QString, salt);
        QFETCH(QString, device);
        QFETCH(QDate, date);
        QFETCH(QString, key);
        QFETCH(QString, code);
        QCOMPARE(ToolsAccessCode::dayCode(salt, device, date, key), code);
    }

    // Shows how the numbers enter the text: the day of the year is not zero-padded ("1" on 1
    // January), and 31 December is day 366 in a leap year and 365 otherwise.
    void hashedText_data() {
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("1 February: day 32, day 1") << QDate(2024, 2, 1) << QByteArray("saltwdDEV32123451");
        QTest::newRow("31 December of a leap year") << QDate(2024, 12, 31) << QByteArray("saltwdDEV3661234531");
        QTest::newRow("31 December") << QDate(2025, 12, 31) << QByteArray("saltwdDEV3651234531");
        QTest::newRow("1 January") << QDate(2025, 1, 1) << QByteArray("saltwdDEV1123451");
    }
    void hashedText() {
        QFETCH(QDate, date);
        QFETCH(QByteArray, text);
        // codeText returns the bytes before hashing; the date is the only thing that varies here.
        QCOMPARE(ToolsAccessCode::codeText("saltwd", "DEV", date, "12345"), text);
    }

    // The counts cover zero, a negative value, the 32-bit edge and values above it.
    void keys_data() {
        QTest::addColumn<qint64>("count");
        QTest::newRow("zero") << qint64(0);
        QTest::newRow("2^31 - 1 (seed 0 becomes 1)") << qint64(2147483647);
        QTest::newRow("above 32 bits") << (qint64(1) << 40) + 12345;
        QTest::newRow("a day of 2025") << qint64(1752480000123);
        QTest::newRow("negative") << qint64(-5);
    }
    // Each count must give a five-digit key from 10000 to 99999, and the same count must always
    // give the same key.
    void keys() {
        QFETCH(qint64, count);
        const QString key = ToolsAccessCode::drawKey(count);
        QCOMPARE(key.size(), 5);
        bool ok = false;
        const int value = key.toInt(&ok);
        QVERIFY(ok && value >= 10000 && value <= 99999);
        QCOMPARE(ToolsAccessCode::drawKey(count), key);
    }

    // With the clock held still, generateKey repeats itself and key() returns the last key drawn.
    void keysFollowTheClock() {
        FixedClock clock(at(2025, 7, 14));
        ToolsController controller;
        controller.setClock(&clock);
        const QString first = controller.generateKey();
        QCOMPARE(controller.generateKey(), first); // the same clock count
        QCOMPARE(controller.key(), first);
        QSet<QString> seen{first};
        // A person types a code in seconds, not milliseconds.
        for (int i = 0; i < 20; ++i) {
            // 21 keys are drawn one second apart; more than 15 distinct ones are required, which
            // allows a few repeats among five-digit values.
            clock.advance(1000);
            seen.insert(controller.generateKey());
        }
        QVERIFY2(seen.size() > 15, "keys drawn a second apart should differ");
    }

    // The controller's check: the day's code of the chosen handheld and the key
    // on screen, or the tools password, exactly as typed.
    void typedCodes_data() {
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QString>("device");
        QTest::addColumn<QString>("typed"); // "<code>" and "<password>" stand for the right ones
        QTest::addColumn<bool>("opens");
        // 10:00 on 1 February, day of year 32.
        const QDateTime day = at(2024, 2, 1);
        QTest::newRow("day's code") << day << "R58M12ABCDEF"
                                    << "<code>" << true;
        // 23:00 on the 366th day, with a short device name.
        QTest::newRow("day's code, 31 December of a leap year") << at(2024, 12, 31, 23) << "R58M"
                                                                << "<code>" << true;
        QTest::newRow("upper-case digits") << day << "R58M12ABCDEF"
                                           << "<CODE>" << false;
        QTest::newRow("leading blank") << day << "R58M12ABCDEF"
                                       << " <code>" << false;
        QTest::newRow("trailing blank") << day << "R58M12ABCDEF"
                                        << "<code> " << false;
        QTest::newRow("nine digits") << day << "R58M12ABCDEF"
                                     << "<code9>" << false;
        QTest::newRow("empty") << day << "R58M12ABCDEF"
                               << "" << false;
        QTest::newRow("password") << day << "R58M12ABCDEF"
                                  << "<password>" << true;
        QTest::newRow("password, another day and handheld") << at(2031, 9, 30) << ""
                                                            << "<password>" << true;
        QTest::newRow("password with a trailing blank") << day << "R58M12ABCDEF"
                                                        << "<password> " << false;
        QTest::newRow("password in upper case") << day << "R58M12ABCDEF"
                                                << "<PASSWORD>" << false;
    }
    void typedCodes() {
        QFETCH(QDateTime, now);
        QFETCH(QString, device);
        QFETCH(QString, typed);
        QFETCH(bool, opens);
        // The fixture supplies the program folder where the controller writes the log read below.
        support::ProgramFolderFixture folder;
        const Lock lock = makeLock();
        FixedClock clock(now);
        ToolsController controller;
        controller.setClock(&clock);
        controller.setToolsSecrets(lock.secrets);
        controller.setDeviceName(device); // also lists the rounds of no handheld at all
        // Waits up to 30000 ms before drawing the key, so the actions started by the calls above
        // have run first.
        TOOLS_WAIT_FOR_ACTIONS(controller, 30000);
        const QString key = controller.generateKey();
        const QString code = expectedCode(lock.secrets.salt, device, now.date(), key);
        // If the code has no letter, upper-casing leaves it unchanged and would still open, so the
        // row would prove nothing. The same applies to a password without lower-case letters.
        if (typed == "<CODE>" && code.toUpper() == code)
            QSKIP("this code has no letter");
        if (typed == "<PASSWORD>" && lock.password.toUpper() == lock.password)
            QSKIP("this password has no lower-case letter");
        QString text = typed;
        // "<code9>" becomes the code without its last character.
        text.replace("<code9>", code.left(9))
            .replace("<code>", code)
            .replace("<CODE>", code.toUpper())
            .replace("<password>", lock.password)
            .replace("<PASSWORD>", lock.password.toUpper());
        QCOMPARE(controller.checkPassword(text), opens);
        // The check is logged, never the secrets or the code.
        QFile log(folder.file("logs/tessaline.log"));
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QByteArray lines = log.readAll();
        QVERIFY(lines.contains(opens ? "Tools access granted" : "Tools access refused"));
        // None of the salt, the password or the code may appear in the log bytes.
        for (const QString& secret : {lock.secrets.salt, lock.password, code})
            QVERIFY2(!lines.contains(secret.toUtf8()), lines.constData());
    }

    // A new key, another day or a lost handheld make yesterday's code useless;
    // once the handheld is lost, the day of the year follows the salt word directly.
    void codeFollowsKeyDateAndHandheld() {
        support::ProgramFolderFixture folder;
        const Lock lock = makeLock();
        // 23:00 means two hours later falls on 2 February.
        FixedClock clock(at(2024, 2, 1, 23));
        ToolsController controller;
        controller.setClock(&clock);
        controller.setToolsSecrets(lock.secrets);
        controller.setDeviceName("R58M12ABCDEF");
        TOOLS_WAIT_FOR_ACTIONS(controller, 30000);
        const QString key = controller.generateKey();
        const QString code = expectedCode(lock.secrets.salt, "R58M12ABCDEF", QDate(2024, 2, 1), key);
        QVERIFY(controller.checkPassword(code));

        clock.advance(2 * 3600 * 1000); // past local midnight
        QVERIFY(!controller.checkPassword(code));
        // Returns to the same date and then moves 1 ms, so a new key may be drawn. Nearby counts
        // can give the same key, so refusal is required only when the key actually changed.
        clock.advance(-2 * 3600 * 1000);
        clock.advance(1);
        if (controller.generateKey() != key)
            QVERIFY(!controller.checkPassword(code));

        // After "DEVICE_LOST" the device name is empty, and the code is worked out with the key
        // that is current now.
        controller.configureMessage("DEVICE_LOST", false);
        QCOMPARE(controller.deviceName(), QString());
        const QString lostCode = expectedCode(lock.secrets.salt, "", QDate(2024, 2, 1), controller.key());
        QVERIFY(controller.checkPassword(lostCode));
    }

    // Without the deployment's secrets nothing opens the page, not even the code
    // worked out with an empty salt word or an empty password.
    void noSecretsOpenNothing() {
        // The empty ToolsSecrets value has neither a salt nor a stored password.
        FixedClock clock(at(2025, 7, 14));
        ToolsController controller;
        controller.setClock(&clock);
        controller.setToolsSecrets(ToolsSecrets());
        const QString key = controller.generateKey();
        // A code computed with an empty salt and device is refused, as are the empty and blank
        // passwords.
        QVERIFY(!controller.checkPassword(expectedCode("", "", QDate(2025, 7, 14), key)));
        QVERIFY(!controller.checkPassword(""));
        QVERIFY(!controller.checkPassword(" "));
    }

    // The controller takes its secrets from the program folder's deployment settings.
    void secretsFromTheDeployment_data() {
        QTest::addColumn<bool>("hashWellFormed");
        QTest::newRow("salt and stored password") << true;
        QTest::newRow("malformed stored password") << false;
    }
    void secretsFromTheDeployment() {
        QFETCH(bool, hashWellFormed);
        support::ProgramFolderFixture folder;
        const Lock lock = makeLock();
        // The malformed form has zero iterations, which setStoredPassword refuses, so only the day
        // code opens while the password does not.
        const QString stored = hashWellFormed ? ToolsSecrets::hashPassword(lock.password, kTestIterations)
                                              : QString("pbkdf2-sha256$0$") + lock.password;
        QFile ini(folder.file("deployment.ini"));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        // The ini is written before the controller exists, with a [tools] section holding the salt
        // and the stored password.
        ini.write(("[tools]\nsalt = " + lock.secrets.salt + "\npassword_hash = " + stored + "\n").toUtf8());
        ini.close();
        FixedClock clock(at(2025, 7, 14));
        ToolsController controller;
        controller.setClock(&clock);
        controller.setDeviceName("R58M12ABCDEF");
        TOOLS_WAIT_FOR_ACTIONS(controller, 30000);
        const QString key = controller.generateKey();
        QVERIFY(controller.checkPassword(expectedCode(lock.secrets.salt, "R58M12ABCDEF", QDate(2025, 7, 14), key)));
        QCOMPARE(controller.checkPassword(lock.password), hashWellFormed);
    }

    void storedPassword() {
        // The stored form is the scheme, the iteration count, the salt in base 64 and the hash in
        // base 64, separated by "$".
        const QByteArray salt = QByteArray::fromHex("00112233445566778899aabbccddeeff");
        const QString stored = ToolsSecrets::hashPassword("s3cret!", salt, 1000);
        QVERIFY(stored.startsWith("pbkdf2-sha256$1000$ABEiM0RVZneImaq7zN3u/w==$"));
        ToolsSecrets secrets;
        QVERIFY(secrets.setStoredPassword(stored));
        QCOMPARE(secrets.passwordSalt, salt);
        QCOMPARE(secrets.passwordIterations, 1000);
        // PBKDF2-HMAC-SHA256 of "s3cret!" under that salt, 1000 rounds, from another implementation.
        QCOMPARE(secrets.passwordHash.toHex(),
                 QByteArray("8f70b65b00f60a34f0a196d191c8da01c4f8b20ce9e54c92e74f29d9b9d51fa2"));
        // With the right password, the device, date and key passed do not matter; a single missing
        // character is refused.
        QVERIFY(ToolsAccessCode::opens("s3cret!", secrets, "X", QDate(2025, 1, 1), "12345"));
        QVERIFY(!ToolsAccessCode::opens("s3cret", secrets, "X", QDate(2025, 1, 1), "12345"));
        // Two hashes of one password differ by their salts.
        QVERIFY(ToolsSecrets::hashPassword("s3cret!", 1000) != ToolsSecrets::hashPassword("s3cret!", 1000));
    }

    // Each row breaks one part of the stored form. "AAEC" decodes to only 3 bytes, too short for a
    // salt or a hash. 2000000000 iterations exceeds the accepted range.
    void malformedStoredPassword_data() {
        QTest::addColumn<QString>("stored");
        const QString salt = "ABEiM0RVZneImaq7zN3u/w==";
        const QString hash = QString(QByteArray(32, 'x').toBase64());
        QTest::newRow("empty") << "";
        QTest::newRow("plain password") << "s3cret!";
        QTest::newRow("other scheme") << "md5$1000$" + salt + "$" + hash;
        QTest::newRow("no iterations") << "pbkdf2-sha256$$" + salt + "$" + hash;
        QTest::newRow("zero iterations") << "pbkdf2-sha256$0$" + salt + "$" + hash;
        QTest::newRow("too many iterations") << "pbkdf2-sha256$2000000000$" + salt + "$" + hash;
        QTest::newRow("bad base 64") << "pbkdf2-sha256$1000$!!!$" + hash;
        QTest::newRow("short salt") << "pbkdf2-sha256$1000$AAEC$" + hash;
        QTest::newRow("short hash") << "pbkdf2-sha256$1000$" + salt + "$AAEC";
        QTest::newRow("extra field") << "pbkdf2-sha256$1000$" + salt + "$" + hash + "$x";
    }
    void malformedStoredPassword() {
        QFETCH(QString, stored);
        ToolsSecrets secrets;
        // The valid password set first must be cleared by the failing call, not kept.
        secrets.setStoredPassword(ToolsSecrets::hashPassword("before", 1000));
        QVERIFY(!secrets.setStoredPassword(stored));
        QVERIFY(!secrets.hasPassword());
    }

    // Inputs of different lengths are unequal even with NUL padding, two empty arrays are equal,
    // and each pair is also checked in swapped order.
    void constantTimeEquals_data() {
        QTest::addColumn<QByteArray>("a");
        QTest::addColumn<QByteArray>("b");
        QTest::addColumn<bool>("equal");
        QTest::newRow("same") << QByteArray("84393803f6") << QByteArray("84393803f6") << true;
        QTest::newRow("last byte") << QByteArray("84393803f6") << QByteArray("84393803f7") << false;
        QTest::newRow("prefix") << QByteArray("84393803f") << QByteArray("84393803f6") << false;
        QTest::newRow("NUL padded") << QByteArray("ab") << QByteArray("ab\0", 3) << false;
        QTest::newRow("both empty") << QByteArray() << QByteArray() << true;
    }
    void constantTimeEquals() {
        QFETCH(QByteArray, a);
        QFETCH(QByteArray, b);
        QFETCH(bool, equal);
        QCOMPARE(ToolsAccessCode::constantTimeEquals(a, b), equal);
        QCOMPARE(ToolsAccessCode::constantTimeEquals(b, a), equal);
    }

    // The deployment helper prints a stored form that opens with the password it read.
    void passwordHelper() {
        QProcess helper;
        // 1000 iterations keeps the helper's run short.
        helper.start(QStringLiteral(TS_TOOLS_PASSWORD_PATH), {"--iterations", "1000"});
        QVERIFY(helper.waitForStarted());
        // A single line followed by end of input is accepted; the "eight characters" row shows
        // that a missing second line does not count as a mismatch. The output is trimmed before it
        // is parsed.
        helper.write("Pa55-w0rd#\n");
        helper.closeWriteChannel();
        QVERIFY(helper.waitForFinished(30000));
        QCOMPARE(helper.exitCode(), 0);
        const QString stored = QString::fromUtf8(helper.readAllStandardOutput()).trimmed();
        QVERIFY2(!stored.contains("Pa55"), "the password must not be printed");
        ToolsSecrets secrets;
        QVERIFY(secrets.setStoredPassword(stored));
        QVERIFY(ToolsAccessCode::opens("Pa55-w0rd#", secrets, "", QDate(2025, 1, 1), "12345"));
    }

    // Asked twice, both answers must match; short passwords are refused.
    void passwordHelperRefuses_data() {
        // Each row gives the helper's stdin, the expected exit code and a piece of the stderr
        // message.
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("complaint");
        QTest::newRow("nothing") << QByteArray() << 1 << "empty password refused";
        QTest::newRow("seven characters") << QByteArray("Pa55w0r\nPa55w0r\n") << 1 << "at least 8 characters";
        // Nine bytes of UTF-8 but seven characters, and it is refused, so the length is counted in
        // characters.
        QTest::newRow("seven accented") << QByteArray("\xc3\xa9t\xc3\xa9s 12\n") << 1 << "at least 8 characters";
        QTest::newRow("second differs") << QByteArray("Pa55-w0rd#\nPa55-w0rd\n") << 1 << "the two passwords differ";
        // Windows line endings are accepted, and the two lines then match.
        QTest::newRow("twice the same") << QByteArray("Pa55-w0rd#\r\nPa55-w0rd#\r\n") << 0 << QString();
        QTest::newRow("eight characters") << QByteArray("12345678\n") << 0 << QString();
    }
    void passwordHelperRefuses() {
        QFETCH(QByteArray, input);
        QFETCH(int, exitCode);
        QFETCH(QString, complaint);
        QProcess helper;
        helper.start(QStringLiteral(TS_TOOLS_PASSWORD_PATH), {"--iterations", "1000"});
        QVERIFY(helper.waitForStarted());
        helper.write(input);
        helper.closeWriteChannel();
        QVERIFY(helper.waitForFinished(30000));
        QCOMPARE(helper.exitCode(), exitCode);
        const QString error = QString::fromUtf8(helper.readAllStandardError());
        // On refusal stdout must be empty and stderr must contain the complaint; on success stdout
        // must start with the scheme and 1000.
        if (exitCode != 0) {
            QVERIFY(helper.readAllStandardOutput().isEmpty());
            QVERIFY2(error.contains(complaint), qPrintable(error));
        } else {
            QVERIFY(helper.readAllStandardOutput().startsWith("pbkdf2-sha256$1000$"));
        }
    }
};

TS_TEST(ToolsAccessCodeTest)
#include "tst_tools_access_code.moc"
