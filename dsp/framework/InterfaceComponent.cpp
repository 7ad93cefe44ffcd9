/*
 * Answers interface queries by comparing the asked id with the single id stored in the component,
 * and keeps an owner pointer that it never deletes.
 */
#include "dsp/framework/InterfaceComponent.h"

namespace vey {

// The id starts as 0, so a component whose id was never set answers to 0.
IObject* CInterfaceComponent::queryInterface(const int& id)
{
    return id == m_interfaceId ? this : nullptr;
}

IObject* CInterfaceComponent::queryOwnerInterface(const int&)
{
    return nullptr;
}

IObject* CInterfaceComponent::queryChildInterface(const int&)
{
    return nullptr;
}

IObject* CInterfaceComponent::queryDelegateInterface(const int&)
{
    return nullptr;
}

void CInterfaceComponent::setOwner(CInterfaceComponent* owner)
{
    m_owner = owner;
}

bool CInterfaceComponent::isSelfOwned() const
{
    return m_owner == nullptr || m_owner == this;
}

int CInterfaceComponent::interfaceId() const
{
    return m_interfaceId;
}

void CInterfaceComponent::setInterfaceId(int id)
{
    m_interfaceId = id;
}

} // namespace vey
