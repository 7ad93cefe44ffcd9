/*
 * Builds one mixer channel's controls from the configuration and puts the DSP node of each into a
 * slot of the channel's chain. After that, control reaches it through property changes:
 * stateChanged passes the line switch to the chain, selects the source, opens the cue send and
 * keeps PFL in step with the other channels. Sources are registered by type first and enter the
 * chain only when setDspType picks them. The cue chain should be set before a sampler source is
 * selected, because the sampler's cue receiver is looked up during that switch.
 */
#include "engine/mixer/MixerChannelControl.h"

#include "engine/mixer/ChannelDJFx.h"
#include "engine/mixer/ChannelSubControls.h"
#include "engine/mixer/DJFxControl.h"
#include "engine/mixer/DualFilterControl.h"
#include "engine/mixer/FaderCurves.h"
#include "engine/mixer/Mixer.h"
#include "engine/mixer/MixerProps.h"
#include "engine/mixer/SweepFxControl.h"
#include "engine/mixer/WashControl.h"
#include "engine/sampler/X7TesselInstance.h"

#include "engine/deck/controls/PropertyAccess.h"
#include "engine/nodes/SideChainDsp.h"

#include "core/statetree/StateMap.h"
#include "core/statetree/StateValue.h"

#include <algorithm>

using namespace mixerprops;

namespace {

// Indices count from 0 but paths from 1: index 0 with "PFL" gives "/Engine/Mixer/Channel1/PFL".
QByteArray channelPath(int index, const char* name)
{
    return "/Engine/Mixer/Channel" + QByteArray::number(index + 1) + "/" + name;
}

} // namespace

// Each configuration switch that is off leaves its member null and its slot unset, so later code
// has to test these members before using them.
MixerChannelControl::MixerChannelControl(vey::INode* parent, const vey::refptr<StateMap>& stateMap,
                                         const vey::refptr<MixerChannel>& chain, int channelIndex)
    : RefcountedStateNode(parent, "Channel" + std::to_string(channelIndex + 1), stateMap), m_chain(chain),
      m_index(channelIndex)
{
    StateMap* map = stateMap.get();
    const int listed = Observe | ForceDefault | Keep;
    m_line = createProperty("Line", twoState("Off", "On", false), listed);
    m_pfl = createProperty("PFL", twoState("Off", "On", false), listed);
    // Only read at the moment PFL turns on; stateChanged has no branch for it, so switching the
    // preference changes no PFL by itself.
    m_cueSolo = existing(map, "/Client/Preferences/CueSolo");
    const bool lockType = config(map, "/Configuration/LockDeckType");
    m_dspTypeProperty = createProperty(
        "DSPType", StateValue::fromQStringListWithIndex(0, 0, {"Track", "SuperLooper", "BPC"}, false),
        lockType ? 0x1F : 0);
    m_autoPfl = existing(map, "/Engine/Mixer/AutoPFLDeckIndex");
    // This property belongs to the mixer, not to this node, so it is observed explicitly and the
    // destructor has to undo it.
    observe(m_autoPfl.get(), this);

    if (config(map, "/Configuration/Trim")) {
        m_trim = vey::makeRefcounted<TrimControl>(this, stateMap, Observe);
        addChild(m_trim.get());
        m_chain->setNode(&m_trim->fader(), TrimSlot);
    }
    if (config(map, "/Configuration/Equalizer")) {
        auto equalizer = vey::makeRefcounted<ChannelEqualizer>();
        // The control and the chain share this one equalizer: the control adjusts the same object
        // that the chain renders.
        m_equalizer = vey::makeRefcounted<EqualizerControl>(this, stateMap, equalizer);
        addChild(m_equalizer.get());
        m_chain->setNode(equalizer.get(), EqualizerSlot);
    }
    if (config(map, "/Configuration/SweepFx")) {
        m_sweep = vey::makeRefcounted<SweepFxControl>(this, stateMap, m_index);
        addChild(m_sweep.get());
        m_chain->setNode(&m_sweep->sweep(), SweepSlot);
        if (config(map, "/Configuration/SweepFx/DualFilter")) {
            m_dualFilter = vey::makeRefcounted<DualFilterControl>(this, stateMap);
            addChild(m_dualFilter.get());
            // The control and the sweep DSP each keep their own entry for an effect, so both must
            // be given the same index.
            m_sweep->registerEffect(1, m_dualFilter);
            m_sweep->sweep().addEffect(1, &m_dualFilter->dsp());
        }
        if (config(map, "/Configuration/SweepFx/Wash")) {
            m_wash = vey::makeRefcounted<WashControl>(this, stateMap, m_index);
            addChild(m_wash.get());
            m_sweep->registerEffect(WashControl::EffectIndex, m_wash);
            m_sweep->sweep().addEffect(WashControl::EffectIndex, &m_wash->wash());
            m_sweep->sweep().setWash(&m_wash->wash());
        }
        const QString model = deckprops::text(map ? map->findProperty("/Configuration/Name").get() : nullptr);
        // 1 is the index the dual filter was registered under above, so the type is preset only
        // when that filter exists.
        if (m_dualFilter && (model == "QN32" || model == "Solano"))
            deckprops::setInteger(map->findProperty(channelPath(m_index, "SweepFx/Type")).get(), 1);
    }
    if (config(map, "/Configuration/DJFx")) {
        m_djfx = vey::makeRefcounted<DJFxControl>(this, stateMap, m_index);
        addChild(m_djfx.get());
        m_chain->setNode(&m_djfx->dsp(), DJFxSlot);
    }
    if (config(map, "/Configuration/CueChannel")) {
        // The send has nowhere to go until setCueChain gives it a receiver; its gain then follows
        // PFL.
        m_cueSend = vey::makeRefcounted<vey::SideChainSenderDsp>();
        m_chain->setNode(m_cueSend.get(), CueSendSlot);
    }
    if (config(map, "/Configuration/Meter")) {
        m_meter = vey::makeRefcounted<MeterControl>(this, stateMap);
        addChild(m_meter.get());
        m_chain->setNode(&m_meter->meter(), MeterSlot);
    }
    if (config(map, "/Configuration/ChannelVolumeControl")) {
        m_volume = vey::makeRefcounted<VolumeControl>(this, stateMap, 102, 1.0f);
        addChild(m_volume.get());
        m_chain->setNode(&m_volume->fader(), FaderSlot);
        // Entry point behind the fader for the sampler's dry pair; setDspType hands it to the
        // sampler, or null when there is no volume control.
        m_postFader = vey::makeRefcounted<vey::SideChainDsp>();
        m_chain->setNode(m_postFader.get(), PostFaderSlot);
    }
    if (config(map, "/Configuration/CrossFader")) {
        // Has to come after the volume block, since it takes the volume control, which is null
        // when that is configured off.
        m_crossfader = vey::makeRefcounted<ChannelCrossfaderControl>(this, stateMap, m_index, m_volume.get());
        addChild(m_crossfader.get());
        m_chain->setNode(&m_crossfader->crossfader(), CrossfaderSlot);
    }
    if (config(map, "/Configuration/Player")) {
        m_pad = vey::makeRefcounted<ChannelPad>();
        m_chain->setNode(m_pad.get(), PadSlot);
    }
}

