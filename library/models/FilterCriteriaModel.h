#pragma once

#include "Librarian/sqlite/ValueVariant.h"

#include <QAbstractItemModel>
#include <QVariant>

#include <memory>

namespace librarian {
class Librarian;
class TrackCollection;
} // namespace librarian

// One filter box of the browser: an optional "All" row followed by the distinct values of one
// track column of a collection. A value decorator chosen by the column turns each value into
// its text and its filter value. Lives on the GUI thread; keeps no copy of the values.
class FilterCriteriaModel : public QAbstractItemModel
{
    Q_OBJECT
    Q_PROPERTY(int allItemIndex READ allItemIndex NOTIFY allItemIndexChanged)
    Q_PROPERTY(int filteringCriteria READ filteringCriteria NOTIFY filteringCriteriaChanged)

public:
    using Collection = std::shared_ptr<librarian::TrackCollection>;

    class ValueDecorator
    {
    public:
        explicit ValueDecorator(QVariant emptyText) : m_emptyText(std::move(emptyText)) {}
        virtual ~ValueDecorator() = default;
        // n counts the column's distinct values from 0.
        virtual QVariant display(const Collection& collection, int column, int n) const = 0;
        virtual librarian::ValueVariant value(const Collection& collection, int column, int n) const = 0;
        const QVariant& emptyText() const { return m_emptyText; }

    private:
        QVariant m_emptyText;
    };

    // allItemIndex: 0 for an "All" row on top, -1 for none.
    FilterCriteriaModel(int column, std::shared_ptr<librarian::Librarian> librarian, int allItemIndex,
                        QObject* parent = nullptr);
    ~FilterCriteriaModel() override;

    int allItemIndex() const { return m_allItemIndex; }
    int filteringCriteria() const { return m_column; }
    // Takes ownership; the previous decorator is deleted.
    void setDecorator(ValueDecorator* decorator);
    const ValueDecorator* decorator() const { return m_decorator.get(); }
    const Collection& trackCollection() const { return m_collection; }
    void setTrackCollection(const Collection& collection);
    // The filter value of a row; null for the "All" row, a row outside the model or no collection.
    librarian::ValueVariant criteriaValue(const QModelIndex& index) const;

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    QMap<int, QVariant> itemData(const QModelIndex& index) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QHash<int, QByteArray> roleNames() const override;

    // The header text of a filter column ("Genre", "Artist", "Album", "BPM", "Key"); empty for
    // any other column.
    static QString columnName(int column);

signals:
    void allItemIndexChanged();
    void filteringCriteriaChanged(int column);

private:
    int rowCountFor(const Collection& collection) const;

    Collection m_collection;
    std::shared_ptr<librarian::Librarian> m_librarian;
    int m_column = 0;
    const int m_allItemIndex;
    std::unique_ptr<ValueDecorator> m_decorator;
};

// Text columns: the value's text, or the empty-value text for a value that is none.
class StringDecorator : public FilterCriteriaModel::ValueDecorator
{
public:
    using ValueDecorator::ValueDecorator;
    QVariant display(const FilterCriteriaModel::Collection& collection, int column, int n) const override;
    librarian::ValueVariant value(const FilterCriteriaModel::Collection& collection, int column,
                                  int n) const override;
};

// BPM: whole numbers, rounded half up.
class DoubleDecorator : public FilterCriteriaModel::ValueDecorator
{
public:
    using ValueDecorator::ValueDecorator;
    QVariant display(const FilterCriteriaModel::Collection& collection, int column, int n) const override;
    librarian::ValueVariant value(const FilterCriteriaModel::Collection& collection, int column,
                                  int n) const override;
};

// Musical keys, named in the library's current notation.
class KeyDecorator : public FilterCriteriaModel::ValueDecorator
{
public:
    KeyDecorator(QVariant emptyText, std::shared_ptr<librarian::Librarian> librarian);
    QVariant display(const FilterCriteriaModel::Collection& collection, int column, int n) const override;
    librarian::ValueVariant value(const FilterCriteriaModel::Collection& collection, int column,
                                  int n) const override;
    // The key number of a row as its sort key; null when the row holds no key number.
    librarian::ValueVariant sortKey(const FilterCriteriaModel::Collection& collection, int column,
                                    int row) const;

private:
    std::shared_ptr<librarian::Librarian> m_librarian;
};
