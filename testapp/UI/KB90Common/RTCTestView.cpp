/*
 * Shows the board's clock on two labels and writes a date and time chosen from six lists back to
 * it. Initialize must succeed first, since it finds the controls that the other paths use without
 * checking and takes out the idle subscription. From then on ProcessIdle leads through
 * RefreshIfDue to UpdateDateTimeLabels, which reads the clock, while a click on the set button
 * arrives through ReceiveNotification and ends in OnSetDateTimeClicked. mRefreshSubscribed is
 * shared by Initialize, OnConditionsChanged and ProcessIdle and has to match the real idle
 * subscription.
 */
#include "UI/KB90Common/RTCTestView.h"

#include "UI/KB90Common/BoardViewSupport.h"
#include "Engine/KB90Common/Platform/KB90SystemStatus.h"
#include "QFFramework/Notification/Notification.h"
#include "QFFramework/ObjectBase/Assert.h"
#include "QFFramework/ObjectBase/Exception.h"
#include "QFFramework/System/Clock.h"
#include "UI/TestAppCommon/ManualVerificationTestPanel.h"

#include <cstdio>
#include <cstdlib>
#include <string>

using namespace QF;

namespace {

constexpr const char* kFile = "UI/KB90Common/RTCTestView";
// Bit tested in both the current and the previous conditions, so that OnConditionsChanged can tell
// a change of visibility from other changes.
constexpr uint32_t kVisible = 0x800;
constexpr int64_t kRefreshMs = 1000;

String Number(int value)
{
    return String(std::to_string(value).c_str());
}

} // namespace

LRTCTestView::~LRTCTestView()
{
    mDateLabel = mTimeLabel = nullptr;
    mMonth = mDay = mYear = mHour = mMinute = mSecond = nullptr;
    mSetButton = nullptr;
    mHandler = nullptr;
}

void LRTCTestView::SetMillisecondSource(std::function<int64_t()> source)
{
    mMilliseconds = std::move(source);
}

// A missing child and a child of another type both end as a null cast and are reported under the
// child's name. The panel is dereferenced unchecked, so the caller has to test it first, as
// Initialize does.
RCPtr<LComboBox> LRTCTestView::FindList(const RCPtr<LControl>& panel, const char* name, int line)
{
    RCPtr<LComboBox> list(dynamic_cast<LComboBox*>(panel->FindChildByName(String(name)).Get()));
    if (!list)
        ThrowNullPointer((std::string("Cannot find child ") + name).c_str(), kFile, line);
    return list;
}

QFRESULT LRTCTestView::Initialize()
{
    const QFRESULT result = LTestModuleView::Initialize();
    if (result < 0)
        return result;
    mHandler = RCPtr<LNotificationHandler<LRTCTestView>>(new LNotificationHandler<LRTCTestView>(this));
    mDateLabel = RCPtr<LLabel>(dynamic_cast<LLabel*>(FindChildByName(String("dateLabel")).Get()));
    if (!mDateLabel)
        ThrowNullPointer("Cannot find child dateLabel", kFile, 44);
    mTimeLabel = RCPtr<LLabel>(dynamic_cast<LLabel*>(FindChildByName(String("timeLabel")).Get()));
    if (!mTimeLabel)
        ThrowNullPointer("Cannot find child timeLabel", kFile, 47);
    const RCPtr<LControl> datePanel = FindChildByName(String("setDatePanel"));
    if (!datePanel)
        ThrowNullPointer("Cannot find child setDatePanel", kFile, 50);
    mMonth = FindList(datePanel, "month", 52);
    mDay = FindList(datePanel, "day", 54);
    mYear = FindList(datePanel, "year", 56);
    const RCPtr<LControl> timePanel = FindChildByName(String("setTimePanel"));
    if (!timePanel)
        ThrowNullPointer("Cannot find child setTimePanel", kFile, 59);
    mHour = FindList(timePanel, "hour", 61);
    mMinute = FindList(timePanel, "minute", 63);
    mSecond = FindList(timePanel, "second", 65);

    // Items are plain numbers without leading zeros, because OnSetDateTimeClicked turns the chosen
    // text straight back into an integer: "7" becomes 7.
    for (int month = 1; month <= 12; ++month)
        mMonth->AddItem(Number(month));
    for (int day = 1; day <= 31; ++day)
        mDay->AddItem(Number(day));
    for (int year = 2016; year <= 2025; ++year)
        mYear->AddItem(Number(year));
    for (int n = 0; n <= 59; ++n) {
        mSecond->AddItem(Number(n));
        mMinute->AddItem(Number(n));
    }
    for (int hour = 0; hour <= 23; ++hour)
        mHour->AddItem(Number(hour));
    // Each starting text is one of the items added above, so keep the year inside the 2016 to 2025
    // range if either changes. Month and day get no starting text here; the click handler refuses
    // to write while a list is empty.
    mHour->SetText(String("12"));
    mMinute->SetText(String("0"));
    mSecond->SetText(String("0"));
    mYear->SetText(String("2020"));

    mSetButton = RCPtr<LButton>(dynamic_cast<LButton*>(FindChildByName(String("setDateTimeButton")).Get()));
    if (!mSetButton)
        ThrowNullPointer("Cannot find setDateTimeButton", kFile, 88);
    const QFRESULT subscribed = mHandler->Subscribe(&LRTCTestView::OnSetDateTimeClicked,
                                                    RCPtr<LNotificationDistributor>(mSetButton.Get()),
                                                    InternNotificationName("NID_LEFT_CLICK"));
    if (subscribed < 0)
        ThrowFailedResult(subscribed, kFile, 91);
    // Done last because an idle pass writes to both labels, which must have been found by then.
    // The flag tells OnConditionsChanged that the first showing needs no second subscription.
    SubscribeIdle();
    mRefreshSubscribed = true;
    return 0;
}

