/*
 * Sets patch parameters and sends MIDI, then compares what the patch derives from them and what
 * its parts receive. Changes arrive by setParameterValue, midiEvent or setChunk; some results can
 * be read at once, while queued messages, a channel change and a mute reach the parts in the next
 * process call. Recorder parts log what they are sent, and raw and notesPlayed turn that log into
 * short lists. Expected numbers are mostly written as the formula behind them, so a change to a
 * curve or a default has to be made here too.
 */
#include "dsp/tests/PatchFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using namespace PatchTest;

namespace {

class PatchParameters : public ::testing::Test
{
protected:
    void SetUp() override
    {
        registerUnits();
        x7SetDebugMask(0);
    }

    // Gives the parameter value for a step counted from 0, whatever index the row's type starts
    // at. Step 3 of MaxPoly stands for 3 voices; octave step 5 and transpose step 14 together give
    // 14 semitones, 12 from the octave and 2 from the transposition.
    static float stepValue(int index, int step)
    {
        const wzParameterType* type = UnitTables::X7Patch.rows[index].type;
        return type->fromIndex(type->indexOffset() + step);
    }
    static bool load(X7Patch& patch, const std::string& text)
    {
        return patch.setChunk(x7Tag("chnk"), text.data(), static_cast<int>(text.size()));
    }
    // An unchecked cast: the part at this index must have been loaded as a TestRecorder.
    static Recorder* recorder(X7Patch& patch, int part)
    {
        return static_cast<Recorder*>(patch.part(part)->unit);
    }
    // What reached a recorder as raw MIDI (status, data 1, data 2).
    static std::vector<std::vector<int>> raw(const Recorder* r)
    {
        std::vector<std::vector<int>> out;
        // The size test leaves out notes that start, which arrive in another form and are listed
        // by notesPlayed. Releases and controllers do come as three bytes.
        for (const Received& m : r->received)
            if (m.size == 3)
                out.push_back({m.bytes[0], m.bytes[1], m.bytes[2]});
        return out;
    }
    static std::vector<int> notesPlayed(const Recorder* r)
    {
        std::vector<int> out;
        // Kind 16 is a note that starts, with its pitch in byte 1. Releases are not listed, and a
        // note played twice appears twice.
        for (const Received& m : r->received)
            if (m.bytes[0] == 16)
                out.push_back(m.bytes[1]);
        return out;
    }
};

} // namespace

