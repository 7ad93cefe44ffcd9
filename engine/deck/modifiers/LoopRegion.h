#pragma once

class BeatGrid;

namespace veyDj {

// A stretch of the track, in beats, that the play position circles in, with the state that
// decides frame by frame whether a position past the far edge wraps back. Copies keep the state.
class LoopRegion
{
public:
    LoopRegion() = default;
    virtual ~LoopRegion() = default;
    LoopRegion(const LoopRegion&) = default;
    LoopRegion& operator=(const LoopRegion&) = default;

    // Direction 0 forward, 1 reverse. True when the position was moved back into the loop.
    virtual bool wrap(double& position, int direction);
    // Whether wrap() would neither move nor change its state at any position between low and high.
    bool passesRun(double low, double high, int direction) const;
    virtual bool isValid() const { return hasStart && hasEnd; }

    void updateState(int direction, double position);
    bool contains(double position, int direction) const;
    bool containsIfComplete(double position, int direction) const;
    bool isNonEmpty() const { return hasStart && hasEnd && start < end; }
    double length() const { return hasStart && hasEnd ? end - start : 0.0; }
    bool isLengthMultipleOf(double unit) const;
    // Throws std::runtime_error on a non-finite boundary; swaps a reversed pair.
    void validate();
    // Throws std::runtime_error "LoopRegion start > end !!!!" when start > end.
    void set(double newStart, double newEnd);
    void moveToBeatGrid(const BeatGrid& newGrid, const BeatGrid& oldGrid);
    // True when start and end are finite and ordered: what audio-side callers check before set,
    // so that nothing throws on the audio thread.
    static bool canSet(double newStart, double newEnd);

    enum class WrapState
    {
        Inactive,
        Approaching,
        Inside,
        Passed,
    };
    WrapState wrapState() const { return m_state; }

    double start = 0.0;
    double end = 0.0;
    bool hasStart = false;
    bool hasEnd = false;
    bool active = false;

private:
    WrapState m_state = WrapState::Inactive;
};

// The loop roll's region: wraps whenever it is active, on whichever side the position is.
class LoopRollRegion : public LoopRegion
{
public:
    bool wrap(double& position, int direction) override;
    bool isValid() const override { return true; }
};

} // namespace veyDj
