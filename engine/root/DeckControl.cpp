#include "engine/root/DeckControl.h"

#include "engine/deck/controls/PlayCueControl.h"
#include "engine/deck/controls/PropertyAccess.h"
#include "engine/deck/controls/SpeedSliderControl.h"
#include "engine/deck/track/TrackDeck.h"
#include "engine/deck/track/TrackDeckControl.h"
#include "engine/mixer/MixerChannelControl.h"
#include "engine/preferences/InstantDoubleControl.h"
#include "engine/preferences/LocationControl.h"
#include "engine/root/AutoPlayControl.h"
#include "engine/root/DeckPadControl.h"
#include "engine/root/DeckSubMixControl.h"
#include "engine/root/TesselTimer.h"
#include "engine/sampler/BPCControl.h"
#include "engine/sampler/DJSamplerControl.h"
#include "engine/scratch/ScratchControl.h"
#include "engine/sync/TrackDeckSyncControl.h"

#include "core/statetree/RedirectProperty.h"
#include "core/statetree/StateMap.h"
#include "core/statetree/StateValue.h"

#include <QColor>

namespace {

// Option bits of the deck properties.
enum : int
{
    O = StateNode::Observe,
    R = StateNode::ForceDefault,
    L = StateNode::Keep,
    F = StateNode::AttributeFlagA,
    E = StateNode::AttributeFlagB,
};

State twoState(const char* label0, const char* label1)
{
    return StateValue::makeTwoStateValue(label0, label1, false);
}

State trigger(const char* label0, const char* label1)
{
    return StateValue::makeActionTriggerValue(label0, label1);
}

} // namespace

DeckControl::DeckControl(const vey::refptr<ITrackDataFactory>& factory,
                         const vey::refptr<AutoPlayControl>& autoPlay, vey::INode* parent, int deckIndex,
                         const vey::refptr<StateMap>& stateMap, const vey::refptr<TesselTimer>& timer,
                         const vey::refptr<MixerChannelControl>& mixerChannel,
                         const vey::refptr<LocationControl>& locations)
    : RefcountedStateNode(parent, "Deck" + std::to_string(deckIndex + 1), stateMap), m_deckIndex(deckIndex),
      m_timer(timer)
{
    StateMap* map = stateMap.get();
    // The pitch fader owns the deck's tempo ("CurrentBPM"), which the engine timer follows.
    m_speedSlider = vey::makeRefcounted<SpeedSliderControl>(this, stateMap, deckIndex);

    add("Sync", trigger("Off", "On"), R | L | F | E);
    add("UnSync", trigger("No Action", "Trigger Action"), R | L | F);
    add("SyncMode", StateValue::fromQStringListWithIndex(0, 0, {"Off", "TempoSync", "BeatOrBarSync"}, false),
        R | L | F | E);
    add("SyncLEDState", twoState("Off", "On"), R | E);
    add("DeckIsMaster", twoState("Off", "On"), R | L | E);
    add("SetDeckToSyncMaster", trigger("No Action", "Trigger Action"), R | L | F);

    QStringList supported =
        deckprops::entries(map ? map->findProperty("/Client/SupportedFileTypes").get() : nullptr);
    const bool lockType = deckprops::configFlag(map, "/Configuration/LockDeckType");
    if (!lockType)
        supported << ".jdrumset"
                  << ".drumset"
                  << ".jclipset"
                  << ".clipset";
    add("SupportedFileTypes", StateValue::fromQStringListWithIndex(0, 0, supported, false), 0);

    const State fader = StateValue::makeNormalizedFloat("%f", 0, 0, 1.0f, 1.0f, 0.0f, 1.0f, 0.0f);
    add("DeckFaderVolume", fader, F | E);
    add("ExternalMixerVolume", fader, O | R | F | E);
    const State white = StateValue::makeColor(QColor(255, 255, 255, 255));
    add("Color", white, O | R | E);
    add("JogColor", white, R | E);
    const QString name = map ? deckprops::text(map->findProperty("/Configuration/Name").get()) : QString();
    if (map) {
        if (name == "QM21" || name == "QM22" || name == "QM25" || name == "QM26") {
            m_currentColor = map->redirectProperty(propertyPath("CurrentColor"));
            m_currentColor->setTarget(propertyPath("JogColor"));
        }
    }

    m_mixerChannel = mixerChannel;
    // Jog wheel, mouse and platter scratching of the deck.
    m_scratch = vey::makeRefcounted<ScratchControl>(this, stateMap, deckIndex);
    m_trackDeckControl = vey::makeRefcounted<TrackDeckControl>(
        factory, this, deckIndex, stateMap, timer, m_speedSlider, m_mixerChannel, autoPlay, nullptr);
    addChild(m_trackDeckControl.get());
    m_scratch->connectReceiver(vey::refptr<ScratchReceiver>(m_trackDeckControl.get()));
    m_trackDeckControl->setDeckActive(true);
    m_speedSlider->setPlayingSource(m_trackDeckControl.get());
    // The track deck is the channel's "Track" source.
    if (m_mixerChannel)
        m_mixerChannel->registerSource(MixerChannelControl::Track, m_trackDeckControl->trackDeck().get());
    // The drum deck exists only without device hardware; the clip deck there and on a player
    // whose configuration asks for it ("ClipDeck").
    const bool desktop = name == QLatin1String("VEYDJ");
    if (desktop || deckprops::configFlag(map, "/Configuration/ClipDeck")) {
        m_sampler = vey::makeRefcounted<DJSamplerControl>(deckIndex, factory, locations, this, stateMap,
                                                          timer, m_speedSlider);
        addChild(m_sampler.get());
        // The sampler's patch instance is the channel's "SuperLooper" source.
        if (m_mixerChannel && m_sampler->instance())
            m_mixerChannel->registerSource(MixerChannelControl::SuperLooper, m_sampler->instance().get());
    }
    if (desktop) {
        m_drumDeck =
            vey::makeRefcounted<BPCControl>(deckIndex, timer, locations, this, stateMap, m_speedSlider);
        addChild(m_drumDeck.get());
        // The drum deck's patch instance is the channel's "BPC" source.
        if (m_mixerChannel && m_drumDeck->instance())
            m_mixerChannel->registerSource(MixerChannelControl::BPC, m_drumDeck->instance().get());
    }

    vey::refptr<Property> type = add(
        "Type", StateValue::fromQStringListWithIndex(0, 0, {"Track Deck", "Clip Deck", "BPC Deck"}, false),
        O | L | F | E | (lockType ? R : 0));
    if (lockType && type) {
        m_typeLock = vey::makeRefcounted<SimpleFilter>(false);
        type->addFilter(m_typeLock.get());
    }
    // Flagged: a request for the path already there is written again, so the same track can be
    // loaded anew.
    add("LoadToDeck", StateValue::makeStringValueFlagged(""), O | R);
    add("Unload", trigger("Off", "On"), O);
    // The track deck writes its picture's location here as text.
    if (map)
        map->findProperty(propertyPath("AlbumArt"));
    add("Play", twoState("Pause", "Play"), O | R | F);
    add("PlayState", twoState("Pause", "Play"), R | E);
    m_remoteGate = vey::makeRefcounted<SimpleFilter>(false);
    for (const char* remote : {"RemoteStart", "RemoteStop"})
        if (vey::refptr<Property> p = add(remote, trigger("", ""), O))
            p->addFilter(m_remoteGate.get());
    add("RejectedContentFlash", trigger("Off", "On"), R | E);
    add("PlayStatePath", StateValue::makeString(QString::fromUtf8(propertyPath("Track/PlayPauseLEDState"))),
        O | R | E);
    m_pads = vey::makeRefcounted<DeckPadControl>(this, stateMap, deckIndex, "Pads");
    addChild(m_pads.get());
    add("PreparingDownload", twoState("No", "Yes"), 0);
    add("Downloading", twoState("No", "Yes"), 0);
    add("DownloadProgress", StateValue::makeInteger(0, 100), R);
    add("PlayAfterDownload", twoState("No", "Yes"), 0);
    if (name == QLatin1String("QS41") || name == QLatin1String("Solano")) {
        m_secondPads = vey::makeRefcounted<DeckPadControl>(this, stateMap, deckIndex, "Pads2");
        addChild(m_secondPads.get());
    }
    add("BeatNumber", StateValue::makeIntegerWithDefault(-1, -1, 3), R);
    add("OnBeatWithOtherDecks", twoState("No", "Yes"), R);
    setUpReactions();
}

