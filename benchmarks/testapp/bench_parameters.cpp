// The parameter model's hot paths against their goals: a 96-entry report
// with every value changed (1 ms), the library's report callback (5 us),
// 10 000 reports queued while nobody drains them (50 ms for all pushes),
// and building and walking a 96-element value list (50 us).
#include "testapp/DeviceControl/GeneratedCode/Engine/Inc/RootModule.h"
#include "testapp/Engine/TestAppCommon/DeviceCommunicationInterface.h"
#include "testapp/Engine/TestAppCommon/ParamCache.h"
#include "testapp/QFFramework/Utilities/Storage/RCPtrQueue.h"
#include "testapp/QFFramework/Utilities/Threading/Mutex.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

using namespace QF;

int64_t gChanges = 0;
void CountChanges(LRootModuleEngine*, const IArray<ParamValue>& values)
{
    gChanges += values.GetCount();
}

ParamValues Report96(int32_t base)
{
    std::vector<ParamValue> records(96);
    for (int32_t i = 0; i < 96; ++i) {
        records[static_cast<size_t>(i)].ParamID = i;
        records[static_cast<size_t>(i)].Value.SetInt32(base + i);
    }
    ParamValues report;
    report.Assign(records.data(), 96);
    return report;
}

void BM_Root96ChangedValues(benchmark::State& state)
{
    RCPtr<LRootModule> root = LRootModule::Create(false);
    RCPtr<LParamCache> cache(new LParamCache(96));
    RCPtr<LDeviceCommunicationInterface> dci(new LDeviceCommunicationInterface);
    root->Attach(&CountChanges, nullptr, cache, dci, 0);
    const ParamValues even = Report96(0), odd = Report96(1000);
    bool flip = false;
    gChanges = 0;
    for (auto _ : state) {
        root->OnParamValuesReceived(flip ? odd : even);
        flip = !flip;
    }
    state.counters["changes/iter"] =
        benchmark::Counter(static_cast<double>(gChanges), benchmark::Counter::kAvgIterations);
    root = nullptr;
}
BENCHMARK(BM_Root96ChangedValues)->Unit(benchmark::kMicrosecond);

void BM_LibraryReportCallback(benchmark::State& state)
{
    RCPtr<LDeviceCommunicationInterface> dci(new LDeviceCommunicationInterface);
    Variant value, element;
    value.SetInt32(7);
    MakeParamValueElement(value, 3, Variant(), element);
    ParamValues report;
    report.SetList(&element, 1);
    for (auto _ : state)
        LDeviceCommunicationInterface::OnLibraryParamValues(dci.Get(), 0, &report);
}
BENCHMARK(BM_LibraryReportCallback)->Unit(benchmark::kMicrosecond);

void BM_Queue10000ReportsUndrained(benchmark::State& state)
{
    using Report = LWrapper<ParamValues, LRefCountedObject>;
    RCPtr<Report> report(new Report);
    report->Variant::Assign(Report96(0));
    for (auto _ : state) {
        Mutex lock;
        RCPtrQueue<Report> queue(&lock);
        for (int i = 0; i < 10000; ++i)
            queue.Push(report);
        benchmark::DoNotOptimize(queue.GetCount());
        state.PauseTiming();
        while (queue.GetCount() > 0)
            queue.Pop();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_Queue10000ReportsUndrained)->Unit(benchmark::kMillisecond);

void BM_Build96ValueListAndWalkIt(benchmark::State& state)
{
    std::vector<ParamValue> records(96);
    for (int32_t i = 0; i < 96; ++i) {
        records[static_cast<size_t>(i)].ParamID = i;
        records[static_cast<size_t>(i)].Value.SetInt32(i);
    }
    for (auto _ : state) {
        ParamValues list;
        list.Assign(records.data(), 96);
        uint32_t offset = 0;
        Variant element, value;
        ParamDescriptor d;
        int64_t sum = 0;
        while (list.GetNextElement(offset, element) == 0) {
            ReadParamValueElement(element, value, d);
            sum += d.ParamID;
        }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_Build96ValueListAndWalkIt)->Unit(benchmark::kMicrosecond);

} // namespace
