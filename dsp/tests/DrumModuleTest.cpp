/*
 * Builds small patches around a drum module, fills its pads with WAV files written on the spot,
 * plays notes into it and judges the result from voice counts, chunks and recorded audio. A
 * recording unit placed after the drum module keeps the left channel, and the fixture copies that
 * recording out after each render, so sample indices count frames from the moment the patch was
 * built. Samples and notes go in only after the build has committed the parts, set the content
 * cache and attached the voice pool. The later tests put a step sequencer in front, first to play
 * the pads live and then to render a pattern on a job thread into a WAV file that is read back.
 */
#include "dsp/tests/ContentFixtures.h"
#include "dsp/tests/PatchFixtures.h"

#include "dsp/content/X7ContentCache.h"
#include "dsp/content/X7ContentItem.h"
#include "dsp/patch/X7File.h"
#include "dsp/units/instruments/DrumModule.h"
#include "dsp/units/instruments/DrumModuleRandomizer.h"
#include "dsp/units/sequencers/BPCSequencer.h"
#include "dsp/units/voices/NoteEvent.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <thread>
#include <vector>

using namespace ContentTest;
using namespace PatchTest;

namespace {

// Keeps the left channel of what reaches it, after the drum module in a patch.
class Tap : public wzDSP
{
public:
    Tap(vey::INode* parent, wzStreamInfo* info) : wzDSP(parent, info) {}
    // Leaves the buffers as they are: what it reads from the outputs is what the unit before it
    // left there. A block flagged silent, or one without flags, is stored as zeros, because its
    // buffer contents need not be silent. Storing them also keeps one entry per rendered frame.
    void process(float**, float** outputs, int frames, int* flags, int offset) override
    {
        const bool silent = !flags || (*flags & OutputSilent);
        for (int i = 0; i < frames; ++i)
            seen.push_back(silent ? 0.0f : outputs[0][offset + i]);
    }
    std::vector<float> seen;
};

const wzUnitTable kTapTable = {"DrumTestTap", nullptr, 0, 0, 0};

void registerTap()
{
    // The function-local static makes the registration run once per process, although every build
    // calls this function.
    static const bool once = X7UnitRegistry::instance().registerUnit(
        "DrumTestTap", [](vey::INode* parent, wzStreamInfo* info) -> wzDSP* { return new Tap(parent, info); },
        4, &kTapTable);
    (void)once;
}

// A drum module in a patch (for the voice pool), kits from WAV files in a temp folder.
class DrumKit : public ::testing::Test
{
protected:
    // Tests also call this in the middle of their body to get a fresh kit. Pointers into the old
    // patch are dead afterwards, so `drum` and `tap` must be read again from the fixture.
    void SetUp() override
    {
        build("<X7Patch><X7Part Type=\"DrumModule\" Name=\"D\"/>"
              "<X7Part Type=\"DrumTestTap\" Name=\"T\"/></X7Patch>");
    }
    // Replaces the current patch with one made from the document, which must contain a drum module
    // named "D" and a tap named "T". The types are registered first because the document refers to
    // its parts by type name, and the two units are looked up once the pending parts have been
    // committed. Tempo and beat position are reset so that each build starts at beat 0.
    void build(const std::string& document)
    {
        registerUnits();
        registerTap();
        left.clear();
        stream.info.setTempo(120.0);
        stream.info.setBeatPosition(0.0);
        patch = std::make_unique<X7Patch>(nullptr, &stream.info);
        ASSERT_TRUE(patch->setChunk(x7Tag("chnk"), document.data(), int(document.size())));
        patch->setStreamInfo(&stream.info);
        patch->commitPendingParts();
        drum = unitNamed<DrumModule>(*patch, "D");
        tap = unitNamed<Tap>(*patch, "T");
        ASSERT_TRUE(drum && tap);
        drum->setContentCache(&cache);
        // Without an instance the patch has no pool of its own.
        patch->voices().pool = &pool;
        // Comes after the pool has been put in place, since this hands the drum module the voice
        // settings that point to it.
        drum->attachToPatch(&patch->voices());
    }
    // A mono 16-bit click: `frames` samples at half scale.
    std::string click(const std::string& name, int frames, int rate = 44100)
    {
        Bytes data;
        // Every sample is 16384 of 32768, so the click is a flat plateau and not a single spike.
        // That lets tests compare the number of sounding frames with the file's length, and lets
        // onset detection work without zero crossings.
        for (int i = 0; i < frames; ++i)
            putLe(data, uint16_t(16384), 2);
        return file(name, wavFile(cat({chunk("fmt ", fmtBody(1, 1, rate, 16)), chunk("data", data)})));
    }
    // Writes into the temporary folder and returns the full path. An existing file of the same
    // name is replaced. The QFile closes itself on return, so the data is on disk before the
    // caller passes the path on.
    std::string file(const std::string& name, const Bytes& bytes)
    {
        const std::string path = dir.path().toStdString() + "/" + name;
        QFile f(QString::fromStdString(path));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size()));
        return path;
    }
    // The size includes the terminating zero. The result is the module's own answer, which for a
    // wave is false when the file does not load.
    bool setText(int pad, int layer, int item, const std::string& text)
    {
        return drum->setChunk(uint32_t(DrumModule::textChunk(pad, layer, item)), text.c_str(),
                              int(text.size() + 1));
    }
    // Treats a null answer and a size of zero alike as an empty string, which is how tests
    // recognise an unset text.
    std::string getText(int pad, int layer, int item)
    {
        int size = 0;
        const auto* t =
            static_cast<const char*>(drum->getChunk(uint32_t(DrumModule::textChunk(pad, layer, item)), size));
        return t && size > 0 ? std::string(t) : std::string();
    }
    // Goes straight to the drum module and not through the patch, and returns whether the module
    // used the event. Velocity travels as a full byte, so a test can send 128, one above the MIDI
    // range, to choke a pad.
    bool hit(int status, int note, int velocity)
    {
        uint8_t e[NoteEvent::Bytes];
        NoteEvent::make(e, uint8_t(status), uint8_t(note), uint8_t(velocity));
        return drum->processMidi(x7Event(e), 0);
    }
    // Renders the patch, keeping the left channel that leaves the drum module.
    void render(int frames, int block = 256)
    {
        std::vector<float> l(static_cast<size_t>(block)), r(static_cast<size_t>(block));
        float* channels[2] = {l.data(), r.data()};
        // Works in whole blocks and rounds up: 22050 frames at a block of 256 become 87 blocks, or
        // 22272 frames. The stream position advances after each block so that units following the
        // beat see time pass.
        for (int done = 0; done < frames; done += block) {
            patch->process(nullptr, channels, block, nullptr, 0);
            stream.info.advance(block);
        }
        // This is the entire recording since the build, not just the part rendered by this call.
        left = tap->seen;
    }
    // Frames where the output turns from silence to sound.
    std::vector<int> onsets() const
    {
        std::vector<int> out;
        bool sounding = false;
        for (size_t i = 0; i < left.size(); ++i) {
            // An onset is a step from below to above 0.01 in magnitude. This suits the flat clicks
            // used here; a tone would fall below the limit around each zero crossing and count as
            // many onsets.
            const bool now = std::fabs(left[i]) > 0.01f;
            if (now && !sounding)
                out.push_back(int(i));
            sounding = now;
        }
        return out;
    }
    // Reads a chunk as one 32-bit number, with 0 for an answer that is null or shorter than four
    // bytes. Some of these chunks change when read, so two calls in a row can differ by design.
    int32_t word(uint32_t id)
    {
        int size = 0;
        const void* d = drum->getChunk(id, size);
        int32_t v = 0;
        if (d && size >= 4)
            std::memcpy(&v, d, 4);
        return v;
    }

    QTemporaryDir dir;
    X7VoiceManager pool;
    X7ContentCache cache{new DefaultX7PathHandler};
    Stream stream{44100.0f, 256};
    // Declared after the pool, the cache and the stream, so it is destroyed before them. The patch
    // and its units hold pointers to all three, which makes this order matter.
    std::unique_ptr<X7Patch> patch;
    DrumModule* drum = nullptr;
    Tap* tap = nullptr;
    std::vector<float> left;
};

