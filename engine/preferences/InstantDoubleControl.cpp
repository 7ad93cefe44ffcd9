/*
 * Copies what another deck plays, on this device or on a peer, onto this deck: track, tempo, loop,
 * play state and position, and on a separate request the key. A press runs through stateChanged to
 * onSyncPressed, which settles on a source or opens the picker, and doLoad then loads the track.
 * Once its beat grid is known, doPositionSync sets speed, loop and playback and raises copyStep
 * for the block step. The stages share the source fields, so a new request has to reset them
 * first. Peers are read through mirrored JSON properties that doRegistration asks for.
 */
#include "engine/preferences/InstantDoubleControl.h"

#include "engine/audiofile/BeatGrid.h"
#include "engine/deck/controls/LoopControl.h"
#include "engine/deck/controls/PropertyAccess.h"
#include "engine/deck/controls/SpeedSliderControl.h"
#include "engine/deck/events/DeckEvents.h"
#include "engine/deck/track/ITrackData.h"
#include "engine/deck/track/TrackDeck.h"
#include "engine/deck/track/TrackDeckControl.h"
#include "network/exchange/Host.h"
#include "network/exchange/HostEnumerator.h"
#include "devices/hotplug/veyDeviceHotPlugger.h"
#include "engine/root/BeatInfoSenderControl.h"
#include "engine/root/TesselEngine.h"
#include "engine/services/BeatInfoSender.h"
#include "engine/services/NetworkTimeController.h"
#include "engine/sync/TrackDeckSyncControl.h"

#include "core/statetree/StateMap.h"
#include "core/statetree/StateValue.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QStorageInfo>
#include <QTimer>
#include <QUrl>
#include <QUuid>

#include <cmath>

using namespace deckprops;

namespace {

// The mounted volumes named as the hot-plug monitor knows their drives.
std::vector<InstantDoubleControl::MountedVolume> systemVolumes(const veyDeviceHotPlugger* hotPlugger)
{
    std::vector<InstantDoubleControl::MountedVolume> volumes;
    for (const QStorageInfo& info : QStorageInfo::mountedVolumes()) {
        QString name = hotPlugger ? hotPlugger->deviceNameForPath(info.rootPath()) : QString();
        // A volume without a known name still gets one, because resolveRemoteTrackPath passes over
        // empty names.
        if (name.isEmpty())
            name = QStringLiteral("(Unknown)");
        volumes.push_back({info.rootPath(), name});
    }
    return volumes;
}

bool isInside(const QString& path, const QString& root)
{
    // The root directory is handled apart, since adding a slash to it would give "//", which no
    // canonical path starts with. For other roots the added slash keeps whole names apart:
    // "/media/ab" is not inside "/media/a".
    if (root == QLatin1String("/"))
        return path.startsWith(QLatin1Char('/'));
    return path == root || path.startsWith(root + QLatin1Char('/'));
}

} // namespace

// Without a state map at() returns null and has() returns false, so path lookups of such an
// instance find nothing.
InstantDoubleControl::InstantDoubleControl() : RefcountedStateNode(nullptr, "InstantDouble", {}) {}

InstantDoubleControl::InstantDoubleControl(vey::INode* deckNode, const vey::refptr<StateMap>& stateMap,
                                           int index, TesselEngine* engine,
                                           const vey::refptr<TrackDeckControl>& trackDeck,
                                           const vey::refptr<SpeedSliderControl>& speedSlider)
    : RefcountedStateNode(deckNode, "InstantDouble", stateMap), m_engine(engine), m_trackDeck(trackDeck),
      m_speedSlider(speedSlider)
{
    // Needed before the lookups below, because ownPath builds on it: index 0 leads to paths under
    // "/Engine/Deck1/".
    deckIndex = index;
    const int flags = Observe | Keep | AttributeFlagA | AttributeFlagB;
    m_sync = createProperty("Sync", StateValue::makeActionTriggerValue("Off", "On"), flags);
    m_keySync = createProperty("KeySync", StateValue::makeActionTriggerValue("Off", "On"), flags);
    m_qualityMismatch =
        createProperty("StreamingQualityMismatch", StateValue::makeActionTriggerValue("Off", "On"), 0);
    // Everything below needs the map. Without it the observed pointers stay null, which the
    // destructor checks for.
    if (!stateMap)
        return;
    const QString streaming = QStringLiteral("/Client/Librarian/StreamingProviders/Deck%1/").arg(index + 1);
    // Looking a path up makes the property if it does not exist yet, so this control does not
    // depend on its owner having been built first.
    m_streamingUnload = stateMap->findProperty(streaming + QStringLiteral("StreamingUnloadTrack"));
    m_streamingCheck = stateMap->findProperty(streaming + QStringLiteral("StreamingCheckTrack"));
    m_streamingCheck->addObserver(this);
    m_pickerInformation =
        stateMap->findProperty("/Client/Librarian/DevicesController/RemoteDeckPickerInformation");
    m_pickerInformation->addObserver(this);
    m_songLoading = stateMap->findProperty(ownPath("Track/SongLoading"));
    m_trackUri = stateMap->findProperty(ownPath("Track/TrackUri"));
    m_songAnalyzed = stateMap->findProperty(ownPath("Track/SongAnalyzed"));
    m_trackName = stateMap->findProperty(ownPath("Track/TrackName"));
    if (trackDeck && trackDeck->trackDeck()) {
        // Held, so that the handlers leave the bus even when the deck control goes first.
        m_bus = trackDeck->trackDeck();
        m_bus->events().subscribe(this, &InstantDoubleControl::onBeatGridUpdated);
        // doKeySync posts its request on this same bus, so it comes back to this object through
        // onKeySync.
        m_bus->events().subscribe(this, &InstantDoubleControl::onKeySync);
    }
}

InstantDoubleControl::~InstantDoubleControl()
{
    // First: its reports reach members that go below.
    {
        // Waits for a report that is still running on the exchange thread. One that comes later
        // finds a null control and does nothing.
        std::lock_guard<std::mutex> lock(m_reportGuard->mutex);
        m_reportGuard->control = nullptr;
    }
    if (m_hostEnumerator) {
        // The signals are cut before the enumerator goes to its own release function. The
        // unique_ptr gives up ownership in the same call, so it does not delete the object as
        // well.
        disconnect(m_hostEnumerator.get(), nullptr, this, nullptr);
        veyNetworkExchange::HostEnumerator::release(m_hostEnumerator.release());
    }
    if (m_bus) {
        m_bus->events().unsubscribe(this, &InstantDoubleControl::onBeatGridUpdated);
        m_bus->events().unsubscribe(this, &InstantDoubleControl::onKeySync);
    }
    if (m_streamingCheck)
        m_streamingCheck->removeObserver(this);
    if (m_pickerInformation)
        m_pickerInformation->removeObserver(this);
}

