#pragma once

#include "dsp/units/X7MidiPart.h"
#include "dsp/units/sequencers/PhraseBank.h"

#include <cstdint>

// Plays one of twelve MIDI phrases, written around C1 (note 36), once per held key and
// shifted by key - 36; the phrase loops in the host's tempo while keys are held, or on with
// Latch. The file's controllers and bends play too, bends added to the live bend.
class PhrasePlayer : public X7MidiPartArp
{
public:
    explicit PhrasePlayer(vey::INode* parent = nullptr, wzStreamInfo* streamInfo = nullptr);

    void setParameterValue(int index, float value) override;
    bool setChunk(uint32_t id, const void* data, int size) override;
    const void* getChunk(uint32_t id, int& size) override;
    bool setStreamInfo(wzStreamInfo* info) override;
    using X7MidiPartArp::setStreamInfo;
    void tempoChanged(unsigned flags) override;
    int midiEvent(const uint8_t* event) override;
    void dispatchDueEvent(int offset) override;
    void process(float** inputs, float** outputs, int frames, int* flags, int offset) override;

    bool playing() const { return m_playing; }
    int currentPhrase() const { return m_currentPhrase; }
    double position() const { return m_position; }
    const PhraseList* phrase(int i) const { return m_bank.list(i); }

private:
    const PhraseList* current() const;
    void readStream();
    void stop();
    void restart(double position);
    void playEvent(int offset);
    void queueNote(const PhraseEvent& e, int key, int32_t due, bool on);

    PhraseBank m_bank;
    bool m_playing = false;
    int m_currentPhrase = 0;
    int m_eventIndex = 0;
    double m_position = 0.0;
    bool m_latch = false;
    bool m_polyphonic = true;
    float m_swingDepth = 0.0f;
    double m_swingGrid = 0.125;
    HeldNotes m_heldKeys;
    HeldNotes m_playKeys;
    HeldNotes m_sounding;
    uint8_t m_noteKey[128] = {};
    uint8_t m_inputBend[12] = {0x30, 12, 12, 0};
    double m_sampleRate = 44100.0;
    double m_samplesPerBeat = 22050.0;
    double m_beatsPerSample = 1.0 / 22050.0;
    double m_barBeats = 4.0;
};
