#pragma once

#include "core/qml/QmlStateNodeItem.h"

#include <QMap>
#include <QQmlPropertyMap>
#include <QSharedPointer>
#include <QStringList>
#include <QVariant>

class RedirectProperty;

// A node item that makes redirect properties below its node, one per name, whose targets QML
// sets through redirectedProperties: the key is the name with its first letter lower-cased,
// the value the target path ("" detaches). Names should start with an upper-case letter.
class QmlRedirectStateNodeItem : public QmlStateNodeItem
{
    Q_OBJECT
    Q_PROPERTY(QStringList redirectedPropertyNames READ redirectedPropertyNames WRITE
                   setRedirectedPropertyNames NOTIFY redirectedPropertyNamesChanged)
    Q_PROPERTY(
        QQmlPropertyMap* redirectedProperties READ redirectedProperties NOTIFY redirectedPropertiesMapChanged)

public:
    explicit QmlRedirectStateNodeItem(QQuickItem* parent = nullptr);
    ~QmlRedirectStateNodeItem() override;

    QStringList redirectedPropertyNames() const { return m_names; }
    void setRedirectedPropertyNames(const QStringList& names);
    QQmlPropertyMap* redirectedProperties() const { return m_propertyMap.data(); }
    // Null for a name that is not listed.
    vey::refptr<RedirectProperty> redirectedProperty(const QString& name) const;

signals:
    void redirectedPropertyNamesChanged(QStringList redirectedPropertyNames);
    void redirectedPropertiesMapChanged(QQmlPropertyMap* redirectedProperties);

protected:
    void stateNodeUpdated() override;

private slots:
    void onRedirectPropertyPathChanged(const QString& key, const QVariant& value);

private:
    void updateRedirectedProperties();

    QStringList m_names;
    QMap<QString, vey::refptr<RedirectProperty>> m_redirected;
    QSharedPointer<QQmlPropertyMap> m_propertyMap;
};