// ---- block step hand-over -------------------------------------------------------------

void InstantDoubleControl::setLiveSources(std::vector<BeatRecordSource*> sources)
{
    // The pointers are borrowed: each source has to live until releaseLiveSources has returned,
    // because liveRecord reads through them.
    std::lock_guard<std::mutex> lock(m_storedMutex);
    m_liveSources = std::move(sources);
}

void InstantDoubleControl::releaseLiveSources()
{
    // The copy is stopped before its sources go. Taking the lock afterwards waits for a liveRecord
    // call that is still reading one of them.
    copyStep.store(0);
    std::lock_guard<std::mutex> lock(m_storedMutex);
    m_liveSources.clear();
}

size_t InstantDoubleControl::liveSourceCount()
{
    std::lock_guard<std::mutex> lock(m_storedMutex);
    return m_liveSources.size();
}

bool InstantDoubleControl::liveRecord(size_t index, BeatRecord& record)
{
    // The block step must not wait for another thread, so a busy lock counts as no record for this
    // block. The caller cannot tell this from an index out of range or a null source, and may
    // simply ask again in the next block.
    std::unique_lock<std::mutex> lock(m_storedMutex, std::try_to_lock);
    if (!lock.owns_lock() || index >= m_liveSources.size() || !m_liveSources[index])
        return false;
    // Read under the lock: a release at quit waits for this block.
    record = m_liveSources[index]->beatRecord();
    return true;
}

void InstantDoubleControl::setStoredRecords(std::vector<BeatRecord> records, int64_t timeStamp)
{
    // Records and their time stamp change under one lock, and storedRecord reads both under it, so
    // a new position is not paired with an old time.
    std::lock_guard<std::mutex> lock(m_storedMutex);
    m_stored = std::move(records);
    m_storedTime = timeStamp;
}

bool InstantDoubleControl::storedRecord(size_t index, BeatRecord& record, int64_t& timeStamp)
{
    std::unique_lock<std::mutex> lock(m_storedMutex, std::try_to_lock);
    if (!lock.owns_lock() || index >= m_stored.size())
        return false;
    record = m_stored[index];
    timeStamp = m_storedTime;
    return true;
}

size_t InstantDoubleControl::storedCount()
{
    // A busy lock gives 0 too, so 0 does not prove that nothing is stored.
    std::unique_lock<std::mutex> lock(m_storedMutex, std::try_to_lock);
    return lock.owns_lock() ? m_stored.size() : 0;
}

// ---- helpers ----------------------------------------------------------------------------

Property* InstantDoubleControl::at(const QString& path) const
{
    return stateMap() ? stateMap()->findProperty(path).get() : nullptr;
}

bool InstantDoubleControl::has(const QString& path) const
{
    // hasProperty is asked first because findProperty would make the missing property. One that
    // exists but has no value yet counts as missing too, which is how a path that was merely
    // looked up is told from a filled one.
    if (!stateMap() || !stateMap()->hasProperty(path))
        return false;
    Property* p = at(path);
    return p && p->type() != State::NoValue;
}

QString InstantDoubleControl::deckPath(int deck, const char* name)
{
    return QStringLiteral("/Engine/Deck%1/%2").arg(deck).arg(QLatin1String(name));
}

QString InstantDoubleControl::ownPath(const char* name) const
{
    return deckPath(deckIndex + 1, name);
}

QString InstantDoubleControl::remotePath(const QString& host, const QString& path)
{
    return QStringLiteral("/RemoteState/%1/RemoteProperties%2").arg(host, path);
}

bool InstantDoubleControl::remote(const QString& host, const QString& path, QJsonObject& value) const
{
    const QString full = remotePath(host, path);
    if (!has(full))
        return false;
    // The mirror holds a peer's value as JSON text, with the content under "value", "state" or
    // "string". Text that is not an object still returns true but leaves an empty object, from
    // which the callers read 0, false or an empty string.
    const QJsonDocument doc = QJsonDocument::fromJson(text(at(full)).toUtf8());
    value = doc.isObject() ? doc.object() : QJsonObject();
    return true;
}

QString InstantDoubleControl::ownNetworkId() const
{
    return text(at(QStringLiteral("/Network/NetworkId")));
}

QString InstantDoubleControl::activeProvider() const
{
    return text(at(QStringLiteral("/Client/Librarian/StreamingProviders/ActiveProvider")));
}

QString InstantDoubleControl::providerOf(const QString& uri)
{
    static const QString scheme = QStringLiteral("streaming://");
    if (!uri.startsWith(scheme))
        return {};
    const int end = uri.indexOf(QLatin1Char('/'), scheme.size());
    return QUrl::fromPercentEncoding(uri.mid(scheme.size(), end < 0 ? -1 : end - scheme.size()).toUtf8());
}

bool InstantDoubleControl::isRemoteFileSystemPath(const QString& path)
{
    return path.startsWith(QLatin1String("net://")) || path.startsWith(QLatin1String("/net:/"));
}

QString InstantDoubleControl::networkPrefix(const QString& path)
{
    const int first = path.indexOf(QLatin1Char('/'), 10);
    const int second = first < 0 ? -1 : path.indexOf(QLatin1Char('/'), first + 1);
    return second < 0 ? path : path.left(second);
}

vey::refptr<TrackDeckControl> InstantDoubleControl::trackDeck() const
{
    return m_trackDeck.lock();
}

std::vector<QString>& InstantDoubleControl::registeredHosts()
{
    // One list for all instances of this control, so a host registered by one deck's control is
    // known to the others. It is reached without a lock, which means that its callers have to run
    // on the same thread.
    static std::vector<QString> hosts;
    return hosts;
}

QStringList InstantDoubleControl::remotePaths()
{
    // A path that is read through remote() has to be listed here, because peers are asked for
    // exactly these. If one that doLoad requires were dropped, every copy from a peer would end
    // there. The list comes to 64 paths: 15 names for each of 4 decks and 4 general ones.
    static const char* const perDeck[] = {"Track/TrackNetworkPath",
                                          "Track/TrackUri",
                                          "Track/TrackLength",
                                          "Track/TrackBytes",
                                          "Track/CurrentLoopInPosition",
                                          "Track/CurrentLoopOutPosition",
                                          "Track/LoopEnableState",
                                          "Track/SongAnalyzed",
                                          "Track/KeyLock",
                                          "Track/CurrentKeyIndex",
                                          "Track/Bleep",
                                          "CurrentBPM",
                                          "PlayState",
                                          "Pads/View",
                                          "SyncMode"};
    QStringList paths;
    for (int n = 1; n <= 4; ++n)
        for (const char* name : perDeck)
            paths << deckPath(n, name);
    paths << QStringLiteral("/Engine/DeckCount") << QStringLiteral("/GUI/Decks/Deck/ActiveDeck")
          << QStringLiteral("/Client/Librarian/DevicesController/CurrentDevice")
          << QStringLiteral("/Client/Preferences/Profile/Application/SyncMode");
    return paths;
}

