// The MIDI tracker and the plain part between blocks as a patch drives them: which events the
// tracker reports and with which frame count, and how the plain part marks its output.

#include "dsp/units/instruments/MIDITracker.h"
#include "dsp/units/X7MidiPart.h"
#include "dsp/units/X7Part.h"
#include "dsp/units/voices/NoteEvent.h"

#include <dsp/framework/wzStreamInfo.h>

#include <gtest/gtest.h>

#include <vector>

namespace {

// Filled by record() in call order. Of each event it keeps only the status byte and the frame
// count, which is all the checks look at.
struct Seen
{
    std::vector<std::pair<int, int32_t>> events; // first byte, frames
};

// The tracker hands back the user pointer given to setEventCallback, so the cast holds only while
// that pointer is a Seen.
void record(void* user, const X7MidiEvent* e, int32_t frames)
{
    static_cast<Seen*>(user)->events.emplace_back(e->bytes[0], frames);
}

bool send(MIDITracker& t, uint8_t status)
{
    X7MidiEvent e{};
    NoteEvent::make(e.bytes, status, 60, 100);
    return t.processMidi(&e, 0);
}

} // namespace

TEST(MIDITracker, ReportsChannelZeroEventsWithTheFramesRenderedBefore)
{
    wzStreamInfo stream;
    MIDITracker tracker(nullptr, &stream);
    EXPECT_FALSE(send(tracker, 0x90)); // no callback yet
    Seen seen;
    tracker.setEventCallback(record, &seen);

    // Both channels share one buffer, and it serves as input and output alike, so the 1.0 in
    // buffer[0] survives only if the tracker leaves the audio alone.
    float buffer[256] = {1.0f};
    float* io[2] = {buffer, buffer};
    int flags = wzDSP::OutputSilent;
    tracker.process(io, io, 256, &flags, 0);
    tracker.process(io, io, 256, &flags, 0);
    EXPECT_EQ(flags, wzDSP::OutputSilent);
    EXPECT_EQ(buffer[0], 1.0f);

    // 0x91 and 0xE1 fail on the channel in their low four bits; 0x30 and 0xD0 are on channel zero
    // and are refused for their kind. Six rows are true, hence six events; the send before the
    // callback was set adds none.
    struct Case
    {
        uint8_t status;
        bool reported;
    } cases[] = {{0x90, true}, {0x91, false}, {0x10, true},  {0x60, true},  {0x80, true},
                 {0xB0, true}, {0xE0, true},  {0x30, false}, {0xE1, false}, {0xD0, false}};
    for (const Case& c : cases)
        EXPECT_EQ(send(tracker, c.status), c.reported) << int(c.status);
    ASSERT_EQ(seen.events.size(), 6u);
    // Two blocks of 256 frames ran before the first send and none between the sends, so each event
    // carries 512.
    for (const auto& e : seen.events)
        EXPECT_EQ(e.second, 512);
}

TEST(X7Part, PassesTheBlockAndMarksSoundOnlyForSoundingInput)
{
    X7Part part;
    float buffer[4] = {0.5f, -0.5f, 0.25f, 0.0f};
    float* io[2] = {buffer, buffer};
    // OutputSilent goes when the input sounds and stays when it is silent, but is not added if it
    // was missing. InputSilent and ClearOutputs pass through unchanged.
    struct Case
    {
        int in, out;
    } cases[] = {{wzDSP::InputSilent | wzDSP::OutputSilent, wzDSP::InputSilent | wzDSP::OutputSilent},
                 {wzDSP::OutputSilent, 0},
                 {wzDSP::InputSilent, wzDSP::InputSilent},
                 {wzDSP::OutputSilent | wzDSP::ClearOutputs, wzDSP::ClearOutputs}};
    for (const Case& c : cases) {
        int flags = c.in;
        part.process(io, io, 4, &flags, 0);
        EXPECT_EQ(flags, c.out) << c.in;
    }
    EXPECT_EQ(buffer[1], -0.5f);
}
