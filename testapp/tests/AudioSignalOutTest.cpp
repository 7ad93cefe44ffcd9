// The signal generators, the WAV writer and the signal-out test played on
// the virtual sound card: routing by mask, mask and type timing, fallbacks
// and the allocation-free render pass.

#include "tests/support/AssertionRecorder.h"
#include "tests/support/ListedAudioDevices.h"
#include "tests/support/VirtualSoundCard.h"

#include "Engine/TestAppCommon/AudioManager.h"
#include "Engine/TestAppCommon/AudioSignalOutTest.h"
#include "Engine/TestAppCommon/SineWaveGenerator.h"
#include "Engine/TestAppCommon/WaveFileWriter.h"
#include "Engine/TestAppCommon/WhiteNoiseGenerator.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <new>
#include <string>
#include <unistd.h>
#include <vector>

// Counts the heap allocations of the whole binary while switched on; the
// replacement pairs malloc with free, which GCC cannot see through inlining.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace {
// Checks the sine and noise generators, the WAV writer and the signal-out engine, whose output is
// read back by channel and period from a virtual sound card. In the engine tests the card is made
// before the engine that opens it, then mask and type are set and periods are run. Two periods are
// rendered ahead, so a change is heard only after those have played. The global operator new is
// replaced with one that counts while this switch is on, which lets two tests run 1000 periods and
// demand zero allocations.
std::atomic<bool> gCountAllocations{false};
// Atomic because any thread may allocate. Relaxed order is enough for a plain tally, and a test
// sets it to 0 before it turns the switch on.
std::atomic<long> gAllocations{0};
} // namespace

// Replaces the allocator for the whole program, so it must stand outside the unnamed namespace.
void* operator new(std::size_t size)
{
    if (gCountAllocations.load(std::memory_order_relaxed))
        gAllocations.fetch_add(1, std::memory_order_relaxed);
    // malloc(0) may return null, which would look like a failure here, so a request for 0 bytes
    // asks for 1.
    if (void* p = std::malloc(size ? size : 1))
        return p;
    // This form may not return null; failure has to be thrown.
    throw std::bad_alloc();
}
// Forwards, so an array allocation is counted once.
void* operator new[](std::size_t size)
{
    return operator new(size);
}
// Memory from the operators here comes from malloc and so must go back through free.
void operator delete(void* p) noexcept
{
    std::free(p);
}
void operator delete[](void* p) noexcept
{
    std::free(p);
}
// The sized forms ignore the size, as free does not need it.
void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
    std::free(p);
}
// The library's nothrow forms too (temporary buffers take them), so that every new of the
// program pairs with the delete above.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    // The attempt is counted even if malloc then fails; this form reports failure by returning
    // null instead of throwing.
    if (gCountAllocations.load(std::memory_order_relaxed))
        gAllocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(size ? size : 1);
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept
{
    return operator new(size, tag);
}
// Called when a constructor throws inside a nothrow new expression.
void operator delete(void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}