TEST_F(DrumKit, NotesReachPadsByBaseKeyMuteAndSolo)
{
    // Pads start at note 48, so the sixteen pads cover 48 to 63. The cases sit on both sides of
    // each end, and the samples go on the first and last pad so that the two accepted notes really
    // start a voice.
    struct Case
    {
        int note;
        bool used;
        int voices;
    };
    for (const Case& c : {Case{47, false, 0}, Case{48, true, 1}, Case{63, true, 1}, Case{64, false, 0}}) {
        // A fresh kit for each note, so that the voice count starts at zero.
        SetUp();
        for (int p : {0, 15})
            ASSERT_TRUE(setText(p, 0, DrumModule::Wave, click("c.wav", 4000)));
        EXPECT_EQ(hit(0x90, c.note, 100), c.used) << c.note;
        EXPECT_EQ(drum->activeVoices(), c.voices) << c.note;
    }

    SetUp();
    ASSERT_TRUE(setText(0, 0, DrumModule::Wave, click("c.wav", 4000)));
    ASSERT_TRUE(setText(1, 0, DrumModule::Wave, click("c.wav", 4000)));
    drum->setParameterValue(DrumModule::padRow(0, 2), 1.0f); // pad 1 muted
    EXPECT_TRUE(hit(0x90, 48, 100));
    EXPECT_EQ(drum->activeVoices(), 0) << "a muted pad uses the note and stays silent";
    drum->setParameterValue(DrumModule::padRow(0, 2), 0.0f);
    // The mute was lifted first, so only the solo on the other pad can explain why note 48 stays
    // silent next.
    drum->setParameterValue(DrumModule::padRow(1, 3), 1.0f); // pad 2 soloed
    EXPECT_TRUE(hit(0x90, 48, 100));
    EXPECT_EQ(drum->activeVoices(), 0) << "only soloed pads sound";
    EXPECT_TRUE(hit(0x90, 49, 100));
    EXPECT_EQ(drum->activeVoices(), 1);
}

TEST_F(DrumKit, PolyGroupsChokesAndStops)
{
    // One second of sound outlasts the waits in the choke steps. When the plain note-off is
    // judged, the re-hit voice of pad 1 has played 30976 of its 44100 frames. A falling voice
    // count therefore means a choke and not the end of the sample.
    const std::string path = click("c.wav", 44100);
    for (int p = 0; p < 3; ++p)
        ASSERT_TRUE(setText(p, 0, DrumModule::Wave, path));

    // Poly 1: a re-hit releases the earlier voice, which fades within a few blocks.
    hit(0x90, 48, 100);
    render(256);
    hit(0x90, 48, 100);
    // A released voice still counts until its fade is over, hence two voices here and one after
    // forty blocks.
    EXPECT_EQ(drum->activeVoices(), 2);
    render(256 * 40);
    EXPECT_EQ(drum->activeVoices(), 1);

    // Group A on pads 2 and 3: pad 3 releases pad 2 once pad 2 has rendered a block.
    drum->setParameterValue(DrumModule::padRow(1, 1), 0.25f);
    drum->setParameterValue(DrumModule::padRow(2, 1), 0.25f);
    hit(0x90, 49, 100);
    render(256);
    hit(0x90, 50, 100);
    render(256 * 40);
    EXPECT_EQ(drum->activeVoices(), 2) << "pad 1 and pad 3 sound, pad 2 was choked by its group";

    // A plain note-off only ends the hold; velocity 128 chokes.
    hit(0x80, 48, 0);
    render(256 * 40);
    EXPECT_EQ(drum->activeVoices(), 2);
    hit(0x80, 48, 128);
    render(256 * 40);
    EXPECT_EQ(drum->activeVoices(), 1);

    // Controller 123 fades everything; 'X7zz' drops all at the next block.
    hit(0xB0, 123, 0);
    render(256 * 40);
    EXPECT_EQ(drum->activeVoices(), 0);
    hit(0x90, 48, 100);
    hit(0x90, 49, 100);
    ASSERT_TRUE(drum->setChunk(x7Tag("X7zz"), nullptr, 0));
    // The chunk only asks for the stop. The voices are still there until the next block is
    // processed.
    EXPECT_EQ(drum->activeVoices(), 2);
    render(256);
    EXPECT_EQ(drum->activeVoices(), 0);

    // Chunk 26 stops one pad; pads outside 0..15 are refused.
    hit(0x90, 48, 100);
    // The chunk carries a zero-based pad index as a 32-bit integer. The refused values are the
    // ones directly outside the range on each side.
    const int32_t pad = 0, bad = 16, negative = -1;
    ASSERT_TRUE(drum->setChunk(26, &pad, 4));
    EXPECT_FALSE(drum->setChunk(26, &bad, 4));
    EXPECT_FALSE(drum->setChunk(26, &negative, 4));
    render(256 * 40);
    EXPECT_EQ(drum->activeVoices(), 0);
}

TEST_F(DrumKit, WaveLoadsDescribesAndRemembersMissingFiles)
{
    const std::string path = click("one.wav", 22050);
    ASSERT_TRUE(setText(0, 0, DrumModule::Wave, path));
    EXPECT_EQ(getText(0, 0, DrumModule::WaveInfo), "16 bit, 1 channel, 44100 Hz, 0.5 sec (22050 frames)");
    EXPECT_EQ(getText(0, 0, DrumModule::Wave), path);

    const std::string missing = dir.path().toStdString() + "/gone.wav";
    // Loading fails and the call says so, yet the path is kept. A patch whose file has gone can
    // then still name it and report it in the list of missing files.
    EXPECT_FALSE(setText(1, 1, DrumModule::Wave, missing));
    EXPECT_EQ(getText(1, 1, DrumModule::Wave), missing);

    // The chunk answers with a linked list that passes to the caller, so each node is deleted
    // here. `next` has to be read before the delete, since the node is gone afterwards.
    auto listed = [&](uint32_t id) {
        int size = 0;
        auto* head = static_cast<X7ContentReference*>(const_cast<void*>(drum->getChunk(id, size)));
        std::vector<std::string> paths;
        while (head) {
            paths.push_back(head->path);
            X7ContentReference* next = head->next;
            delete head;
            head = next;
        }
        return paths;
    };
    EXPECT_EQ(listed(x7Tag("X7ls")), std::vector<std::string>{path});
    EXPECT_EQ(listed(x7Tag("X7ms")), std::vector<std::string>{missing});

    // Longer than maxSampleSeconds: refused, the old sample stays.
    const float limit = 0.25f;
    // Half a second of audio against a limit of a quarter. Unlike the missing file on an empty
    // layer above, this refusal leaves the earlier path as well as the earlier sample in place.
    ASSERT_TRUE(drum->setChunk(25, &limit, 4));
    EXPECT_FALSE(setText(0, 0, DrumModule::Wave, click("two.wav", 22050)));
    EXPECT_EQ(getText(0, 0, DrumModule::Wave), path);

    // Empty unloads.
    EXPECT_TRUE(drum->setChunk(uint32_t(DrumModule::textChunk(0, 0, DrumModule::Wave)), nullptr, 0));
    EXPECT_EQ(getText(0, 0, DrumModule::Wave), "");
    EXPECT_EQ(getText(0, 0, DrumModule::WaveInfo), "");
}

