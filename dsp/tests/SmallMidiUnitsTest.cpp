// The small MIDI parts in a patch over a recorder: what reaches the child, the sender's record
// afterwards, Thru's activity count as a display polls it and the retuning of TuningScales.

#include "dsp/tests/PatchFixtures.h"

#include "dsp/units/midi/SustainResonance.h"
#include "dsp/units/midi/SympatheticResonance.h"
#include "dsp/units/midi/TestArp.h"
#include "dsp/units/midi/Thru.h"
#include "dsp/units/midi/TuningScales.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace PatchTest;

namespace {

template <typename Unit> struct OverRecorder
{
    explicit OverRecorder(const char* type)
    {
        registerUnits();
        patch = std::make_unique<X7Patch>(nullptr, &stream.info);
        const std::string document =
            std::string("<X7Patch><X7Part Type=\"") + type +
            "\" Name=\"U\" Children=\"1\"/><X7Part Type=\"TestRecorder\" Name=\"R\"/></X7Patch>";
        patch->setChunk(x7Tag("chnk"), document.data(), int(document.size()));
        patch->setStreamInfo(&stream.info);
        patch->commitPendingParts();
        unit = unitNamed<Unit>(*patch, "U");
        recorder = unitNamed<Recorder>(*patch, "R");
    }
    int poll()
    {
        int size = 0;
        const void* data = unit->getChunk(x7Tag("CADs"), size);
        int32_t v = -1;
        if (data && size == 4)
            std::memcpy(&v, data, 4);
        return v;
    }

    // A note start through the patch; what reached the child: {note, semitones, fine}.
    struct Start
    {
        int note;
        int32_t semitones;
        float fine;
    };
    Start play(int note)
    {
        recorder->received.clear();
        const uint8_t on[3] = {0x90, uint8_t(note), 100};
        patch->midiEvent(on);
        Start s{-1, 0, 0.0f};
        for (const Received& r : recorder->received) {
            if (r.bytes[0] != PartEvent::kEventSliceTrigger)
                continue;
            s.note = r.bytes[1];
            std::memcpy(&s.semitones, r.bytes + 4, 4);
            std::memcpy(&s.fine, r.bytes + 8, 4);
        }
        const uint8_t off[3] = {0x80, uint8_t(note), 0};
        patch->midiEvent(off);
        return s;
    }

    void render(int blocks)
    {
        float left[441] = {}, right[441] = {};
        float* channels[2] = {left, right};
        for (int b = 0; b < blocks; ++b)
            patch->process(nullptr, channels, 441, nullptr, 0);
    }
    void send(int status, int d1, int d2)
    {
        const uint8_t e[3] = {uint8_t(status), uint8_t(d1), uint8_t(d2)};
        patch->midiEvent(e);
    }

    Stream stream{44100.0f, 441};
    std::unique_ptr<X7Patch> patch;
    Unit* unit = nullptr;
    Recorder* recorder = nullptr;
};

} // namespace

