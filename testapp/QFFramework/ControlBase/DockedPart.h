#pragma once

// Where a visual part sits in a look: the edges it is anchored to, the
// offsets from them and optional replacements of the part's own size.

#include "QFFramework/ControlBase/VisualPartDescriptor.h"

namespace QF {

struct DockInfo
{
    enum : int32_t
    {
        AnchorLeft = 1,
        AnchorTop = 2,
        AnchorRight = 4,
        AnchorBottom = 8
    };
    int32_t mAnchors = 0;
    int32_t mOffsetLeft = 0;
    int32_t mOffsetTop = 0;
    int32_t mOffsetRight = 0;
    int32_t mOffsetBottom = 0;
    bool mHasWidth = false;
    int32_t mWidth = 0;
    bool mHasHeight = false;
    int32_t mHeight = 0;
};

class LDockedPart : public virtual LRefCountedObject
{
public:
    LDockedPart(const RCPtr<LVisualPartDescriptor>& part, const DockInfo& dock);
    static RCPtr<LDockedPart> Create(const RCPtr<LVisualPartDescriptor>& part, const DockInfo& dock)
    {
        return RCPtr<LDockedPart>(new LDockedPart(part, dock));
    }

    RCPtr<LVisualPart> GetVisualPart() const
    {
        return mPartDescriptorRCPtr ? mPartDescriptorRCPtr->GetVisualPart() : RCPtr<LVisualPart>();
    }
    int32_t GetWidth() const;
    int32_t GetHeight() const;

    RCPtr<LVisualPartDescriptor> mPartDescriptorRCPtr;
    DockInfo mDockInfo;
};

} // namespace QF
