/*
 * Checks a drum sequencer from the outside: MIDI keys, parameter values and chunks go in, blocks
 * are rendered at 120 BPM (22050 frames a beat) unless a test reloads, and the notes caught by the
 * recorder are compared by number, velocity and frame. Lanes appear as notes from 48 upward, keys
 * from 60 upward select patterns, and pattern images travel through chunk ids from 33 upward. A
 * test that needs a known pattern builds its bytes with the fixture's image helper and loads them
 * before pressing the key. Where notes are counted in several phases, the recorder is cleared in
 * between.
 */
#include "dsp/tests/SequencerFixture.h"

#include "dsp/units/sequencers/SimpleDrumSequencer.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

using namespace PatchTest;

namespace {

using Seq = SimpleDrumSequencer;

// A drum sequencer above a recorder, keyed through the patch's MIDI input and rendered in
// 256-frame blocks over a simulated transport.
class DrumSequenced : public SequencerPatch
{
protected:
    void SetUp() override { load(120.0); }
    void TearDown() override
    {
        // The double trigger test points the sink at a vector on its own stack, so sink and mask
        // are reset here before another test can write through them.
        x7SetDebugSink(nullptr, nullptr);
        x7SetDebugMask(0);
    }
    void load(double bpm)
    {
        // A test may call this again for another tempo. That builds a new patch, so the sequencer
        // pointer has to be looked up afresh and earlier parameter settings have to be made again.
        stream.info.setTempo(bpm);
        build("SimpleDrumSequencer", "Seq");
        seq = unitNamed<Seq>(*patch, "Seq");
        ASSERT_TRUE(seq && recorder);
    }
    // Note-ons reaching the drum instrument: {note, velocity, frame}.
    std::vector<std::array<int, 3>> noteOns() const
    {
        std::vector<std::array<int, 3>> out;
        // A note-on with velocity 0 means note-off in MIDI, so it is left out. The channel nibble
        // is masked away here, unlike in count().
        for (const Received& r : recorder->received)
            if ((r.bytes[0] & 0xF0) == 0x90 && r.bytes[2] > 0)
                out.push_back({r.bytes[1], r.bytes[2], r.renderedBefore});
        return out;
    }
    int count(uint8_t status, int note) const
    {
        // The whole status byte is compared, so 0x90 matches the first MIDI channel alone, and
        // velocity is not looked at.
        int n = 0;
        for (const Received& r : recorder->received)
            n += r.bytes[0] == status && r.bytes[1] == note;
        return n;
    }
    // One pattern image: every lane empty except `lane`, whose steps come from `levels`
    // ('.' off, digit on at that level).
    static std::vector<uint8_t> image(int lane, const char* levels, int32_t levelsOn = 1)
    {
        // Layout in native byte order: a float length and four zero bytes, then per lane a float
        // step length, an int32 step count and an int32 flag, followed by two halves of eight
        // steps. A half is one mask byte plus eight bytes for each step that is on. An empty lane
        // therefore takes 12 + 2 = 14 bytes.
        std::vector<uint8_t> out(8, 0);
        const float length = 4.0f;
        std::memcpy(out.data(), &length, 4);
        for (int l = 0; l < Seq::NumLanes; ++l) {
            const float stepLength = 0.25f;
            const int32_t steps = 16, on = l == lane ? levelsOn : 0;
            out.insert(out.end(), reinterpret_cast<const uint8_t*>(&stepLength),
                       reinterpret_cast<const uint8_t*>(&stepLength) + 4);
            out.insert(out.end(), reinterpret_cast<const uint8_t*>(&steps),
                       reinterpret_cast<const uint8_t*>(&steps) + 4);
            out.insert(out.end(), reinterpret_cast<const uint8_t*>(&on),
                       reinterpret_cast<const uint8_t*>(&on) + 4);
            for (int half = 0; half < 2; ++half) {
                // Kept as an index because the inserts below can reallocate the vector and would
                // invalidate a pointer to the mask byte.
                const size_t maskAt = out.size();
                out.push_back(0);
                // The lane test sits in the loop condition so that the level string is read for
                // the chosen lane alone. That lets lane -1 go with an empty string, while a real
                // lane needs sixteen characters.
                for (int k = 0; k < 8 && l == lane; ++k) {
                    const char c = levels[half * 8 + k];
                    if (c == '.')
                        continue;
                    // Bit k stands for step k of the half: "1...2..." sets bits 0 and 4, giving
                    // 0x11, and appends two step records.
                    out[maskAt] = uint8_t(out[maskAt] | (1u << k));
                    const int32_t step[2] = {1, c - '0'};
                    out.insert(out.end(), reinterpret_cast<const uint8_t*>(step),
                               reinterpret_cast<const uint8_t*>(step) + 8);
                }
            }
        }
        return out;
    }

