#pragma once

#include "core/statetree/StateNode.h"

#include <QString>

#include <cstdint>
#include <functional>

class QTimer;

// "/Engine/GigTimer": a countdown for a performance slot. The user types hours and minutes in
// "TimeValue" and counts down that long ("StartTimer") or to that time of day ("EndTimer");
// "TimeValue" then shows the time left, and past the end the time over, while "IsFlashing" is on.
class GigTimerControl : public RefcountedStateNode
{
public:
    static constexpr int TickInterval = 100; // ms

    GigTimerControl(vey::INode* parent, const vey::refptr<StateMap>& stateMap);
    ~GigTimerControl() override;

    void stateChanged(Property* property) override;
    // Every 100 ms while the countdown runs: the display and the flash.
    void tick();

    // Milliseconds since the epoch; the wall clock unless a test sets another.
    void setClock(std::function<int64_t()> now) { m_now = std::move(now); }
    bool ticking() const;
    int64_t targetTime() const { return m_targetTime; }
    // Hours, minutes and seconds, each at least two digits.
    static QString formatTime(int64_t hours, int64_t minutes, int64_t seconds);

private:
    void startCountdown();
    void countToTimeOfDay();
    void resetTimer(Property* trigger);
    void normaliseText();
    void beginCounting();

    vey::refptr<Property> m_start;
    vey::refptr<Property> m_end;
    vey::refptr<Property> m_reset;
    vey::refptr<Property> m_timeValue;
    vey::refptr<Property> m_editing;
    vey::refptr<Property> m_counting;
    vey::refptr<Property> m_flashing;
    QTimer* m_tickTimer = nullptr;
    std::function<int64_t()> m_now;
    int64_t m_startTime = 0;
    int64_t m_lastTick = 0;
    int64_t m_targetTime = 0;
    bool m_normalising = false;
};
