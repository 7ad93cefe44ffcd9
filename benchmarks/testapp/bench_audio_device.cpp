// The audio device's per-block work: one 2-in/2-out 256-frame callback
// (goal 5 us, 0.1 % of the 5.33 ms block at 48 kHz, no heap allocation) and
// one block written into the output ring (goal 2 us); baseline: copying the
// same four channel blocks with memcpy.
#include "benchmarks/common/AllocationCount.h"

#include "testapp/QFFramework/MidiAndAudio/Audio/AudioDevice.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

using namespace QF;

// Times an audio device's callback and output ring on top of a fake device that has no hardware or
// thread. A type factory hands out the fake; its Start stores the framework's callback in this
// global and its Stop clears it. The benchmark thread then calls the callback itself, playing the
// part of the driver. StartedDevice must therefore run first, and the callback may be used only
// until the device is stopped.
AudioIODeviceCallback* gCallback = nullptr;

class BenchDevice : public AudioIODevice
{
public:
    StringArrayT GetOutputChannelNames() override { return Names(); }
    StringArrayT GetInputChannelNames() override { return Names(); }
    Array<double> GetAvailableSampleRates() override { return {}; }
    Array<int> GetAvailableBufferSizes() override { return {}; }
    int GetDefaultBufferSize() override { return 256; }
    // Accepts any setup and keeps it for the getters to report. A size of 0 selects 256, the same
    // value as the default buffer size.
    String Open(const uint64_t& in, const uint64_t& out, double rate, int size) override
    {
        mIn = in;
        mOut = out;
        mRate = rate;
        mSize = size ? size : 256;
        mOpen = true;
        return String();
    }
    void Close() override { mOpen = false; }
    bool IsOpen() override { return mOpen; }
    void Start(AudioIODeviceCallback* callback) override { gCallback = callback; }
    void Stop() override { gCallback = nullptr; }
    // Derived from the stored callback, so there is no separate flag to keep in step with Start
    // and Stop.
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
    static StringArrayT Names()
    {
        StringArrayT names;
        names.Add(String("L"));
        names.Add(String("R"));
        return names;
    }
    uint64_t mIn = 0, mOut = 0;
    double mRate = 0;
    int mSize = 0;
    bool mOpen = false;
};

class BenchType : public AudioIODeviceType
{
public:
    void ScanForDevices() override {}
    StringArrayT GetDeviceNames(bool) override { return {}; }
    int GetDefaultDeviceIndex(bool) override { return 0; }
    int GetIndexOfDevice(AudioIODevice*, bool) override { return 0; }
    bool HasSeparateInputsAndOutputs() override { return false; }
    AudioIODevice* CreateDevice(const String&, const String&) override { return new BenchDevice; }
};

RCPtr<LAudioDevice> StartedDevice()
{
    // The factory goes in before Create, and it ignores the type name, so whichever type is asked
    // for leads to BenchType.
    SetAudioIODeviceTypeFactory([](const String&) -> AudioIODeviceType* { return new BenchType; });
    RCPtr<LAudioDevice> device = LAudioDevice::Create({String("bench"), LAudioDevice::ALSA});
    device->Open(48000.0);
    // Mask 3 is binary 11: channels 0 and 1, matching the two inputs and two outputs passed to the
    // callback.
    const uint64_t stereo = 3;
    device->Start(stereo, stereo, 256, 2);
    return device;
}

// One buffer per channel, each of 1024 bytes: 256 samples of 4 bytes.
BufferSet Block()
{
    BufferSet block;
    for (int c = 0; c < 2; ++c)
        block.Add(CreateByteBuffer(256 * 4, 0, 1));
    return block;
}

void BM_AudioCallback2In2Out256(benchmark::State& state)
{
    RCPtr<LAudioDevice> device = StartedDevice();
    const BufferSet block = Block();
    std::vector<float> in(256, 0.5f), out0(256), out1(256);
    // Both inputs can share one buffer because they are just read; the outputs are written, so
    // each has its own.
    const float* inputs[2] = {in.data(), in.data()};
    float* outputs[2] = {out0.data(), out1.data()};
    // Taken after the setup, so that creating the device, the block and the vectors does not count
    // towards the loop.
    const long before = bench::allocations();
    for (auto _ : state) {
        device->WriteOutput(0, 256, block); // keep the ring fed: no shortfall path
        gCallback->AudioDeviceIOCallback(inputs, 2, outputs, 2, 256);
        benchmark::DoNotOptimize(out0.data());
    }
    bench::allocationsPerIteration(state, before);
    device->Stop();
}
BENCHMARK(BM_AudioCallback2In2Out256);

void BM_WriteOutputOneBlock(benchmark::State& state)
{
    RCPtr<LAudioDevice> device = StartedDevice();
    const BufferSet block = Block();
    std::vector<float> in(256, 0.5f), out0(256), out1(256);
    const float* inputs[2] = {in.data(), in.data()};
    float* outputs[2] = {out0.data(), out1.data()};
    for (auto _ : state) {
        benchmark::DoNotOptimize(device->WriteOutput(0, 256, block));
        // The callback plays a block between writes, so that the ring does not simply fill up over
        // the iterations. Pausing the clock leaves the write alone in the measurement.
        state.PauseTiming();
        gCallback->AudioDeviceIOCallback(inputs, 2, outputs, 2, 256);
        state.ResumeTiming();
    }
    device->Stop();
}
BENCHMARK(BM_WriteOutputOneBlock);

// Four copies of 1024 bytes, 256 floats each, stand for two inputs and two outputs. The copies
// lead back to a, so each pass reads what the one before wrote, and the values stay at 0.5.
void BM_Baseline_MemcpyFourChannelBlocks(benchmark::State& state)
{
    std::vector<float> a(256, 0.5f), b(256), c(256), d(256);
    for (auto _ : state) {
        std::memcpy(b.data(), a.data(), 1024);
        std::memcpy(c.data(), a.data(), 1024);
        std::memcpy(d.data(), b.data(), 1024);
        std::memcpy(a.data(), c.data(), 1024);
        benchmark::DoNotOptimize(a.data());
    }
}
BENCHMARK(BM_Baseline_MemcpyFourChannelBlocks);

} // namespace
