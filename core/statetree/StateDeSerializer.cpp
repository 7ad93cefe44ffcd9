/*
 * Turns a JSON state file into values in a state map. fromJson reads and checks the file, sets a
 * refused one aside and leaves the reader installed on the map, where restorePendingProperty
 * answers for single properties; restoreSubtree and restoreNode walk stored children instead.
 * Property values from these paths go through applyPropertyJson, which lets the property's own
 * translator parse the stored object under a guard filter. load has to fill the data first, and
 * the prefix and source path set by restoreSubtree shift lookups until reset. As reset may delete
 * the reader, nothing may touch it afterwards.
 */
#include "core/statetree/StateDeSerializer.h"

#include "core/statetree/ChildListTranslator.h"
#include "core/statetree/Property.h"
#include "core/statetree/StateNode.h"
#include "core/statetree/StateValue.h"
#include "core/statetree/Translator.h"
#include "core/statetree/TranslatorFactory.h"
#include "core/util/LoggingCategories.h"
#include "core/util/OutsideJson.h"
#include "core/util/VersionStrings.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QStringList>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

namespace {

// Keys of the stored format. The top level holds "info" and "data"; below that, a number under
// "type" marks a property and anything else a node. Restoring walks the names in "childorder", so
// a child missing from that array is not restored by the walk.
const QString kInfo = QStringLiteral("info");
const QString kVersion = QStringLiteral("version");
const QString kData = QStringLiteral("data");
const QString kType = QStringLiteral("type");
const QString kChildOrder = QStringLiteral("childorder");
const QString kChildren = QStringLiteral("children");

// The type tag of a stored property (0 when there is no number). Files come from drives: a
// number that is no 32-bit integer is a wrong type.
bool storedTypeTag(const QJsonValue& type, int32_t& tag)
{
    const double number = type.toDouble();
    if (!(number >= double(std::numeric_limits<int32_t>::min()) &&
          number <= double(std::numeric_limits<int32_t>::max()) && number == std::trunc(number)))
        return false;
    tag = int32_t(number);
    return true;
}

// The ChildList kind of a stored child: its type text, or the tag of a stored property.
QString storedKind(const QJsonValue& type)
{
    if (type.isString())
        return type.toString();
    int32_t tag = 0;
    // isDouble is asked first because storedTypeTag would turn a missing type into tag 0. A stored
    // 8 becomes the kind "8".
    if (type.isDouble() && storedTypeTag(type, tag))
        return QString::number(tag);
    return QString();
}

vey::refptr<ChildListTranslator> childListOf(StateMap* map, const QString& path)
{
    return toChildListTranslator(map->findProperty(path).get());
}

} // namespace

// Refuses values that could not have come from a well-behaved writer while a stored value is
// being read into a property: the translators build them from file content.
class StateValueGuard : public Property::Filter
{
public:
    // Only stores are judged; requests in other modes pass, whatever value they carry.
    bool accept(int mode, const State& value) override
    {
        return mode != Store || StateValue::isValidExternal(value);
    }
};

StateDeSerializer::StateDeSerializer(const vey::refptr<StateMap>& stateMap, const QString& applicationVersion)
    : m_stateMap(stateMap), m_applicationVersion(applicationVersion),
      m_guard(vey::makeRefcounted<StateValueGuard>())
{
}

StateDeSerializer::~StateDeSerializer() = default;

