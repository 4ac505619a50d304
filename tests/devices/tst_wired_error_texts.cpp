#include "devices/CloseDeviceLogic.h"
#include "devices/ListDeviceLogic.h"
#include "gui/GuiResources.h"

#include <QCoreApplication>
#include <QLocale>
#include <QTranslator>
#include <QtTest>

#include "TestRegistry.h"

// The error texts of the status file come through the embedded catalogue of
// the system language.
class WiredErrorTextsTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { GuiResources::initialize(); }
    void cleanup() { QLocale::setDefault(QLocale::system()); }

    void catalogues_data() {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("closeText");
        QTest::addColumn<QString>("listText");
        QTest::newRow("French 0") << "fr_FR" << 0 << QString::fromUtf8("L'appareil n'est pas connecté.")
                                  << QString::fromUtf8("Aucun appareil connecté.");
        QTest::newRow("French 1") << "fr_FR" << 1 << "Erreur de communication"
                                  << "Impossible d'ouvrir le fichier de liste.";
        QTest::newRow("French 3") << "fr_FR" << 3 << QString::fromUtf8("L'appareil connecté n'est pas celui attendu.")
                                  << "";
        QTest::newRow("French 4") << "fr_FR" << 4 << "Appareil inconnu."
                                  << "";
        QTest::newRow("English 3") << "en_US" << 3 << "Wrong device."
                                   << "";
        QTest::newRow("English 4") << "en_US" << 4 << "Unknow device."
                                   << "";
        QTest::newRow("English 1") << "en_US" << 1 << "Communication error"
                                   << "Unable to open list file.";
    }
    void catalogues() {
        QFETCH(QString, locale);
        QFETCH(int, code);
        QFETCH(QString, closeText);
        QFETCH(QString, listText);
        QLocale::setDefault(QLocale(locale));
        QTranslator translator;
        QVERIFY(translator.load(":/tr/translate"));
        QCoreApplication::installTranslator(&translator);
        const QString close = CloseDeviceLogic::errorToString(code);
        const QString list = ListDeviceLogic::errorToString(code);
        QCoreApplication::removeTranslator(&translator);
        QCOMPARE(close, closeText);
        QCOMPARE(list, listText);
    }
};

TS_TEST(WiredErrorTextsTest)
#include "tst_wired_error_texts.moc"