// ---- candidates and paths ----------------------------------------------------------------

QString InstantDoubleControl::resolveRemoteTrackPath(const QString& networkPath, const QString& ownNetworkId,
                                                     const std::vector<MountedVolume>& volumes,
                                                     QString* mountPoint)
{
    QString id = ownNetworkId;
    id.remove(QLatin1Char('{')).remove(QLatin1Char('}'));
    if (id.isEmpty())
        return {};
    const int at = networkPath.indexOf(id);
    if (at < 0)
        return {};
    // Behind the id and its "/": the drive name and the path below its mount point.
    const QString rest = networkPath.mid(at + id.size() + 1);
    // The id must be followed directly by a slash and something behind it. An id that is only the
    // start of a longer name is refused.
    if (rest.isEmpty() || networkPath.mid(at + id.size(), 1) != QLatin1String("/"))
        return {};
    // A peer's path must not climb out of the drive it names.
    if (rest.split(QLatin1Char('/')).contains(QStringLiteral("..")))
        return {};
    for (const MountedVolume& volume : volumes) {
        if (volume.driveName.isEmpty() || !rest.startsWith(volume.driveName))
            continue;
        // The drive name has to end at a slash as well, so a drive called "STICK" does not claim a
        // path on "STICK2".
        const QString below = rest.mid(volume.driveName.size());
        if (!below.startsWith(QLatin1Char('/')))
            continue;
        QString root = volume.mountPoint;
        // The trailing slash goes because the part below brings its own; a root that is only "/"
        // is left as it is.
        while (root.size() > 1 && root.endsWith(QLatin1Char('/')))
            root.chop(1);
        const QFileInfo file(root + below);
        // Several drives can carry the same name, so the search goes on until one of them really
        // has the file.
        if (!file.exists())
            continue;
        const QString canonical = file.canonicalFilePath();
        const QString canonicalRoot = QFileInfo(root).canonicalFilePath();
        // A link that leaves the drive is not the drive's file.
        if (canonical.isEmpty() || canonicalRoot.isEmpty() || !isInside(canonical, canonicalRoot))
            continue;
        // Handed back as the volume list spells it, not in canonical form, because findSourceDecks
        // compares it with the text of the current device.
        if (mountPoint)
            *mountPoint = volume.mountPoint;
        return canonical;
    }
    return {};
}

QString InstantDoubleControl::resolveRemoteTrackPath(const QString& networkPath, const QString& ownNetworkId,
                                                     QString* mountPoint) const
{
    // A volume source that was set takes the place of the system's mounted volumes. Without one
    // the drive names come from the deck control's hot-plug monitor; when that control is gone,
    // the volumes are all named "(Unknown)".
    if (m_volumes)
        return resolveRemoteTrackPath(networkPath, ownNetworkId, m_volumes(), mountPoint);
    const vey::refptr<TrackDeckControl> control = trackDeck();
    return resolveRemoteTrackPath(networkPath, ownNetworkId,
                                  systemVolumes(control ? control->deviceHotPlugger().get() : nullptr),
                                  mountPoint);
}

std::vector<InstantDoubleControl::Candidate> InstantDoubleControl::findSourceDecks()
{
    std::vector<Candidate> list;
    const QString devicePath = QStringLiteral("/Client/Librarian/DevicesController/CurrentDevice");
    const QString prefixPath = QStringLiteral("/Client/Librarian/DevicesController/CurrentDeviceNetworkPath");
    // Both device properties must be filled before any deck can be judged, so until then the list
    // is empty. Entries pair a network id with a deck number counted from 1; own decks come before
    // those of peers, and only analysed tracks are taken.
    if (!has(devicePath) || !has(prefixPath))
        return list;
    const QString ownId = ownNetworkId();
    const QString device = text(at(devicePath));
    const QString devicePrefix = text(at(prefixPath));

    const int decks = int(configNumber(stateMap().get(), "/Configuration/NumberOfDecks", 0.0));
    for (int n = 1; n <= decks; ++n) {
        if (n == deckIndex + 1)
            continue;
        const QString analysed = deckPath(n, "Track/SongAnalyzed");
        if (!has(analysed) || !isOn(at(analysed)))
            continue;
        const QString trackName = text(at(deckPath(n, "Track/TrackName")));
        const QString networkPath = text(at(deckPath(n, "Track/TrackNetworkPath")));
        const int cut = networkPath.indexOf(QLatin1Char('/'), 44);
        // An own deck qualifies when it plays a stream or a track that is not on a network path. A
        // track from the network qualifies only if the part of its path before the first slash at
        // or after index 44 equals the current device's prefix; without such a slash there is
        // nothing to compare.
        if (!text(at(deckPath(n, "Track/TrackUri"))).isEmpty() || !isRemoteFileSystemPath(trackName) ||
            (cut >= 0 && networkPath.left(cut) == devicePrefix))
            list.push_back({ownId, n});
    }

    const QString provider = activeProvider();
    const QString deviceRoot = QStorageInfo(device).rootPath();
    for (const QString& host : registeredHosts()) {
        QJsonObject v;
        // Four decks are assumed when the peer reports no count or 0. A negative count leaves the
        // peer out, and a count of 1 or more is used up to MaxRemoteDecks, which bounds the loop
        // whatever the peer sends.
        int count = 4;
        if (remote(host, QStringLiteral("/Engine/DeckCount"), v)) {
            const double value = v.value(QStringLiteral("value")).toDouble();
            if (value < 0)
                continue;
            if (value >= 1)
                count = int(std::min<double>(value, MaxRemoteDecks));
        }
        for (int n = 1; n <= count; ++n) {
            QJsonObject analysed;
            if (!remote(host, deckPath(n, "Track/SongAnalyzed"), analysed) ||
                !analysed.value(QStringLiteral("state")).toBool())
                continue;
            QJsonObject uri, network;
            remote(host, deckPath(n, "Track/TrackUri"), uri);
            const QString trackUri = uri.value(QStringLiteral("string")).toString();
            // A peer's stream can be copied only when the same provider is active here.
            if (!trackUri.isEmpty() && providerOf(trackUri) == provider)
                list.push_back({host, n});
            remote(host, deckPath(n, "Track/TrackNetworkPath"), network);
            const QString path = network.value(QStringLiteral("string")).toString();
            if (path.isEmpty())
                continue;
            QString mount;
            // The own id is used on purpose: a peer playing from a drive of this device names this
            // device in its path, and the track is then a local file. It is matched by mount point
            // or by volume; any other path is matched by its host and drive prefix.
            const QString resolved = resolveRemoteTrackPath(path, ownId, &mount);
            const QString root = resolved.isEmpty() ? networkPrefix(path) : mount;
            if (root == device ||
                (!resolved.isEmpty() && !device.isEmpty() && QStorageInfo(resolved).rootPath() == deviceRoot))
                list.push_back({host, n});
        }
    }
    return list;
}

