/*
 * Checks how notes take, share and give back voices from the pool of an X7Instance, and how the
 * patch's limits pick voices to release. Notes reach the units straight through processMidi or
 * through the instance, whose process call renders a block. In the Keys unit a release only marks
 * the voice; the unit's next process returns it to the pool, so counts are often taken both before
 * and after a render. The rest starts a modulator per voice and plays TestSynth, FMSynth and
 * Stretcher on an instance's pool.
 */
#include "dsp/tests/PatchFixtures.h"

#include "dsp/units/blocks/X7Random.h"
#include "dsp/units/dj/Stretcher.h"
#include "dsp/units/instruments/FMSynth.h"
#include "dsp/units/instruments/TestSynth.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

#include <cstring>
#include <mutex>

using namespace PatchTest;

namespace {

const wzParameterDescription kKeysRows[] = {
    {0, "Depth", 0, 0.5f, "Depth", nullptr, nullptr, 0},
};
const wzUnitTable kKeysTable = {"TestKeys", kKeysRows, 1, 1, 1};

// An instrument that takes one pool voice per note: its loudness (the velocity) is what the
// stealing rules read, a note-off or a steal starts a release that fades over one block, and
// each voice runs its own pass through the unit's modulator.
class Keys : public wzDSP, public X7VoiceUser
{
public:
    // Kept inside the pooled voice. processMidi fills both members for each new note, before
    // process reads the velocity.
    struct PerVoice
    {
        ModulatorVoice mod;
        int velocity;
    };

    Keys(vey::INode* parent, wzStreamInfo* info) : wzDSP(parent, info), random(7)
    {
        installUnitTable(*this, kKeysTable);
        X7Patch* patch = x7RequirePatch(parent, "TestKeys");
        attachToPatch(&patch->voices());
        priority = 2;
    }
    bool processMidi(const X7MidiEvent* event, int) override
    {
        const uint8_t* m = event->bytes;
        const int type = m[0] & 0xF0;
        // A release comes as 0x80, as 0x90 with velocity 0, or as a 16 record with velocity 0. A
        // new note counts only as a 16 record, so a 0x90 with a velocity is turned down here.
        const bool off = type == 0x80 || (type == 0x90 && m[2] == 0) || (m[0] == 16 && m[2] == 0);
        if (m[0] != 16 && !off)
            return false;
        if (off) {
            for (X7Voice* v = voices; v; v = v->nextOfUser)
                if (v->note == m[1] && v->state > 0)
                    releaseVoice(v, nullptr);
            return true;
        }
        X7Voice* v = allocateVoice(group, nullptr);
        v->note = m[1];
        auto* d = v->unitData<PerVoice>();
        d->velocity = m[2];
        modulator.startVoice(d->mod, true, random);
        return true;
    }
    // Called for a note-off and by the limits. The voice stays in the lists and goes on counting
    // until process picks it up.
    void releaseVoice(X7Voice* voice, float*) override { voice->state = X7Voice::Killed; }
    void process(float**, float**, int, int*, int) override
    {
        for (X7Voice* v = voices; v;) {
            // Read first, because a returned voice is no longer this unit's and its link can't be
            // relied on.
            X7Voice* next = v->nextOfUser;
            if (v->state == X7Voice::Killed) {
                unlinkFromUser(v);
                returnVoice(v);
            } else {
                // The score is set while rendering, so a voice has the loudness of its own note to
                // be judged by only after its first block.
                v->stealScore = float(v->unitData<PerVoice>()->velocity);
            }
            v = next;
        }
    }

