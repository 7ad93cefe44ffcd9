#pragma once

#include "core/statetree/Property.h"
#include "core/statetree/QObjProperty.h"

#include <QMetaMethod>
#include <QPointer>
#include <QQuickItem>

#include <atomic>
#include <mutex>

class QmlPropertyFilter;

// The filter behind a QmlPropertyFilter item. A request that arrives after the item is gone
// passes.
class TheFilter : public Property::Filter
{
public:
    explicit TheFilter(QmlPropertyFilter* item) : m_item(item) {}

    bool accept(int mode, const State& value) override;
    // Waits for a request in flight; lets everything pass afterwards.
    void clearItem();

private:
    std::recursive_mutex m_mutex;
    QmlPropertyFilter* m_item;
};

// Turns a refused store or command request of one property into a question to the user
// (userInputRequired) and re-applies the held request on acceptChange. Requests come from any
// thread; the skin's optional isActive() decides on the item's own thread, active elsewhere.
class QmlPropertyFilter : public QQuickItem
{
    Q_OBJECT
    Q_PROPERTY(
        QObjProperty* filterProperty READ filterProperty WRITE setFilterProperty NOTIFY filterPropertyChanged)
    Q_PROPERTY(bool active READ active WRITE setActive NOTIFY activeChanged)
    // Where set (non-zero), only a command of this kind (its type tag) that would change the
    // value is held: a press; its release, stores and other commands (the engine's own
    // writes, a button made editable) pass.
    Q_PROPERTY(int heldCommand READ heldCommand WRITE setHeldCommand NOTIFY heldCommandChanged)

public:
    explicit QmlPropertyFilter(QQuickItem* parent = nullptr);
    ~QmlPropertyFilter() override;

    QObjProperty* filterProperty() const { return m_filterProperty.data(); }
    void setFilterProperty(QObjProperty* property);
    bool active() const { return m_active.load(); }
    void setActive(bool active);
    int heldCommand() const { return m_heldCommand.load(); }
    void setHeldCommand(int command);

    // The request being held: its kind (0 when none) and value.
    int pendingKind() const;
    State pendingValue() const;

signals:
    void filterPropertyChanged();
    void activeChanged();
    void heldCommandChanged();
    void userInputRequired();
    void changeAccepted();

public slots:
    void acceptChange();

private:
    friend class TheFilter;

    bool decide(int mode, const State& value);
    bool isActiveNow();
    bool commandChangesValue(const State& command) const;

    QPointer<QObjProperty> m_filterProperty;
    std::atomic<bool> m_active{false};
    std::atomic<int> m_heldCommand{0};
    QMetaMethod m_isActiveMethod;
    bool m_isActiveLookedUp = false;
    vey::refptr<TheFilter> m_filter;
    // The property the filter is attached to; kept alive while it holds the filter.
    vey::refptr<Property> m_attachedTo;
    // Guards the held and accepted requests and the method lookup.
    mutable std::mutex m_requestMutex;
    int m_pendingKind = 0;
    State m_pendingValue;
    int m_acceptedKind = 0;
    State m_acceptedValue;
    // The thread that re-applies an accepted request, for the length of that call.
    std::atomic<Qt::HANDLE> m_reapplyingThread{nullptr};
};