TEST_F(PatchParameters, DerivedStateFollowsEachSetting)
{
    struct Case
    {
        const char* what;
        // Applied in the order written, which matters for the key range: with KeyHigh at 0.4
        // first, a KeyLow of 0.9 is held at 0.4, and with KeyLow at 0.3 first, a KeyHigh of 0.1 is
        // raised to 0.3.
        std::vector<std::pair<int, float>> settings;
        // A plain function pointer, so the lambdas in the table must not capture anything.
        float (*read)(const X7Patch&);
        // Worked example: a muted patch normally has gain 0, but as an aux effect patch it keeps 8
        // * (0.4 * 0.7072)^2, about 0.64. In the depth cases the destination kind is added ten
        // times over, so 20.69 is kind 2 with a depth of 0.69.
        float expected;
    } cases[] = {
        {"default level and trim",
         {},
         [](const X7Patch& p) { return p.settings().levelGain; },
         8.0f * 0.3536f * 0.3536f},
        {"mute", {{X7Patch::Mute, 1.0f}}, [](const X7Patch& p) { return p.settings().levelGain; }, 0.0f},
        {"muted aux patch",
         {{X7Patch::LevelTrim, 0.4f},
          {X7Patch::AuxEffectPatch, stepValue(X7Patch::AuxEffectPatch, 1)},
          {X7Patch::Mute, 1.0f}},
         [](const X7Patch& p) { return p.settings().levelGain; },
         8.0f * (0.4f * 0.7072f) * (0.4f * 0.7072f)},
        {"muted part sends",
         {{X7Patch::PartSends, 1.0f}, {X7Patch::Mute, 1.0f}},
         [](const X7Patch& p) { return p.settings().partSendsGain; },
         0.0f},
        {"master volume",
         {{X7Patch::MasterVolume, 0.25f}},
         [](const X7Patch& p) { return p.settings().masterGain; },
         0.25f},
        {"glide 0.5",
         {{X7Patch::GlideTime, 0.5f}},
         [](const X7Patch& p) { return p.settings().glideTime; },
         1.0f},
        {"glide 0",
         {{X7Patch::GlideTime, 0.0f}},
         [](const X7Patch& p) { return p.settings().glideTime; },
         0.0f},
        {"glide 0.02",
         {{X7Patch::GlideTime, 0.02f}},
         [](const X7Patch& p) { return p.settings().glideTime; },
         std::exp(6.1f * (0.02f - 0.5f)) * 0.5f},
        {"key low above key high",
         {{X7Patch::KeyHigh, 0.4f}, {X7Patch::KeyLow, 0.9f}},
         [](const X7Patch& p) { return p.getParameterValue(X7Patch::KeyLow); },
         0.4f},
        {"key high below key low",
         {{X7Patch::KeyLow, 0.3f}, {X7Patch::KeyHigh, 0.1f}},
         [](const X7Patch& p) { return p.getParameterValue(X7Patch::KeyHigh); },
         0.3f},
        {"fine tune", {{X7Patch::FineTune, 0.75f}}, [](const X7Patch& p) { return p.pitchOffset(); }, 0.5f},
        {"octave up and two semitones",
         {{X7Patch::Octave, stepValue(X7Patch::Octave, 5)},
          {X7Patch::Transpose, stepValue(X7Patch::Transpose, 14)}},
         [](const X7Patch& p) { return float(p.transposition()); },
         14.0f},
        {"key window fade in",
         {{X7Patch::KeyLow, stepValue(X7Patch::KeyLow, 60)},
          {X7Patch::KeyLowFade, stepValue(X7Patch::KeyLowFade, 3)}},
         [](const X7Patch& p) {
             // Packs three gains into one number. A fade of three steps rises by a quarter per
             // key: key 60 gets 1/4, key 63 gets 4/4 and key 59, below the window, gets 0, so the
             // sum is 0.25 + 0 + 100.
             return p.zoneGain(60, 100) + 10.0f * p.zoneGain(59, 100) + 100.0f * p.zoneGain(63, 100);
         },
         0.25f + 100.0f},
        {"mod 1 source below half",
         {{X7Patch::Mod1Source, 0.2f}},
         [](const X7Patch& p) {
             // The two sources and the mix share one number as well: 110.7 reads as source 1,
             // source 10 and mix 0.7. This works as long as the second source stays below 100.
             return float(p.settings().mod1Sources[0] * 100 + p.settings().mod1Sources[1]) +
                    p.settings().mod1Mix;
         },
         110.7f},
        {"mod 2 source above half",
         {{X7Patch::Mod2Source, 0.8f}},
         [](const X7Patch& p) {
             // Same packing as for the first modulator: 802.7 is source 8, source 2 and mix 0.7.
             return float(p.settings().mod2Sources[0] * 100 + p.settings().mod2Sources[1]) +
                    p.settings().mod2Mix;
         },
         802.7f},
        {"mod 1 dest kind 2 depth",
         {{X7Patch::Mod1Dest, stepValue(X7Patch::Mod1Dest, 1)}, {X7Patch::Mod1Depth, 1.0f}},
         [](const X7Patch& p) { return p.settings().mod1Depth + 10.0f * p.settings().mod1DestKind; },
         20.0f + 0.5f * 2.7725887f * 0.5f},
        {"mod 1 dest kind 3 depth",
         {{X7Patch::Mod1Dest, stepValue(X7Patch::Mod1Dest, 2)}, {X7Patch::Mod1Depth, 0.25f}},
         [](const X7Patch& p) { return p.settings().mod1Depth + 10.0f * p.settings().mod1DestKind; },
         30.0f + 3.80045f * (-0.5f - 0.0625f)},
        {"mod 2 plain depth",
         {{X7Patch::Mod2Dest, 0.0f}, {X7Patch::Mod2Depth, 0.75f}},
         [](const X7Patch& p) { return p.settings().mod2Depth; },
         0.5f},
        {"max poly step",
         {{X7Patch::MaxPoly, stepValue(X7Patch::MaxPoly, 3)}},
         [](const X7Patch& p) { return float(p.maxPoly()); },
         3.0f},
    };
    for (const Case& c : cases) {
        // A new patch for each case, so that settings do not add up from one row to the next. No
        // block is rendered: the derived state has to follow from setParameterValue alone.
        X7Patch patch;
        for (const auto& s : c.settings)
            patch.setParameterValue(s.first, s.second);
        EXPECT_NEAR(c.read(patch), c.expected, 2e-3f) << c.what;
    }
    // The default level and trim make about unity gain.
    X7Patch patch;
    EXPECT_NEAR(patch.settings().levelGain, 1.0002f, 1e-3f);
}

