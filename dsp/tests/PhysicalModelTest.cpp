// The plucked string played through the shared voice pool: notes in, blocks rendered and their
// pitch measured; the buffer cache's hand-over between idle and audio side, and content swaps.

#include "dsp/units/instruments/PhysicalModel.h"
#include "dsp/content/X7ContentItem.h"
#include "dsp/patch/X7Debug.h"
#include "dsp/units/X7MidiPart.h"
#include "dsp/units/voices/NoteEvent.h"

#include <dsp/framework/wzStreamInfo.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// A short float burst (a pluck), no loop, in a map over keys lowKey to highKey.
SampleMap* pluckMap(uint8_t lowKey = 0, uint8_t highKey = 127)
{
    auto* s = new Sample("pluck.wav");
    const int frames = 64;
    auto* bytes = new uint8_t[frames * sizeof(float)];
    auto* f = reinterpret_cast<float*>(bytes);
    // The burst runs at 0.7 radians per frame, about 4.9 kHz at 44.1 kHz, far above the keys that
    // are measured, so a pitch found near a key comes from the string and not from the sample.
    for (int i = 0; i < frames; ++i)
        f[i] = 0.5f * std::sin(0.7f * float(i)) * (1.0f - float(i) / frames);
    s->setData(bytes, int32_t(frames * sizeof(float)));
    s->channels = 1;
    s->bitDepth = 32;
    s->frames = frames;
    s->sampleRate = 44100.0f;
    auto* map = new SampleMap("pluck.sfz");
    auto* e = new X7SampleMapEntry;
    e->item = s;
    e->lowKey = lowKey;
    e->highKey = highKey;
    map->insertEntry(e);
    return map;
}

// Member order matters: members are destroyed in reverse, so the string goes before the pool,
// patch and stream whose addresses it was given.
struct Rig
{
    std::unique_ptr<X7VoiceManager> manager = std::make_unique<X7VoiceManager>();
    X7PatchVoices patch;
    wzStreamInfo stream;
    PhysicalModel string{nullptr, &stream};
    std::vector<float> left;

    // The rate and block size are set before setStreamInfo, because the string sizes its buffer
    // cache from the stream there.
    Rig()
    {
        patch.pool = manager.get();
        stream.setSampleRate(44100.0f);
        stream.setBlockSize(512);
        stream.setOutputChannels(2);
        string.attachToPatch(&patch);
        string.setStreamInfo(&stream);
    }
    void send(uint8_t status, uint8_t d1, uint8_t d2)
    {
        X7MidiEvent e{};
        NoteEvent::make(e.bytes, status, d1, d2);
        string.midiEvent(&e, 0);
    }
    bool render(int frames)
    {
        left.assign(size_t(frames), 0.0f);
        std::vector<float> right(static_cast<size_t>(frames), 0.0f);
        bool sounded = false;
        for (int at = 0; at < frames; at += 512) {
            float* out[2] = {left.data() + at, right.data() + at};
            // The flag starts as silent, so a block counts as sounding only if process clears it.
            // The last block may be short: 44100 frames are 86 blocks of 512 and one of 68.
            int flags = wzDSP::OutputSilent;
            string.process(nullptr, out, std::min(512, frames - at), &flags, 0);
            sounded = sounded || !(flags & wzDSP::OutputSilent);
        }
        return sounded;
    }
    int voiceCount() const
    {
        int n = 0;
        for (X7Voice* v = string.voices; v; v = v->nextOfUser)
            ++n;
        return n;
    }
    double peak() const
    {
        float p = 0.0f;
        for (float v : left)
            p = std::max(p, std::fabs(v));
        return p;
    }
    // The first autocorrelation peak within 10% of the strongest, between 40 Hz and 2 kHz.
    double pitch(size_t from, size_t count) const
    {
        // Lags 22 to 1099 cover 44100 / 22 = 2004 Hz down to 40 Hz. The caller must have rendered
        // at least from + count + 1099 frames; 2048 + 4096 + 1099 = 7243 fits into 8192.
        std::vector<double> r(1100, 0.0);
        double strongest = 0.0;
        for (size_t lag = 22; lag < r.size(); ++lag) {
            for (size_t i = from; i < from + count; ++i)
                r[lag] += double(left[i]) * left[i + lag];
            strongest = std::max(strongest, r[lag]);
        }
        // Multiples of the period score almost as high as the period itself, so the first strong
        // peak is taken; the strongest could lie an octave or more too low. A4 gives lag 100, read
        // as 441 Hz.
        for (size_t lag = 23; lag + 1 < r.size(); ++lag)
            if (r[lag] >= 0.9 * strongest && r[lag] >= r[lag - 1] && r[lag] >= r[lag + 1])
                return 44100.0 / double(lag);
        return 0.0;
    }
};

std::vector<std::string> g_lines;
void collect(const char* line, void*)
{
    g_lines.emplace_back(line);
}

} // namespace

TEST(PhysicalModel, StringsRingAtTheirKeysPitch)
{
    struct Case
    {
        int note;
        float damping;
    } cases[] = {{69, 1.0f}, {57, 1.0f}, {69, 0.95f}, {81, 0.95f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note);
        Rig rig;
        rig.string.setParameterValue(1, c.damping);
        ASSERT_TRUE(rig.string.installContent(pluckMap(), "pluck.sfz"));
        rig.send(0x90, uint8_t(c.note), 100);
        ASSERT_TRUE(rig.render(8192));
        const double hz = 440.0 * std::exp2((c.note - 69) / 12.0);
        // The excitation has died out; the loop alone sets the pitch.
        EXPECT_NEAR(rig.pitch(2048, 4096), hz, hz * 0.02);
        EXPECT_GT(rig.peak(), 1e-4);
    }
}

