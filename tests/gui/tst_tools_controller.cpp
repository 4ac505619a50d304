// The tools controller with the processor's scriptable fake Logics: which
// command each action sends, the messages and list refreshes of each outcome,
// the round-file reading, the message table, and the waits at quit.

#include "DownloadRound.h"
#include "ListRound.h"
#include "MessageOptions.h"
#include "ProcessCommandsWithDevice.h"
#include "RemoveRound.h"
#include "RoundItem.h"
#include "RoundModel.h"
#include "TessalineProcessor.h"
#include "ToolsController.h"
#include "ToolsTestSupport.h"
#include "ToolsWindowBench.h"
#include "UploadRound.h"
#include "FakeLogicFactory.h"

#include <QFile>
#include <QMessageBox>
#include <QMutex>
#include <QSignalSpy>
#include <QTextCodec>
#include <QTranslator>
#include <QtTest>

#include "GuiResources.h"
#include "TestRegistry.h"

#include <memory>

namespace {

using tools_bench::handheld;

// What the batches were asked to do, one text per inner command after the
// removal of the demonstration rounds: "WORD key round|rounds".
class BatchRecorder {
public:
    // Locks because batches run their behaviours away from the test's thread, so two workers may
    // add at once; lines keep the order in which the adds took the lock.
    void add(const QString& text) {
        QMutexLocker locker(&m_mutex);
        m_lines << text;
    }
    // Returns a copy taken under the lock, so the test compares a snapshot even if a worker could
    // still be adding.
    QStringList lines() const {
        QMutexLocker locker(&m_mutex);
        return m_lines;
    }

private:
    // Mutable so that the const lines() can still lock it.
    mutable QMutex m_mutex;
    QStringList m_lines;
};

// Builds the text BatchRecorder keeps for one inner command. The static_cast is chosen by the
// command's name, so a command's name must match its concrete class. Names other than the three
// round commands get no round part. Example: a DownloadRound for key W0000001 with rounds {R1, R3}
// gives "DOWNLOADROUND W0000001 R1,R3"; with an empty list and round "ALL_ROUNDS" it gives
// "DOWNLOADROUND W0000001 ALL_ROUNDS"; a mark command gives "DOWNLOADMARK W0000001".
QString describe(const Command* command) {
    QString round;
    QStringList rounds;
    if (command->name == "DOWNLOADROUND") {
        round = static_cast<const DownloadRound*>(command)->round;
        rounds = static_cast<const DownloadRound*>(command)->rounds;
    } else if (command->name == "REMOVEROUND") {
        round = static_cast<const RemoveRound*>(command)->round;
        rounds = static_cast<const RemoveRound*>(command)->rounds;
    } else if (command->name == "UPLOADROUND") {
        round = static_cast<const UploadRound*>(command)->round;
        rounds = static_cast<const UploadRound*>(command)->rounds;
    }
    // The device key is always written, even for commands that name no round.
    QString text = command->name + ' ' + command->deviceKey;
    if (!round.isEmpty() || !rounds.isEmpty())
        text += ' ' + (rounds.isEmpty() ? round : rounds.join(','));
    return text;
}

// Wraps a behaviour so the batch's inner commands are recorded before the wrapped behaviour
// decides the outcome. The logic's command must be a ProcessCommandsWithDevice, since it is cast
// without a check.
FakeBehaviour recording(BatchRecorder* recorder, FakeBehaviour then) {
    return [recorder, then](FakeLogicBase* logic) {
        auto* batch = static_cast<ProcessCommandsWithDevice*>(logic->command.get());
        // Starts at 1: the first inner command is the removal of the demonstration rounds, which
        // every batch carries and no test row checks.
        for (int i = 1; i < batch->commands.size(); ++i)
            recorder->add(describe(batch->commands.at(i)));
        // Runs after the recording, so whatever outcome `then` gives, the lines are already there
        // when the test waits for the actions to end.
        then(logic);
    };
}

// The link to the handheld fails, then the batch reports its own failure.
FakeBehaviour linkLost() {
    // The order matters: the lost link comes first, so the outcomes test expects NO_DEVICES before
    // DOWNLOADROUND_ERR, and the handheld's name to be cleared.
    return [](FakeLogicBase* logic) {
        logic->emitProblemConnection();
        logic->emitError(1, "Download database from device fail.");
    };
}

// Gives every processor of the controller fake Logics configured by `configure`.
void useFakes(ToolsController& controller, std::function<void(FakeLogicFactory&)> configure) {
    // The hook runs for each processor the controller sets up, so each action gets a fresh factory
    // and the same configuration. `configure` is copied into the hook, but what it captures by
    // reference must still live while the controller's actions run.
    controller.setProcessorHook([configure](TessalineProcessor* processor) {
        auto factory = std::make_unique<FakeLogicFactory>();
        configure(*factory);
        processor->setLogicFactory(std::move(factory));
    });
}

// The keys of the messages shown, found back through the table; a remote
// failure shows as "Warning:<text>".
QStringList shownKeys(const QSignalSpy& spy, const ToolsController& controller) {
    // Turns each msgChanged emission (title, description, is-information) back into the key of the
    // matching table entry. When several entries match, the last one in messageKeys() wins; when
    // none does, the text stays as "title:description", e.g. "Warning:Device refused the round."
    // for a remote failure.
    QStringList keys;
    for (const QList<QVariant>& args : spy) {
        QString found = args.at(0).toString() + ':' + args.at(1).toString();
        for (const QString& key : controller.messageKeys()) {
            const MessageOptions* entry = controller.message(key);
            // The third argument must agree with whether the entry's icon is Information, so a
            // DONE and an ERR entry are never mistaken for each other even if their texts were
            // equal.
            if (entry->title() == args.at(0).toString() && entry->description() == args.at(1).toString() &&
                args.at(2).toBool() == (entry->icon() == QMessageBox::Information))
                found = key;
        }
        keys << found;
    }
    return keys;
}

// One text per row: code, then "loaded" for a row that cannot be ticked, then " ticked" if
// selected. Example: an interactive ticked R2 gives "R2  ticked" (the separator, an empty middle,
// then " ticked"); a row already on the handheld gives "R1 loaded"; an interactive unticked R3
// gives "R3 ".
QStringList modelRows(const RoundModel& model) {
    QStringList rows;
    for (const RoundItem* item : model.getListe())
        rows << QString("%1 %2%3").arg(item->idRound(), item->interactive() ? "" : "loaded",
                                       item->isSelected() ? " ticked" : "");
    return rows;
}

// Little-endian UTF-16 bytes; a leading U+FEFF becomes the mark FF FE.
QByteArray utf16le(const QString& text) {
    // Writes each UTF-16 code unit low byte first. No mark is added here: it only appears when the
    // text starts with U+FEFF, whose two bytes come out as FF then FE.
    QByteArray bytes;
    for (const QChar c : text) {
        bytes.append(char(c.unicode() & 0xff));
        bytes.append(char(c.unicode() >> 8));
    }
    return bytes;
}

// QMap walks its keys in sorted order, so {Sud: R2, Nord: R1} gives "Nord=R1 Sud=R2" whatever the
// insertion order; an empty map gives an empty string.
QString mapText(const QMap<QString, QString>& map) {
    QStringList entries;
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        entries << it.key() + '=' + it.value();
    return entries.join(' ');
}

} // namespace

