/*
 * Checks, for each wired Logic, the text its errorToString gives for an error code under a given
 * default locale once the embedded translation catalogue is installed. The data function lists a
 * locale, a Logic name, a code and the expected text per row. The test function sets the locale,
 * installs the catalogue, looks the Logic up by name and compares. Cleanup puts the system locale
 * back so that no row's locale carries into the next.
 */
#include "CloseDeviceLogic.h"
#include "ListDeviceLogic.h"
#include "ListRoundLogic.h"
#include "ProcessCommandsWithDeviceLogic.h"
#include "GuiResources.h"

#include <QCoreApplication>
#include <QLocale>
#include <QTranslator>
#include <QtTest>

#include <functional>
#include <map>

#include "TestRegistry.h"

namespace {
// Maps each Logic's name, as the rows write it, to its errorToString, which is called without an
// object; at() on a name not listed here throws std::out_of_range.
const std::map<QString, std::function<QString(int)>>& errorTexts() {
    // A function-local static, built once on the first call and shared by every row after it.
    static const std::map<QString, std::function<QString(int)>> texts{
        {"CloseDeviceLogic", &CloseDeviceLogic::errorToString},
        {"ListDeviceLogic", &ListDeviceLogic::errorToString},
        {"ListRoundLogic", &ListRoundLogic::errorToString},
        {"ProcessCommandsWithDeviceLogic", &ProcessCommandsWithDeviceLogic::errorToString},
    };
    return texts;
}
} // namespace

// The error texts of the wired Logics in the status file come through the
// embedded catalogue of the system language.
class WiredErrorTextsTest : public QObject {
    Q_OBJECT

private slots:
    // Runs once, before any row loads the catalogue.
    void initTestCase() { GuiResources::initialize(); }
    void cleanup() { QLocale::setDefault(QLocale::system()); }

    void catalogues_data() {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("logic");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("text");
        // Plain C strings keep the table as literals; the loop below turns each entry into a test
        // row.
        const struct {
            const char* locale;
            const char* logic;
            int code;
            const char* text;
        } rows[] = {
            {"fr_FR", "CloseDeviceLogic", 0, "L'appareil n'est pas connecté."},
            {"fr_FR", "CloseDeviceLogic", 1, "Erreur de communication"},
            {"fr_FR", "CloseDeviceLogic", 3, "L'appareil connecté n'est pas celui attendu."},
            {"fr_FR", "CloseDeviceLogic", 4, "Appareil inconnu."},
            {"en_US", "CloseDeviceLogic", 1, "Communication error"},
            {"en_US", "CloseDeviceLogic", 3, "Wrong device."},
            {"en_US", "CloseDeviceLogic", 4, "Unknow device."},
            {"fr_FR", "ListDeviceLogic", 0, "Aucun appareil connecté."},
            {"fr_FR", "ListDeviceLogic", 1, "Impossible d'ouvrir le fichier de liste."},
            {"fr_FR", "ListDeviceLogic", 3, ""},
            {"fr_FR", "ListDeviceLogic", 4, ""},
            {"en_US", "ListDeviceLogic", 1, "Unable to open list file."},
            {"en_US", "ListDeviceLogic", 3, ""},
            {"en_US", "ListDeviceLogic", 4, ""},
            {"fr_FR", "ListRoundLogic", 0, "L'appareil n'est pas connecté."},
            {"fr_FR", "ListRoundLogic", 1, "Impossible de construire la liste des tournées."},
            {"fr_FR", "ListRoundLogic", 2, "Impossible de récupérer la base de données depuis l'appareil."},
            {"fr_FR", "ListRoundLogic", 3, "Echec de la commande."},
            {"fr_FR", "ListRoundLogic", 4, ""},
            {"en_US", "ListRoundLogic", 1, "Unable to built round list."},
            {"en_US", "ListRoundLogic", 2, "Read database from device fail."},
            {"en_US", "ListRoundLogic", 4, ""},
            {"fr_FR", "ProcessCommandsWithDeviceLogic", 0, "L'appareil n'est pas connecté."},
            {"fr_FR", "ProcessCommandsWithDeviceLogic", 1, "Impossible de récupérer la base de données de l'appareil."},
            {"fr_FR", "ProcessCommandsWithDeviceLogic", 2, ""},
            {"fr_FR", "ProcessCommandsWithDeviceLogic", 3, "Echec de la commande."},
            {"fr_FR", "ProcessCommandsWithDeviceLogic", 4, "Impossible de charger la base de données sur l'appareil."},
            {"en_US", "ProcessCommandsWithDeviceLogic", 1, "Download database from device fail."},
            {"en_US", "ProcessCommandsWithDeviceLogic", 2, ""},
            {"en_US", "ProcessCommandsWithDeviceLogic", 4, "Upload database to device fail."},
        };
        // Names each row by Logic, locale and code, e.g. "CloseDeviceLogic fr_FR 0". fromUtf8
        // decodes the accented literals, and an empty literal means that code must give an empty
        // text.
        for (const auto& row : rows)
            QTest::addRow("%s %s %d", row.logic, row.locale, row.code)
                << row.locale << row.logic << row.code << QString::fromUtf8(row.text);
    }
    void catalogues() {
        QFETCH(QString, locale);
        QFETCH(QString, logic);
        QFETCH(int, code);
        QFETCH(QString, text);
        // Set before the catalogue is loaded and the text is asked for, so both see this row's
        // locale.
        QLocale::setDefault(QLocale(locale));
        QTranslator translator;
        // A catalogue that fails to load stops the row here rather than at the comparison.
        QVERIFY(translator.load(":/tr/translate"));
        QCoreApplication::installTranslator(&translator);
        const QString actual = errorTexts().at(logic)(code);
        // Removed before QCOMPARE, which returns on failure; otherwise the translator, which lives
        // on the stack, would stay installed after it is destroyed.
        QCoreApplication::removeTranslator(&translator);
        QCOMPARE(actual, text);
    }
};

TS_TEST(WiredErrorTextsTest)
#include "tst_wired_error_texts.moc"
