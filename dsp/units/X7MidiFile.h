#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// One timed event of a Standard MIDI file: time in quarter notes (ticks / division), the
// status byte (a meta event stores its meta type, end of track 0x2F), two data bytes and a
// byte that is 0 for channel messages.
struct X7MidiFileEvent
{
    double time;
    uint8_t status;
    uint8_t data1;
    uint8_t data2;
    uint8_t extra;
};

// Reads a Standard MIDI file image into per-track event lists. The image comes from stored
// patches and content: every length is checked against the image, and a damaged track ends
// the parse with the tracks read before it.
class X7MidiFile
{
public:
    static constexpr int MaxTracks = 32;
    static constexpr uint8_t MetaFlag = 0x01; // extra byte of meta events

    X7MidiFile(const uint8_t* image, int size);

    // With two or more tracks: one list in time order (the lower track first on equal times),
    // without the tracks' end-of-track events and with one at the end.
    void mergeTracks();

    int trackCount() const { return static_cast<int>(m_tracks.size()); }
    const std::vector<X7MidiFileEvent>& track(int i) const { return m_tracks[static_cast<std::size_t>(i)]; }

private:
    bool parseTrack(const uint8_t* data, int size, double division);

    std::vector<std::vector<X7MidiFileEvent>> m_tracks;
};
