#pragma once

#include "dsp/units/X7Randomizer.h"

#include <cstdint>
#include <vector>

class DrumModule;

// The drum module's randomizer: its snapshots hold the whole kit (the sixteen pad blocks and
// every per-pad text chunk: samples, views, names, curves), so undo brings samples and curves
// back as well as settings. Only pads 1 to 12 are randomized, only in "Parameters" mode, and a
// result becomes an undo step when the host commits it.
class DrumModuleRandomizer : public AbstractRandomizerModel
{
public:
    static constexpr int Presets = 0;
    static constexpr int Parameters = 1;
    static constexpr int RandomizedPads = 12;

    explicit DrumModuleRandomizer(DrumModule* unit);

    void randomize() override;
    void undo() override;
    void redo() override;
    void commit() override;
    void setGroupEnabled(int index, int mode) override;
    void setAllGroupsEnabled(int enabled) override;

    // The kit into the snapshot, and back.
    void capture();
    void restore();
    // Whether parameter index belongs to a randomized setting (amount a).
    bool selected(int index, float amount) const;

private:
    DrumModule* m_drum;
    std::vector<uint8_t> m_snapshot;
};
