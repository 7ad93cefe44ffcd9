#pragma once

// A bar between two panes that the user drags to move their boundary. The
// skin places it relative to an anchor control; dragging resizes the anchor
// and the layout moves the splitter and the panes after it. The drag stays
// inside what the anchor's and the dependent panes' size limits allow.

#include "QFFramework/ControlBase/Control.h"

namespace QF {

class LSplitterBase : public LControl
{
public:
    // Orientation 0: a horizontal bar dragged up and down; 1: vertical, left and right.
    LSplitterBase(const RCPtr<LControl>& parent, const String& name, int32_t orientation);

    void OnConditionsChanged(const RCPtr<LConditionsParam>& p) override;
    void OnDragStart() override;
    void AdjustDragArea(RectT<double>& area) override;
    void OnDragged(const RCPtr<LPointWithModifiersParam>& p) override;
    void OnDragEnd() override;
    // After the layout: a splitter pushed outside its range (a parent resize)
    // resizes its anchor so that the next layout brings it back inside.
    QFRESULT OnParentResized() override;

    int32_t GetOrientation() const { return mOrientation; }
    int32_t GetDragAxis() const { return mOrientation == 0 ? 1 : 0; }
    double GetMinPosition() const { return mMinPosition; }
    double GetMaxPosition() const { return mMaxPosition; }
    const RCPtr<LControl>& GetAnchor() const { return mAnchorRCPtr; }

    static constexpr double kUnlimited = 4503599627370496.0; // 2^52

private:
    // layoutPass: only the panes the layout is limiting count, with their unlimited size.
    void ComputeRange(double position, bool layoutPass);
    void RestorePlacement();

    int32_t mOrientation;
    double mMinPosition = 0;
    double mMaxPosition = kUnlimited;
    double mSavedPlacementValue = 0;
    float mSavedPlacementFactor = 0;
    RCPtr<LControl> mAnchorRCPtr;
    double mAnchorStartSize = 0;
    double mStartPosition = 0; // on the drag axis, when the drag began
    bool mDragging = false;
    bool mShowsSizeCursor = false;
    String mPreviousCursorName;
};

class LSplitterH : public LSplitterBase
{
public:
    LSplitterH(const RCPtr<LControl>& parent, const String& name) : LSplitterBase(parent, name, 0) {}
};

class LSplitterV : public LSplitterBase
{
public:
    LSplitterV(const RCPtr<LControl>& parent, const String& name) : LSplitterBase(parent, name, 1) {}
};

} // namespace QF