StateDeSerializer* StateDeSerializer::fromJson(const vey::refptr<StateMap>& stateMap,
                                               const QString& applicationVersion, const QString& fileName)
{
    if (!stateMap)
        return nullptr;
    // The map owns the reader from the install on, so the pointer returned below must not be
    // deleted by the caller. Installing comes before reading, which is why a missing or refused
    // file still leaves a reader pending.
    auto* deserializer = new StateDeSerializer(stateMap, applicationVersion);
    stateMap->installDeserializer(deserializer);
    QString refusal;
    QJsonObject document = readStateFile(fileName, &refusal);
    // An existing file was read: "{}" is no state file either.
    if (refusal.isEmpty() && QFileInfo::exists(fileName))
        refusal = stateFileStructureProblem(document, !applicationVersion.isEmpty());
    if (!refusal.isEmpty()) {
        // Kept aside before anything is written over it: the settings may still be recovered by hand.
        qCWarning(lcStateMap).noquote()
            << QStringLiteral("State file \"%1\" refused: %2; starting with defaults").arg(fileName, refusal);
        keepStateFileAside(fileName, QStringLiteral(".bad"));
        document = QJsonObject();
    }
    // A missing or refused file fails to load as well when a version is expected, but its document
    // is empty; the second test keeps it from being moved here.
    if (!deserializer->load(document) && !document.isEmpty()) {
        // Only a newer version gets here; that build may come back and want its settings.
        const QString suffix = QLatin1Char('.') + safeFileNamePart(deserializer->fileVersion());
        qCWarning(lcStateMap).noquote()
            << QStringLiteral("State file \"%1\" is of the newer version %2; starting with defaults")
                   .arg(fileName, deserializer->fileVersion());
        keepStateFileAside(fileName, suffix);
    }
    return deserializer;
}

StateDeSerializer* StateDeSerializer::pending(const StateMap* stateMap)
{
    return stateMap ? dynamic_cast<StateDeSerializer*>(stateMap->deserializer()) : nullptr;
}

vey::refptr<StateMap> StateDeSerializer::lockMap() const
{
    return m_stateMap.lock();
}

bool StateDeSerializer::load(const QJsonObject& file)
{
    if (!m_applicationVersion.isEmpty()) {
        const QJsonObject info = file.value(kInfo).toObject();
        if (info.isEmpty())
            return false;
        // Set before the comparison because fromJson names the set-aside file after it. The data
        // is taken only after the check, so a refused file leaves a fresh reader with nothing to
        // restore.
        m_fileVersion = info.value(kVersion).toString();
        // Older files are taken, so that settings survive an update.
        if (compareVersionStrings(m_applicationVersion, m_fileVersion) > 0) {
            qCWarning(lcStateMap) << "StateSerializer denied the File due to version mismatch";
            qCWarning(lcStateMap).noquote() << "File Version: " + m_fileVersion;
            qCWarning(lcStateMap).noquote() << "Application Version: " + m_applicationVersion;
            return false;
        }
    }
    m_data = file.value(kData).toObject();
    m_current = m_data;
    return true;
}

QJsonObject StateDeSerializer::pendingLookupObject() const
{
    // During a subtree restore the current object is the stored source node.
    if (!m_sourcePath.isEmpty())
        return m_current.value(kChildren).toObject();
    return m_current;
}

QJsonObject StateDeSerializer::storedJson(const QString& path) const
{
    return findStateJsonObject(m_data, path);
}

bool StateDeSerializer::restorePendingProperty(const QString& path, const State& defaultValue)
{
    return restoreProperty(pendingLookupObject(), m_prefix, path, defaultValue);
}

bool StateDeSerializer::restoreProperty(const QJsonObject& json, const QString& prefix, const QString& path,
                                        const State& defaultValue)
{
    // Cuts the path behind the prefix: with prefix "a/b/", the path "a/b/c" is looked up as "c".
    // An empty prefix is found at 0 and leaves the path whole.
    QString relative = path;
    if (!path.isEmpty()) {
        const int at = path.indexOf(prefix);
        if (at >= 0)
            relative = path.mid(at + prefix.size());
    }
    const QJsonObject stored = findStateJsonObject(json, relative);
    if (stored.isEmpty())
        return false;
    return restorePropertyWithDefault(stored, path, defaultValue, false);
}

bool StateDeSerializer::restorePropertyWithDefault(const QJsonObject& object, const QString& path,
                                                   const State& defaultValue, bool force)
{
    vey::refptr<StateMap> map = lockMap();
    if (!map)
        return false;
    vey::refptr<Property> property = map->findProperty(path);
    // Without a translator the property has no type to compare the stored one with, so the default
    // goes in first. An existing value is left alone.
    if (!property->translator())
        property->setState(defaultValue);
    return applyPropertyJson(object, path, force);
}

