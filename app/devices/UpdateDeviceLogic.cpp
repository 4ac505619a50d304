/*
 * Updates the handheld app on one wired device in six steps chained through changeStep and
 * handleChangeStep: read the installed version, last update time and CPU ABI over the debug
 * bridge; post them to the update catalogue; check its newest version; download that version's
 * files; push the drivers and install the packages; then restart the app and bring it into sync
 * mode. The catalogue and download steps wait for replies (onCatalogFinished, onDownloadFinished),
 * while the bridge steps block on each command with timeouts from m_options. A run that cannot
 * update ends through endWithoutUpdate, whose cause is reported with notUpdated before finished; a
 * failed download, install or relaunch ends with error and a numeric code. Once finishLogicProcess
 * or fail sets m_ended, every later step is ignored.
 */
#include "UpdateDeviceLogic.h"

#include <FolderRoot.h>

#include "AdbService.h"
#include "DownloadManager.h"
#include "VersionCatalogDto.h"

#include "ProgramFolder.h"
#include "ReplyWatchdog.h"
#include "SignedFormRequest.h"
#include "SslConfigurationFactory.h"
#include "log.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QUrl>

#include <utility>

namespace {
using Log = io::log::writer<UpdateDeviceLogic>;

// Component passed after -n whenever the app's home activity is started.
const QString kHomeActivity = QStringLiteral("com.velkarn.sorbenne/.activity.HomeActivity_");
// Format in which lastUpdateTime is read from the package dump; text that does not fit it is sent
// as -1.
const QString kLastUpdatePattern = QStringLiteral("yyyy-MM-dd HH:mm:ss");
// The window wait re-checks at most 10 times, 10 s apart, so about 100 s; the popup wait re-checks
// at most 10 times, 2 s apart, so about 20 s. Either way the step then goes on.
constexpr int kWindowPolls = 10;
constexpr int kWindowPollMs = 10000;
constexpr int kPopupPolls = 10;
constexpr int kPopupPollMs = 2000;

std::string text(const QString& value) {
    return value.toStdString();
}

// The text between a line's first "=" and the next one (or the line's end); null without "=".
QString secondField(const QString& line) {
    // Example: "versionName=4.2.1" gives "4.2.1" and "a=b=c" gives "b".
    const int first = line.indexOf(QLatin1Char('='));
    if (first < 0)
        return QString();
    const int next = line.indexOf(QLatin1Char('='), first + 1);
    return line.mid(first + 1, next < 0 ? -1 : next - first - 1);
}

QStringList lines(const QString& output) {
    // CR and LF split separately, so a CRLF ending leaves an empty entry after each line.
    return output.split(QRegularExpression(QStringLiteral("[\r\n]")));
}

// The bridge echoes the local file and the handheld folder in its answers; a path such
// as "/home/terry" must not read as an error, so the output is examined without them.
bool reportsFailure(QString output, const QStringList& echoed, const QStringList& words) {
    // Example: with the folder ".../4.err/" echoed, its path no longer matches "err", while a
    // remaining "Error" still does, the match ignoring case.
    for (const QString& path : echoed)
        if (!path.isEmpty())
            output.remove(path);
    for (const QString& word : words)
        if (output.contains(word, Qt::CaseInsensitive))
            return true;
    return false;
}

QStringList sorbenneShell(std::initializer_list<QString> words) {
    // runOnDevice puts the device selection in front of this "shell" word.
    QStringList command{QStringLiteral("shell")};
    for (const QString& word : words)
        command << word;
    return command;
}

// Start request for the home activity with the SYNC action and the extra sync=1; startSyncMode may
// send it twice.
QStringList syncIntent() {
    return {QStringLiteral("shell"),
            QStringLiteral("am"),
            QStringLiteral("start"),
            QStringLiteral("-a"),
            QStringLiteral("android.intent.action.SYNC"),
            QStringLiteral("-n"),
            kHomeActivity,
            QStringLiteral("-e"),
            QStringLiteral("sync"),
            QStringLiteral("1")};
}

// The pipe and the quotes are read by the handheld's shell, to which the bridge hands
// the words after "shell" joined by blanks.
QStringList windowQuery(const QString& pattern) {
    // Example: pattern "A.*B" becomes the last word 'A.*B', so the handheld's shell passes it to
    // grep as one argument.
    return {QStringLiteral("shell"),  QStringLiteral("dumpsys"),
            QStringLiteral("window"), QStringLiteral("windows"),
            QStringLiteral("|"),      QStringLiteral("grep"),
            QStringLiteral("-E"),     QLatin1Char('\'') + pattern + QLatin1Char('\'')};
}

// Each path once, in order of first appearance, taken from `files` when it ends with `suffix`.
QList<QString> takeEnding(QList<QString>& files, const QString& suffix) {
    QList<QString> taken;
    // The index moves only on a miss: removeAll drops every copy of the match, including the one
    // at i, so the next path slides into i. Example: [a.so, b.apk, a.so] gives [a.so] and leaves
    // [b.apk].
    for (int i = 0; i < files.size();) {
        if (files.at(i).endsWith(suffix)) {
            const QString path = files.at(i);
            taken.append(path);
            files.removeAll(path);
        } else {
            ++i;
        }
    }
    return taken;
}

// What a failed installation step said, without the debug bridge's own notices
// about starting its server ("* daemon ...").
QString installerWords(const QString& output) {
    QStringList kept;
    // Lines are trimmed and blank ones dropped, so the cause holds only what the installer
    // printed, one line each.
    for (const QString& line : output.split(QLatin1Char('\n'))) {
        const QString trimmed = line.trimmed();
        if (!trimmed.isEmpty() && !trimmed.startsWith(QLatin1String("* daemon")))
            kept << trimmed;
    }
    return kept.join(QLatin1Char('\n'));
}
} // namespace

