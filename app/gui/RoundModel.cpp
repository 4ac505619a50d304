/*
 * Exposes a list of RoundItem pointers, which the model owns, to views as a list model. Each role
 * maps through propertyOfRole to a Qt property name, so data and setData read and write the items
 * by property. addRound announces a single inserted row, while the bulk operations wrap their
 * changes in a model reset. The query methods walk the list in order and either collect codes or
 * test the interactive and selected flags.
 */
#include "RoundModel.h"

#include "RoundItem.h"

RoundModel::RoundModel(QObject* parent) : QAbstractListModel(parent) {}

RoundModel::~RoundModel() {
    qDeleteAll(m_items);
}

// Roles outside the four listed give nullptr, which data and setData treat as no property.
const char* RoundModel::propertyOfRole(int role) {
    switch (role) {
    case NameRoundRole:
        return "nameRound";
    case InteractiveRole:
        return "interactive";
    case IdRoundRole:
        return "idRound";
    case SelectedRole:
        return "selected";
    default:
        return nullptr;
    }
}

int RoundModel::rowCount(const QModelIndex&) const {
    return m_items.size();
}

// An out-of-range row or an unknown role yields an invalid QVariant. Otherwise the value comes
// from the item's property; for example, SelectedRole reads "selected".
QVariant RoundModel::data(const QModelIndex& index, int role) const {
    const char* property = propertyOfRole(role);
    if (!isIndexValid(index.row()) || !property)
        return QVariant();
    return m_items.at(index.row())->property(property);
}

bool RoundModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!isIndexValid(index.row()))
        return false;
    // An equal value returns true without emitting dataChanged, so views are not refreshed
    // needlessly. The comparison goes through data, so an unknown role compares an invalid
    // QVariant.
    if (data(index, role) == value)
        return true;
    // A role without a property stores nothing, yet still counts as a change.
    if (const char* property = propertyOfRole(role))
        m_items.at(index.row())->setProperty(property, value);
    emit dataChanged(index, index, {role});
    return true;
}

// The names exposed to views are lowercase ("nameround", "idround") and differ from the item
// property names that propertyOfRole returns.
QHash<int, QByteArray> RoundModel::roleNames() const {
    return {{NameRoundRole, "nameround"},
            {InteractiveRole, "interactive"},
            {IdRoundRole, "idround"},
            {SelectedRole, "selected"}};
}

void RoundModel::addRound(RoundItem* item) {
    const int row = m_items.size();
    beginInsertRows(QModelIndex(), row, row);
    m_items.append(item);
    endInsertRows();
}

void RoundModel::clear() {
    beginResetModel();
    qDeleteAll(m_items);
    m_items.clear();
    endResetModel();
}

// A reset rather than per-row dataChanged, because every row may change; views rebuild from the
// new flags.
void RoundModel::disableAll() {
    beginResetModel();
    for (RoundItem* item : qAsConst(m_items)) {
        item->setInteractive(false);
        item->setSelected(false);
    }
    endResetModel();
}

void RoundModel::disableSelected() {
    beginResetModel();
    for (RoundItem* item : qAsConst(m_items)) {
        if (!item->selected())
            continue;
        item->setInteractive(false);
        item->setSelected(false);
    }
    endResetModel();
}

// Selected items are destroyed and the rest keep their order; for example, rows A, B (selected), C
// become A, C.
void RoundModel::deleteSelected() {
    beginResetModel();
    QList<RoundItem*> kept;
    for (RoundItem* item : qAsConst(m_items)) {
        if (item->selected())
            delete item;
        else
            kept.append(item);
    }
    m_items = kept;
    endResetModel();
}

void RoundModel::clickRow(int row, bool selected) {
    // at() has no bounds check. setProperty goes through setSelected, so selectedChanged fires
    // only on a change, yet the model itself emits no dataChanged here.
    m_items.at(row)->setProperty("selected", selected);
}

bool RoundModel::hasAlreadyLoadedRounds() const {
    // Stops at the first item that is not interactive; an empty model gives false.
    for (const RoundItem* item : m_items)
        if (!item->interactive())
            return true;
    return false;
}

bool RoundModel::existRoundLeft() const {
    // Stops at the first interactive item; an empty model gives false.
    for (const RoundItem* item : m_items)
        if (item->interactive())
            return true;
    return false;
}

bool RoundModel::isIndexValid(const int& row) const {
    return row >= 0 && row < m_items.size();
}

QList<RoundItem*>* RoundModel::getSelectedRoundsItems() const {
    // The list is heap-allocated for the caller, but the pointers in it remain the model's and die
    // with clear or deleteSelected.
    auto* selected = new QList<RoundItem*>;
    for (RoundItem* item : m_items)
        if (item->selected())
            selected->append(item);
    return selected;
}

QStringList RoundModel::getSelectedRounds() const {
    QStringList codes;
    for (const RoundItem* item : m_items)
        if (item->selected())
            codes.append(item->idRound());
    return codes;
}

// Codes of the items still interactive, in model order.
QStringList RoundModel::getRoundsRemaining() const {
    QStringList codes;
    for (const RoundItem* item : m_items)
        if (item->interactive())
            codes.append(item->idRound());
    return codes;
}
