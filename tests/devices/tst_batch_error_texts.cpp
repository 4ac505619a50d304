/*
 * Checks the error texts of the round list and of the batch under each locale, with the embedded
 * catalogue installed through a QTranslator. The GUI resources are initialised once; each row sets
 * the default locale, loads the catalogue, reads both texts for one error code, then removes the
 * translator. An empty expected text marks a code that one of the two lists leaves without a text.
 */
#include "devices/ListRoundLogic.h"
#include "devices/ProcessCommandsWithDeviceLogic.h"
#include "gui/GuiResources.h"

#include <QCoreApplication>
#include <QLocale>
#include <QTranslator>
#include <QtTest>

#include "TestRegistry.h"

// The error texts of the round list and of the batch in the status file, through
// the embedded catalogue of the system language.
class BatchErrorTextsTest : public QObject {
    Q_OBJECT

private slots:
    // Registers the embedded resources, so the ":/tr/translate" path can be found.
    void initTestCase() { GuiResources::initialize(); }
    // Gives each following row and test the system's locale again.
    void cleanup() { QLocale::setDefault(QLocale::system()); }

    void catalogues_data() {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("listText");
        QTest::addColumn<QString>("batchText");
        QTest::newRow("French 0") << "fr_FR" << 0 << QString::fromUtf8("L'appareil n'est pas connecté.")
                                  << QString::fromUtf8("L'appareil n'est pas connecté.");
        QTest::newRow("French 1") << "fr_FR" << 1
                                  << QString::fromUtf8("Impossible de construire la liste des tournées.")
                                  << QString::fromUtf8("Impossible de récupérer la base de données de l'appareil.");
        // Code 2 has no batch text, and code 4 below has no list text.
        QTest::newRow("French 2") << "fr_FR" << 2
                                  << QString::fromUtf8("Impossible de récupérer la base de données depuis l'appareil.")
                                  << "";
        QTest::newRow("French 3") << "fr_FR" << 3 << "Echec de la commande."
                                  << "Echec de la commande.";
        QTest::newRow("French 4") << "fr_FR" << 4 << ""
                                  << QString::fromUtf8("Impossible de charger la base de données sur l'appareil.");
        QTest::newRow("English 1") << "en_US" << 1 << "Unable to built round list."
                                   << "Download database from device fail.";
        QTest::newRow("English 2") << "en_US" << 2 << "Read database from device fail."
                                   << "";
        QTest::newRow("English 4") << "en_US" << 4 << ""
                                   << "Upload database to device fail.";
    }
    void catalogues() {
        QFETCH(QString, locale);
        QFETCH(int, code);
        QFETCH(QString, listText);
        QFETCH(QString, batchText);
        // The locale is set before the load, since each row expects its own language from the same
        // resource path.
        QLocale::setDefault(QLocale(locale));
        QTranslator translator;
        QVERIFY(translator.load(":/tr/translate"));
        QCoreApplication::installTranslator(&translator);
        const QString list = ListRoundLogic::errorToString(code);
        const QString batch = ProcessCommandsWithDeviceLogic::errorToString(code);
        // Both texts are read while the translator is installed; it is removed before the
        // comparisons, which return early on failure.
        QCoreApplication::removeTranslator(&translator);
        QCOMPARE(list, listText);
        QCOMPARE(batch, batchText);
    }
};

TS_TEST(BatchErrorTextsTest)
#include "tst_batch_error_texts.moc"