MixerChannelControl::~MixerChannelControl()
{
    unobserve(m_autoPfl.get(), this);
    {
        vey::SpinLocker lock(m_observerLock);
        m_observers.clear();
    }
    // The children were built with this node as parent and are reference counted, so another
    // holder could keep one beyond this destructor. They are detached while the members still hold
    // them.
    for (StateNode* child :
         {static_cast<StateNode*>(m_trim.get()), static_cast<StateNode*>(m_equalizer.get()),
          static_cast<StateNode*>(m_meter.get()), static_cast<StateNode*>(m_volume.get()),
          static_cast<StateNode*>(m_crossfader.get()), static_cast<StateNode*>(m_sweep.get()),
          static_cast<StateNode*>(m_djfx.get()), static_cast<StateNode*>(m_dualFilter.get()),
          static_cast<StateNode*>(m_wash.get())})
        if (child)
            child->detach(false);
}

void MixerChannelControl::setCueChain(const vey::refptr<CueChannel>& cue)
{
    // Kept even without a cue send, because setDspType needs it to route the sampler.
    m_cue = cue;
    if (!m_cueSend || !cue)
        return;
    const auto& nodes = cue->masterNodes();
    auto* receiver = nodes.empty() ? nullptr : dynamic_cast<vey::SideChainDsp*>(nodes.front().node.get());
    // The receiver has one input per deck; a channel beyond them stays silent in the cue.
    if (receiver && m_index < receiver->inputCount())
        m_cueSend->setReceiver(receiver, m_index);
    else
        m_cueSend->setReceiver(nullptr, 0);
}

void MixerChannelControl::registerSource(int type, vey::Dsp* source)
{
    // The first source registered for a type stays; a later one for the same type is ignored, as
    // is null.
    if (source && !m_sources.count(type))
        m_sources.emplace(type, source);
}

