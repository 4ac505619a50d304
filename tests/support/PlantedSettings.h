#pragma once

// The rows of a settings file another account planted in the program folder:
// its own file there, or a link to a file elsewhere; "named" is what the
// refusal says of it.

#include <FolderSharing.h>

#include <QString>
#include <QtTest>

namespace support {

inline void plantedSettingsRows() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("named");
    QTest::newRow("another account's file") << "file"
                                            << "belongs to user " + FolderSharing::accountName(65534) +
                                                   ", neither this account, root nor the program folder's owner";
    QTest::newRow("a link to a file elsewhere") << "link"
                                                << "is a symbolic link; the program never follows one there";
}

} // namespace support
