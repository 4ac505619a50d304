/*
 * Runs the tools page's commands on a chosen handheld and reports their outcome back to the page.
 * Every search or command gets its own TessalineProcessor running in a worker thread, listed in
 * m_actions until the thread ends. m_processor and m_searchProcessor mark the current command and
 * search, so that signals from older runs are dropped. Outcome signals become message-table
 * entries and refresh the round model and the set of rounds known on the handheld. The page's busy
 * flag is cleared by the outcome or by the end of the worker. A nested event loop lets
 * closeDevices wait for running work before it ends communications. The tools lock's key and code
 * check are also kept here.
 */
#include "ToolsController.h"

#include "Clock.h"
#include "Command.h"
#include "DebugBridgeCheck.h"
#include "MessageOptions.h"
#include "RoundItem.h"
#include "RoundListFile.h"
#include "RoundModel.h"
#include "TessalineProcessor.h"
#include "ToolsAccessCode.h"
#include "log.h"

#include <QEventLoop>
#include <QMessageBox>
#include <QThread>
#include <QTimer>
#include <QVector>

#include <utility>

using Log = io::log::writer<ToolsController>;

namespace {

// These are compared with the upper-cased word of a command; DEVICE_LOST is only a report word,
// mapped to the NO_DEVICES message entry.
const QString kListRound = QStringLiteral("LISTROUND");
const QString kCloseDevice = QStringLiteral("CLOSEDEVICE");
const QString kDownloadRound = QStringLiteral("DOWNLOADROUND");
const QString kRemoveRound = QStringLiteral("REMOVEROUND");
const QString kUpdateDevice = QStringLiteral("UPDATEDEVICE");
const QString kDeviceLost = QStringLiteral("DEVICE_LOST");
const QString kNoDevices = QStringLiteral("NO_DEVICES");

// Any other codeIndex names neither case: launchCommand then sends no round list, and
// refreshListAfterRemove changes nothing.
constexpr int kAllRounds = -1;
constexpr int kSelectedRounds = -2;

// The commands of the tools page, by their place in its list.
const QStringList& pageCommands() {
    // processCommand's index is a position in this list; for example, index 3 is REMOVEROUND, so
    // the page's order must match it.
    static const QStringList words{"DOWNLOADMARK", "DOWNLOADMESSAGE", "DOWNLOADROUND",
                                   "REMOVEROUND",  "UPLOADROUND",     "UPDATEDEVICE"};
    return words;
}

// The words whose outcome has a _DONE and an _ERR entry in the message table.
const QStringList& reportedWords() {
    // DOWNLOADAMRKEY is not among the page's commands, yet its messages are ready if a run reports
    // it.
    static const QStringList words{"DOWNLOADMARK", "DOWNLOADMESSAGE", "DOWNLOADROUND", "REMOVEROUND",
                                   "UPLOADROUND",  "UPDATEDEVICE",    "DOWNLOADAMRKEY"};
    return words;
}

// Commands that work on rounds named one by one.
bool namesRounds(const QString& word) {
    // Used only to refuse such a command when nothing is ticked.
    return word == kDownloadRound || word == kRemoveRound || word == QLatin1String("UPLOADROUND");
}

// A function-local static, so a source set before any controller exists is used by every
// controller built afterwards. A controller already built keeps the secrets it read.
ToolsController::SecretsSource& secretsSource() {
    static ToolsController::SecretsSource source;
    return source;
}

// How long the destructor waits for a worker still running.
constexpr unsigned long kWorkerJoinMs = 30000;

} // namespace

// Without a source set, default-constructed secrets are used. The round model has no parent and is
// deleted by the destructor.
ToolsController::ToolsController(QObject* parent)
    : QObject(parent), m_roundModel(new RoundModel(nullptr)),
      m_secrets(secretsSource() ? secretsSource()() : ToolsSecrets()), m_clock(&Clock::system()) {
    // Registered so that device lists can travel from a search's worker thread through queued
    // signal connections.
    qRegisterMetaType<Record>("Record");
    qRegisterMetaType<QList<Record>>("QList<Record>");
    buildMessageTable();
    // Edits to the items, such as ticks, reach the page through the same signal as a rebuilt list.
    connect(m_roundModel, &RoundModel::dataChanged, this, &ToolsController::roundModelChanged);
}

