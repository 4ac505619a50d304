/*
 * Feeds DeploymentSettings hand-written byte sequences: one table loads each through the path
 * constructor and compares a single key's value, and another makes files, pipes, device nodes and
 * folders that must be refused outright. The first test reuses one temporary folder and truncates
 * deployment.ini for each row, while the second makes a fresh folder per row so a folder or
 * special node left behind never meets the next row. Keys are asked for as section/name, and an
 * empty expected value is met by a key that is absent.
 */
#include "DeploymentSettings.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include "ScratchFilesystem.h"
#include "TestRegistry.h"

// What a hand-edited deployment.ini may hold: values are taken whole, whatever a
// general INI reader would make of them (inline comments, continuation lines,
// ':' separators, line lengths), and sections are whole lines.
class DeploymentSettingsFormatTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

private slots:
    void valuesAreTakenWhole_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("expected");

        // A ';' after a blank stays in the value, as do the blanks between the words.
        QTest::newRow("';' after a blank")
            << QByteArray("[broker]\nkeystore_password = pa ;ss ; word\n") << "broker/keystore_password"
            << "pa ;ss ; word";
        QTest::newRow("'#' and ';' inside") << QByteArray("[signing]\nkey = a#b;c #d\n") << "signing/key"
                                            << "a#b;c #d";
        // Percent sequences are kept as written, not decoded.
        QTest::newRow("'%' stays as written") << QByteArray("[signing]\nkey = 100%25 %3A%\n") << "signing/key"
                                              << "100%25 %3A%";
        // Only '=' splits a name from its value, so "key:x" is the whole name.
        QTest::newRow("':' is part of the name") << QByteArray("[signing]\nkey:x = v\n") << "signing/key:x"
                                                 << "v";
        // The name here is "key: x", so signing/key itself stays unset.
        QTest::newRow("':' before '=' leaves the key alone") << QByteArray("[signing]\nkey: x = v\n") << "signing/key"
                                                             << "";
        QTest::newRow("':' in a value") << QByteArray("[maker]\nfiles_url = https://h:8443/a:b\n") << "maker/files_url"
                                        << "https://h:8443/a:b";
        // A leading blank does not make a continuation: the line is trimmed and read as a name and
        // value of its own.
        QTest::newRow("indented line is a key of its own")
            << QByteArray("[signing]\nkey = k1\n    text = t1\n") << "signing/text"
            << "t1";
        // A line with no '=' is dropped and does not add to "k1".
        QTest::newRow("indented line leaves the value before alone")
            << QByteArray("[signing]\nkey = k1\n    more words\n") << "signing/key"
            << "k1";
        // 5000 characters come through whole, blank and " ;y" included, and the following row
        // shows the next line is not swallowed.
        QTest::newRow("long line") << QByteArray("[signing]\ntext = " + QByteArray(5000, 'x') + " ;y\nkey = k\n")
                                   << "signing/text" << QString(5000, 'x') + " ;y";
        QTest::newRow("line after a long one")
            << QByteArray("[signing]\ntext = " + QByteArray(5000, 'x') + "\nkey = k\n") << "signing/key"
            << "k";
        // "[signing] old" has text after ']', so it opens no section, and with no '=' it is no key
        // either: key stays under tools.
        QTest::newRow("section line with more after ']' is no section")
            << QByteArray("[tools]\n[signing] old\nkey = k\n") << "tools/key"
            << "k";
        // The name runs from the opening '[' to the ']' ending the line, so it is "a]b".
        QTest::newRow("']' inside a section name") << QByteArray("[a]b]\nk = v\n") << "a]b/k"
                                                   << "v";
        QTest::newRow("long section name")
            << QByteArray("[" + QByteArray(80, 's') + "]\nk = v\n") << QString(80, 's') + "/k"
            << "v";
        QTest::newRow("blanks around a section name") << QByteArray("[  signing ]\nkey = k\n") << "signing/key"
                                                      << "k";
        // A leading UTF-8 byte-order mark and the CR before each LF are dropped, so the first line
        // is still a section.
        QTest::newRow("byte-order mark, CR LF") << QByteArray("\xEF\xBB\xBF[signing]\r\nkey = k\r\n") << "signing/key"
                                                << "k";
        // Only tab and space are trimmed; the no-break space U+00A0 (bytes C2 A0) stays in the
        // value.
        QTest::newRow("no-break space at an end is part of the value")
            << QByteArray("[broker]\nkeystore_password = pw\xC2\xA0\n") << "broker/keystore_password"
            << QString::fromUtf8("pw\xC2\xA0");
        QTest::newRow("tab and spaces are blanks") << QByteArray("[signing]\n\tkey =\t k \t\n") << "signing/key"
                                                   << "k";
        // Lookups match case exactly: "Signing/Key" and "signing/key" are two keys, each keeping
        // its own value.
        QTest::newRow("names are case-sensitive")
            << QByteArray("[Signing]\nKey = k\n[signing]\nkey = l\n") << "Signing/Key"
            << "k";
        QTest::newRow("a name in other letters is another key") << QByteArray("[Signing]\nKey = k\n") << "signing/key"
                                                                << "";
        QTest::newRow("UTF-8 value") << QByteArray("[signing]\ntext = \xC3\xA9t\xC3\xA9\n") << "signing/text"
                                     << QString::fromUtf8("\xC3\xA9t\xC3\xA9");
        // A line with an empty name is dropped without stopping the load.
        QTest::newRow("no name before '='") << QByteArray("= v\n[signing]\nkey = k\n") << ""
                                            << "";
        // A repeated name overwrites the earlier value.
        QTest::newRow("last of two wins") << QByteArray("[signing]\nkey = a\nkey = b\n") << "signing/key"
                                          << "b";
        // Comment marks after leading blanks still make the whole line a comment.
        QTest::newRow("comment after blanks") << QByteArray("[signing]\n   ; key = a\n\t# text = b\n") << "signing/key"
                                              << "";
    }
    void valuesAreTakenWhole() {
        QFETCH(QByteArray, text);
        QFETCH(QString, key);
        QFETCH(QString, expected);
        QVERIFY(m_dir.isValid());
        const QString path = m_dir.filePath("deployment.ini");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
        file.close();
        // Owner-only permissions keep these rows clear of the loose-permission warning.
        QVERIFY(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner));

        // The path constructor reads this very file, with no program-folder lookup and no
        // fallback.
        const DeploymentSettings settings(path);
        QVERIFY(settings.isLoaded());
        QCOMPARE(settings.value(key), expected);
    }

    // A file that is not what the rules say is refused whole, at once, naming the
    // file and the line: no value of it is used, and no text is read otherwise
    // than it was written.
    void refusedFiles_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("problem");
        // The explicit length keeps the bytes after the NUL, which constructing from the literal
        // alone would cut off.
        QTest::newRow("NUL byte in a password")
            << "file" << QByteArray("[broker]\nkeystore_file = k.p12\nkeystore_password = a\0b\n", 54)
            << "deployment.ini: line 3 holds a NUL byte";
        QTest::newRow("Latin-1 password") << "file" << QByteArray("[broker]\r\nkeystore_password = d\xE9j\xE0\r\n")
                                          << "deployment.ini: line 2 is not UTF-8";
        // C0 AF is an overlong two-byte form: it is refused even inside a comment, so comment
        // lines are checked as well.
        QTest::newRow("overlong UTF-8") << "file" << QByteArray("; \xC0\xAF\n[broker]\n")
                                        << "deployment.ini: line 1 is not UTF-8";
        // kind selects which node support::makeNode puts at the path; text is unused for these
        // rows.
        QTest::newRow("named pipe") << "fifo" << QByteArray() << "deployment.ini is a named pipe, not a regular file";
        QTest::newRow("device node without end")
            << "device" << QByteArray() << "deployment.ini is a device node, not a regular file";
        QTest::newRow("folder") << "folder" << QByteArray() << "deployment.ini is a folder, not a regular file";
        // Over five MiB of comment; the expected text stops before the limit, which is not fixed
        // here.
        QTest::newRow("larger than any settings file")
            << "file" << QByteArray("[signing]\nkey = k\n; ") + QByteArray(5 * 1024 * 1024, 'x')
            << "deployment.ini is larger than";
    }
    void refusedFiles() {
        QFETCH(QString, kind);
        QFETCH(QByteArray, text);
        QFETCH(QString, problem);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath("deployment.ini");
        if (kind == "file") {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QCOMPARE(file.write(text), qint64(text.size()));
            file.close();
            QVERIFY(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner));
        } else {
            // A non-empty answer from makeNode is the reason the node could not be made, and the
            // row is skipped with it.
            const QString made = support::makeNode(kind, path);
            if (!made.isEmpty())
                QSKIP(qPrintable(made));
        }
        QElapsedTimer clock;
        clock.start();
        const DeploymentSettings settings = DeploymentSettings::forProgramFolder(dir.path(), QString());
        // The 2000 ms bound shows the refusal does not wait on the node's content, as reading a
        // pipe or device could.
        QVERIFY2(clock.elapsed() < 2000, "refused at once");
        QVERIFY(!settings.isLoaded());
        QVERIFY2(settings.problem().contains(problem), qPrintable(settings.problem()));
        QVERIFY(!settings.contains(DeploymentSettings::kKeyStorePassword));
        QVERIFY(!settings.contains(DeploymentSettings::kSigningKey));
        const QString missing = settings.missingText(DeploymentSettings::kKeyStorePassword);
        // missingText carries the same reason as problem(), so a caller asking for a value learns
        // why it is missing.
        QVERIFY2(missing.contains(problem), qPrintable(missing));
    }
};

TS_TEST(DeploymentSettingsFormatTest)
#include "tst_deployment_settings_format.moc"
