// The patch engine's hot paths: an instance rendering patches block by block, the per-sample
// part crossfade, loading a large patch document, the sequencer event queue and the patch XML
// text reader and writer. Audio figures are given as a share of a 128-frame block at 44.1 kHz
// (2.9 ms), measured in the same run.

#include "benchmarks/common/AllocationCount.h"

#include "dsp/patch/UnitRegistry.h"
#include "dsp/patch/X7Instance.h"
#include "dsp/patch/X7Patch.h"
#include "dsp/patch/X7Xml.h"
#include "dsp/tables/UnitTables.h"
#include "dsp/units/X7MidiPart.h"

#include <dsp/framework/wzParameterType.h>
#include <dsp/framework/wzStreamInfo.h>

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr double kBlockBudget = 128.0 / 44100.0; // seconds

// The share of the block budget one iteration takes, as a fraction (the library prints an
// inverted rate with an "s" suffix and SI prefixes: "2.0ms" reads 0.0020, that is 0.2 %).
void budgetShare(benchmark::State& state)
{
    state.counters["of_budget"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kBlockBudget,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Copies nothing, touches every sample: the cheapest unit a part can hold.
class PassThrough : public wzDSP
{
public:
    PassThrough(vey::INode* parent, wzStreamInfo* info) : wzDSP(parent, info) {}
    void process(float**, float** outputs, int frames, int* flags, int offset) override
    {
        for (int c = 0; c < 2; ++c)
            for (int i = offset; i < offset + frames; ++i)
                outputs[c][i] = outputs[c][i] * 0.999f + 0.001f;
        *flags &= ~(wzDSP::OutputSilent | wzDSP::ClearOutputs);
    }
};

wzParameterTypeFloat g_unitRange("%.3f", "", 0.0f, 1.0f);
std::vector<std::string> g_names;
std::vector<wzParameterDescription> g_rows;
wzUnitTable g_fiftyTable;

class Fifty : public wzDSP
{
public:
    Fifty(vey::INode* parent, wzStreamInfo* info) : wzDSP(parent, info)
    {
        installUnitTable(*this, g_fiftyTable);
    }
};

const wzUnitTable kEmpty = {"BenchPassThrough", nullptr, 0, 0, 0};

void registerBenchUnits()
{
    static std::once_flag once;
    std::call_once(once, [] {
        for (int i = 0; i < 50; ++i)
            g_names.push_back("Param" + std::to_string(i));
        for (int i = 0; i < 50; ++i)
            g_rows.push_back({i, g_names[i].c_str(), 0, 0.5f, g_names[i].c_str(), &g_unitRange, nullptr, 0});
        g_fiftyTable = {"BenchFifty", g_rows.data(), 50, 50, 50};
        X7UnitRegistry::instance().registerUnit(
            "BenchPassThrough",
            [](vey::INode* p, wzStreamInfo* s) -> wzDSP* { return new PassThrough(p, s); }, 4, &kEmpty);
        X7UnitRegistry::instance().registerUnit(
            "BenchFifty", [](vey::INode* p, wzStreamInfo* s) -> wzDSP* { return new Fifty(p, s); }, 4,
            &g_fiftyTable);
    });
}

struct Rig
{
    explicit Rig(int patches, int parts, int block = 128)
    {
        registerBenchUnits();
        stream.setSampleRate(44100.0f);
        stream.setBlockSize(block);
        instance = std::make_unique<X7Instance>(nullptr, &stream);
        instance->setStreamInfo(&stream);
        std::string document = "<X7Patch>";
        for (int p = 0; p < parts; ++p)
            document += "<X7Part Type=\"BenchPassThrough\" Name=\"P" + std::to_string(p) + "\"/>";
        document += "</X7Patch>";
        for (int p = 0; p < patches; ++p) {
            X7Patch* patch = instance->loadPatch(document.data(), static_cast<int>(document.size()));
            instance->addPatch(patch);
            last = patch;
        }
        left.assign(static_cast<std::size_t>(block), 0.0f);
        right.assign(static_cast<std::size_t>(block), 0.0f);
        outputs[0] = left.data();
        outputs[1] = right.data();
        this->block = block;
        render();
    }
    void render() { instance->process(nullptr, outputs, block, nullptr, 0); }

    wzStreamInfo stream;
    std::unique_ptr<X7Instance> instance;
    std::vector<float> left, right;
    float* outputs[2];
    X7Patch* last = nullptr;
    int block;
};

// 3 patches of 8 pass-through parts, stereo, 128 frames: goal under 2 % of the budget.
void BM_InstanceRender(benchmark::State& state)
{
    Rig rig(3, 8);
    const long before = bench::allocations();
    for (auto _ : state)
        rig.render();
    bench::allocationsPerIteration(state, before);
    budgetShare(state);
}
BENCHMARK(BM_InstanceRender);

// One patch of one part, rendered active (plain) and while fading (crossfade per sample),
// beside a plain copy of the same two channels.
void BM_PartActive(benchmark::State& state)
{
    Rig rig(1, 1, 512);
    for (auto _ : state)
        rig.render();
    budgetShare(state);
}
BENCHMARK(BM_PartActive);

void BM_PartFading(benchmark::State& state)
{
    Rig rig(1, 1, 512);
    auto& record = const_cast<X7PartRecord&>(*rig.last->part(0));
    for (auto _ : state) {
        record.fadeState = 1;
        record.fadeGain = 0.99f;
        rig.render();
    }
    budgetShare(state);
}
BENCHMARK(BM_PartFading);

void BM_PlainCopy512x2(benchmark::State& state)
{
    std::vector<float> a(512, 0.5f), b(512, 0.25f), c(512), d(512);
    for (auto _ : state) {
        std::memcpy(c.data(), a.data(), 512 * sizeof(float));
        std::memcpy(d.data(), b.data(), 512 * sizeof(float));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PlainCopy512x2);

// A 64-part document with 50 parameter elements per part, in index order: goal under 20 ms.
void BM_Load64Parts(benchmark::State& state)
{
    registerBenchUnits();
    std::string document = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<X7Patch Version=\"1.0\">\r\n";
    for (int p = 0; p < 64; ++p) {
        document += "\t<X7Part Type=\"BenchFifty\" Name=\"Part " + std::to_string(p) + "\">\r\n";
        for (int i = 0; i < 50; ++i)
            document += "\t\t<Param" + std::to_string(i) + ">0.25</Param" + std::to_string(i) + ">\r\n";
        document += "\t</X7Part>\r\n";
    }
    document += "</X7Patch>\r\n";
    X7Instance instance;
    for (auto _ : state) {
        X7Patch* patch = instance.loadPatch(document.data(), static_cast<int>(document.size()));
        benchmark::DoNotOptimize(patch);
        state.PauseTiming();
        patch->release();
        state.ResumeTiming();
    }
    state.counters["of_20ms"] = benchmark::Counter(static_cast<double>(state.iterations()) * 0.020,
                                                   benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_Load64Parts)->Unit(benchmark::kMillisecond);

// 500 queued events and one 128-frame block's dispatch: goal under 2 % of the budget.
void BM_QueueAndDispatch(benchmark::State& state)
{
    X7MidiPartArp part(nullptr, nullptr);
    std::mt19937 random(7);
    std::vector<std::vector<uint8_t>> events(500, std::vector<uint8_t>(16, 0));
    for (auto& e : events) {
        e[0] = PartEvent::kEventDelayedMidi;
        e[1] = 0x90;
        e[2] = 60;
        e[3] = 100;
        const int32_t due = static_cast<int32_t>(random() % 128);
        std::memcpy(&e[8], &due, 4);
    }
    const long before = bench::allocations();
    for (auto _ : state) {
        for (const auto& e : events)
            part.midiEvent(e.data());
        part.process(nullptr, nullptr, 128, nullptr, 0);
    }
    bench::allocationsPerIteration(state, before);
    budgetShare(state);
}
BENCHMARK(BM_QueueAndDispatch);

// Parse and write of a 1 MB patch document: goal under 20 ms.
void BM_XmlParseWrite1MB(benchmark::State& state)
{
    std::string document = "<?xml version=\"1.0\"?>\r\n<X7Patch Version=\"1.0\">\r\n";
    int p = 0;
    while (document.size() < (1u << 20)) {
        document += "\t<X7Part Type=\"Sampler\" Name=\"Part &quot;" + std::to_string(p++) + "&quot;\">\r\n";
        for (int i = 0; i < 20; ++i)
            document += "\t\t<Param" + std::to_string(i) + ">0.12345</Param" + std::to_string(i) + ">\r\n";
        document += "\t</X7Part>\r\n";
    }
    document += "</X7Patch>\r\n";
    for (auto _ : state) {
        std::unique_ptr<X7XmlNode> tree(x7ParseDocument(document.data(), document.size()));
        std::size_t length = 0;
        std::unique_ptr<char[]> text(x7WriteXmlDocument(tree.get(), length, "UTF-8"));
        benchmark::DoNotOptimize(text.get());
    }
    state.counters["bytes"] = static_cast<double>(document.size());
    state.counters["of_20ms"] = benchmark::Counter(static_cast<double>(state.iterations()) * 0.020,
                                                   benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_XmlParseWrite1MB)->Unit(benchmark::kMillisecond);

} // namespace