TEST(PhysicalModel, NoVoiceWithoutContentOrZone)
{
    Rig rig;
    rig.send(0x90, 60, 100);
    EXPECT_EQ(rig.voiceCount(), 0);
    ASSERT_TRUE(rig.string.installContent(pluckMap(60, 72), "pluck.sfz"));
    rig.send(0x90, 40, 100);
    EXPECT_EQ(rig.voiceCount(), 0);
    rig.send(0x90, 64, 100);
    EXPECT_EQ(rig.voiceCount(), 1);
    int size = 0;
    EXPECT_STREQ(static_cast<const char*>(rig.string.getChunk(3, size)), "pluck.sfz");
    // The size counts the terminating zero: nine characters and one.
    EXPECT_EQ(size, 10);
    EXPECT_FALSE(rig.string.installContent(new X7ContentItem("raw.bin"), "raw.bin"));
    EXPECT_FALSE(rig.string.setChunk(4, "x", 2));
}

TEST(PhysicalModel, BufferCacheTopsUpFromIdleAndVoicesWaitForABuffer)
{
    g_lines.clear();
    // The sink goes in before the Rig is built, since the first allocation is logged while its
    // constructor sets the stream.
    x7SetDebugSink(collect, nullptr);
    Rig rig;
    ASSERT_EQ(g_lines.size(), 1u); // the stream set-up's
    EXPECT_NE(g_lines.back().find("RealtimeBufferCache assigned 8 new buffers"), std::string::npos);
    // 2205 frames are a twentieth of a second at 44.1 kHz.
    EXPECT_EQ(rig.string.cache().bufferLength(), 2205);
    EXPECT_EQ(rig.string.cache().available(), 8);

    ASSERT_TRUE(rig.string.installContent(pluckMap(), "pluck.sfz"));
    for (int n = 0; n < 10; ++n)
        rig.send(0x90, uint8_t(60 + n), 100);
    rig.render(512);
    // Eight voices took the buffers; each one taken below the reserve asked for one more.
    EXPECT_EQ(rig.string.cache().available(), 0);
    EXPECT_EQ(rig.string.cache().demand(), 17);
    // Allocation happens in idle, not in the render: the demand of 17 less the 8 already allocated
    // makes 9 new buffers. The two waiting voices then take theirs in the next block, leaving 17 -
    // 10 = 7.
    rig.string.idle();
    x7SetDebugSink(nullptr, nullptr);
    EXPECT_NE(g_lines.back().find("RealtimeBufferCache assigned 9 new buffers"), std::string::npos);
    EXPECT_EQ(rig.string.cache().allocated(), 17);
    rig.render(512);
    EXPECT_EQ(rig.string.cache().available(), 7);

    // Released strings fade out and give their buffers back.
    for (int n = 0; n < 10; ++n)
        rig.send(0x80, uint8_t(60 + n), 0x80);
    rig.render(44100);
    EXPECT_EQ(rig.voiceCount(), 0);
    EXPECT_EQ(rig.string.cache().available(), 17);
}

TEST(PhysicalModel, ReplacedContentIsReleasedOnceNoStringPlaysIt)
{
    Rig rig;
    SampleMap* first = pluckMap();
    // Without this reference the map could be deleted by the last idle call, and reading refCount
    // afterwards would touch freed memory.
    first->retain(); // the test's own reference
    ASSERT_TRUE(rig.string.installContent(first, "first.sfz"));
    rig.send(0x90, 69, 100);
    rig.render(512);
    ASSERT_TRUE(rig.string.installContent(pluckMap(), "second.sfz"));
    // A third load while the first still sounds is refused rather than freeing it.
    EXPECT_FALSE(rig.string.installContent(pluckMap(), "third.sfz"));
    rig.render(512);
    rig.string.idle();
    // One reference is the test's, the other is still held for the sounding string. Idle must not
    // drop it before the release has faded out.
    EXPECT_EQ(first->refCount, 2);
    rig.send(0x80, 69, 0x80);
    rig.render(44100);
    // Rendering ends the voice and the idle call after it drops the reference, so both steps are
    // needed in this order.
    rig.string.idle();
    EXPECT_EQ(first->refCount, 1);
    X7ContentItem::release(first);
}

TEST(PhysicalModel, ExtremeSettingsStayFinite)
{
    for (float x : {0.0f, 1.0f}) {
        Rig rig;
        for (int i = 0; i < 3; ++i)
            rig.string.setParameterValue(i, x);
        ASSERT_TRUE(rig.string.installContent(pluckMap(), "pluck.sfz"));
        // Key 0 is about 8.2 Hz, a period of some 5400 frames, far longer than the 2205-frame
        // buffer, so the lowest keys test the limit on the delay length.
        for (int n : {0, 1, 20, 64, 127})
            rig.send(0x90, uint8_t(n), 127);
        rig.render(44100);
        // Bad values tend to stay in a feedback loop once they arise, so a full second is rendered
        // before looking.
        for (float v : rig.left)
            ASSERT_TRUE(std::isfinite(v)) << x;
    }
}
