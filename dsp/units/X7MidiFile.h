#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// One timed event of a Standard MIDI file: time in quarter notes (ticks / division), the
// status byte (a meta event stores its meta type, end of track 0x2F; system exclusive 0xF0),
// two data bytes and a byte that is 0 for channel messages. Meta and system-exclusive events
// point at their bytes inside the file's own copy of the image (system exclusive starting with
// its 0xF0, counted in length); tempo and time-signature events carry the file-wide value.
struct X7MidiFileEvent
{
    double time;
    uint8_t status;
    uint8_t data1;
    uint8_t data2;
    uint8_t extra;
    const uint8_t* data = nullptr;
    int32_t length = 0;
    float value = 0.0f;
};

// Reads a Standard MIDI file image into per-track event lists. The image comes from stored
// patches and content: the file keeps a copy of its own (with one spare byte, so that texts can
// be zero-terminated in place without touching the caller's bytes), and every event is bounded
// by its track chunk.
class X7MidiFile
{
public:
    static constexpr int MaxTracks = 32;
    static constexpr uint8_t MetaFlag = 0x01; // extra byte of meta events

    X7MidiFile() = default;
    // Empty (no tracks) when the image is 21 bytes or less, not "MThd", or does not parse.
    X7MidiFile(const uint8_t* image, int size);
    X7MidiFile(const X7MidiFile&) = delete;
    X7MidiFile& operator=(const X7MidiFile&) = delete;
    X7MidiFile(X7MidiFile&&) = default;
    X7MidiFile& operator=(X7MidiFile&&) = default;

    // Reads the file through the engine's file opener; a missing file leaves the object empty,
    // a damaged one keeps the tracks read before the damage. False when nothing was read.
    bool load(const char* path);

    // With two or more tracks: one list in time order (the lower track first on equal times),
    // without the tracks' end-of-track events and with one at the end.
    void mergeTracks();

    int trackCount() const { return static_cast<int>(m_tracks.size()); }
    const std::vector<X7MidiFileEvent>& track(int i) const { return m_tracks[static_cast<std::size_t>(i)]; }
    int format() const { return m_format; }
    // Ticks per quarter note (SMPTE divisions: ticks per frame × 15).
    int division() const { return m_division; }
    // The first track name, or null.
    const char* name() const { return m_name; }
    float tempo() const { return m_tempo; }
    float timeSignature() const { return m_timeSignature; }

private:
    void clear();
    bool parse();
    bool parseTrack(int start, int size);

    std::vector<uint8_t> m_image;
    std::vector<std::vector<X7MidiFileEvent>> m_tracks;
    std::vector<std::pair<int, int>> m_texts; // {offset, length} of text events
    int m_format = 0;
    int m_division = 0;
    const char* m_name = nullptr;
    float m_tempo = 0.0f;
    float m_timeSignature = 0.0f;
};
