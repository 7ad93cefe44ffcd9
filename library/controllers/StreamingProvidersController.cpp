/*
 * Joins the streaming services to the decks: it starts the providers, turns load requests into
 * downloads, has finished files added to the library and loaded, and lets go of files no deck
 * uses. A download's record moves through per-deck tables, from requested to downloading,
 * downloaded, loaded and previous, under m_downloadMutex. Provider reports are queued and property
 * changes are moved to this object's thread, so their handlers run there. As files and decks
 * change, the recording block is worked out again, and with auto play on the next track of the
 * collection view is fetched ahead.
 */
#include "library/controllers/StreamingProvidersController.h"

#include "Librarian/base/Errors.h"
#include "Librarian/library/Database.h"
#include "Librarian/library/Device.h"
#include "Librarian/library/Librarian.h"
#include "Librarian/pool/UniqueDatabaseConnection.h"
#include "Librarian/sqlite/Statement.h"
#include "Librarian/tables/Track.h"
#include "core/statetree/Property.h"
#include "core/statetree/StateMap.h"
#include "core/statetree/StateValue.h"
#include "core/statetree/StringTranslator.h"
#include "core/util/ApplicationProperties.h"
#include "core/util/ConfigAccessors.h"
#include "core/util/LoggingCategories.h"
#include "core/util/Utils.h"
#include "library/controllers/LibrarianController.h"
#include "library/controllers/LibrarianControllerSupport.h"
#include "library/controllers/StreamingAccountsController.h"
#include "library/jobs/BeaconHold.h"
#include "library/jobs/JobController.h"
#include "library/jobs/JobEndBeacon.h"
#include "library/jobs/LibrarianJob.h"
#include "library/jobs/StreamingAddTrackJob.h"
#include "library/jobs/StreamingUnavailableTrackJob.h"
#include "library/models/AbstractCollectionModel.h"
#include "library/models/StreamingCollectionModel.h"
#include "streaming/beatport/BeatportProvider.h"
#include "streaming/providers/StreamingCache.h"
#include "streaming/providers/TidalProvider.h"
#include "streaming/soundcloud/SoundCloudProvider.h"
#include "translators/IntegerTranslator.h"
#include "translators/NormalizedFloatTranslator.h"
#include "translators/StringListTranslator.h"
#include "translators/TwoStateTranslator.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QSet>
#include <QThread>
#include <QUrl>

#include <algorithm>
#include <cmath>

using namespace librarianControllerSupport;

void registerStreamingMetaTypes();

// The order counts: the properties and providers exist before the deck watches are set up, and
// attach() connects the providers near the end. Its connections are queued, so a report is handled
// once the event loop runs, when all members are in place. The streaming database is cleared last,
// so that a session does not build on the rows of an earlier one.
StreamingProvidersController::StreamingProvidersController(vey::INode* parent,
                                                           const vey::refptr<StateMap>& stateMap,
                                                           LibrarianController* librarian,
                                                           ProviderFactory factory)
    : RefcountedStateNode(parent, "StreamingProviders", stateMap), m_stateMap(stateMap.get()),
      m_librarian(librarian)
{
    // Comes before attach() makes its queued connections, which can carry an argument only if Qt
    // knows its type.
    registerStreamingMetaTypes();
    m_activeProvider = createProperty("ActiveProvider", StateValue::makeStringValue(""));
    createProperty("ShowLoginPanel", StateValue::makeTwoStateValue("Hide", "Show", false));
    m_preLoadCheck = createProperty("StreamingPreLoadCheck", StateValue::makeActionTriggerValue("", ""));
    m_pairingPanel = createProperty("ShowPairingPanel", StateValue::makeTwoStateValue("Hide", "Show", false));
    createProperty("ShowUtilityPanel", StateValue::makeTwoStateValue("Hide", "Show", false));
    m_logoutSpinner = createProperty("LogoutSpinner", StateValue::makeTwoStateValue("Hide", "Show", false));
    m_clearSpinner = createProperty("ClearSpinner", StateValue::makeTwoStateValue("Hide", "Show", false));
    // Deck numbers in property paths start at 1, the tables at 0: deck 1 is m_decks[0]. The same
    // split runs through the calls. deckUnloaded, deckTrackNameChanged, advance and the providers'
    // onDeckPosition take the index; getAndLoadTrack, cancelDownload and the download reports take
    // the number.
    m_decks.resize(configNumberOfDecks(m_stateMap));
    for (unsigned deck = 1; deck <= m_decks.size(); ++deck) {
        const auto make = [&](const char* name) {
            return createProperty(
                QStringLiteral("Deck%1/%2").arg(deck).arg(QLatin1String(name)).toStdString(),
                StateValue::makeStringValue(""));
        };
        m_decks[deck - 1].checkTrack = make("StreamingCheckTrack");
        m_decks[deck - 1].unloadTrack = make("StreamingUnloadTrack");
    }
    // A factory replaces the built-in services altogether. startService is called here just for
    // the built-in ones, so a factory has to hand over providers that are ready for use.
    if (factory) {
        m_providers = factory(m_stateMap, this);
    } else {
        // In the order the screens list them.
        m_providers = {new TidalProvider(this, m_stateMap), new BeatportProvider(this, m_stateMap),
                       new SoundCloudProvider(this, m_stateMap)};
        for (StreamingProvider* each : m_providers)
            each->startService();
    }
    // Properties this player lacks are left alone.
    const auto lookUp = [this](const QString& path) {
        const QByteArray utf8 = path.toUtf8();
        return m_stateMap && m_stateMap->hasProperty(utf8) ? m_stateMap->findProperty(utf8)
                                                           : vey::refptr<Property>();
    };
    const unsigned deckCount = unsigned(m_decks.size());
    // All five tables get one slot for each deck, so an index checked against m_decks fits each of
    // them. An empty pointer means that the deck has nothing at that stage.
    for (QVector<Record>* table : {&m_requested, &m_downloading, &m_downloaded, &m_loaded, &m_previous})
        table->resize(int(deckCount));
    for (unsigned deck = 1; deck <= deckCount; ++deck) {
        DeckWatch& watch = m_decks[deck - 1];
        const QString engine = QStringLiteral("/Engine/Deck%1/").arg(deck);
        watch.trackName = lookUp(engine + "Track/TrackName");
        watch.playPosition = lookUp(engine + "Track/PlayPosition");
        watch.playing = lookUp(engine + "Track/PlayPauseLEDState");
        watch.endReached = lookUp(engine + "Track/TrackEndReached");
        watch.trackUri = lookUp(engine + "Track/TrackUri");
        watch.downloadTrackUri = lookUp(engine + "Track/DownloadTrackUri");
        watch.downloadTrackSize = lookUp(engine + "Track/DownloadTrackSize");
        watch.loadToDeck = lookUp(engine + "LoadToDeck");
        watch.downloading = lookUp(engine + "Downloading");
        // Just these six are observed; the other handles of the watch are read or written when
        // needed. The destructor and the test in stateChanged list the same six, so a newly
        // observed property has to be added in all three places.
        for (const auto& observed : {watch.trackName, watch.playPosition, watch.playing, watch.endReached,
                                     watch.downloadTrackUri, watch.unloadTrack})
            if (observed)
                observed->addObserver(this);
    }
    createBrowsing();
    m_recorderActive = lookUp(QStringLiteral("/Engine/Mixer/Recorder/Active"));
    m_recorderAbort = lookUp(QStringLiteral("/Engine/Mixer/Recorder/Abort"));
    m_blockedByStreaming = lookUp(QStringLiteral("/Engine/Mixer/Recorder/BlockedByStreaming"));
    m_decksBlockedByStreaming = lookUp(QStringLiteral("/Engine/Mixer/Recorder/DecksBlockedByStreaming"));
    m_layerB = lookUp(QStringLiteral("/Client/Preferences/LayerB"));
    m_autoPlayPreference = lookUp(QStringLiteral("/Client/Preferences/Profile/Application/AutoPlay"));
    // The starting values are read directly. Later changes reach both flags through
    // deckStateChanged.
    m_recordingActive = isOn(m_recorderActive);
    m_autoPlay = isOn(m_autoPlayPreference);
    for (const auto& observed : {m_recorderActive, m_layerB, m_autoPlayPreference, m_preLoadCheck})
        if (observed)
            observed->addObserver(this);
    // Tracks are saved on the job threads and on this one. The observer hands on a copy, so a
    // change made here is handled at once and one made elsewhere is queued: a job thread never
    // waits for this one, which may itself be waiting for the jobs.
    m_trackChangeObserver = std::make_shared<CollectionModelTrackChangeObserver>();
    if (m_librarian)
        m_trackChangeObserver->subscribe(m_librarian->librarian());
    // The connection is direct so that the thread test inside runs on the thread that saved the
    // track. The shared pointer keeps the copy alive until the queued call has run.
    connect(
        m_trackChangeObserver.get(), &CollectionModelTrackChangeObserver::trackChanged, this,
        [this](std::shared_ptr<const librarian::Track> changed) {
            if (!changed)
                return;
            if (QThread::currentThread() == thread()) {
                onTrackChanged(*changed);
                return;
            }
            QMetaObject::invokeMethod(
                this, [this, changed] { onTrackChanged(*changed); }, Qt::QueuedConnection);
        },
        Qt::DirectConnection);
    connect(this, &StreamingProvidersController::databaseCleared, this,
            &StreamingProvidersController::cancelClearSpinner);
    // A track fetched before goes to the deck from its file, with no second download.
    connect(this, &StreamingProvidersController::trackUriAlreadyLoaded, this,
            [this](const QString& path, int deck, bool play) {
                if (!m_librarian)
                    return;
                m_librarian->onDownloadedTrackProcessed(path, deck, play);
                if (play)
                    turn(deckProperty(deck, "Play"), true);
            });
    // Starting a running QTimer starts its interval again, so a burst of deck changes leads to one
    // clean-up, half a second after the last of them.
    m_cleanupTimer.setSingleShot(true);
    m_cleanupTimer.setInterval(500);
    connect(&m_cleanupTimer, &QTimer::timeout, this, &StreamingProvidersController::cleanup);
    QStringList names;
    for (StreamingProvider* each : m_providers) {
        names.append(each->name());
        attach(each);
    }
    m_model.setStringList(names);
    if (StreamingAccountsController* accounts =
            m_librarian ? m_librarian->streamingAccountsController() : nullptr)
        accounts->setProvidersController(this);
    clearStreamingDatabase();
}

