/*
 * Moves decks through a track list. A request enters through advance, which hops to the main
 * thread, counts it and hands internalAdvance to a one-thread pool; that picks a row, records it
 * as the deck's pending entry and queues the track name back to this object's thread. fileLoaded
 * closes the entry and may start the deck, while a change of a rejection property moves the entry
 * to the rejected table and asks for another step. The per-deck maps are shared between threads
 * under m_entryMutex, which is let go before calls into the list or the properties.
 */
#include "engine/root/AutoPlayControl.h"

#include "engine/deck/controls/PropertyAccess.h"

#include "core/statetree/StateMap.h"
#include "core/statetree/StateValue.h"
#include "core/statetree/StringTranslator.h"
#include "core/statetree/Translator.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QThread>
#include <QTimer>
#include <QtConcurrent>

using namespace deckprops;

namespace {

bool onMainThread()
{
    // Without an application object there is no main thread to hand work to, so the caller counts
    // as being on it.
    const QCoreApplication* app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}

} // namespace

AutoPlayControl::AutoPlayControl(vey::INode* parent, const vey::refptr<StateMap>& stateMap)
    : RefcountedStateNode(parent, "AutoPlayControl", stateMap)
{
    // One step at a time: two steps for one deck would both pick the same track.
    m_workers.setMaxThreadCount(1);
    StateMap* map = stateMap.get();
    if (!map)
        return;
    const int decks = std::max(0, int(configNumber(map, "/Configuration/NumberOfDecks", 0.0)));
    for (int n = 1; n <= decks; ++n) {
        // Property names count decks from 1, while the vectors and the deck arguments count from
        // 0: m_progress[0] is "AdvanceProgress1".
        m_progress.push_back(createProperty(
            "AdvanceProgress" + std::to_string(n),
            StateValue::makeNormalizedFloat("%.0f", 0, 0, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f), Observe | ForceDefault));
        vey::refptr<Property> rejected =
            map->findProperty(QStringLiteral("/Engine/Deck%1/RejectedContentFlash").arg(n));
        rejected->addObserver(this);
        m_rejectedFlash.push_back(rejected);
    }
    m_autoPlayPreference = map->findProperty("/Client/Preferences/Profile/Application/AutoPlay");
    m_autoPlayPreference->addObserver(this);
    m_autoPlayEnabled.store(isOn(m_autoPlayPreference.get()));
}

AutoPlayControl::~AutoPlayControl()
{
    // A running step may wait for the list's thread: it must not find the list gone.
    m_workers.waitForDone();
    for (const auto& p : m_rejectedFlash)
        p->removeObserver(this);
    if (m_autoPlayPreference)
        m_autoPlayPreference->removeObserver(this);
}

void AutoPlayControl::setTrackList(const vey::refptr<TrackList>& list)
{
    // A running step reads m_list from the pool's thread, so the swap waits until the step has
    // ended.
    m_workers.waitForDone();
    m_list = list;
}

bool AutoPlayControl::isDeckActive(int deck) const
{
    QMutexLocker lock(&m_entryMutex);
    const auto found = m_pending.find(deck);
    // An entry can exist with an empty path, for instance after setEntry with an empty string;
    // only a path makes the deck active.
    return found != m_pending.end() && !found->second.trackPath.isEmpty();
}

QString AutoPlayControl::currentEntry(int deck) const
{
    QMutexLocker lock(&m_entryMutex);
    const auto found = m_pending.find(deck);
    return found == m_pending.end() ? QString() : found->second.trackPath;
}

void AutoPlayControl::setEntry(int deck, const QString& path)
{
    QMutexLocker lock(&m_entryMutex);
    // Only the path changes: an existing entry keeps its direction, play wish and row, and a new
    // one gets the defaults of Entry.
    m_pending[deck].trackPath = path;
}

void AutoPlayControl::clearDeckEntry(int deck)
{
    QMutexLocker lock(&m_entryMutex);
    m_pending.erase(deck);
    m_rejected.erase(deck);
}

int AutoPlayControl::advances(int deck) const
{
    QMutexLocker lock(&m_entryMutex);
    const auto found = m_advances.find(deck);
    return found == m_advances.end() ? 0 : found->second;
}

QString AutoPlayControl::lastLoaded(int deck) const
{
    QMutexLocker lock(&m_entryMutex);
    const auto found = m_loaded.find(deck);
    return found == m_loaded.end() ? QString() : found->second;
}

void AutoPlayControl::refreshCurrentIndex()
{
    if (m_list)
        m_list->refresh();
}

