#include "scratch/TouchMoveScratchControl.h"

#include "deck/controls/PropertyAccess.h"

#include "statetree/StateMap.h"
#include "statetree/StateValue.h"

namespace {

const QString Scratching = QStringLiteral("/Client/Preferences/Scratching/");

} // namespace

TouchMoveScratchControl::TouchMoveScratchControl(ScratchControl* hub, const vey::refptr<StateMap>& stateMap,
                                                 const QString& deckPath, const QStringList& settings)
    : ScratchControlBase(hub, stateMap)
{
    if (stateMap) {
        m_play = stateMap->findProperty(deckPath + "/Play");
        m_direction = stateMap->findProperty(deckPath + "/Track/Direction");
    }
    m_spinStopSpeed = observeExisting(Scratching + "SpinStopSpeedWhenPlaying");
    m_turnsToStopSpin = observeExisting(Scratching + "TurnsPerMinuteToStopSpin");
    for (const QString& setting : settings)
        observeExisting(Scratching + setting);
}

void TouchMoveScratchControl::setSampleRate(float rate)
{
    ScratchControlBase::setSampleRate(rate);
    updateInterpolationCeiling();
}

void TouchMoveScratchControl::updateInterpolationCeiling()
{
    m_interpolationCeiling = int(sampleRate() / 44100.0 * maxInterpolationFrames44k());
}

void TouchMoveScratchControl::stateChanged(Property* property)
{
    if (property == m_spinStopSpeed.get())
        m_spinStopSpeedWhenPlaying = deckprops::number(property);
    else if (property == m_turnsToStopSpin.get())
        m_turnsPerMinuteToStopSpin = deckprops::number(property);
    else if (property == m_direction.get())
        m_reversed = deckprops::isOn(property);
}

JogWheelScratchControl::JogWheelScratchControl(ScratchControl* hub, const vey::refptr<StateMap>& stateMap,
                                               const QString& deckPath)
    : TouchMoveScratchControl(hub, stateMap, deckPath, {})
{
    for (const char* name : {"ExternalScratchWheelMove", "ExternalScratchWheelPhaseMove",
                             "ExternalScratchWheelLoopInMove", "ExternalScratchWheelLoopOutMove"})
        createObserved(name, StateValue::makeDeltaAction());
    createObserved("ExternalScratchWheelTouch",
                   StateValue::makeTwoStateValue("Wheel Released", "Wheel Held", false));
    createObserved("ExternalScratchWheelScratchEnable",
                   StateValue::makeTwoStateValue("Disabled", "Enabled", false));
    observeExisting(Scratching + "NudgeStartWaitTime");
    observeExisting(Scratching + "NudgeScaling");
    observeExisting(QStringLiteral("/Client/Preferences/NudgeSensitivity"));
    updateInterpolationCeiling();
}

MouseScratchControl::MouseScratchControl(ScratchControl* hub, const vey::refptr<StateMap>& stateMap,
                                         const QString& deckPath)
    : TouchMoveScratchControl(hub, stateMap, deckPath,
                              {QStringLiteral("MouseScratchMinimumInterpolationTime"),
                               QStringLiteral("MouseScratchMaximumInterpolationTime"),
                               QStringLiteral("MouseMaximumInterpolationAngle")})
{
    createObserved("MouseScratchOrNudge", StateValue::makeDeltaAction());
    createObserved("MouseScratchTouch", StateValue::makeTwoStateValue("Mouse Released", "Mouse Held", false));
    m_anglePerMillimeterProperty = observeExisting(Scratching + "MouseAnglePerMillimeter");
    m_angleDecayProperty = observeExisting(Scratching + "MouseAngleDecayPerSecond");
    m_angleTillLinearDecayProperty = observeExisting(Scratching + "MouseAngleTillLinearDecay");
    updateInterpolationCeiling();
}

void MouseScratchControl::setSampleRate(float rate)
{
    TouchMoveScratchControl::setSampleRate(rate);
    reset();
}

void MouseScratchControl::stateChanged(Property* property)
{
    if (property == m_anglePerMillimeterProperty.get())
        m_anglePerMillimeter = deckprops::number(property);
    else if (property == m_angleDecayProperty.get())
        m_angleDecay = deckprops::number(property);
    else if (property == m_angleTillLinearDecayProperty.get())
        m_angleTillLinearDecay = deckprops::number(property, 100.0);
    else
        TouchMoveScratchControl::stateChanged(property);
}
