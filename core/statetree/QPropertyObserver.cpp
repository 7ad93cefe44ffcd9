/*
 * Relays property callbacks to an owner until the owner is cleared. One mutex covers the owner
 * check, the call and the clearing, so a relay and clearOwner on different threads can't overlap.
 */
#include "core/statetree/QPropertyObserver.h"

void QPropertyObserver::StateChangeForwarder::translatorChanged(Property* property, Translator* translator)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (m_owner)
        m_owner->translatorChanged(property, translator);
}

void QPropertyObserver::StateChangeForwarder::stateChanged(Property* property)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (m_owner)
        m_owner->stateChanged(property);
}

void QPropertyObserver::StateChangeForwarder::clearOwner()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_owner = nullptr;
}

QPropertyObserver::QPropertyObserver() : m_forwarder(vey::makeRefcounted<StateChangeForwarder>(this)) {}

QPropertyObserver::~QPropertyObserver()
{
    // Harmless when a derived destructor has done it already: clearing twice leaves the owner
    // null.
    stopForwarding();
}

void QPropertyObserver::translatorChanged(Property*, Translator*) {}

void QPropertyObserver::stateChanged(Property*) {}

void QPropertyObserver::stopForwarding()
{
    if (m_forwarder)
        m_forwarder->clearOwner();
}
