/*
 * Runs the reset button of a tabbed test view. A press resets the selected inner page at once and
 * starts a timing record that ProcessIdle checks until the button is released; crossing a limit
 * calls that limit's hold hook. Button notifications arrive through ReceiveNotification, which
 * offers them to this class's handler before the tab view's. Initialize has to run first, since it
 * creates the handler, finds the button and subscribes to idle.
 */
#include "UI/TestAppCommon/TestAppDeviceView.h"

#include "QFFramework/Debug/DebugTracer.h"
#include "QFFramework/Notification/Notification.h"
#include "QFFramework/ObjectBase/Exception.h"
#include "QFFramework/System/Clock.h"

#include <string>

namespace QF {

namespace {

constexpr const char* kFile = "UI/TestAppCommon/TestAppDeviceView";
constexpr uint32_t kShortHoldMs = 1000;
constexpr uint32_t kLongHoldMs = 3000;

} // namespace

LTestAppDeviceView::LTestAppDeviceView(const RCPtr<LControl>& parent, const String& name)
    : LTabControlTestModuleView(parent, name), mTicks(&GetMillisecondCounter)
{
}

LTestAppDeviceView::~LTestAppDeviceView()
{
    mResetButton = nullptr;
    mStatusView = nullptr;
    mDeviceHandler = nullptr;
}

void LTestAppDeviceView::SetTickSource(std::function<uint32_t()> source)
{
    // An empty source falls back to the default counter, because calling an empty std::function
    // throws; the hold code can then call mTicks unchecked.
    mTicks = source ? std::move(source) : std::function<uint32_t()>(&GetMillisecondCounter);
}

QFRESULT LTestAppDeviceView::Initialize()
{
    const QFRESULT result = LTabControlTestModuleView::Initialize();
    if (result < 0)
        return result;
    mDeviceHandler =
        RCPtr<LNotificationHandler<LTestAppDeviceView>>(new LNotificationHandler<LTestAppDeviceView>(this));
    if (!mDeviceHandler)
        ThrowNullPointer("Failed to create notification handler", kFile, 40);
    mStatusView = RCPtr<LStatusView>(new LStatusView);
    if (!mStatusView)
        ThrowNullPointer("Failed to create dummy status view", kFile, 43);
    mResetButton = RCPtr<LButton>(dynamic_cast<LButton*>(FindChildByName(String("resetButton")).Get()));
    if (!mResetButton)
        ThrowNullPointer("Cannot find child resetButton", kFile, 46);
    const RCPtr<LNotificationDistributor> button(mResetButton.Get());
    QFRESULT subscribed = mDeviceHandler->Subscribe(&LTestAppDeviceView::OnResetButtonPressed, button,
                                                    InternNotificationName("NID_MOUSE_DOWN"));
    if (subscribed < 0)
        ThrowFailedResult(subscribed, kFile, 47);
    subscribed = mDeviceHandler->Subscribe(&LTestAppDeviceView::OnResetButtonReleased, button,
                                           InternNotificationName("NID_MOUSE_UP"));
    if (subscribed < 0)
        ThrowFailedResult(subscribed, kFile, 48);
    if (const RCPtr<LControl> diagnostic = mTabControl->GetTabButton(String("diagnostic")))
        diagnostic->SetVisible(true);
    SubscribeIdle();
    return result;
}

void LTestAppDeviceView::ProcessResetPressed()
{
    const RCPtr<LControl> page = mTabControl ? mTabControl->GetSelectedPage() : nullptr;
    if (!page) {
        AssertionFailure(kFile, 144);
        return;
    }
    // The selected page must hold a tab control of its own, also named "tabControl". The reset
    // reaches only that inner control's selected page, and a page that is no test module is
    // skipped without an assertion.
    auto* inner = dynamic_cast<LTabControl*>(page->FindChildByName(String("tabControl")).Get());
    if (!inner) {
        AssertionFailure(kFile, 147);
        return;
    }
    if (auto* module = dynamic_cast<ITestModule*>(inner->GetSelectedPage().Get()))
        module->ResetTestResults();
}

void LTestAppDeviceView::ProcessIdle()
{
    LTabControlTestModuleView::ProcessIdle();
    if (!mResetPressed)
        return;
    // Unsigned subtraction stays right when the counter wraps: pressed at 4294967000 and read at
    // 704, it gives 296 + 704 = 1000 ms, which is not yet above the short limit.
    const uint32_t held = mTicks() - mResetPressTime;
    // The two limits are tested separately, so a first idle call at 3500 ms runs the short hook
    // and then the long one. Each flag is set before its hook, which keeps the hook to one call
    // per press.
    if (!mShortHoldDone && held > kShortHoldMs) {
        mShortHoldDone = true;
        ProcessResetHoldShort();
    }
    if (!mLongHoldDone && held > kLongHoldMs) {
        mLongHoldDone = true;
        ProcessResetHoldLong();
    }
}

NotificationHandlerResultCode LTestAppDeviceView::OnResetButtonPressed(const RCPtr<LNotificationDistributor>&,
                                                                       const ConstRCPtr<LNotification>&)
{
    gDebugTracer.TraceLine(-1, "LTestAppDeviceView::OnResetButtonPressed");
    ProcessResetPressed();
    mShortHoldDone = false;
    mLongHoldDone = false;
    // Taken after the reset above, so time spent resetting does not count as holding.
    mResetPressTime = mTicks();
    mResetPressed = true;
    return 1;
}

NotificationHandlerResultCode
LTestAppDeviceView::OnResetButtonReleased(const RCPtr<LNotificationDistributor>&,
                                          const ConstRCPtr<LNotification>&)
{
    gDebugTracer.TraceLine(-1, "LTestAppDeviceView::OnResetButtonReleased");
    mResetPressed = false;
    return 1;
}

void LTestAppDeviceView::ReceiveNotification(const RCPtr<LNotificationDistributor>& source,
                                             const ConstRCPtr<LNotification>& notification)
{
    // A non-zero result means a handler here took the notification, and the base does not see it;
    // the rest goes on to the tab view.
    if (IsCreated() && notification && mDeviceHandler && mDeviceHandler->Handle(source, notification) != 0)
        return;
    LTabControlTestModuleView::ReceiveNotification(source, notification);
}

QFRESULT LTestAppDeviceView::Unsubscribe(const RCPtr<LNotificationDistributor>& distributor, const char* name)
{
    if (mDeviceHandler)
        mDeviceHandler->Remove(distributor, InternNotificationName(name));
    return LTabControlTestModuleView::Unsubscribe(distributor, name);
}

} // namespace QF