const char* const UpdateDeviceLogic::kPackage = "com.velkarn.sorbenne";
// Folder under the current directory that holds one subfolder per downloaded version.
const char* const UpdateDeviceLogic::kUpdateFolder = "SorbenneUpdate";

UpdateDeviceLogic::UpdateDeviceLogic(UpdateDevice command, Record record, bool flag, QObject* parent)
    : QObject(nullptr), m_command(std::move(command)), m_record(std::move(record)),
      m_options(UpdateDeviceOptions::forProgramFolder(programFolder())) {
    Q_UNUSED(flag)
    Q_UNUSED(parent)
    m_downloadManager = new DownloadManager();
    qRegisterMetaType<UpdateDeviceState::Type>("UpdateDeviceState::Type");
    m_catalogWatchdog = new ReplyWatchdog(this);
    // Direct: onCatalogTimeout runs within the watchdog's own expiry handling.
    connect(m_catalogWatchdog, &ReplyWatchdog::expired, this, &UpdateDeviceLogic::onCatalogTimeout,
            Qt::DirectConnection);
    // Both ends live in this object's thread, so each emit of changeStep runs the next step at
    // once, nested in the current call.
    connect(this, SIGNAL(changeStep(UpdateDeviceState::Type)), this, SLOT(handleChangeStep(UpdateDeviceState::Type)));
    connect(m_downloadManager, &DownloadManager::finished, this, &UpdateDeviceLogic::onDownloadFinished);
}

UpdateDeviceLogic::~UpdateDeviceLogic() {
    delete m_downloadManager;
}

void UpdateDeviceLogic::setOptions(const UpdateDeviceOptions& options) {
    m_options = options;
}

QString UpdateDeviceLogic::errorToString(int) {
    return QString();
}

// Example: "4.2.1-rc" passes; "../x" fails on its first character, "4..2" on the double dot, "a/b"
// on the slash, and an empty string on the required first character.
bool UpdateDeviceLogic::isPlainVersion(const QString& version) {
    static const QRegularExpression plain(
        QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9][A-Za-z0-9._-]*")));
    return plain.match(version).hasMatch() && !version.contains(QLatin1String(".."));
}

// 0 stands for no known time (interactive runs, or none read) and -1 for text that does not parse;
// otherwise the seconds since the epoch, the text read as local time.
qint32 UpdateDeviceLogic::lastUpdateNumber(const QString& lastUpdate, bool interactive) {
    if (interactive || lastUpdate.isEmpty())
        return 0;
    const QDateTime time = QDateTime::fromString(lastUpdate, kLastUpdatePattern);
    if (!time.isValid())
        return -1;
    return static_cast<qint32>(time.toSecsSinceEpoch());
}

