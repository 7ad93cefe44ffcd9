/*
 * Shows the component versions next to a manual verification panel. The versions have no timer
 * here: they are read again when the view gains focus, or on a reset while it is visible.
 * Notifications go to the view's own handler first and reach the base class only if that does not
 * take them. The handler exists only after a successful Initialize, so the code that uses it tests
 * for null.
 */
#include "UI/TestAppCommon/VersionsTestView.h"

#include "QFFramework/Controls/Label.h"
#include "QFFramework/Notification/Notification.h"
#include "QFFramework/ObjectBase/Assert.h"
#include "QFFramework/ObjectBase/Exception.h"
#include "UI/TestAppCommon/ManualVerificationTestPanel.h"
#include "Engine/TestAppCommon/VersionInfoBinding.h"
#include "UI/TestAppCommon/VersionInfoPanel.h"

using namespace QF;

namespace {
constexpr const char* kFile = "UI/TestAppCommon/VersionsTestView";
constexpr uint32_t kFocusBits = 0x1 | 0x2; // has focus, contains focus
} // namespace

LVersionsTestView::~LVersionsTestView()
{
    // The handler was built with a plain pointer to this view, so its reference is dropped while
    // the view's members still exist.
    mHandler = nullptr;
}

QFRESULT LVersionsTestView::Initialize()
{
    const QFRESULT result = LTestModuleView::Initialize();
    if (result < 0)
        return result;
    mHandler =
        RCPtr<LNotificationHandler<LVersionsTestView>>(new LNotificationHandler<LVersionsTestView>(this));
    if (!mHandler)
        ThrowRuntimeError(BuildExceptionMessage(
                              "Runtime Error", "Null Pointer : Cannot create notification handler", kFile, 34)
                              .c_str());
    return 0;
}

RCPtr<IManualVerificationTest> LVersionsTestView::GetManualVerificationTest()
{
    // A missing child and a child of another type both end as null here, so one test covers the
    // two.
    auto* panel =
        dynamic_cast<LManualVerificationTestPanel*>(FindChildByName(String("manualVerificationTest")).Get());
    if (!panel) {
        AssertionFailure(kFile, 56);
        return nullptr;
    }
    return RCPtr<IManualVerificationTest>(panel);
}

void LVersionsTestView::RefreshVersions()
{
    const RCPtrArray<LIVersionInfoBinding, 1u, 0u> bindings =
        VersionInfoBindingFactory::GetInstance().GetBindings();
    for (int32_t i = 0; i < bindings.GetCount(); ++i) {
        const RCPtr<LIVersionInfoBinding>& binding = bindings.GetData()[i];
        if (!binding)
            continue;
        auto* label = dynamic_cast<LLabel*>(FindChildByName(binding->GetName()).Get());
        if (!label) {
            // One missing label is reported but does not keep the remaining versions from being
            // filled in.
            AssertionFailure(kFile, 108);
            continue;
        }
        String version;
        binding->GetVersion(version); // shown as it is, whether read or not
        label->SetText(FormatVersionLabel(*label, version));
    }
}

void LVersionsTestView::ResetTestResults()
{
    if (IsVisible(false))
        RefreshVersions();
    auto* panel =
        dynamic_cast<LManualVerificationTestPanel*>(FindChildByName(String("manualVerificationTest")).Get());
    if (panel)
        panel->ResetTestResults();
    else
        AssertionFailure(kFile, 69);
    // The empty result is posted last, after the panel's own reset, and also when no panel was
    // found.
    PostTestResult(Variant());
}

void LVersionsTestView::OnConditionsChanged(const RCPtr<LConditionsParam>& conditions)
{
    LTestModuleView::OnConditionsChanged(conditions);
    // Keeps the focus bits that are set now and were not before. From 0x2 to 0x3 the bit 0x1 is
    // new and the versions are read; from 0x3 to 0x2 nothing is new.
    if (conditions && (conditions->conditions & ~conditions->previousConditions & kFocusBits))
        RefreshVersions();
}

void LVersionsTestView::ReceiveNotification(const RCPtr<LNotificationDistributor>& source,
                                            const ConstRCPtr<LNotification>& notification)
{
    // A nonzero result from the handler ends the delivery; zero, or a view not yet created, passes
    // the notification on to the base class.
    if (IsCreated() && notification && mHandler && mHandler->Handle(source, notification) != 0)
        return;
    LTestModuleView::ReceiveNotification(source, notification);
}

QFRESULT LVersionsTestView::Unsubscribe(const RCPtr<LNotificationDistributor>& distributor, const char* name)
{
    // The name is interned before the handler's entry is removed; the base class is called in
    // either case, and its result is the one returned.
    if (mHandler)
        mHandler->Remove(distributor, InternNotificationName(name));
    return LTestModuleView::Unsubscribe(distributor, name);
}
