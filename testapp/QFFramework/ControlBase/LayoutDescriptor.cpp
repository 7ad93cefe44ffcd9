/*
 * Compares, copies and edits the placement records that position a control on each axis. The Same
 * functions decide whether two records differ, while the get and set methods move one axis at a
 * time between a record and its caller. Cloning uses the same member-by-member copy that can also
 * transfer a placement while keeping chosen values of the target. Named siblings are carried as
 * references and not looked up here.
 */
#include "QFFramework/ControlBase/LayoutDescriptor.h"

#include "QFFramework/ObjectBase/Assert.h"

namespace QF {

namespace {
constexpr const char* kFile = "ControlBase/ControlDescriptor.h";
}

bool SamePosition(const AxisPlacement& a, bool dockedA, const AxisPlacement& b, bool dockedB)
{
    // The name is compared only for kRefPositionControl, so a leftover name under a parent or
    // client reference doesn't make two positions differ. Numbers are compared exactly, without a
    // tolerance.
    return a.mAnchor == b.mAnchor && dockedA == dockedB && a.mPosition.mKind == b.mPosition.mKind &&
           a.mPosition.mRel == b.mPosition.mRel && a.mPosition.mAbs == b.mPosition.mAbs &&
           (a.mPosition.mKind != kRefPositionControl || a.mPosition.mControlName == b.mPosition.mControlName);
}

bool SameSize(const PlacementReference& a, const PlacementReference& b)
{
    // Sizes name a control under kind 3, not 2 as positions do, because 2 means kRefSelf for a
    // size. The two name tests can't be swapped.
    return a.mKind == b.mKind && a.mRel == b.mRel && a.mAbs == b.mAbs &&
           (a.mKind != kRefSizeControl || a.mControlName == b.mControlName);
}

bool SameLimit(const SizeLimit& a, const SizeLimit& b)
{
    return a.mToControl == b.mToControl && a.mRel == b.mRel && a.mAbs == b.mAbs &&
           (!a.mToControl || a.mControlName == b.mControlName);
}

LLayoutDescriptor::LLayoutDescriptor()
{
    mXSize.mKind = kRefSelf;
    mXSize.mAbs = 16.0;
    mYSize.mKind = kRefSelf;
    mYSize.mAbs = 40.0;
}

LLayoutDescriptor::~LLayoutDescriptor() = default;

RCPtr<LLayoutDescriptor> LLayoutDescriptor::Clone() const
{
    auto* copy = new LLayoutDescriptor;
    // Clone has no member list of its own, so a member added to the class must also be added to
    // CopyPlacement or clones lose it.
    copy->CopyPlacement(*this, false);
    return RCPtr<LLayoutDescriptor>(copy);
}

void LLayoutDescriptor::CopyPlacement(const LLayoutDescriptor& o, bool keepAbsolute)
{
    // Taken before the assignments because they replace whole references, mAbs included. With
    // keepAbsolute, a size of abs 120 that receives kind parent, rel 0.5, abs 10 ends as parent,
    // 0.5, 120.
    const LLayoutDescriptor kept = *this;
    mClipToParent = o.mClipToParent;
    mZOrder = o.mZOrder;
    mTabStop = o.mTabStop;
    mIsVisible = o.mIsVisible;
    mIsEnabled = o.mIsEnabled;
    mXIsDocked = o.mXIsDocked;
    mYIsDocked = o.mYIsDocked;
    mXPlacement = o.mXPlacement;
    mYPlacement = o.mYPlacement;
    mXSize = o.mXSize;
    mYSize = o.mYSize;
    mXMinSize = o.mXMinSize;
    mYMinSize = o.mYMinSize;
    mXMaxSize = o.mXMaxSize;
    mYMaxSize = o.mYMaxSize;
    mTextDecoration = o.mTextDecoration;
    mTextOverflowX = o.mTextOverflowX;
    mTextOverflowY = o.mTextOverflowY;
    mLayoutOrder = o.mLayoutOrder;
    if (keepAbsolute) {
        mXPlacement.mPosition.mAbs = kept.mXPlacement.mPosition.mAbs;
        mYPlacement.mPosition.mAbs = kept.mYPlacement.mPosition.mAbs;
        mXSize.mAbs = kept.mXSize.mAbs;
        mYSize.mAbs = kept.mYSize.mAbs;
        mXMinSize.mAbs = kept.mXMinSize.mAbs;
        mYMinSize.mAbs = kept.mYMinSize.mAbs;
        mXMaxSize.mAbs = kept.mXMaxSize.mAbs;
        mYMaxSize.mAbs = kept.mYMaxSize.mAbs;
        mIsVisible = kept.mIsVisible;
        mIsEnabled = kept.mIsEnabled;
        mTextDecoration = kept.mTextDecoration;
        mTextOverflowX = kept.mTextOverflowX;
        mTextOverflowY = kept.mTextOverflowY;
    }
}

QFRESULT LLayoutDescriptor::UpdateControlReferences(const String& oldName, const String& newName)
{
    bool changed = false;
    // The kind isn't consulted: a matching name is rewritten, and counts as a change, even where
    // the kind makes no use of it.
    for (String* name : {&mXPlacement.mPosition.mControlName, &mYPlacement.mPosition.mControlName,
                         &mXSize.mControlName, &mYSize.mControlName})
        if (*name == oldName) {
            *name = newName;
            changed = true;
        }
    return changed ? 0 : 1;
}

QFRESULT LLayoutDescriptor::GetAxis(int axis, AxisPlacement& position, bool& docked,
                                    PlacementReference& size) const
{
    // The accessors below take any axis other than 0 as Y, so this check stops axis 2 from
    // returning Y's values. The outputs stay untouched on failure.
    if (axis != 0 && axis != 1) {
        AssertionFailure(kFile, 217);
        return QF_E_INVALIDARG;
    }
    position = Placement(axis);
    docked = IsDocked(axis);
    size = Size(axis);
    return 0;
}

QFRESULT LLayoutDescriptor::SetAxis(int axis, const AxisPlacement& position, bool docked,
                                    const PlacementReference& size)
{
    if (axis != 0 && axis != 1) {
        AssertionFailure(kFile, 255);
        return QF_E_INVALIDARG;
    }
    (axis == 0 ? mXPlacement : mYPlacement) = position;
    (axis == 0 ? mXIsDocked : mYIsDocked) = docked;
    (axis == 0 ? mXSize : mYSize) = size;
    return 0;
}

QFRESULT LLayoutDescriptor::GetLimits(int axis, SizeLimit& minimum, SizeLimit& maximum) const
{
    if (axis != 0 && axis != 1) {
        AssertionFailure(kFile, 289);
        return QF_E_INVALIDARG;
    }
    minimum = MinSize(axis);
    maximum = MaxSize(axis);
    return 0;
}

QFRESULT LLayoutDescriptor::SetLimits(int axis, const SizeLimit& minimum, const SizeLimit& maximum)
{
    if (axis != 0 && axis != 1) {
        AssertionFailure(kFile, 323);
        return QF_E_INVALIDARG;
    }
    (axis == 0 ? mXMinSize : mYMinSize) = minimum;
    (axis == 0 ? mXMaxSize : mYMaxSize) = maximum;
    return 0;
}

} // namespace QF
