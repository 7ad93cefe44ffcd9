// MIDI clients: one captured message offered to 20 clients of one port,
// each behind its own prefix filter, up to the receivers (goal 0.5 ms on
// the delivery thread, from the loopback's 5 ms spacing); a filter's
// decision over 10 prefixes (goal 100 ns). Baselines in the same run: the
// 20 filter decisions alone, and a bare memcmp over the 10 prefixes.
#include "testapp/QFFramework/MidiAndAudio/Midi/Juce/MidiComm.h"
#include "testapp/Engine/TestAppCommon/MidiClient.h"
#include "testapp/Engine/TestAppCommon/MidiManager.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstring>
#include <vector>

namespace {

using namespace QF;

class Input : public MidiInputDevice
{
public:
    void Start() override {}
    void Stop() override {}
    bool IsConnected() override { return true; }
};

class OnePort : public MidiDeviceAccess
{
public:
    StringArrayT GetInputNames() override
    {
        StringArrayT names;
        names.Add(String("bench surface"));
        return names;
    }
    StringArrayT GetOutputNames() override { return StringArrayT(); }
    std::unique_ptr<MidiInputDevice> OpenInput(int, juce::MidiInputCallback*) override
    {
        return std::make_unique<Input>();
    }
    std::unique_ptr<MidiOutputDevice> OpenOutput(int) override { return nullptr; }
};

struct Receiver : LMidiClientCallbackReceiver
{
    void OnMidiMessage(const MidiMessage& message, uint32_t) override { received += message.GetCount(); }
    std::atomic<long> received{0};
};

// Ten three-byte prefixes; the message matches the last one.
RCPtr<LMidiFilterByDenyAllowPrefixLists> TenPrefixFilter(uint8_t controller)
{
    RCPtr<LMidiFilterByDenyAllowPrefixLists> filter = LMidiFilterByDenyAllowPrefixLists::Create();
    Array<MidiMessage> allow;
    for (int i = 9; i >= 0; --i)
        allow.Add(MidiMessage(0xB0, controller + i, 0x01));
    filter->SetAllowPrefixes(allow);
    return filter;
}

void BM_MidiFilterAccept10Prefixes(benchmark::State& state)
{
    const RCPtr<LMidiFilterByDenyAllowPrefixLists> filter = TenPrefixFilter(0x10);
    const uint8_t message[3] = {0xB0, 0x10, 0x01};
    for (auto _ : state)
        benchmark::DoNotOptimize(filter->Accept(message, 3));
}
BENCHMARK(BM_MidiFilterAccept10Prefixes);

void BM_MidiBareCompare10Prefixes(benchmark::State& state)
{
    uint8_t prefixes[10][3];
    for (int i = 0; i < 10; ++i) {
        prefixes[i][0] = 0xB0;
        prefixes[i][1] = static_cast<uint8_t>(0x19 - i);
        prefixes[i][2] = 0x01;
    }
    const uint8_t message[3] = {0xB0, 0x10, 0x01};
    for (auto _ : state) {
        bool accepted = false;
        for (int i = 0; i < 10 && !accepted; ++i)
            accepted = std::memcmp(prefixes[i], message, 3) == 0;
        benchmark::DoNotOptimize(accepted);
    }
}
BENCHMARK(BM_MidiBareCompare10Prefixes);

void BM_MidiCaptureTo20FilteredClients(benchmark::State& state)
{
    SetMidiDeviceAccess(std::make_shared<OnePort>());
    {
        RCPtr<LMidiManager> manager = LMidiManager::Create();
        SetMidiManagerSource([&] { return manager; });
        RCPtr<Receiver> receiver(new Receiver);
        std::vector<RCPtr<LMidiClient>> clients;
        for (int i = 0; i < 20; ++i) {
            clients.push_back(LMidiClient::CreateForPorts(String("bench surface"), String(), receiver));
            // Half of them want this control, half another one.
            clients.back()->SetMidiFilter(RCPtr<LIMidiFilter>(TenPrefixFilter(i % 2 ? 0x10 : 0x40).Get()));
            clients.back()->Open();
        }
        RCPtr<LRefCountedObject> port;
        manager->OpenInputPort(String("bench surface"), port);
        RCPtr<LMidiCaptureNotificationData> record(new LMidiCaptureNotificationData);
        record->mCapturePort = manager->GetCommInterface()->GetPortID(port);
        const signed char bytes[3] = {static_cast<signed char>(0xB0), 0x10, 0x01};
        record->mMessage.SetCount(3);
        std::memcpy(record->mMessage.GetData(), bytes, 3);
        for (auto _ : state)
            manager->GetCommInterface()->DistributeCapturedData(record);
        state.counters["delivered"] = static_cast<double>(receiver->received) / 3.0;
        for (auto& client : clients)
            client->Close();
        clients.clear();
        port = nullptr;
        if (auto* comm = dynamic_cast<LMidiComm*>(manager->GetCommInterface().Get()))
            comm->StopDistribution();
        SetMidiManagerSource(nullptr);
    }
    SetMidiDeviceAccess(nullptr);
}
BENCHMARK(BM_MidiCaptureTo20FilteredClients)->Unit(benchmark::kMicrosecond);

void BM_Midi20FilterDecisions(benchmark::State& state)
{
    std::vector<RCPtr<LMidiFilterByDenyAllowPrefixLists>> filters;
    for (int i = 0; i < 20; ++i)
        filters.push_back(TenPrefixFilter(i % 2 ? 0x10 : 0x40));
    const uint8_t message[3] = {0xB0, 0x10, 0x01};
    for (auto _ : state) {
        int accepted = 0;
        for (const auto& filter : filters)
            accepted += filter->Accept(message, 3);
        benchmark::DoNotOptimize(accepted);
    }
}
BENCHMARK(BM_Midi20FilterDecisions)->Unit(benchmark::kMicrosecond);

} // namespace
