#pragma once

// A control's placement record: per axis a position, a size, a minimum and a
// maximum, each measured from the parent, its client part, the control itself
// or a named sibling; plus the visible, enabled, clipping, Z order and tab
// stop switches that live in the same record.

#include "QFFramework/ObjectBase/RefCountedObject.h"
#include "QFFramework/Utilities/Storage/StringT.h"

#include <cstdint>

namespace QF {

enum ReferenceKind : int32_t
{
    kRefParent = 0,
    kRefClient = 1,
    kRefPositionControl = 2, // positions
    kRefSelf = 2,            // sizes
    kRefSizeControl = 3,     // sizes
};

enum TextOverflow : int32_t
{
    kTextClip = 0,
    kTextExpand = 1,
    kTextWrap = 2
};

struct PlacementReference
{
    int32_t mKind = kRefClient;
    String mControlName;
    float mRel = 0;
    double mAbs = 0;
};

struct AxisPlacement
{
    float mAnchor = 0;
    PlacementReference mPosition;
};

struct SizeLimit
{
    bool mToControl = false;
    String mControlName;
    float mRel = 0;
    double mAbs = 0;
};

// Records differ when any member differs; the name counts only when the kind
// names a control.
bool SamePosition(const AxisPlacement& a, bool dockedA, const AxisPlacement& b, bool dockedB);
bool SameSize(const PlacementReference& a, const PlacementReference& b);
bool SameLimit(const SizeLimit& a, const SizeLimit& b);

class LLayoutDescriptor : public virtual LRefCountedObject
{
public:
    LLayoutDescriptor();
    ~LLayoutDescriptor() override;
    RCPtr<LLayoutDescriptor> Clone() const;
    // With keepAbsolute the absolute values, the visible and enabled flags and
    // the text properties stay as they are.
    void CopyPlacement(const LLayoutDescriptor& other, bool keepAbsolute);
    // 0 when a position or size reference was renamed, else 1.
    QFRESULT UpdateControlReferences(const String& oldName, const String& newName);

    // Axis 0 X, 1 Y; any other axis asserts and gives QF_E_INVALIDARG.
    QFRESULT GetAxis(int axis, AxisPlacement& position, bool& docked, PlacementReference& size) const;
    QFRESULT SetAxis(int axis, const AxisPlacement& position, bool docked, const PlacementReference& size);
    QFRESULT GetLimits(int axis, SizeLimit& minimum, SizeLimit& maximum) const;
    QFRESULT SetLimits(int axis, const SizeLimit& minimum, const SizeLimit& maximum);

    bool mClipToParent = true;
    int32_t mZOrder = 0;
    int32_t mTabStop = 0;
    bool mIsVisible = true;
    bool mIsEnabled = true;
    bool mXIsDocked = false;
    bool mYIsDocked = false;
    AxisPlacement mXPlacement;
    AxisPlacement mYPlacement;
    PlacementReference mXSize;
    PlacementReference mYSize;
    SizeLimit mXMinSize;
    SizeLimit mYMinSize;
    SizeLimit mXMaxSize;
    SizeLimit mYMaxSize;
    String mTextDecoration;
    int32_t mTextOverflowX = kTextClip;
    int32_t mTextOverflowY = kTextClip;
    int32_t mLayoutOrder = 0;

    bool IsDocked(int axis) const { return axis == 0 ? mXIsDocked : mYIsDocked; }
    const AxisPlacement& Placement(int axis) const { return axis == 0 ? mXPlacement : mYPlacement; }
    const PlacementReference& Size(int axis) const { return axis == 0 ? mXSize : mYSize; }
    const SizeLimit& MinSize(int axis) const { return axis == 0 ? mXMinSize : mYMinSize; }
    const SizeLimit& MaxSize(int axis) const { return axis == 0 ? mXMaxSize : mYMaxSize; }
};

} // namespace QF