StreamingProvidersController::~StreamingProvidersController()
{
    for (int deck = 0; deck < int(m_decks.size()); ++deck)
        deckUnloaded(deck);
    clearStreamingDatabase();
    QDir(QString::fromStdString(streamingImagesPath())).removeRecursively();
    for (const DeckWatch& watch : m_decks)
        for (const auto& observed : {watch.trackName, watch.playPosition, watch.playing, watch.endReached,
                                     watch.downloadTrackUri, watch.unloadTrack})
            if (observed)
                observed->removeObserver(this);
    // m_recorderActive may have been found in the constructor or later by attachRecorder; either
    // way its observer is removed here. An observer left behind would be called on an object that
    // no longer exists.
    for (const auto& observed : {m_recorderActive, m_layerB, m_autoPlayPreference, m_preLoadCheck})
        if (observed)
            observed->removeObserver(this);
    // No change reaches a controller on its way out.
    m_trackChangeObserver->unsubscribeAll();
    m_trackChangeObserver->disconnect(this);
    std::lock_guard<std::mutex> lock(m_pingMutex);
    abandonPing();
}

// May be called on whichever thread changes the property. The handles are compared first, then the
// change is handled at once or posted to this object's thread. A posted change carries a reference
// to the property, which keeps it alive, but not its value: deckStateChanged reads what the
// property holds by the time it runs.
void StreamingProvidersController::stateChanged(Property* property)
{
    // Only what this controller watches; everything else costs a comparison.
    bool watched = property == m_recorderActive.get() || property == m_layerB.get() ||
                   property == m_autoPlayPreference.get();
    for (std::size_t deck = 0; !watched && deck < m_decks.size(); ++deck) {
        const DeckWatch& watch = m_decks[deck];
        watched = property == watch.trackName.get() || property == watch.playPosition.get() ||
                  property == watch.playing.get() || property == watch.endReached.get() ||
                  property == watch.downloadTrackUri.get() || property == watch.unloadTrack.get();
    }
    if (property == m_preLoadCheck.get()) {
        // A pulse: it is read as it comes, it may be off again by the time a queue delivers it.
        if (!isOn(m_preLoadCheck))
            return;
        if (QThread::currentThread() != thread())
            QMetaObject::invokeMethod(
                this, [this] { preLoadCheck(); }, Qt::QueuedConnection);
        else
            preLoadCheck();
        return;
    }
    if (!watched)
        return;
    // The engine's threads change the decks: the services hear of it on ours. Queued, never
    // blocking: a change made on a thread this one waits for would deadlock.
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(
            this, [this, changed = vey::refptr<Property>(property)] { deckStateChanged(changed); },
            Qt::QueuedConnection);
        return;
    }
    deckStateChanged(vey::refptr<Property>(property));
}

// A missing property and one without a translator both read as an empty string, so callers treat
// "not on this player" and "no track" alike.
QString StreamingProvidersController::deckText(const vey::refptr<Property>& property) const
{
    const auto translator = property ? property->translator() : vey::refptr<Translator>();
    return translator ? translator->string() : QString();
}

// Runs on this object's thread. The recorder, layer and auto play properties concern the whole
// player and are tested first. The others belong to one deck, which the loop finds by comparing
// handles; its index is then the key to all the tables.
void StreamingProvidersController::deckStateChanged(const vey::refptr<Property>& property)
{
    if (property == m_recorderActive) {
        m_recordingActive = isOn(property);
        updateRecordingBlock();
        return;
    }
    if (property == m_layerB) {
        if (!isOn(property))
            layerBSwitchedOff();
        return;
    }
    if (property == m_autoPlayPreference) {
        const bool on = isOn(property);
        if (on == m_autoPlay)
            return;
        // Deck -1 is the number under which tracks are fetched ahead of time, as onDownloadAborted
        // also has it. Downloads meant for a deck go on.
        if (!on)
            cancelDownload(-1);
        m_autoPlay = on;
        // Called after m_autoPlay has its new value, since prepareNextTrack returns at once while
        // auto play is off.
        prepareNextTrack();
        return;
    }
    for (int deck = 0; deck < int(m_decks.size()); ++deck) {
        DeckWatch& watch = m_decks[std::size_t(deck)];
        if (property == watch.playPosition) {
            const auto position = translatorCast<NormalizedFloatTranslator>(property);
            std::lock_guard<std::mutex> lock(m_downloadMutex);
            const Record& loaded = m_loaded[deck];
            const auto now = m_clock();
            // Services want to follow the play, not every block of it.
            if (!loaded || !loaded->provider || !position ||
                now - loaded->lastReport <= std::chrono::nanoseconds(500999999))
                return;
            loaded->lastReport = now;
            const float at = position->value();
            // Called with m_downloadMutex held, which is not recursive: onDeckPosition must not
            // come straight back into a method here that takes the mutex.
            loaded->provider->onDeckPosition(deck, quint32(float(loaded->track.duration) * at), at);
            return;
        }
        if (property == watch.unloadTrack) {
            const QString path = deckText(property);
            if (path.isEmpty())
                return;
            JobController* jobs = m_librarian ? m_librarian->jobController() : nullptr;
            if (jobs && m_librarian->librarian())
                jobs->enqueueJob(new StreamingUnavailableTrackJob(m_librarian->librarian(), path),
                                 QStringLiteral("Streaming unavailable track job"));
            // Emptied after use, so that the same path written again is a change. The empty value
            // itself ends at the test above.
            if (const auto text = translatorCast<StringTranslator>(property))
                text->setString(QString());
            return;
        }
        if (property == watch.trackName) {
            deckTrackNameChanged(deck, deckText(property));
            return;
        }
        if (property == watch.playing) {
            const auto play = translatorCast<TwoStateTranslator>(property);
            // The provider is copied out under the mutex and called after its release, so it may
            // call back into methods that take the mutex. Without a loaded record there is no
            // service to tell.
            StreamingProvider* listener = nullptr;
            {
                std::lock_guard<std::mutex> lock(m_downloadMutex);
                if (m_loaded[deck])
                    listener = m_loaded[deck]->provider;
            }
            if (listener && play) {
                if (play->state())
                    listener->deckPlayStarted(deck);
                else
                    listener->deckPlayPaused(deck);
            }
            return;
        }
        if (property == watch.downloadTrackUri) {
            const QString uri = deckText(property);
            if (uri.isEmpty())
                return;
            // The size written beside the uri belongs to this one request. It is read first and
            // set back to -1 afterwards, so that the next uri does not inherit it. A size of 0 or
            // less is passed on as -1, which getAndLoadTrackByUri takes as unknown.
            const auto size = translatorCast<IntegerTranslator>(watch.downloadTrackSize);
            const int expected = size ? size->unnormalized() : -1;
            getAndLoadTrackByUri(uri, deck + 1, expected > 0 ? expected : -1, false);
            if (size)
                size->setUnnormalized(-1);
            if (const auto text = translatorCast<StringTranslator>(property))
                text->setString(QString());
            return;
        }
        if (property == watch.endReached) {
            const auto end = translatorCast<TwoStateTranslator>(property);
            if (!end || !end->state())
                return;
            // Switched off again so that the next end of a track is a change once more. The change
            // to off ends at the test above.
            end->toggle(false);
            StreamingProvider* listener = nullptr;
            {
                std::lock_guard<std::mutex> lock(m_downloadMutex);
                if (m_loaded[deck])
                    listener = m_loaded[deck]->provider;
            }
            if (listener)
                listener->deckTrackEndReached(deck);
            return;
        }
    }
}

