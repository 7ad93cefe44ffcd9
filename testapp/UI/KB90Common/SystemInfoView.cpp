/*
 * Shows the output of a system command as text on a diagnostic page. Refresh does the work and has
 * two triggers: a focus flag newly gained in OnConditionsChanged, and a click on the refresh
 * button. Clicks arrive through ReceiveNotification, which offers them to mHandler before the base
 * class. The handler therefore has to exist before Initialize subscribes to the button.
 */
#include "UI/KB90Common/SystemInfoView.h"

#include "QFFramework/ControlBase/ControlParams.h"
#include "QFFramework/Controls/Button.h"
#include "QFFramework/Debug/DebugTracer.h"
#include "Engine/KB90Common/ExternalCommand.h"
#include "QFFramework/Notification/Notification.h"
#include "QFFramework/ObjectBase/Exception.h"

#include <string>

namespace QF {
namespace KB90 {

namespace {
constexpr const char* kFile = "UI/KB90Common/SystemInfoView";
// Has the focus, or holds it in a child.
constexpr uint32_t kFocusFlags = 0x1 | 0x2;

} // namespace

LSystemInfoView::~LSystemInfoView()
{
    mInfoLabel = nullptr;
    mHandler = nullptr;
}

QFRESULT LSystemInfoView::Initialize()
{
    const QFRESULT result = LTestModuleView::Initialize();
    if (result < 0)
        return result;
    mHandler = RCPtr<LNotificationHandler<LSystemInfoView>>(new LNotificationHandler<LSystemInfoView>(this));
    if (!mHandler)
        ThrowNullPointer("Cannot create notification handler", kFile, 60);
    mInfoLabel = RCPtr<LLabel>(dynamic_cast<LLabel*>(FindChildByName(String("systemInfoLabel")).Get()));
    if (!mInfoLabel)
        ThrowNullPointer("Cannot find child systemInfoLabel", kFile, 63);
    // The button is optional, unlike the label: a skin without it still refreshes on focus. If the
    // button exists, a failed subscription throws.
    if (auto* button = dynamic_cast<LButton*>(FindChildByName(String("refreshButton")).Get())) {
        const QFRESULT subscribed =
            mHandler->Subscribe(&LSystemInfoView::OnRefreshClicked, RCPtr<LNotificationDistributor>(button),
                                InternNotificationName("NID_LEFT_CLICK"));
        if (subscribed < 0)
            ThrowFailedResult(subscribed, kFile, 67);
    }
    return result;
}

void LSystemInfoView::Refresh()
{
    ExternalCommand command(String("ip addr"), true);
    command.Execute();
    // The command itself heads the text, followed by a blank line and its output.
    const std::string text =
        std::string(command.GetCommand().GetCString()) + ":\n\n" + command.GetOutput().GetCString();
    mInfoLabel->SetText(String(text.c_str()));
}

NotificationHandlerResultCode LSystemInfoView::OnRefreshClicked(const RCPtr<LNotificationDistributor>&,
                                                                const ConstRCPtr<LNotification>&)
{
    Refresh();
    // ReceiveNotification takes a nonzero handler result as handled and does not pass the
    // notification on.
    return 1;
}

void LSystemInfoView::OnConditionsChanged(const RCPtr<LConditionsParam>& conditions)
{
    if (conditions) {
        const uint32_t before = conditions->previousConditions;
        const uint32_t now = conditions->conditions;
        // Only newly set bits count. Going from 0x1 to 0x2 gains one bit and loses another; the
        // gain is tested first, so the page refreshes.
        if ((now & ~before) & kFocusFlags) {
            gDebugTracer.TraceLine(-1, "System Info Page activates");
            // Conditions can change before Initialize has found the label, and Refresh uses it
            // unchecked.
            if (mInfoLabel)
                Refresh();
        } else if ((before & ~now) & kFocusFlags) {
            gDebugTracer.TraceLine(-1, "System Info Page deactivates");
        }
    }
    LTestModuleView::OnConditionsChanged(conditions);
}

void LSystemInfoView::ReceiveNotification(const RCPtr<LNotificationDistributor>& source,
                                          const ConstRCPtr<LNotification>& notification)
{
    // Before the view is created, or without a handler, notifications go straight to the base
    // class.
    if (IsCreated() && notification && mHandler && mHandler->Handle(source, notification) != 0)
        return;
    LTestModuleView::ReceiveNotification(source, notification);
}

QFRESULT LSystemInfoView::Unsubscribe(const RCPtr<LNotificationDistributor>& distributor, const char* name)
{
    // Drops the handler's own entry first; the base class then ends the subscription as usual.
    if (mHandler)
        mHandler->Remove(distributor, InternNotificationName(name));
    return LTestModuleView::Unsubscribe(distributor, name);
}

} // namespace KB90
} // namespace QF
