#pragma once

#include <QString>
#include <QtGlobal>

// The Qt message handler: debug messages to standard output, every other kind to
// standard error, each as "message (file:line, function)". No filtering, no state.
void myMessageOutput(QtMsgType type, const QMessageLogContext& context, const QString& message);
