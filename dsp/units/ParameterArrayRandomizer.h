#pragma once

#include "dsp/units/X7Randomizer.h"

#include <vector>

// A randomise action over a unit's whole float parameter array: the parameters of the enabled
// groups move towards random values by one random amount, always from the sound as it was at
// the first randomisation after construction or restart, and every result is an undo step.
// Undo and redo set every parameter again so that the unit, its parent and the screen follow.
// Each unit says which group a parameter belongs to and how single values are shaped.
class ParameterArrayRandomizer : public AbstractRandomizerModel
{
public:
    static constexpr int Snapshots = 30;

    void randomize() override;
    void undo() override;
    void redo() override;

    int parameterCount() const { return m_count; }
    // The group of a parameter, or -1 for one that is never randomised.
    virtual int groupOf(int index) const = 0;

protected:
    ParameterArrayRandomizer(wzDSP* unit, int parameterCount, std::vector<RandomizerGroup> groups);

    // Whether a draw is taken for parameters of disabled groups too: the units differ, and the
    // sequence of draws decides which sound a given generator state gives.
    virtual bool drawsForDisabledGroups() const { return false; }
    // Called once per randomisation after the amount is drawn, for draws shared by the shaping.
    virtual void beginShaping() {}
    virtual float shaped(int index, float value) const { return (void)index, value; }
    // The array back into the unit without notifications; the unit's derived values must follow
    // it, or parameters left untouched would sound as the last result instead of the base.
    virtual void loadValues(const float* values) = 0;

private:
    bool enabled(int group) const;
    void copyValues(float* out) const;
    void applyAll(const std::vector<uint8_t>& snapshot);

    int m_count;
    int m_bytes;
};