    Seq* seq = nullptr;
};

// The context must point to a vector of strings that is still alive whenever the sink is called;
// the line is copied into it.
void capture(const char* line, void* context)
{
    static_cast<std::vector<std::string>*>(context)->push_back(line);
}

} // namespace

TEST_F(DrumSequenced, FactoryPatternPlaysOnTheBeatGrid)
{
    key(0x90, 60, 100); // pattern 1
    // Four beats are 88200 frames. The extra 256 take in the first step of the second pass, which
    // is the fifth kick.
    render(4 * 22050 + 256);
    std::vector<int> kicks, hats;
    for (const auto& n : noteOns()) {
        if (n[0] == 48)
            kicks.push_back(n[2]);
        if (n[0] == 52)
            hats.push_back(n[2]);
    }
    // Kick on every beat, then the loop comes round at beat 4.
    ASSERT_EQ(kicks.size(), 5u);
    for (int i = 0; i < 5; ++i)
        EXPECT_NEAR(kicks[i], i * 22050, 1) << i;
    // The hi-hat on every sixteenth: levels 2,0,1,1 at Dynamics 0.5 give 127, 64, 96, 96.
    ASSERT_GE(hats.size(), 16u);
    // A sixteenth is 5512.5 frames, so odd steps fall between two frames and the tolerance of one
    // covers either rounding.
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(hats[i], i * 5512.5, 1) << i;
    const auto ons = noteOns();
    std::vector<int> hatVelocities;
    for (const auto& n : ons)
        if (n[0] == 52)
            hatVelocities.push_back(n[1]);
    EXPECT_EQ(std::vector<int>(hatVelocities.begin(), hatVelocities.begin() + 4),
              (std::vector<int>{127, 64, 96, 96}));
    EXPECT_TRUE(seq->running());
}

// The first half holds and releases a key without Latch, the second repeats it with Latch on.
// Controller 123, all notes off, must have reached the instrument after the stop.
TEST_F(DrumSequenced, ReleasingThePatternKeyStopsUnlessLatched)
{
    key(0x90, 61, 100);
    render(22050);
    key(0x80, 61, 0);
    render(256);
    EXPECT_FALSE(seq->running());
    const size_t before = noteOns().size();
    // Two more beats would bring new kicks and hats if the sequencer were still stepping.
    render(44100);
    EXPECT_EQ(noteOns().size(), before);
    EXPECT_GE(count(0xB0, 123), 1);

    seq->setParameterValue(3, 1.0f); // Latch
    key(0x90, 61, 100);
    key(0x80, 61, 0);
    render(22050);
    EXPECT_TRUE(seq->running());
}

// Keys 38 and 40 both land on lane 1, so three of the four keys give notes: 49, 49 and 48. Key 52
// belongs to no lane and passes nothing on.
TEST_F(DrumSequenced, DrumKeysMapOntoLanes)
{
    key(0x90, 38, 90);
    key(0x90, 40, 80);
    key(0x90, 52, 80); // no lane
    key(0x90, 36, 70);
    render(256);
    const auto ons = noteOns();
    ASSERT_EQ(ons.size(), 3u);
    EXPECT_EQ(ons[0][0], 49);
    EXPECT_EQ(ons[1][0], 49);
    EXPECT_EQ(ons[2][0], 48);
    // A muted lane does not sound from its key.
    seq->setParameterValue(19, 1.0f);
    key(0x90, 36, 70);
    EXPECT_EQ(noteOns().size(), 3u);
}

TEST_F(DrumSequenced, SoloAndMuteStates)
{
    // Solo on lane 1 silences lane 0 without muting it. Solo and mute are held separately, so
    // clearing the solo leaves lane 1 muted and returns lane 0 to normal.
    seq->setParameterValue(10, 1.0f); // Snare solo
    EXPECT_EQ(seq->laneState(1), Seq::Soloed);
    EXPECT_EQ(seq->laneState(0), Seq::Silenced);
    seq->setParameterValue(20, 1.0f); // Snare mute too
    EXPECT_EQ(seq->laneState(1), Seq::SoloedMuted);
    seq->setParameterValue(10, 0.0f);
    EXPECT_EQ(seq->laneState(1), Seq::Muted);
    EXPECT_EQ(seq->laneState(0), Seq::Normal);
}

