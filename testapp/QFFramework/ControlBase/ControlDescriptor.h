#pragma once

// One skin element: the class key, the name, the placement, the create
// parameters and the child elements of a control.

#include "ControlBase/LayoutDescriptor.h"
#include "ControlBase/StringTable.h"

#include <functional>
#include <vector>

namespace QF {

class LControl;
class LControlDescriptor;
using ControlCreateFunction = std::function<RCPtr<LControl>(const RCPtr<LControl>& parent,
                                                            const RCPtr<LControlDescriptor>& descriptor)>;

class LControlDescriptor : public virtual LRefCountedObject
{
public:
    static RCPtr<LControlDescriptor> Create(const String& classKey, const String& name,
                                            const RCPtr<LControlDescriptor>& parent = nullptr)
    {
        auto* d = new LControlDescriptor;
        d->mClassName = classKey;
        d->mName = name;
        d->mParent = parent.Get();
        d->mLayoutRCPtr = new LLayoutDescriptor;
        if (parent)
            parent->mChildren.emplace_back(d);
        return RCPtr<LControlDescriptor>(d);
    }

    String mClassName;
    String mName;
    LControlDescriptor* mParent = nullptr;
    std::vector<RCPtr<LControlDescriptor>> mChildren;
    RCPtr<LLayoutDescriptor> mLayoutRCPtr;
    RCPtr<LStringTable> mCreateParamsRCPtr;
    ControlCreateFunction mCreateFunction;
};

} // namespace QF
