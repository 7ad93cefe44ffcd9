#pragma once

#include "core/statetree/StateNode.h"

#include <memory>

class ChannelDJFx;
class EventManager;
class SimpleFilter;

// "/Engine/Mixer/Channel%1/DJFx": the control side of a channel's DJ effect. It never touches
// audio; every change goes as an event over the bus it shares with its ChannelDJFx.
class DJFxControl : public RefcountedStateNode
{
public:
    DJFxControl(vey::INode* parent, const vey::refptr<StateMap>& stateMap, int channelIndex);
    ~DJFxControl() override;

    void stateChanged(Property* property) override;
    // The mixer-wide switch: refused writes while DJ effects are disabled.
    void setEnabled(bool enabled);
    // Idle pass: deletes the events the audio side has taken.
    void idle();

    void applyPreselection();
    void sendMix();
    void sendAmount();
    void sendRate();

    ChannelDJFx& dsp() const { return *m_dsp; }
    EventManager& bus() const { return *m_bus; }
    int currentEffect() const { return m_effect; }

    static const float RateBeats[13];

private:
    void post(class Event* event);

    std::shared_ptr<EventManager> m_bus;
    vey::refptr<ChannelDJFx> m_dsp;
    vey::refptr<SimpleFilter> m_mainFilter, m_pressFilter, m_knob2Filter;
    vey::refptr<Property> m_preselect, m_firstParameter, m_secondParameter, m_selecting, m_select,
        m_selectPressed, m_selectTouched, m_knob2Target, m_type, m_amount, m_rate, m_mix, m_active,
        m_assigned, m_bpm;
    int m_effect = 0;
};