// Takes the path the deck shows now, empty for none. The old record moves to m_previous, where
// deckUnloaded looks for the file to release; then a finished download with the new path becomes
// the loaded one. If the deck had a.m4a and b.m4a is waiting in m_downloaded, a moves to previous
// and is released, and b moves to loaded.
void StreamingProvidersController::deckTrackNameChanged(int deck, const QString& path)
{
    {
        std::lock_guard<std::mutex> lock(m_downloadMutex);
        if (m_loaded[deck] && m_loaded[deck]->path != path) {
            m_previous[deck] = m_loaded[deck];
            m_loaded[deck].reset();
        } else {
            // Nothing was loaded, or the path is the same as before. With m_previous empty,
            // deckUnloaded returns without releasing anything.
            m_previous[deck].reset();
        }
    }
    deckUnloaded(deck);
    Record loaded;
    {
        std::lock_guard<std::mutex> lock(m_downloadMutex);
        if (!path.isEmpty() && m_downloaded[deck] && m_downloaded[deck]->path == path) {
            resolveRecord(*m_downloaded[deck]);
            loaded = m_loaded[deck] = m_downloaded[deck];
            m_downloaded[deck].reset();
        }
    }
    if (loaded) {
        // The mutex is free again here. The provider is told the track's own id, since the path
        // says nothing to the service.
        if (loaded->provider)
            loaded->provider->onDeckTrackLoaded(deck, path, QString::fromStdString(loaded->track.id));
        if (const auto uri = translatorCast<StringTranslator>(m_decks[std::size_t(deck)].trackUri))
            uri->setString(loaded->uri);
        const vey::refptr<Property> preparing = deckProperty(deck + 1, "PreparingDownload");
        if (isOn(preparing))
            turn(preparing, false);
        // The new track is in m_loaded by now, so nextPlayableIndex passes over it and picks a
        // different one to fetch ahead.
        prepareNextTrack();
    }
    updateRecordingBlock();
    // A deck that showed a downloaded file without loading it through here held no record:
    // the clean-up still sees the file go free.
    m_cleanupTimer.start();
}

void StreamingProvidersController::clearStreamingDatabase()
{
    const std::shared_ptr<librarian::Librarian> library =
        m_librarian ? m_librarian->librarian() : std::shared_ptr<librarian::Librarian>();
    if (!library)
        return;
    const std::string folder =
        veyUtils::appDataFolder(userFileFolder(), QCoreApplication::organizationName()).toStdString();
    // The data folder lies on the internal drive, which the library files under the drive's
    // root: looked up by the folder alone the drive's database would never be found.
    std::shared_ptr<librarian::Device> device = library->databaseForRootPath(folder);
    if (!device)
        device = library->databaseForRootPath(library->databaseRootPathForPath(folder));
    const std::shared_ptr<librarian::Database> streaming =
        device ? device->database(librarian::EDatabaseType::Streaming) : nullptr;
    if (!streaming)
        return;
    // A result other than 0 is a failure. It is logged and nothing more, so start-up and shutdown
    // go on with whatever rows are left.
    if (const int result = streaming->clearMetaAndPerformanceData())
        qCWarning(lcDatabase) << "Failed to clear database: " << result;
}

// Releases the file recorded in m_previous for a deck index and does nothing if there is none.
// What to release is decided under the mutex; the job, the property writes and the provider call
// come after it, because a property write can lead straight back into stateChanged and from there
// to code that takes the mutex.
void StreamingProvidersController::deckUnloaded(int deck)
{
    if (deck < 0 || deck >= int(m_decks.size()))
        return;
    QString checkPath;
    QString released;
    {
        std::lock_guard<std::mutex> lock(m_downloadMutex);
        const Record previous = m_previous[deck];
        if (!previous)
            return;
        // The track names of the other decks are compared as well as the records, because a deck
        // can show a file without holding a record for it. While one does, `released` stays empty,
        // no library row is found for it, and the row is kept.
        bool shownElsewhere = false;
        for (int other = 0; other < int(m_decks.size()); ++other)
            if (other != deck && deckText(m_decks[std::size_t(other)].trackName) == previous->path)
                shownElsewhere = true;
        if (!shownElsewhere) {
            if (!previous->path.isEmpty() && m_downloadedPaths.contains(previous->path))
                checkPath = previous->path;
            released = previous->path;
        }
        // The path leaves m_downloadedPaths when neither a loaded record nor another deck's track
        // name has it. With the same file on decks 1 and 2, unloading deck 1 keeps it, and
        // unloading deck 2 later lets it go.
        const bool stillLoaded = std::any_of(m_loaded.begin(), m_loaded.end(), [&](const Record& loaded) {
            return loaded && loaded->path == previous->path;
        });
        // Another deck showing the file keeps it, even one that loaded it by its path alone.
        if (!stillLoaded && !shownElsewhere)
            m_downloadedPaths.removeAll(previous->path);
        m_previous[deck].reset();
    }
    // The row goes with the file; a later download of the track writes a new one.
    if (const std::shared_ptr<librarian::Track> row = streamingTrackByPath(released)) {
        JobController* jobs = m_librarian ? m_librarian->jobController() : nullptr;
        if (jobs && m_librarian->librarian()) {
            // The job gets the id and finds the database again when it runs. The uri is copied now
            // because the refresh that follows needs it after the row has been deleted.
            const long long id = row->id();
            const QString uri = row->m_uri.isNull() ? QString() : QString::fromStdString(row->m_uri.value());
            holdUntilDone(jobs->enqueueJob(
                              new LibrarianJob(m_librarian->librarian(),
                                               [id](librarian::Librarian& owner, LibrarianJob&) {
                                                   const auto database = owner.databaseOfTrack(id);
                                                   if (!database || database->deleteTracks({id}) != 0)
                                                       qWarning() << "Failed to remove track from database.";
                                               }),
                              QStringLiteral("Removing tracks from database")),
                          this, [this, uri](JobEndBeacon&) {
                              // The callback may come on a job's thread, while the collection
                              // model belongs to this object's, so the refresh is queued.
                              QMetaObject::invokeMethod(
                                  this, [this, uri] { refreshTrackRow(uri); }, Qt::QueuedConnection);
                          });
        }
    }
    if (!checkPath.isEmpty())
        if (const auto text = translatorCast<StringTranslator>(m_decks[std::size_t(deck)].checkTrack))
            text->setString(checkPath);
    const vey::refptr<Property>& trackUri = m_decks[std::size_t(deck)].trackUri;
    const QString uri = deckText(trackUri);
    // The service is taken from the deck's uri, in the layout given in resolveRecord. The uri is
    // emptied afterwards, so a second unload of the same deck does not reach the provider again.
    if (!uri.isEmpty()) {
        const QStringList parts = uri.split(QLatin1Char('/'));
        if (parts.size() > 2)
            if (StreamingProvider* source = provider(QUrl::fromPercentEncoding(parts[2].toUtf8())))
                source->onDeckTrackUnloaded(deck);
        if (const auto text = translatorCast<StringTranslator>(trackUri))
            text->setString(QString());
    }
    m_cleanupTimer.start();
}

// Unloads the decks listed for layer B. The entries are deck numbers as text; one that is no
// number reads as 0 and is skipped, like a deck this player does not have.
void StreamingProvidersController::layerBSwitchedOff()
{
    QStringList decks;
    const QByteArray layerB("/GUI/Decks/LayerBDecks");
    if (m_stateMap && m_stateMap->hasProperty(layerB))
        if (const auto list = translatorCast<StringListTranslator>(m_stateMap->findProperty(layerB)))
            decks = list->entries();
    for (const QString& entry : decks) {
        const int deck = entry.toInt();
        if (deck < 1 || deck > int(m_decks.size()))
            continue;
        {
            std::lock_guard<std::mutex> lock(m_downloadMutex);
            // Just a record that exists moves to m_previous. An empty one would wipe out a file
            // still waiting there for its release.
            if (m_loaded[deck - 1])
                m_previous[deck - 1] = m_loaded[deck - 1];
            m_loaded[deck - 1].reset();
            m_downloaded[deck - 1].reset();
        }
        // The decks' downloads are stopped in all services, since one begun before a change of
        // service may belong to a provider that is no longer the active one.
        for (StreamingProvider* each : m_providers)
            each->cancelDownload(deck);
        deckUnloaded(deck - 1);
    }
}

// Null means no library, an empty uri or no such row. Callers treat these alike, as a track that
// has not been fetched yet.
std::shared_ptr<librarian::Track> StreamingProvidersController::streamingTrackByUri(const QString& uri) const
{
    const std::shared_ptr<librarian::Librarian> library = m_librarian ? m_librarian->librarian() : nullptr;
    return library && !uri.isEmpty() ? library->trackByUriInStreamingDatabase(uri.toStdString()) : nullptr;
}

