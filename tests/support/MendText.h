#pragma once

#include <QRegularExpression>
#include <QString>

namespace support {

// A refusal's text with the accounts its mend names put aside: "…: user bob
// (1001) or root removes it (rm '…')" reads "…: <who> removes it (rm '…')",
// so that a row names the form whatever accounts the machine has.
inline QString withWho(const QString& text) {
    static const QRegularExpression mend(QStringLiteral("([:;] )[^:;]*? removes (it|the link) \\((rm )"));
    return QString(text).replace(mend, QStringLiteral("\\1<who> removes \\2 (\\3"));
}

} // namespace support
