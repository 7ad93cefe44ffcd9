#pragma once

#include "units/X7Randomizer.h"

class ElectricPianoModel;

// The piano's randomise action: the sound parameters of the enabled groups move towards random
// values by one random amount, always from the sound as it was at the first randomisation, and
// every result is an undo step. Polyphony is never touched.
class ElectricPianoRandomizer : public AbstractRandomizerModel
{
public:
    static constexpr int Snapshots = 30;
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

    void randomize() override;
    void undo() override;
    void redo() override;

    // The group of a parameter, or -1 for one that is never randomised.
    static int groupOf(int index);

private:
    bool enabled(int group) const;
    void applyAll(const std::vector<uint8_t>& snapshot);
    void changed(int index, float value);

    ElectricPianoModel* m_piano;
};