void UpdateDeviceLogic::run() {
    m_appVersion = QString();
    emit changeStep(UpdateDeviceState::GetAppVersion);
}

// Finished goes through finishLogicProcess, which checks m_ended again itself.
void UpdateDeviceLogic::handleChangeStep(UpdateDeviceState::Type step) {
    if (m_ended)
        return;
    switch (step) {
    case UpdateDeviceState::GetAppVersion:
        getAppVersion();
        break;
    case UpdateDeviceState::DownloadUpdateCatalog:
        downloadUpdateCatalog();
        break;
    case UpdateDeviceState::CheckForUpdate:
        checkForUpdate();
        break;
    case UpdateDeviceState::DownloadUpdateFiles:
        downloadUpdateFiles();
        break;
    case UpdateDeviceState::ApplyUpdate:
        applyUpdate();
        break;
    case UpdateDeviceState::StartSyncMode:
        startSyncMode();
        break;
    case UpdateDeviceState::Finished:
        finishLogicProcess();
        break;
    }
}

// notUpdated is emitted before finished, so a receiver learns the cause before the end; finished
// carries a pointer to this object's own command.
void UpdateDeviceLogic::finishLogicProcess() {
    if (m_ended)
        return;
    m_ended = true;
    Log::write(io::log::Normal, "Sorbenne is now up to date");
    if (!m_notUpdatedCause.isEmpty())
        emit notUpdated(m_notUpdatedCause);
    emit finished(&m_command);
}

// A run that cannot update still ends through Finished, not through error; the cause waits for
// finishLogicProcess.
void UpdateDeviceLogic::endWithoutUpdate(const QString& cause) {
    m_notUpdatedCause = cause;
    emit changeStep(UpdateDeviceState::Finished);
}

void UpdateDeviceLogic::fail(int code, const QString& errorText) {
    if (m_ended)
        return;
    m_ended = true;
    emit error(code, errorText);
}

QString UpdateDeviceLogic::runOnDevice(AdbService& adb, const QStringList& command, int timeoutMs) {
    // Every bridge command is aimed with -s at this record's serial.
    return adb.runCommand(QStringList{QStringLiteral("-s"), m_record.serial} + command, timeoutMs);
}

QString UpdateDeviceLogic::driverFolder() const {
    // Meaningful only once checkForUpdate has set m_targetVersion; with it empty the path ends in
    // "Drivers//".
    return QStringLiteral("/sdcard/Sorbenne/Drivers/") + m_targetVersion + QLatin1Char('/');
}

// Step 1 ---------------------------------------------------------------------

void UpdateDeviceLogic::getAppVersion() {
    // Each bridge step makes its own service and stops the bridge server before its first command.
    AdbService adb;
    adb.stopServer();
    const int timeout = m_options.commandTimeoutMs;
    const QString output = runOnDevice(
        adb, sorbenneShell({QStringLiteral("dumpsys"), QStringLiteral("package"), QString::fromLatin1(kPackage)}),
        timeout);
    Log::write(io::log::Debug, "adb dumpsys output = %1", text(output));
    // A null output (the command did not end) ends the run, as does non-empty output with neither
    // versionName nor the missing-package notice. Empty output falls through and counts as not
    // installed.
    if (output.isNull() || (!output.isEmpty() && !output.contains(QLatin1String("versionName"), Qt::CaseInsensitive) &&
                            !output.contains(QLatin1String("unable to find package"), Qt::CaseInsensitive))) {
        Log::write(io::log::Err, "Command error: %1", text(output));
        endWithoutUpdate(QStringLiteral("the installed version could not be read"));
        return;
    }

    // This test is case-sensitive, unlike the one above.
    if (!output.contains(QLatin1String("versionName"))) {
        Log::write(io::log::Normal, "Sorbenne is not installed on this device.");
        // Sent as Version=0 in the catalogue request.
        m_appVersion = QStringLiteral("0");
    } else {
        // Should several lines carry versionName, the last one with an "=" wins; lastUpdateTime is
        // read only for non-interactive commands, as lastUpdateNumber ignores it otherwise.
        for (const QString& line : lines(output)) {
            if (line.contains(QLatin1String("versionName"))) {
                const QString field = secondField(line);
                if (!field.isNull()) {
                    m_appVersion = field;
                    Log::write(io::log::Normal, "Sorbenne is intalled on this device. Version is = %1",
                               text(m_appVersion));
                }
            }
            if (line.contains(QLatin1String("lastUpdateTime")) && !m_command.interactive) {
                const QString field = secondField(line);
                if (!field.isNull()) {
                    m_lastUpdate = field;
                    Log::write(io::log::Normal, "Sorbenne has been updated %1", text(m_lastUpdate));
                }
            }
        }
    }

    const QString abiOutput =
        runOnDevice(adb, sorbenneShell({QStringLiteral("getprop"), QStringLiteral("ro.product.cpu.abi")}), timeout);
    Log::write(io::log::Debug, "adb getprop output = %1", text(abiOutput));
    // If the command did not end, m_abi keeps its earlier value.
    if (!abiOutput.isNull()) {
        // The bridge's own notices, such as those about starting its server, begin with "*".
        for (const QString& line : lines(abiOutput)) {
            if (!line.startsWith(QLatin1Char('*'))) {
                m_abi = line;
                Log::write(io::log::Normal, "Device ABI is %1.", text(m_abi));
                break;
            }
        }
    }
    // Not reading the ABI never stops the run.
    emit changeStep(UpdateDeviceState::DownloadUpdateCatalog);
}

