#pragma once

// One skin element: the class key, the name, the placement, the create
// parameters and the child elements of a control.

#include "ControlBase/LayoutDescriptor.h"
#include "ControlBase/StringTable.h"
#include "Utilities/Graphics/Geometry.h"

#include <functional>
#include <vector>

namespace QF {

class LControl;
class LControlDescriptor;
using ControlCreateFunction = std::function<RCPtr<LControl>(const RCPtr<LControl>& parent,
                                                            const RCPtr<LControlDescriptor>& descriptor)>;

// Least form of a look's description: the fill and the client part's insets.
class LLookDescriptor : public virtual LRefCountedObject
{
public:
    LLookDescriptor(uint32_t fill = 0, const RectT<int>& insets = {}) : mFill(fill), mInsets(insets) {}
    uint32_t mFill;
    RectT<int> mInsets;
};

// The looks of a control (entries may be null) and its font.
struct LookSet
{
    std::vector<RCPtr<LLookDescriptor>> mLooks;
    bool mFontInheritsFromParent = false;
    bool mFontSizeIsRelative = false;
    String mFontName;
    float mFontSize = 0;
    int32_t mFontStyle = -1;
};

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
    LookSet mLookSet;
    ControlCreateFunction mCreateFunction;
};

} // namespace QF