std::shared_ptr<librarian::Track>
StreamingProvidersController::streamingTrackByPath(const QString& path) const
{
    const std::shared_ptr<librarian::Librarian> library = m_librarian ? m_librarian->librarian() : nullptr;
    return library && !path.isEmpty() ? library->trackByPathInStreamingDatabase(path.toStdString()) : nullptr;
}

namespace {

// "a", "a and b", "a, b and c".
QString spokenList(const QStringList& items)
{
    // An empty list gives an empty string and one entry stands as it is; value(0) copes with both.
    if (items.size() < 2)
        return items.value(0);
    return QStringList(items.mid(0, items.size() - 1)).join(QStringLiteral(", ")) + QStringLiteral(" and ") +
           items.last();
}

// A null field reads as an empty string. nextPlayableIndex compares the result with the label of
// the active account.
std::string streamingSource(const librarian::Track& track)
{
    return track.m_metaDataText17.isNull() ? std::string() : track.m_metaDataText17.value();
}

} // namespace

// Maps each path that has a row in the streaming database to its text of type 17. A row without
// that text maps to an empty string and a path without a row is left out, so contains() tells
// whether a file is a streaming track and the value tells its source. If the library, the
// connection or the statement fails, the result is empty.
QHash<QString, QString> StreamingProvidersController::streamingSources(const QStringList& paths) const
{
    // One statement for all the files: the block is recomputed at every deck change.
    QHash<QString, QString> sources;
    const std::shared_ptr<librarian::Librarian> library = m_librarian ? m_librarian->librarian() : nullptr;
    const std::shared_ptr<librarian::Database> database =
        library ? library->fixedDatabase(librarian::EDatabaseType::Streaming) : nullptr;
    const std::shared_ptr<librarian::UniqueDatabaseConnection> connection =
        database ? database->connection() : nullptr;
    if (!connection || paths.isEmpty())
        return sources;
    std::vector<librarian::ValueVariant> values;
    QHash<QString, QString> byStored;
    std::string marks;
    for (const QString& path : paths) {
        if (path.isEmpty())
            continue;
        // The database has its own form for stored paths. byStored leads from that form back to
        // the path passed in, so callers can look up the result with their own paths. Three paths
        // give the marks "?, ?, ?", filled from `values` in the same order.
        const std::string stored = database->storedTrackPath(path.toStdString());
        byStored.insert(QString::fromStdString(stored), path);
        values.emplace_back(stored);
        marks += marks.empty() ? "?" : ", ?";
    }
    if (values.empty())
        return sources;
    std::shared_ptr<librarian::StatementInterface> statement;
    if (connection->createStatement(
            "SELECT Track.path, IFNULL(MetaData.text, '') FROM Track LEFT JOIN MetaData "
            "ON MetaData.id = Track.id AND MetaData.type = 17 WHERE Track.path IN (" +
                marks + ")",
            statement) != librarian::error::Success)
        return sources;
    // Held from the binding to the last row, so that the bound values and the rows read stay
    // together.
    std::lock_guard<librarian::StatementInterface> hold(*statement);
    if (statement->bindValues(values) != librarian::error::Success)
        return sources;
    // Whatever is not Success ends the loop, the end of the rows as well as an error. The rows
    // read until then are returned.
    while (statement->executeForNextResult() == librarian::error::Success) {
        std::string path, source;
        statement->readString(0, path);
        statement->readString(1, source);
        sources.insert(byStored.value(QString::fromStdString(path)), QString::fromStdString(source));
    }
    return sources;
}

// Picks up recorder properties that did not exist when the constructor looked for them. Handles
// already found are kept, and the observer is added just when Active was missing before, so
// repeated calls do not register twice.
void StreamingProvidersController::attachRecorder()
{
    const auto lookUp = [this](const char* path, vey::refptr<Property>& handle) {
        if (!handle && m_stateMap && m_stateMap->hasProperty(QByteArray(path)))
            handle = m_stateMap->findProperty(QByteArray(path));
        return handle.get() != nullptr;
    };
    const bool observed = m_recorderActive.get() != nullptr;
    if (lookUp("/Engine/Mixer/Recorder/Active", m_recorderActive) && !observed) {
        m_recorderActive->addObserver(this);
        m_recordingActive = isOn(m_recorderActive);
    }
    lookUp("/Engine/Mixer/Recorder/Abort", m_recorderAbort);
    lookUp("/Engine/Mixer/Recorder/BlockedByStreaming", m_blockedByStreaming);
    lookUp("/Engine/Mixer/Recorder/DecksBlockedByStreaming", m_decksBlockedByStreaming);
    updateRecordingBlock();
}

// Works out whether streaming content forbids recording, stops a running recording if so, and
// writes the sentence that tells the user why. It takes no lock of its own, because cleanup()
// calls it with m_downloadMutex held and taking that again would deadlock.
void StreamingProvidersController::updateRecordingBlock()
{
    QStringList shown;
    for (const DeckWatch& watch : m_decks)
        shown << deckText(watch.trackName);
    const QHash<QString, QString> sources = streamingSources(shown + m_downloadedPaths);
    QStringList decks;
    bool blocked = false;
    for (int deck = 1; deck <= int(m_decks.size()); ++deck) {
        const QString& path = shown[deck - 1];
        if (path.isEmpty())
            continue;
        // A deck is named in the sentence if its track has a row in the streaming database or if
        // it is downloading. A path found in m_downloadedPaths alone blocks recording too, but
        // adds no deck to the list, for instance before the library has the track's row.
        if (sources.contains(path) || isOn(m_decks[std::size_t(deck - 1)].downloading)) {
            decks << QString::number(deck);
            blocked = true;
        }
        if (m_downloadedPaths.contains(path))
            blocked = true;
    }
    // The abort comes before the switch is turned off. m_recordingActive is not set here; it
    // follows when stateChanged reports the change of the switch.
    if (blocked && m_recordingActive) {
        if (const auto abort = translatorCast<ActionTriggerTranslator>(m_recorderAbort))
            abort->trigger();
        if (m_recorderActive)
            turn(m_recorderActive, false);
    }
    // Comes after the recording has been stopped, so a player without these two properties still
    // obeys the block and merely shows no reason.
    if (!m_blockedByStreaming || !m_decksBlockedByStreaming)
        return;
    turn(m_blockedByStreaming, blocked);
    if (!blocked)
        return;
    // With one service A, decks 1 and 3 give "Recording is not permitted because tracks from A are
    // loaded to decks 1 and 3." With no deck to name it ends in "a track from A is loading to a
    // deck."
    QString sentence = decks.size() <= 1 ? QStringLiteral("Recording is not permitted because a track from ")
                                         : QStringLiteral("Recording is not permitted because tracks from ");
    QStringList services;
    for (const QString& path : m_downloadedPaths) {
        const auto source = sources.constFind(path);
        if (source == sources.constEnd())
            services << m_active;
        else if (!services.contains(*source))
            services << *source;
    }
    sentence += services.isEmpty() ? QStringLiteral("a Streaming Provider") : spokenList(services);
    if (decks.isEmpty())
        sentence += QStringLiteral(" is loading to a deck");
    else if (decks.size() == 1)
        sentence += QStringLiteral(" is loaded to deck ") + decks.first();
    else
        sentence += QStringLiteral(" are loaded to decks ") + spokenList(decks);
    sentence += QLatin1Char('.');
    if (const auto text = translatorCast<StringTranslator>(m_decksBlockedByStreaming))
        text->setString(sentence);
}

// Cuts m_downloadedPaths down to the files still in use: those being written, those finished and
// waiting for their deck, and those a deck shows or is about to load. The providers then get the
// list of files they have to keep. The mutex is held to the end, so no record can move to another
// table while the lists are put together.
void StreamingProvidersController::cleanup()
{
    std::lock_guard<std::mutex> lock(m_downloadMutex);
    m_downloadedPaths.removeDuplicates();
    QStringList keep;
    for (const Record& record : m_downloading)
        if (record)
            keep << record->path;
    for (const QString& path : m_downloadedPaths) {
        // A finished download that waits for its deck keeps its path without a look at the decks,
        // whose properties may not name it yet.
        const auto downloaded =
            std::find_if(m_downloaded.begin(), m_downloaded.end(),
                         [&](const Record& record) { return record && record->path == path; });
        if (downloaded != m_downloaded.end()) {
            if (!path.isEmpty())
                keep << path;
            continue;
        }
        for (const DeckWatch& watch : m_decks) {
            // loadToDeck counts too: between the order to load and the new track name the file is
            // in use, though no deck shows it.
            if (deckText(watch.loadToDeck) == path || deckText(watch.trackName) == path) {
                keep << path;
                break;
            }
        }
    }
    keep.removeDuplicates();
    m_downloadedPaths = keep;
    updateRecordingBlock();
    // Collected afresh from the tables, because a record can hold a file that is not in
    // m_downloadedPaths, such as one still being written.
    QStringList files = m_downloadedPaths;
    for (const QVector<Record>* table : {&m_downloaded, &m_downloading})
        for (const Record& record : *table)
            if (record)
                files << record->path;
    if (!files.isEmpty())
        for (const QString& ahead : m_aheadPaths)
            if (!ahead.isEmpty())
                files << ahead;
    files.removeDuplicates();
    // Only removeUnloadedDownloads runs under the mutex: it deletes files, and calls nothing back.
    const std::vector<StreamingProvider*> providers = m_providers;
    for (StreamingProvider* each : providers)
        each->removeUnloadedDownloads(files);
}

