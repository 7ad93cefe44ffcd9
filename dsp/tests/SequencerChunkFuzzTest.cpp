/*
 * Feeds random chunks to several sequencer types, each inside a small patch, and checks that what
 * they store stays within bounds. Each round picks an id and a payload, sets the chunk and asks
 * for the same id back. At intervals a random note is played, a few blocks are rendered and the
 * records are checked, so damage that shows only during playback is caught too. State builds up
 * over the whole run, because the unit is never reset between rounds.
 */
#include "dsp/tests/PatchFixtures.h"

#include "dsp/units/sequencers/LoopAutomator.h"
#include "dsp/units/sequencers/MonoPianoRoll.h"
#include "dsp/units/sequencers/MonoStepSequencer.h"
#include "dsp/units/sequencers/PolyStepSequencer.h"
#include "dsp/units/sequencers/SimpleDrumSequencer.h"
#include "dsp/units/sequencers/SliceSequencer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

using namespace PatchTest;

namespace {

// Chunks of every id the sequencers know (and some they do not) with payloads of random
// size and bytes, MIDI in between, and blocks rendered: nothing may crash, hang or leave the
// units' own records out of range.
class SequencerChunkFuzz : public ::testing::TestWithParam<const char*>
{
protected:
    // The type under test comes from the test parameter and is written into the patch document.
    // The unit is looked up last, after the pending parts are committed, and must be found as an
    // X7MidiPartArp, the type through which the test sends its chunks.
    void SetUp() override
    {
        registerUnits();
        stream.info.setTempo(128.0);
        patch = std::make_unique<X7Patch>(nullptr, &stream.info);
        const std::string document =
            std::string("<X7Patch><X7Part Type=\"") + GetParam() +
            "\" Name=\"U\" Children=\"1\"/><X7Part Type=\"TestRecorder\" Name=\"R\"/></X7Patch>";
        ASSERT_TRUE(patch->setChunk(x7Tag("chnk"), document.data(), int(document.size())));
        patch->setStreamInfo(&stream.info);
        patch->commitPendingParts();
        unit = unitNamed<X7MidiPartArp>(*patch, "U");
        ASSERT_TRUE(unit);
    }
    // Advances the transport by the same 128 frames that each block renders, so the sequencers see
    // time pass. The audio is thrown away.
    void render(int blocks)
    {
        float left[128] = {}, right[128] = {};
        float* channels[2] = {left, right};
        for (int b = 0; b < blocks; ++b) {
            patch->process(nullptr, channels, 128, nullptr, 0);
            stream.info.advance(128);
        }
    }
    // Chooses the checks by the unit's dynamic type. A failing ASSERT leaves only this function:
    // the failure is recorded and the calling test goes on.
    void checkRecords() const
    {
        if (auto* mono = dynamic_cast<MonoStepSequencer*>(unit)) {
            for (int p = 0; p < MonoStepSequencer::NumPatterns; ++p)
                for (const auto& lane : mono->pattern(p).lanes) {
                    // Together these three checks demand a loop of at least one step that ends
                    // within the lane.
                    ASSERT_GE(lane.loopStart, 0);
                    ASSERT_LT(lane.loopStart, lane.loopEnd);
                    ASSERT_LE(lane.loopEnd, MonoStepSequencer::NumSteps);
                    ASSERT_GE(lane.rate, 0);
                    ASSERT_LE(lane.rate, 5);
                }
            for (int n = 0; n < MonoStepSequencer::NumLanes; ++n)
                ASSERT_TRUE(mono->stepIndex(n) >= 0 && mono->stepIndex(n) < MonoStepSequencer::NumSteps);
        } else if (auto* automator = dynamic_cast<LoopAutomator*>(unit)) {
            for (const auto& lane : automator->pattern().lanes) {
                ASSERT_GE(lane.loopStart, 0);
                ASSERT_LT(lane.loopStart, lane.loopEnd);
                ASSERT_LE(lane.loopEnd, LoopAutomator::NumPoints);
                // Random bytes can form a NaN, which fails both comparisons, so the range check
                // rejects it as well.
                for (const auto& point : lane.points)
                    ASSERT_TRUE(point.value >= -100.0f && point.value <= 100.0f);
            }
            ASSERT_LE(automator->selectionCount(), LoopAutomator::MaxRects);
        } else if (auto* roll = dynamic_cast<MonoPianoRoll*>(unit)) {
            for (int p = 0; p < MonoPianoRoll::NumPhrases; ++p) {
                ASSERT_GE(roll->phrase(p).noteCount, 0);
                ASSERT_LE(roll->phrase(p).noteCount, MonoPianoRoll::MaxNotes);
            }
        } else if (auto* slices = dynamic_cast<SliceSequencer*>(unit)) {
            for (int v = 0; v < SliceSequencer::NumVariations; ++v) {
                const SliceSequencer::Variation& w = slices->variation(v);
                ASSERT_GE(w.numSlices, 0);
                ASSERT_LE(w.numSlices, SliceSequencer::MaxSlices);
                ASSERT_GT(w.end, w.start);
                // Only the first numSlices entries are checked, which is why the count is bounded
                // before it is used as an index limit.
                for (int i = 0; i < w.numSlices; ++i)
                    ASSERT_TRUE(std::isfinite(w.slices[i].position));
            }
        } else if (auto* poly = dynamic_cast<PolyStepSequencer*>(unit)) {
            ASSERT_LE(poly->selectionCount(), PolyStepSequencer::MaxRects);
            ASSERT_LE(poly->recordCount(), 128);
        }
    }

