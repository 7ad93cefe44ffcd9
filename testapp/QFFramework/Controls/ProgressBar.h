#pragma once

// The progress bar's display rules, ahead of the control itself: the filled
// overlay's width, the percentage text, the remaining-time text from its
// seven localized words, and the remaining-time estimate from the average
// progress since the estimate was switched on.

#include "QFFramework/ControlBase/Control.h"
#include "QFFramework/Controls/Label.h"
#include "QFFramework/Controls/Panel.h"
#include "QFFramework/Utilities/Storage/StringT.h"

namespace QF {

struct ProgressWords
{
    String hoursSingular, hoursPlural;
    String minutesSingular, minutesPlural;
    String secondsSingular, secondsPlural;
    String remaining;
};

// The overlay's width on a bar of barWidth pixels; below 1 the overlay hides.
int ProgressOverlayWidth(double normalizedValue, int barWidth);
// The percentage with no decimals and no percent sign.
String ProgressPercentText(double normalizedValue);
// "1 hour 0 minutes 5 seconds remaining"; a negative count is 0 (line 133).
String ProgressTimeRemainingText(int seconds, const ProgressWords& words);

class ProgressEstimate
{
public:
    // Switching on again keeps the first start; off keeps the last text.
    void Enable(bool on, double nowSeconds, double value);
    bool IsOn() const { return mOn; }
    // A value increase since the last mark gives the seconds still to go
    // (true); the estimate switches itself off when the value reaches 1.
    bool Update(double nowSeconds, double value, int& remainingSeconds);

private:
    bool mOn = false;
    double mStartTime = 0;
    double mStartValue = 0;
    double mMarkTime = 0;
    double mMarkValue = 0;
};

// The bar: the child "activeOverlay" (a panel) sized to the filled part,
// "percentCompleteLabel" showing the percentage and "timeRemainingLabel"
// (hidden until an estimate runs). It reads no skin parameters.
class LProgressBar : public LControl
{
public:
    using LControl::LControl;
    ~LProgressBar() override;

    QFRESULT Initialize() override;
    QFRESULT OnCreated() override;
    void OnValueChanged() override;

    virtual void SetTimeRemaining(int seconds);
    virtual void EnableTimeEstimate(bool on);
    bool IsEstimating() const { return mEstimate.IsOn(); }

private:
    RCPtr<LPanel> mActiveOverlay;
    RCPtr<LLabel> mTimeRemainingLabel;
    RCPtr<LLabel> mPercentCompleteLabel;
    ProgressWords mWords;
    ProgressEstimate mEstimate;
};

} // namespace QF