TEST_F(PatchParameters, RelativeLinksOffsetPatchParametersOnce)
{
    Stream stream(48000.0f, 64);
    X7Patch patch(nullptr, &stream.info);
    ASSERT_TRUE(load(patch, "<X7Patch><Level>0.5</Level>"
                            "<X7Assign Source=\"CC20\" Dest=\"Level\" Mode=\"Relative\" SourceValue=\"0.6\"/>"
                            "</X7Patch>"));
    // A source at 0.6 is an offset of 2 * 0.6 - 1 = 0.2, which on the base of 0.5 makes 0.7.
    EXPECT_FLOAT_EQ(patch.getParameterValue(X7Patch::Level), 0.7f);
    // Preparing the patch again keeps the base value: the offset is added once.
    patch.setStreamInfo(&stream.info);
    patch.setStreamInfo(&stream.info);
    EXPECT_FLOAT_EQ(patch.getParameterValue(X7Patch::Level), 0.7f);
    const uint8_t cc[3] = {0xB0, 20, 0};
    patch.midiEvent(cc); // offset -1: down to the floor
    EXPECT_FLOAT_EQ(patch.getParameterValue(X7Patch::Level), 0.0f);
    patch.setParameterValue(X7Patch::Level, 0.9f);
    // The new base is taken, but the controller still stands at 0 and subtracts 1, so the value
    // that counts is held at the floor of 0.
    EXPECT_FLOAT_EQ(patch.getParameterValue(X7Patch::Level), 0.0f) << "0.9 - 1";
    // The record keeps the base apart from the offset; storing the sum here instead would add the
    // offset again at every preparation.
    EXPECT_FLOAT_EQ(patch.ownRecord().values[X7Patch::Level].value, 0.9f);
}

TEST_F(PatchParameters, KeyswitchChangeReleasesItsCurrentLinks)
{
    X7Patch patch;
    ASSERT_TRUE(load(patch, "<X7Patch><X7Part Type=\"TestRecorder\" Name=\"R\">"
                            "<X7Assign Source=\"Keyswitch1\" Dest=\"Amount\" Mode=\"Current\" Min=\"0.1\"/>"
                            "<X7Assign Source=\"Keyswitch1\" Dest=\"Mute\" Mode=\"Current\" Min=\"-1\"/>"
                            "</X7Part></X7Patch>"));
    patch.setParameterValue(X7Patch::CurrentKeyswitch,
                            stepValue(X7Patch::CurrentKeyswitch, 1)); // keyswitch 1
    // The parameter's step 1 is the first keyswitch, while the setting counts from 0.
    ASSERT_EQ(patch.settings().currentKeyswitch, 0);
    // Drives the keyswitch's source to its upper end by hand, which raises Amount to 1 and mutes
    // the part through the two links.
    patch.applySource(patch.sources(X7Patch::KeyswitchSource, 0), 1.0f);
    EXPECT_FLOAT_EQ(patch.part(0)->unit->getParameterValue(0), 1.0f);
    EXPECT_TRUE(patch.part(0)->muted);
    int size = 0;
    const auto* states = static_cast<const int32_t*>(patch.getChunk(X7Patch::KeyswitchStateChunk, size));
    EXPECT_EQ(states[0], 3);
    EXPECT_EQ(states[1], 0);

    // Choosing the second keyswitch drops the first one's source to 0. Its links fall to their
    // minimum: Amount goes to 0.1, while the mute link's -1 means hands off.
    patch.setParameterValue(X7Patch::CurrentKeyswitch, stepValue(X7Patch::CurrentKeyswitch, 2));
    EXPECT_FLOAT_EQ(patch.part(0)->unit->getParameterValue(0), 0.1f);
    EXPECT_TRUE(patch.part(0)->muted) << "a min of -1 leaves the target";
    EXPECT_FLOAT_EQ(patch.sources(X7Patch::KeyswitchSource, 0)->value, 0.0f);

    // Keyswitch notes select a keyswitch that has links or a name; other notes do not.
    const int start =
        static_cast<int>(std::lround(UnitTables::X7Patch.rows[X7Patch::KeyswitchStartNote].type->toIndex(
            patch.getParameterValue(X7Patch::KeyswitchStartNote))));
    // Five keys up lies a keyswitch with neither links nor a name, so the note is not taken and
    // the selection stays.
    EXPECT_EQ(patch.keyswitchNote(start + 5, 100), 0);
    EXPECT_EQ(patch.keyswitchNote(start, 64), 1);
    EXPECT_EQ(patch.settings().currentKeyswitch, 0);
    EXPECT_FLOAT_EQ(patch.part(0)->unit->getParameterValue(0), 1.0f) << "its Current link holds again";
}

