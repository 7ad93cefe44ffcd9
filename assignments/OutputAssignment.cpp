/*
 * Turns a map of names to state paths into observers and runs the item's `send()` when a watched
 * value changes. The map may arrive before the script root; setQProperties then just stores it,
 * and setScriptRoot or itemChange applies it once the root is known. Changes reach trySend by two
 * ways: stateChanged for state properties, and the _send slot for the item's own change signals.
 * trySend holds back until the item is complete, has its root and has published `propertyData`.
 */
#include "assignments/OutputAssignment.h"

#include "assignments/ScriptRoot.h"

#include "core/statetree/Property.h"
#include "core/statetree/QObjProperty.h"
#include "core/statetree/QThreadAwareProperty.h"
#include "core/statetree/StateMap.h"
#include "core/statetree/Translator.h"

#include <QDebug>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlPropertyMap>
#include <QRegularExpression>
#include <QtQml/qqml.h>

namespace veyAssignments {
namespace Midi {

OutputAssignment::OutputAssignment(QQuickItem* parent) : QQuickItem(parent) {}

OutputAssignment::~OutputAssignment()
{
    stopForwarding();
    stopObserving();
}

void OutputAssignment::setScriptRoot(ScriptRoot* root)
{
    m_scriptRoot = root;
    if (m_scriptRoot && m_properties.isValid())
        setQProperties(m_properties);
    trySend();
}

QObject* OutputAssignment::propertyData() const
{
    return m_propertyData;
}

// Undoes both kinds of watching, so setQProperties can rebuild from nothing and the destructor
// leaves no observer registered.
void OutputAssignment::stopObserving()
{
    for (auto& entry : m_observed)
        entry.second->removeObserver(forwarder());
    m_observed.clear();
    for (const QMetaObject::Connection& connection : m_ownConnections)
        disconnect(connection);
    m_ownConnections.clear();
}

void OutputAssignment::itemChange(ItemChange change, const ItemChangeData& value)
{
    QQuickItem::itemChange(change, value);
    if (change != ItemParentHasChanged || !value.item)
        return;
    // Without an engine the root set earlier through setScriptRoot stays in place.
    if (QQmlEngine* engine = qmlEngine(this))
        m_scriptRoot = qobject_cast<ScriptRoot*>(
            engine->rootContext()->contextProperty(QStringLiteral("Tessel")).value<QObject*>());
    if (m_scriptRoot && m_properties.isValid())
        setQProperties(m_properties);
    trySend();
}

void OutputAssignment::setQProperties(const QVariant& propertyMap)
{
    // Passing the stored map in again, as setScriptRoot and itemChange do, emits no change signal
    // but still rebuilds the observers below.
    const bool changed = propertyMap != m_properties;
    m_properties = propertyMap;
    if (changed)
        emit qPropertiesChanged();
    if (!m_scriptRoot)
        return;
    stopObserving();
    // The published object is a property map, not generated QML text, so no path or name is
    // ever read as code.
    auto* data = new QQmlPropertyMap(this);
    // Collected apart from m_translators, so that the old translators are held until
    // m_propertyData points to the new map.
    std::vector<vey::refptr<Translator>> translators;
    static const QRegularExpression identifier(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    const QVariantMap map = propertyMap.toMap();
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        if (!identifier.match(it.key()).hasMatch()) {
            qWarning() << "OutputAssignment: skipping property name that is not an identifier:" << it.key();
            continue;
        }
        const QString path = it.value().toString();
        if (path.isEmpty()) {
            // One of the item's own properties: its changes send as well.
            const QByteArray signal = it.key().toUtf8() + "Changed()";
            // The key "color" looks for "colorChanged()"; a name without such a parameterless
            // signal is skipped silently.
            const int index = metaObject()->indexOfSignal(signal.constData());
            if (index < 0)
                continue;
            QMetaObject::Connection connection =
                connect(this, metaObject()->method(index), this,
                        metaObject()->method(metaObject()->indexOfSlot("_send()")));
            if (connection)
                m_ownConnections.push_back(connection);
            else
                qWarning() << "Failed to connect to" << signal;
            continue;
        }
        QThreadAwareProperty* wrapper = m_scriptRoot->getProperty(path);
        if (!wrapper || !wrapper->property()) {
            qWarning() << "Property" << path << "does not exist!";
            continue;
        }
        vey::refptr<Property> property = wrapper->property();
        property->addObserver(forwarder());
        m_observed.emplace(it.key(), property);
        vey::refptr<Translator> translator = property->translator();
        data->insert(it.key(), QVariant::fromValue<QObject*>(translator.get()));
        translators.push_back(translator);
    }
    // Deleted from the event loop, since script code further up the call stack may still be using
    // the old map.
    if (m_propertyData)
        m_propertyData->deleteLater();
    m_propertyData = data;
    m_translators = std::move(translators);
    emit propertyDataChanged();
    trySend();
}

// A change on the item's own thread sends at once; one from another thread is queued to the item's
// event loop.
void OutputAssignment::stateChanged(Property*)
{
    // Notifications come on the storing thread; sending belongs to the script thread.
    QMetaObject::invokeMethod(
        this, [this] { trySend(); }, Qt::AutoConnection);
}

void OutputAssignment::_send()
{
    trySend();
}

void OutputAssignment::componentComplete()
{
    QQuickItem::componentComplete();
    m_complete = true;
    trySend();
}

void OutputAssignment::trySend()
{
    // m_sending stops recursion: a `send()` that changes one of the watched own properties would
    // otherwise call itself through _send. A change arriving meanwhile on this thread is dropped,
    // not sent later.
    if (m_sending || !m_complete || !m_scriptRoot || !m_propertyData)
        return;
    m_sending = true;
    // Looked up by name at run time because `send()` is declared in the QML type; an item without
    // it sends nothing.
    const int index = metaObject()->indexOfMethod("send()");
    if (index >= 0)
        metaObject()->method(index).invoke(this, Qt::DirectConnection);
    m_sending = false;
}

} // namespace Midi
} // namespace veyAssignments
