#pragma once

#include <refcount/Refcounted.h>

namespace vey {

// A shared musical clock: tempo, running beat and the beat's phase in the bar.
// Its users write the fields directly; setCurrentBeat keeps the phase in step.
class SyncInfo : public virtual refcounted
{
public:
    // Key synchronisation's record; the beat clock does not touch it.
    class KeyInfo
    {
    public:
        virtual ~KeyInfo();
    };

    SyncInfo() = default;
    ~SyncInfo() override;

    // Stores the beat and its phase in [0, 4). A NaN or infinite beat resets the
    // beat to 0, logs and throws std::runtime_error("beatphase broken: <beat>").
    void setCurrentBeat(const double& beat);

    double barLength() const { return timeSignatureNumerator / timeSignatureDenominator * 4.0; }

    double timeSignatureDenominator = 4.0;
    double timeSignatureNumerator = 4.0;
    double reserved = 0.0;
    double tempo = 120.0;
    double currentBeat = 0.0;
    double beatPhase = 0.0;
};

} // namespace vey