// Step 2 ---------------------------------------------------------------------

void UpdateDeviceLogic::downloadUpdateCatalog() {
    // A problem in the deployment settings ends the run without update before anything is sent,
    // while an unreadable certificate authority is only logged and the post still goes out.
    const SignedFormRequest catalogue(m_options.deployment, DeploymentSettings::kCatalogueUrl,
                                      RequestSigner::Style::LowerBearerLowerHex);
    if (!catalogue.problem().isEmpty()) {
        Log::write(io::log::Err, "Cannot get update catalog (%1)", text(catalogue.problem()));
        endWithoutUpdate(QStringLiteral("no update catalog: ") + catalogue.problem());
        return;
    }
    if (!catalogue.tlsProblem().isEmpty())
        Log::write(io::log::Err, "Cannot read the extra certificate authorities: %1", text(catalogue.tlsProblem()));

    const qint32 lastUpdate = lastUpdateNumber(m_lastUpdate, m_command.interactive);
    // The app serial is preferred; the record's serial is used only when it is empty.
    const QString serial = m_record.appSerial.isEmpty() ? m_record.serial : m_record.appSerial;
    // Each value is percent-encoded so an "&" or "=" in it cannot split the form. Example: serial
    // "A B", version "0", ABI "arm64-v8a" and no last update give
    // Serial=A%20B&Version=0&ABI=arm64-v8a&LastUpdate=0.
    const QByteArray body = "Serial=" + QUrl::toPercentEncoding(serial) +
                            "&Version=" + QUrl::toPercentEncoding(m_appVersion) +
                            "&ABI=" + QUrl::toPercentEncoding(m_abi) + "&LastUpdate=" + QByteArray::number(lastUpdate);

    Log::write(io::log::Normal, "Get update catalog. URL=%1, Serial=%2, Version=%3, ABI=%4, LastUpdate=%5",
               text(catalogue.url().toString()), text(m_record.serial), text(m_appVersion), text(m_abi), lastUpdate);

    // Created once and reused if this step runs again.
    if (!m_networkManager)
        m_networkManager = new QNetworkAccessManager(this);
    m_catalogReply = catalogue.post(*m_networkManager, body);
    // A catalogue is small: the same bound holds for the first answer and for any pause after it.
    m_catalogWatchdog->watch(m_catalogReply, m_options.catalogTimeoutMs, m_options.catalogTimeoutMs);

    // errorOccurred only stops the watchdog; QNetworkReply emits finished after an error too, and
    // onCatalogFinished judges the outcome.
    connect(m_catalogReply, &QNetworkReply::errorOccurred, this, &UpdateDeviceLogic::onCatalogError,
            Qt::DirectConnection);
    connect(m_catalogReply, &QNetworkReply::finished, this, &UpdateDeviceLogic::onCatalogFinished,
            Qt::DirectConnection);
}

