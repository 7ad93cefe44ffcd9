#pragma once

#include "dsp/units/X7Randomizer.h"
#include "dsp/units/blocks/X7Random.h"

#include <cstdint>

class AnaloguePoly;

// The analogue synthesiser's randomise action: each enabled parameter group moves towards
// random targets by one random strength, always from the sound as the user last edited it, so
// that pressing it again tries another variation instead of drifting further away. Polyphony and
// the second oscillator's Quad settings are never touched. Every result is an undo step.
class AnalogueRandomizer : public AbstractRandomizerModel
{
public:
    static constexpr int Snapshots = 30;

    explicit AnalogueRandomizer(AnaloguePoly* unit);

    void randomize() override;
    void undo() override;
    void redo() override;

    // The group id a parameter belongs to, or -1 (Polyphony).
    static int groupOf(int index);
    // The generator behind every draw, for tests that want the same choices twice.
    void seed(uint32_t value) { m_random.seed(value); }

private:
    bool groupEnabled(int id) const;
    float target(int index, float u, float strength, float current);
    void applyBlock(const float* block);

    AnaloguePoly* m_poly;
    X7RandomSource m_random{0x5EED1234u};
};
