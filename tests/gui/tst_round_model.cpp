/*
 * These tests exercise the round model and its items with no view attached. A helper builds five
 * items, R0 to R4, with chosen loaded and ticked flags. A probe subclass reaches any row, even one
 * out of range, and another helper reads the item codes in row order. The tests check the four
 * roles, reads and writes at and past the edges, the order of item and model signals, appending,
 * and bulk changes that each emit one reset and destroy the removed items. They also cover which
 * rounds count as loaded or remaining.
 */
#include "RoundItem.h"
#include "RoundModel.h"

#include <QPointer>
#include <QSignalSpy>
#include <QtTest>

#include "TestRegistry.h"

#include <memory>

namespace {

// Reaches rows a view would never ask for.
class ProbeModel : public RoundModel {
public:
    // createIndex does no range check, so rows -1, 5 and 9 reach data and setData. The tests
    // expect an empty value or false there.
    QModelIndex at(int row) const { return createIndex(row, 0); }
};

// Five rounds; those whose index is in `loaded` are already on the handheld and
// those in `selected` are ticked.
std::unique_ptr<ProbeModel> fiveRounds(const QList<int>& loaded = {}, const QList<int>& selected = {}) {
    auto model = std::make_unique<ProbeModel>();
    for (int i = 0; i < 5; ++i) {
        // For i = 2 this gives the name "Round 2" and the code "R2"; it is loaded only when 2 is
        // in `loaded`.
        auto* item = new RoundItem(QString("Round %1").arg(i), QString("R%1").arg(i), loaded.contains(i));
        model->addRound(item);
        // Ticked only after it is added, so row i already exists when clickRow reaches it.
        if (selected.contains(i))
            model->clickRow(i, true);
    }
    return model;
}

QStringList codes(const RoundModel& model) {
    QStringList list;
    // getListe gives the items in row order, which the append and bulk-change checks compare
    // against.
    for (const RoundItem* item : model.getListe())
        list << item->idRound();
    return list;
}

} // namespace

class RoundModelTest : public QObject {
    Q_OBJECT

private slots:
    void newItem() {
        RoundItem loaded("Tournee du nord", "ABCD1234", true);
        QCOMPARE(loaded.property("nameRound").toString(), QString("Tournee du nord"));
        QCOMPARE(loaded.property("idRound").toString(), QString("ABCD1234"));
        // An item built as loaded reads interactive as false; interactive behaves as the opposite
        // of the loaded flag.
        QCOMPARE(loaded.property("interactive").toBool(), false);
        QCOMPARE(loaded.property("selected").toBool(), false);
        QVERIFY(loaded.isAlreadyLoaded());
        QVERIFY(!RoundItem("a", "b", false).isAlreadyLoaded());
    }

    // Only a change is stored and announced; the name and the code announce nothing.
    void itemPropertyWrites() {
        RoundItem item("Nord", "R1", false);
        QSignalSpy loaded(&item, &RoundItem::loadedChanged);
        QSignalSpy selected(&item, &RoundItem::selectedChanged);
        // The item is not loaded, so interactive is already true and selected already false; both
        // writes are no-ops and emit nothing.
        item.setProperty("interactive", true);
        item.setProperty("selected", false);
        QCOMPARE(loaded.count() + selected.count(), 0);
        // Setting interactive to false changes the loaded state, so loadedChanged fires once.
        item.setProperty("interactive", false);
        item.setProperty("selected", true);
        item.setProperty("nameRound", "Sud");
        item.setProperty("idRound", "R2");
        QCOMPARE(loaded.count(), 1);
        QCOMPARE(selected.count(), 1);
        QCOMPARE(item.getName(), QString("Sud"));
        QCOMPARE(item.idRound(), QString("R2"));
        QVERIFY(item.isSelected());
    }

    void emptyModel() {
        RoundModel model;
        QCOMPARE(model.rowCount(), 0);
        QVERIFY(!model.hasAlreadyLoadedRounds());
        QVERIFY(!model.existRoundLeft());
        QVERIFY(model.getSelectedRounds().isEmpty());
        QVERIFY(model.getRoundsRemaining().isEmpty());
        // With zero rows, even index 0 is invalid.
        QVERIFY(!model.isIndexValid(0));
    }

    void roleNames() {
        RoundModel model;
        // The roles start at Qt::UserRole + 1 (256 + 1); the data cases probe 256 and 261 just
        // outside them.
        const QHash<int, QByteArray> expected{
            {257, "nameround"}, {258, "interactive"}, {259, "idround"}, {260, "selected"}};
        QCOMPARE(model.roleNames(), expected);
    }