void ToolsController::setSecretsSource(SecretsSource source) {
    secretsSource() = std::move(source);
}

// Actions are waited for one after another, so several stuck workers can hold the destructor for
// 30 s each.
ToolsController::~ToolsController() {
    for (const Action& action : qAsConst(m_actions)) {
        // A run still waiting gives up at its next wait rather than holding the program.
        action.processor->stopRun();
        if (!action.thread->wait(kWorkerJoinMs)) {
            Log::write(io::log::Err, "A tools action did not end within %1 ms", int(kWorkerJoinMs));
            continue; // left running: deleting a running thread would abort the program
        }
        delete action.thread;
        delete action.processor;
    }
    // The message entries are owned here and are created only by buildMessageTable.
    qDeleteAll(m_messages);
    delete m_roundModel;
}

void ToolsController::setClock(const Clock* clock) {
    // Passing null restores the system clock rather than leaving the controller without one.
    m_clock = clock ? clock : &Clock::system();
}

void ToolsController::setQuitWaits(int runningActionsMs, int closeMs) {
    // These are the two limits closeDevices waits with: first for running actions to end, then for
    // the close command's outcome.
    m_runningActionsWaitMs = runningActionsMs;
    m_closeWaitMs = closeMs;
}

void ToolsController::buildMessageTable() {
    // An Information icon marks the _DONE entries, and configureMessage reports success through
    // that icon. Keys are the command word plus _DONE or _ERR, which is the form configureMessage
    // builds.
    const int done = QMessageBox::Information;
    const int failed = QMessageBox::Critical;
    auto add = [this](const char* key, const QString& title, const QString& description, int icon) {
        m_messages.insert(QString::fromLatin1(key), new MessageOptions(title, description, icon));
    };
    add("DOWNLOADMARK_DONE", tr("Chargement des marquages"), tr("Le chargement des marquages a été effectué"), done);
    add("DOWNLOADMARK_ERR", tr("Chargement des marquages"),
        tr("Un problème est survenue pendant le chargement des marquages"), failed);
    add("DOWNLOADMESSAGE_DONE", tr("Chargement des messages"), tr("Le chargement des messages a été effectué"), done);
    add("DOWNLOADMESSAGE_ERR", tr("Chargement des messages"),
        tr("Un problème est survenue pendant le chargement des messages"), failed);
    add("DOWNLOADROUND_DONE", tr("Chargement des tournées"), tr("Le chargement des tournées a été effectué"), done);
    add("DOWNLOADROUND_ERR", tr("Chargement des tournées"),
        tr("Un problème est survenue pendant le chargement des tournées"), failed);
    add("REMOVEROUND_DONE", tr("Suppression des tournées"), tr("La suppression des tournées a été effectué"), done);
    add("REMOVEROUND_ERR", tr("Suppression des tournées"),
        tr("Un problème est survenue pendant la suppression des tournées"), failed);
    add("UPLOADROUND_DONE", tr("Dechargement des tournées"), tr("Le déchargement des tournées a été effectué"), done);
    add("UPLOADROUND_ERR", tr("Dechargement des tournées"),
        tr("Un problème est survenue pendant du déchargement des tournées"), failed);
    add("UPDATEDEVICE_DONE", tr("Mise à jour de Sorbenne"), tr("Mise à jour terminée"), done);
    add("UPDATEDEVICE_ERR", tr("Mise à jour de Sorbenne"), tr("Un problème est survenue durant la mise à jour"),
        failed);
    add("DOWNLOADAMRKEY_DONE", tr("Chargement des clés radio"), tr("Le chargement des clés radio a été effectué"),
        done);
    add("DOWNLOADAMRKEY_ERR", tr("Chargement des clés radio"),
        tr("Un problème est survenue pendant le chargement des clés radio"), failed);
    add("NO_DEVICES", tr("Connexion au portable"),
        tr("Une erreur de connexion avec le portable est survenue. Vérifiez qu'il est bien connecté et qu'il se "
           "trouve en communication"),
        failed);
}