namespace {

using namespace QF;
using qm25ta::VirtualSoundCard;

constexpr double kTwoPi = 6.283185307179586;

// Makes one float buffer for each channel, 4 bytes a frame, so 64 frames take 256 bytes. A fill
// value that no render produces, such as 7, shows afterwards which frames were left untouched.
BufferSet Buffers(int channels, int frames, float fill = 0.0f)
{
    BufferSet set;
    for (int c = 0; c < channels; ++c) {
        RCPtr<LIBuffer> b(new LSampleBuffer(static_cast<uint32_t>(frames) * 4, 0, 1));
        float* f = static_cast<float*>(b->GetData());
        for (int i = 0; i < frames; ++i)
            f[i] = fill;
        set.Add(b);
    }
    return set;
}

// Copies from frame 0 on, so a later render into the same buffers does not alter the result.
// `frames` must not exceed the buffer's length.
std::vector<float> Samples(const BufferSet& set, int channel, int frames)
{
    const float* f = static_cast<const float*>(set.GetData()[channel]->GetData());
    return std::vector<float>(f, f + frames);
}

TEST(SignalGenerators, SineTable)
{
    SineWaveGenerator sine;
    // Level in dB, frequency and sample rate: 0 dB is gain 1, and 1000 Hz at 48000 makes a period
    // of exactly 48 frames.
    sine.Init(0.0, 1000.0, 48000.0);
    EXPECT_DOUBLE_EQ(sine.GetIncrement(), kTwoPi / 48.0);
    BufferSet one = Buffers(1, 48);
    sine.Render(one, 0, 48);
    const double phase = sine.GetPhase();
    EXPECT_GE(phase, 0.0);
    EXPECT_LT(phase, kTwoPi);
    // Rounding over 48 steps may leave the phase just above 0 or just below 2 pi, so the distance
    // to the nearer end is measured.
    EXPECT_NEAR(std::min(phase, kTwoPi - phase), 0.0, 1e-9) << "back at 0 after 48 frames";
    std::vector<float> s = Samples(one, 0, 48);
    EXPECT_FLOAT_EQ(s[0], 0.0f);
    // Frame 12 of 48 lies at pi/2, where the sine is 1.
    EXPECT_NEAR(s[12], 1.0f, 1e-6) << "a quarter period";
    for (float v : s) {
        EXPECT_LE(v, 1.0f);
        EXPECT_GE(v, -1.0f);
    }

    {
        SCOPED_TRACE("0 frames leave the phase where it was");
        sine.SetPhase(1.0);
        BufferSet b = Buffers(1, 4, 7.0f);
        sine.Render(b, 0, 0);
        EXPECT_DOUBLE_EQ(sine.GetPhase(), 1.0);
        EXPECT_EQ(Samples(b, 0, 4), std::vector<float>(4, 7.0f));
    }
    {
        SCOPED_TRACE("eight buffers get one content; a start frame offsets all");
        BufferSet eight = Buffers(8, 64, 5.0f);
        // -6.0206 dB is a gain of 10^(-6.0206/20), about 0.5. Init also puts the phase back to 0
        // after the 1.0 set above.
        sine.Init(-6.0206, 1000.0, 48000.0);
        EXPECT_NEAR(sine.GetGain(), 0.5f, 1e-5);
        // Fills frames 16 to 63. The sine begins at frame 16, so its quarter-period peak of 0.5
        // falls on frame 28.
        sine.Render(eight, 16, 48);
        for (int c = 1; c < 8; ++c)
            EXPECT_EQ(Samples(eight, c, 64), Samples(eight, 0, 64)) << c;
        EXPECT_EQ(Samples(eight, 3, 64)[15], 5.0f) << "frames before the start untouched";
        EXPECT_NEAR(Samples(eight, 0, 64)[16 + 12], 0.5f, 1e-5);
    }
    {
        SCOPED_TRACE("-200 dB silences by the setter, not by Init");
        // The setter takes -200 dB as silence and gives exactly 0, while Init converts it to
        // 10^-10, tiny but above 0.
        sine.SetLevel(-200.0);
        EXPECT_EQ(sine.GetGain(), 0.0f);
        sine.Init(-200.0, 1000.0, 48000.0);
        EXPECT_GT(sine.GetGain(), 0.0f);
    }
    {
        SCOPED_TRACE("no sample rate: nothing written");
        qm25ta::AssertionRecorder assertions;
        SineWaveGenerator idle;
        // With a rate of 0 there is no phase step to compute, so Render asserts and leaves the 7.0
        // in place.
        idle.Init(0.0, 1000.0, 0.0);
        BufferSet b = Buffers(1, 4, 7.0f);
        idle.Render(b, 0, 4);
        EXPECT_EQ(Samples(b, 0, 4), std::vector<float>(4, 7.0f));
        EXPECT_TRUE(assertions.Has("Engine/TestAppCommon/SineWaveGenerator", 101));
    }
    {
        SCOPED_TRACE("a negative frequency wraps into [0, 2pi)");
        SineWaveGenerator back;
        back.Init(0.0, -1000.0, 48000.0);
        BufferSet b = Buffers(1, 5);
        // Five steps of -2 pi/48 lead to -5/48 of a turn, which wraps to 43/48, about 5.63.
        back.Render(b, 0, 5);
        EXPECT_GE(back.GetPhase(), 0.0);
        EXPECT_LT(back.GetPhase(), kTwoPi);
    }
}

// The noise lies between 0 and the gain and is not centred on zero, so its mean at gain 1 is 0.5.
TEST(SignalGenerators, NoiseIsUniformInZeroToGainAndOwnPerGenerator)
{
    RCPtr<LWhiteNoiseGenerator> a = LWhiteNoiseGenerator::Create(0.0, 48000.0);
    RCPtr<LWhiteNoiseGenerator> b = LWhiteNoiseGenerator::Create(0.0, 48000.0);
    BufferSet x = Buffers(3, 4096), y = Buffers(1, 4096);
    a->Render(x, 0, 4096);
    b->Render(y, 0, 4096);
    const std::vector<float> s = Samples(x, 0, 4096);
    double sum = 0.0;
    for (float v : s) {
        EXPECT_GE(v, 0.0f);
        EXPECT_LT(v, 1.0f);
        sum += v;
    }
    // The mean of 4096 uniform samples strays by about 0.0045, so 0.05 leaves more than ten times
    // that as margin.
    EXPECT_NEAR(sum / s.size(), 0.5, 0.05);
    EXPECT_NE(s, Samples(y, 0, 4096)) << "two generators, two sequences";
    // Within one generator the channels share one sequence; it is drawn once and not anew for each
    // channel.
    EXPECT_EQ(Samples(x, 2, 4096), s);

    a->SetLevel(-6.0206);
    a->Render(x, 0, 4096);
    for (float v : Samples(x, 0, 4096))
        EXPECT_LT(v, 0.5f + 1e-6f);
    // Far below hearing, the setter yields an exact 0, so the samples can be compared for
    // equality.
    a->SetLevel(-300.0);
    a->Render(x, 0, 16);
    EXPECT_EQ(Samples(x, 0, 16), std::vector<float>(16, 0.0f));
}

// A folder of its own for one test, removed with whatever it contains when the object goes out of
// scope.
struct TempFolder
{
    TempFolder()
    {
        // A writable array and not a literal pointer, because mkdtemp replaces the X characters in
        // place.
        char pattern[] = "/tmp/qm25ta-wav-XXXXXX";
        path = ::mkdtemp(pattern);
    }
    ~TempFolder() { juce::File(juce::String(path)).deleteRecursively(); }
    std::string path;
};

TEST(WaveFileWriter, RoundTripReplacesAndRefuses)
{
    TempFolder folder;
    const std::string path = folder.path + "/take.wav";
    {
        // Text that is no WAV file: if Open kept any of it, the reader below would not find a
        // clean header and 90 frames. The inner scope closes this stream before the writer opens
        // the path.
        std::ofstream old(path);
        old << "an older file that must go";
    }
    RCPtr<LWaveFileWriter> writer = LWaveFileWriter::Create();
    ASSERT_EQ(writer->Open(String(path.c_str()), 2, 24, 48000.0), 0);
    BufferSet buffers = Buffers(2, 100);
    for (int i = 0; i < 100; ++i) {
        // A ramp from -0.78125 to 0.765625. Multiples of 1/64 fit exactly into 24 bits, so the
        // file can return them without rounding.
        static_cast<float*>(buffers.GetData()[0]->GetData())[i] = (i - 50) / 64.0f;
        static_cast<float*>(buffers.GetData()[1]->GetData())[i] = -0.25f;
    }
    // Skips the first 10 frames, so file frame i holds source frame i + 10; the first is (10 - 50)
    // / 64 = -0.625.
    EXPECT_EQ(writer->WriteBuffers(buffers, 10, 90), 0);
    EXPECT_EQ(writer->Close(), 0);
    // The closed state is reported before the null data matters.
    EXPECT_EQ(writer->Write(nullptr, 0, 0, 1), QF_E_FAIL) << "closed";

    juce::WavAudioFormat format;
    // The reader takes over the stream; the flag has JUCE delete it if no reader can be made.
    std::unique_ptr<juce::AudioFormatReader> reader(
        format.createReaderFor(new juce::FileInputStream(juce::File(juce::String(path))), true));
    ASSERT_TRUE(reader);
    EXPECT_EQ(reader->numChannels, 2u);
    EXPECT_EQ(reader->sampleRate, 48000.0);
    EXPECT_EQ(reader->bitsPerSample, 24u);
    ASSERT_EQ(reader->lengthInSamples, 90);
    juce::AudioBuffer<float> back(2, 90);
    reader->read(&back, 0, 90, 0, true, true);
    for (int i = 0; i < 90; ++i) {
        EXPECT_NEAR(back.getSample(0, i), (i + 10 - 50) / 64.0f, 1e-6) << i;
        EXPECT_NEAR(back.getSample(1, i), -0.25f, 1e-6);
    }
    // Closes the file before the writer is pointed at the same path again.
    reader.reset();

    // Three refusals follow: 12 bits, a folder that does not exist, and a relative path. After
    // them the writer is still closed, which the last write confirms.
    EXPECT_EQ(writer->Open(String(path.c_str()), 2, 12, 48000.0), QF_E_FAIL) << "an unsupported bit depth";
    EXPECT_FALSE(writer->IsOpen());
    EXPECT_EQ(writer->Open(String((folder.path + "/no/such/folder.wav").c_str()), 1, 16, 48000.0), QF_E_FAIL);
    EXPECT_EQ(writer->Open(String("relative.wav"), 1, 16, 48000.0), QF_E_FAIL);
    EXPECT_EQ(writer->WriteBuffers(buffers, 0, 10), QF_E_FAIL);
}

// ---- the signal-out test on the virtual card ----

const std::string kRaw = VirtualSoundCard::kRawDevice;

// Uses EXPECT because googletest's ASSERT macros cannot be used in a function that returns a
// value.
AudioSignalOutConfiguration Configuration(uint32_t index)
{
    AudioSignalOutConfiguration configuration;
    EXPECT_TRUE(AudioSignalOutTestConfigurationProvider::GetConfiguration(index, configuration));
    return configuration;
}

// Exactly 0 means silence throughout; an empty vector gives 0 as well.
float Peak(const std::vector<float>& s)
{
    float peak = 0.0f;
    for (float v : s)
        peak = std::max(peak, std::fabs(v));
    return peak;
}

TEST(AudioSignalOut, MaskRoutesTheSineAndChangesActAtTheNextPeriod)
{
    VirtualSoundCard card;
    RCPtr<LAudioSignalOutTestEngine> engine = LAudioSignalOutTestEngine::Create();
    ASSERT_EQ(engine->Start(Configuration(0)), 0);
    RCPtr<LAudioSignalOutTest> test = engine->GetTest();
    ASSERT_TRUE(test);
    EXPECT_EQ(card[kRaw].rate, 44100.0);
    EXPECT_EQ(card[kRaw].bufferSize, 256);
    EXPECT_EQ(test->GetOutputMask(), 0u);

    testing::internal::CaptureStderr();
    // 5 is binary 101, outputs 0 and 2. The log prints 32 digits with bit 0 first, hence "1 0 1"
    // at the left.
    EXPECT_EQ(engine->SetOutputMask(5), 0);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(
        log.find("Audio Output Mask: 1 0 1 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 \n"),
        std::string::npos)
        << log;
    EXPECT_EQ(engine->SetSignalType(0), 0);

    ASSERT_TRUE(card.Pump(kRaw, 3));
    // Peaks are never negative, so a sum of 0 proves both periods silent.
    for (int c = 0; c < 6; ++c)
        EXPECT_EQ(Peak(card.Period(kRaw, c, 0)) + Peak(card.Period(kRaw, c, 1)), 0.0f)
            << "the two primed periods were rendered with mask 0, channel " << c;
    for (int c = 0; c < 6; ++c) {
        const std::vector<float> s = card.Period(kRaw, c, 2);
        if (c == 0 || c == 2) {
            EXPECT_NEAR(Peak(s), 1.0f, 1e-3) << c;
            // 1 kHz at 44.1 kHz from phase 0: the silent primed periods ran no sine.
            EXPECT_EQ(s[0], 0.0f);
            // A period is 44.1 frames long, so frame 11 lies almost at the quarter-period peak.
            EXPECT_NEAR(s[11], std::sin(11 * kTwoPi * 1000.0 / 44100.0), 1e-5);
        } else {
            EXPECT_EQ(Peak(s), 0.0f) << c;
        }
    }
    // Both routed channels carry the same rendered block, sample for sample.
    EXPECT_EQ(card.Period(kRaw, 0, 2), card.Period(kRaw, 2, 2));

    // Periods 3 and 4 are already queued; the new mask and type play from 5.
    ASSERT_EQ(engine->SetOutputMask(0x2), 0);
    ASSERT_EQ(engine->SetSignalType(1), 0);
    ASSERT_TRUE(card.Pump(kRaw, 3));
    // Period 4 was rendered before the change, so it still has the sine on output 0 and silence on
    // output 1.
    EXPECT_GT(Peak(card.Period(kRaw, 0, 4)), 0.9f);
    EXPECT_EQ(Peak(card.Period(kRaw, 1, 4)), 0.0f);
    EXPECT_EQ(Peak(card.Period(kRaw, 0, 5)), 0.0f);
    const std::vector<float> noise = card.Period(kRaw, 1, 5);
    // Among 256 uniform samples at full gain, one above 0.5 is as good as certain.
    EXPECT_GT(Peak(noise), 0.5f);
    for (float v : noise) {
        EXPECT_GE(v, 0.0f);
        EXPECT_LT(v, 1.0f);
    }

    // The start values differ from the expected 2 and 1, so a getter that wrote nothing would
    // show.
    uint32_t mask = 0;
    int32_t type = -1;
    EXPECT_EQ(engine->GetOutputMask(mask), 0);
    EXPECT_EQ(engine->GetSignalType(type), 0);
    EXPECT_EQ(mask, 2u);
    EXPECT_EQ(type, 1);

    // The first Stop ends the test and returns 0; the second finds nothing to stop and returns 1,
    // which is not the failure code. With no test held, the mask calls then fail.
    EXPECT_EQ(engine->Stop(), 0);
    EXPECT_FALSE(card[kRaw].open);
    EXPECT_EQ(card[kRaw].callback, nullptr);
    EXPECT_EQ(engine->Stop(), 1);
    EXPECT_EQ(engine->SetOutputMask(1), QF_E_FAIL);
    EXPECT_EQ(engine->GetOutputMask(mask), QF_E_FAIL);
    EXPECT_EQ(mask, 2u) << "the out value untouched";
}

TEST(AudioSignalOut, AllOutputsAndAnUnknownTypeRepeatsTheLastBlock)
{
    VirtualSoundCard card;
    RCPtr<LAudioSignalOutTestEngine> engine = LAudioSignalOutTestEngine::Create();
    ASSERT_EQ(engine->Start(Configuration(1)), 0);
    EXPECT_EQ(card[kRaw].rate, 96000.0);
    // Sets 32 bits where six channels are checked; the bits past the channels do no harm.
    engine->SetOutputMask(0xFFFFFFFFu);
    ASSERT_TRUE(card.Pump(kRaw, 3));
    for (int c = 0; c < 6; ++c)
        EXPECT_NEAR(Peak(card.Period(kRaw, c, 2)), 1.0f, 1e-3) << c;
    // Type 2 selects neither generator, so the buffer keeps its previous block. Periods 3 and 4
    // are already queued, which makes 5 the first to repeat. At 96 kHz a sine period is 96 frames,
    // and 256 is no multiple of it, so a sine that ran on would differ from period 4.
    engine->SetSignalType(2);
    ASSERT_TRUE(card.Pump(kRaw, 3));
    EXPECT_EQ(card.Period(kRaw, 3, 5), card.Period(kRaw, 3, 4)) << "type 2 repeats the last rendered block";
}

TEST(AudioSignalOut, ARefusedSizeFallsBackToTheDefault)
{
    VirtualSoundCard card;
    // Configuration 0 asks for 256 frames, which this card does not offer, so the start has to
    // settle for 512.
    card[kRaw].bufferSizes = {512};
    RCPtr<LAudioSignalOutTestEngine> engine = LAudioSignalOutTestEngine::Create();
    ASSERT_EQ(engine->Start(Configuration(0)), 0);
    EXPECT_EQ(engine->GetTest()->GetBufferSize(), 512);
    EXPECT_EQ(card[kRaw].bufferSize, 512);
    engine->SetOutputMask(1);
    qm25ta::AssertionRecorder assertions;
    ASSERT_TRUE(card.Pump(kRaw, 4));
    EXPECT_NEAR(Peak(card.Period(kRaw, 0, 3)), 1.0f, 1e-3);
    EXPECT_EQ(Peak(card.Period(kRaw, 1, 3)), 0.0f);
    EXPECT_EQ(assertions.Count(), 0u) << "a period is one full write";
}

TEST(AudioSignalOut, StartFailures)
{
    struct Row
    {
        const char* what;
        const char* pattern;
        int32_t type;
        // -1 stands in the rows that fail for another reason. 0 makes the opening fail, while 2
        // lets it get as far as the start, which gives -204 and not QF_E_FAIL.
        int failOpenFrom;
        QFRESULT result;
    };
    const Row rows[] = {
        {"no matching device", "QM99.*Direct", LAudioDevice::ALSA, -1, QF_E_FAIL},
        {"an invalid pattern", "QM21((", LAudioDevice::ALSA, -1, QF_E_FAIL},
        {"device class not ALSA or JACK", "QM21.*Direct", LAudioDevice::DirectSound, -1, QF_E_FAIL},
        {"open refused", "QM21.*Direct", LAudioDevice::ALSA, 0, QF_E_FAIL},
        {"start refused", "QM21.*Direct", LAudioDevice::ALSA, 2, -204},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // A new card for each row, so no refusal carries over. It is declared before the engine
        // and therefore outlives it.
        VirtualSoundCard card;
        card[kRaw].failOpenFrom = row.failOpenFrom;
        AudioSignalOutConfiguration configuration;
        configuration.device = LAudioDevice::AudioDeviceID{String(row.pattern), row.type};
        configuration.sampleRate = 44100.0f;
        RCPtr<LAudioSignalOutTestEngine> engine = LAudioSignalOutTestEngine::Create();
        testing::internal::CaptureStderr();
        EXPECT_EQ(engine->Start(configuration), row.result);
        const std::string log = testing::internal::GetCapturedStderr();
        // True for the first two rows, where the search for a device fails: one pattern matches
        // nothing, the other is no valid expression because its parentheses are left open.
        if (row.type == LAudioDevice::ALSA && row.failOpenFrom < 0) {
            EXPECT_NE(
                log.find(std::string("  Failed to find audio device matching to \"") + row.pattern + "\""),
                std::string::npos);
        }
        // A start that fails still leaves the test in the engine, so the mask is accepted and Stop
        // returns 0, not the 1 it gives with nothing to stop.
        EXPECT_EQ(engine->SetOutputMask(3), 0) << "the failed test is still held";
        EXPECT_EQ(engine->Stop(), 0);
        EXPECT_FALSE(card[kRaw].open);
    }
}

TEST(AudioSignalOut, ThePeriodRenderAllocatesNothing)
{
    VirtualSoundCard card;
    RCPtr<LAudioSignalOutTestEngine> engine = LAudioSignalOutTestEngine::Create();
    ASSERT_EQ(engine->Start(Configuration(0)), 0);
    engine->SetOutputMask(0x15);
    LAudioDevice* device = engine->GetTest()->GetDevice().Get();
    ASSERT_TRUE(device);
    // Allocated up front, so the counted loop works on memory that already exists.
    std::vector<std::vector<float>> in(2, std::vector<float>(256)), out(6, std::vector<float>(256));
    const float* inputs[2] = {in[0].data(), in[1].data()};
    float* outputs[6];
    for (int c = 0; c < 6; ++c)
        outputs[c] = out[c].data();
    for (int period = 0; period < 2; ++period) { // the mask change is taken before counting
        // Drives the device by hand instead of pumping the card, which keeps the card's own
        // bookkeeping out of the count.
        device->AudioDeviceIOCallback(inputs, 2, outputs, 6, 256);
        device->DoWork();
    }
    gAllocations = 0;
    gCountAllocations = true;
    for (int period = 0; period < 1000; ++period) {
        device->AudioDeviceIOCallback(inputs, 2, outputs, 6, 256);
        device->DoWork();
        // Changes the type every 100 periods, so both generators and the change itself fall within
        // the count.
        engine->SetSignalType(period / 100 % 2);
    }
    // Switched off before the checks, as googletest may allocate.
    gCountAllocations = false;
    EXPECT_EQ(gAllocations.load(), 0);
    // 0x15 is binary 10101, outputs 0, 2 and 4: so 4 sounds and 1 is silent. The last hundred
    // periods, 900 to 999, play noise.
    EXPECT_GT(Peak(out[4]), 0.5f);
    EXPECT_EQ(Peak(out[1]), 0.0f);
}

// A receiver that plays a constant on every render channel.
class ConstantReceiver : public LAudioManagerCallbackReceiver
{
public:
    // Ignores the samples and counts the calls, one for each period in the test below.
    void OnCaptureSamples(const IArray<RCPtr<LIBuffer>>&, int32_t, int32_t) override { ++captures; }
    void OnRenderSamples(IArray<RCPtr<LIBuffer>>& render, int32_t, int32_t frames) override
    {
        // Fills whatever number of channels it is given, so a value found at the output shows that
        // the block came all the way through.
        for (int32_t c = 0; c < render.GetCount(); ++c)
            std::fill_n(static_cast<float*>(render.GetData()[c]->GetData()), frames, 0.25f);
    }
    int captures = 0;
};

TEST(AudioSignalOut, TheManagerEntryPeriodAllocatesNothingEither)
{
    VirtualSoundCard card;
    RCPtr<LAudioManager> manager = LAudioManager::Create();
    RCPtr<ConstantReceiver> receiver(new ConstantReceiver);
    // Set before streaming starts, so the first period already reaches the receiver.
    manager->SetCallbackReceiver(receiver);
    AudioStreamingParameters parameters;
    // Input and output get the same pattern, so one device serves both, and driving the input
    // client's device also fills the outputs.
    parameters.inputDevicePattern = LAudioDevice::AudioDeviceID{String("Direct"), LAudioDevice::ALSA};
    parameters.outputDevicePattern = parameters.inputDevicePattern;
    parameters.sampleRate = 44100.0;
    parameters.bufferSize = 256;
    ASSERT_EQ(manager->StartAudioStreaming(parameters), 0);
    LAudioDevice* device = manager->GetInputClient()->GetDevice().Get();
    ASSERT_TRUE(device);
    std::vector<std::vector<float>> in(2, std::vector<float>(256)), out(6, std::vector<float>(256));
    const float* inputs[2] = {in[0].data(), in[1].data()};
    float* outputs[6];
    for (int c = 0; c < 6; ++c)
        outputs[c] = out[c].data();
    // There are no warm-up periods here: the count includes the very first one.
    gAllocations = 0;
    gCountAllocations = true;
    for (int period = 0; period < 1000; ++period) {
        device->AudioDeviceIOCallback(inputs, 2, outputs, 6, 256);
        device->DoWork();
    }
    gCountAllocations = false;
    EXPECT_EQ(gAllocations.load(), 0);
    // The last sample of the last channel, which is reached only if the full block was copied to
    // all six.
    EXPECT_EQ(out[5][255], 0.25f);
    EXPECT_EQ(receiver->captures, 1000);
    // Stops streaming while the card and the receiver still exist.
    manager->StopAudioStreaming();
}

} // namespace
