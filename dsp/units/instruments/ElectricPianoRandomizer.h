#pragma once

#include "dsp/units/ParameterArrayRandomizer.h"

class ElectricPianoModel;

// The piano's randomise action. Polyphony is never touched; switches, the bell's tuning and
// the noise levels are shaped so that results stay playable.
class ElectricPianoRandomizer : public ParameterArrayRandomizer
{
public:
    enum Group
    {
        PickupModel,
        Shape,
        Bell,
        Noise,
        Tremolo,
        GroupCount
    };

    explicit ElectricPianoRandomizer(ElectricPianoModel* piano);

    int groupOf(int index) const override;

protected:
    void beginShaping() override;
    float shaped(int index, float value) const override;
    void loadValues(const float* values) override;

private:
    ElectricPianoModel* m_piano;
    // One coin per randomisation: whether the bell is tuned in whole octaves.
    float m_octaveCoin = 0.0f;
};
