#pragma once

#include <core/statetree/Node.h>

namespace vey {

// Base of the plug-in side's components: an owner link and the one interface id
// the component answers to.
class CInterfaceComponent : public IObject
{
public:
    CInterfaceComponent() = default;
    ~CInterfaceComponent() override = default;

    // The component itself when id is its interface id, else null.
    virtual IObject* queryInterface(const int& id);
    // Aggregation queries of the component model; a plain component has nothing
    // behind them.
    virtual IObject* queryOwnerInterface(const int& id);
    virtual IObject* queryChildInterface(const int& id);
    virtual IObject* queryDelegateInterface(const int& id);

    virtual void setOwner(CInterfaceComponent* owner);
    virtual bool isSelfOwned() const;
    virtual int interfaceId() const;
    virtual void setInterfaceId(int id);

    CInterfaceComponent* owner() const { return m_owner; }

private:
    CInterfaceComponent* m_owner = nullptr;
    int m_interfaceId = 0;
};

} // namespace vey
