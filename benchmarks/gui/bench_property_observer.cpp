// A GUI controller's property observer is told of every store of its property; an unchanged
// value must cost no more than a translator look-up and a compare. The baseline is a bare
// observer that only counts the same notifications.

#include "benchmarks/common/BenchSupport.h"

#include "gui/observers/PropertyObserver.h"

#include "core/statetree/StateMap.h"
#include "core/statetree/StateValue.h"
#include "core/statetree/TranslatorFactory.h"
#include "translators/MappingTranslators.h"
#include "translators/TwoStateTranslator.h"

namespace {

using FlagObserver = PropertyObserver<TwoStateTranslator, bool, &TwoStateTranslator::state>;

vey::refptr<Property> benchProperty(vey::refptr<TesselStateMap>& map)
{
    bench::ensureApplication("bench_gui");
    registerMappingTranslators();
    map = vey::makeRefcounted<TesselStateMap>(vey::makeRefcounted<TesselTranslatorFactory>());
    return map->createProperty(QByteArray("/Bench/Flag"), StateValue::makeTwoStateValue("Off", "On", false),
                               true);
}

void BM_BareObserverBaseline(benchmark::State& state)
{
    vey::refptr<TesselStateMap> map;
    vey::refptr<Property> property = benchProperty(map);
    vey::refptr<bench::CountingObserver> observer = vey::makeRefcounted<bench::CountingObserver>();
    for (auto _ : state)
        observer->stateChanged(property.get());
    benchmark::DoNotOptimize(observer->count);
}
BENCHMARK(BM_BareObserverBaseline);

void BM_PropertyObserverUnchangedValue(benchmark::State& state)
{
    vey::refptr<TesselStateMap> map;
    vey::refptr<Property> property = benchProperty(map);
    long calls = 0;
    vey::refptr<FlagObserver> observer = vey::makeRefcounted<FlagObserver>(
        property, [&calls](bool) { ++calls; }, false);
    for (auto _ : state)
        observer->stateChanged(property.get());
    benchmark::DoNotOptimize(calls);
}
BENCHMARK(BM_PropertyObserverUnchangedValue);

} // namespace
