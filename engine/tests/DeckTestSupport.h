#pragma once

// Fixtures of the deck tests: a beat reader whose answers the test sets, a sine sample provider
// for the real beat reader, a bus driver and recorders of audio-side events.

#include <engine/deck/events/DeckEvents.h>
#include <engine/deck/modifiers/PositionModifierStack.h>
#include <engine/deck/track/BeatAudioReader.h>
#include <engine/deck/track/SampleProviders.h>

#include <cmath>
#include <memory>
#include <utility>
#include <vector>

namespace decktest {

// A grid of constant tempo from sample 0 at 44100 Hz.
inline vey::refptr<BeatGrid> constantGrid(double bpm, uint32_t beats = 1000)
{
    const double spb = 60.0 / bpm * 44100.0;
    BeatAnchorCollection::Anchors anchors{{0.0, 0, beats, 0}, {beats * spb, int64_t(beats), 0, 0}};
    return vey::makeRefcounted<BeatGrid>(anchors, 44100.0, beats * spb);
}

// A reader over a track of `lastBeat` beats whose readiness and fade length the test sets.
class FakeBeatReader : public DummyBeatAudioReader
{
public:
    double first = -10.0;
    double last = 100.0;
    bool playable = true;
    bool preBuffered = true;
    unsigned fadeFrames = 882;
    double samplePosition = 0.0;
    std::vector<double> jumps;
    // Purpose and beat of each pre-buffer asked for.
    std::vector<std::pair<int, double>> preBuffers;
    vey::refptr<BeatGrid> grid;

    void jumpTo(const double& beat) override { jumps.push_back(beat); }
    void createPreBufferAt(const int& purpose, double beat) override
    {
        preBuffers.emplace_back(purpose, beat);
    }
    void createPreBufferThrough(const BeatGrid*, int purpose, double beat) override
    {
        preBuffers.emplace_back(purpose, beat);
    }
    void setBeatGrid(const vey::refptr<BeatGrid>& g) override { grid = g; }
    vey::refptr<BeatGrid> beatGrid() override { return grid; }
    bool canPlayAt(double) override { return playable; }
    bool isPreBufferedAt(const int&, double) override { return preBuffered; }
    unsigned muteFadeOutFrames() override { return fadeFrames; }
    double currentSamplePosition() override { return samplePosition; }
    bool isAtOrPastEnd(const double& beat) override { return beat >= last; }
    bool isAtOrBeforeStart(const double& beat) override { return beat <= first; }
    bool isWithinTrack(double beat) override { return first <= beat && beat <= last; }
    double firstBeat() override { return first; }
    double lastBeat() override { return last; }
    std::pair<double, double> playableRange() override { return {first, last}; }
};

// Frame f of channel c reads amplitude × sin(2π f × 441 / 44100 + c).
class SineProvider : public BeatAudioReaderSampleProvider
{
public:
    static double expected(double frame, int channel)
    {
        return 0.5 * std::sin(2.0 * M_PI * frame * 441.0 / 44100.0 + channel);
    }
    bool preBuffered = true;
    void createPreBufferAt(int64_t, int) override {}
    bool isPreBufferedAt(int64_t, int) override { return preBuffered; }
    bool canPlayAt(int64_t) override { return true; }
    void readInterpolated(int valueCount, float* output, double position) override
    {
        for (int c = 0; c < valueCount; ++c)
            output[c] = float(expected(position, c));
    }
    double lengthInFrames() override { return 44100.0 * 60; }
    double sampleRate() override { return 44100.0; }
    int numChannels() override { return 2; }
};

// Counts audio-side or control-side deliveries of one event type, with the last event's copy.
template <class E> struct Heard
{
    Heard(EventManager& bus, bool audioSide) : m_bus(bus), m_audioSide(audioSide)
    {
        if (audioSide)
            bus.subscribeAudioSide(this, &Heard::on);
        else
            bus.subscribe(this, &Heard::on);
    }
    ~Heard()
    {
        if (m_audioSide)
            m_bus.unsubscribeAudioSide(this, &Heard::on);
        else
            m_bus.unsubscribe(this, &Heard::on);
    }
    void on(const E& e)
    {
        ++count;
        values.push_back(e);
    }
    int count = 0;
    std::vector<E> values;

private:
    EventManager& m_bus;
    bool m_audioSide;
};

// Delivers a posted event through both passes, as a block step and an idle pass do.
inline void deliver(EventManager& bus, Event* event)
{
    bus.post(event);
    bus.tryDispatch();
    bus.dispatch();
}

} // namespace decktest