void UpdateDeviceLogic::onCatalogTimeout() {
    // The watchdog aborts the reply right after this, which ends the step.
    Log::write(io::log::Normal, "Cannot get update catalog (timeout)");
}

void UpdateDeviceLogic::onCatalogError() {
    m_catalogWatchdog->stop();
}

void UpdateDeviceLogic::onCatalogFinished() {
    m_catalogWatchdog->stop();
    QNetworkReply* reply = m_catalogReply;
    if (!reply)
        return;
    // The step ends once, whatever the reply reports afterwards.
    m_catalogReply = nullptr;
    // A reply no longer open gives an empty body, which takes the error branch below.
    const QByteArray body = reply->isOpen() ? reply->readAll() : QByteArray();
    // Success needs both no network error and a non-empty body; an empty answer without error is
    // reported as error 0.
    if (reply->error() == QNetworkReply::NoError && !body.isEmpty()) {
        Log::write(io::log::Normal, "Update catalog:\n%1", body.toStdString());
        // A page of the server (maintenance, a login) is no catalogue that names no version.
        if (!QJsonDocument::fromJson(body).isObject()) {
            Log::write(io::log::Normal, "Cannot get update catalog (the answer is not a JSON object)");
            endWithoutUpdate(QStringLiteral("the update catalog's answer is not a JSON object"));
            return;
        }
        // checkForUpdate reads an empty lastversion as already up to date.
        VersionCatalogDto catalog(body);
        m_lastVersion = std::move(catalog.lastversion);
        m_versions = std::move(catalog.versions);
        emit changeStep(UpdateDeviceState::CheckForUpdate);
        return;
    }
    Log::write(io::log::Normal, "Cannot get update catalog (error: %1, response: %2)", static_cast<int>(reply->error()),
               body.toStdString());
    // The cause carries the numeric QNetworkReply error, 0 when only the body was missing.
    endWithoutUpdate(QStringLiteral("no update catalog (error %1)").arg(static_cast<int>(reply->error())));
}

// Step 3 ---------------------------------------------------------------------

void UpdateDeviceLogic::checkForUpdate() {
    // Ends normally with no cause, so no notUpdated is emitted.
    if (m_lastVersion.isEmpty()) {
        emit sendCommandWillRun(tr("Pas de nouvelle version"), QString());
        Log::write(io::log::Normal, "Device is already up to date (version %1 is the last one)", text(m_appVersion));
        emit changeStep(UpdateDeviceState::Finished);
        return;
    }
    // The name becomes a folder that is emptied on the PC and one made by the handheld's shell.
    if (!isPlainVersion(m_lastVersion) || !m_versions.contains(m_lastVersion)) {
        // The version must also be a key of the versions map, since downloadUpdateFiles looks its
        // files up there.
        Log::write(io::log::Err, "The update catalog names an unusable version [%1]: no update", text(m_lastVersion));
        endWithoutUpdate(QStringLiteral("the update catalog names an unusable version"));
        return;
    }
    // Set only here, once the version passed both checks; driverFolder builds on it.
    m_targetVersion = m_lastVersion;
    emit sendCommandWillRun(tr("Version %1 disponible").arg(m_lastVersion), QString());
    Log::write(io::log::Normal, "A new version is available (version %1)", text(m_lastVersion));
    emit changeStep(UpdateDeviceState::DownloadUpdateFiles);
}

// Step 4 ---------------------------------------------------------------------