    // Declared before the patch, which is given a pointer to its info: members are destroyed in
    // reverse order, so the stream outlives the patch.
    Stream stream{44100.0f, 128};
    std::unique_ptr<X7Patch> patch;
    X7MidiPartArp* unit = nullptr;
};

} // namespace

TEST_P(SequencerChunkFuzz, RandomChunksKeepRecordsInRange)
{
    // The fixed seed makes a failing run repeatable.
    std::mt19937 random(1234);
    const uint32_t tags[] = {x7Tag("edit"), x7Tag("X7zz"), x7Tag("strt"), x7Tag("play"), x7Tag("stop"),
                             x7Tag("reco"), x7Tag("patt"), x7Tag("untr"), x7Tag("prer"), x7Tag("slA1"),
                             x7Tag("slB4"), x7Tag("CADi"), x7Tag("tran"), x7Tag("beat"), x7Tag("curp")};
    // Ids that carry file paths or pointers are left out: a random path or pointer is not
    // input a sequencer can check. The loop automator's 57 is plain bytes.
    const bool automator = std::string(GetParam()) == "LoopAutomator";
    std::vector<uint32_t> skipped = {61, 67, 68, 107, 108, 112, 114, 115};
    if (!automator)
        skipped.push_back(57);
    // Starts a note before the first chunk, so chunks arrive while a key is held.
    const uint8_t pad[3] = {0x90, 36, 100};
    patch->midiEvent(pad);
    std::vector<uint8_t> payload;
    for (int round = 0; round < 3000; ++round) {
        // One round in four takes a tag from the list; the others take a number from 0 to 149,
        // whether or not the unit knows it.
        uint32_t id = random() % 4 == 0 ? tags[random() % (sizeof tags / sizeof tags[0])] : random() % 150;
        bool skip = false;
        for (uint32_t s : skipped)
            skip = skip || id == s;
        if (skip)
            continue;
        const int sizes[] = {0, 1, 3, 4, 8, 12, 28, 44, 64, 148, 530, 2316, 3408, 9552, 12480, 20000};
        int size = sizes[random() % (sizeof sizes / sizeof sizes[0])];
        // A third of the rounds add 0 to 63 bytes, so a size of 148 may become anything up to 211
        // and payloads also end at odd places.
        if (random() % 3 == 0)
            size += int(random() % 64);
        payload.resize(std::size_t(size));
        for (uint8_t& b : payload)
            b = uint8_t(random());
        // An empty payload is sent as a null pointer with size 0, so units must cope with both
        // together.
        unit->setChunk(id, size ? payload.data() : nullptr, size);
        int answered = 0;
        // The answer is ignored; the point is that reading back after a random write must not
        // crash.
        unit->getChunk(id, answered);
        // Rounds with a skipped id have already moved on, so not every fiftieth round gets here.
        if (round % 50 == 0) {
            // Notes range from 24 to 83, which includes the opening note 36. A note-on with
            // velocity 0 can occur and counts as a note-off in MIDI.
            const uint8_t key[3] = {uint8_t(random() % 2 ? 0x90 : 0x80), uint8_t(24 + random() % 60),
                                    uint8_t(random() % 128)};
            patch->midiEvent(key);
            render(4);
            checkRecords();
        }
    }
    // A longer run of 8192 frames, about 0.4 of a beat at tempo 128, plays whatever state the last
    // chunks left behind.
    render(64);
    checkRecords();
}

INSTANTIATE_TEST_SUITE_P(Sequencers, SequencerChunkFuzz,
                         ::testing::Values("MonoStepSequencer", "LoopAutomator", "MonoPianoRoll",
                                           "PolyStepSequencer", "SimpleDrumSequencer", "SliceSequencer"));
