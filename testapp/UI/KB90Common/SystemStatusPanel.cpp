/*
 * Polls board readings from the idle pass and writes them into labels. Two independent timers in
 * ProcessIdle pace the work, a short one for touches and a long one for clocks, loads and
 * temperatures. Each reading ends in ShowLabelValue, which puts either the value or a failure text
 * into the label's own format. Initialize subscribes to the idle pass, and later visibility
 * changes switch that subscription.
 */
#include "UI/KB90Common/SystemStatusPanel.h"

#include "QFFramework/ControlBase/ControlParams.h"
#include "QFFramework/ControlBase/RootWindow.h"
#include "QFFramework/ControlBase/StringTable.h"
#include "QFFramework/ObjectBase/Assert.h"
#include "QFFramework/ObjectBase/Exception.h"
#include "QFFramework/System/Clock.h"

#include <cstdio>
#include <string>

using namespace QF;

namespace {

constexpr const char* kFile = "UI/KB90Common/SystemStatusPanel";
constexpr uint32_t kVisible = 0x800;
constexpr int64_t kTouchesIntervalMs = 5;
constexpr int64_t kStatisticsIntervalMs = 500;

String Localized(LControl& control, const char* key)
{
    String text;
    const RCPtr<LStringTable> table = control.GetStringTable();
    // A missing table and a missing key are treated alike: an assertion and an empty text, so the
    // caller needs no check.
    if (!table || !table->Lookup(key, text)) {
        AssertionFailure(kFile, 196);
        return String();
    }
    return text;
}

// The skin's format with the value in place of its "%s": the format is
// data, so nothing else in it is read as a conversion.
std::string FormatLabel(const char* format, const char* value)
{
    std::string out;
    bool used = false;
    // The format "100%% %s" with the value "ok" gives "100% ok". The value is appended without
    // being scanned, so a percent sign in it survives. A second "%s" or a lone "%" at the end is
    // copied as it stands.
    for (const char* p = format; *p; ++p) {
        if (p[0] == '%' && p[1] == '%') {
            out += '%';
            ++p;
        } else if (p[0] == '%' && p[1] == 's' && !used) {
            out += value;
            used = true;
            ++p;
        } else {
            out += *p;
        }
    }
    return out;
}

std::string Printf(const char* format, double value)
{
    char text[64];
    // The format must hold exactly one conversion for a double; text beyond 63 characters is cut.
    std::snprintf(text, sizeof text, format, value);
    return text;
}

} // namespace

LSystemStatusPanel::~LSystemStatusPanel()
{
    mThermalLabels.clear();
    mTouchesLabel = nullptr;
    mGPUClockLabel = nullptr;
    mMemoryClockLabel = nullptr;
    mCPULabels.clear();
}

void LSystemStatusPanel::SetMillisecondSource(std::function<uint32_t()> source)
{
    mMilliseconds = std::move(source);
}

QFRESULT LSystemStatusPanel::Initialize()
{
    const QFRESULT result = LPanel::Initialize();
    if (result < 0)
        return result;
    // Throws with the child's name if it is missing or not a label, so after Initialize no label
    // is null.
    auto label = [this](const char* name) {
        RCPtr<LLabel> found(dynamic_cast<LLabel*>(FindChildByName(String(name)).Get()));
        if (!found)
            ThrowRuntimeError(
                BuildExceptionMessage("Runtime Error",
                                      (std::string("Null Pointer : Cannot find child ") + name).c_str(),
                                      kFile, 120)
                    .c_str());
        return found;
    };
    // Emptied first so that a repeated Initialize does not append a second set. The order of the
    // names matters, since a label's index is the core number.
    mCPULabels.clear();
    for (const char* name : {"cpu0InfoLabel", "cpu1InfoLabel", "cpu2InfoLabel", "cpu3InfoLabel"})
        mCPULabels.push_back(label(name));
    mMemoryClockLabel = label("memoryClockLabel");
    mGPUClockLabel = label("gpuClockLabel");
    mThermalLabels.clear();
    for (const char* name : {"tempThermalZone1Label", "tempThermalZone2Label"})
        mThermalLabels.push_back(label(name));
    mTouchesLabel = label("activeTouchesLabel");
    // The first refresh then shows the load since creation.
    mCPUStatistics.Update();
    SubscribeIdle();
    return 0;
}

void LSystemStatusPanel::OnConditionsChanged(const RCPtr<LConditionsParam>& conditions)
{
    if (!conditions)
        return;
    // Only the change of the visible bit switches the subscription; other condition changes are
    // ignored.
    const bool was = conditions->previousConditions & kVisible;
    const bool is = conditions->conditions & kVisible;
    if (is && !was)
        SubscribeIdle();
    else if (was && !is)
        UnsubscribeIdle();
}