    ModulatorParams modulator;
    X7RandomSource random;
    int group = 0; // the exclusive group its notes take voices in
};

wzDSP* makeKeys(vey::INode* parent, wzStreamInfo* info)
{
    return new Keys(parent, info);
}

class PatchVoices : public ::testing::Test
{
protected:
    void SetUp() override
    {
        registerUnits();
        static std::once_flag once;
        // The registry is shared by the whole process and SetUp runs for each test, so the
        // registration is done once.
        std::call_once(
            once, [] { X7UnitRegistry::instance().registerUnit("TestKeys", &makeKeys, 2, &kKeysTable); });
        stream = std::make_unique<Stream>(48000.0f, 64);
        instance = std::make_unique<X7Instance>(nullptr, &stream->info);
        instance->setStreamInfo(&stream->info);
        host.assign(2, std::vector<float>(64));
        outputs = {host[0].data(), host[1].data()};
        const std::string doc = "<X7Patch><X7Part Type=\"TestKeys\" Name=\"A\"/>"
                                "<X7Part Type=\"TestKeys\" Name=\"B\"/></X7Patch>";
        patch = instance->loadPatch(doc.data(), int(doc.size()));
        ASSERT_TRUE(patch);
        instance->addPatch(patch);
        render();
        a = unitNamed<Keys>(*patch, "A");
        b = unitNamed<Keys>(*patch, "B");
        ASSERT_TRUE(a && b);
    }
    void render() { instance->process(nullptr, outputs.data(), 64, nullptr, 0); }
    void note(Keys* unit, int key, int velocity)
    {
        // Goes to one unit directly, past the patch, so the other part does not hear it. Velocity
        // 0 makes it a note-off.
        uint8_t record[X7MidiEvent::MaxSize] = {16, uint8_t(key), uint8_t(velocity)};
        unit->processMidi(x7Event(record), 0);
    }
    // Voices in use and the MaxPoly limit, as the patch reports them in two 32-bit words. A null
    // answer gives -1 and -1, which no test expects.
    std::pair<int, int> pair()
    {
        int size = 0;
        const auto* words = static_cast<const int32_t*>(patch->getChunk(X7Patch::VoiceCountChunk, size));
        EXPECT_EQ(size, 8);
        return words ? std::make_pair(words[0], words[1]) : std::make_pair(-1, -1);
    }
    // Finds killed voices too, as long as they have not been returned; null means the voice is
    // gone.
    X7Voice* voiceOf(Keys* unit, int key)
    {
        for (X7Voice* v = unit->voices; v; v = v->nextOfUser)
            if (v->note == key)
                return v;
        return nullptr;
    }

    // Declared before the instance, which is given a pointer to its info: members are destroyed in
    // reverse order, so the info outlives the instance.
    std::unique_ptr<Stream> stream;
    std::unique_ptr<X7Instance> instance;
    std::vector<std::vector<float>> host;
    std::vector<float*> outputs;
    X7Patch* patch = nullptr;
    Keys* a = nullptr;
    Keys* b = nullptr;
};

} // namespace

TEST_F(PatchVoices, NotesFromAllPartsCountAndFallWhenReturned)
{
    EXPECT_EQ(pair(), std::make_pair(0, 32)); // the default MaxPoly step
    // A key played into the patch reaches both parts: one voice each.
    const uint8_t on[3] = {0x90, 72, 100}, off[3] = {0x80, 72, 0};
    EXPECT_EQ(instance->midiEvent(on, 3), 1);
    render();
    EXPECT_EQ(pair(), std::make_pair(2, 32));
    EXPECT_EQ(instance->midiEvent(off, 3), 1);
    // The release and the return happen within one block: the event marks the voices, and the
    // units' process then frees them.
    render();
    EXPECT_EQ(pair(), std::make_pair(0, 32));

    // 0 means no limit: three notes sound and none is released.
    patch->setParameterValue(X7Patch::MaxPoly, 0.0f);
    note(a, 60, 100);
    note(b, 64, 90);
    note(b, 67, 80);
    EXPECT_EQ(pair(), std::make_pair(3, 0));
    EXPECT_EQ(instance->voiceManager().usedCount(), 3);
    // The patch's Priority step ("Normal" = 1) is added to the unit's own.
    EXPECT_FLOAT_EQ(voiceOf(b, 64)->priority, 3.0f);

    note(b, 64, 0);
    EXPECT_EQ(pair().first, 3); // released, still sounding
    render();
    EXPECT_EQ(pair().first, 2);
    EXPECT_EQ(instance->voiceManager().usedCount(), 2);
}