TEST_F(DrumKit, ViewRecordsAreCheckedAndClamped)
{
    ASSERT_TRUE(setText(0, 0, DrumModule::Wave, click("c.wav", 1000)));
    struct Case
    {
        double start, end;
        uint32_t version;
        int size;
        bool swap;
        bool accepted;
        int frames; // sounding frames of a hit when accepted
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // With a 1000-frame sample, 0 to 0.5 plays 500 frames. A range of -1 to 3 is clamped to the
    // whole sample, and 0.75 to 0.25 is put in order and plays 500. Another version number, a
    // record of 19 bytes and a NaN are refused.
    const Case cases[] = {
        {0.0, 0.5, 1, 20, false, true, 500},   {0.0, 0.5, 1, 20, true, true, 500},
        {-1.0, 3.0, 1, 20, false, true, 1000}, {0.75, 0.25, 1, 20, false, true, 500},
        {0.0, 0.5, 2, 20, false, false, 0},    {0.0, 0.5, 1, 19, false, false, 0},
        {nan, 0.5, 1, 20, false, false, 0},
    };
    for (const Case& c : cases) {
        SetUp();
        ASSERT_TRUE(setText(0, 0, DrumModule::Wave, click("c.wav", 1000)));
        uint8_t record[20];
        double s = c.start, e = c.end;
        uint32_t v = c.version;
        // Each field is reversed by itself, as a machine of the other byte order would have
        // written it; the order of the fields stays the same.
        if (c.swap) {
            std::reverse(reinterpret_cast<uint8_t*>(&s), reinterpret_cast<uint8_t*>(&s) + 8);
            std::reverse(reinterpret_cast<uint8_t*>(&e), reinterpret_cast<uint8_t*>(&e) + 8);
            std::reverse(reinterpret_cast<uint8_t*>(&v), reinterpret_cast<uint8_t*>(&v) + 4);
        }
        // The record is packed: two doubles and a 32-bit version make 20 bytes. Copying a struct
        // would bring in tail padding and give the wrong size.
        std::memcpy(record, &s, 8);
        std::memcpy(record + 8, &e, 8);
        std::memcpy(record + 16, &v, 4);
        const int32_t before = drum->kitChangeCount();
        EXPECT_EQ(drum->setChunk(uint32_t(DrumModule::textChunk(0, 0, DrumModule::View)), record, c.size),
                  c.accepted)
            << c.start << " " << c.end;
        // The counter moves by exactly one for an accepted record and stays put for a refused one,
        // so whoever watches it is not told of changes that did not happen.
        EXPECT_EQ(drum->kitChangeCount(), before + (c.accepted ? 1 : 0));
        if (!c.accepted)
            continue;
        hit(0x90, 48, 127);
        render(2048);
        int sounding = 0;
        for (float x : left)
            sounding += std::fabs(x) > 0.01f;
        // The layer filter rings out for a few frames past the played range.
        EXPECT_GE(sounding, c.frames - 3) << c.start << " " << c.end;
        EXPECT_LE(sounding, c.frames + 8) << c.start << " " << c.end;
    }
}

// The amplitude curve {2, 0.5}, {10000, 1.0} ramps the hit up over 10 ms: the level, the
// curve's value squared, grows fourfold. Byte-swapped tables are read alike; bad blobs keep
// the old curve.
TEST_F(DrumKit, AmplitudeCurveShapesTheHit)
{
    for (bool bigEndian : {false, true}) {
        SetUp();
        ASSERT_TRUE(setText(0, 0, DrumModule::Wave, click("c.wav", 44100)));
        // A point is an integer time in microseconds followed by a float value, eight bytes in
        // all. The floats are copied in as raw bits because the array is of integers.
        int32_t words[4] = {2, 0, 10000, 0};
        const float half = 0.5f, one = 1.0f;
        std::memcpy(&words[1], &half, 4);
        std::memcpy(&words[3], &one, 4);
        if (bigEndian)
            for (int32_t& w : words)
                std::reverse(reinterpret_cast<uint8_t*>(&w), reinterpret_cast<uint8_t*>(&w) + 4);
        const uint32_t id = uint32_t(DrumModule::textChunk(0, 0, DrumModule::AmpCurve));
        ASSERT_TRUE(drum->setChunk(id, words, 16));
        // Twelve bytes are one and a half points. The 16 bytes read back below show that the
        // refused table did not replace the good one.
        EXPECT_FALSE(drum->setChunk(id, words, 12)) << "not whole points";
        int size = 0;
        EXPECT_NE(drum->getChunk(id, size), nullptr);
        EXPECT_EQ(size, 16);
        hit(0x90, 48, 127);
        render(2048);
        // The ramp ends after 10 ms, or 441 frames, and the second probe lies 64 frames beyond
        // that. The level goes from 0.5 squared to 1.0 squared, 0.25 to 1, hence the factor 4. A
        // curve value of 0.75 would give 0.5625 / 0.25 = 2.25, within the limits for the halfway
        // probe.
        const float early = left[8], ramped = left[441 + 64], late = left[1500];
        EXPECT_NEAR(ramped / early, 4.0f, 0.05f) << bigEndian;
        EXPECT_NEAR(late / early, 4.0f, 0.05f) << bigEndian;
        EXPECT_GT(left[220] / early, 1.5f) << "half way up the ramp";
        EXPECT_LT(left[220] / early, 2.8f);
    }
}

// A layer's filter on a tone at a quarter of the sample rate: a low cutoff low-pass takes it
// away, the high-pass keeps it.
TEST_F(DrumKit, LayerFilterModes)
{
    auto energy = [&](float filterOn, float mode, float cutoff) {
        SetUp();
        Bytes data;
        // Four samples per cycle at 44100 Hz make a tone of 11025 Hz. The 8000 samples last longer
        // than the 4096 frames rendered, so the energy is not reduced by the sample ending.
        const int16_t cycle[4] = {0, 16384, 0, -16384};
        for (int i = 0; i < 8000; ++i)
            putLe(data, uint16_t(cycle[i % 4]), 2);
        const std::string path =
            file("tone.wav", wavFile(cat({chunk("fmt ", fmtBody(1, 1, 44100, 16)), chunk("data", data)})));
        EXPECT_TRUE(setText(0, 0, DrumModule::Wave, path));
        drum->setParameterValue(DrumModule::layerRow(0, 0, 11), filterOn);
        drum->setParameterValue(DrumModule::layerRow(0, 0, 12), mode);
        drum->setParameterValue(DrumModule::padRow(0, 5), cutoff);
        hit(0x90, 48, 127);
        render(4096);
        double sum = 0;
        // The first 1024 frames are left out so that the start of the note and the filter settling
        // do not count.
        for (size_t i = 1024; i < 4096; ++i)
            sum += double(left[i]) * left[i];
        return sum;
    };
    const double open = energy(0.0f, 0.0f, 1.0f);
    // Every later limit is a fraction of this energy, so it must be clearly above zero for the
    // comparisons to mean anything.
    ASSERT_GT(open, 1.0);
    EXPECT_LT(energy(1.0f, 0.0f, 0.3f), open * 0.01) << "low-pass at about 200 Hz";
    EXPECT_GT(energy(1.0f, 0.75f, 0.3f), open * 0.3) << "high-pass at about 200 Hz";
    EXPECT_LT(energy(1.0f, 0.25f, 0.3f), open * 0.05) << "band-pass at about 200 Hz";
}

// A slot's settings by the slot's own type: on row, type row (0..12 of 12), then p1..p4.
void setSlot(DrumModule& drum, int pad, int slot, int type, std::initializer_list<float> settings = {})
{
    // The slot's rows lie around the type row: the on switch directly before it and the four
    // settings directly after it. At most four settings may be passed, since a fifth would write
    // beyond them.
    const int typeRow = DrumModule::slotTypeRow(pad, slot);
    // The type is set before the defaults are read, because the settings rows describe themselves
    // according to the slot's current type. It is stored as a fraction of 12, so type 6 becomes
    // 0.5.
    drum.setParameterValue(typeRow, float(type) / 12.0f);
    drum.setParameterValue(typeRow - 1, 1.0f);
    // Settings not given take the type's defaults.
    for (int i = 0; i < 4; ++i)
        drum.setParameterValue(typeRow + 1 + i, drum.parameterInfo(typeRow + 1 + i)->defaultValue);
    int i = 0;
    for (float x : settings)
        drum.setParameterValue(typeRow + 1 + i++, x);
}

// Each pad's insert effects process what its voices play, in slot order.
TEST_F(DrumKit, InsertEffectsProcessThePad)
{
    // A 2756 Hz square wave at half scale, the layer filter off, rendered with the slots given.
    auto run = [&](const std::function<void()>& setup) {
        // Each run starts from a new kit, so no effect or setting carries over from one rendering
        // to the next. The setup is called before the note, and the voice meets its slots already
        // configured.
        SetUp();
        Bytes data;
        const int16_t cycle[16] = {16384,  16384,  16384,  16384,  16384,  16384,  16384,  16384,
                                   -16384, -16384, -16384, -16384, -16384, -16384, -16384, -16384};
        for (int i = 0; i < 8000; ++i)
            putLe(data, uint16_t(cycle[i % 16]), 2);
        EXPECT_TRUE(setText(
            0, 0, DrumModule::Wave,
            file("tone.wav", wavFile(cat({chunk("fmt ", fmtBody(1, 1, 44100, 16)), chunk("data", data)})))));
        drum->setParameterValue(DrumModule::layerRow(0, 0, 11), 0.0f);
        setup();
        hit(0x90, 48, 127);
        render(4096);
        return left;
    };
    auto peakOf = [](const std::vector<float>& v) {
        float m = 0;
        for (size_t i = 1024; i < v.size(); ++i)
            m = std::max(m, std::fabs(v[i]));
        return m;
    };
    // Past the first block, where the gate opens from closed.
    auto difference = [](const std::vector<float>& a, const std::vector<float>& b) {
        float m = 0;
        for (size_t i = 256; i < a.size() && i < b.size(); ++i)
            m = std::max(m, std::fabs(a[i] - b[i]));
        return m;
    };
    const std::vector<float> dry = run([] {});
    const float dryPeak = peakOf(dry);
    ASSERT_GT(dryPeak, 0.1f);

    // The setups reach `drum` through the fixture when they run, after the fresh kit has been
    // built. A pointer copied when the table was made would refer to a destroyed module.
    struct Case
    {
        const char* name;
        std::function<void()> setup;
        bool transparent;
    };
    const std::vector<Case> neutral = {
        {"EQ at its defaults", [&] { setSlot(*drum, 0, 0, PadFx::EQ); }, true},
        {"Para EQ without gain", [&] { setSlot(*drum, 0, 1, PadFx::ParaEQ); }, true},
        {"Gate with Range 0",
         [&] {
             setSlot(*drum, 0, 2, PadFx::Gate, {0.5f, 0.5f});
         },
         true},
        {"Clip switched off",
         [&] {
             setSlot(*drum, 0, 0, PadFx::Clip, {1.0f});
             // setSlot switches the slot on, so turning it off has to come second. The drive stays
             // at full, which would be heard if the switch were ignored.
             drum->setParameterValue(DrumModule::slotTypeRow(0, 0) - 1, 0.0f);
         },
         true},
        {"Ring Mod with Mix 0",
         [&] {
             setSlot(*drum, 0, 0, PadFx::RingMod, {0.5f, 0.0f, 0.0f, 0.0f});
         },
         true},
    };
    for (const Case& c : neutral)
        EXPECT_LT(difference(run(c.setup), dry), 0.001f) << c.name;

    // Every type at its defaults plays the pad, finite and without running away.
    for (int type = PadFx::EQ; type < PadFx::Types; ++type) {
        const std::vector<float> out = run([&] { setSlot(*drum, 0, 0, type); });
        // Checked separately because the peak search cannot see a NaN: std::max keeps its first
        // argument when the comparison with a NaN fails.
        bool finite = true;
        for (float x : out)
            finite = finite && std::isfinite(x);
        EXPECT_TRUE(finite) << type;
        EXPECT_GT(peakOf(out), dryPeak * 0.05f) << type;
        EXPECT_LT(peakOf(out), dryPeak * 4.0f) << type;
    }

    // Effects that act change what is heard, each in its own way.
    const std::vector<float> boosted = run([&] { setSlot(*drum, 0, 0, PadFx::ParaEQ, {1.0f, 0.7f}); });
    EXPECT_GT(peakOf(boosted), dryPeak * 1.5f) << "Para EQ boost at the tone's frequency";
    const std::vector<float> limited = run([&] { setSlot(*drum, 0, 1, PadFx::Limiter, {1.0f, 0.5f}); });
    EXPECT_LT(peakOf(limited), 0.3f) << "the limiter holds the driven pad at its level (0.25)";
    EXPECT_GT(peakOf(limited), 0.2f);
    const std::vector<float> lowPassed = run([&] {
        setSlot(*drum, 0, 2, PadFx::Filter, {0.2f, 0.0f, 0.0f});
    });
    EXPECT_LT(peakOf(lowPassed), dryPeak * 0.2f) << "Filter low-pass at about 80 Hz";
    const std::vector<float> ringed = run([&] { setSlot(*drum, 0, 0, PadFx::RingMod, {0.5f}); });
    EXPECT_GT(difference(ringed, dry), dryPeak * 0.5f) << "Ring Mod";
    const std::vector<float> crushed = run([&] { setSlot(*drum, 0, 0, PadFx::Crush, {0.3f, 0.0f, 0.0f}); });
    EXPECT_GT(difference(crushed, dry), dryPeak * 0.2f) << "Crush to 2 levels at a low rate";

    // Slots run in order: a limiter after a boost holds the level, a boost after it does not.
    const std::vector<float> boostThenLimit = run([&] {
        setSlot(*drum, 0, 0, PadFx::ParaEQ, {1.0f, 0.7f});
        setSlot(*drum, 0, 1, PadFx::Limiter, {1.0f, 0.5f});
    });
    const std::vector<float> limitThenBoost = run([&] {
        setSlot(*drum, 0, 0, PadFx::Limiter, {1.0f, 0.5f});
        setSlot(*drum, 0, 1, PadFx::ParaEQ, {1.0f, 0.7f});
    });
    // With the limiter last, the boosted signal is held near 0.25. With the boost last, the
    // limited signal is raised again and must exceed 0.35. The two limits leave a gap, so running
    // the slots in the wrong order cannot pass both.
    EXPECT_LT(peakOf(boostThenLimit), 0.3f);
    EXPECT_GT(peakOf(limitThenBoost), 0.35f);
}

// A pad's effects and mix run for half a second after its last voice, so that resonances and
// feedback die away instead of stopping dead; then the pad is silent again.
TEST_F(DrumKit, EffectTailsAndFilterRingOut)
{
    const std::string path = click("short.wav", 64);
    ASSERT_TRUE(setText(0, 0, DrumModule::Wave, path));
    drum->setParameterValue(DrumModule::layerRow(0, 0, 11), 0.0f);
    // A resonant band-pass slot rings long after the 64-frame click.
    setSlot(*drum, 0, 0, PadFx::Filter, {0.3f, 1.0f, 0.5f});
    hit(0x90, 48, 127);
    render(1024);
    EXPECT_EQ(drum->activeVoices(), 0) << "the click is over";
    float late = 0;
    // The click ended at frame 64, so whatever is heard from frame 512 on comes from the slot and
    // not from the sample.
    for (size_t i = 512; i < 1024; ++i)
        late = std::max(late, std::fabs(left[i]));
    EXPECT_GT(late, 0.001f) << "the slot still rings after the voice";
    render(22050 + 1024);
    float after = 0;
    for (size_t i = left.size() - 512; i < left.size(); ++i)
        after = std::max(after, std::fabs(left[i]));
    // Exactly zero, not merely small: the pad's processing has stopped after its half second of
    // 22050 frames, where a decaying resonance would still leave tiny values.
    EXPECT_EQ(after, 0.0f) << "half a second later the pad is quiet";

    // The layer's own filter rings out past the sample's end, and with it off the layer ends there.
    auto voicesAfterEnd = [&](float filterOn) {
        SetUp();
        EXPECT_TRUE(setText(0, 0, DrumModule::Wave, click("short.wav", 64)));
        drum->setParameterValue(DrumModule::layerRow(0, 0, 11), filterOn);
        drum->setParameterValue(DrumModule::padRow(0, 5), 0.35f); // cutoff near 400 Hz
        drum->setParameterValue(DrumModule::padRow(0, 6), 1.0f);  // full resonance
        hit(0x90, 48, 127);
        render(256);
        return drum->activeVoices();
    };
    EXPECT_EQ(voicesAfterEnd(1.0f), 1) << "the filter rings on";
    EXPECT_EQ(voicesAfterEnd(0.0f), 0);
}

// A pad on output bus 3 leaves the main output; the level scales the main output.
TEST_F(DrumKit, OutputChoiceAndLevel)
{
    auto peak = [&](float output, float level) {
        SetUp();
        EXPECT_TRUE(setText(0, 0, DrumModule::Wave, click("c.wav", 2000)));
        drum->setParameterValue(DrumModule::padRow(0, 36), output);
        drum->setParameterValue(DrumModule::padRow(0, 34), level);
        hit(0x90, 48, 127);
        render(2048);
        float m = 0;
        for (float x : left)
            m = std::max(m, std::fabs(x));
        return m;
    };
    // The gain is 4 * x * x, so 0.501187 gives about 1.005, close to unity. Half that setting
    // gives a quarter of the gain.
    const float unity = peak(0.0f, 0.501187f);
    EXPECT_GT(unity, 0.05f);
    EXPECT_NEAR(peak(0.0f, 0.501187f * 0.5f) / unity, 0.25f, 0.01f) << "level is 4x squared";
    EXPECT_EQ(peak(3.0f / 8.0f, 0.501187f), 0.0f) << "bus 3 is not the main output";
}

// The host's pad preview (chunk 9), the watched pad's play position (chunk 22) and a sample
// file moved on disk ('X7sr') with its view kept.
TEST_F(DrumKit, AuditionPlayPositionAndRename)
{
    const std::string kick = click("kick.wav", 44100);
    ASSERT_TRUE(setText(2, 0, DrumModule::Wave, kick));
    const int32_t watched = 2;
    ASSERT_TRUE(drum->setChunk(18, &watched, 4));
    // A raw note-on for note 50, which is pad index 2, the pad being watched.
    const uint8_t audition[4] = {0x90, 50, 100, 0};
    ASSERT_TRUE(drum->setChunk(9, audition, 4));
    EXPECT_EQ(drum->activeVoices(), 0) << "played at the next block";
    render(256);
    EXPECT_EQ(drum->activeVoices(), 1);
    render(22050);
    int size = 0;
    const auto* positions = static_cast<const float*>(drum->getChunk(22, size));
    ASSERT_EQ(size, 8);
    // The renders round up to 256 + 22272 = 22528 frames, about 0.51 of the 44100-frame sample.
    // The answer holds one float per layer, as a fraction of the sample, with -1 for a layer that
    // has nothing to play.
    EXPECT_NEAR(positions[0], 0.5f, 0.02f) << "half way through layer A";
    EXPECT_EQ(positions[1], -1.0f) << "layer B has no sample";

    uint8_t view[20];
    const double start = 0.25, end = 0.75;
    const int32_t version = 1;
    std::memcpy(view, &start, 8);
    std::memcpy(view + 8, &end, 8);
    std::memcpy(view + 16, &version, 4);
    ASSERT_TRUE(drum->setChunk(uint32_t(DrumModule::textChunk(2, 0, DrumModule::View)), view, 20));
    const std::string moved = click("moved.wav", 44100);
    // The payload is an array of two string pointers, the old path and then the new one, and the
    // size passed is that of the array and not of the text.
    const char* paths[2] = {kick.c_str(), moved.c_str()};
    EXPECT_TRUE(drum->setChunk(x7Tag("X7sr"), paths, int(sizeof paths)));
    EXPECT_EQ(getText(2, 0, DrumModule::Wave), moved);
    const auto* answer = static_cast<const uint8_t*>(
        drum->getChunk(uint32_t(DrumModule::textChunk(2, 0, DrumModule::View)), size));
    // The answer is longer than the 20-byte record that was sent, but it begins with the same two
    // doubles, start and end, which are all that is compared here.
    ASSERT_EQ(size, 56);
    double kept[2];
    std::memcpy(kept, answer, 16);
    EXPECT_EQ(kept[0], 0.25);
    EXPECT_EQ(kept[1], 0.75);
}

// A loop of six hits becomes a kit, one slice per pad, named by role; a one-shot shorter than a
// second goes whole onto pad 1.
TEST_F(DrumKit, MakeKitFromLoop)
{
    // A fixed seed gives the same loop on each run, so the slicing and the names do not change
    // from one run to the next.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    std::vector<float> mono(44100 * 4, 0.0f);
    // Hit positions in frames, spaced unevenly. The last one ends at 150000 + 1500, inside the
    // four seconds of the buffer, so the writes below need no bounds check.
    const int hits[] = {13000, 40000, 71000, 99000, 130000, 150000};
    for (int h = 0; h < 6; ++h) {
        const bool low = h % 2 == 0;
        float previous = 0.0f;
        for (int i = 0; i < (low ? 6000 : 1500); ++i) {
            const float envelope = std::exp(-float(i) / (low ? 1500.0f : 250.0f));
            float v;
            if (low) {
                v = std::sin(2.0f * float(M_PI) * 55.0f * float(i) / 44100.0f);
            } else {
                const float n = noise(random);
                // Taking the difference of neighbouring noise samples removes the low end. The odd
                // hits become short and bright, against long 55 Hz tones on the even ones, which
                // gives the slicer clearly different roles to name.
                v = n - previous;
                previous = n;
            }
            mono[size_t(hits[h] + i)] += 0.8f * envelope * v;
        }
    }
    Bytes data;
    for (float x : mono)
        putLe(data, uint16_t(int16_t(std::max(-1.0f, std::min(1.0f, x)) * 32767.0f)), 2);
    const std::string loop =
        file("loop.wav", wavFile(cat({chunk("fmt ", fmtBody(1, 1, 44100, 16)), chunk("data", data)})));
    ASSERT_TRUE(drum->setChunk(DrumModule::MakeKitRow, loop.c_str(), int(loop.size() + 1)));
    const char* names[] = {"Kick", "Snare", "Hat", "Open Hat", "Slice 5", "Slice 6"};
    int filled = 0;
    // The filled pads are counted from the first one up to the first gap. The slicer may find more
    // than six slices, so six is a minimum, and the names are compared for the first six pads
    // only.
    for (int p = 0; p < 12; ++p) {
        if (getText(p, 0, DrumModule::Wave).empty())
            break;
        EXPECT_EQ(getText(p, 0, DrumModule::Wave), loop);
        if (p < 6) {
            EXPECT_EQ(getText(p, 0, DrumModule::Name), names[p]) << p;
        }
        ++filled;
    }
    EXPECT_GE(filled, 6);

    SetUp();
    const std::string shot = click("shot.wav", 20000);
    ASSERT_TRUE(drum->setChunk(DrumModule::MakeKitRow, shot.c_str(), int(shot.size() + 1)));
    // 20000 frames are 0.45 s, below the one second from which a file is treated as a loop. The
    // whole file lands on pad 1 without a role name, and pad 2 stays empty.
    EXPECT_EQ(getText(0, 0, DrumModule::Wave), shot);
    EXPECT_EQ(getText(0, 0, DrumModule::Name), "");
    EXPECT_EQ(getText(1, 0, DrumModule::Wave), "");
    // A file that does not load changes nothing.
    const std::string gone = dir.path().toStdString() + "/gone.wav";
    // The request is accepted even though the file cannot be loaded, so the result does not tell
    // whether a kit was made. The unchanged pad does.
    EXPECT_TRUE(drum->setChunk(DrumModule::MakeKitRow, gone.c_str(), int(gone.size() + 1)));
    EXPECT_EQ(getText(0, 0, DrumModule::Wave), shot);
}

TEST_F(DrumKit, ActivityCountersGridAndKitReset)
{
    ASSERT_TRUE(setText(0, 0, DrumModule::Wave, click("c.wav", 1000)));
    ASSERT_TRUE(setText(0, 0, DrumModule::Name, "Kick"));
    hit(0x90, 48, 127);
    // Each read returns the counter and lowers it by one, so a display that polls it sees the hit
    // fade out over several reads.
    EXPECT_EQ(word(x7Tag("PADs")), 8);
    EXPECT_EQ(word(x7Tag("PADs")), 7);
    EXPECT_EQ(word(17), 0) << "last hit pad";
    EXPECT_EQ(word(17), -1) << "read once";
    int size = 0;
    const auto* info = static_cast<const int32_t*>(drum->getChunk(x7Tag("CADi"), size));
    ASSERT_EQ(size, 20);
    EXPECT_EQ(std::vector<int32_t>(info, info + 5), (std::vector<int32_t>{4, 2, 3, 4, 3}));

    // Two rows are moved away from their defaults first; otherwise the values checked after the
    // reset would prove nothing.
    drum->setParameterValue(DrumModule::padRow(3, 34), 0.9f);
    drum->setParameterValue(DrumModule::slotTypeRow(3, 1), 5.0f / 12.0f);
    const int32_t before = drum->kitChangeCount();
    ASSERT_TRUE(drum->setChunk(13, nullptr, 0));
    // Clearing all pads counts as one change of the kit, not one for each pad or row.
    EXPECT_EQ(drum->kitChangeCount(), before + 1);
    EXPECT_FLOAT_EQ(drum->getParameterValue(DrumModule::padRow(3, 34)), 0.501187f);
    EXPECT_FLOAT_EQ(drum->getParameterValue(DrumModule::slotTypeRow(3, 1)), 0.0f);
    EXPECT_EQ(getText(0, 0, DrumModule::Wave), "");
    EXPECT_EQ(getText(0, 0, DrumModule::Name), "");
    // Lets the earlier hit finish before the recording is cleared. The tap's own vector has to be
    // emptied as well, because the next render copies it over `left` again.
    render(256 * 40);
    left.clear();
    tap->seen.clear();
    hit(0x90, 48, 127);
    render(256);
    EXPECT_EQ(drum->activeVoices(), 0) << "a pad without a sample gives its voice back at once";
    EXPECT_EQ(onsets(), std::vector<int>{});
}

// Returns the numeric rows of all pads in one run, so offset k of pad p is at index p * PadRows +
// k. Samples, names and curves are not part of it.
std::vector<float> padValues(DrumModule& d)
{
    std::vector<float> v;
    for (int i = DrumModule::FirstPadRow; i < DrumModule::NumericRows; ++i)
        v.push_back(d.getParameterValue(i));
    return v;
}

// The host reaches the randomizer through 'rand'. "Presets" and "Parameters" exclude each other;
// only pads 1..12 change; undo brings back the kit with its samples and curves.
TEST_F(DrumKit, RandomizerGroupsAndUndo)
{
    int size = 0;
    // The chunk hands out the live object and not a copy: the pointer equals the module's own
    // randomizer. What is done through it acts on this kit at once, and it is valid only as long
    // as the module.
    auto* r = static_cast<DrumModuleRandomizer*>(const_cast<void*>(drum->getChunk(x7Tag("rand"), size)));
    ASSERT_EQ(r, drum->randomizer());
    ASSERT_EQ(size, int(sizeof(DrumModuleRandomizer)));
    auto enabled = [&](int g) { return r->groups()[size_t(g)].enabled; };
    // Two general groups, "Presets" at 0 and "Parameters" at 1, followed by one for each of the
    // first twelve pads.
    ASSERT_EQ(r->groups().size(), 14u);
    EXPECT_EQ(r->groups()[2].name, QString("Pad 1"));

    struct Step
    {
        int group, mode, presets, parameters;
    };
    // Mode 0 switches off, 1 on, and 2 toggles. Turning one of the two groups off turns the other
    // on, so exactly one is enabled after each step. For instance, toggling group 1 twice goes
    // from 0/1 to 1/0. Group 14 is past the last one, and the step leaves everything as it was.
    for (const Step& s : {Step{1, 1, 0, 1}, Step{0, 1, 1, 0}, Step{1, 2, 0, 1}, Step{1, 2, 1, 0},
                          Step{0, 0, 0, 1}, Step{14, 1, 0, 1}}) {
        r->setGroupEnabled(s.group, s.mode);
        EXPECT_EQ(enabled(0), s.presets) << s.group << " " << s.mode;
        EXPECT_EQ(enabled(1), s.parameters) << s.group << " " << s.mode;
    }
    r->setGroupEnabled(0, 1); // back to the creation state

    const std::string kick = click("kick.wav", 1000), snare = click("snare.wav", 2000);
    ASSERT_TRUE(setText(0, 0, DrumModule::Wave, kick));
    // 0x3f800000 is the bit pattern of 1.0f, so this curve rises from 0 to 1 by 10 ms.
    const int32_t curve[4] = {2, 0, 10000, 0x3f800000};
    const uint32_t curveId = uint32_t(DrumModule::textChunk(0, 0, DrumModule::AmpCurve));
    ASSERT_TRUE(drum->setChunk(curveId, curve, 16));
    const std::vector<float> before = padValues(*drum);

    r->randomize();
    EXPECT_EQ(padValues(*drum), before) << "Parameters off: nothing changes";

    r->setGroupEnabled(1, 1);
    std::vector<float> randomized;
    // Several rounds, because a single random draw could leave a forbidden row untouched by
    // chance. `randomized` keeps the last round for the redo check.
    for (int round = 0; round < 4; ++round) {
        r->randomize();
        randomized = padValues(*drum);
        EXPECT_NE(randomized, before);
        for (size_t i = size_t(12 * DrumModule::PadRows); i < randomized.size(); ++i)
            ASSERT_EQ(randomized[i], before[i]) << "pads 13..16 never change, row " << i;
        for (int p = 0; p < 12; ++p)
            for (int k : {0, 1, 2, 3, 36, 37, 38, 39})
                ASSERT_EQ(randomized[size_t(p * DrumModule::PadRows + k)],
                          before[size_t(p * DrumModule::PadRows + k)])
                    << "pad " << p << " offset " << k;
    }
    // The commit closes the four rounds into one undo step: a single undo goes back to the values
    // before the first of them.
    r->commit();
    EXPECT_TRUE(r->canUndo());

    // The kit changes after the commit; undo brings back the first kit, samples and curves too.
    ASSERT_TRUE(setText(0, 0, DrumModule::Wave, snare));
    ASSERT_TRUE(drum->setChunk(curveId, nullptr, 0));
    r->undo();
    EXPECT_EQ(padValues(*drum), before);
    EXPECT_EQ(getText(0, 0, DrumModule::Wave), kick);
    const void* restored = drum->getChunk(curveId, size);
    ASSERT_EQ(size, 16);
    // The curve is compared byte for byte, as it had been removed after the commit and only the
    // stored kit can supply it again.
    EXPECT_EQ(std::memcmp(restored, curve, 16), 0);
    EXPECT_TRUE(r->canRedo());
    r->redo();
    EXPECT_EQ(padValues(*drum), randomized);
}

// The drum deck as it plays: the sequencer's lanes reach the drum module as notes 48 + lane,
// and the pads sound at the step times.
TEST_F(DrumKit, APatternPlaysThePadsAtTheStepTimes)
{
    build("<X7Patch><X7Part Type=\"BPCSequencer\" Name=\"BPC Seq\" Children=\"1\"></X7Part>"
          "<X7Part Type=\"DrumModule\" Name=\"D\"/><X7Part Type=\"DrumTestTap\" Name=\"T\"/></X7Patch>");
    auto* seq = unitNamed<BPCSequencer>(*patch, "BPC Seq");
    ASSERT_TRUE(seq);
    ASSERT_TRUE(setText(0, 0, DrumModule::Wave, click("kick.wav", 400)));
    ASSERT_TRUE(setText(3, 0, DrumModule::Wave, click("hat.wav", 400)));
    // Writes a whole lane at once, every cell off except the listed steps. The chunk number is 79
    // plus the lane, and the payload covers all MaxSteps cells, so steps set earlier are
    // overwritten too.
    auto lane = [&](int l, const std::vector<int>& steps) {
        BPCSequencer::Cell cells[BPCSequencer::MaxSteps];
        for (auto& c : cells)
            c = {0, 100};
        for (int s : steps)
            cells[s] = {1, 120};
        ASSERT_TRUE(seq->setChunk(uint32_t(79 + l), cells, sizeof cells));
    };
    lane(0, {0, 8, 16, 24});
    lane(3, {4, 12});
    uint8_t start[3] = {0x90, 36, 100};
    patch->midiEvent(start);
    // 88200 frames round up to 345 blocks, or 88320 frames. The extra 120 frames are what lets the
    // first onset of the second pass, at 88200, be seen at all.
    render(22050 * 4);
    // At 120 BPM a bar lasts 88200 frames and has 32 steps of 2756.25 frames. Step 4 falls at
    // 11025 and step 12 at 33075, both from lane 3; the other onsets in the bar come from lane 0.
    const std::vector<int> expected = {0, 11025, 22050, 33075, 44100, 66150, 88200};
    EXPECT_EQ(onsets(), expected) << "the second pass starts on the bar line";
    // A hit sounds for the click's length (and its filter's short ring-out): 400 frames each
    // in the first bar.
    int sounding = 0;
    // Stops at the bar line so that the start of the second pass is not counted.
    for (size_t i = 0; i < 88200; ++i)
        sounding += std::fabs(left[i]) > 0.01f;
    EXPECT_GE(sounding, 6 * 400 - 6);
    EXPECT_LE(sounding, 6 * 408);
}

} // namespace

