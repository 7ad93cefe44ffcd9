#pragma once

#include "scratch/ScratchControlBase.h"

#include <QString>

// The touch family of scratch controls (jog wheel, mouse): input events are queued on the main
// thread and interpolated into a per-frame angle stream on the audio thread. The engine that
// does so is still to come; the family keeps its deck properties, settings and interpolation
// ceiling.
class TouchMoveScratchControl : public ScratchControlBase
{
public:
    // `settings` names the interpolation minimum, maximum and angle preferences of the kind.
    TouchMoveScratchControl(ScratchControl* hub, const vey::refptr<StateMap>& stateMap,
                            const QString& deckPath, const QStringList& settings);

    void setSampleRate(float rate) override;
    void stateChanged(Property* property) override;

    // Frames over which input is interpolated, at 44.1 kHz, and the smoothing of the kind.
    virtual double maxInterpolationFrames44k() const = 0;
    virtual double smoothingFactor() const = 0;
    // The interpolation length's ceiling at the current sample rate.
    int interpolationCeiling() const { return m_interpolationCeiling; }
    bool reversed() const { return m_reversed; }

protected:
    void updateInterpolationCeiling();

private:
    vey::refptr<Property> m_play;
    vey::refptr<Property> m_direction;
    vey::refptr<Property> m_spinStopSpeed;
    vey::refptr<Property> m_turnsToStopSpin;
    double m_spinStopSpeedWhenPlaying = 0.0;
    double m_turnsPerMinuteToStopSpin = 0.0;
    int m_interpolationCeiling = 0;
    bool m_reversed = false;
};

// The controller's jog wheel.
class JogWheelScratchControl : public TouchMoveScratchControl
{
public:
    JogWheelScratchControl(ScratchControl* hub, const vey::refptr<StateMap>& stateMap,
                           const QString& deckPath);

    double maxInterpolationFrames44k() const override { return 1300.0; }
    double smoothingFactor() const override { return 40.0; }
};

// A mouse or touch drag on the waveform; not built on players and consoles.
class MouseScratchControl : public TouchMoveScratchControl
{
public:
    MouseScratchControl(ScratchControl* hub, const vey::refptr<StateMap>& stateMap, const QString& deckPath);

    void setSampleRate(float rate) override;
    void stateChanged(Property* property) override;

    double maxInterpolationFrames44k() const override { return 4600.0; }
    double smoothingFactor() const override { return 22.0; }
    double anglePerMillimeter() const { return m_anglePerMillimeter; }

private:
    vey::refptr<Property> m_anglePerMillimeterProperty;
    vey::refptr<Property> m_angleDecayProperty;
    vey::refptr<Property> m_angleTillLinearDecayProperty;
    double m_anglePerMillimeter = 0.0;
    double m_angleDecay = 0.0;
    double m_angleTillLinearDecay = 100.0;
};