void UpdateDeviceLogic::downloadUpdateFiles() {
    emit sendCommandWillRun(tr("Téléchargement de la mise à jour"), QString());
    const VersionDto version = m_versions.value(m_lastVersion);
    // Example: version "4.2.1" downloads into the current directory, then kUpdateFolder, then
    // "4.2.1".
    const QString folder =
        QDir::currentPath() + QLatin1Char('/') + QLatin1String(kUpdateFolder) + QLatin1Char('/') + m_lastVersion;
    // What an earlier download left goes, walked by descriptors from the program folder, never through a link.
    {
        QString name;
        const FolderRoot place = FolderRoot::anchorOf(folder, &name);
        // With an invalid anchor the default Removal is used; a failed removal is only logged and
        // the download still goes on.
        const FolderRoot::Removal removal = place.isValid() ? place.removeTree(name) : FolderRoot::Removal();
        if (!removal.removed && !removal.gone && !removal.problem.isEmpty())
            Log::write(io::log::Warn, "The earlier download %1 stays: %2", text(folder), text(removal.problem));
    }

    const DeploymentSettings& deployment = m_options.deployment;
    const QString rootKey = QString::fromLatin1(DeploymentSettings::kFilesUrl);
    const QString root = deployment.value(rootKey);
    // A missing files URL is logged but does not stop the step; root is then what value() returns
    // for the absent key.
    if (!deployment.contains(rootKey))
        Log::write(io::log::Err, "Cannot download the update: %1", text(deployment.missingText(rootKey)));

    QStringList urls;
    // The package comes first, then each driver followed by its extras; a version with no name
    // yields no URL.
    if (!version.name.isEmpty()) {
        urls << root + version.filepath;
        for (const DriverDto& driver : version.drivers) {
            urls << root + driver.filepath;
            for (const ExtraDto& extra : driver.extras)
                urls << root + extra.filepath;
        }
    }
    Log::write(io::log::Normal, "Do download : \n%1", text(urls.join(QLatin1Char('\n'))));
    if (urls.isEmpty()) {
        // Nothing to wait for: the version names no file.
        const QString message = tr("Error occurred during download. Cannot update the device.\nIssued download:\n");
        Log::write(io::log::Normal, "Error occurred during download. Cannot update the device.\nIssued download:\n%1",
                   std::string());
        // Code 2 marks download failures, here and in onDownloadFinished.
        fail(2, message);
        return;
    }

    // One the program folder refuses adds no trust: the system's authorities alone serve.
    QString caProblem;
    QString caRefusal;
    const QSslConfiguration tls = SslConfigurationFactory::withExtraCa(deployment, &caProblem, &caRefusal);
    if (!caProblem.isEmpty() || !caRefusal.isEmpty())
        Log::write(io::log::Err, "Cannot read the extra certificate authorities: %1",
                   text(caRefusal.isEmpty() ? caProblem : caRefusal));

    // The manager is fully configured before doDownload; onDownloadFinished then reads its failed
    // and downloaded lists.
    m_downloadManager->raz();
    m_downloadManager->setDownloadPath(folder);
    m_downloadManager->setFileRoot(QUrl(root, QUrl::TolerantMode));
    m_downloadManager->setSslConfiguration(tls);
    m_downloadManager->setStallTimeout(m_options.downloadStallMs);
    m_downloadManager->doDownload(urls);
}

void UpdateDeviceLogic::onDownloadFinished() {
    if (m_ended)
        return;
    const QStringList failed = m_downloadManager->failedFiles();
    // A single failed file fails the whole update, every failed path listed in the message.
    if (!failed.isEmpty()) {
        const QString paths = failed.join(QLatin1Char('\n'));
        Log::write(io::log::Normal, "Error occurred during download. Cannot update the device.\nIssued download:\n%1",
                   text(paths));
        fail(2, tr("Error occurred during download. Cannot update the device.\nIssued download:\n") + paths);
        return;
    }
    emit changeStep(UpdateDeviceState::ApplyUpdate);
}

// Step 5 ---------------------------------------------------------------------

void UpdateDeviceLogic::applyUpdate() {
    emit sendCommandWillRun(tr("Installation de la mise à jour"), QString());
    Log::write(io::log::Normal, "Download complete. Preparing for installation");
    QList<QString> files = m_downloadManager->downloadedFiles();
    // Drivers are taken before packages; files with any other ending are left in files and never
    // installed. Example: [a.apk, d.so, e.txt] gives drivers [d.so] and packages [a.apk].
    const QList<QString> drivers = takeEnding(files, QStringLiteral(".so"));
    const QList<QString> packages = takeEnding(files, QStringLiteral(".apk"));
    Log::write(io::log::Debug, "driver list:\n%1\n", text(QStringList(drivers).join(QLatin1Char('\n'))));
    Log::write(io::log::Debug, "apk list:\n%1\n", text(QStringList(packages).join(QLatin1Char('\n'))));
    QString cause;
    // Packages are installed only once every driver is pushed; cause holds the first failing
    // command's words.
    if (installDrivers(drivers, &cause) && installApks(packages, &cause)) {
        emit changeStep(UpdateDeviceState::StartSyncMode);
        return;
    }
    // Code 3 covers install and relaunch failures.
    Log::write(io::log::Err, "An error occured during update");
    // The office reads the installer's own words: an incompatible package, a full card, ...
    fail(3, tr("Cannot install the update on the device: %1").arg(cause));
}