TEST_F(PatchParameters, PlayedKeysSelectKeyswitchesAndLearnModeTakesThem)
{
    Stream stream(48000.0f, 64);
    X7Patch patch(nullptr, &stream.info);
    ASSERT_TRUE(load(patch, "<X7Patch><X7Part Type=\"TestRecorder\" Name=\"R\">"
                            "<X7Assign Source=\"Keyswitch1\" Dest=\"Amount\" Mode=\"Current\" Min=\"0.1\"/>"
                            "</X7Part><X7Assign Source=\"Keyswitch2\" Name=\"Legato\"/></X7Patch>"));
    patch.setStreamInfo(&stream.info);
    Recorder* r = recorder(patch, 0);
    // The start note is stored as a parameter value; toIndex turns it into a note number, rounded
    // because the conversion is done in floating point.
    const int start =
        static_cast<int>(std::lround(UnitTables::X7Patch.rows[X7Patch::KeyswitchStartNote].type->toIndex(
            patch.getParameterValue(X7Patch::KeyswitchStartNote))));
    // The bytes are gathered in an array that lives for this call alone; midiEvent is done with
    // them when it returns.
    auto play = [&](int status, int note, int velocity) {
        const uint8_t m[3] = {uint8_t(status), uint8_t(note), uint8_t(velocity)};
        return patch.midiEvent(m);
    };

    // With keyswitch MIDI on (the default) a played key selects its keyswitch, and still plays.
    play(0x90, start + 1, 100);
    EXPECT_EQ(patch.settings().currentKeyswitch, 1) << "the named keyswitch";
    play(0x90, start, 100);
    EXPECT_EQ(patch.settings().currentKeyswitch, 0);
    EXPECT_FLOAT_EQ(r->getParameterValue(0), 1.0f) << "its Current link holds";
    EXPECT_EQ(notesPlayed(r), (std::vector<int>{start + 1, start}));
    play(0x80, start, 0);
    EXPECT_EQ(patch.settings().currentKeyswitch, 0) << "a release selects nothing";

    patch.setParameterValue(X7Patch::KeyswitchMidiEnable, 0.0f);
    // This key is pressed a second time without a release in between, which matters for the held
    // notes at the end.
    play(0x90, start + 1, 100);
    EXPECT_EQ(patch.settings().currentKeyswitch, 0) << "switched off, played keys only play";

    // Learn mode: a keyswitch key takes the pending link instead of sounding, and its release
    // goes with it. A key outside the range, or one after the link was taken, plays.
    r->received.clear();
    patch.setLearnMode(true);
    auto* link = new X7Assignment;
    link->target = const_cast<X7PartRecord*>(patch.part(0));
    link->targetIndex = 0;
    link->mode = X7Assignment::Current;
    patch.setPendingLearn(link);
    // Forty keys above the start is outside the keyswitch range: the note sounds and the pending
    // link keeps waiting.
    play(0x90, start + 40, 90);
    EXPECT_EQ(notesPlayed(r), std::vector<int>{start + 40});
    play(0x90, start + 3, 90);
    play(0x80, start + 3, 0);
    // The very object handed over now sits in the source list, so the patch keeps the link and
    // does not copy it. Sources count from 0 and the learnt keyswitch from 1, hence 3 here and 4
    // below.
    EXPECT_EQ(patch.sources(X7Patch::KeyswitchSource, 3), link);
    EXPECT_EQ(patch.lastLearnedKeyswitch(), 4);
    EXPECT_EQ(notesPlayed(r), std::vector<int>{start + 40});
    EXPECT_TRUE(raw(r).empty()) << "the learned key's release is taken too";
    EXPECT_FALSE(patch.heldNotes().holds(start + 3));
    play(0x90, start + 3, 90);
    EXPECT_EQ(notesPlayed(r), (std::vector<int>{start + 40, start + 3}));

    // The held keys as a host reads them: change count, count, then the notes in order pressed.
    play(0x80, start + 40, 0);
    int size = 0;
    const auto* held = static_cast<const uint8_t*>(patch.getChunk(X7Patch::HeldNotesChunk, size));
    // Three 32-bit words take 12 bytes, and the other 128 leave one byte for each possible note.
    ASSERT_EQ(size, 140);
    int32_t words[3];
    std::memcpy(words, held, sizeof words);
    EXPECT_EQ(words[1], patch.heldNotes().changeCount);
    // start and start + 40 have been released. start + 1 was pressed twice but is listed once, in
    // the place of its first press.
    ASSERT_EQ(words[2], 2);
    EXPECT_EQ(held[12], start + 1) << "still down from the first keys";
    EXPECT_EQ(held[13], start + 3);
}

