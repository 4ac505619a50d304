#pragma once

#include <QString>

class QMessageBox;

// Message boxes show texts that may come from a handheld, the hub or a file:
// both the main and the informative text are shown as plain text, so markup in
// them is never interpreted. A text may also hold a command for a person to run
// (the mend of a refused file): both texts can be selected with the mouse, and
// Ctrl+C copies the selection, or the message whole, from the keyboard alone
// (MessageBoxCopy), so that nobody retypes a command the box had to wrap.
class PlainMessageBox {
public:
    static void setTexts(QMessageBox& box, const QString& text, const QString& informativeText);
};