// ---- the copy ----------------------------------------------------------------------------

void InstantDoubleControl::dropRequest()
{
    // Ends the request only as it is seen from outside. The pending path and the source fields
    // stay, so a load that is under way can still lead to doPositionSync.
    setOn(m_sync.get(), false);
}

void InstantDoubleControl::queuePositionSync(int ms)
{
    // Even with 0 ms this runs from the event loop, after the handler that asked for it has
    // returned.
    QTimer::singleShot(ms, this, &InstantDoubleControl::doPositionSync);
}

void InstantDoubleControl::copyKeyLock()
{
    Property* keyLock = at(ownPath("Track/KeyLock"));
    if (keyLock && isOn(keyLock) != sourceKeyLock)
        setOn(keyLock, sourceKeyLock);
}

void InstantDoubleControl::followBeatInfo()
{
    Property* enabled = at(QStringLiteral("/Engine/BeatInfoSenderControl/%1/Enabled").arg(sourceHost));
    // Read before the next line switches it on, since the earlier setting cannot be told
    // afterwards.
    beatInfoWasEnabled = isOn(enabled);
    setOn(enabled, true);
    if (m_engine && m_engine->beatInfoSenderControl())
        beatInfoHost = m_engine->beatInfoSenderControl()->beatInfoHost(QUuid(sourceHost));
}

void InstantDoubleControl::doLoad()
{
    if (!stateMap())
        return;
    const QString ownId = ownNetworkId();
    const bool local = sourceHost == ownId;
    QString networkPath, trackUri;
    if (local) {
        // Without a named source the other deck of the pair is taken. Deck numbers count from 1
        // and deckIndex from 0, so index 0 gives deck 2, 1 gives deck 1, 2 gives deck 4 and 3
        // gives deck 3.
        if (sourceDeck.load() == -1)
            sourceDeck.store((deckIndex ^ 1) + 1);
        const int source = sourceDeck.load();
        Property* mode = at(deckPath(source, "SyncMode"));
        // A source in "TempoSync" is followed only if the profile's own sync mode is "Tempo".
        // Under another profile mode the source counts as not synced, and doPositionSync later
        // triggers UnSync instead of Sync. The branch for peers applies the same rule to the
        // peer's profile.
        const bool tempoOnly =
            displayText(mode) == QLatin1String("TempoSync") &&
            displayText(at(QStringLiteral("/Client/Preferences/Profile/Application/SyncMode"))) !=
                QLatin1String("Tempo");
        followSourceSync = selectedIndex(mode) > 0 && !tempoOnly;
        networkPath = text(at(deckPath(source, "Track/TrackNetworkPath")));
        if (networkPath.isEmpty())
            return dropRequest();
        sourceKeyLock = isOn(at(deckPath(source, "Track/KeyLock")));
        if (isOn(at(deckPath(source, "Track/Bleep"))))
            return dropRequest();
        const QString view = displayText(at(deckPath(source, "Pads/View")));
        if (view == QLatin1String("SLICER") || view == QLatin1String("FIXED"))
            return dropRequest();
        sourcePlaying.store(isOn(at(deckPath(source, "PlayState"))));
        sourceBpm = unnormalized(at(deckPath(source, "CurrentBPM")));
    } else {
        QJsonObject v;
        // When no deck is named, the peer's active deck is the source.
        if (sourceDeck.load() == -1) {
            if (!remote(sourceHost, QStringLiteral("/GUI/Decks/Deck/ActiveDeck"), v))
                return;
            sourceDeck.store(v.value(QStringLiteral("value")).toInt());
        }
        const int source = sourceDeck.load();
        auto read = [&](const char* name, const char* member, QJsonValue& out) {
            QJsonObject o;
            if (!remote(sourceHost, deckPath(source, name), o))
                return false;
            out = o.value(QLatin1String(member));
            return true;
        };
        QJsonValue mode, appMode, length, bytes, path, keyLock, bleep, view, playing, bpm, uri;
        QJsonObject app;
        // All of these values are required. The chain stops at the first one the mirror lacks, and
        // the copy ends before anything on this deck has been changed.
        if (!read("SyncMode", "string", mode) ||
            !remote(sourceHost, QStringLiteral("/Client/Preferences/Profile/Application/SyncMode"), app) ||
            !read("Track/TrackLength", "value", length) || !read("Track/TrackBytes", "value", bytes) ||
            !read("Track/TrackNetworkPath", "string", path) || !read("Track/KeyLock", "state", keyLock) ||
            !read("Track/Bleep", "state", bleep) || !read("Pads/View", "string", view) ||
            !read("PlayState", "state", playing) || !read("CurrentBPM", "value", bpm))
            return;
        // The uri is optional, so the result is not checked; a missing one reads as an empty
        // string and leads to the file path below.
        read("Track/TrackUri", "string", uri);
        const bool tempoOnly = mode.toString() == QLatin1String("TempoSync") &&
                               app.value(QStringLiteral("string")).toString() != QLatin1String("Tempo");
        followSourceSync = !tempoOnly && mode.toString() != QLatin1String("Off");
        trackUri = uri.toString();
        // A stream of a provider that is not active here cannot be opened by its uri, so the copy
        // goes on with the network path instead.
        if (!trackUri.isEmpty() && providerOf(trackUri) != activeProvider())
            trackUri.clear();
        // Only a peer's track has its length compared. For a local source this stays at the -1 set
        // by the request, which turns off the checks in onTrackLoaded and doPositionSync.
        sourceTrackLength = length.toInt();
        sourceTrackBytes = bytes.toInt();
        networkPath = path.toString();
        if (networkPath.isEmpty())
            return dropRequest();
        sourceKeyLock = keyLock.toBool();
        if (bleep.toBool() || view.toString() == QLatin1String("SLICER") ||
            view.toString() == QLatin1String("FIXED"))
            return dropRequest();
        sourcePlaying.store(playing.toBool());
        sourceBpm = bpm.toDouble();
    }

    if (!trackUri.isEmpty()) {
        const int ownLength = integer(at(ownPath("Track/TrackLength")));
        // The same stream is already on the deck when the uri matches and the length is equal or
        // unknown. Then only the position is missing, and no load takes place.
        if (text(m_trackUri.get()) == trackUri &&
            (sourceTrackLength == -1 || sourceTrackLength == ownLength)) {
            queuePositionSync(0);
        } else {
            setInteger(at(ownPath("Track/DownloadTrackSize")), sourceTrackBytes);
            setText(m_trackUri.get(), QString());
            // Size and pending uri are set before DownloadTrackUri is written, so they are in
            // place for whatever that write starts. onBeatGridUpdated recognises the finished
            // track by the pending uri.
            pendingStreamUri = trackUri;
            setText(at(ownPath("Track/DownloadTrackUri")), trackUri);
        }
        followBeatInfo();
        copyKeyLock();
        return;
    }

    QString mount;
    const QString resolved = resolveRemoteTrackPath(networkPath, ownId, &mount);
    if (!resolved.isEmpty())
        networkPath = resolved;
    const QString devicePath = QStringLiteral("/Client/Librarian/DevicesController/CurrentDevice");
    if (!has(devicePath))
        return;
    const QString root = resolved.isEmpty() ? networkPrefix(networkPath) : mount;
    // A file found on one of the own drives can be loaded whatever device is selected. A path that
    // stays on the network is loaded only from the currently selected device.
    if (resolved.isEmpty() && root != text(at(devicePath)))
        return;
    if (text(m_trackName.get()) != networkPath) {
        // Noted before the name is written, because onTrackLoaded and onBeatGridUpdated recognise
        // the expected track by this path. The load source is likewise in place before the name
        // changes.
        pendingLoadPath = networkPath;
        setInteger(at(ownPath("Track/TrackLoadSource")), 3);
        setText(m_trackName.get(), networkPath);
        if (isOn(at(QStringLiteral("/Client/Preferences/EnableAutoPFLSelect"))))
            setInteger(at(QStringLiteral("/Engine/Mixer/AutoPFLDeckIndex")), deckIndex);
    }
    copyKeyLock();
    // No load is pending when the deck already holds this track. No new beat grid will be reported
    // then, so the position step is queued directly.
    if (pendingLoadPath.isEmpty())
        queuePositionSync(0);
    if (!local)
        followBeatInfo();
}

