// The glottal voice source played through the shared pool: notes, pedal and mono play in,
// blocks rendered, the pitch of the voices and of the audio measured.

#include "dsp/units/instruments/VocalCords.h"
#include "dsp/units/X7MidiPart.h"
#include "dsp/units/voices/NoteEvent.h"

#include <dsp/framework/wzStreamInfo.h>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

// Plays notes into one voice source and checks the pitch and lifetime of its voices, the rendered
// audio and the pulse table. A Rig joins a voice pool, a patch and a stream to the cords; send()
// delivers events at offset 0, and render() then runs process() block by block into the left
// buffer. State carries over between calls, so the order of send() and render() is the timeline of
// a test. Pitch is read in two ways: from the first voice in the cords' list, and from the audio
// by autocorrelation.
struct Rig
{
    // Declared first and so destroyed last: the patch keeps a bare pointer to this pool, and the
    // cords are attached to the patch. Reordering these members changes that lifetime order.
    std::unique_ptr<X7VoiceManager> manager = std::make_unique<X7VoiceManager>();
    X7PatchVoices patch;
    wzStreamInfo stream;
    VocalCords cords{nullptr, &stream};
    std::vector<float> left;

    Rig()
    {
        // The patch gets its pool before the cords attach to it, and the stream has its rate and
        // block size before it is handed over.
        patch.pool = manager.get();
        stream.setSampleRate(44100.0f);
        stream.setBlockSize(512);
        stream.setOutputChannels(2);
        cords.attachToPatch(&patch);
        cords.setStreamInfo(&stream);
        // A steady pitch: no vibrato, no jitter.
        set("VibDepth", 0.0f);
        set("Jitter", 0.0f);
    }
    void set(const char* name, float v) { cords.setParameterValue(cords.findParameter(name, 0), v); }
    void send(uint8_t status, uint8_t d1, uint8_t d2)
    {
        X7MidiEvent e{};
        NoteEvent::make(e.bytes, status, d1, d2);
        cords.midiEvent(&e, 0);
    }
    void render(int frames)
    {
        left.assign(size_t(frames), 0.0f);
        std::vector<float> right(static_cast<size_t>(frames), 0.0f);
        // Blocks match the 512 frames set on the stream, and the last one may be shorter: 44100
        // frames are 86 full blocks and one of 68. The flags start afresh for each block.
        for (int at = 0; at < frames; at += 512) {
            float* out[2] = {left.data() + at, right.data() + at};
            int flags = wzDSP::OutputSilent;
            cords.process(nullptr, out, std::min(512, frames - at), &flags, 0);
        }
    }
    int voiceCount() const
    {
        int n = 0;
        for (X7Voice* v = cords.voices; v; v = v->nextOfUser)
            ++n;
        return n;
    }
    // Looks at the head of the list, which is enough while one voice sounds. With no voice it
    // returns 0, so a voice that has died fails a pitch check instead of crashing it.
    float pitch() const { return cords.voices ? cords.voicePitch(cords.voices) : 0.0f; }
    double audioPitch(size_t from, size_t count) const
    {
        // Lags 22 to 1099 cover about 2005 Hz down to 40 Hz. The sum reads up to left[from + count
        // + 1098], so the caller must have rendered that far: 22050 + 8192 + 1098 is 31340, within
        // 44100.
        std::vector<double> r(1100, 0.0);
        double strongest = 0.0;
        for (size_t lag = 22; lag < r.size(); ++lag) {
            for (size_t i = from; i < from + count; ++i)
                r[lag] += double(left[i]) * left[i + lag];
            strongest = std::max(strongest, r[lag]);
        }
        // Multiples of the period correlate about as well as the period itself, so the first local
        // peak within 90% of the strongest wins. At 440 Hz the peaks lie near lags 100, 200 and
        // 301; taking lag 100 gives 441 Hz, while a later one would read an octave or more low.
        for (size_t lag = 23; lag + 1 < r.size(); ++lag)
            if (r[lag] >= 0.9 * strongest && r[lag] >= r[lag - 1] && r[lag] >= r[lag + 1])
                return 44100.0 / double(lag);
        return 0.0;
    }
};

} // namespace

TEST(VocalCords, NotesSettleAtTheirPitchAfterTheScoop)
{
    struct Case
    {
        float octave;
        int note;
        // Octave 0.5 leaves the note where it is, 1.0 multiplies its frequency by four and 0.0
        // divides it by four: note 72 is 523.25 Hz and comes out at 130.81.
        double hz;
    } cases[] = {{0.5f, 60, 261.63}, {1.0f, 60, 1046.5}, {0.0f, 72, 130.81}, {0.5f, 69, 440.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hz);
        Rig rig;
        rig.set("Octave", c.octave);
        rig.send(0x10, uint8_t(c.note), 100);
        rig.render(44100);
        EXPECT_NEAR(rig.pitch(), c.hz, c.hz * 0.001);
        // Measuring starts half a second in, after the glide. Whole-sample lags need the wider
        // tolerance: 1046.5 Hz has a period of 42.14 samples, read as 42, or 1050 Hz.
        EXPECT_NEAR(rig.audioPitch(22050, 8192), c.hz, c.hz * 0.02);
    }
}

