/*
 * Walks subtrees of a state map and turns them into one JSON document, which can then replace a
 * state file in a single atomic write. Each path is first tried as a property and only then as a
 * node. A node reads its child list and sends the entries back through the virtual serializeChild,
 * so the recursion follows the lists held in the map. Paths keep their trailing "/" all the way
 * down, and a child that returns false makes the nodes above it fail too.
 */
#include "core/statetree/StateSerializer.h"

#include "core/statetree/ChildListTranslator.h"
#include "core/statetree/Property.h"
#include "core/statetree/StateMap.h"
#include "core/statetree/StateValue.h"
#include "core/statetree/Translator.h"
#include "core/util/AtomicFile.h"
#include "core/util/LoggingCategories.h"
#include "core/util/Utils.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {

const QString kType = QStringLiteral("type");

} // namespace

StateSerializer::StateSerializer(const vey::refptr<StateMap>& stateMap, StateTransformer* transformer)
    : m_stateMap(stateMap), m_transformer(transformer)
{
}

StateSerializer::~StateSerializer() = default;

// The map is used without a null test, so a direct caller that passes root paths needs a
// serializer with a map. A failing root does not stop the loop, and an empty list of roots leaves
// ok false.
QJsonObject StateSerializer::toJsonObject(const QStringList& rootPaths, const QString& version, bool* ok)
{
    QJsonObject data;
    bool written = false;
    for (const QString& rootPath : rootPaths)
        written = serializeChild(data, rootPath, QString());
    if (ok)
        *ok = written;
    QJsonObject info;
    info.insert(QStringLiteral("version"), version);
    QJsonObject document;
    document.insert(QStringLiteral("info"), info);
    document.insert(QStringLiteral("data"), data);
    return document;
}

bool StateSerializer::writeToFile(const QString& fileName, const QStringList& rootPaths,
                                  const QString& version)
{
    if (rootPaths.isEmpty() || !m_stateMap)
        return false;
    bool ok = false;
    const QJsonObject document = toJsonObject(rootPaths, version, &ok);
    // The last root path decides; an earlier one that failed is only missing from the file.
    if (!ok) {
        qCWarning(lcStateMap).noquote()
            << QStringLiteral("State file \"%1\" not saved: its state could not be gathered").arg(fileName);
        return false;
    }

    // A failed write (a full disk above all) keeps the previous file whole.
    QString error;
    if (!writeFileAtomically(fileName, QJsonDocument(document).toJson(QJsonDocument::Indented), &error)) {
        qCWarning(lcStateMap).noquote()
            << QStringLiteral("State file \"%1\" not saved: %2").arg(fileName, error);
        return false;
    }
    return true;
}

bool StateSerializer::serializeChild(QJsonObject& target, const QString& path, const QString& type,
                                     const QString& memberName)
{
    QString name = memberName.isEmpty() ? veyUtils::lastPathComponent(path) : memberName;
    if (name.isEmpty())
        name = QStringLiteral("/");
    if (serializeProperty(target, path, name))
        return true;
    return serializeNode(target, path, type, name);
}

bool StateSerializer::serializeProperty(QJsonObject& target, const QString& path, const QString& name)
{
    // Property keys have no trailing "/", so "/a/b/" is looked up as "/a/b".
    const QString propertyPath = path.left(path.lastIndexOf(QLatin1Char('/')));
    const QByteArray key = propertyPath.toUtf8();
    if (!m_stateMap->hasProperty(key))
        return false;
    vey::refptr<Property> property = m_stateMap->findProperty(key);
    State value = property->currentValue();
    // The result goes to the file and is not set on the property. The file gets the type tag of
    // the transformed value, but the property's own translator writes it, so a transformer that
    // changes the type must produce something that translator can handle.
    if (m_transformer)
        value = m_transformer->transform(propertyPath, value);
    // Without a translator nothing is inserted, yet the result is still true, which keeps
    // serializeChild from trying the same path as a node.
    if (vey::refptr<Translator> translator = property->translator()) {
        QJsonObject object;
        object.insert(kType, value.type);
        translator->toJson(object, value);
        target.insert(name, object);
    }
    return true;
}

bool StateSerializer::serializeNode(QJsonObject& target, const QString& path, const QString& type,
                                    const QString& name)
{
    const QByteArray childListPath = (path + QStringLiteral("children")).toUtf8();
    // A listed child with neither a property nor a child list is skipped without failing the save,
    // though its name still stands in the parent's "childorder".
    if (!m_stateMap->hasProperty(childListPath))
        return true;
    vey::refptr<Property> childList = m_stateMap->findProperty(childListPath);
    if (childList->type() != StateTag::ChildList)
        return false;
    vey::refptr<ChildListTranslator> entries = toChildListTranslator(childList.get());
    if (!entries)
        return false;

    QJsonObject node;
    if (!type.isEmpty())
        node.insert(kType, type);
    const QStringList names = stringListFromCallback(entries.get());
    node.insert(QStringLiteral("childorder"), QJsonArray::fromStringList(names));

    QJsonObject children;
    const int count = entries->childCount();
    for (int i = 0; i < count; ++i) {
        const QString childName = entries->childAt(i);
        const QString childType = entries->kindAt(i);
        // Under the name the child list gives: a property name may hold "/" itself, and the
        // readers look each child up by its listed name.
        if (!serializeChild(children, path + childName + QLatin1Char('/'), childType, childName))
            return false;
    }
    if (!children.isEmpty())
        node.insert(QStringLiteral("children"), children);
    // Comes after the loop so that a failing child leaves no half-filled node in target.
    target.insert(name, node);
    return true;
}
