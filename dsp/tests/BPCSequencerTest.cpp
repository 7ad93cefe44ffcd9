#include "dsp/tests/SequencerFixture.h"

#include "dsp/units/sequencers/BPCSequencer.h"

#include <gtest/gtest.h>

#include <QString>
#include <QtGlobal>

#include <array>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

using namespace PatchTest;

namespace {

using Seq = BPCSequencer;

std::vector<std::string>* g_messages = nullptr;

void keepMessage(QtMsgType, const QMessageLogContext&, const QString& text)
{
    if (g_messages)
        g_messages->push_back(text.toStdString());
}

// The drum deck's sequencer above a recorder in place of the drum synthesiser, at 120 BPM and
// 44.1 kHz (a beat is 22050 frames).
class DrumDeck : public SequencerPatch
{
protected:
    void SetUp() override
    {
        stream.info.setTempo(120.0);
        stream.info.setBeatPosition(0.0);
        build("BPCSequencer", "Seq");
        seq = unitNamed<Seq>(*patch, "Seq");
        ASSERT_TRUE(seq && recorder);
    }
    void TearDown() override
    {
        qInstallMessageHandler(nullptr);
        g_messages = nullptr;
    }
    // Steps of one lane of pattern 0 set, with their velocities.
    void lane(int pattern, int l, const std::vector<std::pair<int, int>>& steps)
    {
        Seq::Cell cells[Seq::MaxSteps];
        for (auto& c : cells)
            c = {0, 100};
        for (const auto& s : steps)
            cells[s.first] = {1, s.second};
        ASSERT_TRUE(seq->setChunk(uint32_t(79 + 8 * pattern + l), cells, sizeof cells));
    }
    // Notes reaching the drum synthesiser: {note, velocity, frame}.
    std::vector<std::array<int, 3>> hits() const
    {
        std::vector<std::array<int, 3>> out;
        for (const Received& r : recorder->received)
            if (r.bytes[0] == PartEvent::kEventNoteStart)
                out.push_back({r.bytes[1], r.bytes[2], r.renderedBefore});
        return out;
    }

    Seq* seq = nullptr;
};

} // namespace

TEST_F(DrumDeck, PatternNoteOnTheBarStartsAtOnceAndPlaysTheLanes)
{
    lane(0, 0, {{0, 100}, {8, 90}, {16, 80}, {24, 70}});
    lane(0, 3, {{4, 50}});
    key(0x90, 36, 100);
    render(256);
    EXPECT_TRUE(seq->playing());
    render(22050 * 4 + 256);
    const std::vector<std::array<int, 3>> expected = {{48, 100, 0},    {51, 50, 11025}, {48, 90, 22050},
                                                      {48, 80, 44100}, {48, 70, 66150}, {48, 100, 88200}};
    EXPECT_EQ(hits(), expected);
    key(0x92, 0, 0); // other channels are not the sequencer's
    int size = 0;
    const auto* played = static_cast<const uint8_t*>(seq->getChunk(145, size));
    ASSERT_EQ(size, 8);
    EXPECT_EQ(played[0], 1);
    EXPECT_EQ(played[3], 1);
    played = static_cast<const uint8_t*>(seq->getChunk(145, size));
    EXPECT_EQ(played[0], 0) << "reading clears the played flags";
}

TEST_F(DrumDeck, GrooveDelaysTheOffBeatSixteenths)
{
    seq->setParameterValue(8, 1.0f);
    lane(0, 0, {{0, 100}, {2, 100}, {4, 100}});
    key(0x90, 36, 100);
    render(22050);
    const auto h = hits();
    ASSERT_EQ(h.size(), 3u);
    EXPECT_EQ(h[0][2], 0);
    EXPECT_NEAR(h[1][2], (0.25 + 1.0 / 12.0) * 22050, 1.0);
    EXPECT_EQ(h[2][2], 11025);
}

