#pragma once

#include <QObject>

class QLabel;
class QMessageBox;

// The keyboard's way to a message box's text, whatever has the focus in the box:
// Ctrl+C copies the stretch of text selected with the mouse, else the box's
// message whole (its informative text when it has one, which carries what went
// wrong and the command that mends it, else its main text), exactly as the
// program wrote it on standard error; Ctrl+A selects that message. The texts
// never take the focus from the buttons, so Space, Return and Escape keep
// answering the box after a click into its text.
class MessageBoxCopy : public QObject {
    Q_OBJECT
public:
    // Puts the rule on `box`, which owns it.
    static void install(QMessageBox& box);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit MessageBoxCopy(QMessageBox& box);

    // The label that shows the message, the informative one when there is one.
    QLabel* messageLabel() const;
    // The label whose text is selected, if any.
    QLabel* selectedLabel() const;
    void keepFocusOnButtons() const;

    QMessageBox& m_box;
};
