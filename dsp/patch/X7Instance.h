#pragma once

#include <dsp/wzDSP.h>

class X7Patch;

// The patch instance: it hosts patches, and keeps the master settings (volume, tuning,
// polyphony, the smart knobs' default controllers, keyswitch starts, note naming, CPU limit)
// that its own master rows describe. Those rows are not its parameter table: they are served
// through the master operations, with values converted through each row's type.
class X7Instance : public wzDSP
{
public:
    static constexpr int MasterCount = 23;
    // Rows 0..14 carry values; the others are text chunks.
    static constexpr int MasterValueCount = 15;
    static constexpr int OctaveDisplayRow = 13;

    explicit X7Instance(vey::INode* parent = nullptr, wzStreamInfo* streamInfo = nullptr);

    // Hosted parts take the values the instance passes on.
    void setChildParameterValue(wzDSP* child, int index, float value) override;

    // Master row i, or null outside the rows.
    const wzParameterDescription* masterParameterInfo(int index) const;
    // The normalised value of master row i, derived from the setting it describes (0 outside
    // the value rows).
    float masterParameterValue(int index) const;
    // Sets the setting of master row i from a normalised value; ignored outside the value rows.
    // The note-naming row also sets the process-wide note naming.
    void setMasterParameterValue(int index, float value);
    // The setting as its row shows it: decibels, cents, semitones, counts, controller numbers,
    // notes, the list entry, percent.
    float masterSetting(int index) const;

    // A new patch under this instance, with its table installed; the caller releases it.
    X7Patch* createPatch();

private:
    float m_settings[MasterValueCount];
};