TEST(Thru, ActivityCountsUpToThirtyAfterABurstAndAllOffStopsIt)
{
    OverRecorder<Thru> rig("Thru");
    ASSERT_TRUE(rig.unit && rig.recorder);
    int size = 0;
    const auto* info = static_cast<const int32_t*>(rig.unit->getChunk(x7Tag("CADi"), size));
    ASSERT_EQ(size, 20);
    EXPECT_EQ(std::vector<int32_t>(info, info + 5), (std::vector<int32_t>{0, 0, 1, 1, 3}));
    EXPECT_EQ(rig.poll(), 0);

    const uint8_t on[3] = {0x90, 60, 100};
    rig.patch->midiEvent(on);
    ASSERT_EQ(rig.recorder->received.size(), 1u);
    EXPECT_EQ(rig.recorder->received[0].bytes[1], 60) << "passed on unchanged";
    std::vector<int> polls;
    for (int i = 0; i < 32; ++i)
        polls.push_back(rig.poll());
    std::vector<int> expected;
    for (int i = 1; i <= 30; ++i)
        expected.push_back(i);
    expected.push_back(0);
    expected.push_back(0);
    EXPECT_EQ(polls, expected);

    // A burst restarts the count; all notes off (123) ends it at once.
    rig.patch->midiEvent(on);
    EXPECT_EQ(rig.poll(), 1);
    EXPECT_EQ(rig.poll(), 2);
    const uint8_t allOff[3] = {0xB0, 123, 0};
    rig.patch->midiEvent(allOff);
    EXPECT_EQ(rig.poll(), 0);
    EXPECT_EQ(rig.recorder->received.size(), 3u);
    // A controller below 120 is activity like any other event.
    const uint8_t modWheel[3] = {0xB0, 1, 64};
    rig.patch->midiEvent(modWheel);
    EXPECT_EQ(rig.poll(), 1);
    EXPECT_EQ(rig.unit->getChunk(x7Tag("abcd"), size), nullptr);
}

TEST(TestArp, MirrorsNotesForTheChildAndLeavesTheSenderRecord)
{
    OverRecorder<TestArp> rig("TestArp");
    ASSERT_TRUE(rig.unit && rig.recorder);
    const struct
    {
        uint8_t status;
        uint8_t data1;
        uint8_t received1;
    } rows[] = {{0x90, 60, 67}, {0x80, 60, 67}, {0x91, 0, 127}, {0x90, 127, 0}, {0xB0, 60, 60}};
    for (const auto& row : rows) {
        SCOPED_TRACE(int(row.status));
        rig.recorder->received.clear();
        const uint8_t event[3] = {row.status, row.data1, 90};
        rig.patch->midiEvent(event);
        ASSERT_EQ(rig.recorder->received.size(), 1u);
        // The patch hands note-ons on as its own note starts.
        if ((row.status & 0xF0) != 0x90)
            EXPECT_EQ(rig.recorder->received[0].bytes[0], row.status);
        EXPECT_EQ(rig.recorder->received[0].bytes[1], row.received1);
        EXPECT_EQ(rig.recorder->received[0].bytes[2], 90);
        EXPECT_EQ(event[1], row.data1);
    }
    // The engine's own note start: key mirrored, velocity as sent.
    rig.recorder->received.clear();
    uint8_t start[44] = {PartEvent::kEventSliceTrigger, 60, 100};
    rig.patch->midiEvent(start);
    ASSERT_EQ(rig.recorder->received.size(), 1u);
    EXPECT_EQ(rig.recorder->received[0].bytes[1], 67);
    EXPECT_EQ(rig.recorder->received[0].bytes[2], 100);
    EXPECT_EQ(start[1], 60);
}

namespace {
std::vector<uint8_t> scaleChunk(const std::vector<float>& words, bool bigEndian)
{
    std::vector<uint8_t> bytes(words.size() * 4);
    for (std::size_t i = 0; i < words.size(); ++i) {
        uint8_t w[4];
        std::memcpy(w, &words[i], 4);
        for (int b = 0; b < 4; ++b)
            bytes[4 * i + b] = bigEndian ? w[3 - b] : w[b];
    }
    return bytes;
}
} // namespace

