// The riser effect as the engine runs it: the built-in riser patch loaded from its text, pads
// pressed as MIDI notes, blocks rendered through the patch and the published state read back.

#include "engine/tests/AllocationCounter.h"
#include "dsp/tests/ContentFixtures.h"
#include "dsp/content/X7ContentCache.h"
#include "dsp/patch/X7File.h"
#include "dsp/patch/X7Patch.h"
#include "dsp/units/dj/DJRiser.h"
#include "dsp/units/dj/Drop.h"
#include "dsp/units/dj/RiserSynth.h"

#include <dsp/framework/wzStreamInfo.h>

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace ContentTest;

namespace {

constexpr int Block = 512;
constexpr float Rate = 44100.0f;

struct RiserRig : ::testing::Test
{
    wzStreamInfo stream;
    std::unique_ptr<X7Patch> patch;
    DJRiser* dj = nullptr;
    RiserSynth* riser = nullptr;
    Drop* drop = nullptr;
    std::vector<float> left = std::vector<float>(Block), right = std::vector<float>(Block);
    int flags = 0;

    void SetUp() override
    {
        stream.setSampleRate(Rate);
        stream.setBlockSize(Block);
        stream.setTempo(120.0);
        patch = std::make_unique<X7Patch>(nullptr, &stream);
        ASSERT_TRUE(patch->setChunk(x7Tag("chnk"), DJRiser::PatchXml, int(std::strlen(DJRiser::PatchXml))));
        patch->setStreamInfo(&stream);
        patch->commitPendingParts();
        dj = dynamic_cast<DJRiser*>(patch->partUnit(0));
        ASSERT_NE(dj, nullptr);
        riser = dj->riser(0);
        drop = dj->drop(0);
    }

    // The riser effect control hands its pad notes to the part itself.
    void note(uint8_t status, int n, int velocity = 127)
    {
        const uint8_t m[4] = {status, uint8_t(n), uint8_t(velocity), 0};
        EXPECT_EQ(dj->midiEvent(m), 1);
    }
    // One block of the part as its patch renders it (the patch routes the result on to the
    // instance's buses); the peak of the left channel.
    float render()
    {
        std::fill(left.begin(), left.end(), 0.0f);
        std::fill(right.begin(), right.end(), 0.0f);
        float* ch[2] = {left.data(), right.data()};
        flags = wzDSP::InputSilent | wzDSP::OutputSilent | wzDSP::ClearOutputs;
        dj->process(nullptr, ch, Block, &flags, 0);
        stream.advance(Block);
        float peak = 0.0f;
        for (int i = 0; i < Block; ++i) {
            EXPECT_TRUE(std::isfinite(left[i]) && std::isfinite(right[i]));
            peak = std::max(peak, std::fabs(left[i]));
        }
        return peak;
    }
    float riserPosition()
    {
        int size = 0;
        const void* d = riser->getChunk(RiserSynth::Position, size);
        float v = -1.0f;
        if (d && size == 4)
            std::memcpy(&v, d, 4);
        return v;
    }
    float parameter(const char* key) { return dj->getParameterValue(dj->findParameter(key, 0)); }
    void set(const char* key, float v) { dj->setParameterValue(dj->findParameter(key, 0), v); }
};

} // namespace

TEST_F(RiserRig, BuiltInPatchBindsOneRiserItsDropTheDelayAndTheReverb)
{
    ASSERT_NE(riser, nullptr);
    ASSERT_NE(drop, nullptr);
    EXPECT_EQ(dj->riserCount(), 1);
    EXPECT_EQ(riser->dropLink(), drop);
    EXPECT_EQ(dj->riser(1), nullptr);
    // The defaults reach the riser: pumper depth 0.3 with the pumper on.
    EXPECT_FLOAT_EQ(riser->getParameterValue(RiserSynth::PumperDepth), 0.3f);
    EXPECT_FLOAT_EQ(dj->level(0), 4.5f * 0.708f * 0.708f);
}

