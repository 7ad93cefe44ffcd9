// Patch state on the audio thread: controller messages applied through their assignments,
// and the per-block flush of pending parameter changes. Figures are a share of a 128-frame
// block at 44.1 kHz (2.9 ms), measured in the same run; heap use is counted per iteration.

#include "benchmarks/common/AllocationCount.h"

#include "dsp/patch/UnitRegistry.h"
#include "dsp/patch/X7Patch.h"
#include "dsp/tables/UnitTables.h"

#include <dsp/framework/wzParameterType.h>
#include <dsp/framework/wzStreamInfo.h>

#include <benchmark/benchmark.h>

#include <mutex>
#include <string>
#include <vector>

namespace {

constexpr double kBlockBudget = 128.0 / 44100.0; // seconds

void budgetShare(benchmark::State& state)
{
    state.counters["of_budget"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kBlockBudget,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

wzParameterTypeFloat g_range("%.3f", "", 0.0f, 1.0f);
std::vector<std::string> g_keys;
std::vector<wzParameterDescription> g_rows;
wzUnitTable g_table;

// Sixteen plain parameters and a render step that touches every sample.
class Controlled : public wzDSP
{
public:
    Controlled(vey::INode* parent, wzStreamInfo* info) : wzDSP(parent, info)
    {
        installUnitTable(*this, g_table);
    }
    void process(float**, float** outputs, int frames, int* flags, int offset) override
    {
        const float g = getParameterValue(0);
        for (int c = 0; c < 2; ++c)
            for (int i = offset; i < offset + frames; ++i)
                outputs[c][i] = outputs[c][i] * g + 0.001f;
        *flags &= ~(wzDSP::OutputSilent | wzDSP::ClearOutputs);
    }
};

void registerUnit()
{
    static std::once_flag once;
    std::call_once(once, [] {
        for (int i = 0; i < 16; ++i)
            g_keys.push_back("P" + std::to_string(i));
        for (int i = 0; i < 16; ++i)
            g_rows.push_back({i, g_keys[i].c_str(), 0, 0.5f, g_keys[i].c_str(), &g_range, nullptr, 0});
        g_table = {"BenchControlled", g_rows.data(), 16, 16, 16};
        X7UnitRegistry::instance().registerUnit(
            "BenchControlled", [](vey::INode* p, wzStreamInfo* s) -> wzDSP* { return new Controlled(p, s); },
            4, &g_table);
    });
}

// Four parts; CCs 0 to 31 each drive a part parameter (every fourth one relatively), and the
// patch level follows CC 7 as well.
struct Rig
{
    Rig()
    {
        registerUnit();
        stream.setSampleRate(44100.0f);
        stream.setBlockSize(128);
        stream.setTempo(120.0);
        std::string document = "<X7Patch>";
        for (int p = 0; p < 4; ++p) {
            document += "<X7Part Type=\"BenchControlled\" Name=\"U" + std::to_string(p) + "\">";
            for (int k = 0; k < 8; ++k) {
                const int cc = 8 * p + k;
                document += "<X7Assign Source=\"CC" + std::to_string(cc) + "\" Dest=\"P" + std::to_string(k) +
                            "\"" + (k % 4 == 3 ? " Mode=\"Relative\"" : "") + "/>";
            }
            document += "</X7Part>";
        }
        document += "<X7Assign Source=\"CC7\" Dest=\"Level\"/></X7Patch>";
        patch = std::make_unique<X7Patch>(nullptr, &stream);
        patch->setChunk(0x63686e6b /* 'chnk' */, document.data(), static_cast<int>(document.size()));
        patch->setStreamInfo(&stream);
        left.assign(128, 0.0f);
        right.assign(128, 0.0f);
        channels[0] = left.data();
        channels[1] = right.data();
        patch->process(nullptr, channels, 128, nullptr, 0);
        patch->idle();
    }
    void block() { patch->process(nullptr, channels, 128, nullptr, 0); }

    wzStreamInfo stream;
    std::unique_ptr<X7Patch> patch;
    std::vector<float> left, right;
    float* channels[2] = {};
};

// 32 controller messages, all applied through assignments, and a 128-frame block: goal under
// 1 % of the budget, with no heap use.
void BM_ControllersThroughAssignments(benchmark::State& state)
{
    Rig rig;
    uint8_t value = 0;
    const long before = bench::allocations();
    for (auto _ : state) {
        for (uint8_t cc = 0; cc < 32; ++cc) {
            const uint8_t m[3] = {0xB0, cc, value};
            rig.patch->midiEvent(m);
        }
        value = static_cast<uint8_t>((value + 1) & 127);
        rig.block();
    }
    bench::allocationsPerIteration(state, before);
    budgetShare(state);
}
BENCHMARK(BM_ControllersThroughAssignments);

// The same block without controllers: the baseline the controller figure is compared with.
void BM_BlockWithoutControllers(benchmark::State& state)
{
    Rig rig;
    const long before = bench::allocations();
    for (auto _ : state)
        rig.block();
    bench::allocationsPerIteration(state, before);
    budgetShare(state);
}
BENCHMARK(BM_BlockWithoutControllers);

// Patch parameters set on the audio thread (gains, glide, modulator depth, knobs) and the
// flush that passes them to the parts at the next block: no heap use.
void BM_SetParameterAndFlush(benchmark::State& state)
{
    Rig rig;
    float x = 0.0f;
    const long before = bench::allocations();
    for (auto _ : state) {
        x = x > 0.9f ? 0.0f : x + 0.01f;
        rig.patch->setParameterValue(X7Patch::Level, x);
        rig.patch->setParameterValue(X7Patch::GlideTime, x);
        rig.patch->setParameterValue(X7Patch::Mod1Depth, x);
        rig.patch->setParameterValue(X7Patch::Edit1, x);
        rig.patch->setParameterValue(X7Patch::FineTune, x);
        rig.patch->flushPendingState();
    }
    bench::allocationsPerIteration(state, before);
    budgetShare(state);
}
BENCHMARK(BM_SetParameterAndFlush);

// The MIDI parts that keep state on the audio thread (arpeggiator, filter group, legato
// control, a transformer gliding the mod wheel), each over one part, played and rendered for
// a 128-frame block: no heap use.
void BM_MidiPartsPlayAndRender(benchmark::State& state)
{
    registerUnit();
    wzStreamInfo stream;
    stream.setSampleRate(44100.0f);
    stream.setBlockSize(128);
    stream.setTempo(120.0);
    const std::string document =
        "<X7Patch><X7Part Type=\"Arpeggiator\" Children=\"1\"/><X7Part Type=\"BenchControlled\"/>"
        "<X7Part Type=\"FilterGroup\" Children=\"1\"><Filtering>1</Filtering><RangeLow1>0.3</RangeLow1>"
        "<FadeLow1>0.2</FadeLow1></X7Part><X7Part Type=\"BenchControlled\"/>"
        "<X7Part Type=\"LegatoIntervalControl\" Children=\"1\"><NoteChokeTime>2</NoteChokeTime></X7Part>"
        "<X7Part Type=\"BenchControlled\"/>"
        "<X7Part Type=\"MidiTransformer\" Children=\"1\"><Input>0.5</Input><Convert>0.34</Convert>"
        "<Smooth>0.1</Smooth></X7Part><X7Part Type=\"BenchControlled\"/></X7Patch>";
    X7Patch patch(nullptr, &stream);
    patch.setChunk(0x63686e6b /* 'chnk' */, document.data(), static_cast<int>(document.size()));
    patch.setStreamInfo(&stream);
    std::vector<float> left(128), right(128);
    float* channels[2] = {left.data(), right.data()};
    patch.process(nullptr, channels, 128, nullptr, 0);
    patch.idle();
    uint8_t note = 48;
    const long before = bench::allocations();
    for (auto _ : state) {
        const uint8_t on[3] = {0x90, note, 100};
        const uint8_t off[3] = {0x80, static_cast<uint8_t>(note == 48 ? 72 : note - 1), 0};
        const uint8_t wheel[3] = {0xB0, 1, static_cast<uint8_t>((note - 48) * 5)};
        patch.midiEvent(on);
        patch.midiEvent(off);
        patch.midiEvent(wheel);
        patch.process(nullptr, channels, 128, nullptr, 0);
        stream.advance(128);
        note = static_cast<uint8_t>(note >= 72 ? 48 : note + 1);
    }
    bench::allocationsPerIteration(state, before);
    budgetShare(state);
}
BENCHMARK(BM_MidiPartsPlayAndRender);

} // namespace
