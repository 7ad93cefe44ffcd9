#pragma once

#include "dsp/units/X7MidiPart.h"

#include <cstdint>
#include <string>

// Retunes every note start that passes by the amount its scale degree has in table A or B:
// whole semitones into the note's offset and the rest into its fine pitch (or all of it into
// the fine pitch). Table A starts as C major, every black key pulled down to the white below.
// A table is set from a chunk of amounts or from a scale or tuning file the patch's content
// cache loads.
class TuningScales : public X7MidiPart
{
public:
    static constexpr int Degrees = 128;

    explicit TuningScales(vey::INode* parent = nullptr, wzStreamInfo* streamInfo = nullptr);

    void setParameterValue(int index, float value) override;
    bool setStreamInfo(wzStreamInfo* info) override;
    using X7MidiPart::setStreamInfo;
    const void* getChunk(uint32_t id, int& size) override;
    bool setChunk(uint32_t id, const void* data, int size) override;
    int midiEvent(const uint8_t* event) override;

    int length() const { return m_length; }
    // The retune amount of a degree, in semitones.
    float amount(int table, int degree) const { return m_tables[table & 1][1 + (degree & 127)]; }

private:
    void apply(int index);
    bool loadTable(int table, const void* data, int size);
    // A scale or tuning file (path) into the table.
    bool loadFile(int table, const void* data, int size);
    void rotate(bool down);

    int m_length = 12;
    int m_root = 0;
    int m_select = 0;
    bool m_repitchOnly = false;
    float m_depth = 1.0f;
    int m_lastNote = 0;
    int32_t m_degreeMarker = 0;
    int m_current = 0;
    float m_loadedLength = 0.086f;
    float m_tables[2][1 + Degrees] = {};
    std::string m_comments[2];
};
