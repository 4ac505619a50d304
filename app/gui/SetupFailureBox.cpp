#include "SetupFailureBox.h"

#include "KeyPressGuard.h"
#include "MessageBoxCopy.h"
#include "TessalineProcessor.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMessageBox>

bool setupProcessorOrReport(TessalineProcessor& processor, const QString& script, const QString& statusPath,
                            bool verbose) {
    QString failure;
    if (processor.setup(script, statusPath, verbose, &failure))
        return true;
    const QString platform = QGuiApplication::platformName();
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) && platform != QLatin1String("offscreen") &&
        platform != QLatin1String("minimal")) {
        // Shown before any page: a key held when it opens must not close it unread.
        KeyPressGuard::install();
        QMessageBox box(QMessageBox::Critical, QStringLiteral("Tessaline"), failure);
        box.setTextFormat(Qt::PlainText);
        // The failure may end in a command to run: copied as written, never retyped.
        box.setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        MessageBoxCopy::install(box);
        box.exec();
    }
    return false;
}
