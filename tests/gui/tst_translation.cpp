/*
 * Checks the application's translation catalogues through Qt's translator machinery.
 * TranslationTest sets the default QLocale, loads ":/tr/translate" into a fresh QTranslator,
 * installs it, compares QCoreApplication::translate results with the expected texts and then
 * removes it; cleanup restores the system locale after every row. One slot runs lupdate over the
 * application sources and cross-checks the extracted texts against the French and English .ts
 * files, using readCatalogue and the shown-as-written list. TranslationUnderLangTest starts this
 * executable again with a chosen LANG and with TS_TEST_CLASS naming TranslationProbe, then reads
 * the probe's PASS line from the child's output.
 */
#include "GuiResources.h"
#include "QtCatalogue.h"

#include <QCoreApplication>
#include <QFile>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QProcess>
#include <QTemporaryDir>
#include <QTranslator>
#include <QXmlStreamReader>
#include <QtTest>

#include <map>
#include <set>
#include <utility>

#include "TestRegistry.h"

namespace {
using TextKey = std::pair<QString, QString>; // context, source text

// The entries of a Qt Linguist file, each with its translation and whether that
// translation is finished (no "unfinished", "vanished" or "obsolete" mark).
struct CatalogueEntry {
    // Text of the <translation> element, empty when that element has no text.
    QString translation;
    // True only when the <translation> element carries no "type" attribute at all, whatever that
    // attribute's value would be.
    bool finished = true;
};

// Streams the .ts XML and keys each translation by the latest <name> and <source> read before it,
// so it relies on each message listing its source before its translation. error must be non-null
// and is written only on failure. An open failure gives an empty map; an XML error still returns
// the entries read up to that point. When a key occurs twice, the later translation wins.
std::map<TextKey, CatalogueEntry> readCatalogue(const QString& path, QString* error) {
    std::map<TextKey, CatalogueEntry> entries;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = path + ": " + file.errorString();
        return entries;
    }
    QXmlStreamReader xml(&file);
    QString context;
    QString source;
    while (!xml.atEnd()) {
        // Only start elements matter; text, end tags and other tokens are skipped.
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        // Any <name> element becomes the current context; every following message belongs to it
        // until the next one.
        if (xml.name() == QLatin1String("name")) {
            context = xml.readElementText();
        } else if (xml.name() == QLatin1String("source")) {
            source = xml.readElementText();
        } else if (xml.name() == QLatin1String("translation")) {
            CatalogueEntry entry;
            // For example, <translation type="unfinished">Foo</translation> gives finished false
            // and translation "Foo".
            entry.finished = xml.attributes().value("type").isEmpty();
            // The attributes are read first because readElementText moves the reader past the
            // element.
            entry.translation = xml.readElementText();
            // Operator[] overwrites an earlier entry with the same context and source.
            entries[{context, source}] = entry;
        }
    }
    // A parse error stops the loop at atEnd, and the message is reported instead of being lost.
    if (xml.hasError())
        *error = path + ": " + xml.errorString();
    return entries;
}

// The texts shown as written in every language: the catalogues deliberately hold
// no entry for them (a whole context when the source text is empty).
const std::set<TextKey>& shownAsWritten() {
    // A function-local static is built once on first use, so the returned reference stays valid
    // for the whole run. An empty source text stands for every text of its context.
    static const std::set<TextKey> texts{
        {"SynchroSelectiveWidget", ""},
        {"UpdateDeviceLogic", ""},
        {"GraphicController", QString::fromUtf8("appareil(s) connecté(s)")},
        {"TessalineProcessor", QString::fromUtf8("Recherche de mise à jour")},
        {"ProcessCommandsWithDeviceLogic", QString::fromUtf8("Chargement des clés")},
        {"ProcessCommandsWithSynchroDeviceLogic", QString::fromUtf8("Chargement des clés")},
        {"ToolsController", QString::fromUtf8("Mise à jour de Sorbenne")},
        {"ToolsController", QString::fromUtf8("Mise à jour terminée")},
        {"ToolsController", QString::fromUtf8("Un problème est survenue durant la mise à jour")},
        {"ToolsController", QString::fromUtf8("Chargement des clés radio")},
        {"ToolsController", QString::fromUtf8("Le chargement des clés radio a été effectué")},
        {"ToolsController", QString::fromUtf8("Un problème est survenue pendant le chargement des clés radio")},
        {"ToolsPage", QString::fromUtf8("Mise à jour de Sorbenne")},
    };
    return texts;
}

bool isShownAsWritten(const TextKey& key) {
    // Tries the exact pair first, then the context with an empty source. For example,
    // ("UpdateDeviceLogic", "anything") matches through the second lookup.
    return shownAsWritten().count(key) || shownAsWritten().count({key.first, QString()});
}

