#pragma once

#include "core/statetree/Property.h"
#include "core/statetree/StateMap.h"

#include <QHash>
#include <QQuickItem>
#include <QStringList>

#include <mutex>

class QmlPropertyObserver;

// Registered on every observed property; emits its item's propertyStateChanged from the
// notifying thread while the item exists and is enabled.
class QmlPropertyObserverInternal : public Property::Observer, public vey::refcounted
{
public:
    explicit QmlPropertyObserverInternal(QmlPropertyObserver* item) : m_item(item) {}

    void stateChanged(Property* property) override;
    void clearItem();

private:
    std::recursive_mutex m_mutex;
    QmlPropertyObserver* m_item;
};

// Reports value changes of a list of state paths as a signal. Only a write of paths changes
// what is observed: paths written while no map is set wait for the next write of paths.
class QmlPropertyObserver : public QQuickItem
{
    Q_OBJECT
    Q_PROPERTY(QStringList paths READ paths WRITE setPaths NOTIFY pathsChanged)
    Q_PROPERTY(StateMap* stateMap READ stateMap WRITE setStateMap NOTIFY stateMapChanged)

public:
    explicit QmlPropertyObserver(QQuickItem* parent = nullptr);
    ~QmlPropertyObserver() override;

    QStringList paths() const { return m_paths; }
    void setPaths(const QStringList& paths);
    StateMap* stateMap() const { return m_stateMap.get(); }
    void setStateMap(StateMap* stateMap);

signals:
    void pathsChanged();
    void stateMapChanged();
    void propertyStateChanged(QString path);

private:
    QStringList m_paths;
    vey::refptr<StateMap> m_stateMap;
    // What is actually registered, by path: paths written without a map are not.
    QHash<QString, vey::refptr<Property>> m_observed;
    vey::refptr<QmlPropertyObserverInternal> m_observer;
};