DeckControl::~DeckControl()
{
    for (const auto& p : m_outside)
        if (p)
            p->removeObserver(this);
    if (m_playStateSource)
        m_playStateSource->removeObserver(this);
    if (m_subMix)
        m_subMix->detach(false);
    // The hub and the track deck hold each other: the link goes first.
    if (m_scratch) {
        m_scratch->connectReceiver(nullptr);
        m_scratch->detach(false);
    }
    m_speedSlider->setPlayingSource(nullptr);
    // The sub-nodes may outlive this node on the collector: they leave it now.
    m_speedSlider->detach(false);
    if (m_syncControl)
        m_syncControl->detach(false);
    if (m_trackDeckControl) {
        if (const auto& instantDouble = m_trackDeckControl->instantDoubleControl())
            instantDouble->detach(false);
        m_trackDeckControl->detach(false);
    }
    for (const auto& pads : {m_pads, m_secondPads})
        if (pads)
            pads->detach(false);
    for (Deck* other : {static_cast<Deck*>(m_sampler.get()), static_cast<Deck*>(m_drumDeck.get())})
        if (other)
            other->detach(false);
}

vey::refptr<Property> DeckControl::add(const char* name, const State& value, int flags)
{
    vey::refptr<Property> p = createProperty(name, value, flags);
    if (p)
        m_properties.push_back(p);
    return p;
}

void DeckControl::setSyncControl(const vey::refptr<TrackDeckSyncControl>& control)
{
    m_syncControl = control;
    if (m_trackDeckControl)
        m_trackDeckControl->setTrackDeckSyncControl(control);
    // The clip and drum decks lead and follow through the deck's own sync control.
    if (m_sampler)
        m_sampler->setDeckSyncControl(control);
    if (m_drumDeck)
        m_drumDeck->setDeckSyncControl(control);
}

bool DeckControl::hasTrackLoaded() const
{
    return m_trackDeckControl && m_trackDeckControl->hasTrackData();
}

bool DeckControl::isActive() const
{
    // The clip and drum decks: while they play.
    const int type = m_deckType.load();
    if (type != TrackDeckType) {
        const Deck* other = source(type);
        return other && other->isPlaying();
    }
    // The track deck: active while it plays, slip mode holds it paused or its transport is
    // starting, and no longer while the transport stops.
    if (!m_trackDeckControl)
        return false;
    const PlayCueControl& transport = m_trackDeckControl->playCueControl();
    return (m_trackDeckControl->isSlipPaused() || m_trackDeckControl->isPlaying() ||
            transport.isStartingPlayback()) &&
           !transport.isStoppingPlayback();
}

BeatRecord DeckControl::beatRecord()
{
    // The clip and drum decks report zeros.
    if (m_deckType.load() == TrackDeckType && m_trackDeckControl)
        if (const auto& deck = m_trackDeckControl->trackDeck())
            return deck->beatRecord();
    return {};
}
