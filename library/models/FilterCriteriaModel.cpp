/*
 * Presents the distinct values of one track column as a flat list, reading them from the
 * collection on demand. For both text and filter value, the "All" row is answered first; any other
 * row becomes a value position n, which goes to the decorator if one is set. Without a decorator
 * only text values can be read. The decorators share two lookup helpers that return false when
 * there is nothing usable, and each picks its own substitute for that case.
 */
#include "library/models/FilterCriteriaModel.h"

#include "Librarian/collection/TrackCollection.h"
#include "Librarian/library/Librarian.h"
#include "Librarian/tables/TrackColumn.h"
#include "core/util/KeyNames.h"
#include "core/util/LoggingCategories.h"

#include <QLoggingCategory>

namespace {

const librarian::ValueVariant kNull = librarian::NullValue();

// The distinct value at position n, if the collection has one.
bool valueAt(const FilterCriteriaModel::Collection& collection, int column, int n,
             librarian::ValueVariant& value)
{
    // The order matters: without a collection, or with a negative n, the lookup is never reached.
    // The upper bound is left to the lookup's own result.
    return collection && n >= 0 && collection->uniqueFilterValue(column, n, value);
}

// The value's text; false for a value that is no text (numbers are not formatted).
bool textAt(const FilterCriteriaModel::Collection& collection, int column, int n, QString& text)
{
    librarian::ValueVariant value;
    if (!valueAt(collection, column, n, value))
        return false;
    const std::string* held = std::get_if<std::string>(&value);
    if (!held)
        return false;
    text = QString::fromStdString(*held);
    return true;
}

} // namespace

FilterCriteriaModel::FilterCriteriaModel(int column, std::shared_ptr<librarian::Librarian> librarian,
                                         int allItemIndex, QObject* parent)
    : QAbstractItemModel(parent), m_librarian(std::move(librarian)), m_allItemIndex(allItemIndex)
{
    beginResetModel();
    m_column = column;
    endResetModel();
    emit filteringCriteriaChanged(m_column);
}

FilterCriteriaModel::~FilterCriteriaModel() = default;

void FilterCriteriaModel::setDecorator(ValueDecorator* decorator)
{
    m_decorator.reset(decorator);
}

QString FilterCriteriaModel::columnName(int column)
{
    switch (column) {
    case librarian::TrackColumnGenre:
        return QStringLiteral("Genre");
    case librarian::TrackColumnArtist:
        return QStringLiteral("Artist");
    case librarian::TrackColumnAlbum:
        return QStringLiteral("Album");
    case librarian::TrackColumnBpmAnalyzed:
        return QStringLiteral("BPM");
    case librarian::TrackColumnKey:
        return QStringLiteral("Key");
    default:
        return QString();
    }
}

int FilterCriteriaModel::rowCountFor(const Collection& collection) const
{
    const int values = collection ? int(collection->uniqueFilterValueCount(m_column)) : 0;
    // An index of 0 adds one row for "All" and -1 adds none: 12 values make 0 + 1 + 12 = 13 rows,
    // or -1 + 1 + 12 = 12.
    return m_allItemIndex + 1 + values;
}

void FilterCriteriaModel::setTrackCollection(const Collection& collection)
{
    // Both counts are taken before the swap, because the model's row count is computed from
    // m_collection. For the same reason the swap must stand between the begin and end calls below.
    const int before = rowCountFor(m_collection);
    const int after = rowCountFor(collection);
    if (after < before) {
        // The difference is always taken from the end of the list: going from 5 rows to 3 removes
        // rows 3 to 4, then reports rows 0 to 2 as changed, since they may now hold other values.
        beginRemoveRows(QModelIndex(), after, before - 1);
        m_collection = collection;
        endRemoveRows();
        if (after > 0)
            emit dataChanged(index(0, 0), index(after - 1, 0));
    } else if (after > before) {
        // Going from 5 rows to 8 inserts rows 5 to 7 and reports rows 0 to 4 as changed.
        beginInsertRows(QModelIndex(), before, after - 1);
        m_collection = collection;
        endInsertRows();
        if (before > 0)
            emit dataChanged(index(0, 0), index(before - 1, 0));
    } else {
        m_collection = collection;
        if (after > 0)
            emit dataChanged(index(0, 0), index(after - 1, 0));
    }
}

librarian::ValueVariant FilterCriteriaModel::criteriaValue(const QModelIndex& index) const
{
    const int row = index.row();
    if (row < 0 || row >= rowCount() || row == m_allItemIndex || !m_collection)
        return kNull;
    // Skips the "All" row: with it on top, row 1 is value 0; without it, row 0 is value 0.
    const int n = row - (m_allItemIndex + 1);
    if (m_decorator)
        return m_decorator->value(m_collection, m_column, n);
    QString text;
    if (!textAt(m_collection, m_column, n, text)) {
        qCWarning(lcDatabase) << "Error on getting unique column value as string";
        // An empty string, not null: null is what the "All" row gives.
        return std::string();
    }
    return text.toStdString();
}

