#include "DeploymentSettings.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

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

        QTest::newRow("';' after a blank")
            << QByteArray("[broker]\nkeystore_password = pa ;ss ; word\n") << "broker/keystore_password"
            << "pa ;ss ; word";
        QTest::newRow("'#' and ';' inside") << QByteArray("[signing]\nkey = a#b;c #d\n") << "signing/key"
                                            << "a#b;c #d";
        QTest::newRow("'%' stays as written") << QByteArray("[signing]\nkey = 100%25 %3A%\n") << "signing/key"
                                              << "100%25 %3A%";
        QTest::newRow("':' is part of the name") << QByteArray("[signing]\nkey:x = v\n") << "signing/key:x"
                                                 << "v";
        QTest::newRow("':' before '=' leaves the key alone") << QByteArray("[signing]\nkey: x = v\n") << "signing/key"
                                                             << "";
        QTest::newRow("':' in a value") << QByteArray("[maker]\nfiles_url = https://h:8443/a:b\n") << "maker/files_url"
                                        << "https://h:8443/a:b";
        QTest::newRow("indented line is a key of its own")
            << QByteArray("[signing]\nkey = k1\n    text = t1\n") << "signing/text"
            << "t1";
        QTest::newRow("indented line leaves the value before alone")
            << QByteArray("[signing]\nkey = k1\n    more words\n") << "signing/key"
            << "k1";
        QTest::newRow("long line") << QByteArray("[signing]\ntext = " + QByteArray(5000, 'x') + " ;y\nkey = k\n")
                                   << "signing/text" << QString(5000, 'x') + " ;y";
        QTest::newRow("line after a long one")
            << QByteArray("[signing]\ntext = " + QByteArray(5000, 'x') + "\nkey = k\n") << "signing/key"
            << "k";
        QTest::newRow("section line with more after ']' is no section")
            << QByteArray("[tools]\n[signing] old\nkey = k\n") << "tools/key"
            << "k";
        QTest::newRow("']' inside a section name") << QByteArray("[a]b]\nk = v\n") << "a]b/k"
                                                   << "v";
        QTest::newRow("long section name")
            << QByteArray("[" + QByteArray(80, 's') + "]\nk = v\n") << QString(80, 's') + "/k"
            << "v";
        QTest::newRow("blanks around a section name") << QByteArray("[  signing ]\nkey = k\n") << "signing/key"
                                                      << "k";
        QTest::newRow("byte-order mark, CR LF") << QByteArray("\xEF\xBB\xBF[signing]\r\nkey = k\r\n") << "signing/key"
                                                << "k";
        QTest::newRow("NUL byte ends nothing") << QByteArray("[signing]\nkey = a\0b\ntext = t\n", 29) << "signing/text"
                                               << "t";
        QTest::newRow("UTF-8 value") << QByteArray("[signing]\ntext = \xC3\xA9t\xC3\xA9\n") << "signing/text"
                                     << QString::fromUtf8("\xC3\xA9t\xC3\xA9");
        QTest::newRow("no name before '='") << QByteArray("= v\n[signing]\nkey = k\n") << ""
                                            << "";
        QTest::newRow("last of two wins") << QByteArray("[signing]\nkey = a\nkey = b\n") << "signing/key"
                                          << "b";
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
        QVERIFY(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner));

        const DeploymentSettings settings(path);
        QVERIFY(settings.isLoaded());
        QCOMPARE(settings.value(key), expected);
    }
};

TS_TEST(DeploymentSettingsFormatTest)
#include "tst_deployment_settings_format.moc"
