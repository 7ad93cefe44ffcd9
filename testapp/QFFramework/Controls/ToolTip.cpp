#include "QFFramework/Controls/ToolTip.h"

#include "QFFramework/Application/FrameworkAppServices.h"
#include "QFFramework/ControlBase/RootWindow.h"
#include "QFFramework/Controls/PlacementEdit.h"
#include "QFFramework/Utilities/Computation/MathUtils.h"

namespace QF {

namespace {

const char* const kToolTipFile = "Controls/ToolTip";
constexpr uint32_t kAppearDelayMs = 500;
constexpr uint32_t kShowTimeMs = 5000;
constexpr uint32_t kFollowOnMs = 49; // hidden this recently: the next one shows at once
constexpr int kBelowPointer = 20;

uint32_t gLastHideTime = 0;

} // namespace

void LToolTip::SetLastHideTime(uint32_t ticks)
{
    gLastHideTime = ticks;
}

QFRESULT LToolTip::Initialize()
{
    const QFRESULT result = LControl::Initialize();
    SetNotFocusable(true);
    return result;
}

QFRESULT LToolTip::OnCreated()
{
    SetVisible(false); // until Show decides
    return 0;
}

QFRESULT LToolTip::Show()
{
    // No wider than the window, less a small margin; the look's text wraps.
    if (RCPtr<LRootWindow> root = GetTopLevelRootWindow()) {
        SizeLimit minimum, maximum;
        GetLimitPlacement(0, minimum, maximum);
        maximum = SizeLimit();
        maximum.mAbs = root->GetClientSize().x - 8;
        SetLimitPlacement(0, minimum, maximum);
    }
    const uint32_t now = GetAppTickCount();
    mStateTime = now;
    if (now - gLastHideTime <= kFollowOnMs) {
        mToolTipState = kShown;
        Place();
        SetVisible(true);
    } else {
        mToolTipState = kWaiting;
    }
    SubscribeIdle();
    return 0;
}

void LToolTip::ProcessIdle()
{
    const uint32_t now = GetAppTickCount();
    if (mToolTipState == kWaiting && now - mStateTime > kAppearDelayMs) {
        mStateTime = now;
        mToolTipState = kShown;
        Place();
        SetVisible(true);
    } else if (mToolTipState == kShown && now - mStateTime > kShowTimeMs) {
        Hide();
    }
}

QFRESULT LToolTip::Hide()
{
    RCPtr<LControl> self(this); // the parent may hold the last reference
    if (mToolTipState != kIdle) {
        mToolTipState = kIdle;
        UnsubscribeIdle();
    }
    if (IsVisible(false))
        gLastHideTime = GetAppTickCount();
    RCPtr<LControl> parent = GetParent();
    if (!parent) {
        AssertionFailure(kToolTipFile, 130);
        return 0;
    }
    parent->ScheduleChildRemoval(self);
    return 0;
}

void LToolTip::Place()
{
    RCPtr<LRootWindow> root = GetTopLevelRootWindow();
    if (!root ||
        !PlaceInsideWindow(*this, {root->GetMousePosition().x, root->GetMousePosition().y + kBelowPointer}))
        AssertionFailure(kToolTipFile, 58);
}

} // namespace QF
