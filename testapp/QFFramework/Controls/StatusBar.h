#pragma once

#include "QFFramework/ControlBase/Control.h"
#include "QFFramework/Notification/NotificationCenter.h"
#include "QFFramework/Notification/NotificationHandler.h"

namespace QF {

// One line of status text in the child "label1". Texts may be posted from any
// thread; the idle tick shows only the latest one posted since the last tick.
class LStatusBar : public LControl, public LNotificationQueue
{
public:
    LStatusBar(const RCPtr<LControl>& parent, const String& name);
    ~LStatusBar() override;

    QFRESULT Initialize() override;
    QFRESULT Uninitialize() override;
    QFRESULT ApplyCreateParams() override;
    QFRESULT OnCreated() override;
    void ProcessIdle() override;
    void ReceiveNotification(const RCPtr<LNotificationDistributor>& source,
                             const ConstRCPtr<LNotification>& notification) override;
    QFRESULT Unsubscribe(const RCPtr<LNotificationDistributor>& distributor, const char* name) override;

    // Any thread: queued as "NID_SET_STATUS_TEXT", shown at the next idle tick.
    QFRESULT PostStatusText(const String& text);
    // GUI thread: drops older posted texts, shows this one and repaints at once.
    QFRESULT SetStatusTextNow(const String& text);
    String GetDefaultText() const { return mDefaultText; }
    void SetDefaultText(const String& text) { mDefaultText = text; }
    const RCPtr<LControl>& GetLabel() const { return mLabelRCPtr; }

private:
    NotificationHandlerResultCode OnSetStatusText(const RCPtr<LNotificationDistributor>& source,
                                                  const ConstRCPtr<LNotification>& notification);

    RCPtr<LNotificationHandler<LStatusBar>> mNotificationHandler;
    RCPtr<LControl> mLabelRCPtr;
    double mShownHeight = 0;
    String mDefaultText;
};

} // namespace QF
