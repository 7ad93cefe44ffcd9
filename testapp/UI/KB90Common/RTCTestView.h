#pragma once

// The real-time clock test: the board's date and time, read once a second
// while the view is shown, and lists to set them; the operator judges the
// clock on the verification panel.

#include "QFFramework/Controls/Button.h"
#include "QFFramework/Controls/ComboBox.h"
#include "QFFramework/Controls/Label.h"
#include "QFFramework/Notification/NotificationHandler.h"
#include "DeviceControl/GeneratedCode/Engine/Inc/RootModuleInterface.h"
#include "UI/TestAppCommon/TestModuleView.h"

#include <cstdint>
#include <functional>

class LRTCTestView : public QF::LTestModuleView, public IRTCTest
{
public:
    using QF::LTestModuleView::LTestModuleView;
    ~LRTCTestView() override;

    void OnConditionsChanged(const QF::RCPtr<QF::LConditionsParam>& conditions) override;
    void ProcessIdle() override;
    QF::QFRESULT Initialize() override;
    void ReceiveNotification(const QF::RCPtr<QF::LNotificationDistributor>& source,
                             const QF::ConstRCPtr<QF::LNotification>& notification) override;
    QF::QFRESULT Unsubscribe(const QF::RCPtr<QF::LNotificationDistributor>& distributor,
                             const char* name) override;
    // Resets the verdict and announces the result.
    void ResetTestResults() override;
    QF::RCPtr<IManualVerificationTest> GetManualVerificationTest() override;

    void RefreshIfDue();
    void UpdateDateTimeLabels();
    bool IsRefreshSubscribed() const { return mRefreshSubscribed; }
    // The millisecond counter the refresh is paced by (tests inject one).
    void SetMillisecondSource(std::function<int64_t()> source);

    QF::NotificationHandlerResultCode
    OnSetDateTimeClicked(const QF::RCPtr<QF::LNotificationDistributor>& source,
                         const QF::ConstRCPtr<QF::LNotification>& notification);

private:
    QF::RCPtr<QF::LComboBox> FindList(const QF::RCPtr<QF::LControl>& panel, const char* name, int line);
    static void ShowFormatted(const QF::RCPtr<QF::LLabel>& label, const char* text);

    QF::RCPtr<QF::LNotificationHandler<LRTCTestView>> mHandler;
    QF::RCPtr<QF::LLabel> mDateLabel;
    QF::RCPtr<QF::LLabel> mTimeLabel;
    QF::RCPtr<QF::LComboBox> mMonth, mDay, mYear;
    QF::RCPtr<QF::LComboBox> mHour, mMinute, mSecond;
    QF::RCPtr<QF::LButton> mSetButton;
    int64_t mLastRefreshTime = 0;
    bool mRefreshSubscribed = false;
    std::function<int64_t()> mMilliseconds;
};