// Swaps the chain's source. With no source registered for the type, the current one stays in the
// chain and the property falls back to index 0.
void MixerChannelControl::setDspType(int type)
{
    const auto found = m_sources.find(type);
    if (found == m_sources.end()) {
        // Written only on a change: the write comes back here, and "Track" may have no source
        // either.
        if (deckprops::selectedIndex(m_dspTypeProperty.get()) != 0)
            deckprops::setSelectedIndex(m_dspTypeProperty.get(), 0);
        return;
    }
    const auto& nodes = m_chain->masterNodes();
    // The chain's first node is taken to be the source. An empty slot lets the switch go on even
    // when the type equals m_dspType, so the first selection isn't skipped.
    const bool filled = !nodes.empty() && nodes.front().node;
    if (type == m_dspType && filled)
        return;
    // The outgoing source is stopped through its deck's properties before it is replaced: channel
    // index 0 writes to "/Engine/Deck1/...". Other types are swapped without a stop.
    if (filled) {
        if (m_dspType == Track)
            deckprops::setOn(
                stateMap()
                    ? stateMap()
                          ->findProperty("/Engine/Deck" + QByteArray::number(m_index + 1) + "/Track/Unload")
                          .get()
                    : nullptr,
                true);
        else if (m_dspType == SuperLooper)
            deckprops::setOn(stateMap()
                                 ? stateMap()
                                       ->findProperty("/Engine/Deck" + QByteArray::number(m_index + 1) +
                                                      "/Sampler/GlobalStop")
                                       .get()
                                 : nullptr,
                             true);
    }
    // The sampler's dry pair joins after the fader, its cue pair goes to the cue chain.
    if (type == SuperLooper)
        if (auto* instance = dynamic_cast<X7TesselInstance*>(found->second.get())) {
            instance->setSideChainTarget(m_postFader.get());
            vey::SideChainDsp* receiver = nullptr;
            if (m_cue && !m_cue->masterNodes().empty())
                receiver = dynamic_cast<vey::SideChainDsp*>(m_cue->masterNodes().front().node.get());
            if (receiver && m_index < receiver->inputCount())
                instance->setReceiver(receiver, m_index);
            else
                instance->setReceiver(nullptr, 0);
        }
    m_chain->setNode(found->second.get(), SourceSlot);
    m_dspType = type;
    // Observers are told after the chain and m_dspType are updated. They run with the lock held,
    // so a callback must not add or remove observers, which takes the same lock.
    vey::SpinLocker lock(m_observerLock);
    for (Observer* observer : m_observers)
        observer->dspTypeChanged(type);
}

void MixerChannelControl::addObserver(Observer* observer)
{
    vey::SpinLocker lock(m_observerLock);
    if (std::find(m_observers.begin(), m_observers.end(), observer) == m_observers.end())
        m_observers.push_back(observer);
}

void MixerChannelControl::removeObserver(Observer* observer)
{
    vey::SpinLocker lock(m_observerLock);
    m_observers.erase(std::remove(m_observers.begin(), m_observers.end(), observer), m_observers.end());
}

void MixerChannelControl::stateChanged(Property* property)
{
    if (!property || ignored(property))
        return;
    if (property == m_line.get()) {
        m_chain->line.store(deckprops::isOn(property) ? 1 : 0, std::memory_order_relaxed);
    } else if (property == m_dspTypeProperty.get()) {
        setDspType(deckprops::selectedIndex(property));
    } else if (property == m_pfl.get()) {
        const bool on = deckprops::isOn(property);
        if (m_cueSend)
            m_cueSend->setTargetGain(on ? 1.0f : 0.0f);
        // With cue solo on, turning this PFL on turns the others off. With 4 decks and index 1,
        // channels 1, 3 and 4 are cleared. Their own change to off ends at this test, so the
        // channels don't keep triggering each other.
        if (!on || !m_cueSolo || !deckprops::isOn(m_cueSolo.get()) || !stateMap())
            return;
        const int decks = int(deckprops::configNumber(stateMap().get(), "/Configuration/NumberOfDecks", 0.0));
        for (int i = 0; i < decks; ++i)
            if (i != m_index)
                if (vey::refptr<Property> other = existing(stateMap().get(), channelPath(i, "PFL")))
                    deckprops::setOnIfChanged(other.get(), false);
    } else if (property == m_autoPfl.get()) {
        // Every channel compares the value with its own index: 2 turns PFL on at index 2 and off
        // elsewhere, and a value matching no channel turns it off everywhere. Writing only on a
        // difference avoids needless changes.
        const bool mine = deckprops::integer(property) == m_index;
        if (mine != deckprops::isOn(m_pfl.get()))
            deckprops::setOn(m_pfl.get(), mine);
    }
}

// Sets the trim knob so that a signal of the given level ends up near 0.3. A level of zero or
// below is refused, as it can't be divided by.
void MixerChannelControl::applyAutoGain(double level)
{
    if (!m_trim || level <= 0.0 || !stateMap())
        return;
    vey::refptr<Property> preference = existing(stateMap().get(), "/Client/Preferences/AutoGain");
    if (!preference || !deckprops::isOn(preference.get()))
        return;
    // The fixed stage factor is divided out because the knob supplies only the rest of the gain:
    // level 0.6 gives 0.5 / TrimStageFactor.
    const double target = 0.3 / level / double(djfx::TrimStageFactor);
    const auto& table = djfx::trimTable();
    // The last entry not above the target (the table ascends).
    const auto it = std::upper_bound(table.begin(), table.end(), float(target));
    // For instance, with entries 0.5, 1.0, 2.0 and target 1.5, the search stops at 2.0 and the
    // position is 1. A target below the first entry gives 0, one above the last gives the last
    // entry.
    const int position = it == table.begin() ? 0 : int(it - table.begin()) - 1;
    deckprops::setInteger(m_trim->knob(), position);
}
