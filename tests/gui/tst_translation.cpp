#include "gui/GuiResources.h"

#include <QCoreApplication>
#include <QLocale>
#include <QTranslator>
#include <QtTest>

#include "TestRegistry.h"

// The program loads ":/tr/translate" once; the resource system hands it the
// catalogue of the system language (from LANG), or nothing for other languages.
class TranslationTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { GuiResources::initialize(); }
    void cleanup() { QLocale::setDefault(QLocale::system()); }

    void catalogueOfTheSystemLanguage_data() {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<bool>("loads");
        QTest::addColumn<QString>("detection");
        QTest::addColumn<QString>("connection");
        QTest::newRow("French") << "fr_FR" << true << QString::fromUtf8("Détection des appareils")
                                << QString::fromUtf8("Problème de connexion");
        QTest::newRow("English") << "en_US" << true << "Detecting devices"
                                 << "Connexion problem";
        QTest::newRow("German") << "de_DE" << false << "Detection des appareils"
                                << QString::fromUtf8("Problème de connexion");
    }

    void catalogueOfTheSystemLanguage() {
        QFETCH(QString, locale);
        QFETCH(bool, loads);
        QFETCH(QString, detection);
        QFETCH(QString, connection);
        QLocale::setDefault(QLocale(locale));
        QTranslator translator;
        QCOMPARE(translator.load(":/tr/translate"), loads);
        QCoreApplication::installTranslator(&translator);
        QCOMPARE(QCoreApplication::translate("TessalineProcessor", "Detection des appareils"), detection);
        QCOMPARE(QCoreApplication::translate("GraphicWidget", "Problème de connexion"), connection);
        QCoreApplication::removeTranslator(&translator);
    }
};

TS_TEST(TranslationTest)
#include "tst_translation.moc"
