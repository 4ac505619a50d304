/*
 * Checks that SqlLogFilter::withoutLiterals replaces every string, blob and number literal with a
 * question mark while it keeps quoted, bracketed and backticked names and turns comments into
 * spaces. The data slot lists pairs of input and expected text, and the test slot runs each input
 * through std::string and compares the result.
 */
#include "SqlLogFilter.h"

#include <QtTest>

#include "TestRegistry.h"

class SqlLogFilterTest : public QObject {
    Q_OBJECT

private slots:
    void withoutLiterals_data() {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("logged");
        QTest::newRow("radio key") << "UPDATE TBL_RADIO SET RDO_decryptKey2='A1B2' WHERE RDO_id=97;"
                                   << "UPDATE TBL_RADIO SET RDO_decryptKey2=? WHERE RDO_id=?;";
        // The doubled quote stays inside one literal, so 'it''s secret' becomes a single question
        // mark.
        QTest::newRow("doubled quote") << "INSERT INTO TBL_USERS (USR_password) VALUES ('it''s secret');"
                                       << "INSERT INTO TBL_USERS (USR_password) VALUES (?);";
        QTest::newRow("blob") << "INSERT INTO k VALUES (X'00FF', x'ab');"
                              << "INSERT INTO k VALUES (?, ?);";
        // Hex, exponent and leading-dot forms each count as one literal, and the minus of -7 stays
        // as an operator in front of its question mark.
        QTest::newRow("numbers") << "SELECT 12, 3.5, .5, 1e-3, 0x1F, -7;"
                                 << "SELECT ?, ?, ?, ?, ?, -?;";
        // Apostrophes inside names do not open a literal, and digits that are part of a name, as
        // in TBL_2X and v2, are not numbers.
        QTest::newRow("names kept") << "SELECT \"a'b\", [c'd], `e'f` FROM TBL_2X WHERE v2 = 'x';"
                                    << "SELECT \"a'b\", [c'd], `e'f` FROM TBL_2X WHERE v2 = ?;";
        // Each comment becomes one space and the newline after a line comment stays, so "1 -- key
        // 'A1'" leaves "? " plus one space, which gives two spaces in all.
        QTest::newRow("comments dropped") << "SELECT 1 -- key 'A1'\n; /* 'B2' */ SELECT 2;"
                                          << "SELECT ?  \n;   SELECT ?;";
        // A string with no closing quote is masked up to the end of the text.
        QTest::newRow("unterminated") << "SELECT 'open"
                                      << "SELECT ?";
        QTest::newRow("single-quoted names") << "DROP TABLE IF EXISTS 'TBL_ADDRESS';"
                                             << "DROP TABLE IF EXISTS ?;";
        QTest::newRow("empty") << ""
                               << "";
    }
    void withoutLiterals() {
        QFETCH(QString, sql);
        QFETCH(QString, logged);
        QCOMPARE(QString::fromStdString(SqlLogFilter::withoutLiterals(sql.toStdString())), logged);
    }
};

TS_TEST(SqlLogFilterTest)

#include "tst_sqllogfilter.moc"
