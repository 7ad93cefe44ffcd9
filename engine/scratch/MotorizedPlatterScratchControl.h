#pragma once

#include "engine/cores/PlatterModel.h"
#include "engine/scratch/PlatterStateHandlers.h"
#include "engine/scratch/ScratchControlBase.h"

#include <QString>

#include <atomic>
#include <list>
#include <memory>
#include <mutex>

class EventManager;

// The motorised platter of devices with "/Configuration/MotorizedPlatters": the surface's
// readings of the platter's rotation become a per-frame angle stream; a platter model decides
// whether the platter stands, plays, is nudged, scratched or ramps, and its states become the
// deck's scratch states. The motor's speed goes back to the surface, held in phase with the
// deck while the motor carries the record, and a tempo jump or a change of direction widens the
// model's tolerance until the platter has caught up, so neither reads as a scratch.
class MotorizedPlatterScratchControl : public ScratchControlBase, public PlatterStateReceiver
{
public:
    MotorizedPlatterScratchControl(ScratchControl* hub, const vey::refptr<StateMap>& stateMap, int deckIndex,
                                   const QString& deckPath);
    ~MotorizedPlatterScratchControl() override;

    void setSampleRate(float rate) override;
    void setSpeedFactor(const double& factor) override;
    void reset() override;
    void stateChanged(Property* property) override;
    void platterStateChanged(PlatterModel& model) override;
    void processBlock(int, int frames) override;
    // The frame of a block of `frames` (ending now) that a reading stamped at stampMs applies to.
    static int readingFrame(double rate, double stampMs, double nowMs, int frames);
    void afterEventsProcessed() override;
    // Audio thread: the deck's play-state code (playing above 3).
    void setPlayState(int code) override;
    int latestPlatterState() const { return m_latestPlatterState; }
    bool motorEngaged() const { return m_motorEngaged.load(); }

    const PlatterModel& model() const { return m_model; }
    // Whenever the play state changes, with whether it is above 3: the motor turns at 33 1/3 rpm
    // (degrees per sample) in the deck's direction, scaled by the speed factor, or stands.
    virtual void setMotorRunning(bool running);
    double motorIncrement() const { return m_motorIncrement; }
    double speedFactor() const { return m_speedFactor; }
    EventManager& events() const { return *m_events; }

private:
    struct Reading
    {
        double diff = 0.0;
        double timeMs = 0.0;
        double motorDiffMs = 0.0;
    };
    void platterSteps(int untilFrame);
    void modelTick();
    // The control conditions the main thread set, taken over on the audio thread.
    void takeControls();
    void updateMotorStatus();
    bool enter(int state);
    // Audio thread: a speed factor the main thread set; sets the pending change or jump.
    void applySpeedRequest();
    // Audio thread: the motor's speed for this block, also the model's speed input.
    void updateMotorSpeed();
    // Audio thread: the model plays and its motor is on.
    bool modelDriven() const;
    void setJumpPending(bool pending);

    PlatterHandlerTable m_handlers;
    PlatterModel m_model;
    std::unique_ptr<EventManager> m_events;
    vey::refptr<Property> m_corruptData;
    vey::refptr<Property> m_speedOutOfRange;
    vey::refptr<Property> m_ignoreNextRampProperty;
    double m_speedFactor = 1.0;
    double m_motorIncrement = 0.0;
    bool m_motorRunning = false;
    bool m_reverse = false;
    std::atomic<int> m_latestPlatterStateShared{0};
    int m_latestPlatterState = 0;
    int m_shownPlatterState = 0;
    std::atomic<bool> m_ignoreNextRampShared{false};
    bool m_ignoreNextRamp = false;

    vey::refptr<Property> m_move;
    vey::refptr<Property> m_motorOnProperty;
    vey::refptr<Property> m_layerProperty;
    vey::refptr<Property> m_userAction;
    vey::refptr<Property> m_scratchIndication;
    vey::refptr<Property> m_showUserAction;
    vey::refptr<Property> m_syncMode;
    vey::refptr<Property> m_editBpm;
    vey::refptr<Property> m_editLoopIn;
    vey::refptr<Property> m_editLoopOut;
    vey::refptr<Property> m_direction;
    vey::refptr<Property> m_platterMode;
    vey::refptr<Property> m_powerFail;

    // Set on the main thread, read on the audio thread.
    std::atomic<bool> m_motorEngaged{false};
    std::atomic<bool> m_motorOnInput{true};
    std::atomic<bool> m_layerInput{false};
    std::atomic<bool> m_syncOn{false};
    std::atomic<bool> m_highNudge{false};
    std::atomic<bool> m_editBpmOn{false};
    std::atomic<bool> m_editLoopInOn{false};
    std::atomic<bool> m_editLoopOutOn{false};
    std::atomic<bool> m_platterModeOn{false};
    std::atomic<int> m_playCode{0};
    bool m_motorScratchMode = false;

    // The readings: the main thread appends and frees, the audio thread moves the cursor.
    std::list<Reading> m_readings;
    std::list<Reading>::iterator m_readingCursor;
    std::mutex m_readingMutex;

    double m_motorSpeedPerFrame = 0.0;
    double m_accumulatedPlatter = 0.0;
    double m_accumulatedMotor = 0.0;
    double m_positionError = 0.0;
    double m_motionDirection = -1.0;
    double m_accumulatedReading = 0.0;
    double m_renderedPosition = 0.0;
    double m_correctedVelocity = 0.0;
    double m_smoothedVelocity = 0.0;
    double m_readingVelocity = 0.0;
    int m_framesSinceReading = 0;
    int m_staleLimit = 1499;
    int m_tickCountdown = 32;
    int m_tickPeriod = 32;
    double m_slowVelocity = 0.0;
    double m_slowSpeed = 0.0;
    double m_nudgeRatio = 1.0;
    int m_produced = 0;

    vey::refptr<Property> m_stopImmediately;
    vey::refptr<Property> m_motorSpeed;
    // Entries into the play state "stopping at once", counted on the audio thread so that the
    // idle pass shows each one even when the state has moved on by then.
    std::atomic<unsigned> m_stopImmediatelyCount{0};
    unsigned m_stopImmediatelyShown = 0;
    std::atomic<int> m_audioPlayCode{0};
    std::atomic<double> m_requestedSpeed{1.0};
    double m_targetSpeed = 1.0;
    double m_heldSpeed = 1.0;
    // The normalised speed for "ExternalPlatterMotorSpeed", from the audio thread.
    std::atomic<float> m_motorSpeedShown{0.5f};
    double m_lastScale = 1.0;
    double m_lastLayer = 0.0;
};