void InstantDoubleControl::onTrackLoaded(ITrackData* track)
{
    // Tracks loaded for other reasons pass here too; only the one doLoad is waiting for is
    // checked.
    if (!track || pendingLoadPath.isEmpty() || track->path() != pendingLoadPath)
        return;
    // Keeps the track alive until the queued check has read its length.
    vey::refptr<ITrackData> held(track);
    QTimer::singleShot(0, this, [this, held] {
        // A different length means another rendering of the track, in which the source's sample
        // positions would not fit. Clearing the pending path also keeps onBeatGridUpdated from
        // going on with the copy.
        if (sourceTrackLength != -1 && sourceTrackLength != int(held->lengthInSamples())) {
            setOn(m_qualityMismatch.get(), true);
            sourceTrackLength = -1;
            pendingLoadPath.clear();
            dropRequest();
        }
    });
}

void InstantDoubleControl::onBeatGridUpdated(const BeatGridEvents::BeatGridUpdated& event)
{
    const auto* track = dynamic_cast<const ITrackData*>(event.trackData.get());
    if (!track)
        return;
    // Streams are recognised by uri and files by path. The tests for empty strings matter: without
    // them a track that has no uri would match while no stream is pending.
    const bool ours = (!pendingStreamUri.isEmpty() && track->uri() == pendingStreamUri) ||
                      (!pendingLoadPath.isEmpty() && track->path() == pendingLoadPath);
    // The event may come before loading or analysis has ended. The pending entries are kept in
    // that case, so a later grid event can still start the position step.
    if (!ours || isOn(m_songLoading.get()) || !isOn(m_songAnalyzed.get()))
        return;
    // Cleared first, so that a later change of the same grid does not start the copy again.
    pendingLoadPath.clear();
    pendingStreamUri.clear();
    queuePositionSync(0);
}

