#pragma once

#include "dsp/units/X7Part.h"

#include <string>

// The patch's groove: sixteen timing offsets in beats, one per sixteenth of a 4/4 bar, with
// five presets, edits, a table taken from a recorded sequence and a name marked "*" once
// edited. The patch's sequencers read the table scaled by Groove Depth (0.5 is none, 1 the
// full table, 0 the table inverted) and are told of every change with 'nwgr'.
class DoraroDiraviVadira : public X7Part
{
public:
    static constexpr int Steps = 16;
    enum Chunk : uint32_t
    {
        GrooveTable = 5,
        AccentText = 6,
        GrooveName = 7,
        OwnTable = 9,
        AppliedTable = 10,
        RecordedSequence = 11,
        Preset = 12,
        CurrentSixteenth = 13,
        Edit = 14,
    };
    static constexpr int AccentDepth = 0;
    static constexpr int GrooveDepth = 1;

    explicit DoraroDiraviVadira(vey::INode* parent = nullptr, wzStreamInfo* streamInfo = nullptr);

    void setParameterValue(int index, float value) override;
    // Every message is taken (1); payloads of the wrong size are ignored.
    bool setChunk(uint32_t id, const void* data, int size) override;
    const void* getChunk(uint32_t id, int& size) override;

    const float* groove() const { return m_groove; }
    const float* applied() const { return m_applied; }
    const std::string& grooveName() const { return m_name; }
    bool modified() const { return m_modified; }

private:
    // Keeps every step at or after the steps before it; `exempt` is never moved.
    void orderSteps(int exempt);
    void applyDepth();
    void notify();
    void grooveFromSequence(const uint8_t* data, int size);
    void markModified();

    float m_applied[Steps] = {};
    float m_export[Steps] = {};
    float m_groove[Steps] = {};
    float m_base[Steps] = {};
    std::string m_accent;
    std::string m_name = "1/16 Swing";
    float m_lastDepth = 0.5f;
    bool m_modified = false;
};
