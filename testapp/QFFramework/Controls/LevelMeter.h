#pragma once

// A level shown as a bar ("activeOverlay"), a peak marker ("peakLo", with
// "peakHi" marking where a full-scale peak sits) and a clip light (the
// button "clipButton"). The caller passes level, peak and a clip count at
// every update; the meter sizes and places its children from them. Taller
// than wide is vertical.

#include "QFFramework/ControlBase/Control.h"
#include "QFFramework/Notification/NotificationHandler.h"

namespace QF {

class LLevelMeter : public LControl
{
public:
    LLevelMeter(const RCPtr<LControl>& parent, const String& name);
    ~LLevelMeter() override;

    void OnValueChanged() override;
    QFRESULT Initialize() override;
    QFRESULT OnCreated() override;
    void ReceiveNotification(const RCPtr<LNotificationDistributor>& source,
                             const ConstRCPtr<LNotification>& notification) override;
    QFRESULT Unsubscribe(const RCPtr<LNotificationDistributor>& distributor, const char* name) override;

    virtual QFRESULT SetLevels(int32_t clipCount, double level, double peak);
    virtual QFRESULT SetLevelAndPeak(double level, double peak) { return SetLevels(mClipCount, level, peak); }
    virtual QFRESULT SetClipLatch(bool latch);
    virtual bool IsClipLit() const;
    virtual int32_t GetClipCount() const { return mClipCount; }
    virtual void SetClipCount(int32_t count) { mClipCount = count; }

    bool IsVertical() const { return mVertical != 0; }
    const RCPtr<LControl>& GetActiveOverlay() const { return mActiveOverlayRCPtr; }
    const RCPtr<LControl>& GetPeakMarker() const { return mPeakMarkerRCPtr; }
    const RCPtr<LControl>& GetClipButton() const { return mClipButtonRCPtr; }

private:
    NotificationHandlerResultCode OnClipClicked(const RCPtr<LNotificationDistributor>& source,
                                                const ConstRCPtr<LNotification>& notification);

    RCPtr<LNotificationHandler<LLevelMeter>> mMeterHandlerRCPtr;
    int32_t mClipCount = 0;
    bool mClipLatch = false;
    PointT<double> mPeakLoPosition;
    PointT<double> mPeakHiPosition;
    RCPtr<LControl> mPeakMarkerRCPtr;
    RCPtr<LControl> mActiveOverlayRCPtr;
    RCPtr<LControl> mClipButtonRCPtr;
    bool mInUpdate = false;
    int32_t mVertical = 0;
};

} // namespace QF
