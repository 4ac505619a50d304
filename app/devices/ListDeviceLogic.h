#pragma once

#include "ListDevice.h"
#include "CommandLogic.h"
#include "Record.h"

#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>

#include <memory>

class OfficeListFile;

namespace ListDeviceState {
enum Type {
    CheckDevicesList = 1,
    BuildEmptyFileList = 2,
    CheckListFile = 3,
    ListFileError = 4,
    BuildList = 5,
    WriterError = 6,
    Finished = 7
};
}
Q_DECLARE_METATYPE(ListDeviceState::Type)

// LISTDEVICE: writes the handhelds that discovery found into the TOFILE file,
// one 32-character line each, in the code page of line files. It talks to no
// handheld; the steps run one inside the other, so it has ended when run()
// returns.
class ListDeviceLogic : public QObject, public CommandLogic {
    Q_OBJECT

public:
    ListDeviceLogic(ListDevice command, QList<Record> records, QObject* parent = nullptr);
    ~ListDeviceLogic() override;

    QObject* logicObject() override { return this; }
    void run() override;

    // The line of one handheld, without its line end.
    static QString deviceLine(const Record& record);
    static QString errorToString(int code);

    ListDeviceState::Type step() const { return m_step; }

signals:
    void changeStep(ListDeviceState::Type step);
    void finished(Command* command);
    void error(int code);

public slots:
    void handleChangeStep(ListDeviceState::Type step);

private:
    void checkDevicesList();
    void buildEmptyFileList();
    void checkListFile();
    void buildList();
    void finishLogicProcess();
    void fail(int code);

    ListDeviceState::Type m_step = static_cast<ListDeviceState::Type>(0);
    ListDevice m_command;
    QList<Record> m_records;
    std::unique_ptr<OfficeListFile> m_listFile;
    bool m_ended = false;
};
