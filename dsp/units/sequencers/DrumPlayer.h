/*
 * Declares a sequencer part that runs several phrases at once: the pads share one phrase bank, one
 * set of trigger keys and one tempo, while each pad keeps its own place in its phrase and its own
 * sounding notes.
 */
#pragma once

#include "dsp/units/X7MidiPart.h"
#include "dsp/units/sequencers/PhraseBank.h"

#include <cstdint>

// Twelve MIDI phrases ("pads") side by side: twelve keys from the trigger octave start them,
// and each loops its phrase, untransposed, while its key is held or on with Latch.
class DrumPlayer : public X7MidiPartArp
{
public:
    static constexpr int NumPads = 12;

    explicit DrumPlayer(vey::INode* parent = nullptr, wzStreamInfo* streamInfo = nullptr);

    void setParameterValue(int index, float value) override;
    bool setChunk(uint32_t id, const void* data, int size) override;
    const void* getChunk(uint32_t id, int& size) override;
    bool setStreamInfo(wzStreamInfo* info) override;
    using X7MidiPartArp::setStreamInfo;
    void tempoChanged(unsigned flags) override;
    int midiEvent(const uint8_t* event) override;
    void dispatchDueEvent(int offset) override;
    void process(float** inputs, float** outputs, int frames, int* flags, int offset) override;

    // The index is used unchecked, here and in the next accessor, so k must lie from 0 to NumPads
    // - 1.
    bool padPlaying(int k) const { return m_pads[k].playing; }
    const PhraseList* pad(int k) const { return m_bank.list(k); }
    int triggerBase() const { return m_triggerBase; }

private:
    void readStream();
    void stopPad(int k);
    void playEvent(int k, int offset);

    struct Pad
    {
        bool playing = false;
        int eventIndex = 0;
        double position = 0.0;
        HeldNotes sounding;
    };
    PhraseBank m_bank;
    Pad m_pads[NumPads];
    HeldNotes m_triggerKeys;
    bool m_latch = true;
    int m_triggerBase = 36;
    float m_swingDepth = 0.0f;
    double m_swingGrid = 0.125;
    double m_sampleRate = 44100.0;
    // The defaults agree with each other: 44100 samples a second at 120 beats a minute make 22050
    // samples a beat, and m_beatsPerSample is the reciprocal.
    double m_samplesPerBeat = 22050.0;
    double m_beatsPerSample = 1.0 / 22050.0;
    double m_barBeats = 4.0;
};