TEST_F(PatchVoices, MaxPolyReleasesTheQuietestVoiceAcrossParts)
{
    patch->setParameterValue(X7Patch::MaxPoly, 3.0f / 256.0f);
    EXPECT_EQ(pair(), std::make_pair(0, 3));
    note(a, 60, 100);
    note(b, 62, 30);
    note(a, 64, 90);
    render(); // the units report their levels
    // The fourth note goes over the limit of 3, and 62 has the lowest score: 30 against 100 and
    // 90.
    note(b, 65, 110);
    EXPECT_EQ(pair(), std::make_pair(4, 3)); // the limit starts a release; it does not cut
    EXPECT_EQ(voiceOf(b, 62)->state, X7Voice::Killed);
    EXPECT_GT(voiceOf(a, 60)->state, 0);
    EXPECT_GT(voiceOf(a, 64)->state, 0);
    EXPECT_GT(voiceOf(b, 65)->state, 0);
    render();
    EXPECT_EQ(pair(), std::make_pair(3, 3));
    EXPECT_EQ(voiceOf(b, 62), nullptr);
}

TEST_F(PatchVoices, MuteGroupPolyStepsCountVoicesFromOne)
{
    const X7PatchVoices& voices = patch->voices();
    for (int g = 0; g < X7PatchVoices::Groups; ++g)
        EXPECT_EQ(voices.groupLimits[g], 1) << g;
    const struct
    {
        int group;
        float value;
        int limit;
    } cases[] = {{1, 0.0f, 1}, {2, 1.0f, 32}, {5, 2.0f / 31.0f, 3}, {8, 15.0f / 31.0f, 16}};
    for (const auto& c : cases) {
        // Parameter 93 belongs to group 1 and the array starts at 0, so group 5 is parameter 97
        // and entry 4. The limit is value * 31 + 1: 2/31 gives 3.
        patch->setParameterValue(93 + c.group - 1, c.value);
        EXPECT_EQ(voices.groupLimits[c.group - 1], c.limit) << c.group;
    }
}

TEST_F(PatchVoices, MuteGroupLimitReleasesTheGroupsOlderRenderedVoices)
{
    // Group 2 keeps three voices; part B plays outside any group.
    a->group = 2;
    patch->setParameterValue(93 + 1, 2.0f / 31.0f);
    note(b, 48, 100);
    note(a, 60, 100);
    note(a, 62, 100);
    render();
    note(a, 64, 100);
    EXPECT_GT(voiceOf(a, 60)->state, 0);
    render();
    // Three voices of the group, all rendered, are at the limit; this fourth makes the oldest, 60,
    // give way.
    note(a, 65, 100);
    EXPECT_EQ(voiceOf(a, 60)->state, X7Voice::Killed); // the oldest of four
    for (int key : {62, 64, 65})
        EXPECT_GT(voiceOf(a, key)->state, 0) << key;
    EXPECT_GT(voiceOf(b, 48)->state, 0);
    render();
    EXPECT_EQ(voiceOf(a, 60), nullptr);
    EXPECT_EQ(pair().first, 4);

    // Another group's limit is its own: group 3 at its default 1 chokes, but only voices that
    // have been rendered, so a key that reaches both parts in one block sounds in both.
    a->group = 3;
    b->group = 3;
    const uint8_t first[3] = {0x90, 72, 100}, second[3] = {0x90, 74, 100};
    EXPECT_EQ(instance->midiEvent(first, 3), 1);
    render();
    EXPECT_GT(voiceOf(a, 72)->state, 0);
    EXPECT_GT(voiceOf(b, 72)->state, 0);
    EXPECT_EQ(instance->midiEvent(second, 3), 1);
    render();
    EXPECT_EQ(voiceOf(a, 72), nullptr);
    EXPECT_EQ(voiceOf(b, 72), nullptr);
    // One part's 74 has not been rendered when the other part takes its own, so the limit of 1
    // does not touch it.
    EXPECT_NE(voiceOf(a, 74), nullptr);
    EXPECT_NE(voiceOf(b, 74), nullptr);
    // These voices keep the group they were taken in, 2, although a->group is 3 by now.
    for (int key : {62, 64, 65})
        EXPECT_GT(voiceOf(a, key)->state, 0) << key;
}

