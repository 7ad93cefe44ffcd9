#pragma once

#include "core/statetree/QPropertyObserver.h"

#include <QPointer>
#include <QQuickItem>
#include <QVariant>

#include <map>
#include <vector>

class QQmlPropertyMap;
class Translator;

namespace veyAssignments {
namespace Midi {

class ScriptRoot;

// Sends state back to the controller (LEDs, colours, displays): watches a set of state
// properties and calls its QML type's own `send()` whenever one of them changes.
class OutputAssignment : public QQuickItem, public QPropertyObserver
{
    Q_OBJECT
    Q_PROPERTY(QVariant properties READ qProperties WRITE setQProperties NOTIFY qPropertiesChanged)
    Q_PROPERTY(QObject* propertyData READ propertyData NOTIFY propertyDataChanged)
public:
    explicit OutputAssignment(QQuickItem* parent = nullptr);
    ~OutputAssignment() override;

    void setScriptRoot(ScriptRoot* root);
    QObject* propertyData() const;
    bool isSending() const { return m_sending; }

    void stateChanged(Property* property) override;

signals:
    void qPropertiesChanged();
    void propertyDataChanged();

public slots:
    QVariant qProperties() const { return m_properties; }
    // Observes the property of every path of the map (name to path) and publishes its
    // translator as `propertyData`'s member of that name; a name with an empty path names one
    // of the item's own properties, whose changes send too. Names that are not identifiers are
    // skipped with a warning; before the item has its script root the map is only stored.
    void setQProperties(const QVariant& propertyMap);
    void _send();
    void componentComplete() override;

protected:
    virtual void trySend();
    // A new parent: the script root comes from the engine's "Tessel", then the stored map is
    // applied.
    void itemChange(ItemChange change, const ItemChangeData& value) override;

private:
    void stopObserving();

    QVariant m_properties;
    std::vector<QMetaObject::Connection> m_ownConnections;
    // The translators `propertyData` publishes, kept alive while it does.
    std::vector<vey::refptr<Translator>> m_translators;
    std::map<QString, vey::refptr<Property>> m_observed;
    QPointer<ScriptRoot> m_scriptRoot;
    QQmlPropertyMap* m_propertyData = nullptr;
    bool m_complete = false;
    bool m_sending = false;
};

} // namespace Midi
} // namespace veyAssignments
