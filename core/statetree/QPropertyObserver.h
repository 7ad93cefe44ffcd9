#pragma once

#include "core/refcount/Refcounted.h"
#include "core/statetree/Property.h"

#include <mutex>

class Translator;

// Lets a Qt class observe properties without being reference-counted itself: a small counted
// forwarder registers with the property and relays its callbacks to the owner while the owner
// lives. Callbacks arrive on the storing thread.
class QPropertyObserver
{
public:
    class StateChangeForwarder : public Property::Observer, public vey::refcounted
    {
    public:
        explicit StateChangeForwarder(QPropertyObserver* owner) : m_owner(owner) {}

        void translatorChanged(Property* property, Translator* translator) override;
        void stateChanged(Property* property) override;
        // Waits for a callback in flight on another thread; relays nothing afterwards.
        void clearOwner();

    private:
        // Held across a callback, so the owner cannot be destroyed under it; recursive because
        // a callback may end up storing into an observed property again.
        std::recursive_mutex m_mutex;
        QPropertyObserver* m_owner;
    };

    QPropertyObserver();
    virtual ~QPropertyObserver();
    QPropertyObserver(const QPropertyObserver&) = delete;
    QPropertyObserver& operator=(const QPropertyObserver&) = delete;

    virtual void translatorChanged(Property* property, Translator* translator);
    virtual void stateChanged(Property* property);

    // What to register with Property::addObserver.
    Property::Observer* forwarder() const { return m_forwarder.get(); }

protected:
    // Derived destructors call this first, so that no callback runs into a half-destroyed
    // object.
    void stopForwarding();

private:
    vey::refptr<StateChangeForwarder> m_forwarder;
};
