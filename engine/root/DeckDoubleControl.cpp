/*
 * Copies what one deck is playing onto another when asked. The constructor makes one trigger
 * property for each ordered pair of different decks; a press reaches stateChanged, passes through
 * doubleDeck, which settles the thread, and ends in copyDeck. There the checks come first, then
 * the deck type and the track, and only then the loop, slip, key lock, speed, sync and transport,
 * since these act on the track deck of the destination. Property names count decks from 1, while
 * the calls and vectors count from 0.
 */
#include "engine/root/DeckDoubleControl.h"

#include "engine/deck/controls/LoopControl.h"
#include "engine/deck/controls/LoopRegionsControl.h"
#include "engine/deck/controls/PlayCueControl.h"
#include "engine/deck/controls/PropertyAccess.h"
#include "engine/deck/controls/SpeedSliderControl.h"
#include "engine/deck/track/AutoLoopControl.h"
#include "engine/deck/track/TrackDeckControl.h"
#include "engine/root/DeckControl.h"
#include "engine/root/TesselTimer.h"
#include "engine/sync/SyncControl.h"
#include "engine/sync/TrackDeckSyncControl.h"

#include "core/statetree/StateMap.h"
#include "core/statetree/StateValue.h"

#include <QCoreApplication>
#include <QThread>

#include <algorithm>

using namespace deckprops;

DeckDoubleControl::DeckDoubleControl(vey::INode* parent, const vey::refptr<StateMap>& stateMap,
                                     const vey::refptr<SyncControl>& sync,
                                     const std::vector<vey::refptr<DeckControl>>& decks,
                                     const vey::refptr<TesselTimer>& timer)
    : RefcountedStateNode(parent, "DeckDouble", stateMap), m_sync(sync), m_decks(decks), m_timer(timer)
{
    StateMap* map = stateMap.get();
    // The clamp comes before the cast, because converting a negative double to unsigned is
    // undefined. A count of 0 leaves the control without triggers.
    const unsigned count = unsigned(std::max(0.0, configNumber(map, "/Configuration/NumberOfDecks", 0.0)));
    for (unsigned s = 1; s <= count; ++s) {
        for (unsigned d = 1; d <= count; ++d) {
            if (d == s)
                continue;
            const std::string name = "CopyDeckFrom" + std::to_string(s) + "To" + std::to_string(d);
            // Four decks give 4 x 3 = 12 triggers. "CopyDeckFrom1To2" is stored with source 0 and
            // destination 1, ready to index m_decks.
            m_triggers.push_back({createProperty(name, StateValue::makeActionTriggerValue("No", "Yes"),
                                                 Observe | ForceDefault | Deferred),
                                  s - 1, d - 1});
        }
    }
    // Each deck gets an entry even if its property was not found, so that the position in the
    // vector stays equal to the deck index. flashRejected tests for the null entries.
    for (unsigned n = 1; n <= count; ++n)
        m_rejectedFlash.push_back(
            map ? map->findProperty(QStringLiteral("/Engine/Deck%1/RejectedContentFlash").arg(n)) : nullptr);
}

DeckDoubleControl::~DeckDoubleControl() = default;

void DeckDoubleControl::stateChanged(Property* property)
{
    // A press of a copy trigger asks for that copy.
    for (const Trigger& trigger : m_triggers) {
        if (trigger.property.get() != property)
            continue;
        if (isOn(property)) {
            // The trigger goes back to off before the copy starts, so the next press is a change
            // again. A notification for the off value fails the isOn test above and asks for
            // nothing.
            setOn(property, false);
            doubleDeck(trigger.source, trigger.destination);
        }
        return;
    }
}

void DeckDoubleControl::flashRejected(unsigned deck)
{
    if (deck < m_rejectedFlash.size() && m_rejectedFlash[deck])
        setOn(m_rejectedFlash[deck].get(), true);
}

// A posted copy has not happened yet when this returns, so callers must not expect the destination
// to have changed. Without an application object or a timer the copy is made at once, on the
// calling thread.
void DeckDoubleControl::doubleDeck(unsigned source, unsigned destination)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (app && QThread::currentThread() != app->thread() && m_timer) {
        // The posted function holds a reference, which keeps this control alive until the copy has
        // run.
        vey::refptr<DeckDoubleControl> self(this);
        m_timer->post([self, source, destination] { self->copyDeck(source, destination); });
        return;
    }
    copyDeck(source, destination);
}

