// The packed values of a meter line come back as the parse gave them, at the
// edges of each kind of value: unset numbers, the smallest and largest, decimals
// that are not finite, texts beyond Latin-1 and beyond the 16-bit range.

#include "TestRegistry.h"

#include <MeterLineStore.h>

#include <QtTest>

#include <cmath>
#include <limits>

namespace {

// Fills one model from three inputs, so a single row touches each kind of packed value: whole
// numbers, dates, decimals, texts, flags and enumerations. The int and long casts narrow the
// number on the largest and smallest rows; the store must give back whatever the cast left, since
// both sides of the comparison come from this same model. History 2 keeps the model's defaults and
// history 4 gets fixed values, so fields a line leaves alone are checked as well.
MeterSubscriberQuarnModel sample(long long number, double decimal, const std::wstring& text) {
    MeterSubscriberQuarnModel m;
    m.setSubscriberCardOrder(static_cast<int>(number));
    m.setSubscriberInformation(text);
    m.setSubscriberMarkingCode(text + L"M");
    m.setMeterHistory1ReadingType(text);
    m.setMeterHistory1ReadingDate(static_cast<long>(number));
    m.setMeterHistory1Consumption(number);
    m.setMeterHistory4ReadingType(L"Z");
    m.setMeterHistory4ReadingDate(20240101);
    m.setMeterHistory4Consumption(-number);
    m.setMeterInformation(text);
    m.setMeterSerialNumber(L"SN" + text);
    m.setMeterWheels(static_cast<int>(number));
    m.setMeterCorrectedSerialNumber(text);
    // Fixed unset markers beside the varying values: -1 wheels and the model's own unset year must
    // come out of the packing as they went in.
    m.setMeterCorrectedWheels(-1);
    m.setMeterInstallationYear(MeterSubscriberQuarnModel::YEAR_UNSET);
    m.setMeterPreviousReadingDate(static_cast<long>(number));
    m.setMeterPreviousReadingIndex(number);
    m.setMeterMinEstimatedConsumption(decimal);
    m.setMeterMaxEstimatedConsumption(-decimal);
    m.setMeterReadingDate(1);
    m.setMeterReadingIndex(number);
    m.setMeterReadingStatus(QF::ReadStatus::Status3);
    m.setMeterReadingConsumption(number);
    m.setMeterReadingMethod(QF::ReadMethod::T);
    m.setMeterMarkingCode(text);
    m.setMeterMessage(text);
    m.setMeterLastUpdateDate(static_cast<long>(number));
    // Odd numbers give true and even ones false: 7, -1 (since -1 % 2 is -1) and the largest give
    // true, while 42, 0 and the smallest give false, so the rows cover both values of the flag.
    m.setMeterAuthorizedChange(number % 2 != 0);
    m.setMeterFluidType(QF::MeterFluid::E);
    m.setMeterReadingUserCode(text);
    return m;
}

// Every value a load reads, as text, to compare two models at once.
QString values(const MeterSubscriberQuarnModel& m) {
    const auto t = [](const std::wstring& s) { return QString::fromStdWString(s); };
    // Seventeen significant digits tell any two distinct finite doubles apart, and comparing texts
    // lets a NaN match a NaN, where == on the doubles never would.
    const auto d = [](double v) { return QString::number(v, 'g', 17); };
    // One text per model, joined by '|', so a single QCOMPARE shows every field of both sides
    // whenever any of them differs.
    return QStringList{QString::number(m.getSubscriberCardOrder()),
                       t(m.getSubscriberInformation()),
                       t(m.getSubscriberMarkingCode()),
                       t(m.getMeterHistory1ReadingType()),
                       QString::number(m.getMeterHistory1ReadingDate()),
                       QString::number(m.getMeterHistory1Consumption()),
                       t(m.getMeterHistory2ReadingType()),
                       QString::number(m.getMeterHistory2ReadingDate()),
                       t(m.getMeterHistory4ReadingType()),
                       QString::number(m.getMeterHistory4ReadingDate()),
                       QString::number(m.getMeterHistory4Consumption()),
                       t(m.getMeterInformation()),
                       t(m.getMeterSerialNumber()),
                       QString::number(m.getMeterWheels()),
                       t(m.getMeterCorrectedSerialNumber()),
                       QString::number(m.getMeterCorrectedWheels()),
                       QString::number(m.getMeterInstallationYear()),
                       QString::number(m.getMeterPreviousReadingDate()),
                       QString::number(m.getMeterPreviousReadingIndex()),
                       d(m.getMeterMinEstimatedConsumption()),
                       d(m.getMeterMaxEstimatedConsumption()),
                       QString::number(m.getMeterReadingDate()),
                       QString::number(m.getMeterReadingIndex()),
                       QString::number(static_cast<int>(m.getMeterReadingStatus())),
                       QString::number(m.getMeterReadingConsumption()),
                       QString::number(static_cast<int>(m.getMeterReadingMethod())),
                       t(m.getMeterMarkingCode()),
                       t(m.getMeterMessage()),
                       QString::number(m.getMeterLastUpdateDate()),
                       QString::number(m.getMeterAuthorizedChange()),
                       QString::number(static_cast<int>(m.getMeterFluidType())),
                       t(m.getMeterReadingUserCode())}
        .join(QLatin1Char('|'));
}

} // namespace

class MeterLineStoreTest : public QObject {
    Q_OBJECT

private slots:
    void roundTrip_data() {
        QTest::addColumn<qlonglong>("number");
        QTest::addColumn<double>("decimal");
        QTest::addColumn<QString>("text");
        QTest::newRow("unset values") << -1LL << -1.0 << QString();
        // The double space inside the text checks that inner runs of spaces come back as they
        // were.
        QTest::newRow("largest") << std::numeric_limits<qlonglong>::max() << 1e308 << QStringLiteral("A B  C");
        // Negative zero, and two characters near the top of Latin-1 (U+00DC and U+00FF), the last
        // code points that still fit one byte there.
        QTest::newRow("smallest") << std::numeric_limits<qlonglong>::min() << -0.0 << QStringLiteral("Ü\u00ff");
        // The euro sign lies beyond Latin-1, and the emoji lies beyond the 16-bit range: a
        // surrogate pair in UTF-16, one wchar_t where wchar_t is 32 bits.
        QTest::newRow("not finite") << 42LL << std::numeric_limits<double>::infinity()
                                    << QStringLiteral("\u20ac \U0001F600");
        QTest::newRow("not a number") << 7LL << std::nan("") << QStringLiteral("x");
    }

    void roundTrip() {
        QFETCH(qlonglong, number);
        QFETCH(double, decimal);
        QFETCH(QString, text);
        engine::MeterLineStore store;
        const MeterSubscriberQuarnModel first = sample(number, decimal, text.toStdWString());
        const MeterSubscriberQuarnModel second = sample(0, 0.5, L"second");
        // Two lines with different values, so get must pick its line by index and not simply
        // return the last one added.
        store.add(first);
        store.add(second);
        QCOMPARE(store.size(), std::size_t(2));
        // Read into models that held other values: every value is set again.
        MeterSubscriberQuarnModel back = sample(3, 3.0, L"stale");
        store.get(0, back);
        QCOMPARE(values(back), values(first));
        // The same model, now holding the first line's values, is read into again, so the second
        // get must also overwrite everything the first one wrote.
        store.get(1, back);
        QCOMPARE(values(back), values(second));
    }
};

TS_TEST(MeterLineStoreTest)
#include "tst_meter_line_store.moc"