void ToolsController::setIdle(bool idle) {
    // This emits even when the flag does not change, so the page is told again.
    m_notActionRun = idle;
    emit notActionRunChanged(idle);
}

// ---------------------------------------------------------------------------------
// Processors and their workers
// ---------------------------------------------------------------------------------

TessalineProcessor* ToolsController::newProcessor(const QList<Record>* records) {
    // Commands are given the known device list; a search is built without one.
    auto* processor = records ? new TessalineProcessor(*records) : new TessalineProcessor();
    // Without its process log the action still runs; the cause went to standard error.
    processor->setup(QString(), QString(), false);
    // The hook sees every new processor before any signal is connected or any worker is started.
    if (m_processorHook)
        m_processorHook(processor);
    return processor;
}

void ToolsController::startWorker(TessalineProcessor* processor, const QString& word, std::function<void()> body) {
    QThread* thread = QThread::create(std::move(body));
    Action action;
    action.processor = processor;
    action.thread = thread;
    action.word = word;
    // The action is listed before the thread starts, so the first signal the worker posts already
    // finds it through actionOf.
    m_actions.append(action);
    // Queued: the thread's end is handled here, after every result the worker posted.
    connect(
        thread, &QThread::finished, this, [this, thread] { onWorkerEnded(thread); }, Qt::QueuedConnection);
    thread->start(QThread::InheritPriority);
}

// Returns null once onWorkerEnded has removed the action; the handlers then skip whatever needs
// it.
ToolsController::Action* ToolsController::actionOf(TessalineProcessor* processor) {
    for (Action& action : m_actions)
        if (action.processor == processor)
            return &action;
    return nullptr;
}

bool ToolsController::isFollowUp(TessalineProcessor* processor, const QString& word) {
    Action* action = actionOf(processor);
    if (!action)
        return false;
    // Every commandDone or commandError of the run counts. For a removal, the first report is the
    // removal itself and the second, with reports at 2, is told as UPDATEDEVICE.
    ++action->reports;
    // Removing real rounds from a cabled handheld is followed by the update of its
    // application, which reports through the same signals: its outcome is told as
    // the update's, not as a second removal.
    return word == kRemoveRound && action->reports > 1;
}

void ToolsController::noteOutcome(TessalineProcessor* processor) {
    if (Action* action = actionOf(processor))
        action->outcome = true;
    // The outcome may be what a closeDevices wait is looking for.
    checkWait();
}

void ToolsController::onWorkerEnded(QThread* thread) {
    int index = -1;
    for (int i = 0; i < m_actions.size(); ++i)
        if (m_actions.at(i).thread == thread)
            index = i;
    // A thread that is not listed, or is no longer listed, is ignored.
    if (index < 0)
        return;
    const Action action = m_actions.takeAt(index);
    // finished is emitted just before the thread stops, so waiting here makes the later
    // deleteLater safe.
    thread->wait();
    // A command that ended without any outcome (a handheld that vanished, an update
    // skipped) must not leave the page disabled for good.
    const bool command = !action.word.isEmpty();
    // Only the current command counts here; a search has an empty word, and the close command
    // reports nothing to the page.
    if (command && action.processor == m_processor && action.word != kCloseDevice) {
        if (!action.outcome) {
            Log::write(io::log::Warn, "Command %1 ended without an outcome", action.word.toStdString());
            if (const MessageOptions* entry = m_messages.value(kNoDevices)) {
                m_title = entry->title();
                m_description = entry->description();
                m_icon = entry->icon();
                emit msgChanged(m_title, m_description, false);
            }
        }
        // Every outcome of the run has been told: the page is free again.
        if (!m_notActionRun || !action.outcome)
            setIdle(true);
    }
    // Clearing the pointers makes any signal of this processor that is still queued fail the
    // handlers' current-processor check.
    if (m_processor == action.processor)
        m_processor = nullptr;
    if (m_searchProcessor == action.processor)
        m_searchProcessor = nullptr;
    // Deletion is left to the event loop rather than done inside this slot.
    action.processor->deleteLater();
    thread->deleteLater();
    checkWait();
}