QStringList StreamingProvidersController::downloadedTrackFiles() const
{
    std::lock_guard<std::mutex> lock(m_downloadMutex);
    return m_downloadedPaths;
}

// Takes m_downloadMutex. Code that holds it already has to look in m_downloadedPaths itself, as
// deckUnloaded does.
bool StreamingProvidersController::isTrackFromStreaming(const QString& path) const
{
    std::lock_guard<std::mutex> lock(m_downloadMutex);
    return !path.isEmpty() && m_downloadedPaths.contains(path);
}

StreamingProvider* StreamingProvidersController::provider(const QString& name) const
{
    // Names are compared exactly. Null is the answer for an unknown name, and callers use it as
    // their test for a service that is not there.
    for (StreamingProvider* each : m_providers)
        if (each->name() == name)
            return each;
    return nullptr;
}

QObject* StreamingProvidersController::getProvider(const QString& name) const
{
    return provider(name);
}

// The deck is a number from 1 here, not an index. A property this player lacks gives an empty
// handle.
vey::refptr<Property> StreamingProvidersController::deckProperty(int deck, const char* name) const
{
    const QByteArray path = QStringLiteral("/Engine/Deck%1/%2").arg(deck).arg(QLatin1String(name)).toUtf8();
    return m_stateMap && m_stateMap->hasProperty(path) ? m_stateMap->findProperty(path)
                                                       : vey::refptr<Property>();
}

void StreamingProvidersController::cancelLogoutSpinner()
{
    turn(m_logoutSpinner, false);
}

void StreamingProvidersController::cancelClearSpinner()
{
    turn(m_clearSpinner, false);
}

bool StreamingProvidersController::isDeck(int deck) const
{
    // Deck numbers come from the screens and scripts: a wrong one is ignored, never indexed.
    if (deck >= 1 && deck <= int(configNumberOfDecks(m_stateMap)))
        return true;
    qWarning() << "Streaming: no deck" << deck;
    return false;
}

// Connects one provider and is called once for each of them in the constructor. The download
// handlers capture the provider itself, because its reports do not say which service they come
// from. Reports that end a request also clear the deck marks, so that a failed request leaves no
// deck waiting, or playing a later track unasked.
void StreamingProvidersController::attach(StreamingProvider* each)
{
    StreamingAccountsController* accounts =
        m_librarian ? m_librarian->streamingAccountsController() : nullptr;
    // The providers report from their workers' threads: everything here runs on ours.
    connect(
        each, &StreamingProvider::loginSucceeded, this,
        [this, accounts](const QString& providerName, const QString& label, const QString& auth) {
            if (accounts)
                accounts->onLoginSucceeded(providerName, label, auth);
            if (providerName == m_pairingProvider)
                m_pairingProvider.clear();
            turn(m_pairingPanel, false);
            emit hideLoginDialog();
            emit loginSuccessful(providerName);
        },
        Qt::QueuedConnection);
    connect(
        each, &StreamingProvider::loginFailed, this,
        [this, accounts](const QString& providerName, const QString& message, bool clear) {
            if (accounts)
                accounts->onLoginFailed(providerName, message, clear);
            // A service that pairs says why in its pairing dialog.
            if (StreamingProvider* failed = provider(providerName); failed && failed->usesPairing())
                emit pairingError(message);
            emit loginFailed(providerName, message);
        },
        Qt::QueuedConnection);
    // A logout the user asked for and a session that was ended otherwise are handled alike: both
    // spinners stop, the library and the accounts are told, and the decks no longer wait for a
    // download.
    for (auto ended : {&StreamingProvider::loggedOut, &StreamingProvider::sessionInvalidated})
        connect(
            each, ended, this,
            [this, accounts](const QString& label) {
                cancelLogoutSpinner();
                cancelClearSpinner();
                if (m_librarian)
                    m_librarian->onLoggedOut(label);
                if (accounts)
                    accounts->onLoggedOut(label);
                resetPreparingDownload();
                resetPlayAfterDownload();
                emit loggedOut(label);
            },
            Qt::QueuedConnection);
    connect(
        each, &StreamingProvider::downloadCompleted, this,
        [this, each](const QString&, const QString& path, int deck, const Streaming::Track& track,
                     bool play) {
            onDownloadCompleted(each, path, deck, track, play);
            resetPreparingDownload();
        },
        Qt::QueuedConnection);
    connect(
        each, &StreamingProvider::downloadStarted, this,
        [this, each](int deck, const QString& path, const Streaming::Track& track) {
            onDownloadStarted(each, deck, path, track);
        },
        Qt::QueuedConnection);
    connect(
        each, &StreamingProvider::downloadProgress, this,
        [this](int deck, quint64 total, quint64 current) {
            // Tracks fetched ahead of time have a deck number below 1 and so no deck to show their
            // progress on.
            if (deck < 1 || deck > int(m_decks.size()))
                return;
            turn(deckProperty(deck, "Downloading"), true);
            // A transfer that announced no size shows none of it done.
            const int percent = total ? int(std::lround(double(current) / double(total) * 100.0)) : 0;
            // 3 of 8 bytes is 37.5 percent and shown as 38, as lround rounds halves away from
            // zero. More bytes than announced stay at 100.
            if (const auto progress =
                    translatorCast<IntegerTranslator>(deckProperty(deck, "DownloadProgress")))
                progress->setUnnormalized(std::min(100, percent));
        },
        Qt::QueuedConnection);
    connect(
        each, &StreamingProvider::downloadAborted, this,
        [this, each](const QString&, int deck, const QString& path) {
            onDownloadAborted(each, deck, path);
            resetPreparingDownload();
            resetPlayAfterDownload();
        },
        Qt::QueuedConnection);
    connect(
        each, &StreamingProvider::downloadSkipped, this, [this] { resetPreparingDownload(); },
        Qt::QueuedConnection);
    connect(
        each, &StreamingProvider::showTrackNotAvailable, this,
        [this](const Streaming::Track& track, int deck, const QString&, bool tryNext) {
            onTrackNotAvailable(track, deck, tryNext);
            resetPreparingDownload();
            resetPlayAfterDownload();
        },
        Qt::QueuedConnection);
    connect(
        each, &StreamingProvider::showDownloadFailed, this,
        [this](const QString& trackName, const QString&) {
            if (StreamingProvider* active = activeProvider())
                active->onDeckTrackUnloaded(0);
            // The name is noted before prepareNextTrack looks for another track, which could
            // otherwise pick the one that has just failed.
            rememberUnavailable(trackName);
            prepareNextTrack();
            m_cleanupTimer.start();
            resetPreparingDownload();
            resetPlayAfterDownload();
        },
        Qt::QueuedConnection);
    // The services say "no internet"; the screens are told "no network".
    connect(each, &StreamingProvider::showNoInternet, this, &StreamingProvidersController::onNoInternet,
            Qt::QueuedConnection);
    connect(each, &StreamingProvider::showLostConnection, this,
            &StreamingProvidersController::onLostConnection, Qt::QueuedConnection);
    // The five failures share nothing but these resets. Lost connection and no internet have their
    // own handlers above as well, which tell the screens.
    for (auto failure : {&StreamingProvider::showInterrupted, &StreamingProvider::showNotEnoughSpace,
                         &StreamingProvider::showTrackTooLong, &StreamingProvider::showLostConnection,
                         &StreamingProvider::showNoInternet})
        connect(
            each, failure, this,
            [this] {
                resetPreparingDownload();
                resetPlayAfterDownload();
            },
            Qt::QueuedConnection);
    connect(each, &StreamingProvider::pairingCode, this, &StreamingProvidersController::pairingCode,
            Qt::QueuedConnection);
    connect(each, &StreamingProvider::pairingURI, this, &StreamingProvidersController::pairingURI,
            Qt::QueuedConnection);
    connect(each, &StreamingProvider::pairingCountdown, this, &StreamingProvidersController::pairingCountdown,
            Qt::QueuedConnection);
    connect(each, &StreamingProvider::pairingError, this, &StreamingProvidersController::pairingError,
            Qt::QueuedConnection);
}

