/*
 * Declares the state-tree nodes for listening in the headphones: one for the cue blend, one for
 * the click, and a parent that owns both and assembles the path. Each node holds counted
 * references to its audio object and to the properties it listens to, and its stateChanged carries
 * values from the properties to that object. The parent passes a sync group on to the metronome
 * node.
 */
#pragma once

#include "core/statetree/StateNode.h"

// Declared by name only, which is enough for the references and pointers below; code that calls
// into these types has to include their own headers.
class ChannelMetronome;
class CueChannel;
class CueMix;
class LimiterControl;
class MeterControl;
class VolumeControl;
namespace vey {
class SideChainDsp;
class SyncGroup;
} // namespace vey

// "/Engine/Mixer/Cue/CueMix": blend and split of cue and main mix in the headphones.
class CueMixControl : public RefcountedStateNode
{
public:
    CueMixControl(vey::INode* parent, const vey::refptr<StateMap>& stateMap, const vey::refptr<CueMix>& mix);
    ~CueMixControl() override;
    void stateChanged(Property* property) override;
    // Dereferences without a check, so the constructor has to be given a real mix.
    CueMix& mix() const { return *m_mix; }

private:
    vey::refptr<CueMix> m_mix;
    vey::refptr<Property> m_split, m_invert, m_blend;
};

// "/Engine/Mixer/Cue/Metronome": the click in the headphones.
class CueMetronomeControl : public RefcountedStateNode
{
public:
    CueMetronomeControl(vey::INode* parent, const vey::refptr<StateMap>& stateMap,
                        const vey::refptr<ChannelMetronome>& metronome);
    ~CueMetronomeControl() override;
    void stateChanged(Property* property) override;
    // The metronome follows the group's tempo and beat.
    void joinSyncGroup(const vey::refptr<vey::SyncGroup>& group);
    ChannelMetronome& metronome() const { return *m_metronome; }

private:
    vey::refptr<ChannelMetronome> m_metronome;
    // stateChanged finds out which of these changed by comparing pointers.
    vey::refptr<Property> m_on, m_level, m_decay, m_pitch, m_accentPitch, m_accent;
    // Null until a group is joined. Kept so that the metronome can be removed from it on a change
    // of group or on destruction.
    vey::refptr<vey::SyncGroup> m_group;
};

// "/Engine/Mixer/Cue": the pre-listen path. Slots: 0 cue mix, 1 side chain, 2 metronome,
// 3 cue volume, 4 limiter, 5 meter.
class CueChannelControl : public RefcountedStateNode
{
public:
    CueChannelControl(vey::INode* parent, const vey::refptr<StateMap>& stateMap,
                      const vey::refptr<CueChannel>& chain, int deckCount);
    ~CueChannelControl() override;

    void joinSyncGroup(const vey::refptr<vey::SyncGroup>& group);
    CueChannel& chain() const { return *m_chain; }
    // Returned as a reference because the constructor creates it in every configuration. The four
    // accessors below return null when their part is not configured.
    CueMixControl& cueMix() const { return *m_cueMix; }
    CueMetronomeControl* metronome() const { return m_metronome.get(); }
    VolumeControl* volume() const { return m_volume.get(); }
    LimiterControl* limiter() const { return m_limiter.get(); }
    MeterControl* meter() const { return m_meter.get(); }

private:
    vey::refptr<CueChannel> m_chain;
    vey::refptr<VolumeControl> m_volume;
    vey::refptr<CueMetronomeControl> m_metronome;
    vey::refptr<LimiterControl> m_limiter;
    vey::refptr<MeterControl> m_meter;
    vey::refptr<CueMixControl> m_cueMix;
    vey::refptr<vey::SideChainDsp> m_sideChain;
};