void InstantDoubleControl::doPositionSync()
{
    const vey::refptr<TrackDeckControl> control = trackDeck();
    if (!control || !control->trackDeckSyncControl() || sourceDeck.load() == -1 || !stateMap())
        return;
    const QString ownId = ownNetworkId();
    const QString uri = text(m_trackUri.get());
    // A stream may have its uri set while nothing is loaded yet, or the analysis may still be
    // running. In the second case the uri is marked as pending and onBeatGridUpdated calls back;
    // no timer is needed.
    if (!uri.isEmpty()) {
        if (text(m_trackName.get()).isEmpty())
            return dropRequest();
        if (!isOn(m_songAnalyzed.get())) {
            pendingStreamUri = uri;
            return;
        }
    }
    const vey::refptr<ITrackData> track = control->trackData();
    const vey::refptr<BeatGrid> grid = track ? track->beatGrid() : vey::refptr<BeatGrid>();
    // A retry runs this whole method again, so the steps before each retry must bear being
    // repeated.
    if (isOn(m_songLoading.get()))
        return queuePositionSync(PositionRetryMs);
    // Without a track the length is -1, so a known source length does not match an empty deck and
    // the copy is given up.
    const int loadedLength = track ? int(track->lengthInSamples()) : -1;
    if (sourceTrackLength != -1 && sourceTrackLength != loadedLength) {
        setOn(m_qualityMismatch.get(), true);
        sourceTrackLength = -1;
        return dropRequest();
    }

    // The speed makes this track run at the source's current tempo: a source at 126 BPM and a grid
    // of 120 BPM give 1.05. A grid without a tempo would mean a division by zero, so the speed is
    // then left alone.
    if (grid && grid->bpm() > 0.0)
        if (const vey::refptr<SpeedSliderControl> slider = m_speedSlider.lock())
            slider->setSpeed(false, sourceBpm / grid->bpm());

    const bool local = sourceHost == ownId;
    const int source = sourceDeck.load();
    bool loopKnown = false, loopOn = false;
    double in = 0.0, out = 0.0;
    if (local) {
        const QString inPath = deckPath(source, "Track/CurrentLoopInPosition");
        const QString outPath = deckPath(source, "Track/CurrentLoopOutPosition");
        const QString enablePath = deckPath(source, "Track/LoopEnableState");
        loopKnown = has(inPath) && has(outPath) && has(enablePath);
        if (loopKnown) {
            in = doubleValue(at(inPath));
            out = doubleValue(at(outPath));
            loopOn = isOn(at(enablePath));
        }
    } else {
        QJsonObject i, o, e;
        loopKnown = remote(sourceHost, deckPath(source, "Track/CurrentLoopInPosition"), i) &&
                    remote(sourceHost, deckPath(source, "Track/CurrentLoopOutPosition"), o) &&
                    remote(sourceHost, deckPath(source, "Track/LoopEnableState"), e);
        in = i.value(QStringLiteral("value")).toDouble();
        out = o.value(QStringLiteral("value")).toDouble();
        loopOn = e.value(QStringLiteral("state")).toBool();
    }
    // If a loop property is missing, nothing is known about the source's loop and this deck keeps
    // its own. If the source is known to have no loop, a loop running here is ended.
    if (loopKnown) {
        // The loop ends are sample positions of the source and are turned into beats with this
        // deck's grid. Values that are not finite, or an end that does not lie behind the start,
        // count as no loop, which the two copied positions then show as 0 and 0.
        if (grid && loopOn && std::isfinite(in) && std::isfinite(out) && out > in) {
            control->loopControl().createLoop(grid->anchors.beatAtSamplePosition(in),
                                              grid->anchors.beatAtSamplePosition(out), false);
            copiedLoopIn.store(in);
            copiedLoopOut.store(out);
        } else {
            if (control->loopControl().loopActive())
                control->loopControl().disableLoop();
            copiedLoopIn.store(0.0);
            copiedLoopOut.store(0.0);
        }
    }

    // The value copyStep gets at the end: 2 for a source on this device, 1 for a peer, whose
    // position is a report with a time stamp.
    int mode = 2;
    if (!local) {
        const QString positionPath = QStringLiteral("/Engine/BeatInfoSenderControl/%1/PositionInSamples%2")
                                         .arg(sourceHost)
                                         .arg(source);
        if (!has(positionPath))
            return dropRequest();
        const double position = number(at(positionPath));
        // Written this way round so that a value that is not a number is retried as well. The
        // position stays at 0 until the peer's first report has arrived.
        if (!(position > 0.0))
            return queuePositionSync(PositionRetryMs);
        // The offset brings the peer's time stamps onto the local clock; it starts at 0 for the
        // case that none can be asked for.
        int64_t offset = 0;
        if (m_engine && m_engine->networkTimeController())
            m_engine->networkTimeController()->offsetOf(QUuid(sourceHost), offset);
        sourceClockOffset.store(offset);
        if (grid && beatInfoHost) {
            const int64_t t0 = beatInfoHost->lastMessage().time;
            const int64_t now = m_clock ? m_clock() : networkService::NetworkTimeController::now();
            // Times are in nanoseconds. A report that is 20 ms old at 44100 Hz is 20000000 * 44100
            // / 1e9 = 882 samples behind, so the pre-buffer is requested 882 samples after the
            // reported position, where the source is by now.
            const double elapsed = double(now - (t0 + offset));
            const double target = position + std::ceil(elapsed * grid->sampleRate / 1e9);
            if (control->trackDeck()) {
                auto* prebuffer = new TimeStretchingEvents::CreatePreBufferAt;
                prebuffer->beatPosition = grid->anchors.beatAtSamplePosition(target);
                prebuffer->purpose = PrebufferPurpose;
                control->trackDeck()->events().post(prebuffer);
            }
            // The block step moves the report on by the time since it was taken.
            std::vector<BeatRecord> records(size_t(std::max(source, 1)), BeatRecord{});
            // Records are addressed by deck number minus one, so source deck 3 needs three records
            // with only the last one filled. The lower limit of 1 keeps the index valid for a
            // source number of 0. The position is stored as reported, not as the advanced target,
            // since it belongs to time t0.
            records[size_t(std::max(source, 1) - 1)] = BeatRecord{0.0, 0.0, sourceBpm, position};
            setStoredRecords(std::move(records), t0);
        }
        mode = 1;
    }

    if (sourcePlaying.load()) {
        Property* playProperty = at(ownPath("Play"));
        // The flag for the next ramp has to be up before Play is switched on, and it is raised
        // only if the deck stands still, because otherwise no start follows.
        if (!isOn(at(QStringLiteral("/Client/Preferences/Profile/Application/PlatterMode"))) &&
            !isOn(playProperty))
            setOn(at(ownPath("ExternalPlatterIgnoreNextRamp")), true);
        setOn(playProperty, true);
    } else {
        Property* immediately = at(ownPath("Track/PlayPauseImmediately"));
        // Switched on and off again at once, so that the next request is a change again. The sync
        // trigger below is pulsed in the same way.
        setOn(immediately, true);
        setOn(immediately, false);
    }
    dropRequest();
    // This is the deck's own Sync or UnSync trigger, not the Sync property of this node, which
    // dropRequest has just switched off.
    const QString syncPath = ownPath(followSourceSync ? "Sync" : "UnSync");
    if (has(syncPath)) {
        setOn(at(syncPath), true);
        setOn(at(syncPath), false);
    }
    // Written last: a block that sees the new step must find the stored records, the clock offset
    // and the loop positions in place.
    copyStep.store(mode);
}

// ---- key ---------------------------------------------------------------------------------

int InstantDoubleControl::keyStep(int kc, int kt)
{
    // Keys run from 0 to 23 in two halves of 12. A target in the other half is first moved to its
    // counterpart in the half of the current key, 9 places up or 3 down: for kc 14, kt 5 would
    // become 26, which is too high, so it becomes 14 and the step is 0. The branch below is the
    // reverse.
    if (kc >= 12 && kt >= 0 && kt < 12)
        kt = kt + 21 < 24 ? kt + 21 : kt + 9;
    else if (kc >= 0 && kc < 12 && kt >= 12)
        kt = kt - 21 >= 0 ? kt - 21 : kt - 9;
    // An unknown current key, given as a negative number, counts as 0.
    const int from = kc < 0 ? 0 : kc % 12;
    int step = ((kt % 12) - from + 12) % 12; // 0..11 upwards
    // The shorter way round is taken: from 2 to 9 is 7 upwards, which becomes -5. Results
    // therefore lie between -6 and 6; from 8 to 2 the distance is 6 but leads downwards, so it
    // becomes -6.
    if (step > 6)
        step -= 12;
    // A distance of 6 keeps its direction.
    if (step == 6 && kt < kc)
        step = -6;
    return step;
}

float InstantDoubleControl::wrapTune(float tune)
{
    // One turn of 12 is enough as long as the input lies within 18 either way, which holds for a
    // key step plus a tune of up to 12. The limits themselves stay: 6 remains 6, while 7 becomes
    // -5.
    if (tune < -6.0f)
        tune += 12.0f;
    if (tune > 6.0f)
        tune -= 12.0f;
    return tune;
}

void InstantDoubleControl::doKeySync(const QString& hostId, int sourceDeckNumber, int targetDeckNumber)
{
    if (!stateMap())
        return;
    int key = 0;
    if (hostId == ownNetworkId()) {
        const QString keyPath = deckPath(sourceDeckNumber, "Track/CurrentKeyIndex");
        if (!has(keyPath))
            return;
        key = integer(at(keyPath));
    } else {
        QJsonObject active, value;
        // The active deck is required to be present, but its value is not used; the key is read
        // from the deck that was asked for.
        if (!remote(hostId, QStringLiteral("/GUI/Decks/Deck/ActiveDeck"), active) ||
            !remote(hostId, deckPath(sourceDeckNumber, "Track/CurrentKeyIndex"), value))
            return;
        key = value.value(QStringLiteral("value")).toInt();
    }
    const vey::refptr<TrackDeckControl> control = trackDeck();
    if (!control || !control->trackDeck())
        return;
    // The request goes over the deck's bus instead of straight to onKeySync, so other subscribers
    // of the bus receive it too. The key lock event follows it.
    auto* sync = new TimeStretchingEvents::KeySync;
    sync->key = key;
    sync->targetDeck = targetDeckNumber;
    control->trackDeck()->events().post(sync);
    auto* keyLock = new TimeStretchingEvents::KeyLockActive;
    keyLock->keyLockActive = true;
    control->trackDeck()->events().post(keyLock);
}

