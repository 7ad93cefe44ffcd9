#pragma once

#include <cstdint>
#include <vector>

// Builds a Standard MIDI file in memory: format 0 with one track, format 1 once a second track
// is opened; 480 ticks per quarter note, running status, variable-length delta times. Events
// are only started while the file is within its capacity, so a full buffer still finishes as
// a valid file with what fitted.
class MidiFileWriter
{
public:
    // The sequencers' exports use a 65536-byte buffer with 65504 usable; others pass their own.
    explicit MidiFileWriter(int bufferSize = 65536, int capacity = 65504);

    void begin(const char* trackName, const char* copyright = nullptr);
    void noteOn(int note, int velocity);
    void noteOff(int note);
    // Status 0x80..0xEF; others are ignored.
    void channelMessage(int status, int data1, int data2);
    void tempo(double bpm);
    void newTrack(const char* trackName);
    // Moves the write cursor on by quarter notes.
    void advance(double quarters);
    // The finished file and its size, or null when nothing was written. Can be called again.
    const uint8_t* finish(int& size);

    int length() const { return m_length; }

private:
    bool room() const { return m_capacity >= 0 && m_length <= m_capacity; }
    void put(uint8_t byte);
    void putStatus(int status);
    void writeDeltaTime();
    void meta(int type, const char* text);
    void putWord(int at, uint32_t value);

    std::vector<uint8_t> m_buffer;
    int m_length = 0;
    int m_capacity;
    int m_runningStatus = 0;
    int m_pendingTicks = 0;
    double m_tickFraction = 0.5;
    double m_position = 0.0;
    double m_ticksPerQuarter = 480.0;
    int m_trackStart = 0;
};

// One slice of a slice-sequencer variation as the export reads it.
struct ExportSlice
{
    double start;   // quarter notes
    int slice;      // slice number k: note 48 + k
    uint32_t flags; // bit 0: muted
    float level;    // 0..1
};

// Writes the slices of one variation as notes of a second track, each preceded by its tag
// (controller 119 with the slice's entry of `tags`, 208 entries). Slices whose note would not
// fit a MIDI data byte (k above 79) are skipped; time still advances. Null when empty.
const uint8_t* exportSlices(MidiFileWriter& writer, const ExportSlice* slices, int count, double start,
                            double end, double bpm, const uint8_t* tags, int& size);
