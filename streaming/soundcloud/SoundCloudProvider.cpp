/*
 * Connects the application to SoundCloud through two threads: a worker created by startService,
 * which gets stream addresses, pairs the device and sends playback beacons, and a search thread
 * created by a successful loginToService, which carries out what performAction asks. Results
 * return as signals; the slots here tidy them, report outdated searches as cancelled and emit the
 * base provider's signals. Per-deck vectors tie a requested track to its beacons and cached file,
 * so that load, play, pause, end and unload events become beacon pings. startService has to run
 * before streams or pairing are requested, because without a worker those calls do nothing.
 */
#include "streaming/soundcloud/SoundCloudProvider.h"

#include "Librarian/tables/SoundCloudCatalogue.h"
#include "core/util/ConfigAccessors.h"
#include "streaming/soundcloud/StreamingSearchThread.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextDocument>
#include <QTimer>
#include <QUuid>

namespace {

namespace tables = librarian::soundcloud;

const char* const ProviderName = "SoundCloud";

// Key order: the first entry is the default.
const std::string& defaultQuality()
{
    // Refers to the key inside the table, so nothing is copied. The table must hold at least one
    // entry, since begin() is dereferenced here.
    return tables::qualityChoices.begin()->first;
}

// Turns a catalogue table into the categories that the getters and gotCategories hand out, keeping
// the order of the table.
std::vector<Streaming::Category> categories(const std::vector<tables::CategoryEntry>& entries)
{
    std::vector<Streaming::Category> made;
    for (const tables::CategoryEntry& entry : entries) {
        Streaming::Category category;
        category.name = entry.name;
        category.id = entry.id;
        category.contentType = entry.kind;
        made.push_back(std::move(category));
    }
    return made;
}

} // namespace

// Sizes all per-deck vectors from the deck count in the state map. A null state map gives zero
// decks and an empty device model; isDeckIndex then refuses every deck number and the deck events
// do nothing.
SoundCloudProvider::SoundCloudProvider(QObject* parent, StateMap* stateMap,
                                       SoundCloudThread::Platform platform)
    : StreamingProvider(QLatin1String(ProviderName), parent, stateMap), m_platform(std::move(platform)),
      m_settings(SoundCloud::Settings::fromSettings())
{
    // Queued signals carry copies of these types between threads, and Qt can only store such
    // arguments once the types are registered.
    qRegisterMetaType<SoundCloudThread::UrlTrack>("SoundCloudThread::UrlTrack");
    qRegisterMetaType<SoundCloud::Beacon>("SoundCloud::Beacon");
    m_buttonBackgroundColor = QColor(255, 85, 0, 255);
    m_linkAddress = QString::fromStdString(m_settings.signInAddress);
    m_deviceModel = (stateMap ? configName(stateMap) : QString()).toLower().toStdString();
    const std::size_t decks = stateMap ? configNumberOfDecks(stateMap) : 0;
    m_pendingTrackIds.resize(decks);
    m_currentBeacons.resize(decks);
    m_previousBeacons.resize(decks);
    m_currentFiles.resize(decks);
    m_previousFiles.resize(decks);
    // True means that no stop beacon is owed. deckPlayStarted clears the flag when it sends a play
    // beacon, so a track that was loaded but never played ends without a stop.
    m_stopSent.assign(decks, true);
    m_playReported.assign(decks, false);
    for (std::size_t deck = 0; deck < decks; ++deck) {
        // A repeating timer for each deck, owned by this object through its parent. They all share
        // the slot trackPlaying, which finds the deck by comparing sender() with this vector.
        auto* timer = new QTimer(this);
        connect(timer, &QTimer::timeout, this, &SoundCloudProvider::trackPlaying);
        m_playTimers.push_back(timer);
    }
}

// Each thread is disconnected before it is told to end, so that signals emitted while it winds
// down do not reach a half-destroyed provider. The search thread is also waited for before its
// reference is dropped.
SoundCloudProvider::~SoundCloudProvider()
{
    if (m_searchThread) {
        m_searchThread->disconnect(this);
        m_searchThread->stop();
        m_searchThread->wait();
    }
    m_searchThread.reset();
    if (m_workerThread) {
        m_workerThread->disconnect(this);
        m_workerThread->shutdown();
    }
    m_workerThread.reset();
}

