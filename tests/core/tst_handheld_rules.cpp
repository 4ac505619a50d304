/*
 * Table-driven checks of the string rules in HandheldKey and DemoRound. The HandheldKey rules
 * decide whether a command key, a discovered serial or a reply belongs to a record. The DemoRound
 * rules decide whether a removal line touches demo rounds, real rounds or neither. Each data
 * function lists rows that differ from a neighbour in one respect: the whole serial against its
 * last 8 characters, letter case, or an application serial. The matching test fetches the columns
 * and compares every rule with its flag. The later tests check lookups over a record list, where
 * the lowest matching index is expected, and the head removal that DemoRound::newHeadRemoval
 * builds.
 */
#include "DemoRound.h"
#include "HandheldKey.h"
#include "RemoveRound.h"
#include "UploadRound.h"

#include <QtTest>

#include "TestRegistry.h"

#include <memory>

namespace {
// Fills only the two fields the rows vary; an omitted appSerial is left as a null QString.
Record record(const QString& serial, const QString& appSerial = QString()) {
    Record value;
    value.serial = serial;
    value.appSerial = appSerial;
    return value;
}
} // namespace

// The named rules a command's key and a round's code are read by, each on the
// cases where it differs from its neighbours.
class HandheldRulesTest : public QObject {
    Q_OBJECT

private slots:
    // The rules disagree on the same input. A lower-case last 8 ('12abcdef') still groups and
    // selects, but it neither routes nor counts as a reply. A record with an application serial
    // routes by that serial's last 8 ('SERIAL9X' from the 11-character 'APPSERIAL9X'), while its
    // own serial 'SER2' only selects and answers replies.
    void keyRules_data() {
        QTest::addColumn<QString>("serial");
        QTest::addColumn<QString>("appSerial");
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("group");   // the key and the known serial share a batch
        QTest::addColumn<bool>("routes");  // the processor sends the key to this record's side
        QTest::addColumn<bool>("selects"); // the Logic works on this record
        QTest::addColumn<bool>("reply");   // a reply naming `key` concerns this record
        QTest::newRow("whole serial") << "R58M12ABCDEF"
                                      << ""
                                      << "R58M12ABCDEF" << true << true << true << true;
        QTest::newRow("last 8") << "R58M12ABCDEF"
                                << ""
                                << "12ABCDEF" << true << true << true << true;
        QTest::newRow("last 8, other case") << "R58M12ABCDEF"
                                            << ""
                                            << "12abcdef" << true << false << true << false;
        QTest::newRow("another prefix, same last 8") << "R58M12ABCDEF"
                                                     << ""
                                                     << "XX12ABCDEF" << true << true << false << true;
        QTest::newRow("application serial") << "SER2"
                                            << "APPSERIAL9X"
                                            << "SERIAL9X" << true << true << true << false;
        QTest::newRow("serial under an application serial") << "SER2"
                                                            << "APPSERIAL9X"
                                                            << "SER2" << false << false << true << true;
        QTest::newRow("another handheld") << "R58M12ABCDEF"
                                          << ""
                                          << "OTHER001" << false << false << false << false;
    }
    // The group column is checked against the serial HandheldKey::knownSerial derives from the
    // record, not against `serial` itself. The reply column passes the record's serial as both the
    // handheld's serial and the sent key, so only `key` varies it.
    void keyRules() {
        QFETCH(QString, serial);
        QFETCH(QString, appSerial);
        QFETCH(QString, key);
        QFETCH(bool, group);
        QFETCH(bool, routes);
        QFETCH(bool, selects);
        QFETCH(bool, reply);
        const Record r = record(serial, appSerial);
        QCOMPARE(HandheldKey::sameGroup(HandheldKey::knownSerial(r), key), group);
        QCOMPARE(HandheldKey::routesTo(r, key), routes);
        QCOMPARE(HandheldKey::selects(r, key), selects);
        QCOMPARE(HandheldKey::replyConcerns(serial, serial, key), reply);
    }

