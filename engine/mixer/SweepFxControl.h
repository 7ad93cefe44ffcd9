#pragma once

#include "engine/nodes/DspChain.h"
#include "engine/mixer/ChannelWash.h"

#include "core/statetree/StateNode.h"

#include <map>

// A channel's one-knob sweep effects, run one at a time in a sub-chain; every effect starts
// bypassed.
class ChannelSweepFx : public vey::Dsp
{
public:
    explicit ChannelSweepFx(int channelIndex);

    void process(int inputChannels, float** inputs, int outputChannels, float** outputs, int frames,
                 int* blockValue, float** extraChannels) override;
    void processEvents() override { m_chain->processEvents(); }
    void processTempo(int flags, double beatOffset) override { m_chain->processTempo(flags, beatOffset); }
    bool setStreamInfo(wzStreamInfo* info) override;

    // Control side: appends the effect's node to the sub-chain, bypassed.
    void addEffect(int index, vey::Dsp* node);
    vey::Dsp* effect(int index) const;
    // The wash node, whose tail is cleared when the sweep effects are switched off from it.
    void setWash(ChannelWash* wash) { m_wash = wash; }
    ChannelWash* wash() const { return m_wash.get(); }
    int currentIndex() const { return m_current; }
    void setCurrentIndex(int index) { m_current = index; }

private:
    vey::refptr<vey::DspChain> m_chain;
    std::map<int, vey::refptr<vey::Dsp>> m_nodes;
    vey::refptr<ChannelWash> m_wash;
    int m_current = 1;
    int m_channelIndex;
};

// The knob behind one sweep effect; the effect maps 0 to 1 (0.5 neutral) onto its DSP node.
class SweepFxControlBase : public RefcountedStateNode
{
public:
    using RefcountedStateNode::RefcountedStateNode;
    virtual void setValue(float knob) = 0;
};

// "/Engine/Mixer/Channel%1/SweepFx": the sweep knob ("Value") and the effect choice ("Type":
// 0 none, 1 dual filter, 2 wash).
class SweepFxControl : public RefcountedStateNode
{
public:
    SweepFxControl(vey::INode* parent, const vey::refptr<StateMap>& stateMap, int channelIndex);
    ~SweepFxControl() override;

    void stateChanged(Property* property) override;
    void registerEffect(int index, const vey::refptr<SweepFxControlBase>& effect);
    SweepFxControlBase* effect(int index) const;
    ChannelSweepFx& sweep() const { return *m_sweep; }
    int selectedIndex() const { return m_selected; }

private:
    vey::refptr<Property> m_value, m_type;
    int m_selected = 0;
    float m_knob = 0.5f;
    std::map<int, vey::refptr<SweepFxControlBase>> m_effects;
    vey::refptr<ChannelSweepFx> m_sweep;
};
