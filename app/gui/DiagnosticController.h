#pragma once

#include "Record.h"

#include <UsbDevice.h>

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class QThread;
class TessalineProcessor;
class UsbProbe;

// Runs the diagnostic of one handheld, named by the serial typed in the diagnostic
// window: five checks in a row, each only when the one before passed. Every result
// goes to the window as a row and a pass flag; a failure, or the final success,
// also sends a title and an explanation.
class DiagnosticController : public QObject {
    Q_OBJECT

public:
    enum Test { DeviceConnected = 0, AdbDriver = 1, AdbTool = 2, DevicePermissions = 3, CommunicationTest = 4 };
    Q_ENUM(Test)

    // Appended to the program folder to form the debug bridge's path.
    static const QString ADB_EXECUTABLE_PATH;
    // A debug bridge that does not answer within this time has failed its check.
    static constexpr int kCommandTimeoutMs = 10000;

    explicit DiagnosticController(QObject* parent = nullptr);
    ~DiagnosticController() override;

    // Test seams: the USB probe (udev by default), the debug bridge's time-out,
    // and a hook that sees each processor after its set-up, before its worker starts.
    void setUsbProbe(std::unique_ptr<UsbProbe> probe);
    void setCommandTimeout(int timeoutMs) { m_commandTimeoutMs = timeoutMs; }
    using ProcessorHook = std::function<void(TessalineProcessor*)>;
    void setProcessorHook(ProcessorHook hook) { m_processorHook = std::move(hook); }

    int getSizeOfStatesActions() const { return m_statesActions.size(); }
    QString helpTitle() const { return m_helpTitle; }
    QString helpMessage() const { return m_helpMessage; }
    QStringList testNames() const { return m_testNames; }
    // Processors whose worker has not ended yet.
    int runningWorkers() const { return m_workers.size(); }

    // The serials the checks accept: letters, digits, ".", "_", ":" and "-".
    static bool isValidSerial(const QString& serial);
    // 0 listed as "device", 1 "unauthorized" or "no permissions", 2 not listed.
    // Serials compare without regard to case; the last line naming it decides.
    static int permissionState(const QString& listing, const QString& serial);

public slots:
    void executeProcess(QString deviceId);
    void recordTest(bool state, DiagnosticController::Test test);

signals:
    void testDone(bool state, DiagnosticController::Test test);
    void actionChanged(int row, bool state);
    void help(QString title, QString text, bool success);

private:
    QString searchDevice();
    void searchADBInterface(QString ids);
    void searchAdbTool();
    void verifPermission();
    void testCommunication();
    void closeDevice(Record record);
    void onDevicesFound(int run, const QList<Record>& devices);

    QString adbPath() const;
    bool lastResult() const { return !m_statesActions.isEmpty() && m_statesActions.last(); }
    void resetRun();
    // A processor set up in the program folder, over `devices` when given, or null
    // when its process log cannot be opened.
    TessalineProcessor* makeProcessor(const std::optional<QList<Record>>& devices);
    void startWorker(TessalineProcessor* processor, std::function<void()> work);

    QString m_deviceId;
    bool m_deviceFound = false;
    int m_adbInterfaceState = 0;
    bool m_adbToolFound = false;
    // Why the start check refuses the bridge; empty when it does not.
    QString m_adbToolRefusal;
    int m_permissionState = 2;
    QStringList m_testNames;
    QList<bool> m_statesActions;
    QString m_helpMessage;
    QString m_helpTitle;
    QList<Record> m_devices;
    QPointer<TessalineProcessor> m_processor;

    bool m_serialRefused = false;
    std::optional<UsbDevice> m_usbDevice;
    // Increases with every run, so that a discovery of an earlier run is ignored.
    int m_run = 0;
    std::unique_ptr<UsbProbe> m_probe;
    int m_commandTimeoutMs = kCommandTimeoutMs;
    ProcessorHook m_processorHook;

    struct Worker {
        QThread* thread;
        TessalineProcessor* processor;
    };
    QList<Worker> m_workers;
};