TEST_F(PatchParameters, QueuedMidiReachesPartsOrTheInputAtTheNextBlock)
{
    Stream stream(48000.0f, 64);
    X7Patch patch(nullptr, &stream.info);
    ASSERT_TRUE(load(patch, "<X7Patch><X7Part Type=\"TestRecorder\" Name=\"a\"/>"
                            "<X7Part Type=\"TestRecorder\" Name=\"b\"/>"
                            "<X7Part Type=\"TestRecorder\" Name=\"c\"/></X7Patch>"));
    patch.setStreamInfo(&stream.info);
    float left[64] = {}, right[64] = {};
    float* channels[2] = {left, right};
    auto block = [&] { patch.process(nullptr, channels, 64, nullptr, 0); };
    block();

    // The first byte decides the route: 2 is a part index and goes to the third part alone, while
    // 0x90 is a status and enters at the patch input, from where it reaches all three.
    const uint8_t toPart[3] = {2, 60, 100};
    const uint8_t toInput[3] = {0x90, 62, 90};
    const uint8_t offPart[3] = {2, 60, 0};
    EXPECT_TRUE(patch.setChunk(X7Patch::QueueMidiChunk, toPart, 3));
    EXPECT_TRUE(patch.setChunk(X7Patch::QueueMidiChunk, toInput, 3));
    EXPECT_TRUE(recorder(patch, 2)->received.empty()) << "nothing before the block";
    block();
    EXPECT_EQ(notesPlayed(recorder(patch, 0)), std::vector<int>{62});
    EXPECT_EQ(notesPlayed(recorder(patch, 1)), std::vector<int>{62});
    // The third part gets both notes in the order they were queued.
    EXPECT_EQ(notesPlayed(recorder(patch, 2)), (std::vector<int>{60, 62}));
    // The patch tracks a note as held even when it was sent to one part only, so that it can be
    // released later.
    EXPECT_TRUE(patch.heldNotes().holds(60));
    patch.setChunk(X7Patch::QueueMidiChunk, offPart, 3);
    block();
    EXPECT_FALSE(patch.heldNotes().holds(60));
    // A velocity of 0 is a release. It arrives as a three-byte note on with velocity 0, not as
    // kind 16, so raw finds it and notesPlayed does not.
    EXPECT_EQ(raw(recorder(patch, 2)), (std::vector<std::vector<int>>{{0x90, 60, 0}}));

    // A channel change releases what is held, on the new channel, then lifts the sustain.
    for (auto* r : {recorder(patch, 0), recorder(patch, 1), recorder(patch, 2)})
        r->received.clear();
    patch.setParameterValue(X7Patch::MidiChannel, stepValue(X7Patch::MidiChannel, 3));
    block();
    // Only 62 is still down, as 60 was released above. It gets a note off with velocity 64,
    // followed by controller 0x40, the sustain pedal, at 0.
    EXPECT_EQ(raw(recorder(patch, 0)), (std::vector<std::vector<int>>{{0x80, 62, 64}, {0xB0, 0x40, 0}}));
    EXPECT_EQ(patch.heldNotes().count, 0);
    // Back to all channels: nothing to release.
    const uint8_t held[3] = {0x92, 64, 90};
    patch.midiEvent(held);
    recorder(patch, 0)->received.clear();
    patch.setParameterValue(X7Patch::MidiChannel, 0.0f);
    block();
    // Opening up to all channels still covers the channel of the held note, so 64 stays down and
    // the parts hear nothing.
    EXPECT_TRUE(raw(recorder(patch, 0)).empty());
    EXPECT_TRUE(patch.heldNotes().holds(64));

    // Muting sends the parts "all sound off" through the queue.
    patch.setParameterValue(X7Patch::Mute, 1.0f);
    block();
    EXPECT_EQ(raw(recorder(patch, 0)), (std::vector<std::vector<int>>{{0xB0, 0x78, 0}}));
}

