#include "core/qml/QmlPropertyObserver.h"

void QmlPropertyObserverInternal::stateChanged(Property* property)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (m_item && m_item->isEnabled())
        emit m_item->propertyStateChanged(QString::fromUtf8(property->pathUtf8()));
}

void QmlPropertyObserverInternal::clearItem()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_item = nullptr;
}

QmlPropertyObserver::QmlPropertyObserver(QQuickItem* parent)
    : QQuickItem(parent), m_observer(vey::makeRefcounted<QmlPropertyObserverInternal>(this))
{
}

QmlPropertyObserver::~QmlPropertyObserver()
{
    // The properties hold the observer weakly and drop it on their own.
    m_observer->clearItem();
    m_observer.reset();
    m_observed.clear();
    m_stateMap.reset();
}

void QmlPropertyObserver::setStateMap(StateMap* stateMap)
{
    if (m_stateMap.get() == stateMap)
        return;
    m_stateMap = stateMap;
    emit stateMapChanged();
}

void QmlPropertyObserver::setPaths(const QStringList& paths)
{
    if (paths == m_paths)
        return;
    QStringList reduced;
    for (const QString& path : paths) {
        if (!reduced.contains(path, Qt::CaseInsensitive))
            reduced.append(path);
    }
    if (m_stateMap) {
        // Compared exactly: the map's paths are case-sensitive, so "/a" replacing "/A" is another
        // property. A path kept from a write without a map, or through another map, is
        // registered now.
        QHash<QString, vey::refptr<Property>> observed;
        for (const QString& path : qAsConst(reduced)) {
            const auto found = m_observed.find(path);
            if (found != m_observed.end() && found.value()->stateMap() == m_stateMap) {
                observed.insert(path, found.value());
                m_observed.erase(found);
                continue;
            }
            vey::refptr<Property> property = m_stateMap->findProperty(path.toUtf8());
            property->addObserver(m_observer.get());
            observed.insert(path, property);
        }
        for (const vey::refptr<Property>& property : qAsConst(m_observed))
            property->removeObserver(m_observer.get());
        m_observed.swap(observed);
    }
    m_paths = reduced;
    emit pathsChanged();
}
