/*
 * Checks that BatchStepBy sends a command to a handler only when the command's word matches its
 * concrete class, using handlers that log the class of each call. Each data row pairs a command
 * with the outcome runCommand should return and the classes the handlers should log; an empty list
 * means no handler ran. The second test makes every handler refuse and checks that the Failed
 * outcome keeps the handler's reason in failure.
 */
#include "BatchStep.h"

#include <QtTest>

#include <typeinfo>

#include "TestRegistry.h"

namespace {
// A road that records the class of each command it is handed, whatever the words.
struct RecordingHandlers {
    // Borrowed pointer, so the list it points to must outlive the handlers; each test points it at
    // a local list.
    QStringList* seen;
    bool succeed = true;

    // The template lets one object serve every command class, and it logs the class C rather than
    // the command's name.
    template <class C> bool operator()(const C&, QString& failure) {
        *seen << QString::fromLatin1(typeid(C).name());
        if (!succeed)
            failure = QStringLiteral("refused");
        return succeed;
    }
};

// Gives the same typeid string the handlers log, so the expected and recorded lists compare equal.
template <class C> QString classOf() {
    return QString::fromLatin1(typeid(C).name());
}

template <class C> std::shared_ptr<Command> named(const QString& name) {
    auto command = std::make_shared<C>();
    command->name = name;
    return command;
}
} // namespace

Q_DECLARE_METATYPE(std::shared_ptr<Command>)

// A road's step is chosen by the command's word, in any case, and only for a
// command of the word's own class.
class BatchStepTest : public QObject {
    Q_OBJECT

private slots:
    void dispatchByWord_data() {
        QTest::addColumn<std::shared_ptr<Command>>("command");
        QTest::addColumn<int>("outcome");
        QTest::addColumn<QStringList>("seen");
        const int done = int(StepOutcome::Done);
        const int refused = int(StepOutcome::NotABatchCommand);
        QTest::newRow("word as written") << named<DownloadMark>("DOWNLOADMARK") << done
                                         << QStringList{classOf<DownloadMark>()};
        QTest::newRow("word in lower case")
            << named<DownloadAMRKey>("downloadamrkey") << done << QStringList{classOf<DownloadAMRKey>()};
        // A DownloadMessage named DOWNLOADMARK must return NotABatchCommand before any handler
        // runs.
        QTest::newRow("class of another word") << named<DownloadMessage>("DOWNLOADMARK") << refused << QStringList();
        QTest::newRow("a word the processor answers") << named<ListRound>("LISTROUND") << refused << QStringList();
        QTest::newRow("a word of no row") << named<DownloadMark>("DOWNLOADMARKS") << refused << QStringList();
    }
    void dispatchByWord() {
        QFETCH(std::shared_ptr<Command>, command);
        QFETCH(int, outcome);
        QFETCH(QStringList, seen);
        QStringList recorded;
        BatchStepBy<RecordingHandlers> steps{RecordingHandlers{&recorded}};
        QString failure;
        // The outcome is cast to int to match the column type.
        QCOMPARE(int(steps.runCommand(*command, failure)), outcome);
        QCOMPARE(recorded, seen);
    }

    void aFailedStepKeepsItsReason() {
        QStringList recorded;
        BatchStepBy<RecordingHandlers> steps{RecordingHandlers{&recorded, false}};
        UploadRound unload;
        unload.name = QStringLiteral("UPLOADROUND");
        QString failure;
        QCOMPARE(steps.runCommand(unload, failure), StepOutcome::Failed);
        QCOMPARE(failure, QStringLiteral("refused"));
        QCOMPARE(recorded, QStringList{classOf<UploadRound>()});
    }
};

TS_TEST(BatchStepTest)
#include "tst_batch_step.moc"
