/*
 * Gathers drives and streaming services from separate source models into one flat list of
 * selectable sources. An adapter reads a row of its source model and turns it into a list item; a
 * handler listens to that source model and adds or removes the items in step with it. Model owns
 * the handlers, and ModelSorted puts its rows in display order. List rows do not follow the source
 * rows' numbers, so items are found again by identifier or by type.
 */
#include "library/models/BrowserSourceModel.h"

#include "library/controllers/SourceChangeInterface.h"
#include "library/models/BrowserConstants.h"
#include "library/models/DeviceModel.h"

#include <QLocale>

namespace BrowserSource {

// Either pointer may be null: without an owner nothing is selected or current, and without a
// source model the lookups work on an invalid index.
Adapter::Adapter(QAbstractItemModel* sourceModel, SourceChangeInterface* owner)
    : m_sourceModel(sourceModel), m_owner(owner)
{
}

void Adapter::select(const QString& identifier)
{
    if (m_owner)
        m_owner->changeSource(identifier);
}

bool Adapter::isCurrent(const QString& identifier) const
{
    return m_owner && m_owner->currentSource() == identifier;
}

// The subclass supplies the type and the texts, which are copied into the item once, here. The
// caller must take over the returned item; Handler does so by appending it to the list model.
ModelItemInterface* Adapter::createItem(int row, const QModelIndex& parent)
{
    const QModelIndex source = m_sourceModel ? m_sourceModel->index(row, 0, parent) : QModelIndex();
    auto* item = new ModelItem(this);
    item->setData(QVariant::fromValue(type()), Roles::TypeRole);
    item->setData(identifier(source), Roles::IdRole);
    item->setData(name(source), Roles::NameRole);
    item->setData(iconUrl(source), Roles::IconUrlRole);
    item->setData(false, Roles::IsCurrentRole);
    return item;
}

// Looks at top-level rows only, and the row must still exist in the source model when this is
// called.
QString Adapter::identifier(int row) const
{
    return identifier(m_sourceModel ? m_sourceModel->index(row, 0) : QModelIndex());
}

// The path is what select() hands to the owner and what the removal of a row is matched by.
QString DeviceAdapter::identifier(const QModelIndex& index) const
{
    return index.data(DeviceModelRoles::Path).toString();
}

QString DeviceAdapter::name(const QModelIndex& index) const
{
    return index.data(DeviceModelRoles::ShortName).toString();
}

QString DeviceAdapter::iconUrl(const QModelIndex& index) const
{
    return iconForDeviceType(index.data(DeviceModelRoles::Type).toInt());
}

QString DeviceAdapter::iconForDeviceType(int type)
{
    return browserconstants::deviceTypeIcon(type);
}

// The provider's name becomes a folder of the resource path: a provider named "Abc" gives
// "qrc:/streaming/Abc/Icon.png".
QString StreamingAdapter::iconUrl(const QModelIndex& index) const
{
    return QStringLiteral("qrc:/streaming/%1/Icon.png").arg(providerName(index));
}

// An invalid index, or a value that is no QObject pointer, gives a null provider and so an empty
// name.
QString StreamingAdapter::providerName(const QModelIndex& index)
{
    const QObject* provider = index.data(Qt::UserRole + 1).value<QObject*>();
    return provider ? provider->property("name").toString() : QString();
}

Model::~Model()
{
    // The handlers stop listening before the rows they made go.
    qDeleteAll(m_handlers);
    // qDeleteAll leaves the freed pointers in the list, so they are dropped here.
    m_handlers.clear();
}

// Replaces the default names instead of adding to them, so QML delegates reach the values by these
// names and not by "display" or "decoration".
QHash<int, QByteArray> Model::roleNames() const
{
    return {{Roles::IdRole, "identifier"},
            {Roles::NameRole, "name"},
            {Roles::TypeRole, "type"},
            {Roles::IconUrlRole, "iconUrl"},
            {Roles::IsCurrentRole, "isCurrent"}};
}

// The model takes ownership and deletes the handler in its destructor, so a handler may be added
// only once. Null is ignored.
void Model::addHandler(HandlerInterface* handler)
{
    if (handler)
        m_handlers.append(handler);
}

// An index of ModelSorted has the proxy as its model and gives null here; map it to the source
// model first. An invalid index gives null as well.
AdapterInterface* Model::adapterOf(const QModelIndex& index) const
{
    if (index.model() != this)
        return nullptr;
    const auto* item = dynamic_cast<const ModelItemInterface*>(itemFromIndex(index));
    return item ? item->adapter() : nullptr;
}

namespace {

// The C locale compares code points and ignores the numeric mode, so "Drive 10" would come
// before "Drive 2": such a player sorts as in English.
QLocale collationLocale()
{
    const QLocale locale;
    return locale.language() == QLocale::C ? QLocale(QLocale::English, QLocale::UnitedStates) : locale;
}

} // namespace

ModelSorted::ModelSorted(ModelInterface* model, QObject* parent)
    : QSortFilterProxyModel(parent), m_model(model), m_collator(collationLocale())
{
    // Must precede sort(), which already compares names through the collator.
    m_collator.setNumericMode(true);
    setSourceModel(model);
    sort(0, Qt::AscendingOrder);
}

ModelSorted::~ModelSorted()
{
    // The proxy lets go of the model before it is deleted.
    setSourceModel(nullptr);
}

// Streaming services come before sources of another type, and names decide within a type. Digits
// compare as numbers, so "Drive 2" precedes "Drive 10". Equal names yield false both ways, as a
// sort order requires.
bool ModelSorted::lessThan(const QModelIndex& left, const QModelIndex& right) const
{
    const int leftType = left.data(Roles::TypeRole).toInt();
    const int rightType = right.data(Roles::TypeRole).toInt();
    if (leftType != rightType)
        return leftType == Roles::Streaming;
    return m_collator.compare(left.data(Roles::NameRole).toString(), right.data(Roles::NameRole).toString()) <
           0;
}

// With the source or the list model missing nothing is connected, so the slots need no null checks
// of their own. Rows that exist already go through the same slot as later ones: three rows are
// reported as 0 to 2.
Handler::Handler(ModelInterface* model, AdapterInterface* adapter) : m_model(model), m_adapter(adapter)
{
    QAbstractItemModel* source = m_adapter ? m_adapter->sourceModel() : nullptr;
    if (!source || !m_model)
        return;
    connect(source, &QAbstractItemModel::rowsInserted, this, &Handler::onRowsInserted);
    // The signal sent before the removal is needed because the slot still reads the identifiers
    // from the source rows.
    connect(source, &QAbstractItemModel::rowsAboutToBeRemoved, this, &Handler::onRowsAboutToBeRemoved);
    connect(source, &QAbstractItemModel::modelAboutToBeReset, this, &Handler::onModelAboutToBeReset);
    if (const int rows = source->rowCount())
        onRowsInserted(QModelIndex(), 0, rows - 1);
}

Handler::~Handler() = default;

void Handler::onRowsInserted(const QModelIndex& parent, int first, int last)
{
    // Only the top-level rows are sources; rows below them are parts of one.
    if (parent.isValid())
        return;
    QList<QStandardItem*> items;
    for (int row = first; row <= last; ++row)
        items.append(m_adapter->createItem(row, parent));
    for (QStandardItem* item : items)
        m_model->appendRow(item);
}

// The source still holds all its rows during this slot, so the numbers from first to last stay
// right while list rows disappear. Each source row takes away at most one list row, the first with
// its identifier.
void Handler::onRowsAboutToBeRemoved(const QModelIndex& parent, int first, int last)
{
    if (parent.isValid())
        return;
    for (int row = first; row <= last; ++row) {
        const QVariant identifier = m_adapter->identifier(row);
        for (int listRow = 0; listRow < m_model->rowCount(); ++listRow) {
            if (m_model->index(listRow, 0).data(Roles::IdRole) == identifier) {
                m_model->removeRow(listRow);
                break;
            }
        }
    }
}

void Handler::onModelAboutToBeReset()
{
    // Runs backwards because a removal shifts only the rows after it: once row 2 of 4 is gone, the
    // old row 3 moves to 2 but has been checked already.
    for (int row = m_model->rowCount() - 1; row >= 0; --row) {
        if (m_model->index(row, 0).data(Roles::TypeRole).toInt() == m_adapter->type())
            m_model->removeRow(row);
    }
}

} // namespace BrowserSource