// Runs a nested event loop until checkWait finds `done` true or the timer fires. The enclosing
// wait's loop and condition are saved and restored, so waits can nest. The result is `done()`
// again, so a condition met just as the timer fired still counts as success.
bool ToolsController::waitUntil(const std::function<bool()>& done, int timeoutMs) {
    if (done())
        return true;
    QEventLoop loop;
    QTimer limit;
    limit.setSingleShot(true);
    connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    QEventLoop* outerLoop = m_waitLoop;
    std::function<bool()> outerDone = m_waitDone;
    m_waitLoop = &loop;
    m_waitDone = done;
    limit.start(timeoutMs);
    loop.exec();
    m_waitLoop = outerLoop;
    m_waitDone = outerDone;
    return done();
}

void ToolsController::checkWait() {
    // Only the innermost wait is ended here; an outer one re-checks its condition only after the
    // inner one returns.
    if (m_waitLoop && m_waitDone && m_waitDone())
        m_waitLoop->quit();
}

// ---------------------------------------------------------------------------------
// Device search and the chosen handheld
// ---------------------------------------------------------------------------------

void ToolsController::trackDevices() {
    TessalineProcessor* processor = newProcessor(nullptr);
    // The search's action has an empty word, and that empty word is what onWorkerEnded,
    // idleUnlessStillRunning and closeDevices use to tell a search from a command.
    m_searchProcessor = processor;
    connect(processor, &TessalineProcessor::notifyDevicesFound, this, [this, processor](QList<Record> devices) {
        // An older search that ends late must not replace a newer list.
        if (processor != m_searchProcessor)
            return;
        setRecordList(devices);
        // The bridge is checked after every list a search delivers.
        tellRefusedBridge();
    });
    startWorker(processor, QString(), [processor] { processor->searchDevices(); });
}

void ToolsController::tellRefusedBridge() {
    // The search found no cabled handheld because the bridge was never started,
    // not because none is plugged in: the person is told which file and the mend.
    const DebugBridgeCheck bridge = DebugBridgeCheck::of(TessalineProcessor::programFolder());
    // Only a refused bridge is told to the person; any other state stays silent.
    if (bridge.state() != DebugBridgeCheck::Refused)
        return;
    m_title = DebugBridgeCheck::refusedTitle();
    m_description = DebugBridgeCheck::refusedMessage(bridge.refusal());
    m_icon = QMessageBox::Critical;
    emit msgChanged(m_title, m_description, false);
}

void ToolsController::setRecordList(QList<Record> liste) {
    m_records = liste;
    emit recordListChanged(liste);
}

void ToolsController::setRecord(Record record) {
    // Commands address this record by its appSerial or, when that is empty, its serial.
    m_record = record;
}

void ToolsController::setDeviceName(QString deviceName) {
    m_deviceName = deviceName;
    // The handheld's rounds are listed afresh: LISTROUND with no file fills m_deviceRounds. This
    // call goes straight to launchCommand, past processCommand's busy check.
    m_deviceRounds.clear();
    launchCommand(kListRound, QString(), kAllRounds);
}

// ---------------------------------------------------------------------------------
// Round lists
// ---------------------------------------------------------------------------------

void ToolsController::askListRounds(const QString& path) {
    // The model is emptied and the page told before the file is read, so a failed read leaves an
    // empty list on the page.
    m_roundModel->clear();
    emit roundModelChanged();
    readFileRounds(path);
}

void ToolsController::readFileRounds(const QString& path) {
    setIdle(false);
    RoundListFile rounds;
    // A file that cannot be read is only logged, and the page is freed again.
    if (!RoundListFile::read(path, &rounds)) {
        Log::write(io::log::Warn, "Cannot open the round file %1", path.toStdString());
        setIdle(true);
        return;
    }
    fillListRoundsFile(rounds.names, rounds.codes);
    setIdle(true);
    emit roundModelChanged();
}

