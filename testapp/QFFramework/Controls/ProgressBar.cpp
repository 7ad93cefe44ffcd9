/*
 * Turns a normalized value into what the bar shows: a filled overlay, a percentage and, while an
 * estimate runs, the time left. Free functions do the width and text arithmetic, and a small
 * estimator holds the timing state, so neither needs a control. Initialize looks up the child
 * controls and the localized words; after that each value change passes through OnValueChanged,
 * which updates the children and feeds the estimator. Child controls are optional, so the code
 * tests each pointer before using it.
 */
#include "QFFramework/Controls/ProgressBar.h"

#include "QFFramework/Application/FrameworkAppServices.h"
#include "QFFramework/ControlBase/ControlFactory.h"
#include "QFFramework/ControlBase/StringTable.h"
#include "QFFramework/Controls/Label.h"
#include "QFFramework/Controls/Panel.h"
#include "QFFramework/Controls/PlacementEdit.h"
#include "QFFramework/ObjectBase/Assert.h"
#include "QFFramework/Utilities/Computation/MathUtils.h"

namespace QF {

// A value outside 0 to 1 is reported but still converted, not clamped. For example 0.25 on a 200
// pixel bar gives 25 percent and a width of 50.
int ProgressOverlayWidth(double normalizedValue, int barWidth)
{
    const double pct = normalizedValue * 100.0;
    if (pct < 0 || pct > 100)
        AssertionFailure("Controls/ProgressBar", 75); // shown as computed
    return MathUtils::Round(pct * barWidth / 100.0);
}

String ProgressPercentText(double normalizedValue)
{
    return String::FormatString("%.0lf", normalizedValue * 100.0);
}

// Splits the count by division and remainder: 3725 seconds gives 1 hour, 125 / 60 = 2 minutes and
// 5 seconds. Singular words are used for exactly 1, so 0 takes the plural.
String ProgressTimeRemainingText(int seconds, const ProgressWords& words)
{
    if (seconds < 0) {
        AssertionFailure("Controls/ProgressBar", 133);
        seconds = 0;
    }
    String text;
    if (seconds == 0) {
        text.Append(String("0 "));
        text.Append(words.secondsPlural);
    } else {
        const int h = seconds / 3600;
        const int m = (seconds % 3600) / 60;
        const int s = seconds % 60;
        if (h != 0) {
            text.Append(String::FormatString("%d ", h));
            text.Append(h == 1 ? words.hoursSingular : words.hoursPlural);
            text.AppendChar(' ');
        }
        // Once hours are shown, minutes stay in the text even at 0, so no unit is skipped between
        // hours and seconds.
        if (h != 0 || m != 0) {
            text.Append(String::FormatString("%d ", m));
            text.Append(m == 1 ? words.minutesSingular : words.minutesPlural);
            text.AppendChar(' ');
        }
        text.Append(String::FormatString("%d ", s));
        text.Append(s == 1 ? words.secondsSingular : words.secondsPlural);
    }
    text.AppendChar(' ');
    text.Append(words.remaining);
    return text;
}

// A call that doesn't change the state returns early; otherwise a repeated switch-on would move
// the start point and lose the average.
void ProgressEstimate::Enable(bool on, double nowSeconds, double value)
{
    if (on == mOn)
        return;
    mOn = on;
    if (on) {
        mStartTime = mMarkTime = nowSeconds;
        mStartValue = mMarkValue = value;
    }
}

bool ProgressEstimate::Update(double nowSeconds, double value, int& remainingSeconds)
{
    if (!mOn)
        return false;
    bool updated = false;
    const double dt = nowSeconds - mMarkTime;
    // The mark is at or after the start in both time and value, so these two tests also keep the
    // divisor and the rate above zero.
    if (value - mMarkValue > 0 && dt > 0) {
        // The mark moves at most about once a second; until then further calls compare with the
        // older mark.
        if (dt > 1.0) {
            mMarkTime = nowSeconds;
            mMarkValue = value;
        }
        const double rate = (value - mStartValue) / (nowSeconds - mStartTime);
        remainingSeconds = MathUtils::Round((1.0 - value) / rate);
        updated = true;
    }
    // Tested last, so the call that reaches 1 still delivers its final 0 seconds.
    if (value >= 1.0)
        mOn = false;
    return updated;
}

namespace {
double RunningTime()
{
    return GetAppTickCount() / 1000.0;
}

// Gives null both when the child is missing and when it has another type.
template <class T> RCPtr<T> ChildAs(const LControl& parent, const char* name)
{
    RCPtr<LControl> child = parent.FindChildByName(String(name));
    return RCPtr<T>(dynamic_cast<T*>(child.Get()));
}
} // namespace

LProgressBar::~LProgressBar() = default;

QFRESULT LProgressBar::Initialize()
{
    const QFRESULT result = LControl::Initialize();
    if (!mNotificationHandlerRCPtr)
        AssertionFailure("Controls/ProgressBar", 37);
    mActiveOverlay = ChildAs<LPanel>(*this, "activeOverlay");
    mTimeRemainingLabel = ChildAs<LLabel>(*this, "timeRemainingLabel");
    if (mTimeRemainingLabel)
        mTimeRemainingLabel->SetVisible(false);
    mPercentCompleteLabel = ChildAs<LLabel>(*this, "percentCompleteLabel");
    if (RCPtr<LStringTable> words = LControlFactory::Get().GetFrameworkStringTable()) {
        words->Lookup("HOURS_SINGULAR", mWords.hoursSingular);
        words->Lookup("HOURS_PLURAL", mWords.hoursPlural);
        words->Lookup("MINUTES_SINGULAR", mWords.minutesSingular);
        words->Lookup("MINUTES_PLURAL", mWords.minutesPlural);
        words->Lookup("SECONDS_SINGULAR", mWords.secondsSingular);
        words->Lookup("SECONDS_PLURAL", mWords.secondsPlural);
        words->Lookup("REMAINING", mWords.remaining);
    }
    SetValue(0.0);
    SetValueRange(0, 0.0, 100.0);
    return result;
}

QFRESULT LProgressBar::OnCreated()
{
    SetNotFocusable(true);
    OnValueChanged(); // the initial value shows even when SetValue(0) changed nothing
    return 0;
}

void LProgressBar::OnValueChanged()
{
    const double value = GetValue();
    const int width = ProgressOverlayWidth(value, static_cast<int>(GetRect().width));
    if (mActiveOverlay) {
        if (width < 1) {
            mActiveOverlay->SetVisible(false);
        } else {
            mActiveOverlay->SetVisible(true);
            // The width is set as an absolute size with no relative share.
            EditAxisPlacement(*mActiveOverlay, 0, [width](AxisPlacement&, PlacementReference& size) {
                size.mKind = kRefSelf;
                size.mRel = 0;
                size.mAbs = width;
            });
        }
    }
    if (mPercentCompleteLabel)
        mPercentCompleteLabel->SetText(ProgressPercentText(value));
    int remaining = 0;
    // While the estimate is off, Update returns false and the time label stays as it was.
    if (mEstimate.Update(RunningTime(), value, remaining))
        SetTimeRemaining(remaining);
}

void LProgressBar::EnableTimeEstimate(bool on)
{
    mEstimate.Enable(on, RunningTime(), GetValue());
}

void LProgressBar::SetTimeRemaining(int seconds)
{
    const String text = ProgressTimeRemainingText(seconds, mWords);
    if (!mTimeRemainingLabel)
        return;
    mTimeRemainingLabel->SetVisible(true);
    mTimeRemainingLabel->SetText(text);
}

} // namespace QF
