#pragma once

#include "core/statetree/Property.h"
#include "core/statetree/Translator.h"

#include <QPointer>
#include <QQuickItem>
#include <QString>

#include <mutex>

class QmlStateNodeItem;
class QmlStatePropertyItem;

// Tells its item when the bound property gets a new translator; value changes reach QML
// through the translator itself. Runs on whichever thread gave the property its translator.
class QmlStatePropertyPropertyObserver : public Property::Observer, public vey::refcounted
{
public:
    QmlStatePropertyPropertyObserver(const vey::refptr<Property>& property, QmlStatePropertyItem* item);

    const vey::refptr<Property>& property() const { return m_property; }
    void translatorChanged(Property* property, Translator* translator) override;
    // Waits for a callback in flight; tells nobody afterwards.
    void clearItem();

private:
    const vey::refptr<Property> m_property;
    std::recursive_mutex m_mutex;
    QmlStatePropertyItem* m_item;
};

// An invisible item that finds or creates a typed property below the node of the nearest node
// item and hands its translator to QML. It binds once, when it has a name, a type of 0 or more
// and a parent node item with a node; later changes do not move it to another property.
class QmlStatePropertyItem : public QQuickItem
{
    Q_OBJECT
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
    Q_PROPERTY(int translatorType READ translatorType WRITE setTranslatorType NOTIFY translatorTypeChanged)
    Q_PROPERTY(Translator* translator READ translator NOTIFY translatorChanged)

public:
    explicit QmlStatePropertyItem(QQuickItem* parent = nullptr);
    ~QmlStatePropertyItem() override;

    QString name() const { return m_name; }
    void setName(const QString& name);
    // The bound property's type when it has a translator, else the type asked for.
    int translatorType() const;
    void setTranslatorType(int type);
    Translator* translator() const;

    // Null until bound.
    vey::refptr<Property> property() const;
    QmlStateNodeItem* parentNodeItem() const;
    // See QmlStateNodeItem::forgetParentNodeItem.
    void forgetParentNodeItem(const QmlStateNodeItem* dying);

signals:
    void nameChanged(QString name);
    void translatorTypeChanged(int translatorType);
    void translatorChanged();

protected:
    void itemChange(ItemChange change, const ItemChangeData& value) override;

protected slots:
    void onParentNodeChanged();

private:
    void findParentNodeItem(QQuickItem* from);
    void bindProperty();

    QString m_name;
    int m_translatorType = State::NoValue;
    vey::refptr<QmlStatePropertyPropertyObserver> m_observer;
    QPointer<QmlStateNodeItem> m_parentNodeItem;
};
