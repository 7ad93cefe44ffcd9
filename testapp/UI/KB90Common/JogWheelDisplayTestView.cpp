#include "UI/KB90Common/JogWheelDisplayTestView.h"

#include "QFFramework/Debug/DebugTracer.h"
#include "QFFramework/Notification/Notification.h"
#include "QFFramework/Notification/NotificationCenter.h"
#include "QFFramework/ObjectBase/Assert.h"
#include "QFFramework/ObjectBase/Exception.h"
#include "UI/TestAppCommon/ManualVerificationTestPanel.h"

#include <cstdio>
#include <string>

namespace QF {

namespace {

constexpr const char* kFile = "UI/KB90Common/JogWheelDisplayTestView";
constexpr uint32_t kVisible = 0x800;

} // namespace

LJogWheelDisplayTestView::~LJogWheelDisplayTestView()
{
    mEngine = nullptr;
    mWaitingLabel = nullptr;
    mHandler = nullptr;
}

QFRESULT LJogWheelDisplayTestView::Initialize()
{
    const QFRESULT result = LTestModuleView::Initialize();
    if (result < 0)
        return result;
    mHandler = RCPtr<LNotificationHandler<LJogWheelDisplayTestView>>(
        new LNotificationHandler<LJogWheelDisplayTestView>(this));
    if (!mHandler)
        ThrowNullPointer("Failed to create notification handler", kFile, 40);
    mWaitingLabel =
        RCPtr<LLabel>(dynamic_cast<LLabel*>(FindChildByName(String("waitingForDisplaysLabel")).Get()));
    if (!mWaitingLabel)
        ThrowNullPointer("Failed to find child control waitingForDisplaysLabel", kFile, 44);
    const QFRESULT subscribed =
        mHandler->Subscribe(&LJogWheelDisplayTestView::OnJogWheelDisplayTestEngineChanged,
                            RCPtr<LNotificationDistributor>(GetDefaultNotificationCenter().Get()),
                            InternNotificationName(LJogWheelDisplayTestEngine::kChangedNotification));
    if (subscribed < 0)
        ThrowFailedResult(subscribed, kFile, 48);
    SetVerificationPanelVisible(false);
    mEngine = LJogWheelDisplayTestEngine::Create();
    if (!mEngine)
        ThrowNullPointer("Failed to create LJogWheelDisplayTestEngine", kFile, 52);
    JogWheelDisplayTestEngineSettings settings;
    settings.displayIDSubtestEnabled = false;
    settings.decrementMessages.Add(MidiMessage(String("B0067F")));
    settings.incrementMessages.Add(MidiMessage(String("B00601")));
    // A second initialisation is refused by the engine; the first starts its worker.
    mEngine->Initialize(settings);
    return result;
}

QFRESULT LJogWheelDisplayTestView::Uninitialize()
{
    // The engine's display worker is stopped and joined with the view, not
    // whenever the engine's last reference happens to go.
    if (mEngine) {
        mEngine->Stop();
        mEngine->Uninitialize();
    }
    return LTestModuleView::Uninitialize();
}

RCPtr<IManualVerificationTest> LJogWheelDisplayTestView::GetManualVerificationTest()
{
    return FindManualVerificationTest(RCPtr<LControl>(this), String("manualVerificationTest"));
}

void LJogWheelDisplayTestView::ResetTestResults()
{
    LTestModuleView::ResetTestResults();
    if (mEngine)
        mEngine->ResetToOff();
}

void LJogWheelDisplayTestView::OnConditionsChanged(const RCPtr<LConditionsParam>& conditions)
{
    if (conditions && mEngine) {
        const bool now = (conditions->conditions & kVisible) != 0;
        const bool was = (conditions->previousConditions & kVisible) != 0;
        if (now && !was) {
            Trace("activating test engine");
            mEngine->Start();
        } else if (!now && was) {
            Trace("deactivating test engine");
            mEngine->Stop();
        }
    }
    LTestModuleView::OnConditionsChanged(conditions);
}

NotificationHandlerResultCode
LJogWheelDisplayTestView::OnJogWheelDisplayTestEngineChanged(const RCPtr<LNotificationDistributor>&,
                                                             const ConstRCPtr<LNotification>& notification)
{
    const auto* payload = notification ? dynamic_cast<const JogWheelDisplayTestEngineChangedNotification*>(
                                             notification->GetPayload().Get())
                                       : nullptr;
    if (payload) {
        if (payload->kind == JogWheelDisplayTestEngineChangedNotificationPayload::StateChanged)
            OnTestEngineStateChanged(payload->value);
        else if (payload->kind == JogWheelDisplayTestEngineChangedNotificationPayload::Verification)
            SetVerificationPanelVisible(payload->value != 0);
    }
    return 1;
}

void LJogWheelDisplayTestView::OnTestEngineStateChanged(int32_t state)
{
    SetWaitingForDisplays(state != LJogWheelDisplayTestEngine::Initialized);
}

void LJogWheelDisplayTestView::SetWaitingForDisplays(bool waiting)
{
    char text[48];
    std::snprintf(text, sizeof text, "isWaitingForDisplays=%d", waiting ? 1 : 0);
    Trace(text);
    if (mWaitingLabel)
        mWaitingLabel->SetVisible(waiting);
}

void LJogWheelDisplayTestView::SetVerificationPanelVisible(bool visible)
{
    char text[48];
    std::snprintf(text, sizeof text, "isVerificationPanelVisible=%d", visible ? 1 : 0);
    Trace(text);
    const RCPtr<LManualVerificationTestPanel> panel =
        FindManualVerificationTestPanel(RCPtr<LControl>(this), String("manualVerificationTest"));
    if (panel)
        panel->SetVisible(visible);
}

void LJogWheelDisplayTestView::Trace(const char* text)
{
    gDebugTracer.TraceLine(-1, "LJogWheelDislplayTestView: %s", text);
}

void LJogWheelDisplayTestView::ReceiveNotification(const RCPtr<LNotificationDistributor>& source,
                                                   const ConstRCPtr<LNotification>& notification)
{
    if (IsCreated() && notification && mHandler && mHandler->Handle(source, notification) != 0)
        return;
    LTestModuleView::ReceiveNotification(source, notification);
}

QFRESULT LJogWheelDisplayTestView::Unsubscribe(const RCPtr<LNotificationDistributor>& distributor,
                                               const char* name)
{
    if (mHandler)
        mHandler->Remove(distributor, InternNotificationName(name));
    return LTestModuleView::Unsubscribe(distributor, name);
}

} // namespace QF