// Replaces the id and passes it to the current worker at once. A search thread receives the id
// only through its constructor, so one that is already running keeps the id it was built with.
void SoundCloudProvider::newAnonymousId()
{
    m_anonymousId = QUuid::createUuid().toString().toStdString();
    if (m_workerThread)
        m_workerThread->setAnonymousId(m_anonymousId);
}

// Builds a new worker, retires the one before it, if there is one, and connects the signals before
// the thread starts, so that none emitted early is missed. The queued connections make the slots
// run in this object's thread.
void SoundCloudProvider::startService()
{
    auto worker = std::make_shared<SoundCloudThread>(m_deviceModel, m_platform);
    QDir().mkpath(QString::fromStdString(cacheFolder()));
    worker->setAccessToken(std::string());
    // disconnect(this) also removes the pairingToken lambda below, because that lambda was
    // connected with this object as its context.
    if (m_workerThread) {
        m_workerThread->disconnect(this);
        m_workerThread->shutdown();
    }
    m_workerThread = worker;
    // Must follow the assignment of m_workerThread, since the id is passed to whichever worker is
    // held at that moment.
    newAnonymousId();
    SoundCloudThread* thread = worker.get();
    connect(thread, &SoundCloudThread::pairingCode, this, &StreamingProvider::pairingCode,
            Qt::QueuedConnection);
    connect(thread, &SoundCloudThread::pairingError, this, &StreamingProvider::pairingError,
            Qt::QueuedConnection);
    connect(thread, &SoundCloudThread::pairingCountdown, this, &StreamingProvider::pairingCountdown,
            Qt::QueuedConnection);
    // A finished pairing signs in by the ordinary login path: the first argument becomes the
    // account label and the second is parsed as the JSON that holds access_token.
    connect(
        thread, &SoundCloudThread::pairingToken, this,
        [this](const QString& providerName, const QString& token) { loginToService(providerName, token); },
        Qt::QueuedConnection);
    connect(thread, &SoundCloudThread::trackUrl, this, &SoundCloudProvider::onTrackUrl, Qt::QueuedConnection);
    connect(thread, &SoundCloudThread::trackUrlFailed, this, &SoundCloudProvider::onTrackUrlFailed,
            Qt::QueuedConnection);
    connect(thread, &SoundCloudThread::trackBeacon, this, &SoundCloudProvider::onTrackBeacon,
            Qt::QueuedConnection);
    connect(thread, &SoundCloudThread::userIsGo, this, &SoundCloudProvider::onIsGoUser, Qt::QueuedConnection);
    connect(thread, &SoundCloudThread::streamingTrack, this, &SoundCloudProvider::onStreamingTrack,
            Qt::QueuedConnection);
    worker->start(QThread::InheritPriority);
}

// Expects authString to be a JSON object with a non-empty access_token string and, optionally,
// configuration.quality. On failure it emits loginFailed and leaves the state as it was. When
// already logged in it skips the parsing and only reports success again with the arguments it was
// given.
void SoundCloudProvider::loginToService(const QString& accountLabel, const QString& authString)
{
    if (!m_loggedIn) {
        const QJsonDocument document = QJsonDocument::fromJson(authString.toUtf8());
        // Text that fails to parse yields an empty object, so the lookups below are valid even
        // then. A token that is not a string reads as empty and is refused too.
        const QJsonObject auth = document.object();
        // No token, no login: the account would look signed in while every request fails.
        if (!document.isObject() || !auth.contains(QLatin1String("access_token")) ||
            auth.value(QLatin1String("access_token")).toString().isEmpty()) {
            emit loginFailed(name(), QStringLiteral("The SoundCloud account could not be read."), true);
            return;
        }
        setAccountLabel(accountLabel);
        m_accessToken = auth.value(QLatin1String("access_token")).toString().toStdString();
        const QJsonObject configuration = auth.value(QLatin1String("configuration")).toObject();
        if (configuration.contains(QLatin1String("quality")))
            setConfigurationOption(QStringLiteral("quality"),
                                   configuration.value(QLatin1String("quality")).toString());
        // The token and the new id must both be in place before startSearchThread, which passes
        // them to the thread's constructor.
        newAnonymousId();
        if (m_workerThread)
            m_workerThread->setAccessToken(m_accessToken);
        startSearchThread();
        m_loggedIn = true;
    }
    emit loginSucceeded(name(), accountLabel, authString);
}

