/*
 * Publishes state properties to a QML item under names the script chooses, and calls the item's
 * send function when one of them changes. setQProperties builds the published map and observes
 * each property; changes then pass through stateChanged to trySend, which decides whether to send.
 * Nothing is sent until the item is complete and has both a script root and a published map.
 */
#include "assignments/OutputAssignment.h"

#include "assignments/ScriptRoot.h"

#include "statetree/Property.h"
#include "statetree/QObjProperty.h"
#include "statetree/StateMap.h"

#include <QDebug>
#include <QQmlPropertyMap>
#include <QRegularExpression>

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
    trySend();
}

QObject* OutputAssignment::propertyData() const
{
    return m_propertyData;
}

void OutputAssignment::stopObserving()
{
    for (auto& entry : m_observed)
        entry.second->removeObserver(forwarder());
    m_observed.clear();
}

void OutputAssignment::setQProperties(const QVariant& propertyMap)
{
    stopObserving();
    m_properties = propertyMap;
    auto* data = new QQmlPropertyMap(this);
    static const QRegularExpression identifier(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    const QVariantMap map = propertyMap.toMap();
    vey::refptr<StateMap> stateMap = m_scriptRoot ? m_scriptRoot->stateMap() : nullptr;
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        // Names become property names of the published object; anything else could not be
        // bound to from the script.
        if (!identifier.match(it.key()).hasMatch()) {
            qWarning() << "OutputAssignment: skipping property name that is not an identifier:" << it.key();
            continue;
        }
        const QString path = it.value().toString();
        // An entry without an absolute path is left out, and without a script root there is no
        // state map, so the published map stays empty.
        if (!path.startsWith(QLatin1Char('/')) || !stateMap)
            continue;
        vey::refptr<Property> property = stateMap->findProperty(path);
        property->addObserver(forwarder());
        m_observed.emplace(it.key(), property);
        data->insert(it.key(), QVariant::fromValue<QObject*>(new QObjProperty(property, data)));
    }
    // The property wrappers are children of their map and go with it. The signals come after the
    // swap, so bindings that react to them read the new map.
    delete m_propertyData;
    m_propertyData = data;
    emit qPropertiesChanged();
    emit propertyDataChanged();
    trySend();
}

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
    if (m_sending || !m_complete || !m_scriptRoot || !m_propertyData)
        return;
    // If send changes an observed property on this thread, the notification comes back here before
    // send has returned. The flag drops that inner call, which would otherwise recurse.
    m_sending = true;
    // The look-up uses the object's actual type, so a send function declared in QML is found too.
    // Without one the index is -1 and nothing is called.
    const int index = metaObject()->indexOfMethod("send()");
    if (index >= 0)
        metaObject()->method(index).invoke(this, Qt::DirectConnection);
    m_sending = false;
}

} // namespace Midi
} // namespace veyAssignments
