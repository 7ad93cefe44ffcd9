/*
 * Builds the engine's control tree in one pass and then sets it going. The order carries the
 * dependencies: the mixer supplies channels to the decks, the decks go to the master and sync
 * controls, and sync goes to the deck doubling and beat counter controls. After the nodes exist,
 * restoring is closed, the stored values are announced, the network is attached, and only then is
 * the engine marked ready. Moving a step means checking which earlier objects it takes and which
 * later ones rely on it.
 */
#include "engine/root/EngineControls.h"

#include "engine/deck/controls/PropertyAccess.h"
#include "engine/deck/controls/SpeedSliderControl.h"
#include "engine/deck/track/TrackDeck.h"
#include "engine/deck/track/TrackDeckControl.h"
#include "engine/mixer/Mixer.h"
#include "engine/mixer/MixerChannelControl.h"
#include "engine/mixer/MixerControl.h"
#include "engine/mixer/RiserFXControl.h"
#include "engine/preferences/InstantDoubleControl.h"
#include "engine/preferences/LocationControl.h"
#include "engine/preferences/SilenceControl.h"
#include "engine/root/AutoPlayControl.h"
#include "engine/root/BeatInfoSenderControl.h"
#include "engine/root/DeckAudibleTimeCalculator.h"
#include "engine/root/DeckControl.h"
#include "engine/root/DeckDoubleControl.h"
#include "engine/root/GigTimerControl.h"
#include "engine/root/LegacyControl.h"
#include "engine/root/MasterControl.h"
#include "engine/root/TesselEngine.h"
#include "engine/root/TesselTimer.h"
#include "engine/sampler/BPCControl.h"
#include "engine/sampler/DJSamplerControl.h"
#include "engine/scratch/ScratchControl.h"
#include "engine/services/BeatInfoSender.h"
#include "engine/services/NetworkTimeController.h"
#include "engine/sync/BeatKeeperControl.h"
#include "engine/sync/GlobalSyncControl.h"
#include "engine/sync/SyncControl.h"
#include "engine/sync/SyncUpdater.h"

#include "core/statetree/RedirectProperty.h"
#include "core/statetree/StateMap.h"
#include "core/statetree/StateValue.h"

#include <QCoreApplication>

#include <algorithm>

