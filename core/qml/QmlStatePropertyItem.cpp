/*
 * Binds a QML item to one typed property of the state tree and hands that property's translator to
 * QML. A change of name, type, visual parent or parent node ends in bindProperty, which gives up
 * quietly until all it needs is there, so QML may set these in whatever order it likes. Once
 * m_observer is set, it marks the item as bound and holds the counted reference through which the
 * getters reach the property. The observer points back at the item with a raw pointer, which the
 * item's destructor must clear.
 */
#include "core/qml/QmlStatePropertyItem.h"

#include "core/qml/QmlStateNodeItem.h"
#include "core/statetree/StateMap.h"
#include "core/statetree/StateNode.h"
#include "core/statetree/TranslatorFactory.h"

#include <QQmlEngine>

#include <stdexcept>

QmlStatePropertyPropertyObserver::QmlStatePropertyPropertyObserver(const vey::refptr<Property>& property,
                                                                   QmlStatePropertyItem* item)
    : m_property(property), m_item(item)
{
}

void QmlStatePropertyPropertyObserver::translatorChanged(Property*, Translator*)
{
    // Held during the emit, so a destructor on another thread waits in clearItem until the item is
    // no longer in use. The mutex is recursive because a directly connected slot may set off
    // another translator change, or delete the item, on this same thread.
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (m_item)
        emit m_item->translatorChanged();
}

void QmlStatePropertyPropertyObserver::clearItem()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_item = nullptr;
}

QmlStatePropertyItem::QmlStatePropertyItem(QQuickItem* parent) : QQuickItem(parent) {}

QmlStatePropertyItem::~QmlStatePropertyItem()
{
    // Dropping the reference is not enough: someone else may still hold the observer, and its last
    // release only queues it for the collector, so it can outlive this item.
    if (m_observer)
        m_observer->clearItem();
    // The property holds the observer only weakly.
    m_observer.reset();
}

void QmlStatePropertyItem::setName(const QString& name)
{
    if (name == m_name)
        return;
    m_name = name;
    bindProperty();
    emit nameChanged(m_name);
}

int QmlStatePropertyItem::translatorType() const
{
    if (m_observer) {
        if (vey::refptr<Translator> translator = m_observer->property()->translator())
            return translator->valueType();
    }
    return m_translatorType;
}

void QmlStatePropertyItem::setTranslatorType(int type)
{
    // Compares with the type asked for, not with what translatorType() returns, which may come
    // from the bound translator.
    if (type == m_translatorType)
        return;
    m_translatorType = type;
    bindProperty();
    emit translatorTypeChanged(m_translatorType);
}

Translator* QmlStatePropertyItem::translator() const
{
    if (!m_observer)
        return nullptr;
    vey::refptr<Translator> translator = m_observer->property()->translator();
    if (!translator)
        return nullptr;
    // The translator belongs to counted references, so the QML engine's garbage collector must not
    // delete it.
    QQmlEngine::setObjectOwnership(translator.get(), QQmlEngine::CppOwnership);
    // The property keeps it alive.
    return translator.get();
}

vey::refptr<Property> QmlStatePropertyItem::property() const
{
    return m_observer ? m_observer->property() : vey::refptr<Property>();
}

QmlStateNodeItem* QmlStatePropertyItem::parentNodeItem() const
{
    return m_parentNodeItem.data();
}

void QmlStatePropertyItem::forgetParentNodeItem(const QmlStateNodeItem* dying)
{
    if (m_parentNodeItem.data() == dying)
        m_parentNodeItem.clear();
}

void QmlStatePropertyItem::findParentNodeItem(QQuickItem* from)
{
    QmlStateNodeItem* found = findStateNodeItem(from);
    QmlStateNodeItem* previous = m_parentNodeItem.data();
    m_parentNodeItem = found;
    if (!found) {
        // Without a window the item may simply not be attached to the scene yet, so a missing node
        // item is reported only inside one.
        if (window())
            qCritical() << "QmlStatePropertyItem not instantiated within QmlStateNodeItem";
        return;
    }
    // Connections to earlier node items are not removed. After a move from A to B and back to A,
    // the one to A still exists, and UniqueConnection prevents a second.
    if (found != previous)
        connect(found, &QmlStateNodeItem::stateNodeChanged, this, &QmlStatePropertyItem::onParentNodeChanged,
                Qt::UniqueConnection);
}

void QmlStatePropertyItem::itemChange(ItemChange change, const ItemChangeData& value)
{
    QQuickItem::itemChange(change, value);
    if (change != ItemParentHasChanged)
        return;
    findParentNodeItem(value.item);
    bindProperty();
}

void QmlStatePropertyItem::onParentNodeChanged()
{
    // Searches again rather than relying on the stored pointer, because the signal may come from a
    // node item this one has since left.
    findParentNodeItem(parentItem());
    bindProperty();
}

void QmlStatePropertyItem::bindProperty()
{
    QmlStateNodeItem* nodeItem = m_parentNodeItem.data();
    // A bound item stops here, which makes repeated calls from the setters and slots harmless.
    if (!nodeItem || m_observer || m_translatorType < 0)
        return;
    const vey::refptr<StateNode> node = nodeItem->stateNode();
    if (!node)
        return;
    const QByteArray path = node->propertyPath(m_name.toUtf8().toStdString());
    const vey::refptr<StateMap> map = node->stateMap();
    if (!map)
        return;
    try {
        vey::refptr<Property> property = map->findProperty(path);
        // Stored before it registers: the registration may call back at once.
        m_observer = vey::makeRefcounted<QmlStatePropertyPropertyObserver>(property, this);
        property->addObserver(m_observer.get());
        const int32_t type = property->type();
        // The property already exists with the wanted type, so its current value is kept and no
        // default is written.
        if (type == m_translatorType) {
            emit translatorChanged();
            return;
        }
        const QString pathText = QString::fromUtf8(path);
        // Caught below like the other logic errors here, so a clash of types in a skin gives a
        // warning instead of an exception passing through Qt.
        if (type != State::NoValue)
            throw std::logic_error(
                QStringLiteral("The path %1 could not be created because it already exists")
                    .arg(pathText)
                    .toStdString());
        vey::refptr<TranslatorFactory> factory = map->translatorFactory();
        const State value = factory ? factory->defaultValue(m_translatorType) : State();
        if (value.type == State::NoValue)
            throw std::logic_error(QStringLiteral("Couldn't create state of type %1 for path %2")
                                       .arg(m_translatorType)
                                       .arg(pathText)
                                       .toStdString());
        // A property of type NoValue gets its type from this first value.
        property->set(value, true);
        emit translatorChanged();
    } catch (const std::logic_error& error) {
        qWarning().noquote() << QString::fromStdString(error.what());
    }
}