bool UpdateDeviceLogic::installDrivers(QList<QString> files, QString* cause) {
    AdbService adb;
    adb.stopServer();
    const QString folder = driverFolder();
    QString output = runOnDevice(adb, sorbenneShell({QStringLiteral("mkdir"), QStringLiteral("-p"), folder}),
                                 m_options.commandTimeoutMs);
    Log::write(io::log::Debug, "adb output = %1", text(output));
    // A command that did not end is not known to have worked.
    if (output.isNull()) {
        *cause = QStringLiteral("mkdir did not end within %1 ms").arg(m_options.commandTimeoutMs);
        Log::write(io::log::Normal, "Command error: %1", text(*cause));
        return false;
    }
    // The folder's own path is removed first, so a version named "4.err" does not read as a
    // failure.
    if (reportsFailure(output, {folder}, {QStringLiteral("err"), QStringLiteral("read-only")})) {
        *cause = installerWords(output);
        Log::write(io::log::Normal, "Command error: %1", text(*cause));
        return false;
    }
    for (const QString& file : files) {
        const QString local = QFileInfo(file).absoluteFilePath();
        // Each push uses the install timeout, and the first failure stops the loop, leaving later
        // drivers unpushed.
        output = runOnDevice(adb, {QStringLiteral("push"), local, folder}, m_options.installTimeoutMs);
        if (output.isNull()) {
            *cause = QStringLiteral("push of %1 did not end within %2 ms").arg(local).arg(m_options.installTimeoutMs);
            Log::write(io::log::Normal, "Command error: %1", text(*cause));
            return false;
        }
        // The push output may echo both the local path and the folder, so both are removed before
        // matching.
        if (reportsFailure(output, {local, folder}, {QStringLiteral("err"), QStringLiteral("read-only")})) {
            *cause = installerWords(output);
            Log::write(io::log::Normal, "Command error: %1", text(*cause));
            return false;
        }
    }
    Log::write(io::log::Normal, "Drivers installation succeed");
    return true;
}

bool UpdateDeviceLogic::installApks(QList<QString> files, QString* cause) {
    AdbService adb;
    adb.stopServer();
    // The app is stopped before installing; this output is only logged, so its failure does not
    // stop the install.
    QString output = runOnDevice(
        adb, sorbenneShell({QStringLiteral("am"), QStringLiteral("force-stop"), QString::fromLatin1(kPackage)}),
        m_options.commandTimeoutMs);
    Log::write(io::log::Debug, "adb output = %1", text(output));
    for (const QString& file : files) {
        const QString local = QFileInfo(file).absoluteFilePath();
        // -r replaces an installed package and -g grants its runtime permissions.
        output = runOnDevice(adb, {QStringLiteral("install"), QStringLiteral("-r"), QStringLiteral("-g"), local},
                             m_options.installTimeoutMs);
        Log::write(io::log::Debug, "adb output = %1", text(output));
        if (output.isNull()) {
            *cause =
                QStringLiteral("install of %1 did not end within %2 ms").arg(local).arg(m_options.installTimeoutMs);
            Log::write(io::log::Normal, "Command error: %1", text(*cause));
            return false;
        }
        // Here "fail" joins "err" as a failure word, and only the local path is removed before
        // matching.
        if (reportsFailure(output, {local}, {QStringLiteral("err"), QStringLiteral("fail")})) {
            *cause = installerWords(output);
            Log::write(io::log::Normal, "Command error: %1", text(*cause));
            return false;
        }
    }
    Log::write(io::log::Normal, "APKs files installation succeed");
    return true;
}

// Step 6 ---------------------------------------------------------------------