// Each slot builds its own controller, and slots that start actions end with
// TOOLS_WAIT_FOR_ACTIONS, so no worker of one test outlives it into the next.
class ToolsControllerTest : public QObject {
    Q_OBJECT

private slots:
    // ---------------------------------------------------------------------------
    // Round files
    // ---------------------------------------------------------------------------

    void roundFiles_data() {
        // The file's raw bytes, then the round codes and names expected in the model, in file
        // order.
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("codes");
        QTest::addColumn<QStringList>("names");
        // The rows expect a '0' in the first column to mark a round line, the code in the next
        // eight characters and the name in the following twenty, both without blanks at their
        // ends; what follows the name and lines starting with any other character are ignored.
        // Here "Tournee du nord" plus five blanks fill the twenty, and " 5xyz" is dropped.
        QTest::newRow("header then meter line")
            << QByteArray("0ABCD1234Tournee du nord      5xyz\r\n1   1DUPONT Jean\r\n") << QStringList{"ABCD1234"}
            << QStringList{"Tournee du nord"};
        // Without a line starting with '0' nothing is listed, and no message is given either.
        QTest::newRow("no header line") << QByteArray("1   1DUPONT\n2xx\n") << QStringList() << QStringList();
        QTest::newRow("empty file") << QByteArray() << QStringList() << QStringList();
        // A round line shorter than its fields still gives a row with what is there: "0R1" gives
        // code R1 with no name, and a lone "0" gives a row with both empty.
        QTest::newRow("short lines") << QByteArray("0R1\n0R00002  Sud\n0\n") << QStringList{"R1", "R00002", ""}
                                     << QStringList{"", "Sud", ""};
        // LF line ends are accepted too, and the last round is read even without a final line end.
        QTest::newRow("two rounds, LF, no final line end")
            << QByteArray("0R00001  TOURNEE NORD        X\n1meter\n0R00002  TOURNEE SUD")
            << QStringList{"R00001", "R00002"} << QStringList{"TOURNEE NORD", "TOURNEE SUD"};
        // Bytes that are not UTF-8 and carry no mark are expected to be read through the Windows
        // code page, giving the name in the last column.
        QTest::newRow("Windows code page") << QByteArray("0R00003  Vall\xe9"
                                                         "e \x80 nord\r\n")
                                           << QStringList{"R00003"} << QStringList{QString::fromUtf8("Vallée € nord")};
        // The UTF-8 mark is skipped, so the code is R00004 and not prefixed with the mark's
        // characters.
        QTest::newRow("UTF-8 with its mark") << QByteArray("\xef\xbb\xbf"
                                                           "0R00004  Vall\xc3\xa9"
                                                           "e\r\n")
                                             << QStringList{"R00004"} << QStringList{QString::fromUtf8("Vallée")};
        // With the FF FE mark the file is read as UTF-16LE, two bytes per character, and the
        // non-round line "1x" is still ignored.
        QTest::newRow("UTF-16LE with its mark")
            << utf16le(QChar(0xfeff) + QString::fromUtf8("0R00005  Hôtel de ville\r\n1x\r\n")) << QStringList{"R00005"}
            << QStringList{QString::fromUtf8("Hôtel de ville")};
        // The '0' must be the very first character: a line starting with a blank is not a round
        // line.
        QTest::newRow("a line starting with a blank")
            << QByteArray(" 0R00006  Nord\n") << QStringList() << QStringList();
    }
    void roundFiles() {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, codes);
        QFETCH(QStringList, names);
        support::ProgramFolderFixture folder;
        QFile file(folder.file("round.rtr"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();
        // The spies are attached before askListRounds, so both changes of the busy state are
        // counted.
        ToolsController controller;
        QSignalSpy idle(&controller, &ToolsController::notActionRunChanged);
        QSignalSpy changed(&controller, &ToolsController::roundModelChanged);
        QSignalSpy messages(&controller, &ToolsController::msgChanged);
        // Reads the file before returning: the checks below run at once, with no wait for actions.
        controller.askListRounds(file.fileName());
        QStringList gotCodes;
        QStringList gotNames;
        for (const RoundItem* item : controller.roundModel()->getListe()) {
            gotCodes << item->idRound();
            gotNames << item->getName();
            // Rows from the file can always be ticked; only rounds already on the handheld are
            // shown as not interactive.
            QVERIFY(item->interactive());
        }
        QCOMPARE(gotCodes, codes);
        QCOMPARE(gotNames, names);
        // Exactly two changes: busy when the reading starts, idle when it ends, the second
        // carrying true.
        QCOMPARE(idle.count(), 2);
        QCOMPARE(idle.at(1).at(0).toBool(), true);
        QVERIFY(controller.notActionRun());
        QVERIFY(changed.count() >= 2); // cleared, then filled, even when nothing was found
        // Reading shows no message, even for an empty file.
        QCOMPARE(messages.count(), 0);
    }

    void unreadableRoundFile() {
        ToolsController controller;
        // Seeds the model with a row, so the test shows that a failed read empties the list rather
        // than leaving it.
        controller.fillListRoundsFile({"Old"}, {"R0"});
        QSignalSpy idle(&controller, &ToolsController::notActionRunChanged);
        QSignalSpy messages(&controller, &ToolsController::msgChanged);
        // A path that cannot be opened behaves like an empty file: list emptied, busy then idle,
        // no message.
        controller.askListRounds("/nonexistent/round.rtr");
        QCOMPARE(controller.roundModel()->rowCount(), 0);
        QCOMPARE(idle.count(), 2);
        QVERIFY(controller.notActionRun());
        QCOMPARE(messages.count(), 0);
    }

    // A round of the file is already on the handheld when its name is, whatever its code.
    void roundsAlreadyOnTheHandheldByName() {
        ToolsController controller;
        // On the handheld, Nord has code OTHER and Sud has code R2.
        controller.fillListRoundsDevice({"Nord", "Sud"}, {"OTHER", "R2"});
        QSignalSpy changed(&controller, &ToolsController::roundModelChanged);
        // Nord matches by name although its code differs, so R1 is "loaded"; "sud" does not match
        // "Sud", so R2 stays tickable even with the handheld's code: names are compared exactly
        // and codes are ignored.
        controller.fillListRoundsFile({"Nord", "Est", "sud"}, {"R1", "R3", "R2"});
        QCOMPARE(modelRows(*controller.roundModel()), QStringList({"R1 loaded", "R3 ", "R2 "}));
        // Filling from the file changes the model once.
        QCOMPARE(changed.count(), 1);
        // roundInDevice answers from the names of the handheld's rounds.
        QVERIFY(controller.roundInDevice("Nord"));
        QVERIFY(!controller.roundInDevice("Est"));
    }

    void handheldListForRemovalAndUnload() {
        ToolsController controller;
        controller.fillListRoundsFile({"From file"}, {"F1"});
        // Names B, A, a, B with codes R1 to R4: one name appears twice and two names differ only
        // by case.
        controller.fillListRoundsDevice({"B", "A", "a", "B"}, {"R1", "R2", "R3", "R4"});
        // Action 1 keeps the file's rows in the list.
        controller.setIdCommand(1);
        QCOMPARE(modelRows(*controller.roundModel()), QStringList({"F1 "}));
        QSignalSpy changed(&controller, &ToolsController::roundModelChanged);
        // Action 3 swaps the list for the handheld's rounds: A gives R2, a gives R3, and B gives
        // R4 because the second B replaced R1; since "A" < "B" < "a" in code units the rows come
        // out R2, R4, R3.
        controller.setIdCommand(3);
        // Sorted by name in code units; a later equal name replaced the earlier code.
        QCOMPARE(modelRows(*controller.roundModel()), QStringList({"R2 ", "R4 ", "R3 "}));
        // The swap is a single model change.
        QCOMPARE(changed.count(), 1);
        // clearListRounds empties whichever list is shown.
        controller.clearListRounds();
        QCOMPARE(controller.roundModel()->rowCount(), 0);
    }

    void tickingRelaysTheModelChange() {
        ToolsController controller;
        controller.fillListRoundsFile({"Nord"}, {"R1"});
        QSignalSpy changed(&controller, &ToolsController::roundModelChanged);
        // Ticking through the model's own setData must reach the controller's roundModelChanged,
        // once, so views bound to the controller see ticks made in the list.
        QVERIFY(controller.roundModel()->setData(controller.roundModel()->index(0), true, RoundModel::SelectedRole));
        QCOMPARE(changed.count(), 1);
    }

    // ---------------------------------------------------------------------------
    // Messages
    // ---------------------------------------------------------------------------

    void messageTable_data() {
        // A key, its icon, its untranslated title and description, the English title and
        // description, and the French description once translated.
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("icon");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("englishTitle");
        QTest::addColumn<QString>("englishDescription");
        QTest::addColumn<QString>("frenchDescription");
        // Kept as ints, to compare directly with what MessageOptions::icon() returns.
        const int ok = QMessageBox::Information;
        const int ko = QMessageBox::Critical;
        // Builds the expected texts from UTF-8 literals that carry accented letters.
        auto u = [](const char* text) { return QString::fromUtf8(text); };
        // A DONE key always has the Information icon and an ERR key the Critical one; the DONE and
        // ERR of one action share their title.
        QTest::newRow("DOWNLOADMARK_DONE") << "DOWNLOADMARK_DONE" << ok << "Chargement des marquages"
                                           << u("Le chargement des marquages a été effectué") << "Loading marks"
                                           << "Loading of marks completed"
                                           << "Le chargement des marquages terminé";
        QTest::newRow("DOWNLOADMARK_ERR")
            << "DOWNLOADMARK_ERR" << ko << "Chargement des marquages"
            << u("Un problème est survenue pendant le chargement des marquages") << "Loading marks"
            << "There was a problem loading the marks"
            << u("Un problème est survenu durant le chargement des marquages");
        QTest::newRow("DOWNLOADMESSAGE_DONE") << "DOWNLOADMESSAGE_DONE" << ok << "Chargement des messages"
                                              << u("Le chargement des messages a été effectué") << "Loading messages"
                                              << "Loading messages completed"
                                              << "Chargement des messages terminé";
        QTest::newRow("DOWNLOADMESSAGE_ERR")
            << "DOWNLOADMESSAGE_ERR" << ko << "Chargement des messages"
            << u("Un problème est survenue pendant le chargement des messages") << "Loading messages"
            << "There was a problem loading messages" << u("Un problème est survenu lors du chargement des messages");
        QTest::newRow("DOWNLOADROUND_DONE") << "DOWNLOADROUND_DONE" << ok << u("Chargement des tournées")
                                            << u("Le chargement des tournées a été effectué") << "Loading rounds"
                                            << "Loading rounds completed" << u("Chargement des tournées terminé");
        QTest::newRow("DOWNLOADROUND_ERR")
            << "DOWNLOADROUND_ERR" << ko << u("Chargement des tournées")
            << u("Un problème est survenue pendant le chargement des tournées") << "Loading rounds"
            << "There was a problem loading rounds" << u("Un problème est survenu lors du chargement des tournées");
        QTest::newRow("REMOVEROUND_DONE") << "REMOVEROUND_DONE" << ok << u("Suppression des tournées")
                                          << u("La suppression des tournées a été effectué") << "Removing rounds"
                                          << "Removing rounds completed" << u("Suppresion des tournées terminé");
        QTest::newRow("REMOVEROUND_ERR") << "REMOVEROUND_ERR" << ko << u("Suppression des tournées")
                                         << u("Un problème est survenue pendant la suppression des tournées")
                                         << "Removing rounds"
                                         << "There was a problem deleting rounds"
                                         << u("Un problème est survenu lors de la suppression des tournées");
        QTest::newRow("UPLOADROUND_DONE") << "UPLOADROUND_DONE" << ok << u("Dechargement des tournées")
                                          << u("Le déchargement des tournées a été effectué") << "Unloading rounds"
                                          << "Unloading rounds completed" << u("Déchargement des tournées termnié");
        QTest::newRow("UPLOADROUND_ERR") << "UPLOADROUND_ERR" << ko << u("Dechargement des tournées")
                                         << u("Un problème est survenue pendant du déchargement des tournées")
                                         << "Unloading rounds"
                                         << "There was a problem unloading rounds"
                                         << u("Un problème est survenu lors du déchargement des tournées");
        // For the update and radio-key entries the rows expect the same texts in English as in the
        // source and in French.
        QTest::newRow("UPDATEDEVICE_DONE")
            << "UPDATEDEVICE_DONE" << ok << u("Mise à jour de Sorbenne") << u("Mise à jour terminée")
            << u("Mise à jour de Sorbenne") << u("Mise à jour terminée") << u("Mise à jour terminée");
        QTest::newRow("UPDATEDEVICE_ERR")
            << "UPDATEDEVICE_ERR" << ko << u("Mise à jour de Sorbenne")
            << u("Un problème est survenue durant la mise à jour") << u("Mise à jour de Sorbenne")
            << u("Un problème est survenue durant la mise à jour")
            << u("Un problème est survenue durant la mise à jour");
        QTest::newRow("DOWNLOADAMRKEY_DONE")
            << "DOWNLOADAMRKEY_DONE" << ok << u("Chargement des clés radio")
            << u("Le chargement des clés radio a été effectué") << u("Chargement des clés radio")
            << u("Le chargement des clés radio a été effectué") << u("Le chargement des clés radio a été effectué");
        QTest::newRow("DOWNLOADAMRKEY_ERR")
            << "DOWNLOADAMRKEY_ERR" << ko << u("Chargement des clés radio")
            << u("Un problème est survenue pendant le chargement des clés radio") << u("Chargement des clés radio")
            << u("Un problème est survenue pendant le chargement des clés radio")
            << u("Un problème est survenue pendant le chargement des clés radio");
        // NO_DEVICES has no DONE counterpart: it is only ever a failure, shown with the Critical
        // icon.
        QTest::newRow("NO_DEVICES")
            << "NO_DEVICES" << ko << "Connexion au portable"
            << u("Une erreur de connexion avec le portable est survenue. Vérifiez qu'il est bien connecté et qu'il se "
                 "trouve en communication")
            << "Connecting to device"
            << "A connection error with the device has occurred. Check that it is connected and in communication"
            << u("Une erreur de connexion avec l'appareil est survenue. Vérifiez qu'il est connecté et en "
                 "communication");
    }
    void messageTable() {
        QFETCH(QString, key);
        QFETCH(int, icon);
        QFETCH(QString, title);
        QFETCH(QString, description);
        QFETCH(QString, englishTitle);
        QFETCH(QString, englishDescription);
        QFETCH(QString, frenchDescription);
        {
            // Built before any translator is installed, so the entry holds the source texts.
            ToolsController controller;
            // These 15 rows name 15 distinct keys, so with this count the rows check the whole
            // table.
            QCOMPARE(controller.messageKeys().size(), 15);
            const MessageOptions* entry = controller.message(key);
            QVERIFY(entry);
            QCOMPARE(entry->icon(), icon);
            QCOMPARE(entry->title(), title);
            QCOMPARE(entry->description(), description);
        }
        // The texts are translated when the controller is built.
        GuiResources::initialize();
        for (const char* language : {"en_US", "fr_FR"}) {
            // The locale and the translator are both in place before the controller is built,
            // since the controller translates its texts when it is built.
            QLocale::setDefault(QLocale(language));
            QTranslator translator;
            QVERIFY(translator.load(":/tr/translate"));
            QCoreApplication::installTranslator(&translator);
            ToolsController controller;
            const MessageOptions* entry = controller.message(key);
            // In English title and description are checked; in French only the description.
            if (QByteArray(language) == "en_US") {
                QCOMPARE(entry->title(), englishTitle);
                QCOMPARE(entry->description(), englishDescription);
            } else {
                QCOMPARE(entry->description(), frenchDescription);
            }
            // Removed and the locale restored before the next language and the next test, which
            // expect source texts again.
            QCoreApplication::removeTranslator(&translator);
            QLocale::setDefault(QLocale::system());
        }
    }

    void warningTitleTranslated() {
        GuiResources::initialize();
        QLocale::setDefault(QLocale("fr_FR"));
        QTranslator translator;
        QVERIFY(translator.load(":/tr/translate"));
        QCoreApplication::installTranslator(&translator);
        // A remote failure's title is looked up as "Warning" in the ToolsController context;
        // French gives "Attention".
        QCOMPARE(QCoreApplication::translate("ToolsController", "Warning"), QString("Attention"));
        QCoreApplication::removeTranslator(&translator);
        QLocale::setDefault(QLocale::system());
    }

    void configureMessage_data() {
        // The word passed to configureMessage, the done flag, the key expected to be shown,
        // whether the busy state changes, and whether the handheld's name survives.
        QTest::addColumn<QString>("word");
        QTest::addColumn<bool>("done");
        QTest::addColumn<QString>("shown"); // empty: no message
        QTest::addColumn<bool>("idleSet");
        QTest::addColumn<bool>("nameKept");
        // Words are matched whatever their case: a lower-case word gives the same key as its
        // upper-case one.
        QTest::newRow("load done") << "DOWNLOADROUND" << true << "DOWNLOADROUND_DONE" << true << true;
        QTest::newRow("load failed, lower case") << "downloadround" << false << "DOWNLOADROUND_ERR" << true << true;
        QTest::newRow("marks done") << "DOWNLOADMARK" << true << "DOWNLOADMARK_DONE" << true << true;
        QTest::newRow("radio keys failed") << "DOWNLOADAMRKEY" << false << "DOWNLOADAMRKEY_ERR" << true << true;
        QTest::newRow("update done") << "UPDATEDEVICE" << true << "UPDATEDEVICE_DONE" << true << true;
        // A lost handheld always shows NO_DEVICES, whether done is true or not, and clears the
        // handheld's name.
        QTest::newRow("lost, done or not") << "DEVICE_LOST" << true << "NO_DEVICES" << true << false;
        // A listing, failed or not, and an unknown word show nothing but still set the page idle.
        QTest::newRow("listing") << "LISTROUND" << true << "" << true << true;
        QTest::newRow("listing failed") << "LISTROUND" << false << "" << true << true;
        QTest::newRow("unknown word") << "FOO" << true << "" << true << true;
        // The end of communications neither shows a message nor changes the busy state.
        QTest::newRow("end of communications") << "CLOSEDEVICE" << true << "" << false << true;
        QTest::newRow("end of communications, lower case") << "closedevice" << false << "" << false << true;
    }
    void configureMessage() {
        QFETCH(QString, word);
        QFETCH(bool, done);
        QFETCH(QString, shown);
        QFETCH(bool, idleSet);
        QFETCH(bool, nameKept);
        support::ProgramFolderFixture folder;
        ToolsController controller;
        // Naming the handheld starts a listing of its rounds; the wait lets it end before the
        // spies are attached, so its outcome is not counted here.
        controller.setDeviceName("R58M12ABCDEF");
        TOOLS_WAIT_FOR_ACTIONS(controller, 30000);
        QSignalSpy messages(&controller, &ToolsController::msgChanged);
        QSignalSpy idle(&controller, &ToolsController::notActionRunChanged);
        // Handled at once: the checks follow with no wait.
        controller.configureMessage(word, done);
        QCOMPARE(shownKeys(messages, controller), shown.isEmpty() ? QStringList() : QStringList{shown});
        if (!shown.isEmpty()) {
            // The controller's title and icon follow the message just shown.
            QCOMPARE(controller.title(), controller.message(shown)->title());
            QCOMPARE(controller.icon(), controller.message(shown)->icon());
        }
        QCOMPARE(idle.count(), idleSet ? 1 : 0);
        QCOMPARE(controller.deviceName(), nameKept ? QString("R58M12ABCDEF") : QString());
    }

    void initialMessage() {
        ToolsController controller;
        // The values before any message has been shown; the record's port is -1 while no handheld
        // is chosen.
        QCOMPARE(controller.title(), QString("Title"));
        QCOMPARE(controller.description(), QString("Description"));
        QCOMPARE(controller.icon(), 0);
        QVERIFY(controller.notActionRun());
        QCOMPARE(controller.record().port, -1);
    }

    // ---------------------------------------------------------------------------
    // Commands through the processor, with fake Logics
    // ---------------------------------------------------------------------------

    // Which rounds a command names: "ALL_ROUNDS", the ticked ones, or those not
    // yet on the handheld; and with which handheld key.
    void roundsNamed_data() {
        // The action index, the round choice (-1 for all, -2 for the ticked rows), the handheld's
        // round names, the rows to tick, the application serial of the handheld, and the one text
        // the batch should be asked.
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("codeIndex");
        QTest::addColumn<QStringList>("onHandheld");
        QTest::addColumn<QList<int>>("ticked");
        QTest::addColumn<QString>("appSerial");
        QTest::addColumn<QString>("sent");
        // With nothing on the handheld, "all" is sent as ALL_ROUNDS.
        QTest::newRow("load all, none there") << 2 << -1 << QStringList() << QList<int>() << ""
                                              << "DOWNLOADROUND W0000001 ALL_ROUNDS";
        // Sud is already on the handheld, so loading all names only the others, R1 and R3, in file
        // order.
        QTest::newRow("load all, some there") << 2 << -1 << QStringList{"Sud"} << QList<int>() << ""
                                              << "DOWNLOADROUND W0000001 R1,R3";
        // When every round is already there, the list of missing ones is empty and ALL_ROUNDS is
        // sent again.
        QTest::newRow("load all, all there") << 2 << -1 << QStringList{"Nord", "Sud", "Est"} << QList<int>() << ""
                                             << "DOWNLOADROUND W0000001 ALL_ROUNDS";
        // Ticked rows 0 and 2 give R1 and R3, in row order.
        QTest::newRow("load ticked") << 2 << -2 << QStringList() << QList<int>{0, 2} << ""
                                     << "DOWNLOADROUND W0000001 R1,R3";
        // When the handheld has an application serial, that serial is the key of the command
        // instead of the handheld's own.
        QTest::newRow("application serial as key") << 2 << -1 << QStringList() << QList<int>() << "APP00001"
                                                   << "DOWNLOADROUND APP00001 ALL_ROUNDS";
        // Removing the ticked row 1 names R2 alone.
        QTest::newRow("remove ticked") << 3 << -2 << QStringList() << QList<int>{1} << ""
                                       << "REMOVEROUND W0000001 R2";
        QTest::newRow("unload all") << 4 << -1 << QStringList() << QList<int>() << ""
                                    << "UPLOADROUND W0000001 ALL_ROUNDS";
        // Marks and messages carry no round, so only the word and the key are written.
        QTest::newRow("marks") << 0 << -1 << QStringList() << QList<int>() << ""
                               << "DOWNLOADMARK W0000001";
        QTest::newRow("messages") << 1 << -1 << QStringList() << QList<int>() << ""
                                  << "DOWNLOADMESSAGE W0000001";
    }
    void roundsNamed() {
        QFETCH(int, index);
        QFETCH(int, codeIndex);
        QFETCH(QStringList, onHandheld);
        QFETCH(QList<int>, ticked);
        QFETCH(QString, appSerial);
        QFETCH(QString, sent);
        support::ProgramFolderFixture folder;
        BatchRecorder recorder;
        ToolsController controller;
        // Every batch succeeds after its inner commands have been recorded.
        useFakes(controller, [&recorder](FakeLogicFactory& factory) {
            factory.setBehaviour("batch", recording(&recorder, fake::batchSucceeds()));
        });
        // The record is listed before it is chosen.
        controller.setRecordList({handheld("W0000001", CommunicationMode::Wired, appSerial)});
        controller.setRecord(handheld("W0000001", CommunicationMode::Wired, appSerial));
        // The names double as codes, enough here since loading compares by name.
        controller.fillListRoundsDevice(onHandheld, onHandheld);
        controller.fillListRoundsFile({"Nord", "Sud", "Est"}, {"R1", "R2", "R3"});
        // Ticks each row, in the order given.
        for (int row : ticked)
            controller.roundModel()->clickRow(row, true);
        // The file path passed is not read by the fake batch.
        controller.processCommand(index, folder.file("in.txt"), codeIndex);
        // The batch runs on a worker, so the recorder is only read once every action has ended.
        TOOLS_WAIT_FOR_ACTIONS(controller, 30000);
        // Exactly one inner command besides the removal of the demonstration rounds.
        QCOMPARE(recorder.lines(), QStringList{sent});
    }

    // Each outcome gives its messages, in order, and only a success refreshes the lists.
    void outcomes_data() {
        // The action index, the round choice, the fake behaviour, the keys shown in order, the
        // model rows after the run, the handheld's rounds as "name=code", and whether the
        // handheld's name is kept.
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("codeIndex");
        QTest::addColumn<QString>("behaviour");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QString>("deviceRounds");
        QTest::addColumn<bool>("nameKept");
        // Before: Nord (R1) on the handheld; Sud (R2) and Est (R3) from the file, Sud ticked.
        const QStringList before{"R1 loaded", "R2  ticked", "R3 "};
        // Only the ticked Sud is loaded: its row becomes "loaded", the handheld gains Sud=R2 and
        // Est stays tickable.
        QTest::newRow("load ticked, done") << 2 << -2 << "succeed" << QStringList{"DOWNLOADROUND_DONE"}
                                           << QStringList{"R1 loaded", "R2 loaded", "R3 "} << "Nord=R1 Sud=R2" << true;
        // Loading all marks every row loaded, and the handheld's map lists all three in name
        // order.
        QTest::newRow("load all, done") << 2 << -1 << "succeed" << QStringList{"DOWNLOADROUND_DONE"}
                                        << QStringList{"R1 loaded", "R2 loaded", "R3 loaded"} << "Est=R3 Nord=R1 Sud=R2"
                                        << true;
        // A failed batch leaves both lists exactly as before.
        QTest::newRow("load, failed") << 2 << -2 << "fail" << QStringList{"DOWNLOADROUND_ERR"} << before << "Nord=R1"
                                      << true;
        // A lost link shows two messages, leaves the lists alone and forgets the handheld's name.
        QTest::newRow("load, handheld lost")
            << 2 << -2 << "lost" << QStringList{"NO_DEVICES", "DOWNLOADROUND_ERR"} << before << "Nord=R1" << false;
        // Removing rounds from a cabled handheld is followed by the update of its
        // application, whose outcome is told as the update's.
        QTest::newRow("remove ticked, done")
            << 3 << -2 << "succeed" << QStringList{"REMOVEROUND_DONE", "UPDATEDEVICE_DONE"}
            << QStringList{"R1 loaded", "R3 "} << "Nord=R1" << true;
        // Removing all empties the shown rows and the handheld's rounds.
        QTest::newRow("remove all, done")
            << 3 << -1 << "succeed" << QStringList{"REMOVEROUND_DONE", "UPDATEDEVICE_DONE"} << QStringList() << ""
            << true;
        // The removal's outcome is told as done even when the update after it fails.
        QTest::newRow("remove all, update failed")
            << 3 << -1 << "updateFails" << QStringList{"REMOVEROUND_DONE", "UPDATEDEVICE_ERR"} << QStringList() << ""
            << true;
        // An update that could not even ask what to install is no update done.
        QTest::newRow("remove all, update not done")
            << 3 << -1 << "updateNotDone" << QStringList{"REMOVEROUND_DONE", "UPDATEDEVICE_ERR"} << QStringList() << ""
            << true;
        // Index 5 is the update alone: one message, lists untouched.
        QTest::newRow("update, done") << 5 << -1 << "succeed" << QStringList{"UPDATEDEVICE_DONE"} << before << "Nord=R1"
                                      << true;
        QTest::newRow("update, not done")
            << 5 << -1 << "updateNotDone" << QStringList{"UPDATEDEVICE_ERR"} << before << "Nord=R1" << true;
        QTest::newRow("remove, failed") << 3 << -1 << "fail" << QStringList{"REMOVEROUND_ERR"} << before << "Nord=R1"
                                        << true;
        // Unloading shows its message but leaves the rows as they were before.
        QTest::newRow("unload, done") << 4 << -1 << "succeed" << QStringList{"UPLOADROUND_DONE"} << before << "Nord=R1"
                                      << true;
        // A cellular handheld goes through the "synchroBatch" logic; its failure text is not a
        // table entry, so shownKeys keeps it as "Warning:<text>".
        QTest::newRow("remote batch failed")
            << 2 << -1 << "remote" << QStringList{"Warning:Device refused the round."} << before << "Nord=R1" << true;
    }
    void outcomes() {
        QFETCH(int, index);
        QFETCH(int, codeIndex);
        QFETCH(QString, behaviour);
        QFETCH(QStringList, shown);
        QFETCH(QStringList, rows);
        QFETCH(QString, deviceRounds);
        QFETCH(bool, nameKept);
        support::ProgramFolderFixture folder;
        ToolsController controller;
        // "succeed" and "remote" set no batch behaviour, so the factory's own is used for the
        // batch; "synchroBatch" is set to fail in every row but only the cellular handheld reaches
        // it.
        useFakes(controller, [behaviour](FakeLogicFactory& factory) {
            if (behaviour == "fail")
                factory.setBehaviour("batch", fake::failNow(2, "Command fail."));
            else if (behaviour == "lost")
                factory.setBehaviour("batch", linkLost());
            else if (behaviour == "updateFails")
                factory.setBehaviour("update", fake::failNow(3, "Update failed."));
            else if (behaviour == "updateNotDone")
                factory.setBehaviour("update", fake::notDoneNow("no update catalog"));
            factory.setBehaviour("synchroBatch", fake::failNow(4, "Device refused the round."));
        });
        // Only the "remote" row uses a cellular handheld; every other row uses a cabled one, which
        // the removal-then-update rows need.
        const Record target = handheld("W0000001", behaviour == "remote" ? int(CommunicationMode::Cellular)
                                                                         : int(CommunicationMode::Wired));
        controller.setRecordList({target});
        controller.setRecord(target);
        // Naming the handheld starts a listing; it is waited out before the lists are seeded.
        controller.setDeviceName("W0000001");
        TOOLS_WAIT_FOR_ACTIONS(controller, 30000);
        // Seeded after the wait, so the listing's result cannot replace these lists.
        controller.fillListRoundsDevice({"Nord"}, {"R1"});
        controller.fillListRoundsFile({"Nord", "Sud", "Est"}, {"R1", "R2", "R3"});
        // Ticks row 1, Sud.
        controller.roundModel()->clickRow(1, true);

        QSignalSpy messages(&controller, &ToolsController::msgChanged);
        QSignalSpy idle(&controller, &ToolsController::notActionRunChanged);
        QStringList order;
        // Records the order of messages and list refreshes; the spies above count them too.
        connect(&controller, &ToolsController::msgChanged, [&] { order << "message"; });
        connect(&controller, &ToolsController::roundModelChanged, [&] { order << "list"; });
        controller.processCommand(index, folder.file("in.txt"), codeIndex);
        // processCommand sets the page busy before returning, before any worker has finished.
        QCOMPARE(idle.count(), 1);
        QVERIFY(!controller.notActionRun());
        TOOLS_WAIT_FOR_ACTIONS(controller, 30000);
        QCOMPARE(shownKeys(messages, controller), shown);
        QCOMPARE(modelRows(*controller.roundModel()), rows);
        QCOMPARE(mapText(controller.deviceRounds()), deviceRounds);
        QCOMPARE(controller.deviceName(), nameKept ? QString("W0000001") : QString());
        QVERIFY(controller.notActionRun());
        // Busy from the start to the end of the run, the update after a removal included.
        QCOMPARE(idle.count(), 2);
        QCOMPARE(idle.last().at(0).toBool(), true);
        // When the lists are refreshed, the outcome's message is shown first.
        if (order.contains("list"))
            QCOMPARE(order.first(), QString("message"));
    }

    void commandsThatStartNothing_data() {
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("codeIndex");
        // Index 6 and index -1 fall outside the actions.
        QTest::newRow("index 6") << 6 << -1;
        QTest::newRow("index -1") << -1 << -1;
        // Ticking nothing must not turn into every round.
        QTest::newRow("remove, nothing ticked") << 3 << -2;
        // With nothing ticked, the ticked choice must not widen to every round, for loading,
        // removing or unloading alike.
        QTest::newRow("load, nothing ticked") << 2 << -2;
        QTest::newRow("unload, nothing ticked") << 4 << -2;
    }
    void commandsThatStartNothing() {
        QFETCH(int, index);
        QFETCH(int, codeIndex);
        support::ProgramFolderFixture folder;
        ToolsController controller;
        BatchRecorder recorder;
        useFakes(controller, [&recorder](FakeLogicFactory& factory) {
            factory.setBehaviour("batch", recording(&recorder, fake::batchSucceeds()));
        });
        controller.setRecordList({handheld("W0000001")});
        controller.setRecord(handheld("W0000001"));
        controller.fillListRoundsFile({"Nord"}, {"R1"});
        QSignalSpy idle(&controller, &ToolsController::notActionRunChanged);
        controller.processCommand(index, folder.file("in.txt"), codeIndex);
        // Nothing runs, the busy state never changes and no batch is asked anything.
        QCOMPARE(controller.runningActions(), 0);
        QCOMPARE(idle.count(), 0);
        QVERIFY(recorder.lines().isEmpty());
    }

    // An action whose worker ends without any outcome (here an update the
    // processor skips: the handheld is not on a cable) still frees the page.
    void actionWithoutOutcomeFreesThePage() {
        support::ProgramFolderFixture folder;
        ToolsController controller;
        // The factory's own behaviours are used throughout.
        useFakes(controller, [](FakeLogicFactory&) {});
        // A Wifi handheld, so the update of index 5 is skipped by the processor.
        const Record listed = handheld("F0000001", CommunicationMode::Wifi);
        controller.setRecordList({listed});
        controller.setRecord(listed);
        controller.setDeviceName("F0000001");
        TOOLS_WAIT_FOR_ACTIONS(controller, 30000);
        QSignalSpy messages(&controller, &ToolsController::msgChanged);
        // The update takes no file.
        controller.processCommand(5, QString(), -1);
        QVERIFY(!controller.notActionRun());
        TOOLS_WAIT_FOR_ACTIONS(controller, 30000);
        // The skipped update still ends the action, with NO_DEVICES shown.
        QCOMPARE(shownKeys(messages, controller), QStringList{"NO_DEVICES"});
        QVERIFY(controller.notActionRun());
        // Nothing says the handheld is gone: the lock keeps its name.
        QCOMPARE(controller.deviceName(), QString("F0000001"));
    }

    // The person leaves a handheld whose rounds are still being listed: its list
    // arrives after the next handheld's and is dropped.
    void listingOfALeftHandheldIsDropped() {
        support::ProgramFolderFixture folder;
        ToolsController controller;
        useFakes(controller, [](FakeLogicFactory& factory) {
            // Answers by the device the listing names: the first handheld late, any other at once.
            factory.setBehaviour("listRound", [](FakeLogicBase* logic) {
                // The first handheld answers late.
                if (static_cast<ListRound*>(logic->command.get())->device == "W0000001") {
                    // The late answer is sent 400 ms later through the logic's own object, after
                    // the second handheld has been chosen.
                    QTimer::singleShot(400, logic->logicObject(), [logic] {
                        logic->emitListComplete({"Old round"}, {"OLD"});
                        logic->emitFinished();
                    });
                } else {
                    logic->emitListComplete({"New round"}, {"NEW"});
                    logic->emitFinished();
                }
            });
        });
        controller.setRecordList({handheld("W0000001"), handheld("W0000002")});
        controller.setRecord(handheld("W0000001"));
        controller.setDeviceName("W0000001");
        // Waits until the first listing is running, so that the switch below happens while it is
        // still at work.
        QTRY_COMPARE(controller.runningActions(), 1);
        // Choosing the second handheld starts its own listing, which answers at once.
        controller.setRecord(handheld("W0000002"));
        controller.setDeviceName("W0000002");
        TOOLS_WAIT_FOR_ACTIONS(controller, 30000);
        // Only the second handheld's rounds are kept; the late list of the first is dropped.
        QCOMPARE(mapText(controller.deviceRounds()), QString("New round=NEW"));
        QVERIFY(controller.notActionRun());
    }

    // Quitting while a command is at work: the end of communications waits for
    // it, then runs, and closeDevices returns once it is done.
    void closeDevicesWaitsForTheRunningCommand() {
        support::ProgramFolderFixture folder;
        ToolsController controller;
        QStringList events;
        // The behaviours note their events from worker threads, so the list is guarded.
        QMutex eventsLock;
        auto note = [&](const QString& event) {
            QMutexLocker locker(&eventsLock);
            events << event;
        };
        useFakes(controller, [&note](FakeLogicFactory& factory) {
            factory.setBehaviour("batch", [&note](FakeLogicBase* logic) {
                note("batch started");
                // The batch finishes 300 ms after it starts, and only then succeeds.
                QTimer::singleShot(300, logic->logicObject(), [logic, &note] {
                    note("batch ended");
                    fake::batchSucceeds()(logic);
                });
            });
            factory.setBehaviour("close", [&note](FakeLogicBase* logic) {
                // Notes the serial of the first record handed to the close logic; value(0) gives
                // an empty record when there is none.
                note("close " + logic->records.value(0).serial);
                logic->emitFinished();
            });
        });
        controller.setRecordList({handheld("W0000001")});
        controller.setRecord(handheld("W0000001"));
        QSignalSpy closed(&controller, &ToolsController::allDevicesAreClosed);
        // Starts the marks action, then quits at once, while the batch is still at work.
        controller.processCommand(0, folder.file("marks.txt"), -1);
        controller.closeDevices();
        // closeDevices returns only after the batch has ended and the close has run: the events
        // are read with no wait.
        QCOMPARE(events, QStringList({"batch started", "batch ended", "close W0000001"}));
        // allDevicesAreClosed is emitted once, before closeDevices returns.
        QCOMPARE(closed.count(), 1);
        TOOLS_WAIT_FOR_ACTIONS(controller, 30000);
    }

    void closeDevicesWithoutHandhelds() {
        support::ProgramFolderFixture folder;
        ToolsController controller;
        QSignalSpy closed(&controller, &ToolsController::allDevicesAreClosed);
        QSignalSpy messages(&controller, &ToolsController::msgChanged);
        // With no handheld listed, closeDevices still reports everything closed, once, and shows
        // no message.
        controller.closeDevices();
        QCOMPARE(closed.count(), 1);
        QCOMPARE(messages.count(), 0);
        TOOLS_WAIT_FOR_ACTIONS(controller, 30000);
    }

    // A command that outlives the bound of the wait at quit does not hold the
    // program for ever: the end of communications goes ahead.
    void closeDevicesWaitIsBounded() {
        support::ProgramFolderFixture folder;
        ToolsController controller;
        // With these bounds closeDevices must return in under 5 s while the batch lasts 10 s.
        controller.setQuitWaits(200, 5000);
        // Far longer than the wait at quit, so that a loaded machine cannot blur the two.
        useFakes(controller,
                 [](FakeLogicFactory& factory) { factory.setBehaviour("batch", fake::finishAfter(10000)); });
        controller.setRecordList({handheld("W0000001")});
        controller.setRecord(handheld("W0000001"));
        controller.processCommand(0, folder.file("marks.txt"), -1);
        QElapsedTimer clock;
        clock.start();
        controller.closeDevices();
        // The elapsed time is printed if the check fails.
        QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));
        TOOLS_WAIT_FOR_ACTIONS(controller, 30000);
    }

    // Quitting while the device search waits on a peer that does not answer:
    // the search is stopped, the program is not held for it.
    void closeDevicesStopsTheSearch() {
        support::ProgramFolderFixture folder;
        ToolsController controller;
        // Waits far beyond what stopping the search takes on a loaded machine.
        controller.setQuitWaits(60000, 60000);
        // A delay of -1 keeps the fake search waiting, so it only ends when stopped.
        useFakes(controller, [](FakeLogicFactory& factory) { factory.setDiscoveryDelay(-1); });
        QSignalSpy closed(&controller, &ToolsController::allDevicesAreClosed);
        controller.trackDevices();
        // The search counts as one running action.
        QCOMPARE(controller.runningActions(), 1);
        QElapsedTimer clock;
        clock.start();
        controller.closeDevices();
        // Under 30 s although both waits allow 60 s: the search is stopped rather than waited out.
        QVERIFY2(clock.elapsed() < 30000, qPrintable(QString::number(clock.elapsed())));
        // The close is still reported once.
        QCOMPARE(closed.count(), 1);
        TOOLS_WAIT_FOR_ACTIONS(controller, 30000);
    }

    // Every action of a session sets a processor of its own up: the process log
    // keeps them all, each after its own start line, so that a removal's lines are
    // still there after the next action.
    void theSessionsActionsAllStayInTheProcessLog() {
        support::ProgramFolderFixture folder;
        ToolsController controller;
        useFakes(controller, [](FakeLogicFactory&) {});
        controller.setRecordList({handheld("W0000001")});
        controller.setRecord(handheld("W0000001"));
        // A removal with no file, then the marks, each waited out so their log lines cannot
        // interleave.
        controller.processCommand(3, QString(), -1);
        TOOLS_WAIT_FOR_ACTIONS(controller, 30000);
        controller.processCommand(0, folder.file("marks.txt"), -1);
        TOOLS_WAIT_FOR_ACTIONS(controller, 30000);
        // The process log sits under logs/ in the program folder.
        QFile file(folder.file("logs/tessaline.log"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray log = file.readAll();
        // One start line per action: the second processor adds to the log instead of starting it
        // anew.
        QCOMPARE(log.count("STARTED AT"), 2);
        const int removal = log.indexOf("{TessalineProcessor} REMOVEROUND");
        const int secondStart = log.lastIndexOf("STARTED AT");
        const int mark = log.indexOf("{TessalineProcessor} DOWNLOADMARK");
        // The removal's line lies between the two start lines and the marks' line after the
        // second; the log is printed if this fails.
        QVERIFY2(removal >= 0 && removal < secondStart && secondStart < mark, log.constData());
    }

    void searchPublishesTheList() {
        support::ProgramFolderFixture folder;
        ToolsController controller;
        useFakes(controller, [](FakeLogicFactory& factory) {
            // The search finds two handhelds, one cabled and one cellular.
            factory.setFound({handheld("W0000001"), handheld("R0000001", CommunicationMode::Cellular)});
        });
        QSignalSpy listed(&controller, &ToolsController::recordListChanged);
        QSignalSpy idle(&controller, &ToolsController::notActionRunChanged);
        controller.trackDevices();
        TOOLS_WAIT_FOR_ACTIONS(controller, 30000);
        // The list is published once, carrying both handhelds, and the controller keeps them as
        // its record list.
        QCOMPARE(listed.count(), 1);
        QCOMPARE(listed.at(0).at(0).value<QList<Record>>().size(), 2);
        QCOMPARE(controller.recordList().size(), 2);
        // A search never changes the page's busy state.
        QCOMPARE(idle.count(), 0);
    }
};

TS_TEST(ToolsControllerTest)
#include "tst_tools_controller.moc"
