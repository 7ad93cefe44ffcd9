/*
 * Runs a pull-and-replug test of the external supply from the idle pass. A paced poll turns the
 * raw voltage into a bar value and a connected or disconnected verdict, and a change of that
 * verdict writes the test state to the module's parameter. The status label is not touched on that
 * path: it changes when SetValue is called for the parameter. What the test remembers between
 * polls is mWaitingForDisconnect, the change it expects next. Initialize must succeed before the
 * first poll, because polling uses the child controls without checking them.
 */
#include "UI/KB90Common/SuperCapTestView.h"

#include "UI/DriverCommon/MainControl.h"
#include "UI/KB90Common/BoardViewSupport.h"
#include "Engine/KB90Common/Platform/KB90SystemStatus.h"
#include "QFFramework/ObjectBase/Assert.h"
#include "QFFramework/ObjectBase/Exception.h"
#include "QFFramework/System/Clock.h"
#include "Engine/TestAppCommon/RootModuleEngine.h"

#include <algorithm>
#include <string>

using namespace QF;

namespace {

constexpr const char* kFile = "UI/KB90Common/SuperCapTestView";
constexpr uint32_t kVisible = 0x800;
constexpr int64_t kPollMs = 20;
constexpr int32_t kTesting = 3;

const char* StateKey(int8_t value)
{
    switch (value) {
    case 0:
        return "LABEL_UNTESTED";
    case 1:
        return "LABEL_FAILED";
    case 2:
        return "LABEL_PASSED";
    case kTesting:
        return "LABEL_TESTING";
    default:
        return "";
    }
}

} // namespace

LSuperCapTestView::~LSuperCapTestView()
{
    mTestStatusLabel = nullptr;
    mInstructionsLabel = nullptr;
    mExternalPowerLabel = nullptr;
    mChargeBar = nullptr;
}

void LSuperCapTestView::SetMillisecondSource(std::function<int64_t()> source)
{
    mMilliseconds = std::move(source);
}

QFRESULT LSuperCapTestView::Initialize()
{
    const QFRESULT result = LControl::Initialize();
    if (result < 0)
        return result;
    // A missing child and a child of another class both come out of the cast as null, so either
    // one throws here and not later in a poll.
    mTestStatusLabel = RCPtr<LTestStatusMultiLookLabel>(
        dynamic_cast<LTestStatusMultiLookLabel*>(FindChildByName(String("testStatusLabel")).Get()));
    if (!mTestStatusLabel)
        ThrowNullPointer("Cannot fild testStatusLabel control", kFile, 41);
    mInstructionsLabel =
        RCPtr<LLabel>(dynamic_cast<LLabel*>(FindChildByName(String("instructionsLabel")).Get()));
    if (!mInstructionsLabel)
        ThrowNullPointer("Cannot fild instructionsLabel control", kFile, 44);
    mExternalPowerLabel =
        RCPtr<LLabel>(dynamic_cast<LLabel*>(FindChildByName(String("externalPowerStateLabel")).Get()));
    if (!mExternalPowerLabel)
        ThrowNullPointer("Cannot fild externalPowerStateLabel control", kFile, 47);
    mChargeBar = RCPtr<LProgressBar>(
        dynamic_cast<LProgressBar*>(FindChildByName(String("supercapLifeProgressBar")).Get()));
    if (!mChargeBar)
        ThrowNullPointer("Cannot find child supercapLifeProgressBar", kFile, 50);
    ShowLocalizedText(RCPtr<LControl>(mTestStatusLabel.Get()), *this, "LABEL_UNTESTED");
    ShowLocalizedText(RCPtr<LControl>(mInstructionsLabel.Get()), *this, "LABEL_DISCONNECT_POWER_SUPPLY");
    ShowLocalizedText(RCPtr<LControl>(mExternalPowerLabel.Get()), *this, "LABEL_EXTERNAL_POWER_UNKNOWN");
    return 0;
}

void LSuperCapTestView::OnConditionsChanged(const RCPtr<LConditionsParam>& conditions)
{
    if (!conditions) {
        AssertionFailure(kFile, 70);
        return;
    }
    // Only a change of the visible bit counts; when it is the same before and after, other
    // condition changes leave the polling as it is.
    const bool now = (conditions->conditions & kVisible) != 0;
    const bool was = (conditions->previousConditions & kVisible) != 0;
    if (now && !was)
        SetPolling(true);
    else if (!now && was)
        SetPolling(false);
}

void LSuperCapTestView::SetPolling(bool on)
{
    // Attachment and the visibility change can both ask: one request only,
    // so that hiding the view always stops the polling.
    if (on == mPolling)
        return;
    mPolling = on;
    if (on)
        SubscribeIdle();
    else
        UnsubscribeIdle();
}