void StreamingProvidersController::setActiveProvider(const QString& name)
{
    // An empty name leaves streaming; an unknown one changes nothing.
    if ((!name.isEmpty() && !provider(name)) || name == m_active)
        return;
    // Set before the browsing is switched and the signal goes out, so that whatever these call
    // finds the new service as the active one. For an empty name the lookup gives null, and
    // switchBrowsing gets no provider.
    m_active = name;
    if (const auto text = translatorCast<StringTranslator>(m_activeProvider))
        text->setString(name);
    switchBrowsing(provider(name));
    emit activeProviderChanged(name);
}

// Runs twice for one request. The first call, with networkChecked false, starts a ping and
// returns; onPingSuccessful then calls again with the result. The second call ends in the
// no-network message, the login dialog or the pairing, depending on the ping and the service.
void StreamingProvidersController::showAddAccountDialog(const QString& name, bool networkChecked,
                                                        bool networkIsRunning)
{
    StreamingProvider* chosen = provider(name);
    if (!chosen)
        return;
    if (!networkChecked) {
        checkNetworkConnection(StreamingPingJob::AddAccount, name);
        return;
    }
    if (!networkIsRunning) {
        emit showNoNetwork();
        return;
    }
    if (!chosen->usesPairing()) {
        emit showLoginDialog(name);
        return;
    }
    turn(m_pairingPanel, true);
    // Noted before the pairing starts, because onNoInternet, onLostConnection and cancelPairing
    // act on a pairing just as long as this name is set.
    m_pairingProvider = name;
    emit showPairingDialog(name, chosen->linkAddress());
    chosen->initiatePairing();
}

// One check counts at a time: a new one abandons the one before it. An empty provider name pings
// the active service, while the key and the answer still carry the empty name. Without a service
// or a job controller nothing is shown and no answer comes.
void StreamingProvidersController::checkNetworkConnection(StreamingPingJob::StreamingPingCaller caller,
                                                          const QString& providerName)
{
    StreamingProvider* target = provider(providerName.isEmpty() ? m_active : providerName);
    // This player has no network manager to ask for its services: the ping alone decides.
    JobController* jobs = m_librarian ? m_librarian->jobController() : nullptr;
    if (!target || !jobs)
        return;
    const QString key = QStringLiteral("networkcheck:") + providerName;
    std::lock_guard<std::mutex> lock(m_pingMutex);
    emit showStreamingModal(key, QStringLiteral("Connecting to ") + providerName,
                            QStringLiteral("Checking network connection"));
    abandonPing();
    auto* job = new StreamingPingJob(providerName, target->pingUrl(), caller, m_pingPause);
    // The flag is taken and the signal connected before the job is queued, as it may start right
    // away.
    m_pendingPing = job->abandonFlag();
    const std::uint64_t serial = ++m_pingSerial;
    connect(
        job, &StreamingPingJob::pingSuccessful, this,
        [this, serial](const QString& name, bool success, StreamingPingJob::StreamingPingCaller asker) {
            {
                std::lock_guard<std::mutex> check(m_pingMutex);
                // Two kinds of late answer are dropped. If check 5 was started while check 4 was
                // under way, the answer with serial 4 no longer matches; if the user cancelled
                // check 5, its serial matches but m_pendingPing is empty.
                if (serial != m_pingSerial || !m_pendingPing)
                    return;
                m_pendingPing.reset();
            }
            onPingSuccessful(name, success, asker);
        },
        Qt::QueuedConnection);
    jobs->enqueueJob(job, QStringLiteral("Streaming ping check job"));
}

// Call it with m_pingMutex held. Setting the flag tells the job that nobody waits any more, and
// emptying the pointer makes the handler in checkNetworkConnection ignore an answer already on its
// way.
void StreamingProvidersController::abandonPing()
{
    if (m_pendingPing)
        m_pendingPing->store(true);
    m_pendingPing.reset();
}

void StreamingProvidersController::onPingSuccessful(const QString& providerName, bool success,
                                                    StreamingPingJob::StreamingPingCaller caller)
{
    if (!m_librarian)
        return;
    // The key has to be put together just as in checkNetworkConnection, or the message shown there
    // would not be the one dismissed here.
    emit dismissStreamingModal(QStringLiteral("networkcheck:") + providerName);
    // The answer goes back to whoever asked, with the network now marked as checked, so that no
    // second ping is started.
    if (caller == StreamingPingJob::AddAccount)
        showAddAccountDialog(providerName, true, success);
    else if (StreamingAccountsController* accounts = m_librarian->streamingAccountsController())
        accounts->selectAccount(providerName, true, success);
}

void StreamingProvidersController::showUtilityDialog()
{
    if (provider(m_active))
        emit showUtility(m_active);
}

void StreamingProvidersController::displayLogout(bool)
{
    if (StreamingProvider* active = provider(m_active)) {
        // Stays on until the provider reports loggedOut or sessionInvalidated; the handler in
        // attach() turns it off.
        turn(m_logoutSpinner, true);
        active->logout();
    }
}

void StreamingProvidersController::streamingModalCancelled(const QString& key)
{
    // Whatever the user gave up on, the network check in progress goes with it.
    {
        // The lock ends with this block, before the signal goes out, so a slot may start a new
        // check, which takes m_pingMutex itself.
        std::lock_guard<std::mutex> lock(m_pingMutex);
        abandonPing();
    }
    emit dismissStreamingModal(key);
}

void StreamingProvidersController::cancelPairing()
{
    // Without a pairing in progress just the panel is hidden, if it is shown. The name is cleared,
    // so a second call sends no second cancellation.
    if (!m_pairingProvider.isEmpty()) {
        emit pairingCancellation();
        if (StreamingProvider* pairing = provider(m_pairingProvider))
            pairing->cancelPairing();
        m_pairingProvider.clear();
    }
    if (isOn(m_pairingPanel))
        turn(m_pairingPanel, false);
}

void StreamingProvidersController::onNoInternet()
{
    emit showNoNetwork();
    if (!m_pairingProvider.isEmpty())
        cancelPairing();
}

void StreamingProvidersController::onLostConnection()
{
    emit showLostConnection();
    if (!m_pairingProvider.isEmpty())
        cancelPairing();
}

void StreamingProvidersController::resetPlayAfterDownload()
{
    // Clears all decks, because several of the reports that lead here, such as a lost connection,
    // name no deck.
    for (int deck = int(m_decks.size()); deck >= 1; --deck)
        turn(deckProperty(deck, "PlayAfterDownload"), false);
}

void StreamingProvidersController::resetPreparingDownload()
{
    for (int deck = int(m_decks.size()); deck >= 1; --deck)
        turn(deckProperty(deck, "PreparingDownload"), false);
}

StreamingProvidersController::Record
StreamingProvidersController::makeDownloadRecord(StreamingProvider* owner, const Streaming::Track& track,
                                                 const QString& path) const
{
    auto record = std::make_shared<DeckDownloadRecord>();
    record->track = track;
    record->provider = owner;
    record->uri = QString::fromStdString(track.uri);
    record->path = path;
    // Counting from now also holds back a position report that comes within half a second of the
    // record's making.
    record->lastReport = m_clock();
    return record;
}

// Call it with m_downloadMutex held; it takes no lock itself. The library row may be missing when
// a download starts, so the record is resolved again when the download completes and when the deck
// loads the file.
void StreamingProvidersController::resolveRecord(DeckDownloadRecord& record) const
{
    // What is not found keeps what the record had.
    if (!record.path.isEmpty())
        if (std::shared_ptr<librarian::Track> row = streamingTrackByPath(record.path))
            record.libraryTrack = std::move(row);
    // "streaming:", "", provider, "Track", id.
    const QStringList parts = record.uri.split(QLatin1Char('/'));
    if (parts.size() >= 5)
        if (StreamingProvider* source = provider(QUrl::fromPercentEncoding(parts[2].toUtf8())))
            record.provider = source;
}

// Loads a track known just by its uri to deck number `deck`. A file fetched before and still kept
// goes to the deck through trackUriAlreadyLoaded. Otherwise a record with the uri but no track
// waits in m_requested, and onDownloadStarted fills in the track once the provider has found it.
void StreamingProvidersController::getAndLoadTrackByUri(const QString& uri, int deck, int expectedSize,
                                                        bool play)
{
    // A new load lifts the stop that onTrackNotAvailable has set, so that advancing and fetching
    // ahead work again.
    m_stopAdvance = false;
    updateRecordingBlock();
    if (m_recordingActive)
        return;
    hideBrowserForTrackLoad();
    // "streaming:", "", provider, kind, id; the provider's name and the id are escaped.
    const QStringList parts = uri.split(QLatin1Char('/'));
    StreamingProvider* owner =
        parts.size() >= 5 ? provider(QUrl::fromPercentEncoding(parts[2].toUtf8())) : nullptr;
    if (!owner) {
        qWarning() << "Streaming: no provider for" << uri;
        return;
    }
    if (!isDeck(deck))
        return;
    if (const std::shared_ptr<librarian::Track> known = streamingTrackByUri(uri)) {
        const QString stored = QString::fromStdString(known->m_path.value());
        // The row alone is not enough: its flag has to be set and its file still listed as
        // downloaded, as cleanup() may have let the file go since.
        if (!known->m_metaDataFlag16.isNull() && known->m_metaDataFlag16.value() &&
            isTrackFromStreaming(stored)) {
            emit trackUriAlreadyLoaded(stored, deck, play);
            return;
        }
    }
    if (play)
        turn(deckProperty(deck, "PlayAfterDownload"), true);
    turn(deckProperty(deck, "PreparingDownload"), true);
    if (expectedSize > 0)
        owner->expectTrackSize(uri.toStdString(), expectedSize);
    {
        // In place before the provider is asked, because onDownloadStarted looks for it when the
        // download is reported.
        std::lock_guard<std::mutex> lock(m_downloadMutex);
        Record record = makeDownloadRecord(owner, Streaming::Track(), QString());
        record->uri = uri;
        m_requested[deck - 1] = record;
    }
    owner->getTrackById(QUrl::fromPercentEncoding(parts.last().toUtf8()), deck, play);
}