bool StateDeSerializer::applyPropertyJson(const QJsonObject& object, const QString& path, bool force)
{
    vey::refptr<StateMap> map = lockMap();
    if (!map)
        return false;
    vey::refptr<Property> property = map->findProperty(path);
    // A deep copy, so that preparing the value for the restore works on a buffer of its own and
    // not on one shared with other holders of the current value.
    State value = State::copy(property->currentValue());
    int32_t storedType = State::NoValue;
    if (!storedTypeTag(object.value(kType), storedType))
        return false;

    // Ring-buffer descriptors and producer buffers only make sense inside this process.
    if (storedType == StateTag::LockFreeRingBuffer || storedType == StateTag::Buffer)
        return false;
    // Unless forced, the stored type has to equal the type the property has now. A property still
    // without a value is therefore refused, as is a file written when the property had another
    // type.
    if (!force && (storedType == State::NoValue || storedType != value.type))
        return false;

    vey::refptr<TranslatorFactory> factory = property->translatorFactory();
    if (factory && value.data)
        factory->prepareRestore(value);
    property->setState(value);

    // Attached after the present value was put back, so the guard judges what the translator
    // builds from the file and not that value. It has to come off before returning, or later
    // stores from the program would be checked too.
    property->addFilter(m_guard.get());
    if (vey::refptr<Translator> translator = property->translator()) {
        translator->resetNonValueRelated();
        translator->fromJson(object);
    } else if (force && factory) {
        // A forced restore may meet a property that has no translator yet. Setting the default of
        // the stored type gives it the chance to get one, which then reads the object.
        property->set(factory->defaultValue(storedType), false);
        if (vey::refptr<Translator> created = property->translator())
            created->fromJson(object);
    }
    property->removeFilter(m_guard.get());
    // Also reached when the guard refused the value or no translator was there to read it, so true
    // does not prove that the property changed.
    return true;
}

bool StateDeSerializer::restoreSubtree(const QJsonObject& file, const QString& sourcePath,
                                       const QString& destinationPath)
{
    if (!load(file)) {
        reset();
        return false;
    }
    // When nothing is stored at the source path, the whole data object is applied instead and the
    // source path stays empty, which also tells pendingLookupObject not to step into "children".
    m_current = findStateJsonObject(m_data, sourcePath);
    if (m_current.isEmpty()) {
        m_current = m_data;
        m_sourcePath.clear();
    } else {
        m_sourcePath = sourcePath;
    }
    // Properties created while the nodes are being filled can ask for their stored value through
    // restorePendingProperty; this prefix lets it turn their destination paths back into stored
    // ones.
    m_prefix = destinationPath;
    const QJsonObject source = m_current;
    const bool restored = restoreNodeJson(source, destinationPath);
    // May delete this reader.
    reset();
    return restored;
}

bool StateDeSerializer::restoreNodeJson(const QJsonObject& node, const QString& path)
{
    // File content decides what arrives here (a source path naming a property), so this is
    // no reason to end the program.
    if (node.value(kType).isDouble()) {
        qCWarning(lcStateMap).noquote()
            << "Should never happen: a stored property where a node was expected at" << path;
        return false;
    }
    vey::refptr<StateMap> map = lockMap();
    if (!map)
        return false;
    // The path has to end in "/": "a/b/" gives "a/b/children". A property there that holds
    // something other than a child list stops the restore of this node before anything is changed.
    vey::refptr<Property> childList = map->findProperty(path + kChildren);
    const int32_t type = childList->type();
    if (type != StateTag::ChildList && type != State::NoValue)
        return false;
    // Starting from an empty list leaves only the stored names, in stored order.
    childList->setState(StateValue::makeEmptyChildList());
    vey::refptr<ChildListTranslator> entries = toChildListTranslator(childList.get());

    const QJsonArray order = node.value(kChildOrder).toArray();
    for (const QJsonValue& entry : order) {
        const QString name = entry.toString();
        const QJsonObject child = storedChildObject(node, name);
        const QJsonValue childType = child.value(kType);
        // The child is listed before its content is restored. The results of the calls below are
        // not looked at, so one child that fails does not stop its siblings.
        if (entries)
            entries->addChild(name, storedKind(childType));
        if (!childType.isDouble())
            restoreNodeJson(child, path + name + QLatin1Char('/'));
        else
            applyPropertyJson(child, path + name, false);
    }
    return true;
}

