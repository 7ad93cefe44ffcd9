#include "Controls/ProgressBar.h"

#include "ObjectBase/Assert.h"
#include "Utilities/Computation/MathUtils.h"

namespace QF {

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
    if (value - mMarkValue > 0 && dt > 0) {
        if (dt > 1.0) {
            mMarkTime = nowSeconds;
            mMarkValue = value;
        }
        const double rate = (value - mStartValue) / (nowSeconds - mStartTime);
        remainingSeconds = MathUtils::Round((1.0 - value) / rate);
        updated = true;
    }
    if (value >= 1.0)
        mOn = false;
    return updated;
}

} // namespace QF
