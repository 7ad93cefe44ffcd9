#pragma once

#include "dsp/units/UnitRow.h"
#include "dsp/units/X7MidiPart.h"

// Rotates successive notes through alternative sample layers (the zone number in the note
// record) or child parts, no faster than the minimum time and back to the first alternative
// after the timeout. The minimum and maximum times show note values while synced to the
// tempo.
class AlternationControl : public X7MidiPart
{
public:
    explicit AlternationControl(vey::INode* parent = nullptr, wzStreamInfo* streamInfo = nullptr);

    const wzParameterDescription* parameterInfo(int index) override;
    void setParameterValue(int index, float value) override;
    bool setStreamInfo(wzStreamInfo* info) override;
    using X7MidiPart::setStreamInfo;
    bool setChunk(uint32_t id, const void* data, int size) override;
    const void* getChunk(uint32_t id, int& size) override;
    int midiEvent(const uint8_t* event) override;
    void process(float** inputs, float** outputs, int frames, int* flags, int offset) override;

    int current() const { return m_current; }
    int minSamples() const { return m_minSamples; }
    int maxSamples() const { return m_maxSamples; }

private:
    int firstAlternation() const;
    int samplesOf(int index, float v) const;
    void sendTo(int child, const uint8_t* event);

    UnitRow m_minTime;
    UnitRow m_maxTime;
    int m_minSamples = 0;
    int m_maxSamples = 0;
    int m_elapsed = 0;
    int m_firstAlt = 0;
    int m_numAlt = 0;
    int32_t m_current = 0;
    int m_childCount = 0;
    int m_loLimit = -1;
    int m_hiLimit = 128;
    bool m_toParts = false;
    bool m_syncMin = false;
    bool m_syncMax = false;
};
