#pragma once

#include "cores/PlatterModel.h"
#include "scratch/PlatterStateHandlers.h"
#include "scratch/ScratchControlBase.h"

#include <QString>

#include <memory>

class EventManager;

// The motorised platter of devices with "/Configuration/MotorizedPlatters": its deck
// properties, the settings and GUI edit modes it follows, its platter model and its own event
// bus. How readings become scratching and motor speed is still to come.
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

    const PlatterModel& model() const { return m_model; }
    // Whenever the play state changes, with whether it is above 3: the motor turns at 33 1/3 rpm
    // (degrees per sample) in the deck's direction, scaled by the speed factor, or stands.
    virtual void setMotorRunning(bool running);
    double motorIncrement() const { return m_motorIncrement; }
    double speedFactor() const { return m_speedFactor; }
    EventManager& events() const { return *m_events; }

private:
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
    int m_latestPlatterState = 0;
    bool m_ignoreNextRamp = false;
};
