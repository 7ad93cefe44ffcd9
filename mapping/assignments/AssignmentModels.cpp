/*
 * Keeps a tree of named items and presents it to Qt item views as a one-column model. A change of
 * the observed property starts a timer, whose timeout runs buildEntries. Each build has a number:
 * insertOrUpdateItem stamps the items it touches with it, and prune drops those with an older
 * stamp. Indexes carry raw Item pointers, so every change to the rows has to be announced through
 * the model's begin and end calls.
 */
#include "assignments/AssignmentModels.h"

#include "statetree/Property.h"
#include "statetree/StateMap.h"
#include "statetree/StateValue.h"
#include "statetree/Translator.h"

namespace veyAssignments {

namespace {

// Whether a new item of order k and name sorts before the existing child c.
bool sortsBefore(int k, const QString& name, const Model::Item& c)
{
    // Negative orders come first, sorted by order and then by name; the others follow by order
    // alone. Among children of order -1 "B", -1 "D" and 0, a new -1 "C" goes before "D", while a
    // new item of order 1 goes last.
    if (k < 0)
        return c.order >= 0 || k < c.order || (k == c.order && name < c.name);
    return c.order >= 0 && k < c.order;
}

} // namespace

Model::Model(const vey::refptr<StateMap>& stateMap, const QString& basePath, QObject* parent)
    : QAbstractItemModel(parent), m_stateMap(stateMap), m_basePath(basePath)
{
    m_root.name = QStringLiteral("Root");
    m_timer.setSingleShot(true);
    m_timer.setInterval(0);
    connect(&m_timer, &QTimer::timeout, this, &Model::_buildEntries);
}

Model::~Model()
{
    // Both steps run while the members a notification could touch still exist.
    stopForwarding();
    if (m_observed)
        m_observed->removeObserver(forwarder());
}

void Model::observe(const vey::refptr<Property>& property)
{
    if (m_observed)
        m_observed->removeObserver(forwarder());
    m_observed = property;
    if (m_observed)
        m_observed->addObserver(forwarder());
}

void Model::stateChanged(Property*)
{
    // Bursts of changes make one rebuild, on the model's own thread.
    QMetaObject::invokeMethod(&m_timer, qOverload<>(&QTimer::start), Qt::AutoConnection);
}

// Finds the row by scanning the siblings, so it stays right after inserts and removals shift them.
// Null and the root give the invalid index, which is the parent the begin calls need for top-level
// rows.
QModelIndex Model::indexOf(const Item* item) const
{
    if (!item || !item->parent)
        return QModelIndex();
    const auto& siblings = item->parent->children;
    for (size_t row = 0; row < siblings.size(); ++row) {
        if (siblings[row].get() == item)
            return createIndex(int(row), 0, const_cast<Item*>(item));
    }
    return QModelIndex();
}

QModelIndex Model::index(int row, int column, const QModelIndex& parent) const
{
    const Item* item = parent.isValid() ? static_cast<const Item*>(parent.internalPointer()) : &m_root;
    if (!item || row < 0 || column != 0 || size_t(row) >= item->children.size())
        return QModelIndex();
    return createIndex(row, 0, item->children[size_t(row)].get());
}

// Top-level items have the invisible root as parent, which item views know as the invalid
// index.
QModelIndex Model::parent(const QModelIndex& index) const
{
    if (!index.isValid())
        return QModelIndex();
    const auto* item = static_cast<const Item*>(index.internalPointer());
    if (!item || !item->parent || !item->parent->parent)
        return QModelIndex();
    return indexOf(item->parent);
}

int Model::rowCount(const QModelIndex& parent) const
{
    const Item* item = parent.isValid() ? static_cast<const Item*>(parent.internalPointer()) : &m_root;
    return item ? int(item->children.size()) : 0;
}

int Model::columnCount(const QModelIndex&) const
{
    return 1;
}

QVariant Model::data(const QModelIndex& index, int role) const
{
    const auto* item = index.isValid() ? static_cast<const Item*>(index.internalPointer()) : nullptr;
    if (!item)
        return QVariant();
    if (role == Qt::DisplayRole)
        return item->name;
    // Folders carry no value and so answer the display role only.
    if (item->value.isEmpty())
        return QVariant();
    if (role == ChildPathRole) {
        if (item->value.startsWith(QLatin1Char('/')))
            return item->value;
        // A relative value sits beside the base path, not below it: base "/A/B/C" and value "x"
        // give "/A/B/x".
        return QStringLiteral("%1/%2").arg(m_basePath.left(m_basePath.lastIndexOf(QLatin1Char('/'))),
                                           item->value);
    }
    // Dynamic roles count up from FirstDynamicRole in step with roleNames: the second format
    // answers FirstDynamicRole + 1. The item's value fills the format's placeholder to make the
    // path to read.
    const int format = role - FirstDynamicRole;
    if (format < 0 || format >= m_roleFormats.size() || !m_stateMap)
        return QVariant();
    const QByteArray path = m_roleFormats[format].arg(item->value).toUtf8();
    // Only existing properties: a look-up must not create one.
    if (!m_stateMap->hasProperty(path))
        return QVariant();
    vey::refptr<Translator> translator = m_stateMap->findProperty(path)->translator();
    return translator ? QVariant(translator->string()) : QVariant();
}

QHash<int, QByteArray> Model::roleNames() const
{
    QHash<int, QByteArray> names = QAbstractItemModel::roleNames();
    for (int i = 0; i < m_roleFormats.size(); ++i)
        names.insert(FirstDynamicRole + i, m_roleFormats[i].toUtf8());
    names.insert(ChildPathRole, QByteArrayLiteral("childPath"));
    return names;
}

// Looks an item up by name when order is negative and by order otherwise, so an ordered slot can
// be renamed in place. A match keeps its row and children and takes the new stamp, which lets it
// survive prune. A null parent means the root.
Model::Item* Model::insertOrUpdateItem(Item* parent, const QString& name, const QString& value, int order,
                                       int stamp)
{
    if (!parent)
        parent = &m_root;
    auto& children = parent->children;
    size_t insertAt = children.size();
    for (size_t row = 0; row < children.size(); ++row) {
        Item& child = *children[row];
        const bool matches = order < 0 ? child.name == name : child.order == order;
        if (matches) {
            child.stamp = stamp;
            if (child.name != name || child.value != value) {
                child.name = name;
                child.value = value;
                const QModelIndex changed = indexOf(&child);
                emit dataChanged(changed, changed);
            }
            return &child;
        }
        // Remembers the first row that belongs after the new item but keeps looping, because a
        // match may still follow.
        if (insertAt == children.size() && sortsBefore(order, name, child))
            insertAt = row;
    }
    beginInsertRows(indexOf(parent), int(insertAt), int(insertAt));
    auto item = std::make_unique<Item>();
    item->name = name;
    item->value = value;
    item->order = order;
    item->parent = parent;
    item->stamp = stamp;
    Item* added = item.get();
    children.insert(children.begin() + long(insertAt), std::move(item));
    endInsertRows();
    m_lastAdded = added;
    return added;
}

void Model::prune(Item* item)
{
    if (!item)
        item = &m_root;
    for (size_t row = 0; row < item->children.size();) {
        Item* child = item->children[row].get();
        // A stale item goes with its whole subtree, which it owns. The row is not advanced, as the
        // next sibling has moved into it.
        if (child->stamp < m_build) {
            beginRemoveRows(indexOf(item), int(row), int(row));
            item->children.erase(item->children.begin() + long(row));
            endRemoveRows();
            continue;
        }
        prune(child);
        ++row;
    }
}

QModelIndex Model::lastAddedIndex() const
{
    return indexOf(m_lastAdded);
}

void Model::_buildEntries()
{
    // Cleared first, so the signal below goes out only when this build added a row.
    m_lastAdded = nullptr;
    buildEntries();
    if (m_lastAdded)
        emit lastAddedIndexChanged();
}

// Sends no row signals, so callers wrap it in a model reset, as setFilter does. The last-added
// pointer goes too, because its item is destroyed here.
void Model::resetTree()
{
    m_root.children.clear();
    m_lastAdded = nullptr;
}

void AssignmentModel::setFilter(int filter)
{
    if (filter == m_filter)
        return;
    beginResetModel();
    m_filter = filter;
    resetTree();
    endResetModel();
    // Runs at once instead of through the timer, so the build is over when filterChanged goes out.
    buildEntries();
    emit filterChanged();
}

Model::Item* StateMapModel::addPropertyEntry(const vey::refptr<Property>& property, const QString& path)
{
    if (!property || !property->translator())
        return nullptr;
    const int32_t type = property->type();
    if (type == StateTag::ChildList || type == StateTag::Ping || type == StateTag::Buffer ||
        type == StateTag::LockFreeRingBuffer)
        return nullptr;
    const QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    const QStringList base = basePath().split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (parts.isEmpty())
        return nullptr;
    Item* current = root();
    // Parts that match the base path at the same position get no folder. With base "/A/B", the
    // path "/A/B/C/d" gives a folder "C" with a leaf "d" that holds the full path. The last part
    // becomes the leaf even if it matches the base.
    for (int i = 0; i + 1 < parts.size(); ++i) {
        if (i < base.size() && parts[i] == base[i])
            continue;
        // Stamps each folder on the way again, so a folder survives prune as long as one of its
        // leaves is still added.
        current = insertOrUpdateItem(current, parts[i], QString(), FolderOrder, buildNumber());
    }
    return insertOrUpdateItem(current, parts.last(), path, LeafOrder, buildNumber());
}

} // namespace veyAssignments