// Replaces the search thread by one bound to the current token and anonymous id. The old thread is
// disconnected first, so its late results cannot mix with those of the new one. All signals are
// connected before start, so no early result is lost.
void SoundCloudProvider::startSearchThread()
{
    auto thread = std::make_shared<SoundCloudSearchThread>(m_accessToken, m_anonymousId, nullptr);
    if (m_searchThread) {
        m_searchThread->disconnect(this);
        m_searchThread->stop();
    }
    m_searchThread = thread;
    SoundCloudSearchThread* search = thread.get();
    // Track pages, unlike the single artist, album and playlist results below, pass through a slot
    // of this class, because they need deduplication. The text search results go through slots
    // that compare them with the latest search.
    connect(search, &StreamingSearchThread::trackResult, this, &SoundCloudProvider::onTrackResult);
    connect(search, &StreamingSearchThread::artistResult, this, &StreamingProvider::artistSearchResult);
    connect(search, &StreamingSearchThread::albumResult, this, &StreamingProvider::albumSearchResult);
    connect(search, &StreamingSearchThread::playlistResult, this, &StreamingProvider::playlistSearchResult);
    connect(search, &StreamingSearchThread::trackSearchResult, this,
            &SoundCloudProvider::onTrackSearchResult);
    connect(search, &StreamingSearchThread::artistSearchResult, this,
            &SoundCloudProvider::onArtistSearchResult);
    connect(search, &StreamingSearchThread::albumSearchResult, this,
            &SoundCloudProvider::onAlbumSearchResult);
    connect(search, &StreamingSearchThread::playlistSearchResult, this,
            &SoundCloudProvider::onPlaylistSearchResult);
    connect(search, &StreamingSearchThread::userPlaylists, this, &SoundCloudProvider::onUserPlaylists);
    connect(search, &SoundCloudSearchThread::userIsGoSubscribed, this, &SoundCloudProvider::onIsGoUser);
    connect(search, &StreamingSearchThread::userAlbums, this, &SoundCloudProvider::onUserAlbums);
    connect(search, &StreamingSearchThread::likedPlaylists, this, &SoundCloudProvider::onLikedPlaylists);
    connect(search, &StreamingSearchThread::likedAlbums, this, &SoundCloudProvider::onLikedAlbums);
    connect(search, &StreamingSearchThread::followingUsers, this, &SoundCloudProvider::onFollowing);
    connect(search, &StreamingSearchThread::streamPlaylists, this, &SoundCloudProvider::onStreamPlaylists);
    connect(search, &StreamingSearchThread::categoryIdPlaylists, this,
            &SoundCloudProvider::onCategoryIdPlaylists);
    connect(search, &StreamingSearchThread::actionCancelled, this, &StreamingProvider::actionCancelled);
    search->start(QThread::InheritPriority);
}

// Releases the search thread after a logout. The comparison with sender() matters when a new login
// has already put another thread in m_searchThread: the end of the old one must not drop its
// successor.
void SoundCloudProvider::onStreamingThreadFinished()
{
    if (m_searchThread && sender() == m_searchThread.get())
        m_searchThread.reset();
}

// Both threads report here whether the account has the Go subscription. An account without it is
// refused: the reason is emitted first, then the user is logged out.
void SoundCloudProvider::onIsGoUser(bool isGo)
{
    if (isGo)
        return;
    emit loginFailed(name(), QString::fromUtf8(SoundCloud::GoRequiredText), true);
    logoutFromService();
}

// Ends the session but keeps the worker, so that pairing can start again. The search thread is
// asked to stop without waiting; its reference is released in onStreamingThreadFinished, or here
// if it has finished already.
void SoundCloudProvider::logoutFromService()
{
    if (m_searchThread) {
        // Connected before stop(), so that a thread which ends quickly still has its finished
        // signal noticed.
        connect(m_searchThread.get(), &QThread::finished, this,
                &SoundCloudProvider::onStreamingThreadFinished, Qt::QueuedConnection);
        m_searchThread->stop();
        // One that never opened its session has finished already and will not say so again.
        if (m_searchThread->isFinished())
            m_searchThread.reset();
    }
    m_accessToken.clear();
    newAnonymousId();
    // The quality returns to the default, and setHighQuality(true) below tells the worker the
    // same, since setConfigurationOption treats the default as the high quality.
    m_qualitySetting = defaultQuality();
    if (m_workerThread)
        m_workerThread->setHighQuality(true);
    emit loggedOut(accountLabel());
    m_loggedIn = false;
}

std::vector<StreamingProvider::Collections> SoundCloudProvider::getActiveCollections()
{
    return {Collections::Playlists, Collections::Search};
}

