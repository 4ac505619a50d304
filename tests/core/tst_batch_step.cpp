#include "BatchStep.h"

#include <QtTest>

#include "TestRegistry.h"

namespace {
// A road that records the class of each command it is handed.
struct RecordingHandlers {
    QStringList* seen;
    bool succeed = true;

    bool record(const char* kind, QString& failure) {
        *seen << QLatin1String(kind);
        if (!succeed)
            failure = QStringLiteral("refused");
        return succeed;
    }
    bool operator()(const DownloadMark&, QString& failure) { return record("mark", failure); }
    bool operator()(const DownloadMessage&, QString& failure) { return record("message", failure); }
    bool operator()(const DownloadRound&, QString& failure) { return record("load", failure); }
    bool operator()(const RemoveRound&, QString& failure) { return record("removal", failure); }
    bool operator()(const UploadRound&, QString& failure) { return record("unload", failure); }
    bool operator()(const UploadParameters&, QString& failure) { return record("parameters out", failure); }
    bool operator()(const DownloadParameters&, QString& failure) { return record("parameters in", failure); }
    bool operator()(const DownloadAMRKey&, QString& failure) { return record("keys", failure); }
};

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
        QTest::newRow("word as written") << named<DownloadMark>("DOWNLOADMARK") << done << QStringList{"mark"};
        QTest::newRow("word in lower case") << named<DownloadAMRKey>("downloadamrkey") << done << QStringList{"keys"};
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
        QCOMPARE(recorded, QStringList{"unload"});
    }
};

TS_TEST(BatchStepTest)
#include "tst_batch_step.moc"