void ToolsController::fillListRoundsFile(QStringList keys, QStringList values) {
    // Unpaired entries are dropped; for example, 3 names and 2 codes give 2 rounds. Each round is
    // flagged by whether its name is already among the handheld's rounds.
    const int count = qMin(keys.size(), values.size());
    for (int i = 0; i < count; ++i)
        m_roundModel->addRound(new RoundItem(keys.at(i), values.at(i), m_deviceRounds.contains(keys.at(i))));
    emit roundModelChanged();
}

// Only the set of rounds known on the handheld changes here; the model and the page are not
// touched.
void ToolsController::fillListRoundsDevice(QStringList keys, QStringList values) {
    const int count = qMin(keys.size(), values.size());
    for (int i = 0; i < count; ++i)
        m_deviceRounds.insert(keys.at(i), values.at(i));
}

void ToolsController::setIdCommand(int idCmd) {
    // For idCmd 2 or below the list stays as it is. For higher values, such as 3, it is rebuilt
    // from the handheld's rounds with every flag false.
    if (idCmd <= 2)
        return;
    m_roundModel->clear();
    for (auto it = m_deviceRounds.cbegin(); it != m_deviceRounds.cend(); ++it)
        m_roundModel->addRound(new RoundItem(it.key(), it.value(), false));
    emit roundModelChanged();
}

bool ToolsController::roundInDevice(const QString& name) const {
    return m_deviceRounds.contains(name);
}

void ToolsController::clearListRounds() {
    m_roundModel->clear();
    emit roundModelChanged();
}

void ToolsController::refreshListAfterDownload(int codeIndex) {
    // With kSelectedRounds only the ticked rounds become known on the handheld and are disabled.
    // With any other value, every listed round does.
    const bool selectedOnly = codeIndex == kSelectedRounds;
    for (const RoundItem* item : m_roundModel->getListe())
        if (!selectedOnly || item->isSelected())
            m_deviceRounds.insert(item->getName(), item->idRound());
    if (selectedOnly)
        m_roundModel->disableSelected();
    else
        m_roundModel->disableAll();
    emit roundModelChanged();
}

void ToolsController::refreshListAfterRemove(int codeIndex) {
    // Removing all rounds empties both the list and the set of rounds known on the handheld. Any
    // other value than the two markers only re-emits the signal.
    if (codeIndex == kAllRounds) {
        m_roundModel->clear();
        m_deviceRounds.clear();
    } else if (codeIndex == kSelectedRounds) {
        for (const RoundItem* item : m_roundModel->getListe())
            if (item->isSelected())
                m_deviceRounds.remove(item->getName());
        m_roundModel->deleteSelected();
    }
    emit roundModelChanged();
}

// ---------------------------------------------------------------------------------
// Commands
// ---------------------------------------------------------------------------------

void ToolsController::processCommand(int index, const QString& file, int codeIndex) {
    // An index outside the page's list is dropped without a log.
    if (index < 0 || index >= pageCommands().size())
        return;
    // One command at a time: a second one would work on a database the first is
    // still changing.
    if (!m_notActionRun) {
        Log::write(io::log::Warn, "%1 refused: another action is running", pageCommands().at(index).toStdString());
        return;
    }
    launchCommand(pageCommands().at(index), file, codeIndex);
}

