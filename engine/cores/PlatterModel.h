#pragma once

#include <engine/scratch/PlatterInputs.h>

#include <cstdint>

class PlatterHandlerTable;
class PlatterModel;
class PlatterStateHandler;

// Told synchronously when the platter's reported state changes.
class PlatterStateReceiver
{
public:
    virtual ~PlatterStateReceiver() = default;
    virtual void platterStateChanged(PlatterModel& model) = 0;
};

// The motion values the conditions are computed from. Speeds are in degrees per
// sample (speed 1 is 33⅓ rpm, 200 degrees per second); flags held as doubles count as
// set above 0.5.
struct PlatterMotion
{
    double playState4 = 0.0;
    double playState3 = 0.0;
    double layerActive = 0.0;
    double playState1 = 0.0;
    double playState2 = 0.0;
    double motorOn = 0.0;
    double scale = 1.0;
    double speed = 1.0;
    double modelSpeed = 0.0;
    double measured = 0.0;
    double secondInput = 0.0;
    double measureDivisor = 1.0;
    double difference = 0.0;
    double measuredStep = 0.0;
    double unitSpeed = 200.0 / 44100.0;
    double speedRatio = 0.0;
    double relativeMeasure = 0.0;
    double expected = 0.0;
    double ratio = 0.0;
    double limit = 0.0;
    double belowLimit = 0.0;
    // The nominal speed divides by it; seeded from the sample rate, so that no update
    // before the first report divides by zero.
    double rateInUse = 44100.0;
    uint8_t smallChange = 0;
    uint8_t largeChange = 0;
    uint8_t highNudgeThreshold = 0;
};

// The eighteen conditions from a motion snapshot, the previous conditions and the
// current state id.
void computePlatterInputs(PlatterInputs& inputs, const PlatterMotion& snapshot, int stateId);

// The motorised platter's model: the speed the motor should turn at (with its hold
// rule), the measured speed and its ratios, and the conditions that drive the state
// handlers. The scratch control writes the inputs and calls updateSpeed after input
// changes and process for every platter report, all on one thread.
class PlatterModel
{
public:
    // Nominal speed and hold rule.
    void updateSpeed();
    // Takes over the new report, updates the derived values, evaluates the
    // conditions and drives the handlers.
    void process();
    // process() without the evaluation: the tick evaluates the new conditions itself.
    void updateDerived();

    // Also seeds the rate the nominal speed divides by.
    void setSampleRate(double rate);
    // The state machine's handlers; the machine starts in the table's first state, stopped.
    void installHandlers(PlatterHandlerTable* table);
    // One measurement tick: the conditions from the current motion, then the current state's
    // answer to them. A tick lasts trunc(rate / 44100 × 32) samples.
    void tick();
    int tickLength() const { return int(sampleRate / 44100.0 * 32.0); }
    // Takes the new threshold flag and the conditions it gives; the machine evaluates them at
    // the next tick or control update. A repeated value changes nothing.
    void setHighNudgeThreshold(bool high);
    // The machine's step for a conditions record: a control update asks the current state's
    // evaluateControls, a tick its evaluateMotion.
    void evaluate(const PlatterInputs& inputs, bool tick);

    int stateId = 0;
    PlatterStateReceiver* receiver = nullptr;
    double sampleRate = 44100.0;
    PlatterMotion motion;
    double smoothingCoefficient = 0.0;
    double newMeasured = 0.0;
    double newDivisor = 1.0;
    double newSecondInput = 0.0;
    int64_t changeCounter = 0;
    uint8_t holdSmall = 0;
    uint8_t holdLarge = 0;
    PlatterInputs conditions;
    PlatterStateHandler* currentHandler = nullptr;
    PlatterHandlerTable* handlerContext = nullptr;
    PlatterMotion snapshot;

private:
    // A new handler enters and becomes current; a new reported state reaches the receiver.
    void change(PlatterStateHandler* next);
};