void InstantDoubleControl::onKeySync(const TimeStretchingEvents::KeySync& event)
{
    // A target of 0 or less means this deck.
    const int deck = event.targetDeck > 0 ? event.targetDeck : deckIndex + 1;
    const QString keyPath = deckPath(deck, "Track/CurrentKeyIndex");
    if (!has(keyPath))
        return;
    int current = integer(at(keyPath));
    // With key lock off, the key is taken from the track itself. Only the track of this deck can
    // be reached here, so for another deck, an empty one or a key outside 0 to 23 it becomes -1,
    // which keyStep treats as key 0.
    if (!isOn(at(deckPath(deck, "Track/KeyLock")))) {
        const vey::refptr<TrackDeckControl> control = trackDeck();
        const vey::refptr<ITrackData> track =
            control && deck == deckIndex + 1 ? control->trackData() : vey::refptr<ITrackData>();
        current = track ? track->keyIndex() : -1;
        if (current < 0 || current > 23)
            current = -1;
    }
    const int target = event.key;
    if (target < 0 || target > 23)
        return;
    // The step is added to the tune already set and then wrapped: a tune of 3 and a step of 5 give
    // 8, which becomes -4.
    const float tune =
        wrapTune(float(keyStep(current, target)) + unnormalized(at(deckPath(deck, "Track/Tune"))));
    // The properties are written later, on this object's own thread and not inside the bus
    // handler. The method is found by its name at run time, so its name and argument types must
    // match this call exactly; a mismatch would show only as a failed call.
    QMetaObject::invokeMethod(this, "setTuneTarget", Qt::QueuedConnection, Q_ARG(int, deck),
                              Q_ARG(float, tune));
}

void InstantDoubleControl::setTuneTarget(int targetDeck, float value)
{
    setUnnormalized(at(deckPath(targetDeck, "Track/Tune")), value);
    Property* keyLock = at(deckPath(targetDeck, "Track/KeyLock"));
    if (keyLock && !isOn(keyLock)) {
        // Raised before the key lock goes on, because it is meant for the change made by the very
        // next line.
        setOn(at(deckPath(targetDeck, "Track/IgnoreNextKeyLockEvent")), true);
        setOn(keyLock, true);
    }
}

// ---- streaming and peers -----------------------------------------------------------------

void InstantDoubleControl::doStreamingUnload(const QString& trackUri)
{
    if (trackUri.isEmpty())
        return;
    // The unload is asked for only if no candidate's mirrored state names the same stream, so a
    // track that a listed peer deck still uses is kept.
    for (const Candidate& candidate : findSourceDecks()) {
        QJsonObject v;
        remote(candidate.first, deckPath(candidate.second, "Track/TrackUri"), v);
        if (v.value(QStringLiteral("string")).toString() == trackUri)
            return;
    }
    setText(m_streamingUnload.get(), trackUri);
}

void InstantDoubleControl::attachNetwork(const vey::refptr<veyNetworkExchange::AbstractNetwork>& network)
{
    if (!network)
        return;
    m_hostEnumerator = std::make_unique<veyNetworkExchange::HostEnumerator>(
        network, QStringList{QStringLiteral("StateMap"), QStringLiteral("FileTransfer")});
    {
        std::lock_guard<std::mutex> lock(m_reportGuard->mutex);
        // Set before the signals are connected and the enumerator is started, so that the first
        // report already finds the control.
        m_reportGuard->control = this;
    }
    // Direct: they run on the exchange thread and only hand the work over.
    connect(
        m_hostEnumerator.get(), &veyNetworkExchange::HostEnumerator::hostAdded, this,
        [guard = m_reportGuard](vey::refptr<veyNetworkExchange::Host> host) {
            // The guard is locked for the whole call, so the control cannot be destroyed while it
            // is being used. hostAdded and hostRemoved take m_pendingLock inside it; taking the
            // two in the opposite order elsewhere could lock both threads up.
            std::lock_guard<std::mutex> lock(guard->mutex);
            if (host && guard->control)
                guard->control->hostAdded(host->peerIdentifier().toString());
        },
        Qt::DirectConnection);
    connect(
        m_hostEnumerator.get(), &veyNetworkExchange::HostEnumerator::hostRemoved, this,
        [guard = m_reportGuard](vey::refptr<veyNetworkExchange::Host> host) {
            std::lock_guard<std::mutex> lock(guard->mutex);
            if (host && guard->control)
                guard->control->hostRemoved(host->peerIdentifier().toString());
        },
        Qt::DirectConnection);
    // Started last, once both signals are connected, so no host found at the start is missed.
    m_hostEnumerator->start();
}

void InstantDoubleControl::hostAdded(const QString& hostId)
{
    {
        // This runs on the exchange thread, so the id is only put aside under the lock.
        // doRegistration picks it up five seconds later on the control's own thread.
        std::lock_guard<std::mutex> lock(m_pendingLock);
        m_pendingAdded.insert(hostId);
    }
    // The timer is started on this control's thread.
    QMetaObject::invokeMethod(
        this, [this] { QTimer::singleShot(5000, this, &InstantDoubleControl::doRegistration); },
        Qt::QueuedConnection);
}

void InstantDoubleControl::hostRemoved(const QString& hostId)
{
    {
        std::lock_guard<std::mutex> lock(m_pendingLock);
        m_pendingRemoved.insert(hostId);
    }
    // A removal is not delayed. The call finds doRegistration by name, so renaming that method
    // means changing this text too.
    QMetaObject::invokeMethod(this, "doRegistration", Qt::QueuedConnection);
}

void InstantDoubleControl::doRegistration()
{
    std::set<QString> added, removed;
    {
        std::lock_guard<std::mutex> lock(m_pendingLock);
        // Swapping empties both sets in one step and keeps the lock short. The first call takes
        // all that is pending, so the timer of a second host that came shortly afterwards may find
        // nothing left to do.
        added.swap(m_pendingAdded);
        removed.swap(m_pendingRemoved);
    }
    std::vector<QString>& hosts = registeredHosts();
    auto writeAll = [&](const QString& host, const char* what) {
        const QString path = QStringLiteral("/RemoteState/%1/%2").arg(host).arg(QLatin1String(what));
        // Without the peer's command property nothing can be asked of it. The false result keeps
        // the host list as it was.
        if (!has(path))
            return false;
        // Each path is written to the same property, one after the other, so every write is a
        // command of its own and the property ends up holding the last path.
        for (const QString& remotePath : remotePaths())
            setText(at(path), remotePath);
        return true;
    };
    // A host that is in both sets came and went before it was handled, and is neither registered
    // nor unregistered. With the delay for new hosts, a peer that vanishes within five seconds
    // therefore never enters the list.
    for (const QString& host : removed)
        if (!added.count(host) && writeAll(host, "Unregister"))
            hosts.erase(std::remove(hosts.begin(), hosts.end(), host), hosts.end());
    for (const QString& host : added)
        if (!removed.count(host) && std::find(hosts.begin(), hosts.end(), host) == hosts.end() &&
            writeAll(host, "Register"))
            hosts.push_back(host);
}

