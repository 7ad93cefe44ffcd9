/*
 * Presents parts of a state map as trees for Qt item views. A change of the observed child list
 * starts a zero-length timer, whose timeout has the concrete model walk the state map and insert
 * or update rows. Rows touched in a build carry its number as their stamp, and prune() then
 * removes those with an older one, so views keep selection and expansion for whatever stayed. The
 * tree holds names and keys; most other role values are read from the state map when a view asks.
 * The three concrete models differ in how they group their leaves: controls by message and type,
 * assignments by direction and name, properties by path.
 */
#include "assignments/AssignmentModels.h"

#include "core/statetree/ChildListTranslator.h"
#include "core/statetree/Property.h"
#include "core/statetree/StateMap.h"
#include "core/statetree/StateValue.h"
#include "core/statetree/StringTranslator.h"
#include "core/statetree/Translator.h"

namespace veyAssignments {

namespace {

// Whether a new item of order k and name sorts before the existing child c.
bool sortsBefore(int k, const QString& name, const Model::Item& c)
{
    // Negative orders come before all others, smaller ones first and equal ones by name. Orders
    // from 0 up sort by number alone, so a new item of order 3 goes between 1 and 5 and after
    // every negative one.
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
    // A zero interval fires once control is back in the event loop. Starting a running timer only
    // restarts it, so several changes before that point still give one build.
    m_timer.setInterval(0);
    connect(&m_timer, &QTimer::timeout, this, &Model::_buildEntries);
}

// The property is reference counted and can outlive the model, so the observer has to be taken off
// before the model is gone.
Model::~Model()
{
    stopForwarding();
    if (m_observed)
        m_observed->removeObserver(forwarder());
}

// One property is observed at a time: the old one is released before the new one is stored. A null
// property just ends the observation.
void Model::observe(const vey::refptr<Property>& property)
{
    if (m_observed)
        m_observed->removeObserver(forwarder());
    m_observed = property;
    if (m_observed)
        m_observed->addObserver(forwarder());
}

// Which property changed does not matter, since a build reads the state map afresh.
void Model::stateChanged(Property*)
{
    // Bursts of changes make one rebuild, on the model's own thread.
    QMetaObject::invokeMethod(&m_timer, qOverload<>(&QTimer::start), Qt::AutoConnection);
}

QModelIndex Model::indexOf(const Item* item) const
{
    // The root has no parent and so gets the invalid index, which is also what the row signals
    // expect as parent of top-level rows.
    if (!item || !item->parent)
        return QModelIndex();
    const auto& siblings = item->parent->children;
    // The row is searched for because items do not store it; inserts and removals before an item
    // shift it.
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
    // The index carries the item's address. Items are allocated one by one and the vector holds
    // just their owners, so the address stays valid when neighbours are inserted or removed, until
    // the item itself is erased.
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
    // Group items have an empty value: they stand for no state and answer with their name alone.
    if (item->value.isEmpty())
        return QVariant();
    if (role == ChildPathRole) {
        if (item->value.startsWith(QLatin1Char('/')))
            return item->value;
        // The last segment of the base path is replaced by the value: with base path
        // "Assignment/Root/children", the value "Child-3" gives "Assignment/Root/Child-3". Values
        // that start with a slash are full paths already.
        return QStringLiteral("%1/%2").arg(m_basePath.left(m_basePath.lastIndexOf(QLatin1Char('/'))),
                                           item->value);
    }
    // Dynamic roles are numbered by their place in m_roleFormats. The item's value fills the
    // format's %1, so "Assignment/Root/%1/Type" and "Child-2" read "Assignment/Root/Child-2/Type".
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
    // A format without a name of its own is published under its format text. The base class names
    // stay in, so the display role keeps working.
    for (int i = 0; i < m_roleFormats.size(); ++i)
        names.insert(FirstDynamicRole + i,
                     (i < m_roleNames.size() ? m_roleNames[i] : m_roleFormats[i]).toUtf8());
    names.insert(ChildPathRole, QByteArrayLiteral("childPath"));
    return names;
}

// Finds the child that stands for this entry or adds it in sorted place. With a negative order the
// name is the key; otherwise the order is, so a renamed entry at position 3 keeps its row and its
// index. Neither kind of update can upset the sorting, because the part that sorts the child is
// the part it was matched by. A null parent means the root.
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
            // The stamp is renewed even when nothing else changed; without it prune() would drop
            // the row at the end of the build.
            child.stamp = stamp;
            if (child.name != name || child.value != value) {
                child.name = name;
                child.value = value;
                const QModelIndex changed = indexOf(&child);
                emit dataChanged(changed, changed);
            }
            return &child;
        }
        // The first fitting row is remembered, but the search goes on, since a matching child may
        // still follow.
        if (insertAt == children.size() && sortsBefore(order, name, child))
            insertAt = row;
    }
    // Views must hear of the new row before the vector changes, and the matching end call comes
    // after it.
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

