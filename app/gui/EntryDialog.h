#pragma once

#include <QDialog>
#include <QString>

class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;
class Style;

// The dialog in which one link of the handheld address table is typed or changed:
// a serial and an IP address. It only reports; the table decides.
class EntryDialog : public QDialog {
    Q_OBJECT
public:
    EntryDialog(QWidget* parent, const QString& serial, const QString& ip);

    // The address pattern: four decimal octets 0 to 255, leading zeros allowed.
    static QString addressPattern();
    // A serial the table can store: not empty, no comma (the file's separator)
    // and no control character (a line break would split the line).
    static bool isStorableSerial(const QString& serial);

    QLineEdit* serialEdit() const { return m_serialEdit; }
    QLineEdit* addressEdit() const { return m_addressEdit; }
    QPushButton* acceptButton() const { return m_acceptButton; }
    QPushButton* cancelButton() const { return m_cancelButton; }

public slots:
    void enableAcceptButton();

signals:
    void validate(QString serial, QString ip);
    // The dialog is done; the table saves and destroys it. It does not close a widget.
    void close();

private:
    QVBoxLayout* m_mainLayout;
    QHBoxLayout* m_labelsLayout;
    QHBoxLayout* m_editsLayout;
    QHBoxLayout* m_buttonsLayout;
    QLabel* m_serialLabel;
    QLabel* m_addressLabel;
    QLineEdit* m_serialEdit;
    QLineEdit* m_addressEdit;
    QPushButton* m_cancelButton;
    QPushButton* m_acceptButton;
    Style* m_style;
};
