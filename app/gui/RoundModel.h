#pragma once

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QStringList>

class RoundItem;

// The rounds the tools page offers, one row per round, in insertion order. The
// model owns its items: whatever it drops from its list is destroyed.
//
// Not the round engine's round record: that one belongs to the handheld link and
// never reaches the windows.
class RoundModel : public QAbstractListModel {
    Q_OBJECT

public:
    enum Roles { NameRoundRole = Qt::UserRole + 1, InteractiveRole, IdRoundRole, SelectedRole };

    explicit RoundModel(QObject* parent = nullptr);
    ~RoundModel() override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    QHash<int, QByteArray> roleNames() const override;

    // Takes ownership of the item.
    void addRound(RoundItem* item);
    void clear();
    // Loaded rounds stay listed but can no longer be chosen.
    void disableAll();
    void disableSelected();
    void deleteSelected();
    // The row must be valid.
    void clickRow(int row, bool selected);

    bool hasAlreadyLoadedRounds() const;
    bool existRoundLeft() const;
    bool isIndexValid(const int& row) const;

    const QList<RoundItem*>& getListe() const { return m_items; }
    // A new list the caller frees; the items stay the model's.
    QList<RoundItem*>* getSelectedRoundsItems() const;
    QStringList getSelectedRounds() const;
    QStringList getRoundsRemaining() const;

private:
    static const char* propertyOfRole(int role);

    QList<RoundItem*> m_items;
};
