// One device period of the audio signal-out test: a 256-frame sine on the
// signal outputs of a 6-output card, the others zeroed, handed to the device
// and played by its callback. Goal: under 0.29 ms, 5 % of the 5.8 ms period
// at 44.1 kHz, with no heap allocation. Baseline: the sine of one channel
// and five block copies, done by hand.
#include "benchmarks/common/AllocationCount.h"

#include "testapp/Engine/TestAppCommon/AudioSignalOutTest.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

using namespace QF;

// Runs the signal-out test engine on a fake card while the benchmark thread plays the driver. The
// engine reaches the card through the installed type factory, and the card's device stores the
// callback in this global when started. Each timed pass calls the callback for one period and then
// lets the audio device do its pending work, on the same thread. The engine must have started
// before the global is used, and it is stopped before the factory is removed. The second benchmark
// does comparable arithmetic with plain loops.
AudioIODeviceCallback* gCallback = nullptr;
const char* const kCard = "QM21 USB Audio, Direct hardware device without any conversions";

class SixOutputDevice : public AudioIODevice
{
public:
    StringArrayT GetOutputChannelNames() override { return Names(6); }
    StringArrayT GetInputChannelNames() override { return Names(2); }
    Array<double> GetAvailableSampleRates() override
    {
        Array<double> rates;
        rates.Add(44100.0);
        return rates;
    }
    // Offers the 256 frames that the callbacks below use, beside the default of 512.
    Array<int> GetAvailableBufferSizes() override
    {
        Array<int> sizes;
        sizes.Add(256);
        sizes.Add(512);
        return sizes;
    }
    int GetDefaultBufferSize() override { return 512; }
    // A size of 0 falls back to 512, the default reported above; another size is kept as given for
    // the getters.
    String Open(const uint64_t& in, const uint64_t& out, double rate, int size) override
    {
        mIn = in;
        mOut = out;
        mRate = rate;
        mSize = size ? size : 512;
        mOpen = true;
        return String();
    }
    void Close() override { mOpen = false; }
    bool IsOpen() override { return mOpen; }
    void Start(AudioIODeviceCallback* callback) override
    {
        // The callback is stored before it is told about the start, so IsPlaying already answers
        // true while it prepares.
        gCallback = callback;
        callback->AudioDeviceAboutToStart(this);
    }
    void Stop() override { gCallback = nullptr; }
    bool IsPlaying() override { return gCallback != nullptr; }
    String GetLastError() override { return String(); }
    int GetCurrentBufferSizeSamples() override { return mSize; }
    double GetCurrentSampleRate() override { return mRate; }
    int GetCurrentBitDepth() override { return 32; }
    uint64_t GetActiveOutputChannels() override { return mOut; }
    uint64_t GetActiveInputChannels() override { return mIn; }
    int GetOutputLatencyInSamples() override { return 0; }
    int GetInputLatencyInSamples() override { return 0; }

private:
    // The names are identical because their number is what matters here: it gives the channel
    // count, 6 outputs and 2 inputs.
    static StringArrayT Names(int n)
    {
        StringArrayT names;
        for (int i = 0; i < n; ++i)
            names.Add(String("ch"));
        return names;
    }
    uint64_t mIn = 0, mOut = 0;
    double mRate = 0;
    int mSize = 0;
    bool mOpen = false;
};

class CardType : public AudioIODeviceType
{
public:
    void ScanForDevices() override {}
    StringArrayT GetDeviceNames(bool) override
    {
        StringArrayT names;
        names.Add(String(kCard));
        return names;
    }
    int GetDefaultDeviceIndex(bool) override { return 0; }
    int GetIndexOfDevice(AudioIODevice*, bool) override { return 0; }
    bool HasSeparateInputsAndOutputs() override { return false; }
    AudioIODevice* CreateDevice(const String&, const String&) override { return new SixOutputDevice; }
};

void BM_SignalOutPeriod256x6(benchmark::State& state)
{
    // Answers to the ALSA type name and gives null for other names, so the fake card is the one
    // device this factory can lead to.
    SetAudioIODeviceTypeFactory([](const String& type) -> AudioIODeviceType* {
        return type == String("ALSA") ? new CardType : nullptr;
    });
    AudioSignalOutConfiguration configuration;
    AudioSignalOutTestConfigurationProvider::GetConfiguration(0, configuration);
    RCPtr<LAudioSignalOutTestEngine> engine = LAudioSignalOutTestEngine::Create();
    // A result other than 0 means the test is not running, so the benchmark ends before gCallback
    // is called.
    if (engine->Start(configuration) != 0) {
        state.SkipWithError("the signal-out test did not start");
        return;
    }
    // The argument is a bit mask of outputs: 0x3F is binary 111111, all six, and 0x1 is just the
    // first.
    engine->SetOutputMask(static_cast<uint32_t>(state.range(0)));
    LAudioDevice* device = engine->GetTest()->GetDevice().Get();
    std::vector<std::vector<float>> in(2, std::vector<float>(256)), out(6, std::vector<float>(256));
    const float* inputs[2] = {in[0].data(), in[1].data()};
    float* outputs[6];
    for (int c = 0; c < 6; ++c)
        outputs[c] = out[c].data();
    gCallback->AudioDeviceIOCallback(inputs, 2, outputs, 6, 256);
    device->DoWork(); // the mask is taken over before counting
    const long before = bench::allocations();
    for (auto _ : state) {
        gCallback->AudioDeviceIOCallback(inputs, 2, outputs, 6, 256);
        device->DoWork();
        benchmark::DoNotOptimize(out[0].data());
    }
    bench::allocationsPerIteration(state, before);
    engine->Stop();
    SetAudioIODeviceTypeFactory(nullptr);
}
// All six outputs on the signal, then one (five zeroed).
BENCHMARK(BM_SignalOutPeriod256x6)->Arg(0x3F)->Arg(0x1)->Unit(benchmark::kMicrosecond);

void BM_Baseline_HandSine256AndFiveCopies(benchmark::State& state)
{
    std::vector<std::vector<float>> out(6, std::vector<float>(256));
    double phase = 0.0;
    // Phase step per sample for 1 kHz at 44.1 kHz, about 0.1425 rad. A period of 256 samples
    // advances about 36.47 rad, or 5.8 turns.
    const double increment = 2 * M_PI * 1000.0 / 44100.0;
    for (auto _ : state) {
        for (int i = 0; i < 256; ++i) {
            out[0][i] = std::sin(static_cast<float>(phase));
            phase += increment;
        }
        // Wraps the phase once per period, so that it stays small and the cast to float keeps its
        // precision. On the first pass 36.47 becomes about 5.06; keeping this remainder lets the
        // wave continue without a jump into the next period.
        phase = std::fmod(phase, 2 * M_PI);
        for (int c = 1; c < 6; ++c)
            std::memcpy(out[c].data(), out[0].data(), 256 * sizeof(float));
        benchmark::DoNotOptimize(out[5].data());
    }
}
BENCHMARK(BM_Baseline_HandSine256AndFiveCopies)->Unit(benchmark::kMicrosecond);

} // namespace