// Loads a row of the collection view to a deck number in one of three ways: from a file that is
// still kept, from a file fetched ahead of time, or by a new download. The first two start no
// transfer.
void StreamingProvidersController::getAndLoadTrack(int row, int deck, bool play)
{
    m_stopAdvance = false;
    if (m_recordingActive || !isDeck(deck))
        return;
    StreamingProvider* active = activeProvider();
    if (!active)
        return;
    hideBrowserForTrackLoad();
    if (!m_collectionView.tracks)
        return;
    const std::vector<Streaming::Track> tracks = m_collectionView.tracks();
    const Streaming::Track track =
        row >= 0 && row < int(tracks.size()) ? tracks[std::size_t(row)] : Streaming::Track();
    if (const std::shared_ptr<librarian::Track> known =
            streamingTrackByUri(QString::fromStdString(track.uri))) {
        const QString stored = QString::fromStdString(known->m_path.value());
        // Unlike the load by uri, this one also asks whether the file is still on the disk; if it
        // is gone, the track is fetched again.
        if (!known->m_metaDataFlag16.isNull() && known->m_metaDataFlag16.value() &&
            isTrackFromStreaming(stored) && QFileInfo::exists(stored)) {
            emit trackUriAlreadyLoaded(stored, deck, play);
            return;
        }
    }
    updateRecordingBlock();
    if (play)
        turn(deckProperty(deck, "PlayAfterDownload"), true);
    turn(deckProperty(deck, "PreparingDownload"), true);
    QString ahead;
    for (const auto& [path, finished] : active->aheadOfTimeDownloads())
        if (finished.uri == track.uri)
            ahead = QString::fromStdString(path);
    // A file fetched ahead is passed off as this deck's download. The record goes straight into
    // m_downloading with the file's path, where onDownloadCompleted expects it, and from there the
    // track takes the same way to the library and the deck as any other.
    if (!ahead.isEmpty()) {
        {
            std::lock_guard<std::mutex> lock(m_downloadMutex);
            m_downloading[deck - 1] = makeDownloadRecord(active, track, ahead);
        }
        onDownloadCompleted(active, ahead, deck, track, play);
        return;
    }
    {
        std::lock_guard<std::mutex> lock(m_downloadMutex);
        m_requested[deck - 1] = makeDownloadRecord(active, track, QString());
    }
    active->requestTrackDownload(track, row, deck, play);
}

void StreamingProvidersController::cancelDownload(int deck)
{
    // -1 is let through although it is no deck: it means the downloads ahead of time. All
    // providers are asked, since the download may belong to a service that is no longer active.
    if (deck != -1 && !isDeck(deck))
        return;
    for (StreamingProvider* each : m_providers)
        each->cancelDownload(deck);
}

void StreamingProvidersController::onDownloadStarted(StreamingProvider* owner, int deck, const QString& path,
                                                     const Streaming::Track& track)
{
    if (deck < 1) {
        std::lock_guard<std::mutex> lock(m_downloadMutex);
        // A number below 1 marks a download ahead of time. No more of these paths are kept than
        // there are decks: with 4 decks the fifth path pushes out the oldest.
        while (m_aheadPaths.size() >= int(m_decks.size()) && !m_aheadPaths.isEmpty())
            m_aheadPaths.removeFirst();
        m_aheadPaths.append(path);
        return;
    }
    if (!isDeck(deck))
        return;
    {
        std::lock_guard<std::mutex> lock(m_downloadMutex);
        const int i = deck - 1;
        // A request with no track yet is matched by the end of its uri: ".../42" fits the track
        // with id 42. The slash in the comparison keeps a request for 142 from matching that
        // track.
        const Record& requested = m_requested[i];
        // A request by uri learns the track only now; one by row knows it from the start.
        if (requested && (requested->uri == QString::fromStdString(track.uri) ||
                          (requested->track.uri.empty() && requested->track.id.empty() &&
                           requested->uri.endsWith(QLatin1Char('/') + QString::fromStdString(track.id))))) {
            // `requested` refers to the slot itself, so the pointer is copied before the slot is
            // emptied.
            Record moved = requested;
            moved->path = path;
            moved->track = track;
            m_requested[i].reset();
            resolveRecord(*moved);
            m_downloading[i] = moved;
        } else {
            // A request for another track stays in m_requested. onDownloadCompleted sees it there
            // and does not load this file in its place.
            m_downloading[i] = makeDownloadRecord(owner, track, path);
        }
    }
    turn(deckProperty(deck, "Downloading"), true);
    turn(deckProperty(deck, "PreparingDownload"), false);
    updateRecordingBlock();
}

// Lists the file as downloaded, moves the deck's record from downloading to downloaded and hands
// the track to the library job. From there it reaches the deck, and deckTrackNameChanged finds the
// record by its path.
void StreamingProvidersController::onDownloadCompleted(StreamingProvider* owner, const QString& path,
                                                       int deck, const Streaming::Track& track, bool play)
{
    bool announce = false;
    QString uri;
    {
        std::lock_guard<std::mutex> lock(m_downloadMutex);
        m_downloadedPaths.append(path);
        if (deck >= 1 && deck <= int(m_decks.size())) {
            const int i = deck - 1;
            // Worked out before the record moves, as the test needs it in m_downloading. The track
            // is loaded if this is the download the deck's record describes and no newer request
            // waits; otherwise the file is kept but not loaded.
            announce = !m_requested[i] && m_downloading[i] && m_downloading[i]->path == path;
            if (m_downloading[i] && m_downloading[i]->path == path) {
                m_downloaded[i] = m_downloading[i];
                m_downloading[i].reset();
            } else {
                m_downloaded[i] = makeDownloadRecord(owner, track, path);
            }
            m_downloaded[i]->track = track;
            m_downloaded[i]->path = path;
            if (m_downloaded[i]->uri.isEmpty())
                m_downloaded[i]->uri = QString::fromStdString(track.uri);
            uri = m_downloaded[i]->uri;
            resolveRecord(*m_downloaded[i]);
        }
    }
    if (m_recordingActive || deck < 1 || deck > int(m_decks.size()))
        return;
    if (announce) {
        // A request by uri may learn no uri with the track: the library row is found by it.
        Streaming::Track completed = track;
        if (completed.uri.empty())
            completed.uri = uri.toStdString();
        const QString source = owner ? owner->accountLabel() : QString();
        emit downloadCompleted(source, path, deck, completed, play);
        addTrackAndLoad(owner, source, path, deck, completed, play);
    }
    turn(deckProperty(deck, "Downloading"), false);
}

// Has a job write the track to the library first and loads the deck when the job reports success.
// The row has to be there by then, because the recording block and deckUnloaded find streaming
// tracks by the path in their row.
void StreamingProvidersController::addTrackAndLoad(StreamingProvider* owner, const QString& source,
                                                   const QString& path, int deck,
                                                   const Streaming::Track& track, bool play)
{
    JobController* jobs = m_librarian ? m_librarian->jobController() : nullptr;
    if (!jobs || !m_librarian->librarian())
        return;
    auto* job = new StreamingAddTrackJob(
        m_librarian->librarian(), track, path, QString::fromStdString(track.uri), deck, play,
        isPlayerOrConsole(m_stateMap), source, owner ? owner->name() : m_active);
    // The job reports from its worker thread; the deck is loaded from the library's.
    const QPointer<LibrarianController> library = m_librarian;
    connect(
        job, &StreamingAddTrackJob::trackAddedLoadToDeck, job,
        [library](const QString& file, int onDeck, bool playing) {
            // Tested twice: here on the job's thread before the call is posted, and again when it
            // runs, since the library controller may be destroyed in between.
            if (library)
                QMetaObject::invokeMethod(
                    library.data(),
                    [library, file, onDeck, playing] {
                        if (library)
                            library->onDownloadedTrackProcessed(file, onDeck, playing);
                    },
                    Qt::QueuedConnection);
        },
        Qt::DirectConnection);
    connect(
        job, &StreamingAddTrackJob::trackAddedFailed, job,
        [](const std::string& name, const std::string& reason) {
            qWarning().noquote() << "Streaming track not added:" << QString::fromStdString(name)
                                 << QString::fromStdString(reason);
        },
        Qt::DirectConnection);
    jobs->enqueueJob(job, QStringLiteral("Add Streaming Track"));
}

