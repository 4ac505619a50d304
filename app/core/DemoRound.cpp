/*
 * Answers the demo-round questions by comparing codes with the "DEMO#" prefix: case kept for
 * removal and for matching a removal, any case for the list, and, for a command, a cast to
 * RemoveRound with its word checked.
 */
#include "DemoRound.h"

#include "RemoveRound.h"

#include <QStringList>

const QString& DemoRound::prefix() {
    static const QString text = QStringLiteral("DEMO#");
    return text;
}

bool DemoRound::isDemoCode(const QString& code) {
    return code.startsWith(prefix());
}

bool DemoRound::hiddenFromList(const QString& code) {
    return code.startsWith(prefix(), Qt::CaseInsensitive);
}

bool DemoRound::removalCovers(const QString& asked, const QString& removed) {
    // For example, asked "DEMO#A" and removed "DEMO#B" counts as done, while asked "R1" and
    // removed "r1" does not.
    return removed == asked || (isDemoCode(asked) && isDemoCode(removed));
}

bool DemoRound::isDemoRemoval(const Command* command) {
    const auto* remove = dynamic_cast<const RemoveRound*>(command);
    return remove && remove->name.compare(QLatin1String("REMOVEROUND"), Qt::CaseInsensitive) == 0 &&
           isDemoCode(remove->round);
}

bool DemoRound::removesRealRound(const Command* command) {
    const auto* remove = dynamic_cast<const RemoveRound*>(command);
    // Here only the round "DEMO#" itself is excluded: "DEMO#A" or "demo#" still counts as a real
    // removal.
    return remove && remove->name == QLatin1String("REMOVEROUND") && remove->round != prefix();
}

RemoveRound* DemoRound::newHeadRemoval(const QString& key) {
    // The tokens are laid out as a script line, so the removal is built by the same constructor a
    // script uses.
    return new RemoveRound(
        {QStringLiteral("REMOVEROUND"), QStringLiteral("WITHDEVICE"), key, QStringLiteral("WITHROUND"), prefix()});
}
