// The audio host's per-period overhead (client excluded) and the device layer's sample
// conversion; compare with one period's real-time budget (512 frames at 44100 Hz: 11.6 ms).
#include "engine/host/ALSACombinedDevice.h"
#include "engine/host/veyClient.h"
#include "engine/host/veyHost.h"
#include "engine/host/veyMidiDevice.h"
#include "core/statetree/StateMap.h"
#include "core/statetree/TranslatorFactory.h"

#include <alsa/asoundlib.h>
#include <benchmark/benchmark.h>

#include <vector>

namespace {

// Three measurements run on the calling thread, with their setup outside the timed loops. The host
// benchmark pushes periods through a veyHost whose client does almost nothing, so what remains is
// the host's own cost. It shares its planar channel memory type with the interleaving benchmark,
// while the MIDI benchmark decodes one prepared ALSA sequencer event again and again.
constexpr unsigned Frames = 512;
constexpr unsigned Channels = 8;

class IdleClient : public veyClient
{
public:
    void processAudio(veyDevice*, int, float**, int, float** outputs, unsigned) override
    {
        benchmark::DoNotOptimize(outputs[0][0]);
    }
    void processMidi(veyDevice*, int, const veyMidiMessage*) override {}
    bool setSampleRate(uint32_t) override { return true; }
};

struct Buffers
{
    Buffers(unsigned frames) : data(Channels, std::vector<float>(frames, 0.25f))
    {
        // The pointers are taken once data has its final size; resizing a channel later, or
        // copying the struct, would leave them aimed at the wrong memory.
        for (auto& c : data)
            pointers.push_back(c.data());
    }
    std::vector<std::vector<float>> data;
    std::vector<float*> pointers;
};

void BM_HostPeriod(benchmark::State& state)
{
    const unsigned frames = unsigned(state.range(0));
    auto map = vey::makeRefcounted<TesselStateMap>(vey::makeRefcounted<TesselTranslatorFactory>());
    auto host = vey::makeRefcounted<veyHost>(veyHost::FolderMap{}, map);
    host->deviceManager()->setCombinedDevice(vey::makeRefcounted<veyCombinedDevice>());
    IdleClient client;
    host->setClient(&client);
    Buffers out(frames);
    for (auto _ : state)
        host->processAudio(nullptr, 0, nullptr, int(Channels), out.pointers.data(), frames);
    // The client lives on the stack and is destroyed before the host, so the host must let go of
    // its raw pointer first.
    host->setClient(nullptr);
}
BENCHMARK(BM_HostPeriod)->Arg(512)->Arg(2048);

void BM_ToInterleavedS32(benchmark::State& state)
{
    Buffers in(Frames);
    std::vector<int32_t> out(Frames * Channels);
    for (auto _ : state) {
        ALSACombinedDevice::toInterleaved(in.pointers.data(), Channels, Frames, out.data());
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_ToInterleavedS32);

// What the MIDI input thread does per event: decode into a reserved message.
void BM_MidiDecode(benchmark::State& state)
{
    snd_midi_event_t* coder = nullptr;
    snd_midi_event_new(16, &coder);
    // Running status is switched off, so each decode gives the full three bytes rather than
    // dropping a repeated 0x90.
    snd_midi_event_no_status(coder, 1);
    snd_seq_event_t event;
    snd_seq_ev_clear(&event);
    const unsigned char noteOn[] = {0x90, 0x3C, 0x7F};
    snd_midi_event_encode(coder, noteOn, 3, &event);
    veyMidiMessage message;
    // Reserved once up front: assigning three bytes per event then stays within the capacity and
    // never reallocates inside the timed loop.
    message.bytes.reserve(64 * 1024);
    unsigned char decoded[3];
    for (auto _ : state) {
        snd_midi_event_reset_decode(coder);
        const long n = snd_midi_event_decode(coder, decoded, 3, &event);
        message.bytes.assign(decoded, decoded + n);
        benchmark::DoNotOptimize(message.bytes.data());
    }
    snd_midi_event_free(coder);
}
BENCHMARK(BM_MidiDecode);

} // namespace