bool StateDeSerializer::restoreNode(StateNode* node, int flags, StateRestoreProgress* progress, bool force)
{
    if (!node)
        return false;
    vey::refptr<StateMap> map = lockMap();
    if (!map)
        return false;

    const QString nodePath = QString::fromStdString(node->fullPath());
    QString lookupPath = nodePath;
    // Undoes the shift of a subtree restore, so that a node below the destination is looked up
    // under its stored path. propertyPath below puts the prefix back in front.
    if (!m_prefix.isEmpty()) {
        const int at = nodePath.indexOf(m_prefix);
        if (at >= 0)
            lookupPath = nodePath.mid(at + m_prefix.size());
    }
    const QJsonObject stored = findStateJsonObject(m_data, lookupPath);
    // Nothing stored means nothing to compare with: the node keeps its present children, and the
    // removal at the end is not reached.
    if (stored.isEmpty())
        return false;

    const QString childListPath = nodePath + QStringLiteral("/children");
    vey::refptr<ChildListTranslator> entries = childListOf(map.get(), childListPath);
    // Starts as the names the node lists now; each stored child found takes its name out, and what
    // is left at the end is removed.
    QStringList remaining = entries ? stringListFromCallback(entries.get()) : QStringList();
    auto listed = [&entries](const QString& name) { return entries && entries->children().contains(name); };

    const QJsonObject storedChildren = stored.value(kChildren).toObject();
    // Counters are reset only when no count is running. A nested call through restoreState gets
    // the same progress object and, while done is below total, goes on with the outer count
    // instead of restarting it. With 4 stored children, each child node reports a step of 0.25.
    if (progress && !(progress->done < progress->total && progress->total > 0)) {
        progress->done = 0;
        progress->total = float(storedChildren.size());
    }

    const QJsonArray order = stored.value(kChildOrder).toArray();
    for (const QJsonValue& entry : order) {
        const QString name = entry.toString();
        const QJsonObject child = storedChildObject(stored, name);
        // A name in the order without a stored object is passed over and stays in the remaining
        // names, so a child listed under it now is removed below.
        if (child.isEmpty())
            continue;
        const QJsonValue childType = child.value(kType);
        const QString kind = storedKind(childType);
        if (!childType.isDouble()) {
            if (progress && progress->done < progress->total && progress->total > 0) {
                progress->report(
                    QCoreApplication::translate("QObject", "Reading %1...", "Progress in state de-serializer")
                        .arg(name),
                    1.0f / progress->total);
            }
            // Listing comes before the lookup of the child node, and the check keeps a name that
            // is already there from being entered twice.
            if (!listed(name) && entries)
                entries->addChild(name, kind);
            auto* childNode = dynamic_cast<StateNode*>(node->child(name.toStdString()));
            if (childNode && (flags & 1))
                childNode->restoreState(1, progress);
            remaining.removeAll(name);
        } else {
            const QString propertyPath = m_prefix + lookupPath + QLatin1Char('/') + name;
            // The current value serves as its own default, so a property that has no translator
            // and is not forced gets a stored value only when the types agree.
            const State current = map->findProperty(propertyPath)->currentValue();
            restorePropertyWithDefault(child, propertyPath, current, force);
            remaining.removeAll(name);
            if (!listed(name) && entries)
                entries->addChild(name, QStringLiteral("Property"));
        }
    }

    // Walks a separate list of names, so the removals cannot disturb the loop. A name that is no
    // child node is taken to be a kept property.
    for (const QString& name : remaining) {
        const std::string childName = name.toStdString();
        if (auto* childNode = dynamic_cast<StateNode*>(node->child(childName)))
            node->removeChildNode(childNode);
        else
            node->removeKeptProperty(childName);
    }
    return true;
}

void StateDeSerializer::reset()
{
    m_prefix.clear();
    m_fileVersion.clear();
    m_sourcePath.clear();
    m_current = QJsonObject();
    m_data = QJsonObject();
    // The local reference keeps the map alive through endRestore. A reader that is not the map's
    // pending one survives this call and can load another file, since the application version and
    // the guard are kept.
    vey::refptr<StateMap> map = lockMap();
    if (map && map->deserializer() == this)
        map->endRestore(); // deletes this
}