TEST_F(RiserRig, PadNotesBecomeRiserNotesWhoseOctaveSetsTheLength)
{
    struct Case
    {
        int note;
        int pad;       // -1: no pad
        int riserNote; // what the riser gets
        float beats;   // its length at 4/4
    };
    const Case cases[] = {
        {48, 0, 36, 32.0f}, // Speed11 0.17: 8 bars
        {49, 1, 48, 16.0f}, // Speed12 0.34: 4 bars
        {50, 2, 72, 4.0f},  // Speed13 0.67: 1 bar
        {51, -1, -1, 0.0f}, // a fourth pad does not exist
        {64, -1, -1, 0.0f}, // 64 mod 48 = 16: no riser 5
    };
    for (const Case& c : cases) {
        SetUp();
        note(0x90, c.note);
        render();
        if (c.pad < 0) {
            EXPECT_EQ(riser->state(), RiserSynth::Idle) << c.note;
            for (int i = 0; i < 12; ++i)
                EXPECT_EQ(dj->lastNote(i), -1) << c.note;
            continue;
        }
        EXPECT_EQ(dj->lastNote(c.pad), c.riserNote) << c.note;
        EXPECT_EQ(riser->state(), RiserSynth::Rising) << c.note;
        EXPECT_FLOAT_EQ(riser->lengthBeats(), c.beats) << c.note;
    }
    EXPECT_FLOAT_EQ(RiserSynth::noteLengthBeats(96, 4.0), 1.0f);
    EXPECT_FLOAT_EQ(RiserSynth::noteLengthBeats(140, 4.0), 0.25f);
    EXPECT_FLOAT_EQ(RiserSynth::noteLengthBeats(36, 3.0), 24.0f);
}

TEST_F(RiserRig, ARiserRisesIsPublishedThenDropsAndGoesIdle)
{
    set("Speed11", 1.0f); // "1 Beat": riser note 96, 22050 frames at 120 BPM
    EXPECT_EQ(dj->speedNote(0), 96);
    EXPECT_EQ(riserPosition(), 1.0f); // idle
    note(0x90, 48);
    float last = -1.0f, loudest = 0.0f;
    int blocks = 0;
    while (blocks < 60) {
        loudest = std::max(loudest, render());
        ++blocks;
        const float p = riserPosition();
        EXPECT_GE(p, last);
        last = p;
        // One beat is 43 blocks: the reported position runs 0 to 1 over it.
        if (blocks <= 43) {
            EXPECT_NEAR(p, blocks * Block / 22050.0f, 2e-3f) << blocks;
        }
        if (blocks == 20) {
            dj->idle();
            EXPECT_EQ(parameter("RiserActive1"), 1.0f);
            EXPECT_NEAR(parameter("RiserPos1"), std::min(p / 20.0f, 1.0f), 1e-6f);
            EXPECT_NEAR(parameter("RiserAbsoluteLength1"), 0.5f / 100.0f, 1e-6f);
            // A muted riser patch shows no riser running.
            patch->setParameterValue(X7Patch::Mute, 1.0f);
            dj->idle();
            EXPECT_EQ(parameter("RiserActive1"), 0.0f);
            patch->setParameterValue(X7Patch::Mute, 0.0f);
        }
    }
    // 60 blocks are 1.4 beats: the riser has reached its end and holds there while pressed;
    // its trace runs on with the last step.
    EXPECT_EQ(riser->position(), 1.0);
    EXPECT_NEAR(last, 60 * Block / 22050.0f, 2e-3f);
    EXPECT_EQ(riser->state(), RiserSynth::Rising);
    EXPECT_GT(loudest, 0.01f);
    EXPECT_EQ(flags & wzDSP::OutputSilent, 0);

    // Released at the end: the drop takes over and the riser goes idle once it has died.
    note(0x80, 48, 0);
    render();
    EXPECT_EQ(riser->state(), RiserSynth::Dropping);
    EXPECT_EQ(drop->state(), Drop::Dropping);
    int more = 0;
    while (riser->state() != RiserSynth::Idle && more < 2000) {
        render();
        ++more;
    }
    EXPECT_EQ(riser->state(), RiserSynth::Idle);
    dj->idle();
    // The time since the end keeps counting for a second after the drop.
    const float tse = parameter("RiserTimeSinceEnd1");
    EXPECT_GT(tse, 0.0f);
    if (tse < 1.0f) {
        EXPECT_EQ(parameter("RiserActive1"), 0.0f);
    }
}

TEST_F(RiserRig, ARePressWithAnotherSpeedReleasesTheOldRiserNoteFirst)
{
    note(0x90, 48); // riser note 36
    render();
    set("Speed11", 0.5f); // step 3: riser note 60, 2 bars
    note(0x90, 48);
    render();
    EXPECT_EQ(dj->lastNote(0), 60);
    EXPECT_FLOAT_EQ(riser->lengthBeats(), 8.0f);
    // Only 60 is held now: its release leaves nothing, so the riser finishes in a quarter beat.
    note(0x80, 48, 0);
    render();
    EXPECT_FLOAT_EQ(riser->lengthBeats(), 0.25f);
}

