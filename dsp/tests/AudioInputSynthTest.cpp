// The audio input synth fed a filled input record as the instance fills it: thru path, the
// 'X7zz' stop, input selection, the resonator's pitch, bends and the meter.

#include "dsp/units/instruments/AudioInputSynth.h"
#include "dsp/units/X7MidiPart.h"
#include "dsp/units/X7PatchServices.h"
#include "dsp/units/voices/NoteEvent.h"

#include <dsp/framework/wzStreamInfo.h>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

constexpr int Block = 256;

// The vectors must keep their size, since the pointers taken from them at construction are what
// the synth reads; they are declared first because members are initialised in declaration order.
struct Input : X7RenderContext
{
    float** outputBus(int, int) override { return nullptr; }
    std::vector<float> channel[2] = {std::vector<float>(Block), std::vector<float>(Block)};
    float* pointers[2] = {channel[0].data(), channel[1].data()};
    Input()
    {
        deviceInputCount = 2;
        deviceInputs = pointers;
    }
};

// The synth is declared after the voice manager, patch record, stream and input it is given
// pointers to, so it is destroyed before them. The constructor fills in the pool and stream
// settings before handing them to the synth.
struct Rig
{
    std::unique_ptr<X7VoiceManager> manager = std::make_unique<X7VoiceManager>();
    X7PatchVoices patch;
    wzStreamInfo stream;
    Input input;
    AudioInputSynth synth{nullptr, &stream};
    std::vector<float> left, right;

    Rig()
    {
        patch.pool = manager.get();
        stream.setSampleRate(44100.0f);
        stream.setBlockSize(Block);
        stream.setOutputChannels(2);
        synth.attachToPatch(&patch);
        synth.setRenderContext(&input);
        synth.setStreamInfo(&stream);
    }
    void send(uint8_t status, uint8_t note, uint8_t velocity)
    {
        X7MidiEvent e{};
        NoteEvent::make(e.bytes, status, note, velocity);
        synth.midiEvent(&e, 0);
    }
    // Renders with the input channels given per sample index.
    template <class L, class R> void render(int frames, L l, R r)
    {
        // The outputs are cleared and the sample index restarts at zero on every call, while the
        // synth keeps its state. A sample at index i can therefore be compared with l(i) or r(i)
        // after any call.
        left.assign(size_t(frames), 0.0f);
        right.assign(size_t(frames), 0.0f);
        for (int at = 0; at < frames; at += Block) {
            for (int i = 0; i < Block; ++i) {
                input.channel[0][size_t(i)] = l(at + i);
                input.channel[1][size_t(i)] = r(at + i);
            }
            float* out[2] = {left.data() + at, right.data() + at};
            int flags = wzDSP::OutputSilent;
            // The input argument is null because the audio arrives through the render context. The
            // last block may be short: 22050 frames are 86 full blocks and one of 34.
            synth.process(nullptr, out, std::min(Block, frames - at), &flags, 0);
        }
    }
    // Skips the first samples so that a settling stretch does not count; from must be below the
    // size, or the division is by zero.
    double rms(const std::vector<float>& v, size_t from) const
    {
        double s = 0.0;
        for (size_t i = from; i < v.size(); ++i)
            s += double(v[i]) * v[i];
        return std::sqrt(s / double(v.size() - from));
    }
};

float sine(int n, double hz)
{
    return float(0.5 * std::sin(2.0 * M_PI * hz * n / 44100.0));
}

} // namespace

TEST(AudioInputSynth, DefaultsPassTheInputAndTheStopChunkShutsThru)
{
    Rig rig;
    auto l = [](int n) { return sine(n, 300.0); };
    auto r = [](int n) { return sine(n, 500.0); };
    rig.render(1024, l, r);
    for (int i = 0; i < 1024; ++i) {
        ASSERT_FLOAT_EQ(rig.left[size_t(i)], l(i));
        ASSERT_FLOAT_EQ(rig.right[size_t(i)], r(i));
    }
    // Left feeds both sides.
    rig.synth.setParameterValue(3, 1.0f / 3.0f);
    rig.render(1024, l, r);
    EXPECT_FLOAT_EQ(rig.right[100], l(100));

    EXPECT_TRUE(rig.synth.setChunk(AudioInputSynth::StopChunk, nullptr, 0));
    // Raising the thru parameter to full after the stop chunk must not bring the input back. The
    // level is taken over the last 4096 frames, leaving 12288 for the sound to die away.
    rig.synth.setParameterValue(5, 1.0f);
    rig.render(16384, l, r);
    EXPECT_LT(rig.rms(rig.left, 12288), 1e-5);
    EXPECT_FALSE(rig.synth.setChunk(12, nullptr, 0));
}