// Removes children left over from earlier builds, together with everything below them. Builders
// must therefore stamp the groups above a leaf as well as the leaf, which they do by passing each
// level through insertOrUpdateItem(). It belongs at the end of a build, when all live entries are
// stamped.
void Model::prune(Item* item)
{
    if (!item)
        item = &m_root;
    for (size_t row = 0; row < item->children.size();) {
        Item* child = item->children[row].get();
        if (child->stamp < m_build) {
            beginRemoveRows(indexOf(item), int(row), int(row));
            item->children.erase(item->children.begin() + long(row));
            endRemoveRows();
            // The next sibling has moved into this row, so the row number stays.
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
    // Cleared first so that the signal tells of rows added by this build, not of an older one, and
    // so that no pointer to a pruned item is kept.
    m_lastAdded = nullptr;
    buildEntries();
    if (m_lastAdded)
        emit lastAddedIndexChanged();
}

// Frees the items without any row signals, so it has to run between beginResetModel() and
// endResetModel(), as in setFilter().
void Model::resetTree()
{
    m_root.children.clear();
    m_lastAdded = nullptr;
}

// An absent property and one whose translator is not text both give an empty string; isString
// tells these from a text that is really empty.
QString Model::stringAt(const QString& path, bool* isString) const
{
    const QByteArray key = path.toUtf8();
    vey::refptr<StringTranslator> text;
    if (m_stateMap && m_stateMap->hasProperty(key))
        text = vey::refptr<StringTranslator>(
            qobject_cast<StringTranslator*>(m_stateMap->findProperty(key)->translator().get()));
    if (isString)
        *isString = bool(text);
    return text ? text->string() : QString();
}

bool Model::setData(const QModelIndex& index, const QVariant& value, int role)
{
    const auto* item = index.isValid() ? static_cast<const Item*>(index.internalPointer()) : nullptr;
    const int format = role - FirstDynamicRole;
    // Writing needs an item with a value and a role from m_roleFormats. Groups and the computed
    // child path cannot be edited.
    if (!item || item->value.isEmpty() || role == ChildPathRole || format < 0 ||
        format >= m_roleFormats.size())
        return false;
    const QByteArray path = m_roleFormats[format].arg(item->value).toUtf8();
    if (m_stateMap && m_stateMap->hasProperty(path)) {
        vey::refptr<Translator> translator = m_stateMap->findProperty(path)->translator();
        if (auto* text = qobject_cast<StringTranslator*>(translator.get()))
            text->setString(value.toString());
    }
    emit dataChanged(index, index);
    return true;
}

namespace {

// Through present the caller can tell a missing list from an empty one: AssignmentModel keeps its
// rows in the first case and clears them in the second.
QStringList childNames(const vey::refptr<StateMap>& map, const QString& path, bool* present = nullptr)
{
    const QByteArray key = path.toUtf8();
    ChildListTranslator* list = nullptr;
    // Holds a reference while the plain list pointer is in use.
    vey::refptr<Translator> translator;
    if (map && map->hasProperty(key)) {
        translator = map->findProperty(key)->translator();
        list = qobject_cast<ChildListTranslator*>(translator.get());
    }
    if (present)
        *present = list != nullptr;
    return list ? list->children() : QStringList();
}

QString withoutQuotes(QString text)
{
    return text.remove(QLatin1Char('"'));
}

// These lists decide the direction of an assignment; categoryOf() names the finer group for the
// same types.
const QStringList OutputTypes{"ValueOutputAssignment", "OutputAssignment", "ColorOutputAssignment"};
const QStringList InputTypes{"ValueNoteAssignment", "ValueCCAssignment", "NoteAssignment", "CCAssignment",
                             "InputAssignment"};

} // namespace

ControlModel::ControlModel(const vey::refptr<StateMap>& stateMap, const QString& prefix, QObject* parent)
    : Model(stateMap, prefix + QStringLiteral("Device/Root/_property_controls/children"), parent),
      m_prefix(prefix)
{
    QStringList formats;
    for (const char* name : {"name", "mainType", "subType", "messageType", "channel", "index", "lsbIndex",
                             "hasVelocity", "hasAftertouch", "hasDoublePrecision", "encoderType"})
        formats << prefix + QStringLiteral("Device/Root/_property_controls/%1/Component/_property_") +
                       QLatin1String(name) + QStringLiteral("/Assignment");
    // Names and formats are paired by position, so both lists must keep the same order. The
    // state's "index" and "lsbIndex" appear as "midiIndex" and "lsbMidiIndex".
    setDynamicRoles(formats,
                    {"name", "mainType", "subType", "messageType", "channel", "midiIndex", "lsbMidiIndex",
                     "hasVelocity", "hasAftertouch", "hasDoublePrecision", "encoderType"});
    if (stateMap)
        observe(stateMap->findProperty(basePath()));
}

// Builds message type, main type and, where there is one, sub type as nested groups, with the
// control's number as the leaf. A control whose type changed gets a new leaf in its new group; the
// old leaf keeps its old stamp and is pruned, as are groups left empty.
void ControlModel::buildEntries()
{
    const int build = nextBuild();
    const QStringList children = childNames(m_stateMap, basePath());
    for (int i = 0; i < children.size(); ++i) {
        const QString base =
            QStringLiteral("%1Device/Root/_property_controls/%2/Component").arg(m_prefix).arg(i);
        bool messageIsText = false;
        bool mainIsText = false;
        bool subIsText = false;
        bool indexIsText = false;
        const QString message = withoutQuotes(
            stringAt(base + QStringLiteral("/_property_messageType/Assignment"), &messageIsText));
        const QString main =
            withoutQuotes(stringAt(base + QStringLiteral("/_property_mainType/Assignment"), &mainIsText));
        const QString sub =
            withoutQuotes(stringAt(base + QStringLiteral("/_property_subType/Assignment"), &subIsText));
        const QString indexText =
            stringAt(base + QStringLiteral("/_property_index/Assignment"), &indexIsText);
        // A control lacking one of these texts is passed over and, being unstamped, loses any row
        // it had. The sub type may be missing.
        if (!messageIsText || !mainIsText || !indexIsText)
            continue;
        bool isNumber = false;
        // The index may also be a truth value: "12" gives 12, "true" gives 1, and "false" or an
        // empty text gives 0.
        int number = indexText.toInt(&isNumber, 10);
        if (!isNumber)
            number = indexText.startsWith(QLatin1String("true"), Qt::CaseInsensitive) ? 1 : 0;
        Item* group = insertOrUpdateItem(nullptr, message, QString(), LeafOrder, build);
        group = insertOrUpdateItem(group, main, QString(), LeafOrder, build);
        if (!sub.isEmpty() && sub != QLatin1String("None"))
            group = insertOrUpdateItem(group, sub, QString(), LeafOrder, build);
        // The position in the child list is key and sort order, so two controls with the same
        // number stay two rows. The value is the child's name, which the dynamic roles put into
        // their paths.
        insertOrUpdateItem(group, QString::number(number), children[i], i, build);
    }
    prune(root());
}

AssignmentModel::AssignmentModel(const vey::refptr<StateMap>& stateMap, const QString& prefix,
                                 QObject* parent)
    : Model(stateMap, prefix + QStringLiteral("Assignment/Root/children"), parent), m_prefix(prefix)
{
    const QString base = prefix + QStringLiteral("Assignment/Root/%1");
    // The third role reads the type of the first child, which is where a Repeater keeps the
    // assignment it repeats.
    setDynamicRoles({base + QStringLiteral("/_property_objectName/Assignment"),
                     base + QStringLiteral("/Type"), base + QStringLiteral("/Child-1/Type")},
                    {"name", "type", "subType"});
    if (stateMap)
        observe(stateMap->findProperty(basePath()));
}

QString AssignmentModel::categoryOf(const QString& type)
{
    if (type == QLatin1String("ValueOutputAssignment") || type == QLatin1String("OutputAssignment"))
        return QStringLiteral("Output");
    if (type == QLatin1String("ColorOutputAssignment"))
        return QStringLiteral("Color");
    if (type == QLatin1String("ValueNoteAssignment") || type == QLatin1String("NoteAssignment"))
        return QStringLiteral("Note");
    if (type == QLatin1String("ValueCCAssignment") || type == QLatin1String("CCAssignment"))
        return QStringLiteral("CC");
    if (type == QLatin1String("InputAssignment"))
        return QStringLiteral("Input");
    // A type not listed becomes a group under its own name.
    return type;
}

void AssignmentModel::buildEntries()
{
    bool present = false;
    const QStringList children = childNames(m_stateMap, basePath(), &present);
    // Without a child list the rows stay as they are; an empty list goes on and prunes them all.
    if (!present)
        return;
    const int build = nextBuild();
    for (int i = 0; i < children.size(); ++i) {
        const QString path = QStringLiteral("%1Assignment/Root/%2").arg(m_prefix, children[i]);
        const QString type = stringAt(path + QStringLiteral("/Type"));
        const QString name = stringAt(path + QStringLiteral("/_property_objectName/Assignment"));
        QString delegateType;
        QString delegateName;
        // A Repeater is sorted and named by its first child.
        if (type == QLatin1String("Repeater")) {
            delegateType = stringAt(path + QStringLiteral("/Child-1/Type"));
            delegateName = stringAt(path + QStringLiteral("/Child-1/_property_objectName/Assignment"));
        }
        // The child's type is filled in for a Repeater only, and that is in neither list, so
        // output and input cannot both be true.
        const bool output = OutputTypes.contains(type) || OutputTypes.contains(delegateType);
        const bool input =
            InputTypes.contains(type) || (!InputTypes.contains(type) && InputTypes.contains(delegateType));
        Item* parent = root();
        // Filter 0 puts everything under Outputs, Inputs or Other. Filter 1 leaves out outputs and
        // filter 2 leaves out inputs; the direction that remains starts at the root, and
        // assignments of neither kind go under Other.
        if (m_filter == 0) {
            parent = insertOrUpdateItem(nullptr,
                                        output  ? QStringLiteral("Outputs")
                                        : input ? QStringLiteral("Inputs")
                                                : QStringLiteral("Other"),
                                        QString(), LeafOrder, build);
        } else if ((m_filter == 1 && output) || (m_filter == 2 && input && !output)) {
            continue;
        } else if (!(m_filter == 1 && input) && !(m_filter == 2 && output)) {
            parent = insertOrUpdateItem(nullptr, QStringLiteral("Other"), QString(), LeafOrder, build);
        }
        // The repeated child's name wins over the assignment's own; without either, the third
        // entry is called "Assignment 3".
        QString display = !delegateName.isEmpty() ? delegateName
                          : !name.isEmpty()       ? name
                                                  : QStringLiteral("Assignment %1").arg(i + 1);
        display = withoutQuotes(display).trimmed();
        // Slashes in a name make groups: "Deck/Loop/Size" becomes the leaf Size under Deck and
        // Loop and gets no category group. A name of slashes alone leaves no parts, so its leaf
        // has an empty name.
        if (display.contains(QLatin1Char('/'))) {
            const QStringList parts = display.split(QLatin1Char('/'), Qt::SkipEmptyParts);
            for (int p = 0; p + 1 < parts.size(); ++p)
                parent = insertOrUpdateItem(parent, parts[p], QString(), LeafOrder, build);
            display = parts.isEmpty() ? QString() : parts.last();
        } else {
            parent = insertOrUpdateItem(parent, categoryOf(!delegateType.isEmpty() ? delegateType : type),
                                        QString(), LeafOrder, build);
        }
        // Keyed by position, so assignments with equal names keep separate rows.
        insertOrUpdateItem(parent, display, children[i], i, build);
    }
    prune(root());
}

StateMapModel::StateMapModel(const vey::refptr<StateMap>& stateMap, const QString& rootPath, int mode,
                             QObject* parent)
    : Model(stateMap, rootPath + QStringLiteral("/children"), parent), m_rootPath(rootPath), m_mode(mode)
{
    if (stateMap)
        observe(stateMap->findProperty(basePath()));
}

void StateMapModel::buildEntries()
{
    // addPropertyEntry() picks up the new number through buildNumber(), so it must be advanced
    // before the first entry.
    nextBuild();
    if (!m_stateMap)
        return;
    for (const QByteArray& key : m_stateMap->propertyPaths()) {
        const QString path = QString::fromUtf8(key);
        if (!path.startsWith(m_rootPath) || path.endsWith(QLatin1String("/children")))
            continue;
        vey::refptr<Property> property = m_stateMap->findProperty(key);
        // Mode 0 lists the properties whatever they hold; other modes keep those whose value can
        // be read as a flag and is not zero.
        if (m_mode != 0) {
            const State value = property->currentValue();
            uint8_t flag = 0;
            if (!value.read(8, flag) || flag == 0)
                continue;
        }
        addPropertyEntry(property, path);
    }
    prune(root());
}

// Adds the entry if the tree lacks it, even where the mode would leave it out; the next build
// prunes it again if it does not qualify. A property that gets no entry yields the invalid index.
QModelIndex StateMapModel::getIndexForPath(const QString& path)
{
    if (!m_stateMap || !m_stateMap->hasProperty(path))
        return QModelIndex();
    return indexOf(addPropertyEntry(m_stateMap->findProperty(path), path));
}

// The filter changes the top level of the tree, so it is emptied in a reset instead of being
// updated row by row. The build follows after the reset has ended, because its inserts send their
// own row signals, and it runs directly instead of through the timer, so it is done when
// filterChanged is emitted.
void AssignmentModel::setFilter(int filter)
{
    if (filter == m_filter)
        return;
    beginResetModel();
    m_filter = filter;
    resetTree();
    endResetModel();
    buildEntries();
    emit filterChanged();
}

Model::Item* StateMapModel::addPropertyEntry(const vey::refptr<Property>& property, const QString& path)
{
    if (!property || !property->translator())
        return nullptr;
    const int32_t type = property->type();
    // Lists, pings and buffers get no row, nor any folders, since this test comes before the first
    // insert.
    if (type == StateTag::ChildList || type == StateTag::Ping || type == StateTag::Buffer ||
        type == StateTag::LockFreeRingBuffer)
        return nullptr;
    const QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    const QStringList base = basePath().split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (parts.isEmpty())
        return nullptr;
    Item* current = root();
    // Segments equal to the base path at the same position make no folder. With base path
    // "A/B/children", the path "A/B/C/D" gives folder C and leaf D.
    for (int i = 0; i + 1 < parts.size(); ++i) {
        if (i < base.size() && parts[i] == base[i])
            continue;
        current = insertOrUpdateItem(current, parts[i], QString(), FolderOrder, buildNumber());
    }
    // The leaf keeps the full path as its value, while its folders have none.
    return insertOrUpdateItem(current, parts.last(), path, LeafOrder, buildNumber());
}

} // namespace veyAssignments