void DeckDoubleControl::copyDeck(unsigned source, unsigned destination)
{
    // The triggers are built from the configured deck count, but the decks come from the list
    // handed in, so the indexes are checked against the list. Direct callers of doubleDeck can
    // also pass the same deck twice.
    if (source >= m_decks.size() || destination >= m_decks.size() || source == destination)
        return;
    DeckControl& from = *m_decks[source];
    DeckControl& to = *m_decks[destination];
    StateMap* map = stateMap().get();
    if (!map)
        return;
    auto deckProperty = [&](const DeckControl& deck, const char* relative) {
        return map->findProperty(deck.propertyPath(relative)).get();
    };
    const vey::refptr<TrackDeckControl>& fromTrack = from.trackDeckControl();
    // Only a track deck with track data loaded and slip mode not active can be copied. The null
    // test on fromTrack must stay ahead of the call through it.
    if (selectedIndex(deckProperty(from, "Type")) != DeckControl::TrackDeckType || !fromTrack ||
        !fromTrack->hasTrackData() || isOn(deckProperty(from, "Track/SlipModeActive"))) {
        flashRejected(source);
        return;
    }
    const QByteArray lockPath("/Client/Preferences/Profile/Application/LockPlayingDeck");
    // Here the destination is the reason for the refusal, so its flash is lit and not the
    // source's. A locked but inactive destination still takes the copy.
    if (map->hasProperty(lockPath) && displayText(map->findProperty(lockPath).get()) == QLatin1String("On") &&
        to.isActive()) {
        flashRejected(destination);
        return;
    }
    // A destination of another type becomes a track deck first, as everything below writes to its
    // "Track" properties and its track deck control.
    Property* toType = deckProperty(to, "Type");
    if (selectedIndex(toType) != DeckControl::TrackDeckType)
        setSelectedIndex(toType, DeckControl::TrackDeckType);
    if (!to.trackDeckControl())
        return;

    // The track: 4 marks the load as a deck double.
    const QString track = text(deckProperty(from, "Track/TrackName"));
    // The load source is written before the name, so anything that reacts to the new name can
    // already read it.
    setInteger(deckProperty(to, "Track/TrackLoadSource"), 4);
    setText(deckProperty(to, "Track/TrackName"), track);
    // The loop: a saved loop in use is recalled from the same slot once the destination has the
    // track; any other complete loop of the source is made on the destination. The first
    // auto-loop size lit on the source is lit there too.
    const LoopRegionsControl& savedLoops = fromTrack->loopControl().loopRegions();
    const veyDj::LoopRegion& loop = fromTrack->loopControl().loop();
    // An active region with index -1 has no slot to recall, so it falls through to the next branch
    // and is copied by its start and end.
    if (savedLoops.isCurrentRegionActive() && savedLoops.selectedIndex() != -1)
        to.trackDeckControl()->loopControl().loopRegions().recallSavedLoop(savedLoops.selectedIndex());
    else if (loop.hasStart && loop.hasEnd)
        to.trackDeckControl()->loopControl().createLoop(loop.start, loop.end, false);
    for (int n = 1; n <= AutoLoopControl::SizeCount; ++n) {
        const QByteArray size = "Track/SetAutoLoopState" + QByteArray::number(n);
        if (isOn(deckProperty(from, size.constData()))) {
            setOn(deckProperty(to, size.constData()), true);
            break;
        }
    }
    // Slip mode, key lock and speed.
    setOn(deckProperty(to, "Track/SlipMode"), isOn(deckProperty(from, "Track/SlipMode")));
    setInteger(deckProperty(to, "Track/SlipModePosition"),
               integer(deckProperty(from, "Track/SlipModePosition")));
    setOn(deckProperty(to, "Track/KeyLock"), isOn(deckProperty(from, "Track/KeyLock")));
    if (from.speedSlider() && to.speedSlider()) {
        // The range goes first, so that the speed is set with the destination already on the
        // source's range.
        to.speedSlider()->setRangeIndex(from.speedSlider()->rangeIndex());
        // A ratio below 0.0025 is raised to it: 0 becomes 0.0025, while 1.02 passes unchanged.
        to.speedSlider()->setSpeed(false, std::max(from.speedSlider()->speedRatio(), 0.0025));
    }
    // Sync: a synced source leaves the destination synced the same way; an unsynced one
    // switches the destination's sync off.
    const vey::refptr<TrackDeckSyncControl>& fromSync = from.syncControl();
    const vey::refptr<TrackDeckSyncControl>& toSync = to.syncControl();
    if (fromSync && toSync) {
        if (fromTrack->hasTrackData() && fromSync->isSynced()) {
            // Back from the source's state to the mode that gives it: tempo sync (mode 2), or
            // beat or bar sync as the source prefers.
            const int mode = fromSync->syncState() == 1 ? 2 : (fromSync->syncModeIndex() == 1 ? 1 : 0);
            // State 1 gives mode 2 whatever the mode index is. With another state, index 1 gives
            // mode 1 and other indexes give mode 0.
            toSync->updateSyncState(mode);
        } else if (toSync->isSynced())
            toSync->resetSyncState();
    }
    // The transport's state, lights included.
    to.trackDeckControl()->playCueControl().restoreMachineState(
        fromTrack->playCueControl().saveMachineState());
    // Comes last, when the speed and the sync state of the destination are both in place.
    if (m_sync)
        m_sync->updateSpeedEditable();
}