TEST_F(RiserRig, TheSeventeenthEventOfABlockIsDropped)
{
    for (int i = 0; i < 8; ++i) {
        note(0x90, 48);
        note(0x80, 48, 0);
    }
    note(0x90, 49); // the 17th
    note(0xB0, 1);  // not a note: never queued
    render();
    EXPECT_EQ(dj->lastNote(0), 36);
    EXPECT_EQ(dj->lastNote(1), -1);
    note(0x90, 49);
    render();
    EXPECT_EQ(dj->lastNote(1), 48);
}

TEST_F(RiserRig, PadsPressedFromAnotherThreadNeverStallTheBlock)
{
    set("Speed11", 1.0f);
    std::atomic<bool> stop{false};
    std::atomic<int> sent{0};
    std::thread control([&] {
        while (!stop.load()) {
            const uint8_t on[4] = {0x90, 48, 127, 0}, off[4] = {0x80, 48, 0, 0};
            dj->midiEvent(on);
            dj->midiEvent(off);
            sent.fetch_add(2);
        }
    });
    int blocks = 0;
    bool finite = true;
    // The block only tries the queue: it renders whether or not the control side holds it.
    while (blocks < 200 || sent.load() < 100) {
        std::fill(left.begin(), left.end(), 0.0f);
        float* ch[2] = {left.data(), right.data()};
        int f = 7;
        dj->process(nullptr, ch, Block, &f, 0);
        for (float v : left)
            finite = finite && std::isfinite(v);
        ++blocks;
        if (blocks > 100000)
            break;
    }
    stop.store(true);
    control.join();
    EXPECT_TRUE(finite);
    EXPECT_GE(sent.load(), 100);
    // Which press of the storm came last is up to the threads; the queue still takes the next.
    const uint8_t on[4] = {0x90, 48, 127, 0};
    dj->midiEvent(on);
    float* ch[2] = {left.data(), right.data()};
    int f = 7;
    dj->process(nullptr, ch, Block, &f, 0);
    EXPECT_EQ(dj->lastNote(0), 96);
}

TEST_F(RiserRig, RenderingNeverAllocates)
{
    note(0x90, 48);
    render();
    long allocations = 0;
    {
        alloccount::Scope scope;
        float* ch[2] = {left.data(), right.data()};
        for (int b = 0; b < 50; ++b) {
            int f = 7;
            dj->process(nullptr, ch, Block, &f, 0);
            patch->process(nullptr, ch, Block, &f, 0);
            stream.advance(Block);
        }
        allocations = scope.allocations();
    }
    EXPECT_EQ(allocations, 0);
}

TEST_F(RiserRig, SendsFollowTheSwitchesAndAResetSilencesTheTail)
{
    set("ReverbOn", 0.0f);
    set("DelayOn", 0.0f);
    set("Speed11", 1.0f);
    note(0x90, 48);
    for (int b = 0; b < 10; ++b)
        render();
    EXPECT_GT(render(), 0.0f);
    dj->setChunk(x7Tag("X7zz"), nullptr, 0);
    render();
    EXPECT_EQ(riser->state(), RiserSynth::Idle);
    // Without sends and with the riser stopped, only its declick decays away.
    for (int b = 0; b < 20; ++b)
        render();
    EXPECT_LT(render(), 1e-5f);
}

namespace {

Bytes wav16(int channels, int frames, int seed)
{
    Bytes pcm;
    uint32_t x = 0x12345u + uint32_t(seed) * 7919u;
    for (int i = 0; i < frames * channels; ++i) {
        x = x * 1664525u + 1013904223u;
        putLe(pcm, uint16_t(int16_t((x >> 16) & 0x3fff) - 0x2000), 2);
    }
    return wavFile(cat({chunk("fmt ", fmtBody(1, channels, 44100, 16)), chunk("data", pcm)}));
}

bool writeFile(const QString& path, const Bytes& b)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) &&
           f.write(reinterpret_cast<const char*>(b.data()), qint64(b.size())) == qint64(b.size());
}

} // namespace

