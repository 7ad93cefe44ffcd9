// Hot paths of the translator kinds, each next to a baseline measured in the same run.

#include "benchmarks/common/BenchSupport.h"
#include "core/statetree/Property.h"
#include "core/statetree/StateMap.h"
#include "core/statetree/StateValue.h"
#include "core/statetree/TranslatorFactory.h"
#include "translators/MappingTranslators.h"
#include "translators/MeterTranslator.h"
#include "translators/NormalizedFloatTranslator.h"
#include "translators/StringListTranslator.h"

#include <QLocale>
#include <QStringList>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

using bench::allocationsPerIteration;
using bench::CountingObserver;

// Each call builds a map and factory of its own, so the properties one benchmark fills are not
// shared with the next. The application is ensured before the translators are registered.
vey::refptr<TesselStateMap> makeMap()
{
    bench::ensureApplication("bench_translators");
    registerMappingTranslators();
    return vey::makeRefcounted<TesselStateMap>(vey::makeRefcounted<TesselTranslatorFactory>());
}

} // namespace

// What every command costs at least: a small record allocated, filled and freed.
static void BM_Baseline_AllocateCopyFree100Bytes(benchmark::State& state)
{
    char source[100] = {1};
    for (auto _ : state) {
        char* p = new char[100];
        std::memcpy(p, source, 100);
        // Letting the pointer escape keeps the compiler from removing the new/delete pair, which
        // has no other visible effect.
        benchmark::DoNotOptimize(p);
        delete[] p;
    }
}
BENCHMARK(BM_Baseline_AllocateCopyFree100Bytes);

// The full write path: command, state map, transformValue, store, one observer, signals.
static void BM_NormalizedFloatSetValue(benchmark::State& state)
{
    auto map = makeMap();
    auto property = map->findProperty("/Engine/Deck1/Volume");
    property->setState(StateValue::makeNormalizedFloat("%.1f dB", 9, 0, 0.5f, 0.7f, -60, 0, 0.1f));
    auto observer = vey::makeRefcounted<CountingObserver>();
    // The observer is added by raw pointer; the local refptr holds it through the loop and for the
    // read of its count afterwards.
    property->addObserver(observer.get());
    auto translator = translatorCast<NormalizedFloatTranslator>(property);
    float v = 0.0f;
    for (auto _ : state) {
        translator->setValue(v, 1002, 0);
        // Climbs by 0.01 and falls back to 0 once above 0.99, so two calls in a row never pass the
        // same value and no call is a repeat of the last.
        v = v > 0.99f ? 0.0f : v + 0.01f;
    }
    benchmark::DoNotOptimize(observer->count);
}
BENCHMARK(BM_NormalizedFloatSetValue);

static void BM_Baseline_Log10fThreeTimes(benchmark::State& state)
{
    float x = 0.5f;
    for (auto _ : state) {
        // Makes the compiler assume x may have changed; otherwise the three logarithms of a known
        // 0.5 could be computed once, ahead of the loop.
        benchmark::DoNotOptimize(x);
        benchmark::DoNotOptimize(std::log10(x) + std::log10(x * 0.9f) + std::log10(x * 0.8f));
    }
}
BENCHMARK(BM_Baseline_Log10fThreeTimes);

static void BM_MeterSetLevelsUnchanged(benchmark::State& state)
{
    auto map = makeMap();
    auto property = map->findProperty("/Engine/Mixer/Channel1/Volume");
    property->setState(StateValue::makeMeter());
    auto translator = translatorCast<MeterTranslator>(property);
    // Stores the levels once untimed, so that the first timed call already repeats them. The
    // allocation count is read after this, which keeps the setup out of the per-iteration figure.
    translator->setLevels(0.5f, 0.45f, 0.5f);
    const long before = bench::allocations();
    for (auto _ : state)
        translator->setLevels(0.5f, 0.45f, 0.5f);
    allocationsPerIteration(state, before);
}
BENCHMARK(BM_MeterSetLevelsUnchanged);

static void BM_Baseline_SnprintfOneDouble(benchmark::State& state)
{
    char text[64];
    double x = -12.3;
    for (auto _ : state) {
        benchmark::DoNotOptimize(std::snprintf(text, sizeof text, "%.1f dB", x));
        // Forces the formatted text to be treated as read, so the writes to the buffer count as
        // needed in each pass.
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Baseline_SnprintfOneDouble);

// The value stays the same throughout, so this times repeated calls of string() on one state, with
// the same format as the snprintf baseline.
static void BM_NormalizedFloatString(benchmark::State& state)
{
    auto map = makeMap();
    auto property = map->findProperty("/Engine/Deck1/Volume");
    property->setState(StateValue::makeNormalizedFloat("%.1f dB", 9, 0, 0.5f, 0.7f, -60, 0, 0.1f));
    auto translator = translatorCast<NormalizedFloatTranslator>(property);
    for (auto _ : state)
        benchmark::DoNotOptimize(translator->string());
}
BENCHMARK(BM_NormalizedFloatString);

namespace {

// Fills the list with "Entry number 0" to "Entry number 999", so an entry's index equals the
// number in its text; the text benchmark relies on that.
vey::refptr<StringListTranslator> thousandEntries(const vey::refptr<TesselStateMap>& map)
{
    QStringList entries;
    for (int i = 0; i < 1000; ++i)
        entries << QStringLiteral("Entry number %1").arg(i);
    auto property = map->findProperty("/Client/Library/Lists");
    property->setState(StateValue::fromQStringList(entries));
    return translatorCast<StringListTranslator>(property);
}

} // namespace

static void BM_Baseline_Copy1000EntryValue(benchmark::State& state)
{
    QStringList entries;
    for (int i = 0; i < 1000; ++i)
        entries << QStringLiteral("Entry number %1").arg(i);
    const ::State list = StateValue::fromQStringList(entries);
    // The copy is a temporary that ends with this statement, so its destruction is timed along
    // with the copying.
    for (auto _ : state)
        benchmark::DoNotOptimize(::State::copy(list).data);
}
BENCHMARK(BM_Baseline_Copy1000EntryValue);

static void BM_StringListSelectIndexOf1000(benchmark::State& state)
{
    auto map = makeMap();
    auto translator = thousandEntries(map);
    int i = 0;
    for (auto _ : state) {
        translator->setCurrentIndex(i);
        // 379 and 1000 share no factor, so the index runs 0, 379, 758, 137 and so on through all
        // 1000 entries before it repeats, and each call selects a different one.
        i = (i + 379) % 1000;
    }
}
BENCHMARK(BM_StringListSelectIndexOf1000);

static void BM_StringListSelectTextOf1000(benchmark::State& state)
{
    auto map = makeMap();
    auto translator = thousandEntries(map);
    // These are the last two entries, so a search from the front would pass at least 998 others.
    // Both are built before the loop to keep their construction untimed.
    const QString texts[2] = {QStringLiteral("Entry number 998"), QStringLiteral("Entry number 999")};
    int i = 0;
    for (auto _ : state) {
        translator->setString(texts[i]);
        // Flips between 0 and 1, so each call asks for the other text than the one before.
        i ^= 1;
    }
}
BENCHMARK(BM_StringListSelectTextOf1000);
