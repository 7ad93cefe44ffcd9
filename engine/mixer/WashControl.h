#pragma once

#include "engine/mixer/ChannelWash.h"
#include "engine/mixer/SweepFxControl.h"

// "/Engine/Mixer/Channel%1/Wash": the tempo-synced echo of the sweep knob. Left of the centre it
// echoes half a beat, right of it one beat, deeper the further the knob goes; the tempo is that
// of the deck feeding the channel.
class WashControl : public SweepFxControlBase
{
public:
    static constexpr int EffectIndex = 2;

    WashControl(vey::INode* parent, const vey::refptr<StateMap>& stateMap, int channelIndex);
    ~WashControl() override;

    void setValue(float knob) override;
    void stateChanged(Property* property) override;

    ChannelWash& wash() const { return *m_wash; }
    // The targets a knob position gives.
    static ChannelWash::Targets targetsFor(float knob);

private:
    vey::refptr<ChannelWash> m_wash;
    vey::refptr<Property> m_tempo;
    float m_knob = 0.5f;
};