void SoundCloudProvider::cancelPairing()
{
    if (m_workerThread)
        m_workerThread->cancelPairing();
}

void SoundCloudProvider::initiatePairing()
{
    if (m_workerThread)
        m_workerThread->requestPairing();
}

std::string SoundCloudProvider::pingUrl()
{
    return m_settings.signInAddress;
}

// Returns a JSON array with one entry that describes the quality choice, its options and the
// current selection. It also asks the worker for the user info, so reading the options has a side
// effect.
QString SoundCloudProvider::getConfigurationOptions()
{
    if (m_workerThread)
        m_workerThread->requestUserInfo();
    const auto& options = tables::qualityChoices;
    // A stored value that is not in the table is shown as the first entry; m_qualitySetting itself
    // stays unchanged.
    auto selected = options.find(m_qualitySetting);
    if (selected == options.end())
        selected = options.begin();
    QJsonArray choices;
    for (const auto& [value, label] : options)
        choices.append(QJsonObject{{QStringLiteral("value"), QString::fromStdString(value)},
                                   {QStringLiteral("label"), QString::fromStdString(label)}});
    const QJsonObject entry{{QStringLiteral("label"), QStringLiteral("Streaming Quality")},
                            {QStringLiteral("name"), QStringLiteral("quality")},
                            {QStringLiteral("headerText"), QStringLiteral("Select streaming quality")},
                            {QStringLiteral("selectedLabel"), QString::fromStdString(selected->second)},
                            {QStringLiteral("selectedValue"), QString::fromStdString(selected->first)},
                            {QStringLiteral("choices"), choices}};
    return QString::fromUtf8(QJsonDocument(QJsonArray{entry}).toJson(QJsonDocument::Compact));
}

// Options other than quality, and empty values, are ignored without a signal. The worker only
// knows high or not high: each value that differs from the default turns high quality off.
void SoundCloudProvider::setConfigurationOption(const QString& configOptionName,
                                                const QString& configOptionValue)
{
    if (configOptionName != QLatin1String("quality") || configOptionValue.isEmpty())
        return;
    m_qualitySetting = configOptionValue.toStdString();
    if (m_workerThread)
        m_workerThread->setHighQuality(m_qualitySetting == defaultQuality());
    emit configurationOptionsUpdated();
}

// Estimates bytes from a duration in milliseconds. 256 kbit/s is 256000 / 8 / 1000 = 32 bytes per
// millisecond, so a three-minute m4a track gives 180000 * 32 = 5760000 bytes. An unknown duration
// of 0 gives a fixed 100000 instead of an empty size.
int SoundCloudProvider::estimatedTrackSize(const Streaming::Track& track)
{
    if (track.duration == 0)
        return 100000;
    // Bytes per millisecond of the 256 and the 128 kbit/s streams.
    return track.duration * (track.fileType == "m4a" ? 32 : 16);
}

// The limits are 4 hours for m4a and 13.5 hours for other types; a track of exactly that length
// still passes. Within them the product in estimatedTrackSize fits a 32-bit int: 48600000 * 16 =
// 777600000.
bool SoundCloudProvider::isTrackTooLong(const Streaming::Track& track)
{
    return track.duration > (track.fileType == "m4a" ? 14400000 : 48600000);
}

std::vector<Streaming::Category> SoundCloudProvider::rootCategories() const
{
    return categories(tables::topLevelCategories);
}

// The numbers are the searchCategory values that performAction switches on, so both must change
// together.
std::vector<std::pair<std::int32_t, std::string>> SoundCloudProvider::searchCategories() const
{
    return {{1, "People"}, {2, "Albums"}, {3, "Playlists"}};
}

