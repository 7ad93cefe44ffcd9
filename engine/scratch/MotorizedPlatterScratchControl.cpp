#include "scratch/MotorizedPlatterScratchControl.h"

#include "deck/controls/PropertyAccess.h"
#include "deck/events/EventManager.h"

#include "statetree/StateMap.h"
#include "statetree/StateValue.h"

#include <cmath>

MotorizedPlatterScratchControl::MotorizedPlatterScratchControl(ScratchControl* hub,
                                                               const vey::refptr<StateMap>& stateMap,
                                                               int deckIndex, const QString& deckPath)
    : ScratchControlBase(hub, stateMap), m_events(std::make_unique<EventManager>())
{
    m_model.receiver = this;
    m_model.installHandlers(&m_handlers);
    setSampleRate(44100.0f);
    m_model.process();

    createObserved("MotorizedPlatterMove", StateValue::makePlatterMidi());
    m_corruptData =
        createObserved("ExternalPlatterCorruptData", StateValue::makeTwoStateValue("", "", false));
    m_speedOutOfRange =
        createProperty("ExternalPlatterSpeedOutOfRange", StateValue::makeTwoStateValue("", "", false), Keep);
    createProperty("ExternalPlatterStopImmediately", StateValue::makeActionTriggerValue("", ""), Keep);
    createProperty("ExternalPlatterMotorSpeed",
                   StateValue::makeNormalizedFloat("%.0f%%", 0, 0, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f), Keep);
    createObserved("ExternalPlatterMotorOn", StateValue::makeTwoStateValueOn("", ""));
    createObserved("ExternalPlatterLayerActive", StateValue::makeTwoStateValue("", "", false));
    createObserved("PlatterUserAction", StateValue::makeTwoStateValue("", "", false));
    createObserved("MotorizedPlatterScratch", StateValue::makeTwoStateValue("", "", false));
    m_ignoreNextRampProperty =
        createObserved("ExternalPlatterIgnoreNextRamp", StateValue::makeActionTriggerValue("", ""));

    const QString n = QString::number(deckIndex + 1);
    observeExisting(QStringLiteral("/Client/Preferences/ShowPlatterUserAction"));
    observeExisting(QStringLiteral("/Engine/Deck%1/SyncMode").arg(n));
    observeExisting(QStringLiteral("/GUI/TrackDeckEditBPM%1").arg(n));
    observeExisting(QStringLiteral("/GUI/TrackDeckEditLoopIn%1").arg(n));
    observeExisting(QStringLiteral("/GUI/TrackDeckEditLoopOut%1").arg(n));
    observeExisting(deckPath + "/Track/Direction");
    observeExisting(QStringLiteral("/Client/Preferences/Profile/Application/PlatterMode"));
    observeExisting(QStringLiteral("/GUI/Scripted/PowerFail"));
}

MotorizedPlatterScratchControl::~MotorizedPlatterScratchControl() = default;

void MotorizedPlatterScratchControl::setSampleRate(float rate)
{
    ScratchControlBase::setSampleRate(rate);
    const double r = sampleRate();
    m_model.setSampleRate(r);
    m_model.motion.unitSpeed = 200.0 / r;
    m_model.smoothingCoefficient = 1.0 - std::exp(-1.0 / (r * 0.005));
    m_model.updateSpeed();
}

void MotorizedPlatterScratchControl::setSpeedFactor(const double& factor)
{
    m_speedFactor = factor;
    m_model.motion.speed = factor;
    m_model.updateSpeed();
    // The hub calls this on the audio thread: the flag follows on the main thread's next change.
}

void MotorizedPlatterScratchControl::setMotorRunning(bool running)
{
    m_motorRunning = running;
    m_motorIncrement =
        running ? 0.5555555555555556 * 360.0 / double(sampleRate()) * (m_reverse ? -1.0 : 1.0) * m_speedFactor
                : 0.0;
}

void MotorizedPlatterScratchControl::reset()
{
    ScratchControlBase::reset();
}

void MotorizedPlatterScratchControl::stateChanged(Property* property)
{
    // Set by the surface to report a bad reading: acknowledged at once.
    if (property == m_corruptData.get() && deckprops::isOn(property)) {
        deckprops::setOn(property, false);
    } else if (property == m_ignoreNextRampProperty.get() && deckprops::isOn(property)) {
        m_ignoreNextRamp = true;
        deckprops::setOn(property, false);
    }
}

void MotorizedPlatterScratchControl::platterStateChanged(PlatterModel& model)
{
    m_latestPlatterState = model.stateId;
}