// For example, ("ToolsPage", "Précédent") reads as ToolsPage "Précédent" in fault messages.
QString describe(const TextKey& key) {
    return key.first + " \"" + key.second + "\"";
}
} // namespace

// The program loads ":/tr/translate" once; the resource system hands it the
// catalogue of the system language (from LANG), or nothing for other languages.
class TranslationTest : public QObject {
    Q_OBJECT

private slots:
    // Runs once before the first slot, ahead of every load of ":/tr/translate".
    void initTestCase() { GuiResources::initialize(); }
    // Runs after every data row, so a locale set by one row never carries over to the next.
    void cleanup() { QLocale::setDefault(QLocale::system()); }

    // The German row expects the load to fail, so both lookups return their source texts
    // unchanged. In the French row the accent is added to the detection text, while the connection
    // text is already in French and stays the same.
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
        // The catalogue that ":/tr/translate" yields follows the default locale set here.
        QLocale::setDefault(QLocale(locale));
        QTranslator translator;
        // The load result is compared as well, so the German row must find no catalogue at all.
        QCOMPARE(translator.load(":/tr/translate"), loads);
        QCoreApplication::installTranslator(&translator);
        // QCoreApplication::translate takes its source as UTF-8, which the accented literal on the
        // next line relies on.
        QCOMPARE(QCoreApplication::translate("TessalineProcessor", "Detection des appareils"), detection);
        QCOMPARE(QCoreApplication::translate("GraphicWidget", "Problème de connexion"), connection);
        // Removed so that the next row's translator is the only one consulted.
        QCoreApplication::removeTranslator(&translator);
    }

    // Every text the code marks for translation has a finished entry in both
    // catalogues, unless it is one of the few shown as written; every entry still
    // names a text of the code (a reworded source text would silently lose it).
    void everySourceTextTranslatedInBothCatalogues() {
        // The extracted file lives in a temporary folder that is deleted when the slot returns.
        QTemporaryDir dir;
        const QString extracted = dir.filePath("code.ts");
        QProcess lupdate;
        // TS_LUPDATE_PATH and TS_SOURCE_DIR are string macros fixed at build time. "-locations
        // none" leaves file references out of the extracted file.
        lupdate.start(QStringLiteral(TS_LUPDATE_PATH),
                      {"-silent", "-locations", "none", QStringLiteral(TS_SOURCE_DIR "/app"), "-ts", extracted});
        // The wait is capped at 120 s. It also returns false if lupdate could not be started.
        QVERIFY(lupdate.waitForFinished(120000));
        // lupdate's stderr becomes the failure message.
        QVERIFY2(lupdate.exitCode() == 0, lupdate.readAllStandardError().constData());
        QString error;
        const auto code = readCatalogue(extracted, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        // A floor on the number of extracted texts, so that a wrong folder, which would give an
        // empty map, cannot make every later check pass trivially. Only the keys of `code` are
        // used, not its finished flags.
        QVERIFY(code.size() > 100);
        QStringList faults;
        // The same error string is reused; it is still empty here because readCatalogue writes it
        // only on failure.
        for (const QString language : {"fr", "en"}) {
            const QString path = QStringLiteral(TS_SOURCE_DIR "/app/gui/translations/tessaline_%1.ts").arg(language);
            const auto catalogue = readCatalogue(path, &error);
            QVERIFY2(error.isEmpty(), qPrintable(error));
            // The three checks are independent, so one entry can be reported up to three times.
            for (const auto& [key, entry] : catalogue) {
                // An entry counts as unfinished when it is marked or when its text is empty.
                if (!entry.finished || entry.translation.isEmpty())
                    faults << language + ": unfinished " + describe(key);
                // An entry whose source was reworded or removed in the code no longer matches any
                // extracted key.
                if (!code.count(key))
                    faults << language + ": no such text in the code " + describe(key);
                if (isShownAsWritten(key))
                    faults << language + ": entry for a text shown as written " + describe(key);
            }
            // The reverse direction: each extracted text must either be an exception or have an
            // entry in this catalogue.
            for (const auto& entry : code) {
                if (!isShownAsWritten(entry.first) && !catalogue.count(entry.first))
                    faults << language + ": not translated " + describe(entry.first);
            }
        }
        // All faults of both languages are joined one per line, so a single run reports every
        // problem.
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join('\n')));
    }

    // Qt's own catalogue beside ours: the standard buttons speak the session's language.
    void qtCatalogue_data() {
        // The expected text of the No button, with "&" marking its mnemonic.
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("no");
        QTest::newRow("French") << "fr_FR"
                                << "&Non";
        QTest::newRow("English") << "en_US"
                                 << "&No";
    }
    void qtCatalogue() {
        QFETCH(QString, locale);
        QFETCH(QString, no);
        QtCatalogue catalogue;
        // On failure the message names the folder that QtCatalogue::folder() returns.
        QVERIFY2(catalogue.load(QLocale(locale)), qPrintable("no catalogue in " + QtCatalogue::folder()));
        QCoreApplication::installTranslator(catalogue.translator());
        // The box and its buttons are created after the install, so the button texts are looked up
        // through the installed translator.
        QMessageBox box;
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        const QString text = box.button(QMessageBox::No)->text();
        // The translator is removed before the comparison, because a failing QCOMPARE returns at
        // once and would otherwise leave it installed.
        QCoreApplication::removeTranslator(catalogue.translator());
        QCOMPARE(text, no);
    }

    // The diagnostic and about windows' texts: French only where it differs from
    // the source, English everywhere; line breaks are part of the texts.
    void windowTexts_data() {
        // Each row gives a context and a source text, plus the text expected under fr_FR and under
        // en_US.
        QTest::addColumn<QString>("context");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("french");
        QTest::addColumn<QString>("english");
        QTest::newRow("check name") << "DiagnosticController"
                                    << "Driver adb"
                                    << "Driver ADB"
                                    << "ADB driver";
        QTest::newRow("row name") << "DiagWidget"
                                  << "Test communication"
                                  << "Test de communication"
                                  << "Communication test";
        QTest::newRow("same in French") << "DiagWidget"
                                        << "Diagnostiquer"
                                        << "Diagnostiquer"
                                        << "Diagnose";
        QTest::newRow("first half of a message")
            << "DiagnosticController"
            << QString::fromUtf8("Le portable n'a pas les autorisations nécessaires pour communiquer via ADB. ")
            << QString::fromUtf8("L'appareil n'a pas les autorisations nécessaires pour communiquer par ADB. ")
            << "The device does not have the necessary permissions to communicate through ADB. ";
        QTest::newRow("lines")
            << "DiagnosticController"
            << QString::fromUtf8("L'appareil n'a pas pu être trouvé.\nVérfiez qu'il soit correctement "
                                 "branché et relancez le diagnostic.")
            << QString::fromUtf8("L'appareil n'a pas pu être trouvé.\nVérfiez qu'il soit correctement "
                                 "branché et relancez le diagnostic.")
            << "The device could not be found.\nMake sure that it is correctly connected and restart "
               "the diagnosis.";
        // In French the three dots of the source become a single ellipsis character.
        QTest::newRow("update button") << "AboutWidget" << QString::fromUtf8("Préparation...")
                                       << QString::fromUtf8("Préparation…") << "Prepare...";
        QTest::newRow("conflict") << "AboutWidget" << QString::fromUtf8("L'adresse IP \"%1\" existe déjà.")
                                  << QString::fromUtf8("L'adresse IP \"%1\" existe déjà.")
                                  << "IP address \"%1\" already exist.";
        QTest::newRow("dialog title") << "EntryDialog"
                                      << "Ajout/Modification liaison"
                                      << "Ajout/Modification"
                                      << "Add/Change link";
        // The tools window's pages: one context per page, so "Précédent" reads differently on two of them.
        QTest::newRow("refresh") << "HomePage"
                                 << "Rafraichir" << QString::fromUtf8("Rafraîchir") << "Refresh";
        QTest::newRow("previous, access page")
            << "AccessPage" << QString::fromUtf8("Précédent") << QString::fromUtf8("Précédent") << "Previous";
        QTest::newRow("previous, tools page")
            << "ToolsPage" << QString::fromUtf8("Précédent") << QString::fromUtf8("Précedent") << "Previous";
        QTest::newRow("wrong code") << "AccessPage"
                                    << "Le code que vous avez renseigne ne correspond pas au code attendu. Veuillez "
                                       "verifier que les informations permettant de generer le code sont correctes "
                                       "(Numero du portable + code aleatoire)"
                                    << QString::fromUtf8("Le code que vous avez renseigné ne correspond pas au code "
                                                         "attendu. Veuillez verifier que les informations permettant "
                                                         "de generer le code sont correctes (Numero du portable + "
                                                         "code aleatoire)")
                                    << "The code you entered does not match the expected code. Please check that the "
                                       "information used to generate the code is correct (mobile number + random code)";
        // The trailing line feed is part of the key, so a source without it would not match.
        QTest::newRow("line with its line feed")
            << "ToolsPage" << QString::fromUtf8("La liste des tournees n'a pas pu être charge.\n")
            << QString::fromUtf8("La liste des tournees n'a pas pu être chargée.\n")
            << "The round list could not be loaded.\n";
        // This row is one of the shownAsWritten texts: with no entry in either catalogue, both
        // languages fall back to the source.
        QTest::newRow("no entry") << "ToolsPage" << QString::fromUtf8("Mise à jour de Sorbenne")
                                  << QString::fromUtf8("Mise à jour de Sorbenne")
                                  << QString::fromUtf8("Mise à jour de Sorbenne");
        // Here the source is in English, so only the French catalogue changes it.
        QTest::newRow("batch's backup failure") << "ProcessCommandsWithDeviceLogic"
                                                << "Unable to save the device database on this computer."
                                                << QString::fromUtf8("Impossible d'enregistrer la base de données de "
                                                                     "l'appareil sur cet ordinateur.")
                                                << "Unable to save the device database on this computer.";
        QTest::newRow("window title") << "ToolsWindow"
                                      << "Tessaline - Outils"
                                      << "Tessaline - Outils"
                                      << "Tessaline - Tools";
    }

    void windowTexts() {
        QFETCH(QString, context);
        QFETCH(QString, source);
        QFETCH(QString, french);
        QFETCH(QString, english);
        // Both locales are checked within one row, each with a translator of its own.
        for (const auto& [locale, expected] : {std::pair<QString, QString>{"fr_FR", french}, {"en_US", english}}) {
            QLocale::setDefault(QLocale(locale));
            QTranslator translator;
            // Unlike the German row above, both of these languages must have a catalogue.
            QVERIFY(translator.load(":/tr/translate"));
            QCoreApplication::installTranslator(&translator);
            // The source is passed as UTF-8 to match how translate reads it. The contexts are
            // plain ASCII, so toLatin1 is enough for them.
            const QByteArray sourceBytes = source.toUtf8();
            QCOMPARE(QCoreApplication::translate(context.toLatin1().constData(), sourceBytes.constData()), expected);
            // Removed inside the loop, so the en_US pass consults only its own translator.
            QCoreApplication::removeTranslator(&translator);
        }
    }
};