int AutoPlayControl::trackCount() const
{
    // The number given to setTrackCount counts only while no list is set.
    return m_list ? m_list->count() : m_trackCount;
}

Property* AutoPlayControl::deckProperty(int deck, const char* relative) const
{
    StateMap* map = stateMap().get();
    if (!map)
        return nullptr;
    // Turns the 0-based deck into the 1-based path: deck 0 with "Play" gives "/Engine/Deck1/Play".
    return map->findProperty(QStringLiteral("/Engine/Deck%1/").arg(deck + 1) + QLatin1String(relative)).get();
}

void AutoPlayControl::setProgress(int deck, float value)
{
    if (deck >= 0 && size_t(deck) < m_progress.size())
        setUnnormalized(m_progress[size_t(deck)].get(), value);
}

bool AutoPlayControl::advance(int deck, bool forward, bool forcePlay)
{
    // Handed over, not waited for: a deck's thread that waited on the main thread could never
    // end while the main thread waits for it (at shutdown, or a step waiting on the list).
    if (!onMainThread()) {
        // True here means only that the request was queued; whether a track is found is not known
        // yet.
        QMetaObject::invokeMethod(this, "advance", Qt::QueuedConnection, Q_ARG(int, deck), Q_ARG(bool, forward),
                                  Q_ARG(bool, forcePlay));
        return true;
    }
    {
        // Counted before the checks below, so advances also grows for requests that load nothing.
        QMutexLocker lock(&m_entryMutex);
        ++m_advances[deck];
    }
    refreshCurrentIndex();
    // An outstanding load blocks further steps for the deck until its entry is dropped, for
    // instance by fileLoaded or clearDeckEntry.
    if (!m_list || isDeckActive(deck))
        return false;
    if (!m_list->isStreaming() && m_list->count() < 1 && !m_list->isComplete())
        return false;
    // The destructor waits for the pool, so the step may use this object as it is.
    QtConcurrent::run(&m_workers, [this, deck, forward, forcePlay] { internalAdvance(deck, forward, forcePlay); });
    return true;
}

bool AutoPlayControl::internalAdvance(int deck, bool forward, bool forcePlay)
{
    // Holds a reference of its own, so the list lives as long as the step does.
    const vey::refptr<TrackList> list = m_list;
    if (!list)
        return false;
    Property* ledState = deckProperty(deck, "Track/PlayPauseLEDState");
    bool pendingPlay = false;
    {
        QMutexLocker lock(&m_entryMutex);
        const auto found = m_pending.find(deck);
        pendingPlay = found != m_pending.end() && found->second.play;
    }
    // The play wish is settled now, while the deck still has its old track, and travels in the
    // entry until fileLoaded reads it.
    const bool play = isOn(ledState) || forcePlay || pendingPlay;
    if (list->isStreaming()) {
        // A streaming list does its own stepping, so no pending entry is made and the progress
        // stays untouched.
        list->advanceStreaming(deck, forward, play);
        return true;
    }
    const int count = list->count();
    // Clamps the current row into the list: with 5 tracks, -1 becomes 0 and 9 becomes 4. An empty
    // list gives min(0, -1) = -1, and the step ends below.
    int start = std::min(std::max(list->currentIndex(), 0), count - 1);
    if (start < 0)
        return false;
    setProgress(deck, 1.0f);
    Property* trackName = deckProperty(deck, "Track/TrackName");
    TrackList::Track track;
    if (!list->trackAt(start, track))
        return false;
    bool taken = false;
    {
        QMutexLocker lock(&m_entryMutex);
        // Looks through the entries of all decks, so a track that another deck is loading or has
        // refused is passed over too. Empty paths are left out of the comparison because entries
        // without a path would match them.
        for (const auto* table : {&m_pending, &m_rejected})
            for (const auto& entry : *table)
                taken = taken || (!track.path.isEmpty() && entry.second.trackPath == track.path);
    }
    const QString loaded = text(trackName);
    int chosen = start;
    // If the start row's track is neither taken nor on this deck already, that row itself is the
    // choice.
    if (taken || track.path == loaded) {
        // On from the row the DJ stands on to the next track that can play, round the ends.
        chosen = -1;
        for (int row = start;;) {
            // Adding count keeps the remainder from going negative: with 5 rows, backward from 0
            // gives (0 - 1 + 5) % 5 = 4, and forward from 4 gives 0. Coming back to start ends the
            // walk, so a list of one row finds nothing.
            row = forward ? (row + 1) % count : (row - 1 + count) % count;
            if (row == start)
                break;
            TrackList::Track candidate;
            if (!list->trackAt(row, candidate))
                break;
            if (candidate.playable && QFileInfo::exists(candidate.path)) {
                chosen = row;
                track = candidate;
                break;
            }
        }
        if (chosen < 0)
            return false;
    }
    if (track.path.isEmpty())
        return false;
    // Called without the lock: from this worker it returns only once the selection has moved, and
    // a main thread waiting for m_entryMutex could not move it.
    list->select(chosen);
    {
        QMutexLocker lock(&m_entryMutex);
        Entry& entry = pending(deck);
        // Checked again because setEntry may have filled the entry while this step was searching;
        // the earlier entry wins.
        if (!entry.trackPath.isEmpty())
            return false;
        entry = Entry{forward, play, chosen, track.path};
    }
    list->markLoading(chosen, deck);
    setInteger(deckProperty(deck, "Track/TrackLoadSource"), 2);
    // A list can hold the same file in two rows, so the search may land on the track the deck
    // already has. No load is requested then, so the entry is closed here instead of in
    // fileLoaded.
    if (text(trackName) == track.path) {
        bool playNow = false;
        {
            QMutexLocker lock(&m_entryMutex);
            playNow = pending(deck).play;
            m_pending.erase(deck);
        }
        if (playNow)
            playDeck(deck);
        return false;
    }
    const QString path = track.path;
    // The deck's track control takes the new name as the request to load it, on this thread.
    QTimer::singleShot(0, this, [this, deck, path] {
        // Runs later on this object's thread, so the property is looked up anew there. A name with
        // a StringTranslator is set through it, any other as plain text.
        Property* name = deckProperty(deck, "Track/TrackName");
        if (auto strings = vey::refptr<StringTranslator>(
                name ? dynamic_cast<StringTranslator*>(name->translator().get()) : nullptr))
            strings->setString(path);
        else
            setText(name, path);
    });
    return true;
}