TEST_F(DrumSequenced, DoubleTriggersWithinTheWindow)
{
    // 500 BPM: sixteenths 30 ms apart.
    load(500.0);
    seq->setParameterValue(6, 1.0f); // Sync Off: each restart begins at step 0
    std::vector<std::string> lines;
    x7SetDebugSink(&capture, &lines);
    x7SetDebugMask(X7DebugLevel::Sequencer);

    const auto same = image(0, "22..............");
    ASSERT_TRUE(seq->setChunk(33, same.data(), int(same.size())));
    key(0x90, 60, 100);
    // At 500 BPM a sixteenth is 1323 frames, so 2048 frames reach step 1 but not step 2 at 2646.
    // Exactly two triggers of the lane are in play.
    render(2048);
    seq->forwardToObserver();
    EXPECT_EQ(count(0x90, 48), 1);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "[X7] DrumSeq: double trigger detected and blocked [ patt 0, lane 0 ]");

    // Another velocity: a note-off instead of the second note.
    key(0x80, 60, 0);
    // The stop is rendered before the recorder is cleared, so that notes ending the previous phase
    // do not enter the next count.
    render(256);
    recorder->received.clear();
    const auto other = image(0, "21..............");
    ASSERT_TRUE(seq->setChunk(33, other.data(), int(other.size())));
    key(0x90, 60, 100);
    render(2048);
    EXPECT_EQ(count(0x90, 48), 1);
    EXPECT_EQ(count(0x80, 48), 1);

    // 60 ms apart both play.
    key(0x80, 60, 0);
    render(256);
    recorder->received.clear();
    const auto apart = image(0, "2.2.............");
    ASSERT_TRUE(seq->setChunk(33, apart.data(), int(apart.size())));
    key(0x90, 60, 100);
    // Step 2 falls at frame 2646, inside these 4096. The blocking window thus lies between 30 and
    // 60 ms.
    render(4096);
    EXPECT_EQ(count(0x90, 48), 2);
}

TEST_F(DrumSequenced, PatternChunksRoundTripAndRefuseBadImages)
{
    // All masks zero: every step empty; the empty pattern's image is 148 bytes.
    const auto empty = image(-1, "");
    // 8 header bytes and ten lanes of 14 bytes make 148. A step that is absent from the masks
    // comes back as off with level 2, its default.
    ASSERT_EQ(empty.size(), 148u);
    ASSERT_TRUE(seq->setChunk(34, empty.data(), int(empty.size())));
    for (const auto& lane : seq->pattern(1).lanes)
        for (const auto& s : lane.steps)
            EXPECT_TRUE(s.on == 0 && s.level == 2);
    int size = 0;
    const void* out = seq->getChunk(34, size);
    ASSERT_EQ(size, 148);
    EXPECT_EQ(std::memcmp(out, empty.data(), 148), 0);

    // The third step is on at level 0, which must stay distinct from a step that is off. Three
    // step records make the image 148 + 24 = 172 bytes long.
    const auto one = image(3, "1...2...0.......");
    ASSERT_TRUE(seq->setChunk(35, one.data(), int(one.size())));
    out = seq->getChunk(35, size);
    ASSERT_EQ(size, int(one.size()));
    EXPECT_EQ(std::memcmp(out, one.data(), one.size()), 0);

    // A step count beyond the lane's sixteen steps is clamped; a cut image stops at its end
    // and the rest takes empty steps.
    auto big = image(0, "1111111111111111");
    const int32_t huge = 1000;
    // Offset 12 is the step count of lane 0: 8 header bytes, then the lane's 4-byte step length.
    std::memcpy(big.data() + 12, &huge, 4);
    // Lengths 0, 7, 14 and so on up to 273 of 276 bytes cut the image inside headers, masks and
    // step records. The results are not compared; the full image afterwards must still load.
    for (int cut = 0; cut <= int(big.size()); cut += 7)
        seq->setChunk(36, big.data(), cut);
    ASSERT_TRUE(seq->setChunk(36, big.data(), int(big.size())));
    EXPECT_EQ(seq->pattern(3).lanes[0].numSteps, 16);
    EXPECT_FALSE(seq->setChunk(36, big.data(), 3));
    EXPECT_FALSE(seq->setChunk(12345, big.data(), 3));
    EXPECT_EQ(seq->getChunk(12345, size), nullptr);
    EXPECT_EQ(size, 0);
}

TEST_F(DrumSequenced, PlayAndStopMessages)
{
    ASSERT_TRUE(seq->setChunk(x7Tag("play"), nullptr, 0));
    render(22050);
    EXPECT_TRUE(seq->running());
    EXPECT_GT(noteOns().size(), 0u);
    ASSERT_TRUE(seq->setChunk(x7Tag("stop"), nullptr, 0));
    render(256);
    EXPECT_FALSE(seq->running());
    // Lane audition plays that lane once.
    recorder->received.clear();
    const int32_t lane = 2;
    ASSERT_TRUE(seq->setChunk(55, &lane, 4));
    // The id is recognised, so the call returns true, but a payload that is not four bytes starts
    // nothing and the count below stays at one.
    ASSERT_TRUE(seq->setChunk(55, &lane, 3)); // wrong size: ignored
    render(256);
    EXPECT_EQ(count(0x90, 50), 1);
}