    void data_data() {
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("role");
        QTest::addColumn<QVariant>("expected");
        // Built by fiveRounds({1}, {2}): row 1 is loaded, so interactive is false, and row 2 is
        // ticked, so selected is true.
        QTest::newRow("name") << 1 << 257 << QVariant(QString("Round 1"));
        QTest::newRow("interactive") << 1 << 258 << QVariant(false);
        QTest::newRow("code") << 1 << 259 << QVariant(QString("R1"));
        QTest::newRow("selected") << 2 << 260 << QVariant(true);
        // A row outside 0..4, or a role outside 257..260 (including Qt::DisplayRole), gives an
        // invalid QVariant.
        QTest::newRow("row -1") << -1 << 257 << QVariant();
        QTest::newRow("row = count") << 5 << 257 << QVariant();
        QTest::newRow("role 256") << 0 << 256 << QVariant();
        QTest::newRow("role 261") << 0 << 261 << QVariant();
        QTest::newRow("display role") << 0 << int(Qt::DisplayRole) << QVariant();
    }
    void data() {
        QFETCH(int, row);
        QFETCH(int, role);
        QFETCH(QVariant, expected);
        auto model = fiveRounds({1}, {2});
        QCOMPARE(model->data(model->at(row), role), expected);
    }

    void setData_data() {
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("role");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<bool>("result");
        QTest::addColumn<bool>("changed");
        QTest::addColumn<QVariant>("readBack");
        // Writing the value already held still returns true but emits no dataChanged.
        QTest::newRow("same value") << 0 << 260 << QVariant(false) << true << false << QVariant(false);
        QTest::newRow("select") << 0 << 260 << QVariant(true) << true << true << QVariant(true);
        QTest::newRow("rename") << 0 << 257 << QVariant(QString("Est")) << true << true << QVariant(QString("Est"));
        // An unknown role is accepted and announced, yet reads back empty; a row past the end
        // returns false and emits nothing.
        QTest::newRow("unknown role") << 0 << 300 << QVariant(7) << true << true << QVariant();
        QTest::newRow("row out of range") << 9 << 260 << QVariant(true) << false << false << QVariant();
    }
    void setData() {
        QFETCH(int, row);
        QFETCH(int, role);
        QFETCH(QVariant, value);
        QFETCH(bool, result);
        QFETCH(bool, changed);
        QFETCH(QVariant, readBack);
        auto model = fiveRounds();
        const QModelIndex index = model->at(row);
        QSignalSpy dataChanged(model.get(), &RoundModel::dataChanged);
        QCOMPARE(model->setData(index, value, role), result);
        QCOMPARE(dataChanged.count(), changed ? 1 : 0);
        if (changed) {
            // Argument 0 is the top-left index and argument 2 is the role list: exactly the row
            // written and the role written.
            QCOMPARE(dataChanged.at(0).at(0).toModelIndex().row(), row);
            QCOMPARE(dataChanged.at(0).at(2).value<QVector<int>>(), QVector<int>{role});
        }
        QCOMPARE(model->data(index, role), readBack);
    }

    // The item's own signal comes first, then the model's, for the one role.
    void selectingThroughTheModelSignalsInOrder() {
        auto model = fiveRounds();
        QStringList order;
        connect(model->getListe().at(3), &RoundItem::selectedChanged, [&] { order << "item"; });
        connect(model.get(), &RoundModel::dataChanged,
                [&](const QModelIndex&, const QModelIndex&, const QVector<int>& roles) {
                    order << QString("model %1").arg(roles.value(0));
                });
        // model->index(3) is a valid row, unlike the probe's indexes, so this write goes through
        // the normal path.
        QVERIFY(model->setData(model->index(3), true, 260));
        QCOMPARE(order, QStringList({"item", "model 260"}));
    }

    void clickRow() {
        auto model = fiveRounds({}, {1});
        QSignalSpy dataChanged(model.get(), &RoundModel::dataChanged);
        QSignalSpy selected(model->getListe().at(1), &RoundItem::selectedChanged);
        // clickRow to the state already held emits nothing. The real change on the next line
        // signals only through the item, never through the model's dataChanged.
        model->clickRow(1, true); // already ticked
        QCOMPARE(selected.count(), 0);
        model->clickRow(1, false);
        QCOMPARE(selected.count(), 1);
        QCOMPARE(dataChanged.count(), 0);
        QVERIFY(model->getSelectedRounds().isEmpty());
    }

    void addRoundInsertsAtTheEnd() {
        auto model = fiveRounds();
        QSignalSpy inserted(model.get(), &RoundModel::rowsInserted);
        // rowsInserted carries parent, first and last; first = last = 5 means one row was appended
        // after the five.
        model->addRound(new RoundItem("Last", "R5", false));
        QCOMPARE(inserted.count(), 1);
        QCOMPARE(inserted.at(0).at(1).toInt(), 5);
        QCOMPARE(inserted.at(0).at(2).toInt(), 5);
        QCOMPARE(codes(*model), QStringList({"R0", "R1", "R2", "R3", "R4", "R5"}));
    }