TEST_F(RiserRig, NoiseSamplesOfUnequalLengthAndMonoAreReadWithinTheirOwnBounds)
{
    QTemporaryDir dir;
    // Noise01 is long and stereo; the others are shorter, and every second one is mono.
    for (int n = 1; n <= 14; ++n) {
        const int frames = n == 1 ? 20000 : 300 + 50 * n;
        ASSERT_TRUE(
            writeFile(dir.filePath(QString::asprintf("Noise%02d.wav", n)), wav16(n % 2 ? 2 : 1, frames, n)));
    }
    X7ContentCache cache(new DefaultX7PathHandler);
    dj->setContentCache(&cache);
    DJRiser::setNoiseFolder((dir.path() + "/").toStdString());
    EXPECT_TRUE(dj->setChunk(DJRiser::Setup, nullptr, 0));
    DJRiser::setNoiseFolder("/vfs:/RiserNoises/");
    ASSERT_TRUE(dj->noiseLoaded());
    // Noise shape across the cross-fades of short and mono samples, the noise alone.
    riser->setParameterValue(RiserSynth::GroupBase[Riser::NoiseShape], 0.1f);
    riser->setParameterValue(RiserSynth::GroupBase[Riser::NoiseShape] + 1, 0.9f);
    riser->setParameterValue(RiserSynth::GroupBase[Riser::SweepGain], 0.0f);
    riser->setParameterValue(RiserSynth::GroupBase[Riser::SweepGain] + 1, 0.0f);
    riser->setParameterValue(RiserSynth::GroupBase[Riser::ChordGain], 0.0f);
    riser->setParameterValue(RiserSynth::GroupBase[Riser::ChordGain] + 1, 0.0f);
    set("Speed11", 1.0f);
    note(0x90, 48);
    float loudest = 0.0f;
    for (int b = 0; b < 40; ++b)
        loudest = std::max(loudest, render());
    EXPECT_GT(loudest, 1e-3f);

    // A missing file ends the load: the risers keep what they had.
    DJRiser::setNoiseFolder((dir.path() + "/missing/").toStdString());
    dj->setChunk(DJRiser::Setup, nullptr, 0);
    DJRiser::setNoiseFolder("/vfs:/RiserNoises/");
    EXPECT_FALSE(dj->noiseLoaded());
    dj->setContentCache(nullptr);
}

namespace {

// A preset file: chunks of a 56-byte big-endian header and a payload.
Bytes presetChunk(uint32_t tag1, uint32_t tag2, uint32_t key, const Bytes& payload, int64_t statedLength = -1)
{
    Bytes b;
    const uint64_t length = statedLength >= 0 ? uint64_t(statedLength) : 56 + payload.size();
    putBe(b, length, 4);
    putBe(b, 0, 4);
    putBe(b, tag1, 4);
    putBe(b, tag2, 4);
    putBe(b, 0, 4);
    putBe(b, key, 4);
    b.resize(56, 0);
    b.insert(b.end(), payload.begin(), payload.end());
    return b;
}

Bytes valuesPayload(const std::vector<double>& values)
{
    Bytes p;
    putBe(p, 0x01010101, 4);
    for (double v : values) {
        p.push_back('d');
        p.push_back('_');
        p.push_back(0);
        p.push_back(0);
        uint64_t bits;
        std::memcpy(&bits, &v, 8);
        putBe(p, bits, 8);
    }
    return p;
}

} // namespace

TEST_F(RiserRig, PresetFilesApplyTheirValuesAndBadChunksChangeNothing)
{
    // Values 0..8 unused, 9..11 the drop, then the riser's parameters from 0.
    std::vector<double> values(12 + 4, 0.0);
    values[9] = 0.25;       // drop volume decay
    values[12 + 3] = 0.125; // NoiseGainBegin
    const Bytes good = presetChunk(0x577A6F6F, 0x74527372, 0x656C636B, valuesPayload(values));
    const Bytes other = presetChunk(0x11111111, 0x74527372, 0x656C636B, valuesPayload({0.9, 0.9}));
    struct Case
    {
        const char* name;
        Bytes file;
        bool applies;
    };
    Bytes shortChunk = other;
    Bytes shortHeader = presetChunk(0x577A6F6F, 0x74527372, 0x656C636B, valuesPayload(values), 20);
    shortChunk.insert(shortChunk.end(), shortHeader.begin(), shortHeader.end());
    const Case cases[] = {
        {"good, after a foreign chunk", cat({other, good}), true},
        {"length below a header", shortChunk, false},
        {"length past the end", presetChunk(0x577A6F6F, 0x74527372, 0x656C636B, valuesPayload(values), 5000),
         false},
        {"foreign tags only", other, false},
    };
    QTemporaryDir dir;
    for (const Case& c : cases) {
        SetUp();
        const QString path = dir.filePath("preset.bin");
        ASSERT_TRUE(writeFile(path, c.file));
        const std::string p = path.toStdString();
        const float noiseBefore = riser->getParameterValue(3);
        const float dropBefore = drop->getParameterValue(0);
        dj->setChunk(DJRiser::PresetFirst, p.c_str(), int(p.size() + 1));
        if (c.applies) {
            EXPECT_FLOAT_EQ(riser->getParameterValue(3), 0.125f) << c.name;
            EXPECT_FLOAT_EQ(drop->getParameterValue(0), 0.25f) << c.name;
        } else {
            EXPECT_EQ(riser->getParameterValue(3), noiseBefore) << c.name;
            EXPECT_EQ(drop->getParameterValue(0), dropBefore) << c.name;
        }
    }
}

