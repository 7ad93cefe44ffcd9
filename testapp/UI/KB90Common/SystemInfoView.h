#pragma once

// The diagnostic page that shows the board's network configuration: the
// output of "ip addr", read again whenever the page is entered and on its
// refresh button. It tests nothing: its result stays untested.

#include "QFFramework/Controls/Label.h"
#include "QFFramework/Notification/NotificationHandler.h"
#include "UI/TestAppCommon/TestModuleView.h"

namespace QF {
namespace KB90 {

class LSystemInfoView : public LTestModuleView
{
public:
    using LTestModuleView::LTestModuleView;
    ~LSystemInfoView() override;

    QFRESULT Initialize() override;
    void OnConditionsChanged(const RCPtr<LConditionsParam>& conditions) override;
    void ReceiveNotification(const RCPtr<LNotificationDistributor>& source,
                             const ConstRCPtr<LNotification>& notification) override;
    QFRESULT Unsubscribe(const RCPtr<LNotificationDistributor>& distributor, const char* name) override;
    TestResult GetTestResult() override { return Untested; }

    void Refresh();

private:
    NotificationHandlerResultCode OnRefreshClicked(const RCPtr<LNotificationDistributor>& source,
                                                   const ConstRCPtr<LNotification>& notification);

    RCPtr<LNotificationHandler<LSystemInfoView>> mHandler;
    RCPtr<LLabel> mInfoLabel;
};

} // namespace KB90
} // namespace QF