TEST_F(PatchParameters, ZonesWeightNotesAndSettingsReachTheParts)
{
    X7Patch patch;
    patch.setParameterValue(X7Patch::KeyLow, 0.0f);
    EXPECT_FLOAT_EQ(patch.zoneGain(60, 100), 1.0f);
    EXPECT_FLOAT_EQ(keyZoneWeight(66, 60, 72, 1.0f, 1.0f), 1.0f);
    EXPECT_FLOAT_EQ(keyZoneWeight(59, 60, 72, 1.0f, 1.0f), 0.0f);
    EXPECT_FLOAT_EQ(keyZoneWeight(73, 60, 72, 1.0f, 1.0f), 0.0f);
    // Key 61 is the second key from the low edge and the fade adds 0.25 per key: 2 * 0.25 = 0.5.
    // At the high edge the first key already counts as one step, so key 72 with 0.5 gives 0.5.
    EXPECT_FLOAT_EQ(keyZoneWeight(61, 60, 72, 0.25f, 1.0f), 0.5f);
    EXPECT_FLOAT_EQ(keyZoneWeight(72, 60, 72, 1.0f, 0.5f), 0.5f);

    // Fan-out messages need parts to take them.
    EXPECT_FALSE(patch.setChunk(x7Tag("X7sd"), nullptr, 0));

    // getChunk 137 answers once per raised flag.
    int size = 0;
    EXPECT_EQ(patch.getChunk(X7Patch::StateChangedChunk, size), nullptr);
    // Raises the flag by hand, past the const access. Reading the chunk lowers it again, so the
    // next read finds nothing.
    const_cast<X7PatchSettings&>(patch.settings()).stateChanged = 1;
    EXPECT_NE(patch.getChunk(X7Patch::StateChangedChunk, size), nullptr);
    EXPECT_EQ(size, 4);
    EXPECT_EQ(patch.getChunk(X7Patch::StateChangedChunk, size), nullptr);
}