TEST(TuningScales, RetunesNoteStartsByTheirDegree)
{
    OverRecorder<TuningScales> rig("TuningScales");
    ASSERT_TRUE(rig.unit && rig.recorder);
    TuningScales& unit = *rig.unit;
    // C major by default: white keys pass, black keys go down to the white key below.
    const struct
    {
        int note, semitones;
    } major[] = {{64, 0}, {66, -1}, {60, 0}, {61, -1}, {70, -1}, {0, 0}, {127, 0}, {1, -1}};
    for (const auto& row : major) {
        SCOPED_TRACE(row.note);
        const auto s = rig.play(row.note);
        EXPECT_EQ(s.note, row.note);
        EXPECT_EQ(s.semitones, row.semitones);
        EXPECT_FLOAT_EQ(s.fine, 0.0f);
    }

    // Table B holds 0.8 at degree 4 (E): at depth 200 % that is 1.6, two semitones less 0.4.
    std::vector<float> b(13, 0.0f);
    b[0] = 1.0f;
    b[1 + 4] = 0.8f;
    const auto chunk = scaleChunk(b, false);
    ASSERT_TRUE(unit.setChunk(6, chunk.data(), int(chunk.size())));
    unit.setParameterValue(unit.findParameter("Select", 0), 0.5f); // "Scale B"
    unit.setParameterValue(unit.findParameter("Depth", 0), 1.0f);
    auto s = rig.play(64);
    EXPECT_EQ(s.semitones, 2);
    EXPECT_NEAR(s.fine, -0.4f, 1e-6f);
    int size = 0;
    int32_t marker = 0;
    std::memcpy(&marker, unit.getChunk(13, size), 4);
    EXPECT_EQ(marker, -1 - 4) << "table B's degree marker";
    // Re-pitch only: the whole amount goes into the fine pitch.
    unit.setParameterValue(unit.findParameter("Mode", 0), 1.0f);
    s = rig.play(64);
    EXPECT_EQ(s.semitones, 0);
    EXPECT_NEAR(s.fine, 1.6f, 1e-6f);
    // A root of E moves degree 4 up to G sharp.
    unit.setParameterValue(unit.findParameter("Root", 0), 4.0f / 127.0f);
    EXPECT_NEAR(rig.play(68).fine, 1.6f, 1e-6f);
    EXPECT_NEAR(rig.play(64).fine, 0.0f, 1e-6f);
}

TEST(TuningScales, PlayingDirectionPicksTheTable)
{
    OverRecorder<TuningScales> rig("TuningScales");
    ASSERT_TRUE(rig.unit && rig.recorder);
    TuningScales& unit = *rig.unit;
    std::vector<float> b(13, 0.5f);
    b[0] = 1.0f;
    const auto chunk = scaleChunk(b, false);
    ASSERT_TRUE(unit.setChunk(6, chunk.data(), int(chunk.size())));
    unit.setParameterValue(unit.findParameter("Mode", 0), 1.0f); // amounts read as fine pitch
    unit.setParameterValue(unit.findParameter("Select", 0), 1.0f);
    // Rising: A (61 is a black key, -1); falling: B (+0.5); repeated: the previous table.
    const struct
    {
        int note;
        float fine;
    } line[] = {{61, -1.0f}, {61, -1.0f}, {56, 0.5f}, {56, 0.5f}, {55, 0.5f}, {63, -1.0f}};
    for (const auto& step : line) {
        SCOPED_TRACE(step.note);
        EXPECT_NEAR(rig.play(step.note).fine, step.fine, 1e-6f);
    }
}