    // Each bulk change is one model reset; `selected` and `loaded` give the items
    // before, the columns what is left and how it stands.
    void bulkChanges_data() {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QList<int>>("loaded");
        QTest::addColumn<QList<int>>("selected");
        QTest::addColumn<QStringList>("left");
        QTest::addColumn<QStringList>("remaining");
        QTest::addColumn<QStringList>("stillSelected");
        const QStringList all{"R0", "R1", "R2", "R3", "R4"};
        // disableAll keeps every row but leaves none remaining and none ticked.
        QTest::newRow("disableAll") << "disableAll" << QList<int>{} << QList<int>{1, 3} << all << QStringList()
                                    << QStringList();
        // With R1 and R3 ticked, disableSelected takes them out of the remaining list and clears
        // their ticks; the rows stay.
        QTest::newRow("disableSelected") << "disableSelected" << QList<int>{} << QList<int>{1, 3} << all
                                         << QStringList({"R0", "R2", "R4"}) << QStringList();
        // With nothing ticked, nothing changes; R4 is missing from the remaining list only because
        // it was built as loaded.
        QTest::newRow("disableSelected, none ticked") << "disableSelected" << QList<int>{4} << QList<int>{} << all
                                                      << QStringList({"R0", "R1", "R2", "R3"}) << QStringList();
        // deleteSelected removes the ticked rows themselves, and their items are destroyed.
        QTest::newRow("deleteSelected 1 and 3")
            << "deleteSelected" << QList<int>{} << QList<int>{1, 3} << QStringList({"R0", "R2", "R4"})
            << QStringList({"R0", "R2", "R4"}) << QStringList();
        QTest::newRow("clear") << "clear" << QList<int>{0} << QList<int>{1} << QStringList() << QStringList()
                               << QStringList();
    }
    void bulkChanges() {
        QFETCH(QString, operation);
        QFETCH(QList<int>, loaded);
        QFETCH(QList<int>, selected);
        QFETCH(QStringList, left);
        QFETCH(QStringList, remaining);
        QFETCH(QStringList, stillSelected);
        auto model = fiveRounds(loaded, selected);
        QList<QPointer<RoundItem>> items;
        for (RoundItem* item : model->getListe())
            items << item;
        QSignalSpy resets(model.get(), &RoundModel::modelReset);
        // The model lives in this thread, so the lambda runs at once and invokeMethod returns
        // true.
        QVERIFY(QMetaObject::invokeMethod(model.get(), [&] {
            if (operation == "disableAll")
                model->disableAll();
            else if (operation == "disableSelected")
                model->disableSelected();
            else if (operation == "deleteSelected")
                model->deleteSelected();
            else
                model->clear();
        }));
        // Exactly one reset, however many rows the change touched.
        QCOMPARE(resets.count(), 1);
        QCOMPARE(codes(*model), left);
        QCOMPARE(model->getRoundsRemaining(), remaining);
        QCOMPARE(model->getSelectedRounds(), stillSelected);
        // What left the list is destroyed; what stayed is alive.
        for (const QPointer<RoundItem>& item : items)
            QCOMPARE(item.isNull(), !left.contains(item ? item->idRound() : QString("gone")));
    }

    void loadedAndRemaining_data() {
        QTest::addColumn<QList<int>>("loaded");
        QTest::addColumn<bool>("hasLoaded");
        QTest::addColumn<bool>("roundLeft");
        QTest::addColumn<QStringList>("remaining");
        // The remaining rounds are the codes of items not loaded, in row order; existRoundLeft is
        // false only when every item is loaded.
        QTest::newRow("none loaded") << QList<int>{} << false << true << QStringList({"R0", "R1", "R2", "R3", "R4"});
        QTest::newRow("some loaded") << QList<int>{0, 2} << true << true << QStringList({"R1", "R3", "R4"});
        QTest::newRow("all loaded") << QList<int>{0, 1, 2, 3, 4} << true << false << QStringList();
    }
    void loadedAndRemaining() {
        QFETCH(QList<int>, loaded);
        QFETCH(bool, hasLoaded);
        QFETCH(bool, roundLeft);
        QFETCH(QStringList, remaining);
        auto model = fiveRounds(loaded);
        QCOMPARE(model->hasAlreadyLoadedRounds(), hasLoaded);
        QCOMPARE(model->existRoundLeft(), roundLeft);
        QCOMPARE(model->getRoundsRemaining(), remaining);
    }

    void selectedItemsInRowOrder() {
        // The rounds are ticked in the order 4, 0, 2 but come back in row order R0, R2, R4. The
        // unique_ptr frees the returned list, not the items it points to.
        auto model = fiveRounds({}, {4, 0, 2});
        std::unique_ptr<QList<RoundItem*>> items(model->getSelectedRoundsItems());
        QCOMPARE(items->size(), 3);
        QCOMPARE(items->at(0)->idRound(), QString("R0"));
        QCOMPARE(items->at(2)->idRound(), QString("R4"));
        QCOMPARE(model->getSelectedRounds(), QStringList({"R0", "R2", "R4"}));
    }
};

TS_TEST(RoundModelTest)
#include "tst_round_model.moc"
