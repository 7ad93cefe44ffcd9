#pragma once

#include "dsp/units/X7MidiPart.h"

// Replays the notes held to its children one step at a time (or as chords) on a tempo grid,
// over one to four octaves, optionally corrected to a scale; a note sounds for half a step.
// Off, it passes MIDI through and only keeps track of what is held. Audio thread only; all
// its state is fixed arrays inside the unit.
class Arpeggiator : public X7MidiPart
{
public:
    enum Mode
    {
        Up,
        Down,
        UpAndDown,
        UpThenDown,
        PlayOrder,
        Random,
        Chord
    };
    enum RunState
    {
        Idle,
        Running,
        Stopping
    };
    static constexpr int MaxNotes = 16;

    explicit Arpeggiator(vey::INode* parent = nullptr, wzStreamInfo* streamInfo = nullptr);

    void setParameterValue(int index, float value) override;
    bool setStreamInfo(wzStreamInfo* info) override;
    using X7MidiPart::setStreamInfo;
    bool setChunk(uint32_t id, const void* data, int size) override;
    const void* getChunk(uint32_t id, int& size) override;
    int midiEvent(const uint8_t* event) override;
    void process(float** inputs, float** outputs, int frames, int* flags, int offset) override;

    int runState() const { return m_runState; }
    int heldCount() const { return m_count; }
    int countdown() const { return m_countdown; }

private:
    struct Entry
    {
        uint8_t event[32];
        bool released;
    };
    // True when exactly one note is held afterwards.
    bool add(const uint8_t* event, bool purge);
    void remove(int k);
    int find(int note) const;
    void start();
    void step();
    void play(const Entry& e, int raise);
    void releaseSounding();
    void reportPlay(uint8_t state);
    void send(uint8_t a, uint8_t b, uint8_t c);
    int correct(int note) const;
    int syncedCountdown(double beat, bool sounding) const;

    Entry m_entries[MaxNotes] = {};
    int m_order[MaxNotes] = {};
    int m_count = 0;
    double m_stepLength = 0.25;
    int m_mode = Up;
    int m_retrig = 1;
    int m_octaves = 1;
    bool m_active = true;
    bool m_latch = false;
    bool m_sync = false;
    bool m_activeApplied = true;
    bool m_latchApplied = false;
    bool m_sustain = false;
    bool m_restart = false;
    int m_runState = Idle;
    int m_stepCounter = -1;
    int m_stepWrap = 16;
    int m_position = 0;
    int m_direction = 1;
    int m_octave = 0;
    int m_countdown = 0;
    int m_sounding[MaxNotes] = {};
    int m_soundingCount = 0;
    uint8_t m_playReported = 0;
    bool m_stepped = false;
    float m_activity = 0.0f;
    int32_t m_stepReport = -1;
    int m_scaleKind = 0;
    int m_scaleRoot = 0;
    int m_appliedKind = 0;
    int m_appliedRoot = 0;
};