// Dispatches on action.kind: 1 browses a container, 2 searches or opens a search hit, 3 cancels.
// Without a search thread, as before login, the action is dropped and no signal is emitted.
// Browsing chooses first by containerKind and then by the container's id; an id that matches no
// branch in cases 2 to 5 makes no request.
void SoundCloudProvider::performAction(const Streaming::APIAction& action)
{
    if (!m_searchThread)
        return;
    SoundCloudSearchThread* search = m_searchThread.get();
    search->actionStarted = true;
    const QString container = action.itemId;
    if (action.kind == 1) {
        switch (action.containerKind) {
        case 0:
            qWarning() << "PlaylistsAction with CategoryClass:None received";
            break;
        case 1:
            if (container == QLatin1String("Library")) {
                emit gotCategories(action, categories(tables::libraryCategories));
            } else if (container == QLatin1String("NewHot")) {
                // The genre list is requested under the id "music". onCategoryIdPlaylists
                // recognises that id in the answer and changes it back to NewHot, so the two
                // strings must stay in step.
                Streaming::APIAction genres = action;
                genres.itemId = QStringLiteral("music");
                search->requestCategoryPlaylists(genres);
            } else {
                emit gotCategories(action, categories(tables::streamCategories));
            }
            break;
        case 2:
            // The collection numbers run across cases 2 to 5: the user's own playlists, albums and
            // tracks are 1 to 3, the liked ones 4 to 6, then History 7, Following 8, StreamTracks
            // 9 and StreamPlaylists 10.
            if (container == QLatin1String("MyPlaylist"))
                search->requestCollection(1, action);
            else if (container == QLatin1String("LikedPlaylists"))
                search->requestCollection(4, action);
            else if (container == QLatin1String("StreamPlaylists"))
                search->requestCollection(10, action);
            break;
        case 3:
            if (container == QLatin1String("MyAlbums"))
                search->requestCollection(2, action);
            else if (container == QLatin1String("LikedAlbums"))
                search->requestCollection(5, action);
            break;
        case 4:
            if (container == QLatin1String("Following"))
                search->requestCollection(8, action);
            break;
        case 5:
            if (container == QLatin1String("MyTracks"))
                search->requestCollection(3, action);
            else if (container == QLatin1String("LikedTracks"))
                search->requestCollection(6, action);
            else if (container == QLatin1String("History"))
                search->requestCollection(7, action);
            else if (container == QLatin1String("StreamTracks"))
                search->requestCollection(9, action);
            break;
        case 6:
            // Playlists under NewHot are the genres made in onCategoryIdPlaylists and need content
            // type 4, others type 3. The entry for all genres is not a real genre id, so it is
            // sent with an empty id.
            if (action.parentId != QLatin1String("NewHot")) {
                search->requestCategoryContent(3, action);
            } else if (container == QLatin1String("allmusicgenres")) {
                Streaming::APIAction all = action;
                all.itemId.clear();
                search->requestCategoryContent(4, all);
            } else {
                search->requestCategoryContent(4, action);
            }
            break;
        case 7:
            search->requestCategoryContent(1, action);
            break;
        case 8:
            search->requestCategoryContent(2, action);
            break;
        default:
            break;
        }
        return;
    }
    if (action.kind == 2) {
        // An item id together with kind 2 means that a search hit is being opened. The category
        // and content numbers differ: People (1) asks for content 2, as containerKind 8 does, and
        // Albums (2) for content 1, as containerKind 7 does.
        if (!container.isEmpty()) {
            switch (action.searchCategory) {
            case 1:
                search->requestCategoryContent(2, action);
                break;
            case 2:
                search->requestCategoryContent(1, action);
                break;
            case 3:
                search->requestCategoryContent(3, action);
                break;
            case 0:
            case 4:
            case 8:
                break;
            default:
                qWarning().noquote() << "Unhandled searchCategoryType " << action.searchCategory;
                break;
            }
            return;
        }
        // currentAction is the latest search, against which the result slots compare their text.
        // It is replaced even when the new text is empty, so answers still on their way for the
        // former text no longer match and are reported as cancelled.
        std::lock_guard<std::mutex> lock(searchMutex);
        currentAction = action;
        currentAction.limit = 20;
        if (action.searchText.isEmpty()) {
            emit clearAllSearchResults();
            emit actionHandled(action);
        } else if (action.searchCategory == 4) {
            search->requestTrackSearch(currentAction);
        } else {
            search->requestTextSearch(currentAction);
        }
        // Reset only after the request has been made with the action's own offset, so a later
        // cancel reports the search from its start.
        currentAction.offset = 0;
        return;
    }
    // Cancels the running request, then reports both the remembered search, if one was ever made,
    // and the cancelling action itself. The remembered action is copied under the lock and the
    // signals are emitted after its release.
    if (action.kind == 3) {
        search->cancelCurrentRequest();
        Streaming::APIAction current;
        {
            std::lock_guard<std::mutex> lock(searchMutex);
            current = currentAction;
        }
        if (current.kind != 0)
            emit actionCancelled(current);
        emit actionCancelled(action);
        emit clearAllSearchResults();
    }
}