RCPtr<IManualVerificationTest> LRTCTestView::GetManualVerificationTest()
{
    return FindManualVerificationTest(RCPtr<LControl>(this), String("manualVerificationTest"));
}

void LRTCTestView::ResetTestResults()
{
    const RCPtr<LManualVerificationTestPanel> panel =
        FindManualVerificationTestPanel(RCPtr<LControl>(this), String("manualVerificationTest"));
    // The result is posted even when the panel is missing, so listeners still hear of the reset.
    if (panel)
        panel->ResetTestResults();
    else
        AssertionFailure(kFile, 140);
    PostTestResult(Variant());
}

void LRTCTestView::OnConditionsChanged(const RCPtr<LConditionsParam>& conditions)
{
    LTestModuleView::OnConditionsChanged(conditions);
    if (!conditions)
        return;
    // Only a change of the bit counts. Going from 0 to 0x800 subscribes unless Initialize has
    // already done so, and going from 0x800 to 0 unsubscribes. The flag keeps the two calls paired
    // when the same change is reported again.
    const bool now = (conditions->conditions & kVisible) != 0;
    const bool was = (conditions->previousConditions & kVisible) != 0;
    if (now && !was && !mRefreshSubscribed) {
        SubscribeIdle();
        mRefreshSubscribed = true;
    } else if (!now && was && mRefreshSubscribed) {
        UnsubscribeIdle();
        mRefreshSubscribed = false;
    }
}

void LRTCTestView::ProcessIdle()
{
    if (mRefreshSubscribed)
        RefreshIfDue();
}

void LRTCTestView::RefreshIfDue()
{
    const int64_t now = mMilliseconds ? mMilliseconds() : static_cast<int64_t>(GetMillisecondCounter());
    // With the last refresh at 5000, a call at 5999 returns and one at 6000 refreshes. The time
    // stored is that of the call, so a late idle pass shifts the next refresh instead of causing
    // several to catch up.
    if (now - mLastRefreshTime < kRefreshMs)
        return;
    mLastRefreshTime = now;
    UpdateDateTimeLabels();
}

void LRTCTestView::ShowFormatted(const RCPtr<LLabel>& label, const char* text)
{
    // The skin's "LABEL" is a format with one place for the text; only a
    // "%s" is honoured, so a stray directive cannot read past the argument.
    std::string shown = LocalizedText(*label, "LABEL").GetCString();
    // The first place found is replaced: "Date: %s" with "03/07/2020" gives "Date: 03/07/2020". A
    // format without a place is shown unchanged, without the value.
    const size_t at = shown.find("%s");
    if (at != std::string::npos)
        shown.replace(at, 2, text);
    label->SetText(String(shown.c_str()));
}

void LRTCTestView::UpdateDateTimeLabels()
{
    KB90::DateTime time;
    // Both buffers start with the failure text, so a failed read replaces the old time on the
    // labels instead of leaving it there as if it were current.
    char date[32] = "Failed to read";
    char clock[32] = "Failed to read";
    if (KB90::ReadRTC(time)) {
        std::snprintf(date, sizeof date, "%02d/%02d/%04d", time.month, time.day, time.year);
        std::snprintf(clock, sizeof clock, "%02d:%02d:%02d", time.hour, time.minute, time.second);
    }
    ShowFormatted(mDateLabel, date);
    ShowFormatted(mTimeLabel, clock);
}

NotificationHandlerResultCode LRTCTestView::OnSetDateTimeClicked(const RCPtr<LNotificationDistributor>&,
                                                                 const ConstRCPtr<LNotification>&)
{
    // The order here fixes the meaning of values[0] to values[5] below; change both together.
    const RCPtr<LComboBox> lists[] = {mSecond, mMinute, mHour, mDay, mMonth, mYear};
    int values[6] = {};
    for (int i = 0; i < 6; ++i) {
        const String& text = lists[i]->GetLabel();
        // All six lists are read before the clock is written, so one empty list leaves the clock
        // as it was. The click still counts as handled.
        if (text.IsEmpty()) {
            AssertionFailure(kFile, 185);
            return 1;
        }
        values[i] = std::atoi(text.GetCString());
    }
    KB90::DateTime time;
    time.second = values[0];
    time.minute = values[1];
    time.hour = values[2];
    time.day = values[3];
    time.month = values[4];
    time.year = values[5];
    if (!KB90::SetRTC(time))
        AssertionFailure(kFile, 199);
    return 1;
}

void LRTCTestView::ReceiveNotification(const RCPtr<LNotificationDistributor>& source,
                                       const ConstRCPtr<LNotification>& notification)
{
    // A nonzero answer from the handler means the notification was consumed; anything else goes on
    // to the base class.
    if (IsCreated() && notification && mHandler && mHandler->Handle(source, notification) != 0)
        return;
    LTestModuleView::ReceiveNotification(source, notification);
}

QFRESULT LRTCTestView::Unsubscribe(const RCPtr<LNotificationDistributor>& distributor, const char* name)
{
    // The handler's own entry is removed as well as the base class's, so that it keeps none for a
    // distributor that has been unsubscribed.
    if (mHandler)
        mHandler->Remove(distributor, InternNotificationName(name));
    return LTestModuleView::Unsubscribe(distributor, name);
}
