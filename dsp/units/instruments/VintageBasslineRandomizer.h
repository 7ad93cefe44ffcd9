#pragma once

#include "dsp/units/ParameterArrayRandomizer.h"

class VintageBassline;

// The bass's randomise action. The envelope inversion and the drive type stay switches, and
// the level is bent towards the middle so that most results are neither silent nor clipping.
class VintageBasslineRandomizer : public ParameterArrayRandomizer
{
public:
    enum Group
    {
        Oscillator,
        Filter,
        Envelope,
        Accent,
        Distortion,
        GroupCount
    };

    explicit VintageBasslineRandomizer(VintageBassline* bass);

    int groupOf(int index) const override;

protected:
    // Every index takes its draw, enabled or not, so a group switch never changes the others.
    bool drawsForDisabledGroups() const override { return true; }
    float shaped(int index, float value) const override;
    void loadValues(const float* values) override;

private:
    VintageBassline* m_bass;
};