namespace EngineControls {

namespace {

// The idle step, then queued events: keeps the splash screen alive between the heavy steps.
void idle(TesselEngine& engine)
{
    // Queued events run here in the middle of construction, so code reached from an event can meet
    // an engine whose later controls are not yet set.
    engine.idle();
    QCoreApplication::processEvents();
}

} // namespace

void create(TesselEngine& engine, const vey::refptr<ITrackDataFactory>& trackDataFactory,
            const vey::refptr<veyNetworkExchange::AbstractNetwork>& network,
            const vey::refptr<MixerPlayerController>& zonePlayer,
            const vey::refptr<MixerPlayerController>& previewPlayer)
{
    const vey::refptr<StateMap>& map = engine.stateMap();
    // Used for building the decks and again for "DeckCount" near the end. A negative figure counts
    // as 0.
    const int deckCount =
        std::max(0, int(deckprops::configNumber(map.get(), "/Configuration/NumberOfDecks", 0.0)));

    idle(engine);
    // Applies to this one configuration name. The present entries are read first and written back
    // with the four set extensions added, because setState replaces the whole list.
    if (map && deckprops::text(map->findProperty("/Configuration/Name").get()) == QLatin1String("VEYDJ")) {
        Property* supported = map->findProperty("/Client/SupportedFileTypes").get();
        QStringList entries = deckprops::entries(supported);
        entries << ".jclipset"
                << ".clipset"
                << ".jdrumset"
                << ".drumset";
        supported->setState(StateValue::fromQStringList(entries));
    }
    engine.setControlStates(vey::makeRefcounted<RefcountedStateNode>(&engine, "ControlStates", map),
                            vey::makeRefcounted<RefcountedStateNode>(&engine, "ControlStatesForFaders", map));
    idle(engine);

    engine.keep(engine.createProperty("NumQuickCues", StateValue::makeIntegerWithDefault(8, 0, 8),
                                      StateNode::ForceDefault));
    // The mixer node with one channel per deck (at most four) and its audio-side mixer.
    auto mixerControl = vey::makeRefcounted<MixerControl>(&engine, map, zonePlayer, previewPlayer);
    engine.addChild(mixerControl.get());
    engine.setMixerControl(mixerControl);
    const vey::refptr<Mixer> mixer = mixerControl->mixer();
    engine.setMixer(mixer);
    auto autoPlay = vey::makeRefcounted<AutoPlayControl>(&engine, map);
    engine.addChild(autoPlay.get());
    engine.setAutoPlayControl(autoPlay);

    std::vector<vey::refptr<DeckControl>> decks;
    for (int i = 0; i < deckCount; ++i) {
        idle(engine);
        const auto& channels = mixerControl->channels();
        // Decks beyond the mixer's channels get a null channel: with six decks and four channels,
        // the decks with index 4 and 5 have none.
        auto deck = vey::makeRefcounted<DeckControl>(
            trackDataFactory, autoPlay, &engine, i, map, engine.timer(),
            size_t(i) < channels.size() ? channels[size_t(i)] : nullptr, engine.locationControl());
        decks.push_back(deck);
        engine.addChild(deck.get());
    }
    // Collected in a pass of its own, so that the list is complete before any deck receives it.
    // Each track deck control is handed the full list, itself included.
    std::vector<vey::refptr<TrackDeckControl>> trackDecks;
    for (const auto& deck : decks)
        trackDecks.push_back(deck->trackDeckControl());
    for (const auto& deck : decks) {
        deck->trackDeckControl()->setDecks(trackDecks);
        deck->trackDeckControl()->setAutoPlayControl(autoPlay);
        deck->scratchControl()->setSampleRate(float(engine.sampleRate()));
        // The instant double control needs the finished track deck control and speed slider, so it
        // is made after the deck and handed back to it. Its beat information sources and network
        // follow near the end, once they exist.
        auto instantDouble = vey::makeRefcounted<InstantDoubleControl>(
            deck.get(), map, deck->deckIndex(), &engine, deck->trackDeckControl(), deck->speedSlider());
        deck->trackDeckControl()->setInstantDoubleControl(instantDouble);
        engine.addTrackDeck(deck->trackDeckControl()->trackDeck(), instantDouble);
    }
    engine.setDecks(decks);
    mixer->setSampleRate(engine.sampleRate());
    idle(engine);
    // Made once all decks are in place and kept in deck order; the sync control below takes the
    // same list.
    std::vector<vey::refptr<DeckAudibleTimeCalculator>> calculators;
    for (const auto& deck : decks) {
        auto calculator =
            vey::makeRefcounted<DeckAudibleTimeCalculator>(deck->deckIndex(), deck->mixerChannel(), deck);
        calculator->setSampleRate(engine.sampleRate());
        calculators.push_back(calculator);
    }
    engine.setAudibleTimeCalculators(calculators);
    idle(engine);

    auto master = vey::makeRefcounted<MasterControl>(&engine, map, decks, engine.timer(), &engine);
    engine.setMasterControl(master);
    // Taken before sync is built and before the values are announced again, and given back to the
    // master control only once the engine is ready.
    const double masterTempo =
        deckprops::unnormalized(map ? map->findProperty("/Engine/Master/MasterTempo").get() : nullptr);
    engine.addChild(master.get());

    auto gigTimer = vey::makeRefcounted<GigTimerControl>(&engine, map);
    engine.setGigTimerControl(gigTimer);
    engine.addChild(gigTimer.get());
    idle(engine);

    // Sync comes after the decks and the mixer: it takes over their syncables and sliders.
    auto sync = vey::makeRefcounted<SyncControl>(&engine, map, decks, calculators);
    engine.addChild(sync.get());
    // Null risers and those without an instance are left out, so positions in this list need not
    // match the mixer's.
    std::vector<vey::refptr<X7TesselInstance>> risers;
    for (const auto& riser : mixerControl->risers())
        if (riser && riser->instance())
            risers.emplace_back(riser->instance());
    sync->buildChildren(vey::refptr<vey::SyncUpdater>(&engine.syncUpdater()), engine.timer(), risers);
    // Sync starts without a network. The real one is attached further down, together with the time
    // controller that does not exist yet.
    sync->attachNetwork(nullptr);
    sync->globalSyncControl()->syncable()->setSampleRate(engine.sampleRate());
    // The speed sliders came with the decks, before there was a sync control to give them.
    for (const auto& deck : decks)
        deck->speedSlider()->setSyncControl(sync);
    engine.setSyncControl(sync);
    auto deckDouble = vey::makeRefcounted<DeckDoubleControl>(&engine, map, sync, decks, engine.timer());
    engine.addChild(deckDouble.get());
    engine.setDeckDoubleControl(deckDouble);
    idle(engine);

    engine.keep(engine.createProperty("MixerMode", StateValue::makeTwoStateValueOn("External", "Internal"),
                                      StateNode::Keep));
    idle(engine);
    if (map) {
        // Peers and the GUI hear the engine come up.
        Property* ping = map->findProperty("/Ping").get();
        // The type has to be read before setState replaces the value. If the property already held
        // a ping, its observers are notified by hand, since writing another ping may not count as
        // a change.
        const bool announced = ping->type() == StateTag::Ping;
        ping->setState(StateValue::makePing());
        if (announced)
            ping->notifyStateObservers();
        idle(engine);
        // Known controllers set themselves up when the preference asks for it.
        const QByteArray autoSetup("/Client/Preferences/AutoSetupKnownDevices");
        const QByteArray autoDetect("/Engine/ControllerDevicesControl/AutoDetect");
        // Both properties must exist and hold the expected kind of value before the trigger is
        // pressed; otherwise the controllers are left alone.
        if (map->hasProperty(autoSetup) && map->findProperty(autoSetup)->type() == StateTag::TwoState &&
            deckprops::isOn(map->findProperty(autoSetup).get()) && map->hasProperty(autoDetect) &&
            map->findProperty(autoDetect)->type() == StateTag::ActionTrigger)
            deckprops::setOn(map->findProperty(autoDetect).get(), true);
    }
    idle(engine);
    // From here on no property takes its value from the saved engine state.
    engine.finishRestore();

    // Every channel places the source its deck registered; the cue metronome follows the engine.
    mixer->setSampleRate(engine.sampleRate());
    mixerControl->finishSetUp(engine.syncUpdater().group(0));

    // The beat counters of the displays: fed by the block step, shown by the idle step.
    auto beatKeeper = vey::makeRefcounted<BeatKeeperControl>(&engine, map, decks, sync);
    engine.addChild(beatKeeper.get());
    engine.setBeatKeeperControl(beatKeeper);

    // Every control hears each value once before the first block, stored or default alike.
    if (map)
        map->renotifyAll();

    // The decks' track nodes are ready; their texts announce themselves unless held.
    for (const auto& deck : decks) {
        // One to three nodes for each deck: the track deck control is in the list without a test,
        // the sampler and the drum deck only where the deck has them.
        std::vector<StateNode*> nodes{deck->trackDeckControl().get()};
        // The clip and drum decks ("VEYDJ") are treated alike.
        if (deck->sampler())
            nodes.push_back(deck->sampler().get());
        if (deck->drumDeck())
            nodes.push_back(deck->drumDeck().get());
        for (StateNode* node : nodes) {
            node->setNodeReady(true);
            // A held node skips the refresh here but is still marked ready.
            if (!node->refreshHeld())
                node->refreshOwnProperties(true);
            // The hold is asked for again and not remembered from above, because the refresh ran
            // in between.
            node->setSharedHold(node->refreshHeld());
        }
    }

    const int maximum = deckCount;
    // With four decks the value and the upper limit are both 4, and the lower limit is 1.
    const int value = std::max(1, std::min(deckCount, maximum));
    engine.keep(engine.createProperty("DeckCount", StateValue::makeIntegerWithDefault(value, 1, maximum),
                                      StateNode::Keep));

    // The decks' beat information for the peers, and for instant doubling from another deck.
    std::vector<networkService::BeatInfoInterface*> beatInfoSources;
    // The list holds plain pointers and owns nothing, so the decks must outlive the sender and the
    // instant double controls that receive it.
    for (const auto& deck : decks)
        beatInfoSources.push_back(deck.get());
    auto timeController = vey::makeRefcounted<networkService::NetworkTimeController>(network);
    auto beatInfoSender = vey::makeRefcounted<networkService::BeatInfoSender>(network);
    beatInfoSender->setSources(beatInfoSources);
    engine.setNetworkBeatInfo(timeController, beatInfoSender);
    auto beatInfoControl = vey::makeRefcounted<BeatInfoSenderControl>(&engine, map, beatInfoSender);
    engine.addChild(beatInfoControl.get());
    engine.setBeatInfoSenderControl(beatInfoControl);
    // Started after the sources are set and the control exists, so the enumerator does not begin
    // with an empty sender.
    beatInfoSender->startEnumerator();
    // Replaces the null network given to sync above, now that the time controller can go with it.
    sync->attachNetwork(network, timeController);
    for (const auto& deck : decks)
        if (const auto& instantDouble = deck->trackDeckControl()->instantDoubleControl()) {
            // Each deck's control receives the same full list, its own deck included.
            instantDouble->setLiveSources(beatInfoSources);
            instantDouble->attachNetwork(network);
        }

    // Before ready: the block step writes into it from the first block on.
    engine.setSilenceControl(vey::makeRefcounted<SilenceControl>(map));
    engine.startIdleTimer(TesselEngine::IdleInterval);
    engine.setReady(true);
    // Enabled after the ready mark, so that work posted from other threads, such as a deck copy,
    // finds the decks and sync in place.
    if (engine.timer())
        engine.timer()->setPostingEnabled(true);

    master->setPendingMasterTempo(masterTempo);

    // Last node: the old path of each deck's tempo.
    engine.setLegacyControl(vey::makeRefcounted<LegacyControl>(&engine, map));
}

// Builds the same tree with a null network. The time controller and the beat information sender
// are still created, and they and sync are handed that null.
void create(TesselEngine& engine, const vey::refptr<ITrackDataFactory>& trackDataFactory)
{
    create(engine, trackDataFactory, nullptr);
}

} // namespace EngineControls