QJsonObject readStateFile(const QString& fileName, QString* refusal)
{
    QString reason;
    QJsonObject object;
    QFile file(fileName);
    if (!file.exists()) {
        // A first start has no file: nothing to refuse.
    } else if (QFileInfo(fileName).isDir()) {
        reason = QStringLiteral("it is a folder");
    } else if (!file.open(QIODevice::ReadOnly)) {
        reason = file.errorString();
    } else {
        // Read at most one byte past the bound, so a file that grows meanwhile is refused too.
        const QByteArray bytes = file.read(MaxStateFileSize + 1);
        // Checked before the parser runs, so an oversized file costs one bounded read: exactly
        // 16777216 bytes still pass, one more is refused.
        if (bytes.size() > MaxStateFileSize) {
            reason = QStringLiteral("larger than %1 bytes").arg(MaxStateFileSize);
        } else if (file.error() != QFileDevice::NoError) {
            reason = file.errorString();
        } else if (bytes.contains('\0')) {
            // The parser lets a raw NUL pass inside a text; no writer of ours puts one there.
            reason = QStringLiteral("a NUL byte at byte %1").arg(bytes.indexOf('\0'));
        } else {
            QJsonParseError error;
            const QJsonDocument document = parseOutsideJson(bytes, &error);
            if (error.error != QJsonParseError::NoError)
                reason =
                    QStringLiteral("not JSON (%1 at byte %2)").arg(error.errorString()).arg(error.offset);
            else if (!document.isObject())
                reason = QStringLiteral("its top level is not an object");
            else
                object = document.object();
        }
    }
    // Written on success too, so a text left in the caller's string by an earlier call does not
    // look like a refusal.
    if (refusal)
        *refusal = reason;
    return object;
}

QString stateFileStructureProblem(const QJsonObject& document, bool versionExpected)
{
    // load would take a missing or wrongly typed "data" as an empty object and succeed; testing it
    // here lets fromJson set such a file aside instead.
    if (!document.value(kData).isObject())
        return QStringLiteral("no \"data\" object");
    if (!versionExpected)
        return QString();
    if (document.value(kInfo).toObject().isEmpty())
        return QStringLiteral("no \"info\" object");
    return QString();
}

QString safeFileNamePart(const QString& text)
{
    QString out;
    // Looks at no more than 64 UTF-16 units and replaces what is not plain before the leading dots
    // go: "../2.0 beta" becomes ".._2.0_beta" and then "_2.0_beta". A text of dots alone ends up
    // empty and gives "newer".
    for (const QChar c : text.left(64)) {
        const bool plain = (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
                           (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
                           (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || c == QLatin1Char('.') ||
                           c == QLatin1Char('-') || c == QLatin1Char('_');
        out += plain ? c : QLatin1Char('_');
    }
    // The text comes from the file: never let it name another folder or a hidden file.
    while (out.startsWith(QLatin1Char('.')))
        out.remove(0, 1);
    return out.isEmpty() ? QStringLiteral("newer") : out;
}

bool keepStateFileAside(const QString& fileName, const QString& suffix)
{
    // The suffix is appended to the full name, so the kept file stays in the same folder. When the
    // rename fails, callers go on with defaults while the file still has its old name.
    const QString kept = fileName + suffix;
    // rename() replaces an earlier kept file in one step.
    if (std::rename(QFile::encodeName(fileName).constData(), QFile::encodeName(kept).constData()) == 0) {
        qCWarning(lcStateMap).noquote()
            << QStringLiteral("State file \"%1\" kept as \"%2\"").arg(fileName, kept);
        return true;
    }
    qCWarning(lcStateMap).noquote() << QStringLiteral("State file \"%1\" could not be kept as \"%2\": %3")
                                           .arg(fileName, kept, QString::fromLocal8Bit(std::strerror(errno)));
    return false;
}

QJsonObject readJsonObjectFile(const QString& fileName)
{
    return readStateFile(fileName, nullptr);
}

// The returned reader belongs to this map and is valid until the restore ends or another reader
// replaces it. An empty version accepts a file of any version.
StateDeSerializer* StateMap::loadStateFile(const QString& rootPath, const QString& fileName,
                                           const QString& version)
{
    // The whole file is pending; its root path only tells the caller's subtree.
    Q_UNUSED(rootPath)
    return StateDeSerializer::fromJson(vey::refptr<StateMap>(this), version, fileName);
}