void ToolsController::launchCommand(const QString& command, const QString& file, int codeIndex) {
    // Only the comparisons use the upper-cased word; the processor is given the command as passed.
    const QString word = command.toUpper();
    // Ticking nothing must never turn into "every round": for a removal that
    // would empty the handheld.
    if (codeIndex == kSelectedRounds && namesRounds(word) && m_roundModel->getSelectedRounds().isEmpty()) {
        Log::write(io::log::Warn, "%1 with no round ticked: nothing done", word.toStdString());
        return;
    }
    setIdle(false);
    TessalineProcessor* processor = newProcessor(&m_records);
    m_processor = processor;

    const QString deviceKey = m_record.appSerial.isEmpty() ? m_record.serial : m_record.appSerial;
    QStringList rounds;
    // Otherwise the round list stays empty. With kAllRounds and rounds already loaded, only the
    // remaining rounds are sent.
    if (codeIndex == kSelectedRounds)
        rounds = m_roundModel->getSelectedRounds();
    else if (codeIndex == kAllRounds && m_roundModel->hasAlreadyLoadedRounds())
        rounds = m_roundModel->getRoundsRemaining();

    Command* built = processor->buildCommandAndGet(command, deviceKey, file, rounds);
    // No worker was started, so the processor is deleted at once and the page is freed.
    if (!built) {
        Log::write(io::log::Err, "Unknown tools command %1", word.toStdString());
        m_processor = nullptr;
        delete processor;
        setIdle(true);
        return;
    }
    // Handlers are connected before the worker starts, so no early signal is missed.
    connectCommandHandlers(processor, word, file, codeIndex);
    startWorker(processor, word, [processor, built] { processor->runCommands(QVector<Command*>{built}); });
}

void ToolsController::connectCommandHandlers(TessalineProcessor* processor, const QString& word, const QString& file,
                                             int codeIndex) {
    // Every handler runs here, in the main thread; one per signal, so that the
    // message always comes before the list refresh.
    connect(processor, &TessalineProcessor::commandNotDone, this, [this, processor](QString cause) {
        if (Action* action = actionOf(processor)) {
            Log::write(io::log::Warn, "The update of the handheld application was not done: %1", cause.toStdString());
            // This only marks the action; the commandDone handler that follows turns the mark into
            // a failure message.
            action->notDone = true;
        }
    });
    connect(processor, &TessalineProcessor::commandDone, this, [this, processor, word, codeIndex] {
        // Signals from a processor that is no longer current are ignored, so a superseded run
        // cannot change the page.
        if (processor != m_processor)
            return;
        const bool followUp = isFollowUp(processor, word);
        const QString reported = followUp ? kUpdateDevice : word;
        // An update that ended without updating (no catalogue, say) is no success to tell.
        bool done = true;
        if (Action* action = actionOf(processor); action && reported == kUpdateDevice && action->notDone) {
            // The mark is cleared so that it spoils only one report.
            action->notDone = false;
            done = false;
        }
        configureMessage(reported, done);
        if (word == kDownloadRound)
            refreshListAfterDownload(codeIndex);
        else if (word == kRemoveRound && !followUp) // the update that follows changes no round
            refreshListAfterRemove(codeIndex);
        else if (word == kCloseDevice)
            emit allDevicesAreClosed();
        noteOutcome(processor);
    });
    connect(processor, &TessalineProcessor::commandError, this, [this, processor, word] {
        if (processor != m_processor)
            return;
        configureMessage(isFollowUp(processor, word) ? kUpdateDevice : word, false);
        noteOutcome(processor);
    });
    // The numeric code is not used; the processor's text is shown to the person as it is.
    connect(processor, &TessalineProcessor::commandErrorWithReason, this, [this, processor](int, QString errText) {
        if (processor != m_processor)
            return;
        showRemoteFailure(errText);
        noteOutcome(processor);
    });
    connect(processor, &TessalineProcessor::sendCommandWillRun, this,
            [this, processor](QString action, QString detail) {
                if (processor == m_processor)
                    emit progressChanged(detail.isEmpty() ? action : action + QLatin1Char(' ') + detail);
            });
    connect(processor, &TessalineProcessor::problemConnectionDevice, this, [this, processor] {
        if (processor != m_processor)
            return;
        configureMessage(kDeviceLost, false);
        noteOutcome(processor);
    });
    // The round list is only handled for LISTROUND. An empty file, as from setDeviceName, fills
    // the handheld's rounds; a file fills the model.
    if (word == kListRound) {
        connect(processor, &TessalineProcessor::sendListRound, this,
                [this, processor, file](QStringList keys, QStringList values) {
                    if (processor != m_processor)
                        return;
                    if (file.isEmpty())
                        fillListRoundsDevice(keys, values);
                    else
                        fillListRoundsFile(keys, values);
                });
    }
}