TEST_F(PatchVoices, EachVoiceRestartsAKeyTriggeredModulator)
{
    // Key trigger "1st": a retriggered voice starts at the shape's start whatever the clock.
    a->modulator.setParameter(4, 0.5f);
    a->modulator.phase = 0.6;
    note(a, 60, 100);
    const ModulatorVoice first = voiceOf(a, 60)->unitData<Keys::PerVoice>()->mod;
    EXPECT_EQ(first.position, 0.0);
    EXPECT_EQ(first.segment, 0);
    EXPECT_FLOAT_EQ(first.value, 0.0f);
    EXPECT_FLOAT_EQ(first.slope, 4.0f); // default triangle: 0 to 1 over a quarter
    // The note also resets the unit's shared phase, which stood at 0.6.
    EXPECT_EQ(a->modulator.phase, 0.0);

    // Free running ("Off"): the voice joins the running phase, on the falling segment.
    a->modulator.setParameter(4, 0.0f);
    a->modulator.phase = 0.5;
    note(a, 62, 100);
    const ModulatorVoice second = voiceOf(a, 62)->unitData<Keys::PerVoice>()->mod;
    EXPECT_EQ(second.position, 0.5);
    EXPECT_EQ(second.segment, 1);
    // This is the level at the segment's start, not at phase 0.5: the fall runs from 1 at 0.25 to
    // -1 at 0.75, a slope of -2 / 0.5 = -4.
    EXPECT_FLOAT_EQ(second.value, 1.0f);
    EXPECT_FLOAT_EQ(second.slope, -4.0f);

    // Stepping runs the shape's segments and loops back to the first.
    ModulatorVoice v = second;
    // From -1 the third segment rises back to 0 in the last quarter, and the next step is segment
    // 0 again.
    a->modulator.stepVoice(v, a->random);
    EXPECT_EQ(v.segment, 2);
    EXPECT_FLOAT_EQ(v.value, -1.0f);
    a->modulator.stepVoice(v, a->random);
    EXPECT_EQ(v.segment, 0);
    EXPECT_FLOAT_EQ(v.value, 0.0f);
}

TEST(ModulatorVoice, RandomLevelAndHeldStepsStayInRange)
{
    ModulatorParams m;
    X7RandomSource random(3);
    m.setParameter(1, 1.0f); // held steps
    m.setParameter(8, 0.5f); // random level: up to a full drop
    m.setParameter(9, 1.0f); // random start
    for (int i = 0; i < 200; ++i) {
        ModulatorVoice v;
        m.startVoice(v, true, random);
        ASSERT_GE(v.position, 0.0);
        ASSERT_LT(v.position, 1.0);
        // A held step stays level until the next one, hence no slope.
        ASSERT_EQ(v.slope, 0.0f);
        ASSERT_LE(v.levelFactor, 1.0f);
        ASSERT_GE(v.levelFactor, 0.0f);
        ASSERT_LE(std::abs(v.value), 1.0f);
    }
}

