/*
 * Connects the headphone path's properties in the state tree to the audio nodes that do the work.
 * CueChannelControl builds the path: it creates the nodes, wraps them in child controls and puts
 * them into numbered slots of the CueChannel, leaving out the parts the configuration does not ask
 * for. From then on each property change arrives in a child's stateChanged, which turns the knob
 * position into a value for its node. The metronome also needs a sync group, which is handed down
 * through joinSyncGroup.
 */
#include "engine/mixer/CueChannelControl.h"

#include "engine/mixer/ChannelMetronome.h"
#include "engine/mixer/ChannelSubControls.h"
#include "engine/mixer/CueMix.h"
#include "engine/mixer/Mixer.h"
#include "engine/mixer/MixerProps.h"

#include "engine/deck/controls/PropertyAccess.h"
#include "engine/nodes/SideChainDsp.h"
#include "engine/sync/SyncGroup.h"

#include "core/statetree/StateValue.h"

#include <algorithm>

using namespace mixerprops;

CueMixControl::CueMixControl(vey::INode* parent, const vey::refptr<StateMap>& stateMap,
                             const vey::refptr<CueMix>& mix)
    : RefcountedStateNode(parent, "CueMix", stateMap), m_mix(mix)
{
    m_split = createProperty("Split", twoState("Off", "On", false), Observe);
    m_invert = createProperty("InvertSplit", twoState("Normal", "Invert", false), Observe | Keep);
    // Shown from -100 % to 100 %, position 0. Kept as a plain normalised value: the tree has no
    // translator of its own for the bilinear kind.
    m_blend = createProperty("Blend", normalized(0.0f, -100.0f, 100.0f, -1.0f, 0, "%.2f %%"), Observe);
}

// Defined here, where CueMix.h is included, because the header only forward declares the type that
// m_mix releases.
CueMixControl::~CueMixControl() = default;

void CueMixControl::stateChanged(Property* property)
{
    if (!property || ignored(property))
        return;
    if (property == m_split.get())
        m_mix->setSplit(deckprops::isOn(property));
    else if (property == m_invert.get())
        m_mix->setInvert(deckprops::isOn(property));
    else if (property == m_blend.get())
        m_mix->setBlend(std::clamp(position(property), 0.0f, 1.0f));
    else
        return;
    // The setters above store a parameter and nothing more; the gains follow from blend, split and
    // invert together, so they are worked out once after whichever of them changed. An unknown
    // property has returned before this point.
    m_mix->updateGains();
}

// ---------------------------------------------------------------------------------------------

CueMetronomeControl::CueMetronomeControl(vey::INode* parent, const vey::refptr<StateMap>& stateMap,
                                         const vey::refptr<ChannelMetronome>& metronome)
    : RefcountedStateNode(parent, "Metronome", stateMap), m_metronome(metronome)
{
    m_on = createProperty("On", twoState("No", "Yes", false), Observe);
    m_level = createProperty("Level", normalized(0.5f, 0.0f, 100.0f, -1.0f, 2, "%.2f %%"), Observe | Keep);
    m_decay = createProperty("Decay", normalized(0.5f, 0.0f, 100.0f, -1.0f, 0, "%.2f %%"), Observe);
    m_pitch = createProperty("Pitch", normalized(0.5f, 250.0f, 4000.0f, -1.0f, 6, "%.2f"), Observe);
    m_accentPitch =
        createProperty("AccentPitch", normalized(0.5f, 0.0f, 100.0f, -1.0f, 0, "%.2f %%"), Observe);
    m_accent = createProperty("Accent", normalized(0.2f, 0.0f, 100.0f, -1.0f, 0, "%.2f %%"), Observe);
}

CueMetronomeControl::~CueMetronomeControl()
{
    // The group was given this metronome in joinSyncGroup, so it has to be taken out before this
    // control lets go of it.
    if (m_group)
        m_group->removeMember(m_metronome);
}