// ---- triggers ----------------------------------------------------------------------------

void InstantDoubleControl::stateChanged(Property* property)
{
    if (!property || isBookkeepingChange(property))
        return;
    if (property == m_sync.get()) {
        // Only switching on counts, so dropRequest switching the property off does not start
        // anything. m_answering keeps a copy that is being set up from starting a second one.
        if (isOn(property) && !m_answering)
            onSyncPressed();
    } else if (property == m_keySync.get()) {
        if (isOn(property)) {
            onKeySyncPressed();
            // Set back so that the next press is a change again; the notice this causes is for the
            // off state and ends above.
            setOn(property, false);
        }
    } else if (property == m_pickerInformation.get()) {
        onPickerAnswer();
    } else if (property == m_streamingCheck.get()) {
        const QString uri = text(property);
        if (!uri.isEmpty()) {
            doStreamingUnload(uri);
            // Emptied as the sign that the check is done. The change notice for the empty text
            // returns at the test above.
            setText(property, QString());
        }
    }
}

void InstantDoubleControl::onSyncPressed()
{
    // Stops the block step of an earlier copy before the source fields it belongs to are replaced.
    // A length of -1 means unknown until doLoad reads a peer's track.
    copyStep.store(0);
    sourceDeck.store(-1);
    sourceHost = ownNetworkId();
    sourceTrackLength = -1;
    pendingLoadPath.clear();
    const std::vector<Candidate> candidates = findSourceDecks();
    m_answering = true;
    if (configFlag(stateMap().get(), "/Configuration/SimplifiedInstantDouble")) {
        const QStringList active = entries(at(QStringLiteral("/GUI/Decks/ActiveDecks")));
        // The simplified mode takes the first own deck that is both a candidate and active. It
        // does not ask the user: without such a deck the request is dropped.
        for (const Candidate& c : candidates)
            if (c.first == sourceHost && active.contains(QString::number(c.second))) {
                sourceDeck.store(c.second);
                doLoad();
                m_answering = false;
                return;
            }
    } else if (candidates.size() == 1) {
        // The copy runs on through timers and events after this returns, so Sync is switched off
        // below while a load may still be going on.
        sourceHost = candidates.front().first;
        sourceDeck.store(candidates.front().second);
        doLoad();
    } else {
        // Reached with no candidate as well as with several. Context 1 makes onPickerAnswer treat
        // the answer as a copy request, so it is set before the picker is shown.
        setInteger(at(QStringLiteral("/Client/Librarian/DevicesController/RemoteDeckPickerContext")), 1);
        setOn(at(QStringLiteral("/GUI/ShowRemoteDeckPicker")), true);
    }
    dropRequest();
    m_answering = false;
}

void InstantDoubleControl::onKeySyncPressed()
{
    const QString ownId = ownNetworkId();
    std::vector<Candidate> candidates;
    // A console considers only its own active decks that are playing and analysed. Elsewhere the
    // press counts only on the active deck, and peers are candidates too.
    if (configFlag(stateMap().get(), "/Configuration/Console")) {
        for (const QString& entry : entries(at(QStringLiteral("/GUI/Decks/ActiveDecks")))) {
            const int n = entry.toInt();
            if (n > 0 && n != deckIndex + 1 && isOn(at(deckPath(n, "PlayState"))) &&
                isOn(at(deckPath(n, "Track/SongAnalyzed"))))
                candidates.push_back({ownId, n});
        }
    } else if (integer(at(QStringLiteral("/GUI/Decks/Deck/ActiveDeck"))) == deckIndex + 1) {
        candidates = findSourceDecks();
    }
    // With no candidate nothing happens here, unlike onSyncPressed, which opens the picker in that
    // case too. Context 2 marks the answer as a key request.
    if (candidates.size() == 1) {
        doKeySync(candidates.front().first, candidates.front().second, deckIndex + 1);
    } else if (candidates.size() > 1) {
        setInteger(at(QStringLiteral("/Client/Librarian/DevicesController/RemoteDeckPickerContext")), 2);
        setOn(at(QStringLiteral("/GUI/ShowRemoteDeckPicker")), true);
    }
}

void InstantDoubleControl::onPickerAnswer()
{
    const QString answer = text(m_pickerInformation.get());
    // All instances observe the same answer property, so only the one whose deck is active may
    // take it. It is emptied right after, and the notice for the empty text ends here.
    if (answer.isEmpty() || integer(at(QStringLiteral("/GUI/Decks/Deck/ActiveDeck"))) != deckIndex + 1)
        return;
    setText(m_pickerInformation.get(), QString());
    const QJsonDocument doc = QJsonDocument::fromJson(answer.toUtf8());
    if (!doc.isObject())
        return;
    const QJsonObject object = doc.object();
    const QJsonValue uuid = object.value(QStringLiteral("uuid"));
    const QJsonValue index = object.value(QStringLiteral("deckIndex"));
    if (!uuid.isString())
        return;
    // Limited before the conversion, since a huge number would not fit an int: 1e12 becomes
    // MaxRemoteDecks. A missing or non-numeric index and anything from -1 down end up as -1, which
    // means that no deck was chosen.
    const int deck = index.isDouble() ? int(std::clamp(index.toDouble(), -1.0, double(MaxRemoteDecks))) : -1;
    if (deck == -1)
        return;
    const int context =
        integer(at(QStringLiteral("/Client/Librarian/DevicesController/RemoteDeckPickerContext")));
    if (context == 1) {
        // The same fields as in onSyncPressed are set again, because the picker may answer long
        // after the press. The source is already known here, so no candidates are searched.
        sourceHost = uuid.toString();
        sourceDeck.store(deck);
        copyStep.store(0);
        sourceTrackLength = -1;
        m_answering = true;
        doLoad();
        m_answering = false;
    } else if (context == 2) {
        doKeySync(uuid.toString(), deck, deckIndex + 1);
    } else {
        return;
    }
    // The picker is closed only after an answer that was acted on; the returns above leave it as
    // it is.
    setOn(at(QStringLiteral("/GUI/ShowRemoteDeckPicker")), false);
}