// Works on the page in place. Offset 0 marks the start of a new listing and forgets the ids seen
// so far; later pages are checked against all pages since then, and a track repeated within one
// page is dropped as well.
void SoundCloudProvider::dedupeTrackPage(Streaming::Paging<Streaming::Track>& page)
{
    if (page.action.offset == 0)
        m_seenTrackIds.clear();
    if (!m_plainText)
        m_plainText = std::make_unique<QTextDocument>();
    int dropped = 0;
    std::vector<Streaming::Track> kept;
    kept.reserve(page.items.size());
    for (Streaming::Track& track : page.items) {
        if (!m_seenTrackIds.insert(track.id).second) {
            ++dropped;
            continue;
        }
        m_plainText->setHtml(QString::fromStdString(track.description));
        track.description = m_plainText->toPlainText().toStdString();
        // Closes the gaps left on this page: if tracks 21, 22 and 23 arrive and 22 is a repeat,
        // dropped is 1 when 23 is reached, so 23 becomes 22.
        track.trackNumber -= dropped;
        kept.push_back(std::move(track));
    }
    page.items = std::move(kept);
    // A negative total is left alone. Otherwise the drops are subtracted, so 50 with one drop
    // becomes 49, and the result never falls below zero.
    if (page.action.total >= 0)
        page.action.total = std::max(0, page.action.total - dropped);
}

// Sends the cleaned page on by the kind of the action that asked for it: 2 as a search result, 1
// as browsed tracks. A page of another kind is not emitted, though its ids have been recorded.
void SoundCloudProvider::onTrackResult(Streaming::Paging<Streaming::Track> tracks)
{
    dedupeTrackPage(tracks);
    if (tracks.action.kind == 2)
        emit trackSearchResult(tracks);
    else if (tracks.action.kind == 1)
        emit gotTracks(tracks);
}

// A result is outdated when its search text differs from that of the latest search. The lock
// covers only the comparison and is released before onTrackResult emits. An outdated page never
// reaches dedupeTrackPage, so it cannot disturb the ids seen for the current search.
void SoundCloudProvider::onTrackSearchResult(Streaming::Paging<Streaming::Track> results)
{
    bool stale;
    {
        std::lock_guard<std::mutex> lock(searchMutex);
        stale = results.action.searchText != currentAction.searchText;
    }
    if (stale)
        emit actionCancelled(results.action);
    else
        onTrackResult(std::move(results));
}

void SoundCloudProvider::onAlbumSearchResult(Streaming::Paging<Streaming::Album> results, int type)
{
    std::lock_guard<std::mutex> lock(searchMutex);
    if (results.action.searchText == currentAction.searchText)
        emit albumSearchResult(results, type);
    else
        emit actionCancelled(results.action);
}

void SoundCloudProvider::onArtistSearchResult(Streaming::Paging<Streaming::Artist> results, int type)
{
    std::lock_guard<std::mutex> lock(searchMutex);
    if (results.action.searchText == currentAction.searchText)
        emit artistSearchResult(results, type);
    else
        emit actionCancelled(results.action);
}

void SoundCloudProvider::onPlaylistSearchResult(Streaming::Paging<Streaming::Playlist> results, int type)
{
    std::lock_guard<std::mutex> lock(searchMutex);
    if (results.action.searchText == currentAction.searchText)
        emit playlistSearchResult(results, type);
    else
        emit actionCancelled(results.action);
}

// The container name passed on here and in the next five slots is the id that performAction
// matched to make the request, so a rename must be made in both places.
void SoundCloudProvider::onUserPlaylists(Streaming::Paging<Streaming::Playlist> playlists)
{
    emit gotPlaylistContainerContent(QStringLiteral("MyPlaylist"), playlists);
}

void SoundCloudProvider::onUserAlbums(Streaming::Paging<Streaming::Album> albums)
{
    emit gotAlbumContainerContent(QStringLiteral("MyAlbums"), albums);
}

void SoundCloudProvider::onLikedPlaylists(Streaming::Paging<Streaming::Playlist> playlists)
{
    emit gotPlaylistContainerContent(QStringLiteral("LikedPlaylists"), playlists);
}

void SoundCloudProvider::onLikedAlbums(Streaming::Paging<Streaming::Album> albums)
{
    emit gotAlbumContainerContent(QStringLiteral("LikedAlbums"), albums);
}

void SoundCloudProvider::onFollowing(Streaming::Paging<Streaming::Artist> artists)
{
    emit gotArtistContainerContent(QStringLiteral("Following"), artists);
}

