/*
 * Hosts a channel's sweep effects and switches between them from two properties, Value (the knob)
 * and Type (the selection). ChannelSweepFx keeps its effect nodes together in one chain, bypassed
 * until chosen, and SweepFxControl moves the bypass from one to the next and forwards the knob to
 * the selected effect's control. Node and control are registered separately and must share the
 * same index; index 0 means off.
 */
#include "engine/mixer/SweepFxControl.h"

#include "engine/mixer/MixerProps.h"

#include "engine/deck/controls/PropertyAccess.h"

#include "core/statetree/StateValue.h"

#include <algorithm>
#include <climits>

ChannelSweepFx::ChannelSweepFx(int channelIndex)
    : m_chain(vey::makeRefcounted<vey::DspChain>()), m_channelIndex(channelIndex)
{
    m_chain->setOwnDelegate(vey::makeRefcounted<vey::AudioDelegate>().get());
}

bool ChannelSweepFx::setStreamInfo(wzStreamInfo* info)
{
    m_chain->setStreamInfo(info);
    return vey::Dsp::setStreamInfo(info);
}

void ChannelSweepFx::process(int inputChannels, float** inputs, int outputChannels, float** outputs,
                             int frames, int* blockValue, float** extraChannels)
{
    m_chain->process(inputChannels, inputs, outputChannels, outputs, frames, blockValue, extraChannels);
}

void ChannelSweepFx::addEffect(int index, vey::Dsp* node)
{
    if (!node)
        return;
    // Nodes join the chain bypassed and are appended at its end, so selecting an effect later
    // needs no change to the chain, just a lifted bypass.
    node->setBypassRequested(true);
    m_chain->setNode(node, unsigned(m_chain->masterNodes().size()));
    m_nodes[index] = node;
}

vey::Dsp* ChannelSweepFx::effect(int index) const
{
    const auto it = m_nodes.find(index);
    return it == m_nodes.end() ? nullptr : it->second.get();
}

// ---------------------------------------------------------------------------------------------

SweepFxControl::SweepFxControl(vey::INode* parent, const vey::refptr<StateMap>& stateMap, int channelIndex)
    : RefcountedStateNode(parent, "SweepFx", stateMap),
      m_sweep(vey::makeRefcounted<ChannelSweepFx>(channelIndex))
{
    const int flags = 0x1F;
    // Shown from -100 % to 100 % around the neutral middle.
    m_value = createProperty(
        "Value", StateValue::makeNormalizedFloat("%.0f %", 0, 0, 0.5f, 0.5f, -100.0f, 100.0f, -1.0f), flags);
    // The upper bound is open because indices are whatever registerEffect() was given;
    // stateChanged() turns down those it does not know.
    m_type = createProperty("Type", StateValue::makeIntegerWithDefault(0, 0, INT_MAX), flags);
}

SweepFxControl::~SweepFxControl() = default;

void SweepFxControl::registerEffect(int index, const vey::refptr<SweepFxControlBase>& effect)
{
    m_effects[index] = effect;
}

SweepFxControlBase* SweepFxControl::effect(int index) const
{
    const auto it = m_effects.find(index);
    return it == m_effects.end() ? nullptr : it->second.get();
}

void SweepFxControl::stateChanged(Property* property)
{
    if (!property || mixerprops::ignored(property))
        return;
    if (property == m_value.get()) {
        // Remembered even with no effect selected, so that the next one chosen starts at the
        // knob's place. The middle, 0.5, is shown as 0 %, and 0.75 as 50 %.
        m_knob = std::clamp(mixerprops::position(property), 0.0f, 1.0f);
        if (SweepFxControlBase* e = m_selected ? effect(m_selected) : nullptr)
            e->setValue(m_knob);
    } else if (property == m_type.get()) {
        const int index = deckprops::integer(property);
        // A value with no effect behind it keeps the running selection.
        if (index == m_selected || (index != 0 && !effect(index)))
            return;
        // The outgoing effect is returned to neutral, while m_knob keeps the real position for its
        // successor.
        if (SweepFxControlBase* old = m_selected ? effect(m_selected) : nullptr)
            old->setValue(0.5f);
        m_selected = index;
        // This comes before the new node is enabled because both can be the same one: going from 2
        // to 0 and back to 2 leaves currentIndex() at 2 throughout, and bypassing last would
        // silence the effect just selected.
        if (vey::Dsp* current = m_sweep->effect(m_sweep->currentIndex()))
            current->setBypassRequested(true);
        if (index != 0) {
            // The control exists, as the check above turned unknown indices away. It receives the
            // knob position before the bypass is lifted, so the effect does not come in at the
            // neutral value.
            effect(index)->setValue(m_knob);
            m_sweep->setCurrentIndex(index);
            if (vey::Dsp* next = m_sweep->effect(index))
                next->setBypassRequested(false);
        } else if (m_sweep->wash() && m_sweep->currentIndex() == 2) {
            // Off from the wash: its tail must not come back when it is selected again. The node
            // is bypassed already; the audio thread clears at its next block.
            m_sweep->wash()->requestClear();
        }
    }
}
