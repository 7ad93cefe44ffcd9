#include "UI/TestAppCommon/TabControlTestModuleView.h"

#include "QFFramework/Controls/Button.h"
#include "QFFramework/Controls/MultiStateButton.h"
#include "QFFramework/Debug/DebugTracer.h"
#include "QFFramework/Notification/Notification.h"
#include "QFFramework/ObjectBase/Exception.h"
#include "QFFramework/System/KeyCode.h"

#include <string>

namespace QF {

namespace {

constexpr const char* kFile = "UI/TestAppCommon/TabControlTestModuleView";
constexpr int kVKeyEscape = 27;
constexpr int kVKeyEnter = 13;
constexpr int32_t kModifierBits = kKeyCtrl | kKeyShift | kKeyAlt | kKeyCmd;
constexpr uint32_t kHasFocus = 0x1;

bool Incomplete(ITestModule::TestResult result)
{
    return result == ITestModule::Untested || result == ITestModule::Failed ||
           result == ITestModule::Inconclusive;
}

} // namespace

LTabControlTestModuleView::~LTabControlTestModuleView()
{
    mTabControl = nullptr;
    mTabHandler = nullptr;
}

RCPtr<LTabControl> LTabControlTestModuleView::EnsureTabControl()
{
    if (!mTabControl)
        mTabControl =
            RCPtr<LTabControl>(dynamic_cast<LTabControl*>(FindChildByName(String("tabControl")).Get()));
    return mTabControl;
}

void LTabControlTestModuleView::CollectSubModules(RCPtrArray<ITestModule, 1u, 0u>& modules)
{
    EnsureTabControl();
    modules.RemoveAll();
    if (!mTabControl)
        return;
    for (int32_t i = 0; i < mTabControl->GetTabCount(); ++i)
        if (auto* module = dynamic_cast<ITestModule*>(mTabControl->GetPageAt(i).Get()))
            modules.Add(RCPtr<ITestModule>(module));
}

QFRESULT LTabControlTestModuleView::Initialize()
{
    const QFRESULT result = LTestModuleView::Initialize();
    if (result < 0)
        return result;
    mTabHandler = RCPtr<LNotificationHandler<LTabControlTestModuleView>>(
        new LNotificationHandler<LTabControlTestModuleView>(this));
    if (!EnsureTabControl())
        ThrowRuntimeError(
            BuildExceptionMessage("Runtime Error", "Null Pointer : Failed to find tab control", kFile, 32)
                .c_str());
    const RCPtr<LNotificationDistributor> tabs(mTabControl.Get());
    QFRESULT subscribed = mTabHandler->Subscribe(&LTabControlTestModuleView::OnTabBecomingUnselected, tabs,
                                                 InternNotificationName("NID_TAB_BECOMING_UNSELECTED"));
    if (subscribed < 0)
        ThrowFailedResult(subscribed, kFile, 34);
    subscribed = mTabHandler->Subscribe(&LTabControlTestModuleView::OnTabButtonClicked, tabs,
                                        InternNotificationName("NID_TAB_BUTTON_CLICKED"));
    if (subscribed < 0)
        ThrowFailedResult(subscribed, kFile, 35);
    for (int32_t i = 0; i < mTabControl->GetTabCount(); ++i)
        if (auto* button = dynamic_cast<LButton*>(mTabControl->GetTabButtonAt(i).Get())) {
            subscribed = mTabHandler->Subscribe(&LTabControlTestModuleView::OnTabButtonFocusChanged,
                                                RCPtr<LNotificationDistributor>(button),
                                                InternNotificationName("NID_HAS_FOCUS_CONDITION_CHANGE"));
            if (subscribed < 0)
                ThrowFailedResult(subscribed, kFile, 44);
        }
    return result;
}

void LTabControlTestModuleView::OnAttachedToRootWindow()
{
    if (EnsureTabControl() && mTabControl->GetTabCount() > 0)
        mTabControl->SelectTabAt(0);
    RefreshTabStates();
    LTestModuleView::OnAttachedToRootWindow();
}

void LTabControlTestModuleView::RefreshTabStates()
{
    if (!EnsureTabControl())
        return;
    const int32_t selected = mTabControl->GetSelectedTabIndex();
    for (int32_t i = 0; i < mTabControl->GetTabCount(); ++i) {
        const RCPtr<LControl> page = mTabControl->GetPageAt(i);
        auto* module = dynamic_cast<ITestModule*>(page.Get());
        auto* button = dynamic_cast<LMultiStateButton*>(mTabControl->GetTabButtonAt(i).Get());
        if (!module || !button)
            continue;
        int32_t value = module->GetTestResult();
        if (i == selected && page->IsEnabled(true))
            value += 4;
        button->SetValue(button->ValueToNormalized(value));
    }
}

void LTabControlTestModuleView::ReturnFocusToTabs()
{
    if (!EnsureTabControl())
        return;
    const int32_t selected = mTabControl->GetSelectedTabIndex();
    if (const RCPtr<LControl> page = mTabControl->GetPageAt(selected))
        if (const RCPtr<LControl> holder = page->GetParent())
            holder->SetEnabled(false);
    if (const RCPtr<LControl> button = mTabControl->GetTabButtonAt(selected))
        button->SetFocus(true);
}

void LTabControlTestModuleView::EnterPage(int32_t index)
{
    ReturnFocusToTabs();
    mTabControl->SelectTabAt(index);
    if (const RCPtr<LControl> button = mTabControl->GetTabButtonAt(index))
        button->SetFocus(true);
    const RCPtr<LControl> page = mTabControl->GetPageAt(index);
    if (page && page->GetParent())
        page->GetParent()->SetEnabled(true);
    if (page)
        page->SetFocus(true);
    RefreshTabStates();
}

void LTabControlTestModuleView::FocusFirstIncompletePage()
{
    FocusNextIncompletePage(nullptr);
}

void LTabControlTestModuleView::FocusNextIncompletePage(const RCPtr<ITestModule>& module)
{
    if (!EnsureTabControl())
        return;
    const int32_t count = mTabControl->GetTabCount();
    int32_t start = 0;
    if (module) {
        start = -1;
        for (int32_t i = 0; i < count && start < 0; ++i)
            if (dynamic_cast<ITestModule*>(mTabControl->GetPageAt(i).Get()) == module.Get())
                start = i + 1;
        if (start < 0)
            return; // not one of the pages
    }
    for (int32_t i = start; i < count; ++i) {
        const RCPtr<LControl> page = mTabControl->GetPageAt(i);
        auto* candidate = dynamic_cast<ITestModule*>(page.Get());
        if (!candidate || !Incomplete(candidate->GetTestResult()))
            continue;
        EnterPage(i);
        if (auto* nested = dynamic_cast<LTabControlTestModuleView*>(page.Get()))
            nested->FocusFirstIncompletePage();
        return;
    }
}

void LTabControlTestModuleView::OnSubModuleTestResult(const RCPtr<ITestModule>& module)
{
    RefreshTabStates();
    if (!module) {
        AssertionFailure(kFile, 95);
        return;
    }
    if (module->GetTestResult() == Passed)
        FocusNextIncompletePage(module);
}

QFRESULT LTabControlTestModuleView::OnUnhandledChildKey(const RCPtr<LKeyParam>& key)
{
    if (key && key->key.IsVirtual()) {
        const int vkey = key->key.VirtualKey();
        const bool plain = (key->key.code & kModifierBits) == 0;
        if ((vkey == kVKeyEscape || vkey == kVKeyEnter) && plain) {
            gDebugTracer.TraceLine(-1, "LTabControlTestModuleView::OnUnhandledChildKey handling %s",
                                   KeyCodeToString(key->key).GetCString());
            ReturnFocusToTabs();
            return 0;
        }
        if (vkey == kVKeyTab)
            return 0; // dropped: Tab does not leave the page
    }
    return LTestModuleView::OnUnhandledChildKey(key);
}

QFRESULT LTabControlTestModuleView::OnUnhandledKey(const RCPtr<LKeyParam>& key)
{
    if (!key || !(key->key.code & kKeyCtrl))
        return LTestModuleView::OnUnhandledKey(key);
    const RCPtr<LControl> first =
        EnsureTabControl() && mTabControl->GetTabCount() > 0 ? mTabControl->GetPageAt(0) : nullptr;
    const RCPtr<LControl> holder = first ? first->GetParent() : nullptr;
    if (holder && holder->IsEnabled(true))
        return OnUnhandledChildKey(LKeyParam::Create(KeyCode::FromVirtualKey(kVKeyEscape, 0), false));
    const RCPtr<LControl> parent = GetParent();
    if (parent && parent == GetTopLevelControl()) {
        // Leaving the view from its tab buttons: the next control after the
        // one the request came through, as a plain Tab would find it.
        const bool shift = (key->key.code & kKeyShift) != 0;
        RCPtr<LKeyParam> tab =
            LKeyParam::Create(KeyCode::FromVirtualKey(kVKeyTab, shift ? kModifierShift : 0), false);
        if (LControl* last = key->GetLastInPath())
            tab->AppendToPath(last);
        return LTestModuleView::OnUnhandledKey(tab);
    }
    return LTestModuleView::OnUnhandledKey(key);
}

NotificationHandlerResultCode
LTabControlTestModuleView::OnTabBecomingUnselected(const RCPtr<LNotificationDistributor>&,
                                                   const ConstRCPtr<LNotification>& notification)
{
    auto* page = dynamic_cast<LControl*>(notification->GetPayload().Get());
    if (!page) {
        AssertionFailure(kFile, 320);
        return 1;
    }
    if (const RCPtr<LControl> holder = page->GetParent())
        holder->SetEnabled(false);
    gDebugTracer.TraceLine(-1, "TabPage %s is becoming Unselected", page->GetName().GetCString());
    return 1;
}

NotificationHandlerResultCode
LTabControlTestModuleView::OnTabButtonClicked(const RCPtr<LNotificationDistributor>&,
                                              const ConstRCPtr<LNotification>& notification)
{
    auto* button = dynamic_cast<LButton*>(notification->GetPayload().Get());
    if (!button) {
        AssertionFailure(kFile, 226);
        return 1;
    }
    const int32_t index = mTabControl->FindTabIndex(button->GetName());
    mTabControl->SelectTab(button->GetName());
    const RCPtr<LControl> page = mTabControl->GetPageAt(index);
    if (page && page->GetParent())
        page->GetParent()->SetEnabled(true);
    if (page)
        page->SetFocus(true);
    RefreshTabStates();
    return 1;
}

NotificationHandlerResultCode
LTabControlTestModuleView::OnTabButtonFocusChanged(const RCPtr<LNotificationDistributor>& source,
                                                   const ConstRCPtr<LNotification>& notification)
{
    auto* button = dynamic_cast<LButton*>(source.Get());
    if (!button) {
        AssertionFailure(kFile, 244);
        return 1;
    }
    auto* conditions = dynamic_cast<const LConditionsParam*>(notification->GetPayload().Get());
    if (!conditions) {
        AssertionFailure(kFile, 247);
        return 1;
    }
    const bool gained = (conditions->conditions & kHasFocus) && !(conditions->previousConditions & kHasFocus);
    if (gained && !(mTabControl->GetSelectedTabName() == button->GetName()))
        mTabControl->SelectTab(button->GetName());
    RefreshTabStates();
    return 1;
}

void LTabControlTestModuleView::ReceiveNotification(const RCPtr<LNotificationDistributor>& source,
                                                    const ConstRCPtr<LNotification>& notification)
{
    if (IsCreated() && notification && mTabHandler && mTabHandler->Handle(source, notification) != 0)
        return;
    LTestModuleView::ReceiveNotification(source, notification);
}

QFRESULT LTabControlTestModuleView::Unsubscribe(const RCPtr<LNotificationDistributor>& distributor,
                                                const char* name)
{
    if (mTabHandler)
        mTabHandler->Remove(distributor, InternNotificationName(name));
    return LTestModuleView::Unsubscribe(distributor, name);
}

} // namespace QF