TEST_F(RiserRig, KeyLabelsFollowTheTuneMode)
{
    struct Case
    {
        float tuneMode; // Auto 0, AsSet 0.5, MIDI 1
        float keyAndScale;
        const char* label;
    };
    const Case cases[] = {
        {0.5f, 0.0f, "Am"},        // "Undefined " as set
        {0.5f, 1.0f / 24.0f, "C"}, // entry 1: C major
        {0.5f, 8.0f / 24.0f, "G"},  {0.5f, 23.0f / 24.0f, "Bbm"},
        {1.0f, 8.0f / 24.0f, "C"},  // MIDI: untransposed
        {0.0f, 8.0f / 24.0f, "Am"}, // Auto without a host key
    };
    for (const Case& c : cases) {
        set("KeyAndScale", c.keyAndScale);
        set("TuneMode", c.tuneMode);
        int size = 0;
        const char* label = static_cast<const char*>(dj->getChunk(DJRiser::KeyLabelFirst, size));
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(std::string(label, size_t(size)), c.label) << c.tuneMode << " " << c.keyAndScale;
    }
}

TEST(RiserLayout, FourRisersBindTheirDropsAndTakeTheirOwnPads)
{
    wzStreamInfo stream;
    stream.setSampleRate(Rate);
    stream.setBlockSize(Block);
    std::string xml = "<X7Patch><X7Part id='DJRiser' Type='DJRiser' Children='10' />";
    for (int k = 1; k <= 4; ++k)
        xml += "<X7Part Type='RiserSynth'/>";
    for (int k = 1; k <= 4; ++k)
        xml += "<X7Part Type='Drop'/>";
    xml += "<X7Part Type='VacuumDelay'/><X7Part Type='StereoReverb'/></X7Patch>";
    X7Patch patch(nullptr, &stream);
    ASSERT_TRUE(patch.setChunk(x7Tag("chnk"), xml.data(), int(xml.size())));
    patch.setStreamInfo(&stream);
    patch.commitPendingParts();
    auto* dj = dynamic_cast<DJRiser*>(patch.partUnit(0));
    ASSERT_NE(dj, nullptr);
    EXPECT_TRUE(dj->setChunk(DJRiser::FourRisers, nullptr, 0));
    ASSERT_EQ(dj->riserCount(), 4);
    for (int k = 0; k < 4; ++k) {
        ASSERT_NE(dj->riser(k), nullptr) << k;
        EXPECT_EQ(dj->riser(k), patch.partUnit(k + 1)) << k;
        EXPECT_EQ(dj->riser(k)->dropLink(), dj->drop(k)) << k;
        EXPECT_EQ(dj->drop(k), patch.partUnit(k + 5)) << k;
    }
    // Pad 3 of riser 3 is note 48 + 4 * 2 + 2; Speed33 (0.67, step 4) sends note 72.
    const uint8_t press[4] = {0x90, 58, 127, 0};
    dj->midiEvent(press);
    std::vector<float> l(Block), r(Block);
    float* ch[2] = {l.data(), r.data()};
    int flags = 7;
    dj->process(nullptr, ch, Block, &flags, 0);
    EXPECT_EQ(dj->lastNote(8), 72);
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(dj->riser(k)->state(), k == 2 ? RiserSynth::Rising : RiserSynth::Idle) << k;
    EXPECT_FLOAT_EQ(dj->riser(2)->lengthBeats(), 4.0f);
}
