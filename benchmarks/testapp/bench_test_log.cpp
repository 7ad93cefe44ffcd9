// A test page copies a test's whole log into its log parameter at every new
// line, so a run costs the sum of all log lengths. The whole 2000-line run
// (1 s of message-thread time is its budget) beside one copy of the final
// log as the baseline of the same run.
#include "testapp/QFFramework/Utilities/Storage/StringT.h"
#include "testapp/QFFramework/Utilities/Storage/Variant.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

QF::StringArrayT MakeLog(int lines)
{
    QF::StringArrayT log;
    for (int i = 0; i < lines; ++i)
        log.Add(
            QF::String(("ping 192.168.0.1: 64 bytes, seq " + std::to_string(i) + ", time 0.41 ms").c_str()));
    return log;
}

// What one log notification does: every line into a list of strings.
void CopyIntoParameter(const QF::StringArrayT& log, int32_t lines, QF::Variant& list)
{
    std::vector<QF::Variant> values(static_cast<size_t>(lines));
    for (int32_t i = 0; i < lines; ++i)
        values[static_cast<size_t>(i)].SetString(log.GetData()[i].GetCString());
    list.SetList(values.data(), static_cast<uint32_t>(values.size()));
}

void BM_LogParameterCopiesOfA2000LineRun(benchmark::State& state)
{
    const QF::StringArrayT log = MakeLog(2000);
    for (auto _ : state) {
        for (int32_t n = 1; n <= 2000; ++n) {
            QF::Variant list;
            CopyIntoParameter(log, n, list);
            benchmark::DoNotOptimize(list.GetSize());
        }
    }
}
BENCHMARK(BM_LogParameterCopiesOfA2000LineRun)->Unit(benchmark::kMillisecond);

void BM_Baseline_OneCopyOfThe2000LineLog(benchmark::State& state)
{
    const QF::StringArrayT log = MakeLog(2000);
    for (auto _ : state) {
        QF::Variant list;
        CopyIntoParameter(log, 2000, list);
        benchmark::DoNotOptimize(list.GetSize());
    }
}
BENCHMARK(BM_Baseline_OneCopyOfThe2000LineLog)->Unit(benchmark::kMillisecond);

} // namespace