TEST(VocalCords, ScoopStartsLowAndReleaseDrops)
{
    Rig rig;
    rig.set("Scoop", 1.0f);
    rig.send(0x10, 60, 100);
    // One factor s is about 0.970. At full Scoop the note starts two factors down, near 246.4 Hz,
    // and this is read before any block is rendered. The release heads for one factor down, near
    // 253.9 Hz.
    const float s = std::exp(-0.03f);
    EXPECT_NEAR(rig.pitch(), s * s * 261.63f, 0.05f);
    rig.render(44100);
    EXPECT_NEAR(rig.pitch(), 261.63f, 0.3f);
    rig.send(0x80, 60, 0);
    rig.render(3072);
    ASSERT_EQ(rig.voiceCount(), 1);
    EXPECT_NEAR(rig.pitch(), s * 261.63f, 2.0f); // still gliding
}

TEST(VocalCords, MonoTakesOverAndReturnsToTheHeldNote)
{
    Rig rig;
    rig.set("Mono", 1.0f);
    rig.send(0x10, 60, 100);
    rig.render(22050);
    rig.send(0x10, 67, 100);
    rig.render(44100);
    // Two keys are down but one voice sounds: the second note moved it to 392 Hz. Releasing 67
    // sends the same single voice back to 60, whose key was never released.
    EXPECT_EQ(rig.voiceCount(), 1);
    EXPECT_NEAR(rig.pitch(), 392.0f, 0.5f);
    rig.send(0x80, 67, 0);
    rig.render(44100);
    EXPECT_EQ(rig.voiceCount(), 1);
    EXPECT_NEAR(rig.pitch(), 261.63f, 0.5f);
}

TEST(VocalCords, PedalHoldsAndChokesFadeFast)
{
    Rig rig;
    rig.send(0xB0, 64, 127);
    rig.send(0x10, 60, 100);
    rig.render(4096);
    rig.send(0x80, 60, 0);
    // A full second after the key went up the voice is still there, held by controller 64. Once
    // the pedal is up, 4096 frames are enough for it to vanish.
    rig.render(44100);
    ASSERT_EQ(rig.voiceCount(), 1);
    EXPECT_EQ(rig.cords.voices->state, X7Voice::Sustained);
    rig.send(0xB0, 64, 0);
    rig.render(4096);
    EXPECT_EQ(rig.voiceCount(), 0);

    // A cut (velocity 128) fades at rate 0.01: gone within a tenth of a second.
    rig.send(0x10, 64, 100);
    rig.render(8192);
    rig.send(0x80, 64, 128);
    rig.render(4096);
    EXPECT_EQ(rig.voiceCount(), 0);
    // A plain release takes longer.
    rig.send(0x10, 64, 100);
    rig.render(8192);
    rig.send(0x80, 64, 0);
    rig.render(2048);
    EXPECT_EQ(rig.voiceCount(), 1);
}

TEST(VocalCords, PulseTableIsCentredWithTheGivenGain)
{
    const float* t = VocalCords::pulseTable();
    // The table is laid out as Taps rows of Fractions columns. Each column is the pulse at one
    // sub-sample offset, and equal column sums keep the level independent of where a pulse falls
    // between samples.
    for (int j = 0; j < VocalCords::Fractions; ++j) {
        float sum = 0.0f;
        for (int k = 0; k < VocalCords::Taps; ++k)
            sum += t[k * VocalCords::Fractions + j];
        ASSERT_NEAR(sum, 0.9751f, 1e-4f) << j;
    }
    int peak0 = 0, peak63 = 0;
    for (int k = 1; k < VocalCords::Taps; ++k) {
        if (t[k * 64] > t[peak0 * 64])
            peak0 = k;
        if (t[k * 64 + 63] > t[peak63 * 64 + 63])
            peak63 = k;
    }
    EXPECT_EQ(peak0, 8);
    EXPECT_EQ(peak63, 7);
    // Entries 512 and 511 are neighbours in the flat table. Their equality puts the pulse's centre
    // halfway between them, which is why the peak moves from tap 8 in column 0 to tap 7 in column
    // 63.
    EXPECT_NEAR(t[8 * 64], t[7 * 64 + 63], 1e-6f);
}

TEST(VocalCords, ExtremeSettingsStayFinite)
{
    for (float x : {0.0f, 1.0f}) {
        Rig rig;
        // Every parameter goes to the same end at once, which also undoes the zero vibrato and
        // jitter set by the Rig.
        for (int i = 0; i < VocalCords::Parameters; ++i)
            rig.cords.setParameterValue(i, x);
        for (int n : {0, 30, 60, 100, 127})
            rig.send(0x10, uint8_t(n), 127);
        X7MidiEvent bend{};
        NoteEvent::make(bend.bytes, 0x30, 24, 24);
        // The transposition is a float stored inside the event's bytes, which send() has no
        // argument for, so this event is built by hand.
        NoteEvent::setFloat(bend.bytes, NoteEvent::TransposeAt, 1.0f);
        rig.cords.midiEvent(&bend, 0);
        rig.send(0xD0, 127, 0);
        rig.render(44100);
        for (float v : rig.left)
            ASSERT_TRUE(std::isfinite(v)) << x;
    }
}