// Forgets a cancelled or failed download and deletes its unfinished file. It is deleted under the
// mutex, so no other deck can begin to use the path between the test and the removal.
void StreamingProvidersController::onDownloadAborted(StreamingProvider* owner, int deck, const QString& path)
{
    bool targeted = false;
    {
        std::lock_guard<std::mutex> lock(m_downloadMutex);
        if (deck >= 1 && deck <= int(m_decks.size())) {
            Record& downloading = m_downloading[deck - 1];
            // The path has to match, as the deck may have begun a newer download whose record must
            // stay.
            if (downloading && downloading->path == path) {
                downloading.reset();
                targeted = true;
            }
        } else if (deck == -1) {
            targeted = m_aheadPaths.removeAll(path) > 0;
        }
        const bool inUse = std::any_of(m_downloading.begin(), m_downloading.end(),
                                       [&](const Record& record) { return record && record->path == path; });
        // Only a file this request was writing, and only inside the service's own downloads.
        const QString folder =
            owner ? QDir(QString::fromStdString(owner->downloadsFolder())).absolutePath() : QString();
        const QString file = QFileInfo(path).absoluteFilePath();
        // The slash after the folder keeps its neighbours out: with the folder /data/dl, the file
        // /data/dl2/a does not count as inside. Without an owner the folder is empty and nothing
        // is deleted.
        if (targeted && !inUse && !folder.isEmpty() && file.startsWith(folder + QLatin1Char('/')) &&
            QFileInfo(file).isFile())
            QFile::remove(file);
    }
    if (deck >= 1 && deck <= int(m_decks.size()))
        turn(deckProperty(deck, "Downloading"), false);
    updateRecordingBlock();
}

void StreamingProvidersController::rememberUnavailable(const QString& title)
{
    std::lock_guard<std::mutex> lock(m_downloadMutex);
    m_unavailableTracks.append(title);
    // Keeps as many titles as there are decks. With 2 decks a third title pushes out the first,
    // and that track may then be tried again.
    while (m_unavailableTracks.size() > int(m_decks.size()))
        m_unavailableTracks.removeFirst();
}

void StreamingProvidersController::onTrackNotAvailable(const Streaming::Track& track, int, bool tryNext)
{
    // With tryNext another track is looked for right away. Without it, advancing and fetching
    // ahead stop until the next load clears m_stopAdvance.
    if (tryNext) {
        rememberUnavailable(QString::fromStdString(track.title));
        prepareNextTrack();
    } else {
        m_stopAdvance = true;
    }
}

void StreamingProvidersController::setCollectionView(CollectionView view)
{
    m_collectionView = std::move(view);
}

// Loads the next playable track to a deck given by its index from 0; getAndLoadTrack wants the
// number, hence the + 1. A call from another thread is posted to this one, since the view is read
// and the selection moved here.
void StreamingProvidersController::advance(int deckIndex, bool forward, bool forcePlay)
{
    if (m_stopAdvance)
        return;
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(
            this, [this, deckIndex, forward, forcePlay] { advance(deckIndex, forward, forcePlay); },
            Qt::QueuedConnection);
        return;
    }
    const int next = nextPlayableIndex(forward);
    if (next < 0)
        return;
    emit setSelectedIndex(next);
    getAndLoadTrack(next, deckIndex + 1, forcePlay);
}

// Looks for a row that can be loaded, starting with the current one and going round the list once
// at most. With 5 rows and row 4 current, the order forward is 4, 0, 1, 2, 3. The result is -1 if
// no row fits, the view is empty or nothing is selected.
int StreamingProvidersController::nextPlayableIndex(bool forward)
{
    StreamingProvider* active = activeProvider();
    if (!active || !m_collectionView.tracks || !m_collectionView.currentRow)
        return -1;
    const int current = m_collectionView.currentRow();
    const std::vector<Streaming::Track> tracks = m_collectionView.tracks();
    const int size = int(tracks.size());
    if (current < 0 || size == 0)
        return -1;
    std::lock_guard<std::mutex> lock(m_downloadMutex);
    QSet<QString> excluded;
    const std::string account = active->accountLabel().toStdString();
    // The decks' track names are asked as well as the records, since a deck can show a streaming
    // file without a record. Just tracks of the active account are left out this way, as the list
    // to choose from belongs to that account.
    for (const DeckWatch& watch : m_decks)
        if (const std::shared_ptr<librarian::Track> shown = streamingTrackByPath(deckText(watch.trackName)))
            if (streamingSource(*shown) == account && !shown->m_uri.isNull())
                excluded.insert(QString::fromStdString(shown->m_uri.value()));
    for (const QVector<Record>* table : {&m_downloading, &m_downloaded, &m_loaded})
        for (const Record& record : *table)
            if (record)
                excluded.insert(record->uri);
    int row = current % size;
    for (int tried = 0; tried < size; ++tried) {
        const Streaming::Track& track = tracks[std::size_t(row)];
        if (track.streamable && !excluded.contains(QString::fromStdString(track.uri)) &&
            !m_unavailableTracks.contains(QString::fromStdString(track.title)))
            return row;
        // Adding the size keeps the remainder from turning negative: going back from row 0 of 5
        // gives (0 - 1 + 5) % 5 = 4.
        row = (row + (forward ? 1 : -1) + size) % size;
    }
    return -1;
}

// Fetches the next playable track ahead of time, so that a later load finds it among the
// provider's finished downloads. It needs auto play, an active service and a view; a view without
// a `continues` function counts as one that goes on.
void StreamingProvidersController::prepareNextTrack()
{
    StreamingProvider* active = activeProvider();
    if (m_stopAdvance || !m_librarian || !m_autoPlay || !active || !m_collectionView.tracks ||
        (m_collectionView.continues && !m_collectionView.continues()))
        return;
    const int next = nextPlayableIndex(true);
    if (next < 0)
        return;
    const std::vector<Streaming::Track> tracks = m_collectionView.tracks();
    // The view is read a second time here and may have become shorter since nextPlayableIndex
    // chose the row.
    if (next >= int(tracks.size()))
        return;
    const Streaming::Track track = tracks[std::size_t(next)];
    if (track.title.empty())
        return;
    // A track that has already been fetched ahead is not fetched again, so this may be called
    // after each load or failure.
    for (const auto& entry : active->aheadOfTimeDownloads())
        if (entry.second.uri == track.uri)
            return;
    active->preloadTrack(track, next);
}

void StreamingProvidersController::hideBrowserForTrackLoad()
{
    // No track is loaded while recording, so the browser stays open then.
    if (m_recordingActive || !configHideBrowserOnTrackLoad(m_stateMap))
        return;
    const QByteArray browser("/GUI/ShowBrowseView");
    if (m_stateMap && m_stateMap->hasProperty(browser))
        turn(m_stateMap->findProperty(browser), false);
}

void StreamingProvidersController::preLoadCheck()
{
    // Turned off first, so that the next request is a change again. The change to off comes back
    // to stateChanged and ends at its isOn test.
    if (const auto trigger = translatorCast<TwoStateTranslator>(m_preLoadCheck); trigger && trigger->state())
        trigger->toggle(false);
    if (m_recordingActive)
        return;
    const QItemSelectionModel* selection = m_collection->collectionSelectionModel();
    const QModelIndexList rows = selection ? selection->selectedRows() : QModelIndexList();
    // The menu opens for exactly one selected row, and just if its track can be played; with
    // several rows it would not be clear which one to load.
    if (rows.size() != 1 || !m_collection->streamingModel()->isTrackPlayable(rows.first().row()))
        return;
    const QByteArray menu("/Qml/ShowLoadToDeckMenu");
    if (m_stateMap && m_stateMap->hasProperty(menu))
        turn(m_stateMap->findProperty(menu), true);
}

void StreamingProvidersController::refreshTrackRow(const QString& uri)
{
    // The collection finds its row by the uri, so a track without one has nothing to refresh.
    if (!uri.isEmpty())
        m_collection->streamingModel()->refreshRowOf(uri);
}

void StreamingProvidersController::onTrackChanged(const librarian::Track& changed)
{
    if (!changed.m_uri.isNull())
        refreshTrackRow(QString::fromStdString(changed.m_uri.value()));
}

void StreamingProvidersController::onClearStreamingDatabaseFinished()
{
    // Clearing the database can affect any row, and there is no uri to tell which, so all of them
    // are refreshed.
    m_collection->streamingModel()->refreshAllRows();
}