TEST(AudioInputSynth, ResoAtNote69RingsAt440)
{
    // A new rig for each frequency keeps the ringing of one tone out of the next. The level covers
    // the second half second, after the resonator has built up.
    auto level = [](double hz) {
        Rig rig;
        rig.synth.setParameterValue(5, 0.0f); // no thru
        rig.synth.setParameterValue(4, 1.0f); // Reso
        rig.send(0x90, 69, 127);
        auto in = [hz](int n) { return sine(n, hz); };
        rig.render(44100, in, in);
        return rig.rms(rig.left, 22050);
    };
    const double at440 = level(440.0);
    // 400 Hz lies about 1.65 semitones below 440 Hz and 490 Hz about 1.86 above, so a resonator
    // tuned off by that much would fail; a factor of ten is 20 dB.
    EXPECT_GT(at440, 10.0 * level(400.0));
    EXPECT_GT(at440, 10.0 * level(490.0));
}

TEST(AudioInputSynth, BendsUseTheRangesTheEventCarries)
{
    Rig rig;
    for (float b : {0.5f, -0.5f}) {
        X7MidiEvent e{};
        // The two data bytes carry the bend ranges, 12 semitones up and 2 down. A bend of 0.5
        // therefore gives 0.5 * 12 = 6, and -0.5 gives -0.5 * 2 = -1.
        NoteEvent::make(e.bytes, 0x30, 12, 2);
        NoteEvent::setFloat(e.bytes, NoteEvent::TransposeAt, b);
        NoteEvent::setFloat(e.bytes, NoteEvent::FineAt, 0.0f);
        rig.synth.midiEvent(&e, 0);
        EXPECT_FLOAT_EQ(rig.synth.bendSemitones(), b > 0.0f ? 6.0f : -1.0f);
    }
}

TEST(AudioInputSynth, ReadingTheMeterHalvesThePeakHold)
{
    Rig rig;
    rig.render(
        1024, [](int n) { return sine(n, 300.0); }, [](int) { return 0.0f; });
    const float held = rig.synth.peakHold();
    // 1024 frames hold about seven periods of the 300 Hz sine, so the peak comes close to its
    // amplitude of 0.5.
    EXPECT_NEAR(held, 0.5f, 0.01f);
    int size = 0;
    rig.synth.getChunk(AudioInputSynth::MeterChunk, size);
    rig.synth.getChunk(AudioInputSynth::MeterChunk, size);
    EXPECT_EQ(size, 4);
    // Each read halves the hold, so two reads leave a quarter: about 0.5 falls to 0.125.
    EXPECT_FLOAT_EQ(rig.synth.peakHold(), held * 0.25f);
}

TEST(AudioInputSynth, EveryModeAndExtremeStaysFinite)
{
    for (float x : {0.0f, 1.0f})
        for (float mode : {0.0f, 0.5f, 1.0f}) {
            Rig rig;
            for (int i = 0; i < AudioInputSynth::Parameters; ++i)
                rig.synth.setParameterValue(i, x);
            // Mode and input selection are set after the sweep, which would otherwise overwrite
            // them with x.
            rig.synth.setParameterValue(4, mode);
            rig.synth.setParameterValue(3, 1.0f); // noise
            // The notes span the whole MIDI range, so the lowest and highest pitches are tried
            // with the parameters at both extremes.
            for (int n : {0, 40, 69, 127})
                rig.send(0x90, uint8_t(n), 127);
            rig.render(
                22050, [](int) { return 1.0f; }, [](int) { return -1.0f; });
            for (size_t i = 0; i < rig.left.size(); ++i)
                ASSERT_TRUE(std::isfinite(rig.left[i]) && std::isfinite(rig.right[i]));
        }
}