void LSystemStatusPanel::ProcessIdle()
{
    // With idle passes 20 ms apart, touches are refreshed on each pass and the statistics on every
    // 25th.
    const int64_t now = mMilliseconds ? mMilliseconds() : GetMillisecondCounter();
    if (now - mLastTouchesRefresh >= kTouchesIntervalMs) {
        mLastTouchesRefresh = now;
        RefreshActiveTouches();
    }
    if (now - mLastStatisticsRefresh >= kStatisticsIntervalMs) {
        mLastStatisticsRefresh = now;
        RefreshStatistics();
    }
}

void LSystemStatusPanel::RefreshStatistics()
{
    // One update before the loop, so that the cores' loads all come from the same sampling.
    mCPUStatistics.Update();
    for (size_t cpu = 0; cpu < mCPULabels.size(); ++cpu)
        UpdateCPULabel(mCPULabels[cpu], static_cast<int32_t>(cpu));
    UpdateMemoryClockLabel(mMemoryClockLabel);
    UpdateGPUClockLabel(mGPUClockLabel);
    // Zones are numbered from 1, so index 0 shows zone 1.
    for (size_t zone = 0; zone < mThermalLabels.size(); ++zone)
        UpdateThermalZoneLabel(mThermalLabels[zone], static_cast<int32_t>(zone + 1));
}

uint32_t LSystemStatusPanel::LoadPercent(const KB90::CPUStatistics::Usage& usage)
{
    const uint64_t total = usage.values[KB90::CPUStatistics::kTotal];
    if (total == 0)
        return 0;
    const uint64_t idle = usage.values[KB90::CPUStatistics::kIdle];
    // The idle share is rounded down, so the load is rounded up: 100 idle ticks of 300 give 33 and
    // a load of 67. Multiplying first keeps the division from yielding 0.
    return static_cast<uint32_t>(100 - idle * 100 / total);
}

void LSystemStatusPanel::UpdateCPULabel(const RCPtr<LLabel>& label, int32_t cpu)
{
    double kHz = 0;
    KB90::CPUStatistics::Usage usage;
    // Clock and load share one label, so if either read fails the whole label shows the failure
    // text.
    const bool read = KB90::GetCPUFrequency(cpu, kHz) && mCPUStatistics.GetCPUUsage(cpu, usage);
    char text[64] = "";
    // The clock is in kHz: 1479000 shows as 1.5 GHz. The load is padded to three places.
    if (read)
        std::snprintf(text, sizeof text, "%1.1f GHz %3u%%", kHz / 1000000.0, LoadPercent(usage));
    ShowLabelValue(label, !read, String(text));
}

void LSystemStatusPanel::UpdateMemoryClockLabel(const RCPtr<LLabel>& label)
{
    double hertz = 0;
    const bool read = KB90::GetMemoryClockRate(hertz);
    ShowLabelValue(label, !read, String(read ? Printf("%.3f MHz", hertz / 1000000.0).c_str() : ""));
}

void LSystemStatusPanel::UpdateGPUClockLabel(const RCPtr<LLabel>& label)
{
    double hertz = 0;
    const bool read = KB90::GetGPUFrequency(hertz);
    // Rounded to whole megahertz: 921600000 Hz shows as 922 MHz.
    ShowLabelValue(label, !read, String(read ? Printf("%.0f MHz", hertz / 1000000.0).c_str() : ""));
}

void LSystemStatusPanel::UpdateThermalZoneLabel(const RCPtr<LLabel>& label, int32_t zone)
{
    double degrees = 0;
    const bool read = KB90::GetThermalZoneTemperature(zone, degrees);
    ShowLabelValue(label, !read, String(read ? Printf("%.1f C", degrees).c_str() : ""));
}

void LSystemStatusPanel::RefreshActiveTouches()
{
    const RCPtr<LControl> top = GetTopLevelControl();
    const RCPtr<LRootWindow> window = top ? top->GetRootWindow() : nullptr;
    // Without a root window there is nothing to count, so the label shows the failure text instead
    // of a misleading 0.
    if (!window) {
        AssertionFailure(kFile, 262);
        ShowLabelValue(mTouchesLabel, true, String());
        return;
    }
    ShowLabelValue(mTouchesLabel, false, String(std::to_string(window->CountPointersHolding(1)).c_str()));
}

void LSystemStatusPanel::ShowLabelValue(const RCPtr<LLabel>& label, bool failed, const String& value)
{
    if (!label)
        return;
    // The failure text comes from the panel's string table, the format from the label's, so each
    // label can have its own wording.
    const String shown = failed ? Localized(*this, "VALUE_FAILED_TO_READ") : value;
    const String format = Localized(*label, "LABEL");
    const String text(FormatLabel(format.GetCString(), shown.GetCString()).c_str());
    // An unchanged text causes no redraw.
    if (!(label->GetLabel() == text))
        label->SetText(text);
}
