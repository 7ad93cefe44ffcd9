#pragma once

#include <QAbstractProxyModel>
#include <QPersistentModelIndex>
#include <QVariant>

// One level of a tree model as a plain list: the children of the source parent index. QML list
// views walk drives, folders, crates and categories with goTo and goUp, one level at a time.
// Only that level's structure is forwarded; when the level itself is removed from the source
// the model says so once (orphaned) and its owner moves it elsewhere.
class HierarchyFilterModel : public QAbstractProxyModel
{
    Q_OBJECT
    Q_PROPERTY(QModelIndex sourceParentIndex READ sourceParentIndex WRITE setSourceParentIndex NOTIFY
                   sourceParentIndexChanged)
    Q_PROPERTY(QVariant sourceParentIndexVariant READ sourceParentIndexVariant WRITE
                   setSourceParentIndexVariant NOTIFY sourceParentIndexVariantChanged)
    Q_PROPERTY(bool hasRows READ hasRows NOTIFY hasRowsChanged)
    Q_PROPERTY(bool isOrphan READ isOrphan NOTIFY orphaned)
    Q_PROPERTY(int childRowCount READ childRowCount NOTIFY childRowCountChanged)
    Q_PROPERTY(int childRowCountRole READ childRowCountRole WRITE setChildRowCountRole NOTIFY
                   childRowCountRoleChanged)
    Q_PROPERTY(
        int forceHasRowsRole READ forceHasRowsRole WRITE setForceHasRowsRole NOTIFY forceHasRowsRoleChanged)

public:
    explicit HierarchyFilterModel(QObject* parent = nullptr);
    ~HierarchyFilterModel() override;

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    QModelIndex sibling(int row, int column, const QModelIndex& index) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QMap<int, QVariant> itemData(const QModelIndex& index) const override;
    void fetchMore(const QModelIndex& parent) override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void setSourceModel(QAbstractItemModel* model) override;
    QModelIndex mapToSource(const QModelIndex& proxyIndex) const override;
    QModelIndex mapFromSource(const QModelIndex& sourceIndex) const override;

    // Whether the source index is one of the rows this model shows.
    Q_INVOKABLE virtual bool hasDirectChild(const QModelIndex& proxyIndex) const;

public slots:
    void goTo(const QModelIndex& proxyIndex);
    void setSourceParentIndex(const QModelIndex& index);
    QModelIndex sourceParentIndex() const { return m_sourceParentIndex; }
    void setSourceParentIndexVariant(const QVariant& value);
    QVariant sourceParentIndexVariant() const
    {
        return QVariant::fromValue(QModelIndex(m_sourceParentIndex));
    }
    QModelIndex sourceIndex(int row, int column) const;
    void goUp();
    bool hasRows() const;
    bool isOrphan() const { return m_isOrphan; }
    int childRowCount() const;
    int childRowCountRole() const { return m_childRowCountRole; }
    void setChildRowCountRole(int role);
    int forceHasRowsRole() const { return m_forceHasRowsRole; }
    void setForceHasRowsRole(int role);

signals:
    void sourceParentIndexChanged(const QModelIndex& index);
    void sourceParentIndexVariantChanged();
    void hasRowsChanged(bool hasRows);
    void orphaned();
    void childRowCountChanged(int count);
    void childRowCountRoleChanged(int role);
    void forceHasRowsRoleChanged(int role);

private:
    bool isSourceParent(const QModelIndex& index) const;
    void updateRowsState();

    void onDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QVector<int>& roles);
    void onRowsAboutToBeInserted(const QModelIndex& parent, int first, int last);
    void onRowsInserted(const QModelIndex& parent, int first, int last);
    void onRowsAboutToBeRemoved(const QModelIndex& parent, int first, int last);
    void onRowsRemoved(const QModelIndex& parent, int first, int last);
    void onRowsAboutToBeMoved(const QModelIndex& sourceParent, int start, int end,
                              const QModelIndex& destinationParent, int destinationRow);
    void onRowsMoved(const QModelIndex& sourceParent, int start, int end,
                     const QModelIndex& destinationParent, int destinationRow);

    QPersistentModelIndex m_sourceParentIndex;
    bool m_hasRows = false;
    int m_childRowCountRole = -1;
    int m_forceHasRowsRole = -1;
    bool m_removing = false;
    bool m_isOrphan = false;
    bool m_moving = false;
    // The level shown was removed with an ancestor: the model stays empty until it is moved.
    bool m_levelGone = false;
};