TEST(TuningScales, ScaleChunksInBothByteOrdersRotationAndRefusals)
{
    TuningScales unit;
    std::vector<float> words = {1.0f, 0.25f, -0.5f, 0.75f};
    for (bool bigEndian : {false, true}) {
        SCOPED_TRACE(bigEndian);
        const auto chunk = scaleChunk(words, bigEndian);
        ASSERT_TRUE(unit.setChunk(5, chunk.data(), int(chunk.size())));
        EXPECT_FLOAT_EQ(unit.amount(0, 0), 0.25f);
        EXPECT_FLOAT_EQ(unit.amount(0, 1), -0.5f);
        EXPECT_FLOAT_EQ(unit.amount(0, 2), 0.75f);
    }
    int size = 0;
    const auto* table = static_cast<const float*>(unit.getChunk(5, size));
    EXPECT_EQ(size, 13 * 4);
    EXPECT_FLOAT_EQ(table[0], 1.0f);

    // Refused: too short, no marker in either order; the table keeps its values.
    const std::vector<float> noMarker = {2.0f, 9.0f, 9.0f};
    const auto bad = scaleChunk(noMarker, false);
    const auto shortChunk = scaleChunk({1.0f}, false);
    EXPECT_FALSE(unit.setChunk(5, bad.data(), int(bad.size())));
    EXPECT_FALSE(unit.setChunk(5, shortChunk.data(), int(shortChunk.size())));
    EXPECT_FALSE(unit.setChunk(5, nullptr, 64));
    EXPECT_FLOAT_EQ(unit.amount(0, 0), 0.25f);

    // Down then up restores both tables; down alone moves degree 0 to the end of the length.
    float before[2][12];
    for (int t = 0; t < 2; ++t)
        for (int d = 0; d < 12; ++d)
            before[t][d] = unit.amount(t, d);
    EXPECT_TRUE(unit.setChunk(14, nullptr, 0));
    EXPECT_FLOAT_EQ(unit.amount(0, 11), 0.25f);
    EXPECT_FLOAT_EQ(unit.amount(0, 0), -0.5f);
    EXPECT_TRUE(unit.setChunk(15, nullptr, 0));
    for (int t = 0; t < 2; ++t)
        for (int d = 0; d < 12; ++d)
            EXPECT_FLOAT_EQ(unit.amount(t, d), before[t][d]) << t << " " << d;

    // Comments: a copy of the text, handed back terminated.
    EXPECT_TRUE(unit.setChunk(7, "Werckmeister", 13));
    const char* comment = static_cast<const char*>(unit.getChunk(7, size));
    EXPECT_EQ(size, 13);
    EXPECT_STREQ(comment, "Werckmeister");
    EXPECT_EQ(unit.getChunk(8, size), nullptr);
    EXPECT_EQ(size, 0);
    EXPECT_FALSE(unit.setChunk(x7Tag("abcd"), nullptr, 0));
}

TEST(SympatheticResonance, HeldKeysRingAtTheSharedHarmonic)
{
    struct Strike
    {
        int note, semitones, velocity;
        float level;
    };
    auto strikes = [](const Recorder& recorder) {
        std::vector<Strike> out;
        for (const Received& r : recorder.received) {
            if (r.bytes[0] != PartEvent::kEventSliceTrigger)
                continue;
            Strike s{r.bytes[1], 0, r.bytes[2], 0.0f};
            std::memcpy(&s.semitones, r.bytes + 4, 4);
            std::memcpy(&s.level, r.bytes + 12, 4);
            out.push_back(s);
        }
        return out;
    };
    // Held key, struck key, expected {note, offset, gain row default} or none.
    const struct
    {
        int held, struck;
        bool rings;
        int offset;
        float gain;
    } rows[] = {
        {55, 48, true, 12, 0.57f}, // a fifth above, register 1
        {72, 48, true, 0, 0.7f},   // two octaves: register 2's octave interval
        {60, 72, true, 12, 1.0f},  // an octave below
        {20, 13, true, 12, 0.57f}, // the lowest register keeps its fifth
        {20, 32, false, 0, 0.0f},  // ... but rings for nothing below it
        {92, 80, false, 0, 0.0f},  // above 90 nothing rings
        {78, 71, true, 12, 0.57f}, // register 3: a fifth
        {78, 59, false, 0, 0.0f},  // register 3 has no 19
        {85, 97, true, 12, 1.0f},  // register 4: only the octave below
        {60, 61, false, 0, 0.0f},  // no listed interval
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::to_string(row.held) + " " + std::to_string(row.struck));
        OverRecorder<SympatheticResonance> rig("SympatheticResonance");
        ASSERT_TRUE(rig.unit && rig.recorder);
        const uint8_t hold[3] = {0x90, uint8_t(row.held), 80};
        rig.patch->midiEvent(hold);
        EXPECT_TRUE(strikes(*rig.recorder).empty()) << "the strike itself is not passed on";
        const uint8_t strike[3] = {0x90, uint8_t(row.struck), 90};
        rig.patch->midiEvent(strike);
        const auto sent = strikes(*rig.recorder);
        if (!row.rings) {
            EXPECT_TRUE(sent.empty());
            continue;
        }
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].note, row.held);
        EXPECT_EQ(sent[0].semitones, row.offset);
        EXPECT_EQ(sent[0].velocity, 90);
        EXPECT_NEAR(sent[0].level, row.gain * row.gain, 1e-6f);
    }

    // Held once however often struck; released keys and all-notes-off stop the ringing.
    OverRecorder<SympatheticResonance> rig("SympatheticResonance");
    for (int i = 0; i < 2; ++i) {
        const uint8_t g[3] = {0x90, 55, 80};
        rig.patch->midiEvent(g);
    }
    EXPECT_EQ(rig.unit->held().count, 1);
    const uint8_t c[3] = {0x90, 48, 90};
    rig.patch->midiEvent(c);
    EXPECT_EQ(strikes(*rig.recorder).size(), 1u);
    const uint8_t allOff[3] = {0xB0, 123, 0};
    rig.patch->midiEvent(allOff);
    EXPECT_EQ(rig.unit->held().count, 0);
    rig.recorder->received.clear();
    rig.patch->midiEvent(c);
    EXPECT_TRUE(strikes(*rig.recorder).empty());
}