TEST_F(PatchParameters, ModulatorShapes)
{
    ModulatorParams m;
    // Eight header bytes, then eight bytes per point. Byte 2 is the mode and byte 3 the number of
    // points, here 40, which is more than a shape can hold.
    uint8_t record[8 + 8 * 40] = {1, 1, 0x10, 40, 1, 2, 3, 4};
    for (int i = 0; i < 40; ++i) {
        float point[2] = {i / 40.0f, -0.5f};
        uint8_t bytes[8];
        std::memcpy(bytes, point, 8);
        // Each of the two floats is turned round on its own; reversing all eight bytes at once
        // would also swap x and y.
        x7ReverseBytes(bytes, 4); // stored big-endian
        x7ReverseBytes(bytes + 4, 4);
        std::memcpy(record + 8 + 8 * i, bytes, 8);
    }
    m.setShape(record, sizeof record);
    EXPECT_EQ(m.header.points, ModulatorParams::MaxPoints);
    EXPECT_EQ(m.header.mode, 0x10);
    EXPECT_FLOAT_EQ(m.points[32].x, 32 / 40.0f);
    EXPECT_FLOAT_EQ(m.points[1].y, -0.5f);
    int size = 0;
    m.shape(size);
    // The limit is 33 points, so index 32 is the last one kept and the shape written back is 8 + 8
    // * 33 = 272 bytes.
    EXPECT_EQ(size, 8 + 8 * 33);

    // A record that claims more points than it holds reads only those it holds.
    uint8_t shortRecord[24] = {1, 0, 0, 10};
    m.setShape(shortRecord, sizeof shortRecord);
    EXPECT_EQ(m.header.points, 2);
    EXPECT_FLOAT_EQ(m.points[2].x, 1.0f) << "points dropped by a shorter shape end at 1";

    for (int bad : {0, 1}) {
        // Two records that are refused: the first has 2 in its leading byte, the second is one
        // byte short of the two points it claims. Either way the shape becomes the default one
        // with four points and mode 0x21, whatever was set before.
        uint8_t tooShort[24] = {uint8_t(bad ? 1 : 2), 0, 0, 2};
        m.setShape(tooShort, bad ? 23 : 24);
        EXPECT_EQ(m.header.points, 4);
        EXPECT_EQ(m.header.mode, 0x21);
        EXPECT_FLOAT_EQ(m.points[1].y, 1.0f);
        EXPECT_FLOAT_EQ(m.points[2].y, -1.0f);
    }
    m.setParameter(3, 9.0f / 15.0f); // "4": one cycle per beat
    EXPECT_DOUBLE_EQ(m.syncMultiplier, 1.0);
    m.setParameter(3, 3.0f / 15.0f);
    m.advance(64, 0.0);
    EXPECT_DOUBLE_EQ(m.syncPhase, 0.0);

    // The patch keeps its modulator shapes as data parameters.
    X7Patch patch;
    uint8_t two[24] = {1, 0, 0, 2};
    EXPECT_TRUE(patch.setChunk(102, two, sizeof two));
    EXPECT_NE(patch.getChunk(102, size), nullptr);
    EXPECT_EQ(size, 24);
    patch.getChunk(104, size);
    // This shape was never set, so it still has the default four points: 8 + 8 * 4 = 40 bytes.
    EXPECT_EQ(size, 40);
}