void CueMetronomeControl::stateChanged(Property* property)
{
    if (!property || ignored(property))
        return;
    // The position is shaped per property. Level is squared for finer control at the quiet end, so
    // 0.5 gives a gain of 0.25; accent is scaled to at most 0.7, so its initial 0.2 gives 0.14.
    // The on switch is read from the property itself and does not use p.
    const float p = std::clamp(position(property), 0.0f, 1.0f);
    if (property == m_on.get())
        m_metronome->setOn(deckprops::isOn(property));
    else if (property == m_level.get())
        m_metronome->setLevelGain(p * p);
    else if (property == m_decay.get())
        m_metronome->setDecayPosition(p);
    else if (property == m_pitch.get())
        m_metronome->setPitchPosition(p);
    else if (property == m_accentPitch.get())
        m_metronome->setAccentPitchPosition(p);
    else if (property == m_accent.get())
        m_metronome->setAccentAmount(p * 0.7f);
}

void CueMetronomeControl::joinSyncGroup(const vey::refptr<vey::SyncGroup>& group)
{
    // A null group does not make the metronome leave its present one, and joining the same group
    // twice does not add it twice.
    if (!group || group == m_group)
        return;
    // Leaves the old group before m_group is overwritten, since that is the last reference here
    // through which it can be reached.
    if (m_group)
        m_group->removeMember(m_metronome);
    m_group = group;
    group->addMember(m_metronome);
}

// ---------------------------------------------------------------------------------------------

CueChannelControl::CueChannelControl(vey::INode* parent, const vey::refptr<StateMap>& stateMap,
                                     const vey::refptr<CueChannel>& chain, int deckCount)
    : RefcountedStateNode(parent, "Cue", stateMap), m_chain(chain)
{
    StateMap* map = stateMap.get();
    m_sideChain = vey::makeRefcounted<vey::SideChainDsp>();
    m_chain->setNode(m_sideChain.get(), 1);
    // The same CueMix goes to the control, which keeps a reference in m_mix, and to slot 0 of the
    // chain, so what the knobs set is what the audio path plays.
    auto mix = vey::makeRefcounted<CueMix>(deckCount);
    m_cueMix = vey::makeRefcounted<CueMixControl>(this, stateMap, mix);
    addChild(m_cueMix.get());
    m_chain->setNode(mix.get(), 0);
    // Without this setting m_volume stays null and slot 3 gets no node from here. The metronome,
    // limiter and meter below follow the same pattern, so code that uses them has to check for
    // null.
    if (config(map, "/Configuration/CueVolume")) {
        m_volume = vey::makeRefcounted<VolumeControl>(this, stateMap, 127, 4.0f);
        addChild(m_volume.get());
        m_chain->setNode(&m_volume->fader(), 3);
    }
    if (config(map, "/Configuration/Metronome")) {
        auto metronome = vey::makeRefcounted<ChannelMetronome>();
        m_metronome = vey::makeRefcounted<CueMetronomeControl>(this, stateMap, metronome);
        addChild(m_metronome.get());
        // The local reference ends with this block; the control's m_metronome goes on holding the
        // node.
        m_chain->setNode(metronome.get(), 2);
    }
    if (isLimiterActive(map)) {
        m_limiter =
            vey::makeRefcounted<LimiterControl>(this, stateMap, vey::makeRefcounted<ChannelLimiter>());
        addChild(m_limiter.get());
        m_chain->setNode(&m_limiter->limiter(), 4);
    }
    if (config(map, "/Configuration/Meter")) {
        m_meter = vey::makeRefcounted<MeterControl>(this, stateMap);
        addChild(m_meter.get());
        m_chain->setNode(&m_meter->meter(), 5);
    }
}

CueChannelControl::~CueChannelControl()
{
    // The children were built with this node as their parent, so they are detached before it goes,
    // in case something else still holds a reference to them. The casts give the list a single
    // element type, and a part that was not configured stays null and is skipped.
    for (StateNode* child :
         {static_cast<StateNode*>(m_cueMix.get()), static_cast<StateNode*>(m_volume.get()),
          static_cast<StateNode*>(m_metronome.get()), static_cast<StateNode*>(m_limiter.get()),
          static_cast<StateNode*>(m_meter.get())})
        if (child)
            child->detach(false);
}

void CueChannelControl::joinSyncGroup(const vey::refptr<vey::SyncGroup>& group)
{
    // Without a metronome the group is dropped here and not kept for later.
    if (m_metronome)
        m_metronome->joinSyncGroup(group);
}