// A start away from the grid waits for the next beat or bar by Pattern Change Quant.
TEST_F(DrumDeck, StartWaitsForTheNextBeatOrBar)
{
    struct Case
    {
        float quant;
        double firstBeat;
    };
    for (const Case& c : {Case{1.0f, 4.0}, Case{0.0f, 1.0}}) {
        SetUp();
        seq->setParameterValue(12, c.quant);
        lane(0, 0, {{0, 100}, {8, 100}, {16, 100}, {24, 100}});
        stream.info.setBeatPosition(0.3);
        key(0x90, 36, 100);
        render(256);
        EXPECT_FALSE(seq->playing()) << c.quant;
        render(22050 * 5);
        ASSERT_FALSE(hits().empty()) << c.quant;
        EXPECT_NEAR(hits()[0][2], (c.firstBeat - 0.3) * 22050, 256.0) << c.quant;
    }
}

TEST_F(DrumDeck, LivePadsPlayAtOnceOrOnTheNextGridPoint)
{
    seq->setParameterValue(13, 0.0f); // quantised one-shots off
    key(0x90, 85, 100);
    ASSERT_TRUE(hits().empty()) << "live MIDI waits for the next block";
    render(256);
    ASSERT_EQ(hits().size(), 1u);
    EXPECT_EQ(hits()[0][0], 49);
    EXPECT_EQ(hits()[0][1], 127) << "3-Stage velocity";

    recorder->received.clear();
    seq->setParameterValue(13, 1.0f);
    seq->setParameterValue(14, 0.0f); // no lateness tolerance
    stream.info.setBeatPosition(0.1);
    key(0x90, 84, 60);
    render(22050);
    ASSERT_EQ(hits().size(), 1u);
    // The next 1/16 grid point after 0.1 beat is 0.25 beat.
    EXPECT_NEAR(hits()[0][2], 256 + (0.25 - 0.1) * 22050, 1.0); // after the first 256 frames
    EXPECT_EQ(hits()[0][1], 65);
}

TEST_F(DrumDeck, MoreThanAHundredStepsInOneBlockAreWarnedOfFromTheControlSide)
{
    std::vector<std::string> messages;
    g_messages = &messages;
    qInstallMessageHandler(keepMessage);
    stream.info.setTempo(240.0);
    patch->tempoChanged(wzDSP::TempoChange);
    lane(0, 0, {{0, 100}});
    key(0x90, 36, 100);
    render(32768, 32768);
    EXPECT_GT(seq->eventsThisBlock(), Seq::MaxEventsPerBlock);
    EXPECT_TRUE(messages.empty()) << "nothing is logged on the audio thread";
    seq->forwardToObserver();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].rfind("ERROR BPC: TOO MANY EVENTS PER CALLBACK: ", 0), 0u) << messages[0];
}

TEST_F(DrumDeck, VelocityStagesLaneStatesAndBoundedChunks)
{
    const int in[4] = {42, 43, 85, 86}, out[4] = {30, 65, 65, 127};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(seq->mapVelocity(in[i]), out[i]);
    seq->setParameterValue(17, 1.0f); // solo lane 1
    seq->setParameterValue(19, 1.0f); // solo lane 3
    seq->setParameterValue(27, 1.0f); // mute lane 3
    const int32_t states[8] = {1, 3, 4, 3, 3, 3, 3, 3};
    for (int l = 0; l < 8; ++l)
        EXPECT_EQ(seq->laneState(l), states[l]) << l;

    lane(2, 0, {{0, 100}});
    EXPECT_TRUE(seq->pattern(2).flags & 1u);
    const int32_t bad = 9, two = 2;
    EXPECT_TRUE(seq->setChunk(144, &bad, 4)); // ignored
    EXPECT_TRUE(seq->pattern(2).flags & 1u);
    EXPECT_TRUE(seq->setChunk(144, &two, 4));
    EXPECT_FALSE(seq->pattern(2).flags & 1u);
    EXPECT_EQ(seq->getParameterValue(59), 0.0f);
    // A lane image of the wrong size changes nothing.
    const uint8_t shortImage[100] = {1};
    EXPECT_TRUE(seq->setChunk(79, shortImage, sizeof shortImage));
    EXPECT_EQ(seq->pattern(0).cells[0][0].flags, 0u);
    // Four triplet bars hold 96 steps.
    seq->setParameterValue(49, 1.0f);
    EXPECT_EQ(seq->pattern(0).stepCount, 96);
}

