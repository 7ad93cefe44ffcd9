// Building the preference tree at start-up (about two hundred properties with the profile,
// device and mixer nodes), against a plain node with the same number of simple properties made
// in the same run. The goal is well under 50 ms for the whole tree.

#include <engine/preferences/PreferencesControl.h>
#include <engine/root/TesselTimer.h>

#include "core/statetree/StateMap.h"
#include "core/statetree/StateValue.h"
#include "core/statetree/TranslatorFactory.h"
#include "translators/MappingTranslators.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

vey::refptr<TesselStateMap> playerMap()
{
    registerMappingTranslators();
    auto map = vey::makeRefcounted<TesselStateMap>(vey::makeRefcounted<TesselTranslatorFactory>());
    for (const char* key : {"Player", "HasMixer", "HasBattery"})
        map->findProperty(QByteArray("/Configuration/") + key)->setState(StateValue::makeString("true"));
    map->findProperty("/Configuration/Name")->setState(StateValue::makeString("QN32"));
    return map;
}

void BM_PreferenceTree(benchmark::State& state)
{
    size_t properties = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto map = playerMap();
        auto timer = vey::makeRefcounted<TesselTimer>(map);
        auto client = vey::makeRefcounted<RefcountedStateNode>(nullptr, "Client", map);
        state.ResumeTiming();
        auto preferences = vey::makeRefcounted<PreferencesControl>(client.get(), map, timer);
        benchmark::DoNotOptimize(preferences.get());
        state.PauseTiming();
        properties = size_t(map->propertyPaths().size());
        preferences->detach(true);
        preferences.reset();
        state.ResumeTiming();
    }
    state.counters["properties"] = double(properties);
}
BENCHMARK(BM_PreferenceTree)->Unit(benchmark::kMillisecond);

// The baseline: as many kept two-state properties on one node.
void BM_PlainNodeOfTheSameSize(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto map = playerMap();
        auto client = vey::makeRefcounted<RefcountedStateNode>(nullptr, "Client", map);
        state.ResumeTiming();
        auto node = vey::makeRefcounted<RefcountedStateNode>(client.get(), "Plain", map);
        for (int i = 0; i < 220; ++i)
            node->createProperty("Value" + std::to_string(i),
                                 StateValue::makeTwoStateValue("Off", "On", false), StateNode::Keep);
        benchmark::DoNotOptimize(node.get());
        state.PauseTiming();
        node->detach(true);
        node.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_PlainNodeOfTheSameSize)->Unit(benchmark::kMillisecond);

} // namespace