TEST(SustainResonance, ThePedalBringsBackHeldKeysAgedByTheirTime)
{
    OverRecorder<SustainResonance> rig("SustainResonance");
    ASSERT_TRUE(rig.unit && rig.recorder);
    SustainResonance& unit = *rig.unit;
    unit.setParameterValue(unit.findParameter("TimeKeytrack", 0), 0.0f);
    auto notes = [&rig] {
        std::vector<std::array<float, 3>> out; // note, velocity, level
        for (const Received& r : rig.recorder->received) {
            if (r.bytes[0] != PartEvent::kEventSliceTrigger)
                continue;
            float level;
            std::memcpy(&level, r.bytes + 12, 4);
            out.push_back({float(r.bytes[1]), float(r.bytes[2]), level});
        }
        return out;
    };
    auto controllers = [&rig](int number) {
        int n = 0;
        for (const Received& r : rig.recorder->received)
            n += (r.bytes[0] & 0xF0) == 0xB0 && r.bytes[1] == number;
        return n;
    };

    // Pedal up: keys are remembered, not played.
    rig.send(0x90, 60, 100);
    rig.send(0x90, 64, 5); // too soft to last 10 s at 1 velocity step per second
    EXPECT_TRUE(notes().empty());
    rig.render(1000); // 10 s
    rig.send(0xB0, 64, 127);
    auto sent = notes();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0][0], 60.0f);
    EXPECT_EQ(sent[0][1], 90.0f); // 100 - 1/s * 10 s
    // Level: e^(a t') with a = -e^(-2.17) per second, t' = 2.5 + 0.25 (10 - 2.5) after the slow delay.
    EXPECT_NEAR(sent[0][2], std::exp(-std::exp(-2.17f) * 4.375f), 2e-3f);
    EXPECT_EQ(controllers(64), 1);

    // Down again: nothing more. New keys pass while it is down; lifting it sends one all off.
    rig.recorder->received.clear();
    rig.send(0xB0, 64, 100);
    EXPECT_TRUE(notes().empty());
    rig.send(0x90, 67, 70);
    ASSERT_EQ(notes().size(), 1u);
    rig.send(0xB0, 64, 0);
    EXPECT_EQ(controllers(123), 1);
    rig.recorder->received.clear();
    rig.send(0x90, 69, 70);
    rig.send(0x80, 69, 0);
    EXPECT_TRUE(rig.recorder->received.empty()) << "pedal up: notes stay away from the instrument";
    EXPECT_TRUE(unit.held().holds(60));
    rig.send(0xB0, 123, 0);
    EXPECT_EQ(unit.held().count, 0);
}