void UpdateDeviceLogic::startSyncMode() {
    emit sendCommandWillRun(tr("Démarrage de Sorbenne"), QString());
    AdbService adb;
    adb.stopServer();
    const int timeout = m_options.commandTimeoutMs;
    // A fresh package dump confirms the app is installed before starting it.
    QString output = runOnDevice(
        adb, sorbenneShell({QStringLiteral("dumpsys"), QStringLiteral("package"), QString::fromLatin1(kPackage)}),
        timeout);
    Log::write(io::log::Debug, "adb output = %1", text(output));
    if (output.isNull() || !output.contains(QLatin1String("versionName"))) {
        Log::write(io::log::Err, "Cannot start Sorbenne. App is not installed");
        fail(3, tr("Cannot relaunch Sorbenne (not installed)"));
        return;
    }

    adb.stopServer();
    Log::write(io::log::Normal, "Starting Sorbenne");
    // -W waits for the launch, -S stops the app first and --activity-single-top reuses an instance
    // on top; the output is only logged.
    output = runOnDevice(adb,
                         {QStringLiteral("shell"), QStringLiteral("am"), QStringLiteral("start"), QStringLiteral("-W"),
                          QStringLiteral("-S"), QStringLiteral("--activity-single-top"), QStringLiteral("-a"),
                          QStringLiteral("android.intent.action.SYNC"), QStringLiteral("-n"), kHomeActivity,
                          QStringLiteral("-e"), QStringLiteral("sync"), QStringLiteral("1")},
                         timeout);
    Log::write(io::log::Debug, "adb output = %1", text(output));

    output =
        runOnDevice(adb, windowQuery(QStringLiteral("Window.*com.velkarn.sorbenne.*activity.HomeActivity")), timeout);
    Log::write(io::log::Debug, "adb output = %1", text(output));
    // The wait ends once output is non-empty and has no LastClosing; the re-checks use a different
    // pattern from the first query.
    for (int poll = 0; poll < kWindowPolls; ++poll) {
        if (!output.isEmpty() && !output.contains(QLatin1String("LastClosing"), Qt::CaseInsensitive))
            break;
        Log::write(io::log::Normal, "Wait for Sorbenne to be launched and ready");
        m_options.sleep(kWindowPollMs);
        output = runOnDevice(
            adb, windowQuery(QStringLiteral("AppWindowToken.*com.velkarn.sorbenne.*activity.HomeActivity")), timeout);
        Log::write(io::log::Debug, "adb output = %1", text(output));
    }

    // Sent once; its output is not read.
    runOnDevice(adb,
                {QStringLiteral("shell"), QStringLiteral("am"), QStringLiteral("start"), QStringLiteral("-a"),
                 QStringLiteral("android.intent.action.VIEW"), QStringLiteral("-n"), kHomeActivity,
                 QStringLiteral("--ez"), QStringLiteral("PREF_UPDATE_APPLIED_BY_TESL"), QStringLiteral("true")},
                timeout);
    Log::write(io::log::Normal, "Sorbenne is ready. Enter in sync mode");

    output = runOnDevice(adb, syncIntent(), timeout);
    Log::write(io::log::Debug, "adb output = %1", text(output));
    // Resent once, only when the command ended and its output lacks the delivered notice; a null
    // output is not retried.
    if (!output.isNull() && !output.contains(QLatin1String("intent has been delivered"), Qt::CaseInsensitive)) {
        Log::write(io::log::Normal, "Sorbenne is not to the front. Send command again");
        output = runOnDevice(adb, syncIntent(), timeout);
        Log::write(io::log::Debug, "adb output = %1", text(output));
    }

    const QStringList popupQuery = windowQuery(QStringLiteral("Window{.*PopupWindow"));
    output = runOnDevice(adb, popupQuery, timeout);
    Log::write(io::log::Debug, "adb output = %1", text(output));
    // Any match ends the wait; if none shows after kPopupPolls re-checks the step still finishes
    // normally.
    for (int poll = 0; poll < kPopupPolls; ++poll) {
        if (!output.isEmpty())
            break;
        Log::write(io::log::Normal, "Wait for Sorbenne to be in sync mode");
        m_options.sleep(kPopupPollMs);
        output = runOnDevice(adb, popupQuery, timeout);
        Log::write(io::log::Debug, "adb output = %1", text(output));
    }
    Log::write(io::log::Normal, "Sorbenne is ready and in sync mode. All done");
    emit changeStep(UpdateDeviceState::Finished);
}
