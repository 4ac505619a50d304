#pragma once

#include <QString>
#include <QWidget>

class EntryDialog;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QTabWidget;
class QTableWidget;
class QVBoxLayout;
class Style;

// The page of the about window. Its "Appareil" tab edits the table of handhelds
// reached by IP address ("manual_identification.csv", which the discovery reads);
// its "A propos" tab starts the self-update and shows the machine identifier.
class AboutWidget : public QWidget {
    Q_OBJECT
public:
    explicit AboutWidget(QWidget* parent = nullptr);

    // The table's file beside the program.
    static QString entriesFilePath();

    // True when a cell of either column holds `serial` or `ip` outside row `rowId`
    // (-1: no row is exempt); the conflict's message has then been shown.
    bool checkAndWarnForDuplicateEntry(QString serial, QString ip, int rowId);
    // Changes row `rowId` unless that would make a conflict or the row does not exist.
    bool editEntryDeviceIp(QString serial, QString ip, int rowId);

    QTabWidget* tabs() const { return m_tabs; }
    QTableWidget* table() const { return m_table; }
    QPushButton* addButton() const { return m_addButton; }
    QPushButton* removeButton() const { return m_removeButton; }
    QPushButton* updateButton() const { return m_updateButton; }
    QPushButton* copyButton() const { return m_copyButton; }
    QString identifier() const;

public slots:
    bool addEntryDeviceIp(QString serial = QString(), QString ip = QString());
    // Opens a modeless entry dialog; row -1 adds a link, any other row changes that row.
    void displayEntryDialog(QString serial = QString(), QString ip = QString(), int rowId = -1);
    void saveEntriesInFile();
    void loadEntries();
    void removeEntryDeviceIp();
    void lineClicked(int indexLine);
    void tableWidgetClicked();
    // The updater could not be started: says so before the program ends.
    void displayUpdateFailure();
    // An updater runs already in the program folder: says so before the program ends.
    void displayUpdaterRunning();

signals:
    void checkUpdate();

private:
    void buildDeviceTab();
    void buildAboutTab();
    void onRemoveClicked();
    void showConflict(const QString& message);
    void showError(const QString& title, const QString& details);

    Style* m_style;
    int m_serialColumn = 0;
    int m_ipColumn = 1;

    QVBoxLayout* m_mainLayout;
    QVBoxLayout* m_logoLayout;
    QLabel* m_logo;
    QTabWidget* m_tabs;

    QWidget* m_devicePage;
    QVBoxLayout* m_deviceLayout;
    QTableWidget* m_table;
    QHBoxLayout* m_tableButtonsLayout;
    QPushButton* m_removeButton;
    QPushButton* m_addButton;

    QWidget* m_aboutPage;
    QVBoxLayout* m_aboutLayout;
    QPushButton* m_updateButton;
    QVBoxLayout* m_identifierLayout;
    QLabel* m_identifierTitle;
    QLabel* m_identifierLabel;
    QPushButton* m_copyButton;
};
