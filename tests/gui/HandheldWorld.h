#pragma once

// A program folder whose debug bridge lists one cabled handheld, a simulated
// handheld application holding a fresh handheld database, and a round file of
// two rounds beside it: the tools tests' handheld on the cable.

#include "Patience.h"
#include "ToolsTestSupport.h"

#include "CabledTestBed.h"

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QtTest>

#include <memory>

namespace {

const char* const kSerial = "R58M12ABCDEF";

class HandheldWorld : public support::CabledTestBed {
public:
    support::ProgramFolderFixture folder;

    QString build() {
        const QString cabled = startCabled(folder.path(), kSerial);
        if (!cabled.isEmpty())
            return cabled;
        if (!QFile::copy(QStringLiteral(TS_TEST_DATA_DIR "/engine/round_two.rtr"), folder.file("round_two.rtr")))
            return "cannot copy the round file";
        return QString();
    }
};

} // namespace