    // Discovery's readings of two serials: one handheld seen twice (case kept), and
    // the serial an application reports (any case).
    void discoverySerials_data() {
        // sameHandheld keeps case but accepts the same last 8 under another prefix. reportsSerial
        // ignores case, so 'SIM1' against 'sim1' is not the same handheld yet is reported. A
        // single differing last character ('...ABCDEX') fails both.
        QTest::addColumn<QString>("found");
        QTest::addColumn<QString>("other");
        QTest::addColumn<bool>("same");    // listed twice, or the lock already held
        QTest::addColumn<bool>("reports"); // the application reports the handheld's serial
        QTest::newRow("whole serial") << "R58M12ABCDEF"
                                      << "R58M12ABCDEF" << true << true;
        QTest::newRow("another prefix, same last 8") << "R58M12ABCDEF"
                                                     << "XX12ABCDEF" << true << true;
        QTest::newRow("last 8 in another case") << "R58M12ABCDEF"
                                                << "R58M12abcdef" << false << true;
        QTest::newRow("short serials, whole") << "SIM1"
                                              << "sim1" << false << true;
        QTest::newRow("another handheld") << "R58M12ABCDEF"
                                          << "R58M12ABCDEX" << false << false;
    }
    void discoverySerials() {
        QFETCH(QString, found);
        QFETCH(QString, other);
        QFETCH(bool, same);
        QFETCH(bool, reports);
        QCOMPARE(HandheldKey::sameHandheld(found, other), same);
        QCOMPARE(HandheldKey::reportsSerial(found, other), reports);
    }

    // A found handheld answers the wanted key naming its whole serial before one
    // naming its last 8 characters; case is kept.
    void wantedKeys() {
        // '12ABCDEF' comes first, yet the whole serial at index 1 wins for R58M12ABCDEF.
        // 'XX12ABCDEF' matches only by its last 8, giving 0. 'XX12abcdef' matches nothing because
        // case is kept, giving -1.
        const QVector<QString> keys{"12ABCDEF", "R58M12ABCDEF", "r58m12abcdef"};
        QCOMPARE(HandheldKey::wantedKeyOf(keys, "R58M12ABCDEF"), 1);
        QCOMPARE(HandheldKey::wantedKeyOf(keys, "XX12ABCDEF"), 0);
        QCOMPARE(HandheldKey::wantedKeyOf(keys, "XX12abcdef"), -1);
    }

    void replies_data() {
        // The serial's letter case must match, but a key the script sent comes back in its own
        // case and still matches. An empty deviceId counts as concerning the handheld.
        QTest::addColumn<QString>("sent");
        QTest::addColumn<QString>("deviceId");
        QTest::addColumn<bool>("concerns");
        QTest::newRow("the serial echoed") << "R58M12ABCDEF"
                                           << "R58M12ABCDEF" << true;
        QTest::newRow("the script's key echoed, any case") << "12abcdef"
                                                           << "12abcdef" << true;
        QTest::newRow("the serial in another case") << "R58M12ABCDEF"
                                                    << "r58m12abcdef" << false;
        QTest::newRow("another handheld") << "R58M12ABCDEF"
                                          << "OTHER001" << false;
        // One request is out at a time.
        QTest::newRow("no handheld named") << "R58M12ABCDEF"
                                           << "" << true;
    }
    void replies() {
        QFETCH(QString, sent);
        QFETCH(QString, deviceId);
        QFETCH(bool, concerns);
        // The handheld's serial is fixed, so each row varies only what was sent and what the reply
        // names.
        QCOMPARE(HandheldKey::replyConcerns("R58M12ABCDEF", sent, deviceId), concerns);
    }