void SoundCloudProvider::onStreamPlaylists(Streaming::Paging<Streaming::Playlist> playlists)
{
    emit gotPlaylistContainerContent(QStringLiteral("StreamPlaylists"), playlists);
}

// Turns the answer to the "music" request into the NewHot container; answers for other ids are
// ignored. Each playlist is titled with the label of its genre, or with its own id if the genre
// table lacks it.
void SoundCloudProvider::onCategoryIdPlaylists(QString categoryId,
                                               Streaming::Paging<Streaming::Playlist> playlists)
{
    if (categoryId != QLatin1String("music"))
        return;
    for (Streaming::Playlist& playlist : playlists.items) {
        playlist.title = playlist.id;
        for (const auto& [label, id] : tables::genres)
            if (playlist.id == id)
                playlist.title = label;
        // performAction looks for this parent id to tell genres from ordinary playlists.
        playlist.parentId = "NewHot";
    }
    Streaming::Playlist all;
    all.id = "allmusicgenres";
    all.title = "All Music Genres";
    all.parentId = "NewHot";
    // The entry for all genres goes first and is added even when the service returned no
    // playlists.
    playlists.items.insert(playlists.items.begin(), std::move(all));
    playlists.action.itemId = QStringLiteral("NewHot");
    emit gotPlaylistContainerContent(QStringLiteral("NewHot"), playlists);
}

// Decks count from 1 here. The id is remembered before the request goes out, so that onTrackUrl
// can tell whether the answer still fits what the deck wants.
void SoundCloudProvider::requestTrackDownload(const Streaming::Track& track, int tag, int deck, bool play)
{
    if (deck > 0 && std::size_t(deck) <= m_pendingTrackIds.size())
        m_pendingTrackIds[std::size_t(deck - 1)] = track.id;
    if (m_workerThread)
        m_workerThread->requestTrackUrl(track, tag, deck, play, 0);
}

void SoundCloudProvider::onStreamingTrack(Streaming::Track track, int deck, bool play)
{
    requestTrackDownload(track, 0, deck, play);
}

// Deck -1 stands for no deck: no pending id is stored, and onTrackUrl skips its check for outdated
// answers.
void SoundCloudProvider::preloadTrack(const Streaming::Track& track, int tag)
{
    if (m_workerThread)
        m_workerThread->requestTrackUrl(track, tag, -1, false, 0);
}

void SoundCloudProvider::getTrackById(const QString& trackId, int deck, bool play)
{
    if (m_workerThread)
        m_workerThread->requestTrackInfo(trackId.toStdString(), deck, play, 0);
}

// Starts the download once the stream address is known. If a deck asked for track A and then for
// B, the answer for A no longer matches the pending id and is dropped.
void SoundCloudProvider::onTrackUrl(SoundCloudThread::UrlTrack urlTrack)
{
    if (urlTrack.deck >= 1) {
        const std::size_t index = std::size_t(urlTrack.deck - 1);
        // The deck has asked for another track since.
        if (index >= m_pendingTrackIds.size() || urlTrack.track.id != m_pendingTrackIds[index])
            return;
    }
    downloadTrackFile(urlTrack.url, urlTrack.deck, urlTrack.tag, urlTrack.track, urlTrack.play,
                      urlTrack.suffix);
    // Records the path of the cached file. onDeckTrackLoaded looks up the deck's path in this set
    // to recognise a SoundCloud track, so the string must equal the loaded path exactly.
    m_downloadedFiles.insert(cacheFolder() + "/downloads/" + getSha1TrackId(urlTrack.track.id).toStdString() +
                             "." + urlTrack.suffix);
}

void SoundCloudProvider::onTrackUrlFailed(SoundCloudThread::UrlTrack urlTrack)
{
    emit showDownloadFailed(QString::fromStdString(urlTrack.track.title),
                            QStringLiteral("Failed to get track from SoundCloud"));
}

// Stores the beacon addresses for a deck counted from 1; deck 1 goes to index 0. Other numbers are
// logged and ignored.
void SoundCloudProvider::onTrackBeacon(SoundCloud::Beacon beacon, QString, int deck)
{
    if (deck < 1 || std::size_t(deck) > m_currentBeacons.size()) {
        qDebug().noquote() << "SoundCloudProvider::onTrackBeacon Invalid deck number " << deck;
        return;
    }
    m_currentBeacons[std::size_t(deck - 1)] = beacon;
}