void LSuperCapTestView::OnAttachedToRootWindow()
{
    LControl::OnAttachedToRootWindow();
    // Attachment alone is no reason to poll: a hidden view waits for its visibility change.
    if (IsVisible(true))
        SetPolling(true);
}

void LSuperCapTestView::ProcessIdle()
{
    const int64_t now = mMilliseconds ? mMilliseconds() : static_cast<int64_t>(GetMillisecondCounter());
    // With the last poll at 1000, a pass at 1019 returns and one at 1020 polls. The time of the
    // actual poll is stored, so a late pass is not followed by extra ones to catch up.
    if (now - mLastUpdate < kPollMs)
        return;
    mLastUpdate = now;
    UpdatePower();
}

void LSuperCapTestView::UpdatePower()
{
    const RCPtr<LControl> bar(mChargeBar.Get());
    const RCPtr<LControl> power(mExternalPowerLabel.Get());
    int32_t raw = 0;
    // A failed read leaves mWaitingForDisconnect alone, so the test resumes from the same point
    // once readings return.
    if (!KB90::ReadSupercapVoltageRaw(raw)) {
        mChargeBar->SetValue(0.0);
        ShowLocalizedText(power, *this, "LABEL_EXTERNAL_POWER_UNKNOWN");
        return;
    }
    const int32_t fullScale = KB90::GetSupercapFullScaleRaw();
    // The cast comes before the division, as an integer division would give 0 for readings below
    // full scale. Readings above full scale are held at 1.0.
    mChargeBar->SetValue(std::min(1.0, static_cast<double>(raw) / fullScale));
    // With a full scale of 1000 the limit is 700: 699 counts as disconnected, 700 as connected.
    const bool disconnected = raw < fullScale * 70 / 100;
    ShowLocalizedText(power, *this,
                      disconnected ? "LABEL_EXTERNAL_POWER_DISCONNECTED" : "LABEL_EXTERNAL_POWER_CONNECTED");
    if (const RCPtr<LControl> overlay = mChargeBar->FindChildByName(String("activeOverlay")))
        overlay->SelectLook(disconnected ? 0 : 1);
    else
        AssertionFailure(kFile, 118);
    const RCPtr<LControl> instructions(mInstructionsLabel.Get());
    // Each branch needs the verdict to differ from the last one, so a steady supply writes
    // nothing. Starting connected, a pull writes testing and the return writes passed.
    if (mWaitingForDisconnect && disconnected) {
        ShowLocalizedText(instructions, *this, "LABEL_CONNECT_POWER_SUPPLY");
        WriteState(kTesting, 124);
    } else if (!mWaitingForDisconnect && !disconnected) {
        ShowLocalizedText(instructions, *this, "LABEL_DISCONNECT_POWER_SUPPLY");
        WriteState(Passed, 128);
    }
    // Updated last, because the branches above compare the new verdict with the old expectation.
    mWaitingForDisconnect = !disconnected;
}

void LSuperCapTestView::WriteState(int8_t value, int line)
{
    WriteParamInt8(*this, GetFirstParamID(), value, kFile, line);
}

ITestModule::TestResult LSuperCapTestView::GetTestResult()
{
    const RCPtr<LRootModuleEngine> engine = GetRootModuleEngine();
    if (!engine) {
        AssertionFailure(kFile, 150);
        return static_cast<TestResult>(5);
    }
    Variant value;
    engine->GetDeviceParamValue(ParamDescriptor(GetFirstParamID(), Variant()), value);
    return static_cast<TestResult>(value.ToInt8());
}

void LSuperCapTestView::ResetTestResults()
{
    // Without the main control at the top, nothing is written and no result is announced.
    if (!dynamic_cast<LMainControl*>(GetTopLevelControl().Get())) {
        AssertionFailure(kFile, 161);
        return;
    }
    WriteState(Untested, 161);
    PostTestResult(Variant());
}

int32_t LSuperCapTestView::SetValue(const ParamDescriptor& descriptor, const Variant& value, bool)
{
    if (descriptor.ParamID == GetFirstParamID()) {
        const int8_t state = value.ToInt8();
        ShowLocalizedText(RCPtr<LControl>(mTestStatusLabel.Get()), *this, StateKey(state));
        mTestStatusLabel->SetStatus(static_cast<TestResult>(state));
        mTestStatusLabel->SetVisible(true);
    } else {
        AssertionFailure(kFile, 180);
    }
    // Announced for a foreign parameter too, after the assertion.
    PostTestResult(Variant());
    return 0;
}
