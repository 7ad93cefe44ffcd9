#pragma once

// A passive status display of the board: clock and load of the four CPU
// cores, the memory and GPU clocks, two temperatures and the number of
// touches on the screen, refreshed from the idle pass while it is shown.

#include "QFFramework/Controls/Label.h"
#include "QFFramework/Controls/Panel.h"
#include "Engine/KB90Common/Platform/KB90SystemStatus.h"

#include <cstdint>
#include <functional>
#include <vector>

class LSystemStatusPanel : public QF::LPanel
{
public:
    using QF::LPanel::LPanel;
    ~LSystemStatusPanel() override;

    QF::QFRESULT Initialize() override;
    void OnConditionsChanged(const QF::RCPtr<QF::LConditionsParam>& conditions) override;
    void ProcessIdle() override;

    void RefreshStatistics();
    void RefreshActiveTouches();
    void UpdateCPULabel(const QF::RCPtr<QF::LLabel>& label, int32_t cpu);
    void UpdateMemoryClockLabel(const QF::RCPtr<QF::LLabel>& label);
    void UpdateGPUClockLabel(const QF::RCPtr<QF::LLabel>& label);
    void UpdateThermalZoneLabel(const QF::RCPtr<QF::LLabel>& label, int32_t zone);
    void ShowLabelValue(const QF::RCPtr<QF::LLabel>& label, bool failed, const QF::String& value);

    // The load of a sample in percent; 0 when no tick passed between the
    // two samples.
    static uint32_t LoadPercent(const QF::KB90::CPUStatistics::Usage& usage);
    // The millisecond counter the refreshes are timed on (tests inject one).
    void SetMillisecondSource(std::function<uint32_t()> source);

private:
    std::vector<QF::RCPtr<QF::LLabel>> mCPULabels;
    QF::RCPtr<QF::LLabel> mMemoryClockLabel;
    QF::RCPtr<QF::LLabel> mGPUClockLabel;
    QF::RCPtr<QF::LLabel> mTouchesLabel;
    std::vector<QF::RCPtr<QF::LLabel>> mThermalLabels;
    int64_t mLastStatisticsRefresh = 0;
    int64_t mLastTouchesRefresh = 0;
    QF::KB90::CPUStatistics mCPUStatistics;
    std::function<uint32_t()> mMilliseconds;
};
