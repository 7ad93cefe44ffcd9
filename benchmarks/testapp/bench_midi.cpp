// MIDI capture: the input thread's hand-off of one message (goal 5 us
// median, no heap allocation for messages up to 4 bytes once warm) and the
// distribution of 1 000 messages to 10 filtered clients (goal 20 ms);
// baseline: the 10 000 filter decisions alone.
#include "benchmarks/common/AllocationCount.h"

#include "testapp/QFFramework/MidiAndAudio/Midi/Juce/MidiComm.h"

#include <benchmark/benchmark.h>

#include <thread>
#include <vector>

namespace {

using namespace QF;

class BenchInput : public MidiInputDevice
{
public:
    void Start() override {}
    void Stop() override {}
    bool IsConnected() override { return true; }
};

class BenchAccess : public MidiDeviceAccess
{
public:
    StringArrayT GetInputNames() override
    {
        StringArrayT names;
        names.Add(String("bench keys"));
        return names;
    }
    StringArrayT GetOutputNames() override { return StringArrayT(); }
    std::unique_ptr<MidiInputDevice> OpenInput(int, juce::MidiInputCallback* callback) override
    {
        mCallback = callback;
        return std::make_unique<BenchInput>();
    }
    std::unique_ptr<MidiOutputDevice> OpenOutput(int) override { return nullptr; }
    juce::MidiInputCallback* mCallback = nullptr;
};

class CountingClient : public LNotificationClient
{
public:
    void ReceiveNotification(const RCPtr<LNotificationDistributor>&,
                             const ConstRCPtr<LNotification>&) override
    {
        ++mCount;
    }
    long mCount = 0;
};

RCPtr<LIMidiFilter> NoteFilter()
{
    RCPtr<LMidiFilterByDenyAllowPrefixLists> filter = LMidiFilterByDenyAllowPrefixLists::Create();
    Array<MidiMessage> allow;
    const uint8_t noteOn = 0x90;
    allow.Add(MidiMessage(&noteOn, 1));
    filter->SetAllowPrefixes(allow);
    return RCPtr<LIMidiFilter>(filter.Get());
}

void BM_MidiCaptureHandOff(benchmark::State& state)
{
    auto access = std::make_shared<BenchAccess>();
    SetMidiDeviceAccess(access);
    {
        RCPtr<LMidiComm> comm = LMidiComm::Create();
        RCPtr<LRefCountedObject> port;
        comm->OpenCapturePort("bench keys", port);
        const juce::MidiMessage message(0x90, 0x40, 0x7F, 1.0);
        // Batches of at most 512 in flight: the warm-up batch sizes the
        // record pool and the queue, later batches reuse them.
        LMidiCaptureNotificationData::Pool& pool = LMidiCaptureNotificationData::GetPool();
        auto drained = [&] {
            while (pool.GetFreeCount() != pool.GetSlotCount())
                std::this_thread::yield();
        };
        for (int i = 0; i < 512; ++i)
            access->mCallback->handleIncomingMidiMessage(nullptr, message);
        drained();
        const long before = bench::allocations();
        int inFlight = 0;
        for (auto _ : state) {
            access->mCallback->handleIncomingMidiMessage(nullptr, message);
            if (++inFlight == 512) {
                state.PauseTiming();
                drained();
                inFlight = 0;
                state.ResumeTiming();
            }
        }
        bench::allocationsPerIteration(state, before);
        port = nullptr;
        comm->StopDistribution();
    }
    SetMidiDeviceAccess(nullptr);
}
BENCHMARK(BM_MidiCaptureHandOff);

void BM_MidiDistribute1000To10Clients(benchmark::State& state)
{
    RCPtr<LMidiComm> comm = LMidiComm::Create();
    std::vector<RCPtr<CountingClient>> clients;
    for (int i = 0; i < 10; ++i) {
        clients.emplace_back(new CountingClient);
        clients.back()->Subscribe(RCPtr<LNotificationDistributor>(comm.Get()), "NID_MIDI_DATA_CAPTURED");
        comm->SetMidiFilter(RCPtr<LNotificationClient>(clients.back().Get()), NoteFilter());
    }
    std::vector<RCPtr<LMidiCaptureNotificationData>> records;
    for (int i = 0; i < 1000; ++i) {
        records.emplace_back(new LMidiCaptureNotificationData);
        const signed char bytes[3] = {static_cast<signed char>(i % 2 ? 0x90 : 0x80), 0x40, 0x7F};
        records.back()->mMessage.SetCount(3);
        for (int b = 0; b < 3; ++b)
            records.back()->mMessage.GetData()[b] = bytes[b];
    }
    for (auto _ : state)
        for (const auto& record : records)
            comm->DistributeCapturedData(record);
    for (auto& client : clients)
        client->UnsubscribeAll();
}
BENCHMARK(BM_MidiDistribute1000To10Clients)->Unit(benchmark::kMillisecond);

void BM_MidiFilterDecisions10000(benchmark::State& state)
{
    RCPtr<LIMidiFilter> filter = NoteFilter();
    const uint8_t notes[2][3] = {{0x80, 0x40, 0x7F}, {0x90, 0x40, 0x7F}};
    for (auto _ : state) {
        int accepted = 0;
        for (int i = 0; i < 10000; ++i)
            accepted += filter->Accept(notes[i % 2], 3);
        benchmark::DoNotOptimize(accepted);
    }
}
BENCHMARK(BM_MidiFilterDecisions10000)->Unit(benchmark::kMillisecond);

} // namespace