TEST_F(PatchParameters, PartTableRowsScaleEachPartFromItsOwnBase)
{
    const std::string document =
        "<X7Patch><X7Part Type=\"TestWide\" Name=\"a\"><P47>0.4</P47><P100>0.2</P100></X7Part>"
        "<X7Part Type=\"TestRecorder\" Name=\"r\"/>"
        "<X7Part Type=\"TestWide\" Name=\"b\"/></X7Patch>";
    Stream stream(48000.0f, 64);
    float left[64] = {}, right[64] = {};
    float* channels[2] = {left, right};
    auto param = [](X7Patch& p, int part, int id) { return p.part(part)->unit->getParameterValue(id); };

    // The instance's patches are made without the table: chunk and rows do nothing.
    X7Patch plain(nullptr, &stream.info);
    ASSERT_TRUE(load(plain, document));
    const uint32_t someTable[2] = {1, 1};
    EXPECT_TRUE(plain.setChunk(X7Patch::PartTableChunk, someTable, 8));
    // Starts at -1 so that the 0 expected below must have been written by getChunk.
    int size = -1;
    EXPECT_EQ(plain.getChunk(X7Patch::PartTableChunk, size), nullptr);
    EXPECT_EQ(size, 0);
    plain.setParameterValue(X7Patch::SFCutoff, 1.0f);
    EXPECT_FLOAT_EQ(param(plain, 0, 47), 0.4f);

    X7Patch patch(nullptr, &stream.info);
    // Has to come before the load, because the table is filled from the parts while the document
    // is read.
    patch.enablePartParameterTable();
    ASSERT_TRUE(load(patch, document));
    patch.setStreamInfo(&stream.info);
    patch.process(nullptr, channels, 64, nullptr, 0);
    const auto* words = static_cast<const uint32_t*>(patch.getChunk(X7Patch::PartTableChunk, size));
    ASSERT_NE(words, nullptr);
    // Two header words, then 15 floats for each of the three parts: 47 words, or 188 bytes.
    ASSERT_EQ(size, (2 + 3 * 15) * 4) << "built from the parts at load";
    EXPECT_EQ(words[0], 1u);
    EXPECT_EQ(words[1], 3u);
    float base;
    // The words hold float bits and are copied out instead of converted. Index 2 + 1 is the second
    // row of part a; 2 + 15 is the first row of the next part.
    std::memcpy(&base, &words[2 + 1], 4);
    EXPECT_FLOAT_EQ(base, 0.4f) << "part a's P47";
    std::memcpy(&base, &words[2 + 15], 4);
    EXPECT_FLOAT_EQ(base, -1.0f) << "the recorder has no such row";

    struct Case
    {
        int row;
        float x;
        int id;
        // Expected values for the two wide parts, whose bases for P47 are 0.4 from the document
        // and 0.5 by default. Above the middle a row moves the base towards 1: at 0.75 part a gets
        // 0.4 + 0.6 * 0.5 = 0.7. Below it the base is scaled down: at 0.25 it gets 2 * 0.4 * 0.25
        // = 0.2.
        float a, b;
    } cases[] = {
        {X7Patch::SFCutoff, 0.75f, 47, 0.4f + 0.6f * 0.5f, 0.5f + 0.5f * 0.5f},
        {X7Patch::SFCutoff, 0.25f, 47, 2.0f * 0.4f * 0.25f, 2.0f * 0.5f * 0.25f},
        {X7Patch::SFAmpVel, 0.0f, 100, 0.0f, 0.0f},
        {X7Patch::SFAmpVel, 1.0f, 100, 1.0f, 1.0f},
        {X7Patch::SFFiltMode, 0.3f, 46, 0.3f, 0.3f},
        {X7Patch::SFFiltMode, 1.0f, 46, 0.3f, 0.3f}, // above 0.99 leaves every part
    };
    // One patch runs through all the rows, and the order counts: the second cutoff case shows that
    // 0.2 comes from the base 0.4 and not from the 0.7 just set, and the last case expects the 0.3
    // left by the one before.
    for (const Case& c : cases) {
        patch.setParameterValue(c.row, c.x);
        EXPECT_FLOAT_EQ(param(patch, 0, c.id), c.a) << c.row << " at " << c.x;
        EXPECT_FLOAT_EQ(param(patch, 2, c.id), c.b) << c.row << " at " << c.x;
    }
    EXPECT_FLOAT_EQ(param(patch, 1, 0), 0.25f) << "the recorder is untouched";

    // A table from a host of the other byte order is turned round; a negative base leaves its
    // part, and a count beyond the stored entries reads no further.
    uint32_t table[2 + 2 * 15];
    const float bases[2] = {-1.0f, 0.8f};
    table[0] = 1;
    // Claims nine entries although two are stored.
    table[1] = 9;
    for (int e = 0; e < 2; ++e)
        for (int c = 0; c < 15; ++c)
            std::memcpy(&table[2 + e * 15 + c], &bases[e], 4);
    // Every word is turned, the header and the floats alike, as a host of the other byte order
    // would have written them.
    for (uint32_t& w : table)
        w = __builtin_bswap32(w);
    EXPECT_TRUE(patch.setChunk(X7Patch::PartTableChunk, table, sizeof table));
    words = static_cast<const uint32_t*>(patch.getChunk(X7Patch::PartTableChunk, size));
    // The size follows from what was really stored, 2 + 2 * 15 words or 128 bytes, while the count
    // in the header stays 9.
    ASSERT_EQ(size, int(sizeof table));
    EXPECT_EQ(words[0], 1u);
    EXPECT_EQ(words[1], 9u);
    // A base of 0.8 would give 2 * 0.8 * 0.25 = 0.4, so the 0.5 expected of both wide parts shows
    // that neither was written.
    patch.setParameterValue(X7Patch::SFReso, 0.25f);
    EXPECT_FLOAT_EQ(param(patch, 0, 48), 0.5f) << "negative base";
    EXPECT_FLOAT_EQ(param(patch, 2, 48), 0.5f) << "no entry stored for part 2";
}
