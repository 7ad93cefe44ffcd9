/*
 * Maintains a table of redirect properties by name and a matching QQmlPropertyMap through which
 * QML sets their targets. A new name list or a new state node rebuilds both from scratch. A write
 * from QML returns through valueChanged, where the key is turned back into the name that finds the
 * redirect.
 */
#include "core/qml/QmlRedirectStateNodeItem.h"

#include "core/statetree/RedirectProperty.h"

#include <QLoggingCategory>

QmlRedirectStateNodeItem::QmlRedirectStateNodeItem(QQuickItem* parent) : QmlStateNodeItem(parent) {}

QmlRedirectStateNodeItem::~QmlRedirectStateNodeItem() = default;

void QmlRedirectStateNodeItem::setRedirectedPropertyNames(const QStringList& names)
{
    if (names == m_names)
        return;
    m_names = names;
    updateRedirectedProperties();
    emit redirectedPropertyNamesChanged(m_names);
}

vey::refptr<RedirectProperty> QmlRedirectStateNodeItem::redirectedProperty(const QString& name) const
{
    return m_redirected.value(name);
}

void QmlRedirectStateNodeItem::stateNodeUpdated()
{
    updateRedirectedProperties();
}

void QmlRedirectStateNodeItem::updateRedirectedProperties()
{
    m_redirected.clear();
    // Deleted later: QML may still be inside a handler of the old map.
    QSharedPointer<QQmlPropertyMap> map(new QQmlPropertyMap, &QObject::deleteLater);
    const vey::refptr<StateNode>& node = stateNode();
    StateMap* stateMap = this->stateMap();
    if (node && stateMap) {
        for (const QString& name : qAsConst(m_names)) {
            if (name.isEmpty())
                continue;
            const QByteArray path = node->propertyPath(name.toUtf8().toStdString());
            vey::refptr<RedirectProperty> redirect = stateMap->redirectProperty(path);
            if (!redirect) {
                qCritical().noquote() << "Redirected property is null" << QString::fromUtf8(path);
                continue;
            }
            m_redirected.insert(name, redirect);
            QString key = name;
            // "Volume" becomes the key "volume"; onRedirectPropertyPathChanged reverses this.
            key[0] = key[0].toLower();
            // Creates the key for QML to bind to. insert emits no valueChanged, so it sets no
            // target.
            map->insert(key, QString());
        }
    }
    // The old map lives on until its deferred deletion; still connected, a late write to it would
    // retarget a new redirect of the same name.
    if (m_propertyMap)
        m_propertyMap->disconnect(this);
    m_propertyMap = map;
    connect(m_propertyMap.data(), &QQmlPropertyMap::valueChanged, this,
            &QmlRedirectStateNodeItem::onRedirectPropertyPathChanged);
    emit redirectedPropertiesMapChanged(m_propertyMap.data());
}

void QmlRedirectStateNodeItem::onRedirectPropertyPathChanged(const QString& key, const QVariant& value)
{
    if (key.isEmpty())
        return;
    QString name = key;
    name[0] = name[0].toUpper();
    const auto found = m_redirected.constFind(name);
    if (found == m_redirected.constEnd())
        return;
    found.value()->setTarget(value.toString().toUtf8());
}