QModelIndex FilterCriteriaModel::index(int row, int column, const QModelIndex& parent) const
{
    // Rows have no children. The row is not checked against the row count here, so data and
    // criteriaValue check it themselves.
    return parent.isValid() ? QModelIndex() : createIndex(row, column);
}

QModelIndex FilterCriteriaModel::parent(const QModelIndex&) const
{
    return QModelIndex();
}

int FilterCriteriaModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : rowCountFor(m_collection);
}

int FilterCriteriaModel::columnCount(const QModelIndex&) const
{
    return 1;
}

QVariant FilterCriteriaModel::data(const QModelIndex& index, int) const
{
    const int row = index.row();
    if (row < 0 || row >= rowCount())
        return QVariant();
    // Without an "All" row the index is -1, which no row that passed the range check can equal.
    if (row == m_allItemIndex)
        return QStringLiteral("All");
    if (!m_collection)
        return QVariant();
    const int n = row - (m_allItemIndex + 1);
    if (m_decorator)
        return m_decorator->display(m_collection, m_column, n);
    QString text;
    return textAt(m_collection, m_column, n, text) ? QVariant(text) : QVariant();
}

QVariant FilterCriteriaModel::headerData(int, Qt::Orientation, int) const
{
    return columnName(m_column);
}

QMap<int, QVariant> FilterCriteriaModel::itemData(const QModelIndex& index) const
{
    return {{Qt::DisplayRole, data(index, Qt::DisplayRole)}};
}

bool FilterCriteriaModel::canFetchMore(const QModelIndex&) const
{
    return false;
}

Qt::ItemFlags FilterCriteriaModel::flags(const QModelIndex&) const
{
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled;
}

QHash<int, QByteArray> FilterCriteriaModel::roleNames() const
{
    return {{Qt::DisplayRole, "display"}};
}

QVariant StringDecorator::display(const FilterCriteriaModel::Collection& collection, int column, int n) const
{
    QString text;
    // An empty string held by the collection is still text and is shown as it is, not as the
    // empty-value text.
    return textAt(collection, column, n, text) ? QVariant(text) : emptyText();
}

librarian::ValueVariant StringDecorator::value(const FilterCriteriaModel::Collection& collection, int column,
                                               int n) const
{
    QString text;
    return textAt(collection, column, n, text) ? text.toStdString() : std::string();
}

QVariant DoubleDecorator::display(const FilterCriteriaModel::Collection& collection, int column, int n) const
{
    librarian::ValueVariant value;
    if (!valueAt(collection, column, n, value) || !std::holds_alternative<double>(value))
        return emptyText();
    // The cast cuts off the fraction, so adding 0.5 first rounds: 127.5 becomes 128.0 and shows
    // "128", 127.4 becomes 127.9 and shows "127".
    return QString::number(static_cast<long long>(std::get<double>(value) + 0.5));
}

librarian::ValueVariant DoubleDecorator::value(const FilterCriteriaModel::Collection& collection, int column,
                                               int n) const
{
    librarian::ValueVariant value;
    if (!valueAt(collection, column, n, value) || !std::holds_alternative<double>(value))
        return kNull;
    // The filter value stays unrounded: a row showing "128" may filter by 127.6, and 127.6 and
    // 128.2 give two rows with the same text.
    return value;
}

KeyDecorator::KeyDecorator(QVariant emptyText, std::shared_ptr<librarian::Librarian> librarian)
    : ValueDecorator(std::move(emptyText)), m_librarian(std::move(librarian))
{
}

QVariant KeyDecorator::display(const FilterCriteriaModel::Collection& collection, int column, int n) const
{
    librarian::ValueVariant value;
    if (!valueAt(collection, column, n, value) || !std::holds_alternative<int>(value))
        return QString();
    const int key = std::get<int>(value);
    // Asked on every call, so a changed notation shows the next time the row is read.
    const int notation = m_librarian ? m_librarian->keyNotation() : 0;
    // Tested before naming, since keyName would give "" for -1 instead of the empty-value text.
    if (key == -1)
        return emptyText();
    // keyName gives "" for a key outside 0 to 23 and for notation 5.
    return keyName(notation, key);
}

librarian::ValueVariant KeyDecorator::value(const FilterCriteriaModel::Collection& collection, int column,
                                            int n) const
{
    librarian::ValueVariant value;
    if (!valueAt(collection, column, n, value) || !std::holds_alternative<int>(value))
        return kNull;
    // A key of -1 is passed on as a number, not turned into null.
    return value;
}

librarian::ValueVariant KeyDecorator::sortKey(const FilterCriteriaModel::Collection& collection, int column,
                                              int row) const
{
    // The row is handed on as n, so it counts distinct values from 0 and leaves out an "All" row.
    return value(collection, column, row);
}
