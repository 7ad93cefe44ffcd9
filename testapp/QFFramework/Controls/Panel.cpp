/*
 * Routes keys through a scroll view with children: a Tab moves the focus among them, and unused
 * keys go to the siblings, the parent chain and at last the hot keys. A result of 0 means that a
 * key was used, 1 that it was not. Before a key goes up, the panel appends itself to the key's
 * path, and the parent's Tab search starts from that entry. mTabCycling decides whether a Tab
 * wraps inside the panel or leaves it. The handler made in Initialize ties the panel to its
 * parent's sibling keys, so a panel without a parent has none.
 */
#include "QFFramework/Controls/Panel.h"

#include "QFFramework/Application/FrameworkAppServices.h"
#include "QFFramework/ControlBase/ControlParams.h"
#include "QFFramework/ControlBase/RootWindow.h"
#include "QFFramework/Debug/DebugTracer.h"
#include "QFFramework/ObjectBase/Assert.h"
#include "QFFramework/ObjectBase/Exception.h"
#include "QFFramework/System/HotKeyManager.h"

namespace QF {

namespace {
constexpr const char* kFile = "Controls/Panel";

bool IsTabKey(const KeyCode& key)
{
    // A negative code has its high bits set and could pass the flag test, so it is ruled out
    // first.
    return key.code >= 0 && (key.code & kKeyVirtual) && key.VirtualKey() == kVKeyTab;
}

// The trace's modifier mask: a side bit counts only with its modifier.
uint32_t ModifierMask(const KeyCode& key)
{
    // Shift with side bit 1 gives 8 | 16 = 24, traced as 0x00000018; Shift with only side bit 4
    // gives 8, since that bit counts for Ctrl alone.
    const uint32_t sides = key.modifierSides;
    uint32_t mask = 0;
    if (key.code & kKeyCtrl)
        mask |= 1 | ((sides & 4) ? 2 : 0) | ((sides & 8) ? 4 : 0);
    if (key.code & kKeyShift)
        mask |= 8 | ((sides & 1) ? 16 : 0) | ((sides & 2) ? 32 : 0);
    if (key.code & kKeyAlt)
        mask |= 64 | ((sides & 16) ? 128 : 0) | ((sides & 32) ? 256 : 0);
    if (key.code & kKeyCmd)
        mask |= 512 | ((sides & 64) ? 1024 : 0) | ((sides & 128) ? 2048 : 0);
    if (key.code & (1 << 28))
        mask |= 4096;
    return mask;
}
} // namespace

LPanel::LPanel(const RCPtr<LControl>& parent, const String& name) : LScrollView(parent, name) {}

LPanel::~LPanel()
{
    mNotificationHandler = nullptr;
}

QFRESULT LPanel::Initialize()
{
    const QFRESULT result = LScrollView::Initialize();
    if (result < 0) {
        AssertionFailure(kFile, 30);
        return result;
    }
    // Without a parent there is nobody to subscribe to; mNotificationHandler stays null, which is
    // why the methods below test it before use.
    if (!mParentRCPtr)
        return result;
    mNotificationHandler = new LNotificationHandler<LPanel>(this);
    try {
        if (mNotificationHandler->Subscribe(&LPanel::OnSiblingKeyNotification,
                                            RCPtr<LNotificationDistributor>(mParentRCPtr.Get()),
                                            InternNotificationName("NID_SIBLING_KEY")) < 0)
            ThrowFailedResult(QF_E_FAIL, kFile, 37);
    } catch (const std::exception&) {
        AssertionFailure(kFile, 42);
        return QF_E_FAIL;
    }
    return 0;
}

QFRESULT LPanel::ProcessKey(const RCPtr<LKeyParam>& key)
{
    // Shift+Tab is swallowed as well, while Ctrl+Tab passes, just as Ctrl skips the child search
    // in OnUnhandledKey.
    if (mTabCycling && key && IsTabKey(key->key) && !(key->key.code & kKeyCtrl)) {
        gDebugTracer.TraceLine(-1, "LPanel::ProcessKey swallowed a Tab Key. Modifiers = 0x%08X",
                               ModifierMask(key->key));
        return 0;
    }
    return 1;
}

RCPtr<LControl> LPanel::GetNextTabChild(const RCPtr<LControl>& child, bool backward)
{
    RCPtr<LControl> next = LScrollView::GetNextTabChild(child, backward);
    if (!mParentRCPtr || !next)
        return next;
    const int32_t i = mChildren.IndexOf(child.Get(), kTabOrder);
    const int32_t j = mChildren.IndexOf(next.Get(), kTabOrder);
    // Going forward from index 2 to 0 gives j = 0 <= i = 2, a wrap; from 1 to 2 is none. Equal
    // indexes count as a wrap too, so a lone child is not its own successor.
    const bool wrapped = backward ? j >= i : j <= i;
    return wrapped && !mTabCycling ? nullptr : next;
}

QFRESULT LPanel::OnUnhandledKey(const RCPtr<LKeyParam>& key)
{
    if (!key)
        return 1;
    // Holds the panel while the focus changes below run other code.
    RCPtr<LControl> self = Self();
    if (!(key->key.code & kKeyCtrl)) {
        const bool back = (key->key.code & kKeyShift) != 0;
        RCPtr<LControl> child(key->GetLastInPath());
        if (child && child->GetParent().Get() != this)
            child = nullptr;
        RCPtr<LControl> next = child ? GetNextTabChild(child, back) : nullptr;
        // Each pass moves one child on: more than one round means no end.
        for (int32_t guard = 0; next && guard <= 2 * mChildren.GetCount(); ++guard) {
            // The search is back at its start. Without cycling only a panel with no parent gets
            // here, since elsewhere the wrap has already come back as null.
            if (next == child) {
                if (!mTabCycling)
                    break;
                if (!child->ContainsFocus())
                    return 0;
                // The qualified call bypasses the panel's override, which can answer null at a
                // wrap, so the focus can go round inside the one child that takes it.
                if (RCPtr<LControl> inner = child->LControl::GetNextTabChild(child->GetFocusedChild(), back))
                    inner->SetFocus(!back);
                return 0;
            }
            if (next->CanTakeFocus() || next->HasFocusableChild()) {
                next->SetFocus(!back);
                return 0;
            }
            if (!child->IsVisibleAndEnabled()) {
                AssertionFailure(kFile, 112);
                child = next;
            }
            next = GetNextTabChild(next, back);
        }
    }
    key->AppendToPath(this);
    if (mParentRCPtr)
        return mParentRCPtr->OnUnhandledKey(key);
    return 0;
}

QFRESULT LPanel::OnUnhandledChildKey(const RCPtr<LKeyParam>& key)
{
    // Only 1 from OnSiblingKey means that no sibling used the key; any other answer ends its way
    // here.
    if (!key || OnSiblingKey(key) != 1)
        return 0;
    RCPtr<LControl> self = Self();
    if (mParentRCPtr) {
        key->AppendToPath(this);
        return mParentRCPtr->OnUnhandledChildKey(key);
    }
    // The top: the window's hot keys, then the application's.
    RCPtr<LRootWindow> window = GetTopLevelRootWindow();
    if (!window || window->GetHotKeys().ProcessKey(key->key) == 1)
        return GetAppHotKeys().ProcessKey(key->key);
    return 0;
}

NotificationHandlerResultCode LPanel::OnSiblingKeyNotification(const RCPtr<LNotificationDistributor>& source,
                                                               const ConstRCPtr<LNotification>& n)
{
    // A foreign payload returns 0, which lets ReceiveNotification pass the notification on to the
    // base.
    auto* param = n ? dynamic_cast<LSiblingKeyParam*>(n->GetPayload().Get()) : nullptr;
    if (!param)
        return 0;
    // A panel with hot keys of its own answers first (this entry replaces
    // the control base's for the same parent and name).
    HandleSiblingKey(source, n);
    if (param->result == 0)
        return 1;
    RCPtr<LKeyParam> key = LKeyParam::Create(param->key, false);
    // The sender reads the outcome from the parameter; the 1 returned below only says that the
    // notification itself was dealt with.
    param->result = OnSiblingKey(key);
    return 1;
}

void LPanel::ReceiveNotification(const RCPtr<LNotificationDistributor>& source,
                                 const ConstRCPtr<LNotification>& notification)
{
    if (IsCreated() && notification && mNotificationHandler &&
        mNotificationHandler->Handle(source, notification) != 0)
        return;
    LScrollView::ReceiveNotification(source, notification);
}

QFRESULT LPanel::Unsubscribe(const RCPtr<LNotificationDistributor>& distributor, const char* name)
{
    // The base is asked to drop its entry as well, since both can be subscribed to the same
    // distributor and name.
    if (mNotificationHandler)
        mNotificationHandler->Remove(distributor, InternNotificationName(name));
    return LScrollView::Unsubscribe(distributor, name);
}

} // namespace QF
