#pragma once

#include "engine/scratch/ScratchControlBase.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <list>
#include <mutex>

// One hand input of the touch family: a move (hundredths of a degree), a phase or loop-edge
// move, or a touch or release.
struct ScratchInputEvent
{
    enum Kind : int16_t
    {
        Move = 1,
        PhaseMove = 2,
        LoopInMove = 3,
        LoopOutMove = 4,
        Touch = 5,
    };
    bool touched = false;
    int16_t kind = Move;
    float value = 0.0f;
    // Seconds: the mouse's clock runs from its last touch, the jog wheel's is the controller's.
    double time = 0.0;
};

// The touch family of scratch controls (jog wheel, mouse): input is queued on the main thread
// and interpolated on the audio thread into a per-frame stream of angle increments, which the
// deck's scratch modifier plays through while the record is under the hand.
class TouchMoveScratchControl : public ScratchControlBase
{
public:
    // `settings` names the interpolation minimum, maximum and angle preferences of the kind.
    TouchMoveScratchControl(ScratchControl* hub, const vey::refptr<StateMap>& stateMap,
                            const QString& deckPath, const QStringList& settings);
    ~TouchMoveScratchControl() override;

    void setSampleRate(float rate) override;
    void stateChanged(Property* property) override;
    void processBlock(int, int frames) override;
    void setPlaying(bool playing) override;
    // The transport's state and the deck's "Play" both ask; the next block applies the last ask,
    // so the two never toggle the control back and forth within a block.
    void setPlayState(int state) override { m_requestedPlaying.store(state > 3); }
    void reset() override;

    // Frames over which input is interpolated, at 44.1 kHz, and the smoothing of the kind.
    virtual double maxInterpolationFrames44k() const = 0;
    virtual double smoothingFactor() const = 0;
    // The interpolation length's ceiling at the current sample rate.
    int interpolationCeiling() const { return m_interpolationCeiling; }
    int interpolationLength() const { return m_interpolationLength; }
    bool reversed() const { return m_reversed; }
    bool touched() const { return m_touched; }
    // The angle increments of the last block.
    const double* angleBuffer() const { return m_angleBuffer.data(); }

    // Main thread: appends an input, dropping the ones already consumed. False when another
    // control holds the deck.
    bool push(const ScratchInputEvent& event);

protected:
    void updateInterpolationCeiling();
    virtual void moveWhilePlaying(double) {}
    virtual void checkForwardSpin();
    virtual void checkBackwardSpin();
    // After the block's frames, before the hand-over: the kind's own reports.
    virtual void afterRender(int) {}
    void renderFrames(int frames);
    void processInputEvent(const ScratchInputEvent& event);
    void onTouch(bool touched);
    void applyInputEvent(const ScratchInputEvent& event);
    void advanceFrames(int frames);
    void releaseIfIdle();
    double accumulatedInput() const { return m_accumulated; }
    double spinStopSpeedWhenPlaying() const { return m_spinStopSpeedWhenPlaying; }
    double turnsPerMinuteToStopSpin() const { return m_turnsPerMinuteToStopSpin; }
    // P and S of the spin end, scaled by the hub's speed factor unless the thresholds are nominal.
    double spinScale() const;

    bool requestedPlaying() const { return m_requestedPlaying.load(); }

    int m_produced = 0;
    int m_blockFrames = 0;

private:
    // Takes the event at the read cursor under a try-lock; false when none or the lock is busy.
    bool takeNext(ScratchInputEvent& event);
    bool peekNext(ScratchInputEvent& event);
    void advanceCursor();

    vey::refptr<Property> m_play;
    vey::refptr<Property> m_direction;
    vey::refptr<Property> m_spinStopSpeed;
    vey::refptr<Property> m_turnsToStopSpin;
    std::atomic<bool> m_requestedPlaying{false};
    bool m_touched = false;
    double m_step = 0.0;
    bool m_reversed = false;
    double m_spinStopSpeedWhenPlaying = 0.0;
    double m_turnsPerMinuteToStopSpin = 0.0;
    bool m_awaitingFirstEvent = true;
    int m_framesSinceEvent = 0;
    double m_lastEventTime = 0.0;
    int m_interpolationLength = 0;
    int m_interpolationCeiling = 0;
    float m_smoothedLength = 0.0f;
    int m_eventsInWindow = 0;
    std::atomic<int> m_framesSinceTarget{0};
    double m_velocity = 0.0;
    double m_predicted = 0.0;
    std::atomic<int> m_framesInWindow{0};
    double m_accumulated = 0.0;
    double m_target = 0.0;
    double m_angleAtEvent = 0.0;

    // The producer appends and frees; the audio thread only moves the cursor, under try-lock.
    std::list<ScratchInputEvent> m_queue;
    std::list<ScratchInputEvent>::iterator m_cursor;
    std::mutex m_queueMutex;
};

// The controller's jog wheel.
class JogWheelScratchControl : public TouchMoveScratchControl
{
public:
    JogWheelScratchControl(ScratchControl* hub, const vey::refptr<StateMap>& stateMap,
                           const QString& deckPath);

    double maxInterpolationFrames44k() const override { return 1300.0; }
    double smoothingFactor() const override { return 40.0; }
    void stateChanged(Property* property) override;
    void setSampleRate(float rate) override;
    void startScratch() override;
    void reset() override;

protected:
    void moveWhilePlaying(double time) override;
    void afterRender(int frames) override;

private:
    vey::refptr<Property> m_move;
    vey::refptr<Property> m_phaseMove;
    vey::refptr<Property> m_loopInMove;
    vey::refptr<Property> m_loopOutMove;
    vey::refptr<Property> m_touch;
    vey::refptr<Property> m_scratchEnable;
    vey::refptr<Property> m_nudgeStartWait;
    vey::refptr<Property> m_nudgeScalingProperty;
    vey::refptr<Property> m_nudgeSensitivity;
    double m_nudgeStartWaitTime = 0.0;
    double m_nudgeStartTime = 0.0;
    bool m_nudgeArmed = false;
    double m_nudgeScaling = 50.0;
    double m_nudgeSensitivityFactor = 1.0;
    double m_lastReported[3] = {0.0, 0.0, 0.0};
    bool m_scratchEnabled = false;
    bool m_wheelTouched = false;
};

// A mouse or touch drag on the waveform; not built on players and consoles.
class MouseScratchControl : public TouchMoveScratchControl
{
public:
    MouseScratchControl(ScratchControl* hub, const vey::refptr<StateMap>& stateMap, const QString& deckPath);

    void setSampleRate(float rate) override;
    void stateChanged(Property* property) override;
    void reset() override;

    double maxInterpolationFrames44k() const override { return 4600.0; }
    double smoothingFactor() const override { return 22.0; }
    double anglePerMillimeter() const { return m_anglePerMillimeter; }

protected:
    void checkForwardSpin() override;
    void checkBackwardSpin() override;
    void afterRender(int frames) override;

private:
    // The released drag spins on and slows by the decay.
    void spinInertia();

    vey::refptr<Property> m_scratchOrNudge;
    vey::refptr<Property> m_mouseTouch;
    vey::refptr<Property> m_anglePerMillimeterProperty;
    vey::refptr<Property> m_angleDecayProperty;
    vey::refptr<Property> m_angleTillLinearDecayProperty;
    double m_anglePerMillimeter = 0.0;
    double m_angleDecay = 0.0;
    double m_angleTillLinearDecay = 100.0;
    double m_lastBlockDelta = 0.0;
    bool m_mouseTouched = false;
};