void ToolsController::configureMessage(QString cmdId, bool cmdDone) {
    const QString word = cmdId.toUpper();
    // The close command shows no message and leaves the busy flag alone.
    if (word == kCloseDevice)
        return;
    QString key;
    if (reportedWords().contains(word))
        key = word + (cmdDone ? QLatin1String("_DONE") : QLatin1String("_ERR"));
    else if (word == kDeviceLost)
        key = kNoDevices;
    // LISTROUND shows no message. A word with no table entry shows nothing either, yet the busy
    // flag is still updated below.
    if (word != kListRound) {
        if (const MessageOptions* entry = m_messages.value(key, nullptr)) {
            m_title = entry->title();
            m_description = entry->description();
            m_icon = entry->icon();
            // The last argument is true only for Information entries, which are the _DONE ones.
            emit msgChanged(m_title, m_description, m_icon == QMessageBox::Information);
        }
    }
    if (word == kDeviceLost)
        m_deviceName.clear();
    idleUnlessStillRunning();
}

void ToolsController::showRemoteFailure(const QString& text) {
    emit msgChanged(tr("Warning"), text, false);
    idleUnlessStillRunning();
}

void ToolsController::idleUnlessStillRunning() {
    // A removal from a cabled handheld is followed by the update of its
    // application, in the same run: the page stays busy until the run is over,
    // so that no second command meets the handheld half-way through its update.
    const Action* action = m_processor ? actionOf(m_processor) : nullptr;
    // As long as the current command's worker is listed, the page stays busy and onWorkerEnded
    // frees it later. A search is never m_processor, so it does not hold the page.
    if (action && !action->word.isEmpty())
        return;
    setIdle(true);
}

void ToolsController::closeDevices() {
    // A device search changes nothing on a handheld, and it may wait long on a
    // peer (the synchro service's settings, the hub's answer): with the window
    // gone nobody reads its list, so it is stopped rather than waited for.
    for (const Action& action : qAsConst(m_actions))
        if (action.word.isEmpty() && action.processor)
            action.processor->stopRun();
    // A command still at work (a database on its way back to the handheld) is
    // never cut short by the end of communications.
    if (!waitUntil([this] { return m_actions.isEmpty(); }, m_runningActionsWaitMs))
        Log::write(io::log::Warn, "Ending communications while %1 action(s) still run", m_actions.size());
    // The close command goes straight to launchCommand, past the busy check. It runs even if the
    // earlier wait timed out.
    launchCommand(kCloseDevice, QString(), kAllRounds);
    TessalineProcessor* closing = m_processor;
    // Null when launchCommand refused the command, so there is nothing to wait for.
    if (!closing)
        return;
    const bool ended = waitUntil(
        [this, closing] {
            const Action* action = actionOf(closing);
            // The wait ends when the close command has reported an outcome or when its worker has
            // already ended.
            return !action || action->outcome;
        },
        m_closeWaitMs);
    if (!ended)
        Log::write(io::log::Warn, "End of communications not confirmed within %1 ms", m_closeWaitMs);
}

// ---------------------------------------------------------------------------------
// The tools lock
// ---------------------------------------------------------------------------------

QString ToolsController::generateKey() {
    // The key is kept for checkPassword, so drawing a new one changes the day's code that will
    // open the tools.
    m_key = ToolsAccessCode::drawKey(m_clock->now().toMSecsSinceEpoch());
    return m_key;
}

bool ToolsController::isAccessConfigured() const {
    return m_secrets.hasSalt() || m_secrets.hasPassword();
}

bool ToolsController::checkPassword(const QString& code) const {
    // The check still runs when the tools access is not configured; with no secret given, nothing
    // opens.
    if (!isAccessConfigured())
        Log::write(io::log::Warn, "The tools access is not configured: no code can open it");
    // The local date is used, so the day's code changes at local midnight.
    const bool open = ToolsAccessCode::opens(code, m_secrets, m_deviceName, m_clock->now().toLocalTime().date(), m_key);
    Log::write(io::log::Normal, open ? "Tools access granted" : "Tools access refused");
    return open;
}