void AutoPlayControl::fileLoaded(const QString& path, int deck)
{
    bool start = false;
    int index = -1;
    {
        QMutexLocker lock(&m_entryMutex);
        m_loaded[deck] = path;
        const auto found = m_pending.find(deck);
        // A load of some other path is noted in m_loaded but leaves the pending entry alone, so
        // the awaited load can still be matched.
        if (found == m_pending.end() || found->second.trackPath.isEmpty() || found->second.trackPath != path)
            return;
        start = found->second.play;
        index = found->second.index;
        m_pending.erase(found);
    }
    if (m_list)
        m_list->select(index);
    if (start)
        playDeck(deck);
    setProgress(deck, 0.0f);
}

void AutoPlayControl::advanceAndPlayNextTrack(int deck)
{
    bool forcePlay = false;
    {
        QMutexLocker lock(&m_entryMutex);
        const auto found = m_rejected.find(deck);
        if (found != m_rejected.end()) {
            // Read before clearDeckEntry, which wipes the rejected table as well. A refused path
            // alone is enough to force play, even if its entry did not ask for it.
            forcePlay = !found->second.trackPath.isEmpty() || found->second.play;
            m_rejected.erase(found);
        }
    }
    clearDeckEntry(deck);
    advance(deck, true, forcePlay);
}

void AutoPlayControl::playDeck(int deck)
{
    if (!onMainThread()) {
        QMetaObject::invokeMethod(this, "playDeck", Qt::QueuedConnection, Q_ARG(int, deck));
        return;
    }
    setOn(deckProperty(deck, "Play"), true);
}

void AutoPlayControl::stateChanged(Property* property)
{
    if (property == m_autoPlayPreference.get()) {
        m_autoPlayEnabled.store(isOn(property));
        return;
    }
    for (size_t i = 0; i < m_rejectedFlash.size(); ++i) {
        if (m_rejectedFlash[i].get() != property)
            continue;
        const int deck = int(i);
        // With no load outstanding, the refused track was not one chosen here, and nothing moves
        // on.
        if (!isDeckActive(deck))
            return;
        bool forward = true;
        {
            // The refused track stays known, so the next step passes over it.
            QMutexLocker lock(&m_entryMutex);
            m_rejected[deck] = m_pending[deck];
            // Keeps the direction, so a refusal after a step backward goes on backward.
            forward = m_rejected[deck].forward;
            m_pending.erase(deck);
        }
        setProgress(deck, 0.0f);
        // Queued, so the step starts after this notification has returned. The pending entry has
        // to be gone by then, or advance would turn the request down.
        QMetaObject::invokeMethod(this, "advance", Qt::QueuedConnection, Q_ARG(int, deck), Q_ARG(bool, forward),
                                  Q_ARG(bool, true));
        return;
    }
}