TEST_F(DrumDeck, PatternNoteWhilePlayingSwitchesAtTheNextBar)
{
    lane(0, 0, {{0, 100}});
    lane(1, 1, {{0, 100}});
    key(0x90, 36, 100);
    render(22050);
    key(0x90, 37, 100);
    render(256);
    EXPECT_EQ(seq->currentPattern(), 0);
    EXPECT_EQ(seq->pendingPattern(), 1);
    render(22050 * 4);
    EXPECT_EQ(seq->currentPattern(), 1);
    const auto h = hits();
    ASSERT_GE(h.size(), 2u);
    EXPECT_EQ(h[1][0], 49);
    EXPECT_NEAR(h[1][2], 4 * 22050, 1.0);
}

TEST_F(DrumDeck, NoteRepeatPlaysTheGridWhileStopped)
{
    seq->setParameterValue(33, 100.0f / 127.0f); // Repeat 1, 3-Stage: 127
    render(22050 - 256);
    std::vector<int> frames;
    for (const auto& h : hits()) {
        EXPECT_EQ(h[0], 48);
        EXPECT_EQ(h[1], 127);
        frames.push_back(h[2]);
    }
    // The 1/16 grid: every quarter beat.
    EXPECT_EQ(frames, (std::vector<int>{0, 5512, 11025, 16537}));
}

TEST_F(DrumDeck, RecordedHitsLandOnTheNearestGridPointAndSoundFromTheNextPass)
{
    seq->setParameterValue(13, 0.0f); // live pads at once
    seq->setParameterValue(2, 1.0f);  // record
    lane(0, 7, {{0, 100}});           // something to keep the pattern going
    key(0x90, 36, 100);
    render(256);
    ASSERT_TRUE(seq->playing());
    // 0.6 of a 1/16 grid after the grid point at 1 beat, half a block later.
    const int frames = int((1.0 + 0.6 * 0.25) * 22050) / 256 * 256;
    render(frames - 256);
    key(0x90, 84, 100);
    render(256);
    const auto& cells = seq->pattern(0).cells[0];
    EXPECT_EQ(cells[10].flags & 1u, 1u) << "1.25 beats is step 10";
    EXPECT_EQ(cells[10].velocity, 127);
    const size_t heard = hits().size();
    render(4 * 22050 + 11025); // past the step on the next pass
    int replayed = 0;
    for (size_t i = heard; i < hits().size(); ++i)
        replayed += hits()[i][0] == 48;
    EXPECT_EQ(replayed, 1);
}

// The deck's play switch and its read-back come from the control side while the render side
// starts and stops the sequencer: the play flag is the one value both sides share.
TEST_F(DrumDeck, PlaySwitchedAndReadBackWhileTheRenderSidePlays)
{
    seq->setParameterValue(12, 0.0f); // starts on the next beat
    lane(0, 0, {{0, 100}, {8, 100}, {16, 100}, {24, 100}});
    std::atomic<bool> stop{false};
    std::thread audio([&] {
        while (!stop.load())
            render(256);
    });
    const auto playing = [&] {
        int size = 0;
        const auto* word = static_cast<const int32_t*>(seq->getChunk(x7Tag("play"), size));
        return size == 1 && (*word & 0xFF) != 0;
    };
    const auto until = [](const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!done() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
        return done();
    };
    int rounds = 0;
    for (; rounds < 10; ++rounds) {
        seq->setParameterValue(0, 1.0f);
        if (!until(playing))
            break;
        seq->setParameterValue(0, 0.0f);
        // At once: a stop that comes while the start is being taken is not lost.
        if (!until([&] { return !playing(); }))
            break;
    }
    stop = true;
    audio.join();
    EXPECT_EQ(rounds, 10) << "each start and stop from the control side reached the render side";
    EXPECT_FALSE(hits().empty());
}
