/*
 * Turns clicks on two buttons into a verdict kept in the parameter tree. A click runs from
 * ReceiveNotification through the handler table to OnButtonClicked, which passes the verdict to
 * the main control and announces a result. The panel holds no copy: GetTestResult asks the engine,
 * and a value coming back through SetValue makes the panel announce again. Initialize has to
 * succeed first, since it finds the buttons and fills the table.
 */
#include "UI/TestAppCommon/ManualVerificationTestPanel.h"

#include "UI/DriverCommon/MainControl.h"
#include "QFFramework/Notification/Notification.h"
#include "QFFramework/ObjectBase/Assert.h"
#include "QFFramework/ObjectBase/Exception.h"
#include "Engine/TestAppCommon/RootModuleEngine.h"

#include <string>

using namespace QF;

namespace {

constexpr const char* kFile = "UI/TestAppCommon/ManualVerificationTestPanel";

// Stores the verdict as an 8-bit integer, the type GetTestResult reads back with ToInt8.
Variant Int8(int8_t v)
{
    Variant value;
    value.SetInt8(v);
    return value;
}

} // namespace

LManualVerificationTestPanel::~LManualVerificationTestPanel()
{
    mPassButton = nullptr;
    mFailButton = nullptr;
    mHandler = nullptr;
}

QFRESULT LManualVerificationTestPanel::Initialize()
{
    // The control's own set-up only: the panel takes no part in the
    // panel-level key handling.
    const QFRESULT result = LControl::Initialize();
    if (result < 0)
        return result;
    // Made before the buttons are looked up, because both subscriptions below go through it.
    mHandler = RCPtr<LNotificationHandler<LManualVerificationTestPanel>>(
        new LNotificationHandler<LManualVerificationTestPanel>(this));
    if (!mHandler)
        ThrowNullPointer("Failed to create notification handler", kFile, 27);
    // The cast gives null for a missing child and for a child that is not a button, so both cases
    // end in the same exception.
    mPassButton = RCPtr<LButton>(dynamic_cast<LButton*>(FindChildByName(String("passButton")).Get()));
    if (!mPassButton)
        ThrowNullPointer("Failed to find passButton", kFile, 30);
    mFailButton = RCPtr<LButton>(dynamic_cast<LButton*>(FindChildByName(String("failButton")).Get()));
    if (!mFailButton)
        ThrowNullPointer("Failed to find failButton", kFile, 33);
    const char* click = InternNotificationName("NID_LEFT_CLICK");
    // Both buttons lead to one method, which tells them apart by the source of the notification.
    QFRESULT subscribed = mHandler->Subscribe(&LManualVerificationTestPanel::OnButtonClicked,
                                              RCPtr<LNotificationDistributor>(mPassButton.Get()), click);
    if (subscribed < 0)
        ThrowFailedResult(subscribed, kFile, 35);
    subscribed = mHandler->Subscribe(&LManualVerificationTestPanel::OnButtonClicked,
                                     RCPtr<LNotificationDistributor>(mFailButton.Get()), click);
    if (subscribed < 0)
        ThrowFailedResult(subscribed, kFile, 36);
    return 0;
}

// Reads the engine on each call, so a verdict the engine refused does not show up here as given.
ITestModule::TestResult LManualVerificationTestPanel::GetTestResult()
{
    const RCPtr<LRootModuleEngine> engine = GetRootModuleEngine();
    if (!engine) {
        AssertionFailure(kFile, 49);
        return static_cast<TestResult>(5);
    }
    Variant value;
    engine->GetDeviceParamValue(ParamDescriptor(GetFirstParamID(), Variant()), value);
    return static_cast<TestResult>(value.ToInt8());
}

// A positive missingMainControlLine is reported as an assertion when there is no main control; 0
// keeps that case silent. OnButtonClicked passes 89, ResetTestResults passes 0.
void LManualVerificationTestPanel::SetVerdict(int8_t verdict, int missingMainControlLine)
{
    auto* main = dynamic_cast<LMainControl*>(GetTopLevelControl().Get());
    if (!main) {
        if (missingMainControlLine > 0)
            AssertionFailure(kFile, missingMainControlLine);
        return;
    }
    // Refused by the engine while the device is not connected: the
    // parameter keeps its verdict.
    main->OnValueChangedInternal(ParamDescriptor(GetFirstParamID(), Variant()), Int8(verdict));
}

void LManualVerificationTestPanel::ResetTestResults()
{
    SetVerdict(Untested, 0);
}

int32_t LManualVerificationTestPanel::SetValue(const ParamDescriptor& descriptor, const Variant& value, bool)
{
    return OnParamValueChanged(descriptor, value);
}

// Looks at neither argument. The announcement carries an empty Variant, so the verdict itself has
// to be fetched with GetTestResult.
QFRESULT LManualVerificationTestPanel::OnParamValueChanged(const ParamDescriptor&, const Variant&)
{
    PostTestResult(Variant());
    return 0;
}

NotificationHandlerResultCode
LManualVerificationTestPanel::OnButtonClicked(const RCPtr<LNotificationDistributor>& source,
                                              const ConstRCPtr<LNotification>&)
{
    if (source.Get() == static_cast<LNotificationDistributor*>(mPassButton.Get()))
        SetVerdict(Passed, 89);
    else if (source.Get() == static_cast<LNotificationDistributor*>(mFailButton.Get()))
        SetVerdict(Failed, 89);
    // Sent whether or not the engine took the verdict, so a second click on the same button is
    // announced too.
    PostTestResult(Variant());
    // Non-zero is what ReceiveNotification takes as handled, which keeps the click from the base
    // class.
    return 1;
}

void LManualVerificationTestPanel::ReceiveNotification(const RCPtr<LNotificationDistributor>& source,
                                                       const ConstRCPtr<LNotification>& notification)
{
    // Before creation, without a notification or without a table, the call goes straight to the
    // base class.
    if (IsCreated() && notification && mHandler && mHandler->Handle(source, notification) != 0)
        return;
    // After the table come the control's own operations, not the panel's.
    LControl::ReceiveNotification(source, notification);
}

QFRESULT LManualVerificationTestPanel::Unsubscribe(const RCPtr<LNotificationDistributor>& distributor,
                                                   const char* name)
{
    // The table may not exist yet if Initialize has not run. The result returned is that of the
    // base class alone.
    if (mHandler)
        mHandler->Remove(distributor, InternNotificationName(name));
    return LControl::Unsubscribe(distributor, name);
}

RCPtr<LManualVerificationTestPanel> FindManualVerificationTestPanel(const RCPtr<LControl>& parent,
                                                                    const String& name)
{
    // A null parent is treated like a missing child: child stays null, the cast below gives null
    // as well, and both assertions are raised.
    const RCPtr<LControl> child = parent ? parent->FindChildByName(name) : nullptr;
    if (!child)
        AssertionFailure(kFile, 114);
    auto* panel = dynamic_cast<LManualVerificationTestPanel*>(child.Get());
    if (!panel)
        AssertionFailure(kFile, 116);
    return RCPtr<LManualVerificationTestPanel>(panel);
}

RCPtr<IManualVerificationTest> FindManualVerificationTest(const RCPtr<LControl>& parent, const String& name)
{
    const RCPtr<LManualVerificationTestPanel> panel = FindManualVerificationTestPanel(parent, name);
    // A null panel converts to a null interface pointer, so callers have to check the result.
    return RCPtr<IManualVerificationTest>(panel.Get());
}
