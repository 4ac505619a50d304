#pragma once

#include <QString>

class QMessageBox;

// Message boxes show texts that may come from a handheld, the hub or a file:
// both the main and the informative text are shown as plain text, so markup in
// them is never interpreted.
class PlainMessageBox {
public:
    static void setTexts(QMessageBox& box, const QString& text, const QString& informativeText);
};
