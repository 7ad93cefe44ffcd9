#include "UI/TestAppCommon/OutputSelectPanel.h"

#include "QFFramework/Notification/Notification.h"
#include "QFFramework/ObjectBase/Assert.h"
#include "QFFramework/ObjectBase/Exception.h"

#include <new>
#include <vector>

namespace QF {

namespace {
constexpr const char* kFile = "UI/TestAppCommon/OutputSelectPanel";
constexpr int32_t kMaskBits = 32;

[[noreturn]] void ThrowNullPointer(const char* text, int line)
{
    ThrowRuntimeError(
        BuildExceptionMessage("Runtime Error", (std::string("Null Pointer : ") + text).c_str(), kFile, line)
            .c_str());
}
} // namespace

LOutputSelectPanel::~LOutputSelectPanel() = default;

QFRESULT LOutputSelectPanel::Initialize()
{
    const QFRESULT result = LPanel::Initialize();
    if (result < 0)
        return result;
    mNotificationHandler = new (std::nothrow) LNotificationHandler<LOutputSelectPanel>(this);
    if (!mNotificationHandler)
        ThrowNullPointer("Can not create notification handler", 28);
    const RCPtr<LControl> toggle = FindChildByName(String("toggleAllOutputsButton"));
    mToggleAllButton = RCPtr<LButton>(dynamic_cast<LButton*>(toggle.Get()));
    if (!mToggleAllButton)
        ThrowNullPointer("Cannot find toggleAllOutputsButton", 32);
    const char* click = InternNotificationName("NID_LEFT_CLICK");
    QFRESULT subscribed =
        mNotificationHandler->Subscribe(&LOutputSelectPanel::OnToggleAllClicked,
                                        RCPtr<LNotificationDistributor>(mToggleAllButton.Get()), click);
    if (subscribed < 0)
        ThrowFailedResult(subscribed, kFile, 33);
    mOutputButtons.RemoveAll();
    std::vector<RCPtr<LControl>> descendants;
    ForEachDescendant(descendants);
    for (const RCPtr<LControl>& control : descendants) {
        LButton* button = dynamic_cast<LButton*>(control.Get());
        if (!button || button == mToggleAllButton.Get())
            continue;
        mOutputButtons.Add(RCPtr<LButton>(button));
        subscribed = mNotificationHandler->Subscribe(&LOutputSelectPanel::OnOutputButtonClicked,
                                                     RCPtr<LNotificationDistributor>(button), click);
        if (subscribed < 0)
            ThrowFailedResult(subscribed, kFile, 46);
    }
    const int32_t n = mOutputButtons.GetCount();
    mAllOutputsMask = n >= kMaskBits ? 0xFFFFFFFFu : (1u << n) - 1u;
    RefreshButtons();
    return result;
}

void LOutputSelectPanel::ReceiveNotification(const RCPtr<LNotificationDistributor>& source,
                                             const ConstRCPtr<LNotification>& notification)
{
    if (IsCreated() && notification && mNotificationHandler &&
        mNotificationHandler->Handle(source, notification) != 0)
        return;
    LPanel::ReceiveNotification(source, notification);
}

QFRESULT LOutputSelectPanel::Unsubscribe(const RCPtr<LNotificationDistributor>& distributor, const char* name)
{
    if (mNotificationHandler)
        mNotificationHandler->Remove(distributor, InternNotificationName(name));
    return LPanel::Unsubscribe(distributor, name);
}

void LOutputSelectPanel::SetOutputMask(uint32_t mask)
{
    mOutputMask = mask;
    RefreshButtons();
}

void LOutputSelectPanel::RefreshButtons()
{
    for (int32_t i = 0; i < mOutputButtons.GetCount(); ++i)
        if (LButton* button = mOutputButtons.GetData()[i].Get())
            button->SetChecked(i < kMaskBits && ((mOutputMask >> i) & 1u));
}

NotificationHandlerResultCode
LOutputSelectPanel::OnOutputButtonClicked(const RCPtr<LNotificationDistributor>& source,
                                          const ConstRCPtr<LNotification>&)
{
    LButton* button = dynamic_cast<LButton*>(source.Get());
    if (!button) {
        AssertionFailure(kFile, 79);
        return 1;
    }
    int32_t index = -1;
    for (int32_t i = 0; i < mOutputButtons.GetCount(); ++i)
        if (mOutputButtons.GetData()[i].Get() == button)
            index = i;
    if (index < 0) {
        AssertionFailure(kFile, 82);
        return 1;
    }
    if (index < kMaskBits) {
        const uint32_t bit = 1u << index;
        if (mOutputMask & bit)
            mOutputMask &= ~bit & mAllOutputsMask;
        else
            mOutputMask |= bit;
    }
    RefreshButtons();
    PostNotification("NID_OUTPUT_SELECTION_CHANGED");
    return 1;
}

NotificationHandlerResultCode
LOutputSelectPanel::OnToggleAllClicked(const RCPtr<LNotificationDistributor>& source,
                                       const ConstRCPtr<LNotification>&)
{
    LButton* button = dynamic_cast<LButton*>(source.Get());
    if (!button) {
        AssertionFailure(kFile, 106);
        return 1;
    }
    if (button != mToggleAllButton.Get()) {
        AssertionFailure(kFile, 108);
        return 1;
    }
    bool anyOff = false;
    for (int32_t i = 0; i < mOutputButtons.GetCount() && i < kMaskBits; ++i)
        if (!((mOutputMask >> i) & 1u))
            anyOff = true;
    mOutputMask = anyOff ? mAllOutputsMask : 0u;
    RefreshButtons();
    PostNotification("NID_OUTPUT_SELECTION_CHANGED");
    return 1;
}

} // namespace QF
