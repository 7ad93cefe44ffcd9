#pragma once

#include "engine/mixer/ChannelEqualizer.h"
#include "engine/mixer/ChannelLimiter.h"
#include "engine/mixer/ChannelMeter.h"
#include "engine/mixer/Fader.h"

#include "core/statetree/StateNode.h"

#include <vector>

class HeadphoneChannel;
class MainChannel;
class OutputChannel;
class ZoneChannel;

// "Trim": the channel's input gain knob.
class TrimControl : public RefcountedStateNode
{
public:
    TrimControl(vey::INode* parent, const vey::refptr<StateMap>& stateMap, int knobFlags);
    ~TrimControl() override;
    void stateChanged(Property* property) override;

    djfx::TrimFader& fader() const { return *m_fader; }
    Property* knob() const { return m_knob.get(); }

private:
    vey::refptr<djfx::TrimFader> m_fader;
    vey::refptr<Property> m_knob;
};

// "Equalizer": three knobs over both band sets, the type and crossovers from the preferences.
class EqualizerControl : public RefcountedStateNode
{
public:
    EqualizerControl(vey::INode* parent, const vey::refptr<StateMap>& stateMap,
                     const vey::refptr<ChannelEqualizer>& equalizer);
    ~EqualizerControl() override;
    void stateChanged(Property* property) override;

    ChannelEqualizer& equalizer() const { return *m_equalizer; }
    // The knob tables: shelving gain in dB (128 entries), isolator gain (256 entries).
    static float shelvingGain(float knob);
    static float isolatorGain(float knob);

private:
    vey::refptr<ChannelEqualizer> m_equalizer;
    vey::refptr<Property> m_high, m_mid, m_low;
    vey::refptr<Property> m_type, m_highXO, m_lowXO;
    float m_lastLow = 0.0f, m_lastMid = 0.0f, m_lastHigh = 0.0f;
};

// "Volume": a level 0 to 127 on a channel fader (curve byte 64).
class VolumeControl : public RefcountedStateNode
{
public:
    VolumeControl(vey::INode* parent, const vey::refptr<StateMap>& stateMap, int defaultLevel,
                  float gainFactor);
    ~VolumeControl() override;
    void stateChanged(Property* property) override;

    djfx::ChannelFader& fader() const { return *m_fader; }
    Property* level() const { return m_level.get(); }

private:
    vey::refptr<djfx::ChannelFader> m_fader;
    vey::refptr<Property> m_level;
};

// "Meter": shows its meter's window and held peaks.
class MeterControl : public RefcountedStateNode
{
public:
    MeterControl(vey::INode* parent, const vey::refptr<StateMap>& stateMap);
    ~MeterControl() override;

    // Control side, every idle step.
    void updateDisplay();
    ChannelMeter& meter() const { return *m_meter; }

private:
    vey::refptr<Property> m_volume, m_peak;
    vey::refptr<ChannelMeter> m_meter;
};

// "Limiter": threshold, knee, make-up, release and activation of a limiter.
class LimiterControl : public RefcountedStateNode
{
public:
    LimiterControl(vey::INode* parent, const vey::refptr<StateMap>& stateMap,
                   const vey::refptr<ChannelLimiter>& limiter);
    ~LimiterControl() override;
    void stateChanged(Property* property) override;

    ChannelLimiter& limiter() const { return *m_limiter; }
    // 0 no reduction, 1 eight dB or more.
    float shownGainReduction() const { return m_shownReduction; }
    // Idle step: jumps up at once, falls by 0.08 per step.
    void updateGainReduction();

private:
    vey::refptr<ChannelLimiter> m_limiter;
    vey::refptr<Property> m_threshold, m_knee, m_makeUp, m_release, m_activation;
    float m_shownReduction = 0.0f;
};

// "Crossfader": the channel's side of the crossfader.
class ChannelCrossfaderControl : public RefcountedStateNode
{
public:
    ChannelCrossfaderControl(vey::INode* parent, const vey::refptr<StateMap>& stateMap, int channelIndex,
                             VolumeControl* volume);
    ~ChannelCrossfaderControl() override;
    void stateChanged(Property* property) override;

    ChannelCrossfader& crossfader() const { return *m_crossfader; }

private:
    vey::refptr<ChannelCrossfader> m_crossfader;
    VolumeControl* m_volume;
    vey::refptr<Property> m_sendLeft, m_sendRight, m_position, m_curve, m_postLevel, m_level;
};

// "Zone": the zone output; "Active" off skips the zone player.
class ZoneChannelControl : public RefcountedStateNode
{
public:
    ZoneChannelControl(vey::INode* parent, const vey::refptr<StateMap>& stateMap,
                       const vey::refptr<ZoneChannel>& chain);
    ~ZoneChannelControl() override;
    void stateChanged(Property* property) override;

private:
    vey::refptr<ZoneChannel> m_chain;
    vey::refptr<Property> m_active;
};

// "HeadphoneChannel": the headphones hear the cue (slot 0) or the preview (slot 1).
class HeadphoneChannelControl : public RefcountedStateNode
{
public:
    HeadphoneChannelControl(vey::INode* parent, const vey::refptr<StateMap>& stateMap,
                            const vey::refptr<HeadphoneChannel>& chain);
    ~HeadphoneChannelControl() override;
    void stateChanged(Property* property) override;

private:
    vey::refptr<HeadphoneChannel> m_chain;
    vey::refptr<Property> m_preview;
};

// "Main": the main mix and its optional volume.
class MainChannelControl : public RefcountedStateNode
{
public:
    MainChannelControl(vey::INode* parent, const vey::refptr<StateMap>& stateMap,
                       const vey::refptr<MainChannel>& chain);
    ~MainChannelControl() override;
    void setVolume(const vey::refptr<VolumeControl>& volume) { m_volume = volume; }

private:
    vey::refptr<MainChannel> m_chain;
    vey::refptr<VolumeControl> m_volume;
};

// "Output": the master output's limiter and meter.
class OutputChannelControl : public RefcountedStateNode
{
public:
    OutputChannelControl(vey::INode* parent, const vey::refptr<StateMap>& stateMap,
                         const vey::refptr<OutputChannel>& chain);
    ~OutputChannelControl() override;
    void setLimiter(const vey::refptr<LimiterControl>& limiter) { m_limiter = limiter; }
    void setMeter(const vey::refptr<MeterControl>& meter) { m_meter = meter; }
    LimiterControl* limiter() const { return m_limiter.get(); }
    MeterControl* meter() const { return m_meter.get(); }

private:
    vey::refptr<OutputChannel> m_chain;
    vey::refptr<LimiterControl> m_limiter;
    vey::refptr<MeterControl> m_meter;
};

// Whether the output and cue limiters exist: "/Configuration/Limiter" and the constant
// "/Constants/LimiterActive" (a text reads "true" in any case; another value counts as true).
bool isLimiterActive(StateMap* map);
