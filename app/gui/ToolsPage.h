#pragma once

#include "Record.h"

#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

class QComboBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QVBoxLayout;
class RoundModel;
class Style;

// The third page of the tools window: one command for the chosen handheld, the
// file it needs and the rounds it works on. The page runs nothing: it shows the
// sections the command needs, decides when "Exécuter" may be pressed, and tells
// the window what was chosen. The rounds are those of the tools controller's model.
class ToolsPage : public QWidget {
    Q_OBJECT
public:
    // The command identifiers, in the order of the command list.
    enum CommandId { LoadMarks, LoadMessages, LoadRounds, RemoveRounds, UnloadRounds, UpdateApplication };

    // Asks for a file to open (save false) or to write (save true); an empty text
    // when cancelled. Tests replace the file dialogs through it.
    using FileChooser = std::function<QString(QWidget* parent, const QString& caption, bool save)>;

    ToolsPage(RoundModel* roundModel, Style* style, QWidget* parent = nullptr);

    int getCommandId() const;
    QString getFileLocation() const;
    bool isAllRoundsSelected() const { return m_allRoundsSelected; }
    QStringList getListRoundsChecked() const;

    void initPage();
    void showFileSection();
    void showRounds();
    void showFileSectionAndRounds();
    void hideAllSection();
    void fillLocationPath(const QString& path);
    void resetFileLocation();
    void initRadioBtn();
    void resetListRounds();
    // Where an unload goes unless the person chooses otherwise, for the handheld shown.
    QString defaultUnloadPath() const;

    void setFileChooser(FileChooser chooser);

    QLabel* deviceLabel() const { return m_deviceLabel; }
    QComboBox* commandList() const { return m_commandList; }
    QWidget* fileSection() const { return m_fileSection; }
    QLineEdit* fileLocation() const { return m_fileLocation; }
    QPushButton* browseButton() const { return m_browseButton; }
    QWidget* choiceSection() const { return m_choiceSection; }
    QPushButton* allButton() const { return m_allButton; }
    QPushButton* severalButton() const { return m_severalButton; }
    QWidget* listSection() const { return m_listSection; }
    QLabel* roundsLabel() const { return m_roundsLabel; }
    QListWidget* roundList() const { return m_roundList; }
    QLabel* noticeLabel() const { return m_noticeLabel; }
    // Says that the handheld holds no round for the removal or the unload chosen.
    QLabel* emptyListLabel() const { return m_emptyListLabel; }
    QPushButton* previousButton() const { return m_previousButton; }
    QPushButton* executeButton() const { return m_executeButton; }
    QLabel* waitLabel() const { return m_waitLabel; }
    QLabel* progressLabel() const { return m_progressLabel; }

public slots:
    void fillListRounds();
    void setRecord(Record record);
    void displayMessageEmptyList();
    void displayMessagePostCommand(QString msgTitle, QString msgDescription, bool state);
    void browseFile();
    void enableInterface(bool on);
    void canExecute();
    // What the running command is doing now; shown under the buttons while it runs.
    void displayProgress(QString text);

signals:
    void executeCommand();
    void getListRoundsOfFile(QString path);
    void getListRoundsOfDevice();
    void goBackHome();

private:
    void onCommandChanged(int index);
    void onAllRounds();
    void onSeveralRounds();
    void onItemChanged(QListWidgetItem* item);
    // A round file chosen just now holds no round: say so rather than leave the
    // person before a disabled button.
    void warnIfNoRound();
    // The handheld's rounds were asked for a removal or an unload: whether there are none.
    void showWhetherListEmpty();

    QVBoxLayout* m_mainLayout;
    QVBoxLayout* m_contentLayout;
    QLabel* m_logo;
    QLabel* m_deviceLabel;
    QLabel* m_commandLabel;
    QComboBox* m_commandList;
    QWidget* m_fileSection;
    QLineEdit* m_fileLocation;
    QPushButton* m_browseButton;
    QWidget* m_choiceSection;
    QPushButton* m_allButton;
    QPushButton* m_severalButton;
    QWidget* m_listSection;
    QLabel* m_roundsLabel;
    QListWidget* m_roundList;
    QLabel* m_noticeLabel;
    QLabel* m_emptyListLabel;
    QHBoxLayout* m_buttonLayout;
    QPushButton* m_previousButton;
    QPushButton* m_executeButton;
    QLabel* m_waitLabel;
    QLabel* m_progressLabel;
    Style* m_style;
    RoundModel* m_roundModel;
    bool m_allRoundsSelected = true;
    FileChooser m_fileChooser;
};
