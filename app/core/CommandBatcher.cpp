/*
 * Rewrites the command list in place, one handheld group per pass. Each pass takes the first
 * command that has a handheld key. It pulls out every later command whose key
 * HandheldKey::sameGroup matches it, and inserts one ProcessCommandsWithDevice, headed by
 * DemoRound's removal, at the slot left by the group's last member. The inserted batch and update
 * set no deviceKey, so later passes never find them again, and the loop ends once no keyed command
 * is left.
 */
#include "CommandBatcher.h"

#include "DemoRound.h"
#include "HandheldKey.h"
#include "ProcessCommandsWithDevice.h"
#include "RemoveRound.h"
#include "UpdateDevice.h"

#include <algorithm>

void CommandBatcher::groupPerHandheld(QVector<Command*>& commands) {
    auto nextMember = [&commands](int from, const QString& key) {
        for (int i = from; i < commands.size(); ++i) {
            const QString& candidate = commands.at(i)->deviceKey;
            if (!candidate.isEmpty() && (key.isEmpty() || HandheldKey::sameGroup(candidate, key)))
                return i;
        }
        return -1;
    };

    for (int index = nextMember(0, QString()); index >= 0; index = nextMember(0, QString())) {
        // The group is named by its first member's whole key.
        const QString groupKey = commands.at(index)->deviceKey;
        QList<Command*> group;
        // `place` follows the shrinking vector. With [A1, X, A2, Y], taking A1 leaves [X, A2, Y]
        // with place 0, and taking A2 leaves [X, Y] with place 1, so the batch lands at 1 and
        // gives [X, batch, Y].
        int place = index;
        for (int member = index; member >= 0; member = nextMember(place, groupKey)) {
            group.append(commands.takeAt(member));
            place = member;
        }

        RemoveRound* demo = DemoRound::newHeadRemoval(groupKey);
        auto* batch = new ProcessCommandsWithDevice;
        batch->name = QStringLiteral("PROCESSCOMMANDSWITHDEVICE");
        batch->device = groupKey;
        batch->commands = QList<Command*>{demo} + group;
        commands.insert(place, batch);

        // Removing a real round may leave the handheld without work: its
        // application is then brought up to date.
        const bool removesRealRound = std::any_of(group.cbegin(), group.cend(), DemoRound::removesRealRound);
        // The update goes right after the batch, at place + 1, and only when some member of the
        // group removes a real round.
        if (removesRealRound) {
            auto* update = new UpdateDevice;
            update->name = QStringLiteral("UPDATEDEVICE");
            update->device = groupKey;
            update->interactive = false;
            commands.insert(place + 1, update);
        }
    }
}