TEST(PatchInstruments, TestSynthFMSynthAndStretcherTakeTheInstancesPool)
{
    registerUnits();
    Stream stream(48000.0f, 64);
    X7Instance instance(nullptr, &stream.info);
    instance.setStreamInfo(&stream.info);
    const std::string doc =
        "<X7Patch><X7Part Type=\"TestSynth\" Name=\"T\"/><X7Part Type=\"FMSynth\" Name=\"F\"/>"
        "<X7Part Type=\"Stretcher\" Name=\"S\"/></X7Patch>";
    X7Patch* patch = instance.loadPatch(doc.data(), int(doc.size()));
    ASSERT_TRUE(patch);
    instance.addPatch(patch);
    std::vector<std::vector<float>> host(2, std::vector<float>(64));
    std::vector<float*> outputs = {host[0].data(), host[1].data()};
    instance.process(nullptr, outputs.data(), 64, nullptr, 0);
    auto* t = unitNamed<TestSynth>(*patch, "T");
    auto* f = unitNamed<FMSynth>(*patch, "F");
    auto* s = unitNamed<Stretcher>(*patch, "S");
    ASSERT_TRUE(t && f && s);
    EXPECT_EQ(t->pool, &instance.voiceManager());
    EXPECT_EQ(s->pool, &instance.voiceManager());
    EXPECT_EQ(s->contentCache(), instance.contentCache()) << "it loads through the instance's cache";

    const uint8_t on[3] = {0x90, 69, 100};
    EXPECT_EQ(instance.midiEvent(on, 3), 1);
    instance.process(nullptr, outputs.data(), 64, nullptr, 0);
    EXPECT_EQ(t->voiceCount, 1);
    EXPECT_EQ(f->voiceCount, 1);
    EXPECT_EQ(s->voiceCount, 0) << "no sample, no voice";
    // One voice each for TestSynth and FMSynth, which also shows that FMSynth draws on the
    // instance's pool.
    EXPECT_EQ(instance.voiceManager().usedCount(), 2);
    EXPECT_GT(t->renderCount(), 0);

    // The Stretcher loads a sample through the instance's cache and plays it from the key.
    QTemporaryDir dir;
    const std::string path = dir.filePath("tone.wav").toStdString();
    {
        std::string wav = "RIFF";
        const int frames = 48000;
        // Appends the lowest n bytes of v, lowest first, the byte order of a WAV file.
        auto le = [&wav](uint32_t v, int n) {
            for (int i = 0; i < n; ++i)
                wav.push_back(char(v >> (8 * i)));
        };
        le(36 + frames * 2, 4);
        wav += "WAVEfmt ";
        // Format block of 16 bytes: PCM, one channel, 48000 frames a second, 96000 bytes a second,
        // 2 bytes a frame, 16 bits.
        le(16, 4), le(1, 2), le(1, 2), le(48000, 4), le(96000, 4), le(2, 2), le(16, 2);
        wav += "data";
        le(frames * 2, 4);
        for (int f = 0; f < frames; ++f)
            le(uint32_t(int16_t(10000.0 * std::sin(2.0 * M_PI * 300.0 * f / 48000.0))) & 0xFFFF, 2);
        // The file object lives in this inner scope, so it is flushed and closed before the
        // Stretcher is given the path.
        QFile file(QString::fromStdString(path));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(wav.data(), qint64(wav.size()));
    }
    ASSERT_TRUE(s->setChunk(Stretcher::Content, path.c_str(), int(path.size()) + 1));
    const uint8_t offT[3] = {0x80, 69, 0}, onS[3] = {0x90, 60, 100};
    instance.midiEvent(offT, 3);
    // 60 blocks of 64 frames are 80 ms between the release of key 69 and the next note.
    for (int i = 0; i < 60; ++i)
        instance.process(nullptr, outputs.data(), 64, nullptr, 0);
    EXPECT_EQ(instance.midiEvent(onS, 3), 1);
    double peak = 0;
    for (int i = 0; i < 40; ++i) {
        instance.process(nullptr, outputs.data(), 64, nullptr, 0);
        for (float v : host[0])
            peak = std::max(peak, double(std::fabs(v)));
    }
    // Key 60 goes to the other two parts as well, so the peak alone wouldn't prove that the
    // Stretcher played.
    EXPECT_EQ(s->voiceCount, 1);
    EXPECT_GT(s->view().playPosition, 0.0) << "the Stretcher's voice rendered";
    EXPECT_GT(peak, 0.01) << "the notes reach the instance's output";
}