namespace {

// Answers "$RenderedDrumLoops" with a test folder.
class LoopFolder : public X7PathHandler
{
public:
    explicit LoopFolder(std::string folder) : m_folder(std::move(folder)) {}
    // Replaces the leading variable with the folder and keeps the rest of the path. Other paths
    // give null. The text is allocated with new[] and no pointer to it is kept here, so it belongs
    // to the caller.
    char* expandVariable(const char* path) override
    {
        const std::string prefix = "$RenderedDrumLoops";
        if (std::strncmp(path, prefix.c_str(), prefix.size()) != 0)
            return nullptr;
        const std::string full = m_folder + (path + prefix.size());
        char* out = new char[full.size() + 1];
        std::memcpy(out, full.c_str(), full.size() + 1);
        return out;
    }

private:
    std::string m_folder;
};

// Returns no bytes when the file cannot be opened, so the size checks in the tests fail before
// anything is read from the data.
Bytes readFile(const std::string& path)
{
    QFile f(QString::fromStdString(path));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray all = f.readAll();
    return Bytes(all.begin(), all.end());
}

// The deck's render copy: chunk 148 suspends its audio-side processing, chunk 149 renders a
// pattern on the job thread into "<RenderedDrumLoops>/<set>-<pattern>.wav".
TEST_F(DrumKit, LoopRenderWritesThePatternAsAWavLoop)
{
    build("<X7Patch><X7Part Type=\"BPCSequencer\" Name=\"BPC Seq\" Children=\"1\"></X7Part>"
          "<X7Part Type=\"DrumModule\" Name=\"D\"/><X7Part Type=\"DrumTestTap\" Name=\"T\"/></X7Patch>");
    auto* seq = unitNamed<BPCSequencer>(*patch, "BPC Seq");
    ASSERT_TRUE(seq);
    const std::string folder = dir.path().toStdString() + "/loops";
    LoopFolder paths(folder);
    seq->setRenderPathHandler(&paths);
    ASSERT_TRUE(setText(0, 0, DrumModule::Wave, click("kick.wav", 400)));
    BPCSequencer::Cell cells[BPCSequencer::MaxSteps];
    for (auto& c : cells)
        c = {0, 100};
    for (int s : {0, 8, 16, 24})
        cells[s] = {1, 127};
    ASSERT_TRUE(seq->setChunk(79, cells, sizeof cells));
    const uint8_t suspend = 1;
    ASSERT_TRUE(seq->setChunk(148, &suspend, 1));
    const std::string set = "My Set", name = "Kick 1";
    ASSERT_TRUE(seq->setChunk(150, set.c_str(), int(set.size() + 1)));
    ASSERT_TRUE(seq->setChunk(154, name.c_str(), int(name.size() + 1)));

    // Asks for pattern 0 and waits for the job, calling forwardToObserver the whole time as a host
    // would. The deadline of 20 s turns a stuck render into a failed check instead of an endless
    // wait. Returns the path of the file written.
    auto renderOnce = [&]() -> std::string {
        const int32_t pattern = 0;
        EXPECT_TRUE(seq->setChunk(149, &pattern, 4));
        EXPECT_EQ(seq->renderState(), 1);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (seq->renderState() != 0 && std::chrono::steady_clock::now() < deadline) {
            seq->forwardToObserver();
            std::this_thread::yield();
        }
        EXPECT_EQ(seq->renderState(), 0);
        EXPECT_FLOAT_EQ(seq->getParameterValue(BPCSequencer::RenderProgressRow), 1.0f);
        int size = 0;
        const auto* path = static_cast<const char*>(seq->getChunk(152, size));
        return path && size > 0 ? std::string(path) : std::string();
    };

    const std::string first = renderOnce();
    // The space is dropped from the set name but kept in the pattern name.
    EXPECT_EQ(first, folder + "/MySet-Kick 1.wav");
    const Bytes wav = readFile(first);
    ASSERT_GT(wav.size(), 44u);
    EXPECT_EQ(tag(wav, 0), "RIFF");
    EXPECT_EQ(le16(wav, 22), 2) << "stereo";
    EXPECT_EQ(le32(wav, 24), 44100u);
    EXPECT_EQ(le16(wav, 34), 24) << "24-bit";
    ASSERT_EQ(tag(wav, 36), "data");
    const uint32_t bytes = le32(wav, 40);
    // A frame takes 6 bytes, two channels of three bytes each, so one bar of 88200 frames is
    // 529200 bytes of data after the 44-byte header.
    EXPECT_EQ(bytes, 88200u * 6) << "one bar at 120 BPM";
    // The hits read back at the step times: beats 0..3 of the bar.
    std::vector<int> onsets;
    bool sounding = false;
    for (uint32_t f = 0; f < bytes / 6 && 44 + f * 6 + 3 <= wav.size(); ++f) {
        // Looks at the left channel only. The limit of 20000 is about 0.0024 of the 24-bit full
        // scale, well below the plateau of a click.
        const bool now = std::abs(le24(wav, 44 + f * 6)) > 20000;
        if (now && !sounding)
            onsets.push_back(int(f));
        sounding = now;
    }
    EXPECT_EQ(onsets, (std::vector<int>{0, 22050, 44100, 66150}));

    // An existing file is not overwritten. The name gets a number in brackets, counting from 2.
    EXPECT_EQ(renderOnce(), folder + "/MySet-Kick 1(2).wav");
    EXPECT_EQ(renderOnce(), folder + "/MySet-Kick 1(3).wav");

    // Names from outside stay one file name inside the folder.
    const std::string hostile = "../../etc/x";
    ASSERT_TRUE(seq->setChunk(150, hostile.c_str(), int(hostile.size() + 1)));
    const std::string contained = renderOnce();
    // The result must begin with the loop folder. The search for "/.." starts behind the folder's
    // own path, so that only the part built from the set name is judged.
    EXPECT_EQ(contained.rfind(folder + "/", 0), 0u) << contained;
    EXPECT_EQ(contained.find("/..", folder.size()), std::string::npos) << contained;

    // Louder than full scale after the render gain: normalised to its peak.
    drum->setParameterValue(DrumModule::padRow(0, 34), 1.0f);
    drum->setParameterValue(DrumModule::layerRow(0, 0, 13), 1.0f);
    const Bytes loud = readFile(renderOnce());
    ASSERT_GE(loud.size(), 44u + 88200u * 6);
    int32_t top = 0;
    for (size_t at = 44; at + 3 <= 44 + size_t(88200) * 6; at += 3)
        top = std::max(top, std::abs(le24(loud, at)));
    // The largest 24-bit value is 8388607, and one step below it is allowed for rounding. The loop
    // above advances by three bytes, so both channels count towards the peak.
    EXPECT_GE(top, 8388606);
    // Scaled, not clipped: the filter's overshoot at the onset stays the peak, the plateau lies below.
    EXPECT_LT(std::abs(le24(loud, 44 + 200 * 6)), top - 1000) << "plateau";

    // Out-of-range and stepless patterns start nothing.
    for (int32_t bad : {-1, 8, 3}) {
        // The chunk is accepted in each case, so the return value does not show whether a render
        // began; the state staying at 0 does. Valid pattern numbers end at 7, and pattern 3 is in
        // range but has no steps.
        EXPECT_TRUE(seq->setChunk(149, &bad, 4));
        EXPECT_EQ(seq->renderState(), 0) << bad;
    }
}

// The render copy while an audio side keeps stepping its sequencer: a render asked for before the
// copy is suspended is refused; once it is, each render has the hits on the beat, run after run.
// The audio side steps the sequencer unit, as a block begun before the suspension does: the
// patch's own pass is never run on a render copy, and its bookkeeping is not the job's to share.
TEST_F(DrumKit, LoopRenderRunsOnlyOnASuspendedSequencer)
{
    build("<X7Patch><X7Part Type=\"BPCSequencer\" Name=\"BPC Seq\" Children=\"1\"></X7Part>"
          "<X7Part Type=\"DrumModule\" Name=\"D\"/><X7Part Type=\"DrumTestTap\" Name=\"T\"/></X7Patch>");
    auto* seq = unitNamed<BPCSequencer>(*patch, "BPC Seq");
    ASSERT_TRUE(seq);
    const std::string folder = dir.path().toStdString() + "/loops";
    LoopFolder paths(folder);
    seq->setRenderPathHandler(&paths);
    ASSERT_TRUE(setText(0, 0, DrumModule::Wave, click("kick.wav", 400)));
    BPCSequencer::Cell cells[BPCSequencer::MaxSteps];
    for (auto& c : cells)
        c = {0, 100};
    for (int s : {0, 8, 16, 24})
        cells[s] = {1, 127};
    ASSERT_TRUE(seq->setChunk(79, cells, sizeof cells));

    std::atomic<bool> live{true};
    std::thread audio([&] {
        std::vector<float> l(256), r(256);
        float* channels[2] = {l.data(), r.data()};
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (live.load() && std::chrono::steady_clock::now() < deadline) {
            // Set again for each block, since the unit receives a pointer to the flags and may
            // change them.
            int flags = wzDSP::OutputSilent | wzDSP::ClearOutputs;
            seq->process(nullptr, channels, 256, &flags, 0);
        }
    });
    const int32_t pattern = 0;
    EXPECT_TRUE(seq->setChunk(149, &pattern, 4));
    EXPECT_EQ(seq->renderState(), 0) << "refused: the live patch still renders the copy";

    const uint8_t suspend = 1;
    // From here on the audio thread goes on calling process, but the sequencer no longer advances
    // in it. The job can then step the pattern without a second thread moving it.
    ASSERT_TRUE(seq->setChunk(148, &suspend, 1));
    for (int run = 0; run < 3; ++run) {
        SCOPED_TRACE(run);
        EXPECT_TRUE(seq->setChunk(149, &pattern, 4));
        EXPECT_EQ(seq->renderState(), 1);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (seq->renderState() != 0 && std::chrono::steady_clock::now() < deadline) {
            seq->forwardToObserver();
            std::this_thread::yield();
        }
        ASSERT_EQ(seq->renderState(), 0);
        int size = 0;
        const auto* path = static_cast<const char*>(seq->getChunk(152, size));
        ASSERT_TRUE(path && size > 0);
        const Bytes wav = readFile(path);
        // Checked before the loop, which reads a fixed 88200 frames without looking at the size
        // again.
        ASSERT_GE(wav.size(), 44u + 88200u * 6);
        std::vector<int> onsets;
        bool sounding = false;
        for (uint32_t f = 0; f < 88200; ++f) {
            const bool now = std::abs(le24(wav, 44 + f * 6)) > 20000;
            if (now && !sounding)
                onsets.push_back(int(f));
            sounding = now;
        }
        EXPECT_EQ(onsets, (std::vector<int>{0, 22050, 44100, 66150}));
    }
    // The thread uses `live` and the sequencer by reference, so it must have ended before this
    // function returns and the fixture takes the patch down.
    live.store(false);
    audio.join();
}

} // namespace