    // '12abcdef' selects both the first and the third record by their last 8, and the lowest
    // index, 0, is expected. 'ZZ12ABCDEF' is selected only as the third record's whole serial. A
    // null key selects none. firstRouted reaches the second record through its application
    // serial's last 8, but routing keeps case, so 'serial9x' gives -1.
    void theFirstRecordWins() {
        const QList<Record> records{record("R58M12ABCDEF"), record("SER2", "APPSERIAL9X"), record("ZZ12ABCDEF")};
        QCOMPARE(HandheldKey::firstSelected(records, "12abcdef"), 0);
        QCOMPARE(HandheldKey::firstSelected(records, "ZZ12ABCDEF"), 2);
        QCOMPARE(HandheldKey::firstSelected(records, QString()), -1);
        QCOMPARE(HandheldKey::firstRouted(records, "SERIAL9X"), 1);
        QCOMPARE(HandheldKey::firstRouted(records, "serial9x"), -1);
    }

    // isDemoRemoval accepts the word in any case but needs 'DEMO#' in upper case. removesRealRound
    // is false for the lower-case word and for the bare head code 'DEMO#', yet true for 'DEMO#0',
    // so that code counts as both. hiddenFromList ignores the code's case and is false for real
    // codes and ALL_ROUNDS.
    void demoRules_data() {
        QTest::addColumn<QString>("word");
        QTest::addColumn<QString>("round");
        QTest::addColumn<bool>("demoRemoval");
        QTest::addColumn<bool>("realRemoval");
        QTest::addColumn<bool>("hidden");
        QTest::newRow("the batch's head") << "REMOVEROUND"
                                          << "DEMO#" << true << false << true;
        QTest::newRow("one demo round") << "REMOVEROUND"
                                        << "DEMO#0" << true << true << true;
        QTest::newRow("word in lower case") << "removeround"
                                            << "DEMO#0" << true << false << true;
        QTest::newRow("code in lower case") << "REMOVEROUND"
                                            << "demo#0" << false << true << true;
        QTest::newRow("a real round") << "REMOVEROUND"
                                      << "R00001" << false << true << false;
        QTest::newRow("every round") << "REMOVEROUND"
                                     << "ALL_ROUNDS" << false << true << false;
    }
    void demoRules() {
        QFETCH(QString, word);
        QFETCH(QString, round);
        QFETCH(bool, demoRemoval);
        QFETCH(bool, realRemoval);
        QFETCH(bool, hidden);
        // Only the word and the round code are set. isDemoCode has no column and must equal a
        // plain case-sensitive prefix test on 'DEMO#'.
        RemoveRound remove;
        remove.name = word;
        remove.round = round;
        QCOMPARE(DemoRound::isDemoRemoval(&remove), demoRemoval);
        QCOMPARE(DemoRound::removesRealRound(&remove), realRemoval);
        QCOMPARE(DemoRound::hiddenFromList(round), hidden);
        QCOMPARE(DemoRound::isDemoCode(round), round.startsWith("DEMO#"));
    }

    // An UploadRound handed to the removal rules is rejected by both. A null pointer passed to
    // isDemoRemoval gives false rather than being dereferenced.
    void otherWordsAreNoRemoval() {
        UploadRound upload;
        upload.name = "UPLOADROUND";
        QVERIFY(!DemoRound::isDemoRemoval(&upload));
        QVERIFY(!DemoRound::removesRealRound(&upload));
        QVERIFY(!DemoRound::isDemoRemoval(nullptr));
    }

    void theHeadRemoval() {
        // The unique_ptr takes ownership of the returned removal. The line carries the key after
        // WITHDEVICE and the head code 'DEMO#' after WITHROUND, and the key is expected unchanged
        // in both deviceKey and device.
        std::unique_ptr<RemoveRound> head(DemoRound::newHeadRemoval("12ABCDEF"));
        QCOMPARE(head->line, QString("REMOVEROUND WITHDEVICE 12ABCDEF WITHROUND DEMO#"));
        QCOMPARE(head->deviceKey, QString("12ABCDEF"));
        QCOMPARE(head->device, QString("12ABCDEF"));
        QVERIFY(DemoRound::isDemoRemoval(head.get()));
        QVERIFY(!DemoRound::removesRealRound(head.get()));
    }
};

TS_TEST(HandheldRulesTest)
#include "tst_handheld_rules.moc"