// A third of a beat is 7350 frames and twelve of them fill four beats. Although the image has
// sixteen steps on, the last four are not reached before the loop restarts at frame 88200.
TEST_F(DrumSequenced, TripletsPlayTwelveStepsOfAThirdBeat)
{
    seq->setParameterValue(7, 1.0f);
    const auto all = image(0, "2222222222222222");
    ASSERT_TRUE(seq->setChunk(33, all.data(), int(all.size())));
    key(0x90, 60, 100);
    render(4 * 22050 + 256);
    std::vector<int> kicks;
    for (const auto& n : noteOns())
        if (n[0] == 48)
            kicks.push_back(n[2]);
    ASSERT_EQ(kicks.size(), 13u); // twelve, then the next pass begins on beat 4
    for (int i = 0; i < 13; ++i)
        EXPECT_NEAR(kicks[i], i * 7350, 1) << i;
}

TEST_F(DrumSequenced, HeldPatternKeysChainInTheOrderPressed)
{
    // Pattern 0 plays the kick on its first step, pattern 2 the snare, pattern 5 the clap.
    const auto kick = image(0, "2...............");
    const auto snare = image(1, "2...............");
    const auto clap = image(3, "2...............");
    ASSERT_TRUE(seq->setChunk(33, kick.data(), int(kick.size())));
    ASSERT_TRUE(seq->setChunk(35, snare.data(), int(snare.size())));
    ASSERT_TRUE(seq->setChunk(38, clap.data(), int(clap.size())));
    ASSERT_TRUE(seq->chaining());
    key(0x90, 60, 100);
    key(0x90, 65, 100);
    key(0x90, 62, 100);
    EXPECT_EQ(seq->chainOrder(0), 1);
    EXPECT_EQ(seq->chainOrder(5), 2);
    EXPECT_EQ(seq->chainOrder(2), 3);
    // Pattern changes come at beats 0, 4, 8, 12 and 16. Pattern 2 starts with place 3, then places
    // 1, 2, 3 and 1 follow, which gives snare, kick, clap, snare, kick.
    render(int(16.5 * 22050));
    // The last key pressed plays at once, then the chain wraps to its lowest place.
    std::vector<int> notes;
    for (const auto& n : noteOns())
        notes.push_back(n[0]);
    EXPECT_EQ(notes, std::vector<int>({49, 48, 51, 49, 48}));
    int size = 0;
    // Twenty-four int32 values, indexed by pattern, with the same places that chainOrder()
    // returns.
    const auto* chain = static_cast<const int32_t*>(seq->getChunk(68, size));
    ASSERT_EQ(size, 96);
    EXPECT_EQ(chain[5], 2);
    // Released keys leave the chain.
    key(0x80, 65, 0);
    EXPECT_EQ(seq->chainOrder(5), -1);
}

TEST_F(DrumSequenced, TransportAndPositionChunks)
{
    // Starts at -1 so that the check for 0 proves the call wrote the size even though it returned
    // null.
    int size = -1;
    EXPECT_EQ(seq->getChunk(x7Tag("curp"), size), nullptr);
    EXPECT_EQ(size, 0);
    const auto* tran = static_cast<const int32_t*>(seq->getChunk(x7Tag("tran"), size));
    ASSERT_EQ(size, 28);
    EXPECT_EQ(tran[1], 0);
    seq->setParameterValue(31, 0.0f); // no chaining
    key(0x90, 60, 100);
    render(int(5.25 * 22050));
    tran = static_cast<const int32_t*>(seq->getChunk(69, size));
    EXPECT_EQ(tran[1], 1);
    const float position = *static_cast<const float*>(seq->getChunk(x7Tag("curp"), size));
    // The tolerance of 0.02 beats is 441 frames, a little more than one 256-frame block. The
    // "beat" value below is the same position within the four-beat pattern: 5.25 - 4 = 1.25.
    EXPECT_NEAR(position, 5.25, 0.02);
    EXPECT_NEAR(*static_cast<const float*>(seq->getChunk(x7Tag("beat"), size)), 1.25, 0.02);
    EXPECT_EQ(seq->chainOrder(0), -1);
    ASSERT_NE(seq->getChunk(67, size), nullptr);
    EXPECT_EQ(size, 4376);
}
