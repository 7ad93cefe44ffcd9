#pragma once

#include "core/refcount/Refcounted.h"

// The audio side of a deck's scratch hub, called by the track deck every block and idle pass.
class ScratchControlAudioInterface : public virtual vey::Irefcounted
{
public:
    // After the deck's events were dispatched on the idle pass.
    virtual void afterEventsProcessed() = 0;
    // The key lock of the deck; no hub acts on it so far.
    virtual void keyLockChanged(bool active) = 0;
    virtual void setSpeedFactor(double factor) = 0;
    virtual void setNominalThresholds(bool nominal) = 0;
    // Every block: the block's input channels, its frame count and the deck position in beats.
    virtual void processBlock(float** inputs, int frames, double position) = 0;
    virtual void setPlayState(int state) = 0;
    // The deck's playback tempo as the hub knows it.
    virtual double rate() = 0;
    virtual void setRate(double rate) = 0;
    virtual void resetPlatter() = 0;
};

// What a deck holds until a jog or platter control installs its hub: only the rate is kept.
class DummyScratchControlAudioInterface : public ScratchControlAudioInterface, public vey::refcounted
{
public:
    void afterEventsProcessed() override {}
    void keyLockChanged(bool) override {}
    void setSpeedFactor(double) override {}
    void setNominalThresholds(bool) override {}
    void processBlock(float**, int, double) override {}
    void setPlayState(int) override {}
    double rate() override { return m_rate; }
    void setRate(double rate) override { m_rate = rate; }
    void resetPlatter() override {}

private:
    double m_rate = 0.0;
};
