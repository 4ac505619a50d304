#pragma once

#include <QString>

// The folder every relative path of the program hangs off: the running
// executable's folder, unless a test has pointed it elsewhere.
QString programFolder();
void setProgramFolder(const QString& folder);
