#pragma once

#include "dsp/units/X7MidiPart.h"

// A monophonic legato instrument made of child parts, one per interval between successive
// notes: a new note plays on the child of its interval from the note before, and the note
// before is turned off after the wait time so that the two overlap. Audio thread only; all
// its state is fixed arrays inside the unit.
class LegatoIntervalControl : public X7MidiPart
{
public:
    explicit LegatoIntervalControl(vey::INode* parent = nullptr, wzStreamInfo* streamInfo = nullptr);

    void setParameterValue(int index, float value) override;
    bool setStreamInfo(wzStreamInfo* info) override;
    using X7MidiPart::setStreamInfo;
    bool setChunk(uint32_t id, const void* data, int size) override;
    const void* getChunk(uint32_t id, int& size) override;
    int midiEvent(const uint8_t* event) override;
    void process(float** inputs, float** outputs, int frames, int* flags, int offset) override;

    // The child for a new note a after note b.
    int partFor(int a, int b) const;
    int pendingNoteOffs() const { return m_delayedCount; }
    bool layoutValid() const { return m_layoutValid; }

private:
    struct Delayed
    {
        int part = -1;
        int countdown = 0;
        bool pending = false;
    };
    void countChildren();
    void scheduleNoteOff(int note);
    void cancelNoteOff(int note);
    void sendTo(int child, const uint8_t* event);
    // The held notes, newest last: the newest one sounds.
    void push(const uint8_t* event);
    // Removes a note; the note that sounds next (or null).
    const uint8_t* pop(int note);
    static int effectiveNote(const uint8_t* event);

    int m_waitMs = 0;
    bool m_extraLow = true;
    bool m_extraHigh = true;
    int m_down = -5;
    int m_up = 5;
    int m_childCount = 0;
    bool m_layoutValid = false;
    int m_lastPart = -1;
    int m_currentNote = -1;
    uint8_t m_stack[128][32] = {};
    int m_stackCount = 0;
    int m_partOfNote[128];
    Delayed m_delayed[128];
    int m_delayedList[127] = {};
    int m_delayedCount = 0;
    float m_sampleRate = 44100.0f;
    char m_name[100] = {};
};