// An empty address means there is no beacon for the event, so callers need not test for it. The
// time is appended with "&", so the address must already have a query part.
void SoundCloudProvider::sendBeacon(const std::string& address)
{
    if (address.empty() || !m_workerThread)
        return;
    m_workerThread->queueBeaconPing(address + "&ts=" + std::to_string(QDateTime::currentMSecsSinceEpoch()));
}

// Decks count from 0 in this and the other deck events. The current file and beacons move to the
// previous slots, where onDeckTrackUnloaded finds them, so the load of a new track is expected
// before the unload of the old one.
void SoundCloudProvider::onDeckTrackLoaded(int deck, const QString& path, const QString&)
{
    if (!isDeckIndex(deck))
        return;
    const std::size_t i = std::size_t(deck);
    m_previousFiles[i] = m_currentFiles[i];
    m_previousBeacons[i] = m_currentBeacons[i];
    m_playReported[i] = false;
    if (m_downloadedFiles.count(path.toStdString())) {
        m_currentFiles[i] = path.toStdString();
    } else {
        // The file is not one of this provider's downloads. Clearing the beacons and the pending
        // id keeps plays of it from being reported to SoundCloud.
        m_currentFiles[i].clear();
        m_currentBeacons[i] = SoundCloud::Beacon();
        m_pendingTrackIds[i].clear();
    }
}

// Finishes the track that the last load moved to the previous slots; if they are empty there is
// nothing to do. The stop address and the path are copied first, because the slots are cleared
// before they are used.
void SoundCloudProvider::onDeckTrackUnloaded(int deck)
{
    if (!isDeckIndex(deck))
        return;
    const std::size_t i = std::size_t(deck);
    if (m_previousFiles[i].empty())
        return;
    const std::string stop = m_previousBeacons[i].stop;
    const std::string previous = m_previousFiles[i];
    m_previousFiles[i].clear();
    m_previousBeacons[i] = SoundCloud::Beacon();
    // When the same file was loaded again it is still in use, so it must stay in the set of
    // downloads.
    if (previous != m_currentFiles[i])
        m_downloadedFiles.erase(previous);
    if (!stop.empty() && !m_stopSent[i]) {
        sendBeacon(stop);
        m_stopSent[i] = true;
    }
}

// Restarts the checkpoint timer and sends the play beacon on each start, a resume after a pause
// included. The entry for recently played tracks is requested once per load, because only
// onDeckTrackLoaded resets m_playReported.
void SoundCloudProvider::deckPlayStarted(int deck)
{
    if (!isDeckIndex(deck))
        return;
    const std::size_t i = std::size_t(deck);
    m_playTimers[i]->start(m_checkpointMs);
    if (!m_currentBeacons[i].play.empty()) {
        sendBeacon(m_currentBeacons[i].play);
        m_stopSent[i] = false;
    }
    if (!m_playReported[i] && !m_pendingTrackIds[i].empty() && m_workerThread) {
        m_workerThread->requestRecentlyPlayed(m_pendingTrackIds[i]);
        m_playReported[i] = true;
    }
}

// A running timer means that the deck is playing, so a pause without a start, or a second pause in
// a row, sends nothing.
void SoundCloudProvider::deckPlayPaused(int deck)
{
    if (!isDeckIndex(deck))
        return;
    QTimer* timer = m_playTimers[std::size_t(deck)];
    if (!timer->isActive())
        return;
    sendBeacon(m_currentBeacons[std::size_t(deck)].pause);
    timer->stop();
}

void SoundCloudProvider::trackPlaying()
{
    for (std::size_t i = 0; i < m_playTimers.size(); ++i)
        if (m_playTimers[i] == sender()) {
            sendBeacon(m_currentBeacons[i].checkpoint);
            return;
        }
}

// Sends the stop beacon when a track plays to its end and requests new beacons for the same track,
// since it stays loaded and may be played again. The worker counts decks from 1, hence deck + 1.
void SoundCloudProvider::deckTrackEndReached(int deck)
{
    if (!isDeckIndex(deck))
        return;
    const std::size_t i = std::size_t(deck);
    if (m_pendingTrackIds[i].empty() || m_currentBeacons[i].stop.empty() || m_stopSent[i])
        return;
    sendBeacon(m_currentBeacons[i].stop);
    if (m_workerThread)
        m_workerThread->requestBeacon(m_pendingTrackIds[i], deck + 1, 0);
    // Keeps a repeated end event or the later unload from sending a second stop, until
    // deckPlayStarted sends a play beacon again.
    m_stopSent[i] = true;
}
