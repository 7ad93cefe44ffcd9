#pragma once

// The scrolling container: content larger than the control, shown through
// a client rectangle and moved by the scroll offset. Up to three skin
// children by name: the bars "hBar" and "vBar" and the "corner" between
// them. A bar is shown only while the content does not fit; bar values and
// the offset follow each other both ways without feeding back.

#include "QFFramework/ControlBase/Control.h"
#include "QFFramework/Controls/ScrollBar.h"
#include "QFFramework/Notification/NotificationHandler.h"

namespace QF {

class LScrollView : public LControl
{
public:
    LScrollView(const RCPtr<LControl>& parent, const String& name);
    ~LScrollView() override;

    QFRESULT Initialize() override;
    // Re-skinning a made view reads the bar sizes again and lays out anew.
    QFRESULT ApplyDescriptor(const RCPtr<LControlDescriptor>& descriptor) override;
    void OnChildRemoved(const RCPtr<LControl>& child, int32_t index) override;
    void OnConditionsChanged(const RCPtr<LConditionsParam>& p) override;
    void OnBeforeRectangleChange() override;
    void OnRectangleChanged() override;
    void OnChildRectangleChanged(const RCPtr<LControl>& child) override;
    void OnScrollOffsetChanged(const PointT<double>& oldOffset, const PointT<double>& newOffset) override;
    PointT<double> SetScrollOffset(const PointT<double>& offset) override;
    RectT<double> GetClientRect() override;
    // A maximum that refers to another control asks for the children's extent.
    PointT<double> GetMaxSize() override;
    // Around the scroll position, at least the minimum offscreen size, cut to the children.
    RectT<double> MeasureOffscreenRect() override;
    QFRESULT HandleVerticalWheel(const RCPtr<LMouseWheelParam>& p) override;
    QFRESULT HandleHorizontalWheel(const RCPtr<LMouseWheelParam>& p) override;
    void ReceiveNotification(const RCPtr<LNotificationDistributor>& source,
                             const ConstRCPtr<LNotification>& notification) override;
    QFRESULT Unsubscribe(const RCPtr<LNotificationDistributor>& distributor, const char* name) override;

    // 0 when the extent changed ("NID_CLIENT_EXTENT_CHANGE" posted), 1 when equal.
    virtual QFRESULT SetClientExtent(double width, double height);
    const PointT<double>& GetClientExtent() const { return mClientExtent; }
    // Mode bits: 1 width, 2 height from the children (0: the owner sets the extent).
    QFRESULT SetAutoClientExtent(int32_t mode, double extraWidth, double extraHeight);
    QFRESULT UpdateAutoClientExtent();
    PointT<int> GetChildrenExtent() const;
    // Vertical bar width, horizontal bar height (0 while hidden).
    PointT<double> GetScrollbarThickness() const;
    PointT<double> GetScrollRange();
    bool IsHorizontalScrollbarVisible() const
    {
        return mHorizontalScrollbar && mHorizontalScrollbar->IsVisible(false);
    }
    bool IsVerticalScrollbarVisible() const
    {
        return mVerticalScrollbar && mVerticalScrollbar->IsVisible(false);
    }
    void ShowScrollbar(int axis, bool show);
    virtual QFRESULT UpdateScrollbars();
    QFRESULT UpdateLayout();
    // Step mode 0: bar values are pixels; 1: they count lines of lineSize pixels.
    void SetStepMode(int axis, int32_t mode, int32_t lineSize);
    // The list boxes scroll whole rows: line mode with the row height.
    void SetVerticalStep(double step);
    double GetVerticalStep() const { return mVerticalLineSize > 0 ? mVerticalLineSize : 1.0; }
    const RCPtr<LScrollbar>& GetHorizontalScrollbar() const { return mHorizontalScrollbar; }
    const RCPtr<LScrollbar>& GetVerticalScrollbar() const { return mVerticalScrollbar; }

    virtual void OnClientExtentChanged();
    virtual void OnClientRectChanged() {}
    virtual void OnScrollbarVisibilityChanged(int) {}
    // The scroll limits as the control base uses them: (0, 0, max x, max y),
    // an axis without extent unbounded.
    RectT<double> GetScrollLimits();
    // A press then drags the content horizontally (no class sets it yet).
    void SetDragScrollOnPress(bool on) { mDragScrollOnPress = on; }
    const PointT<double>& GetMinimumOffscreenSize() const { return mMinimumOffscreenSize; }
    // True when the refreshed surface is not of the size asked for.
    bool SetMinimumOffscreenSize(const PointT<double>& size);

    NotificationHandlerResultCode OnScrollbarValueChange(const RCPtr<LNotificationDistributor>& source,
                                                         const ConstRCPtr<LNotification>& n);

private:
    QFRESULT ReadScrollbarSizes();
    void SetAxisScrollOffset(int axis, double offset);
    QFRESULT Wheel(const RCPtr<LMouseWheelParam>& p, bool horizontalKind);

    RCPtr<LNotificationHandler<LScrollView>> mNotificationHandler;
    bool mInScrollLayout = false;
    bool mInScrollOffsetChange = false;
    bool mInRectChange = false;
    bool mBarValueSuspended[2] = {false, false};
    RCPtr<LScrollbar> mHorizontalScrollbar;
    RCPtr<LScrollbar> mVerticalScrollbar;
    RCPtr<LControl> mCorner;
    PointT<double> mClientExtent;
    double mVerticalScrollbarWidth = 0;
    double mHorizontalScrollbarHeight = 0;
    int32_t mHorizontalStepMode = 0, mVerticalStepMode = 0;
    int32_t mHorizontalLineSize = 0, mVerticalLineSize = 0;
    int32_t mAutoClientExtent = 0;
    PointT<int> mAutoClientExtentMargin{0, 0};
    bool mDragScrollOnPress = false;
    PointT<double> mMinimumOffscreenSize{0, 0};
};

} // namespace QF