// The same check in a process of its own whose language comes from LANG, as the
// program's does: the test executable runs itself with only the probe below.
class TranslationUnderLangTest : public QObject {
    Q_OBJECT

private slots:
    // The LANG values carry an encoding suffix, in the form a session sets them. German expects
    // the untranslated source back.
    void systemLanguageFromLang_data() {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("detection");
        QTest::newRow("French") << "fr_FR.UTF-8" << QString::fromUtf8("Détection des appareils");
        QTest::newRow("English") << "en_US.UTF-8"
                                 << "Detecting devices";
        QTest::newRow("German") << "de_DE.UTF-8"
                                << "Detection des appareils";
    }

    void systemLanguageFromLang() {
        QFETCH(QString, lang);
        QFETCH(QString, detection);
        // Variables that take precedence over LANG in locale lookup are removed, so LANG alone
        // decides the child's language.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"LC_ALL", "LC_MESSAGES", "LC_CTYPE", "LC_NUMERIC", "LANGUAGE"})
            env.remove(name);
        env.insert("LANG", lang);
        // TS_TEST_CLASS names the class the child runs, and TS_TRANSLATION_EXPECT carries the text
        // that TranslationProbe compares against.
        env.insert("TS_TEST_CLASS", "TranslationProbe");
        env.insert("TS_TRANSLATION_EXPECT", detection);
        QProcess probe;
        probe.setProcessEnvironment(env);
        // applicationFilePath is this very test executable, started with no arguments.
        probe.start(QCoreApplication::applicationFilePath(), QStringList{});
        QVERIFY(probe.waitForFinished(30000));
        const QByteArray out = probe.readAllStandardOutput();
        // The child's stdout, which holds QtTest's report, becomes the failure message.
        QVERIFY2(probe.exitCode() == 0, out.constData());
        // The PASS line is required because a skipped probe also exits with 0.
        QVERIFY2(out.contains("PASS   : TranslationProbe::loadedBySystemLanguage()"), out.constData());
    }
};

class TranslationProbe : public QObject {
    Q_OBJECT

private slots:
    void loadedBySystemLanguage() {
        const QString expected = qEnvironmentVariable("TS_TRANSLATION_EXPECT");
        // Under a normal run of the suite the variable is unset, so the probe skips.
        if (expected.isEmpty())
            QSKIP("run by TranslationUnderLangTest only");
        // The probe runs in a fresh process where TranslationTest::initTestCase never ran.
        GuiResources::initialize();
        QTranslator translator;
        // The load result is not checked: under German no catalogue is found, and the source text
        // is the expected answer.
        translator.load(":/tr/translate");
        QCoreApplication::installTranslator(&translator);
        QCOMPARE(QCoreApplication::translate("TessalineProcessor", "Detection des appareils"), expected);
        QCoreApplication::removeTranslator(&translator);
    }
};

TS_TEST(TranslationTest)
TS_TEST(TranslationUnderLangTest)
TS_TEST(TranslationProbe)
#include "tst_translation.moc"
