/*
 * Answers the player's streaming events for Beatport. processEvent picks a handler by event type;
 * the handler sends its request through the session, lets a page reader fill the event and passes
 * it to complete(), which calls the owner's callback. The first login creates the session, and its
 * status reports come back through statusCallback, which pairs them with the waiting login or
 * logout. Separate mutexes guard the pending events, the chosen quality and the deck assets. A
 * search over all categories runs on its own thread, which calls back into search().
 */
#include "streaming/beatport/BeatportAPI.h"

#include "streaming/api/JsonReaders.h"
#include "streaming/api/StreamingSettings.h"
#include "streaming/beatport/BeatportRecords.h"
#include "streaming/http/HTTPRequest.h"
#include "streaming/providers/StreamingEvent.h"

#include <QString>

#include <nlohmann/json.hpp>

#include <cmath>
#include <stdexcept>

namespace beatport {

namespace {

// The search over all categories runs the others as its children.
constexpr std::int32_t SearchAllCategories = 8;

const char* const ContactFailure =
    "We were unable to contact the server. Please check your internet connection";
const char* const InvalidAnswer = "We received an invalid response from the server";

// The page readers' outcome as the event's error; true when the page was read.
bool checkPage(PageResult result, StreamingEvent& event)
{
    // Empty is reported as a failed contact and Invalid as a bad answer; a page that was read
    // leaves the event's error as it is.
    if (result == PageResult::Empty)
        event.setError(5, ContactFailure, true);
    else if (result == PageResult::Invalid)
        event.setError(4, InvalidAnswer, true);
    return result == PageResult::Read;
}

// Turns the session's result kind into the error code and text the user sees. Kinds without a case
// of their own, including ones added later, end in the general message.
void setTrackInfoError(StreamingEvent& event, std::int32_t kind)
{
    switch (kind) {
    case TrackInfoNotLoggedIn:
        event.setError(7, "Login required", false);
        break;
    case TrackInfoLoggingIn:
        event.setError(7, "Still logging in. Please try again.", true);
        break;
    case TrackInfoConnectionFailed:
        event.setError(5, "Failed to connect to the server", true);
        break;
    case TrackInfoOutOfMemory:
        event.setError(8, "Out of memory", false);
        break;
    case TrackInfoTooManyOpen:
        event.setError(8, "Too many tracks are open", false);
        break;
    case TrackInfoDiskError:
        event.setError(6, "Disk error", false);
        break;
    case TrackInfoUnknownTrack:
        event.setError(1, "Unknown track", false);
        break;
    case TrackInfoPlayingElsewhere:
        event.setError(2, "Another device is playing", false);
        break;
    default:
        event.setError(1, "An unknown error occurred playing this track", false);
        break;
    }
}

// Identifiers become path segments; an id from outside must not change the path.
std::string segment(const QString& id)
{
    return Streaming::urlEscape(id.toStdString());
}

} // namespace

BeatportSettings BeatportSettings::fromSettings()
{
    BeatportSettings values;
    values.apiBase = Streaming::setting("Streaming/Beatport/ApiBase");
    values.clientId = Streaming::BeatportClientId.value();
    values.clientSecret = Streaming::BeatportClientSecret.value();
    // The {id} mark is not filled in here: setUpSession passes the path to the session as it
    // stands.
    values.trackInfoPath =
        Streaming::setting("Streaming/Beatport/TrackInfoPath", "/catalog/tracks/{id}/stream/");
    return values;
}

// Opens no connection; the session comes with the first login. The order of the quality choices
// matters: logout returns to the first one, and estimatedStreamSize counts it at the higher rate.
BeatportAPI::BeatportAPI(Callback callback, std::string folder, std::string version, BeatportSettings values,
                         SessionFactory factory)
    : completionCallback(std::move(callback)), settings(std::move(values)),
      sessionFactory(std::move(factory)), dataFolder(std::move(folder)),
      clientVersion(std::move(version)), qualityChoices{{"", "High (256kb/s AAC)"},
                                                        {"medium", "Medium (128kb/s AAC)"}}
{
}

// Takes things down in order of use: first the search thread that calls into this object, then the
// waiting events, then the deck assets, which need the session to be closed, and the session last.
BeatportAPI::~BeatportAPI()
{
    // Joins the search thread, so this waits for a category request that is still running.
    bulkSearch.reset();
    {
        std::lock_guard<std::mutex> lock(pendingMutex);
        pendingLogin.reset();
        pendingLogout.reset();
    }
    if (session) {
        // Set before the assets are closed, so that login, logout and trackPosition make no
        // further calls on the session.
        session->setStopping();
        std::lock_guard<std::mutex> lock(deckMutex);
        for (DeckAsset& entry : deckAssets)
            if (entry.asset)
                session->closeAsset(entry.asset);
        deckAssets.clear();
    }
    // Let go while the other members still exist, because the session's callbacks hold a plain
    // pointer to this object and use its mutexes.
    session.reset();
}

void BeatportAPI::complete(const std::shared_ptr<StreamingEvent>& event)
{
    if (completionCallback)
        completionCallback(event);
}

// The casts are unchecked, so an event's type must match its real class. Handlers run on the
// calling thread, and getTrack can hold it until its wait runs out; only the search over all
// categories moves to a thread of its own.
void BeatportAPI::processEvent(const std::shared_ptr<StreamingEvent>& event)
{
    switch (event->type) {
    case StreamingEventLogin:
        login(std::static_pointer_cast<StreamingLoginEvent>(event));
        break;
    case StreamingEventLogout:
        logout(std::static_pointer_cast<StreamingLogoutEvent>(event));
        break;
    case StreamingEventCancelPairing:
        // Nothing to undo here; left unanswered, the watchdog would report a cancel the user
        // made as a time-out.
        complete(event);
        break;
    // Only the quality is kept, for later size estimates and the options text; an option of
    // another name changes nothing but is still answered.
    case StreamingEventSetConfigOption: {
        const auto& option = static_cast<const StreamingSetConfigOptionEvent&>(*event);
        if (option.name == "quality") {
            std::lock_guard<std::mutex> lock(qualityMutex);
            selectedQuality = option.value;
        }
        complete(event);
        break;
    }
    case StreamingEventGetTracks:
        getTracks(std::static_pointer_cast<StreamingGetTracksEvent>(event));
        break;
    case StreamingEventGetPlaylists:
        getPlaylists(std::static_pointer_cast<StreamingGetPlaylistsEvent>(event));
        break;
    case StreamingEventGetCategories:
        getCategories(std::static_pointer_cast<StreamingGetCategoriesEvent>(event));
        break;
    case StreamingEventGetTrack:
        getTrack(std::static_pointer_cast<StreamingGetTrackEvent>(event));
        break;
    case StreamingEventSearch:
        search(std::static_pointer_cast<StreamingSearchEvent>(event));
        break;
    case StreamingEventDeckLoadedStatus:
        deckStatus(std::static_pointer_cast<StreamingDeckLoadedStatusEvent>(event));
        break;
    case StreamingEventTrackPosition:
        trackPosition(std::static_pointer_cast<StreamingTrackPositionEvent>(event));
        break;
    default:
        break;
    }
}

// Creates the session once and keeps it across logouts, so the values in the config are those of
// the first login. The status callback captures this object, which therefore has to outlive the
// session.
void BeatportAPI::setUpSession()
{
    if (session)
        return;
    SessionConfig config;
    config.apiBase = settings.apiBase;
    config.clientId = settings.clientId;
    config.clientSecret = settings.clientSecret;
    config.redirect = "bpsdk-mac://oauth";
    config.dataFolder = dataFolder;
    config.statusCallback = [this](std::int32_t status, const std::string&) { statusCallback(status); };
    config.options = {{"log_level", "none"}, {"client_version", clientVersion}};
    // Without a path of our own, the one SessionConfig starts with stays in force.
    if (!settings.trackInfoPath.empty())
        config.trackInfoPath = settings.trackInfoPath;
    session = sessionFactory(config);
}

// A password goes before a refresh token: the token is used only when the password is empty.
void BeatportAPI::login(const std::shared_ptr<StreamingLoginEvent>& event)
{
    setUpSession();
    {
        std::lock_guard<std::mutex> lock(pendingMutex);
        // Stored before the session is asked, because the status can arrive before the login call
        // returns and statusCallback looks for the event here.
        pendingLogin = event;
    }
    if (!session || session->isStopping())
        return;
    // A remembered account holds the refresh token of its last login, not the password.
    if (event->password.empty() && !event->refreshToken.empty())
        session->loginWithRefreshToken(event->refreshToken);
    else
        session->login(event->username, event->password);
}

void BeatportAPI::logout(const std::shared_ptr<StreamingLogoutEvent>& event)
{
    {
        std::lock_guard<std::mutex> lock(pendingMutex);
        pendingLogout = event;
    }
    // The session reports the logout before it returns, so the lock must be free here.
    if (session && !session->isStopping())
        session->logout();
    // The choice belongs to the account, so a logout goes back to the first quality, even when
    // there was no session.
    std::lock_guard<std::mutex> lock(qualityMutex);
    selectedQuality = qualityChoices.front().value;
}

// Logged in and login failed settle the waiting login; login required and logged out settle the
// waiting logout. Other status values are ignored.
void BeatportAPI::statusCallback(std::int32_t status)
{
    if (status == SessionLoggedIn || status == SessionLoginFailed) {
        std::shared_ptr<StreamingLoginEvent> event;
        {
            std::lock_guard<std::mutex> lock(pendingMutex);
            // Taken out under the lock but completed after it is released: a callback that starts
            // another login would otherwise lock the same mutex twice.
            event = std::move(pendingLogin);
            pendingLogin.reset();
        }
        // The session can report a status nobody is waiting for; a fresh event carries it to the
        // owner all the same.
        if (!event)
            event = std::make_shared<StreamingLoginEvent>();
        if (status == SessionLoggedIn) {
            event->loginStatus = 2;
            // The password is wiped and the new refresh token takes its place, which is what a
            // later login can use instead.
            event->password.clear();
            // The session pointer is still null if the factory reports a status before it has
            // returned.
            event->refreshToken = session ? session->currentRefreshToken() : std::string();
        } else {
            event->loginStatus = 1;
            event->setError(7, "Invalid username or password.", false);
        }
        complete(event);
    } else if (status == SessionLoginRequired || status == SessionLoggedOut) {
        std::shared_ptr<StreamingLogoutEvent> event;
        {
            std::lock_guard<std::mutex> lock(pendingMutex);
            event = std::move(pendingLogout);
            pendingLogout.reset();
        }
        // A session that ends by itself has no logout event waiting, so one is made to tell the
        // owner that a login is needed.
        if (!event)
            event = std::make_shared<StreamingLogoutEvent>();
        event->status = 1;
        event->message = "Login required";
        complete(event);
    }
}

// Fills a track event from the answer to a track request. The location decides success: without a
// text there the event gets error 9, as it does when the JSON cannot be parsed.
void readTrackInfoAnswer(const std::string& body, StreamingGetTrackEvent& event)
{
    try {
        const nlohmann::json answer = Streaming::parseAnswer(body);
        // An event that came with only an identifier has no track yet, so the record is read from
        // the answer; a track the caller already filled is kept. The cast copies just the common
        // part of the Beatport record.
        if (event.track.id.empty()) {
            Beatport::Track track;
            Beatport::from_json(answer, track);
            event.track = static_cast<const Streaming::Track&>(track);
        }
        std::string location;
        Streaming::getJsonValue(answer, "location", location);
        // getJsonValue leaves its target alone when a member is missing or not a text, so its
        // result cannot show the difference; the member is tested directly.
        if (answer.is_object() && answer.contains("location") && answer["location"].is_string()) {
            event.downloadLocation = location;
            // Holds unless the quality names a format after its last dot: "a.128k.aac" gives
            // "aac", and a quality without a dot leaves "mp4".
            event.streamFormat = "mp4";
            std::string quality;
            Streaming::getJsonValue(answer, "stream_quality", quality);
            const auto dot = quality.rfind('.');
            if (dot != std::string::npos)
                event.streamFormat = quality.substr(dot + 1);
        } else {
            event.setError(9, "Invalid data received from the server", true);
        }
    } catch (const nlohmann::json::exception&) {
        event.setError(9, "Invalid data received from the server", true);
    }
}

// Makes the session's asynchronous track request look synchronous: it waits on the request's
// condition until the answer is marked done or the backstop time has passed, then completes the
// event in either case.
void BeatportAPI::getTrack(const std::shared_ptr<StreamingGetTrackEvent>& event)
{
    try {
        // Shared with the session, so an answer that arrives after the wait has ended still finds
        // a live request to write into.
        auto request = std::make_shared<BeatportGetTrackInfoRequest>();
        request->identifier = Streaming::uuidToString(Streaming::generateUuid());
        const std::string text = event->identifier.empty() ? event->track.id : event->identifier;
        // Throws when the text does not start with a number or the number is too large; the
        // handler below turns that into an internal error.
        const std::int64_t trackId = std::stoll(text);
        // Stands when there is no session, so the user is asked to log in.
        std::int32_t kind = TrackInfoNotLoggedIn;
        std::string body;
        if (session) {
            session->getTrackInfo(trackId, request);
            std::unique_lock<std::mutex> lock(request->mutex);
            // A session that never answers must not hold the worker forever.
            if (request->condition.wait_for(lock, getTrackBackstop, [&] { return request->done; })) {
                kind = request->resultKind;
                body = request->body;
            } else {
                kind = TrackInfoConnectionFailed;
            }
        }
        if (kind != TrackInfoSuccess)
            setTrackInfoError(*event, kind);
        else
            readTrackInfoAnswer(body, *event);
    } catch (const std::exception&) {
        event->setError(1, "An internal error occurred", true);
    }
    complete(event);
}

// Lists tracks on one of two routes. With search category 0 the item or parent name picks a browse
// address; otherwise the category picks the filter for the tracks of a search result. Both leave a
// body for the same page reader, and the event is completed on every path.
void BeatportAPI::getTracks(const std::shared_ptr<StreamingGetTracksEvent>& event)
{
    Streaming::APIAction& action = event->page.action;
    try {
        std::string body;
        // Set for lists whose order counts, such as a top 100 or a playlist; their tracks get
        // their place in the list as track number. My downloads stay unnumbered.
        bool numbered = false;
        if (action.searchCategory == 0) {
            std::string path;
            std::vector<std::pair<std::string, std::string>> query;
            if (action.itemId == QLatin1String("MyDownloads")) {
                path = "/my/downloads";
            } else if (action.parentId == QLatin1String("Top100")) {
                path = "/catalog/genres/" + segment(action.itemId) + "/top/100";
                numbered = true;
            } else if (action.parentId == QLatin1String("Latest")) {
                path = "/catalog/tracks/";
                query = {{"genre_id", action.itemId.toStdString()}, {"is_available_for_streaming", "true"}};
                numbered = true;
            } else if (action.parentId == QLatin1String("Curated")) {
                path = "/curation/playlists/" + segment(action.itemId) + "/tracks/";
                numbered = true;
            } else if (action.parentId == QLatin1String("MyPlaylists")) {
                path = "/my/playlists/" + segment(action.itemId) + "/tracks/";
                numbered = true;
            }
            if (session)
                body = beatportGet(*session, path, action, query);
        } else {
            // Only an artist (1), a label (5) or a release (7) can be opened into tracks here; for
            // other categories the event ends with an error before a request is built.
            const char* filter = action.searchCategory == 1   ? "artist_id"
                                 : action.searchCategory == 5 ? "label_id"
                                 : action.searchCategory == 7 ? "release_id"
                                                              : nullptr;
            if (!filter) {
                event->setError(1, "Failed to get URL", false);
                complete(event);
                return;
            }
            SdkRequest request;
            request.path = "/catalog/tracks";
            request.query = {{filter, action.itemId.toStdString()}, {"type", "tracks"}};
            // The service counts pages from one while the action holds an item offset: offset 200
            // with limit 100 gives 200 / 100 + 1 = page 3. A limit of zero gives page 1 instead of
            // a division by zero.
            const std::uint32_t page = (action.limit == 0 ? 0 : action.offset / action.limit) + 1;
            request.query.emplace_back("per_page", std::to_string(action.limit));
            request.query.emplace_back("page", std::to_string(page));
            if (session)
                body = beatportSend(*session, request, action.useCache);
        }
        // A try block of its own, so that a page that cannot be read is reported as error 4 and a
        // request that failed as error 3.
        try {
            if (checkPage(readTrackPage(body, event->page), *event) && numbered) {
                for (std::size_t i = 0; i < event->page.items.size(); ++i) {
                    // Continues the count of earlier pages: with firstPosition at 100, the first
                    // track of this page becomes number 101.
                    event->page.items[i].trackNumber = action.firstPosition + std::int32_t(i) + 1;
                    event->page.items[i].hasTrackNumber = true;
                }
            }
        } catch (const std::exception&) {
            event->setError(4, "Unable to parse tracks", true);
        }
    } catch (const std::exception&) {
        event->setError(3, "Unable to get tracks", true);
    }
    complete(event);
}

void BeatportAPI::getPlaylists(const std::shared_ptr<StreamingGetPlaylistsEvent>& event)
{
    Streaming::APIAction& action = event->page.action;
    try {
        std::string path;
        std::vector<std::pair<std::string, std::string>> query;
        // The reader is given the container's name; getTracks compares action.parentId with these
        // same words to choose its address when a row is opened.
        std::string parentId = action.itemId.toStdString();
        if (action.itemId == QLatin1String("Top100")) {
            path = "/catalog/genres";
        } else if (action.itemId == QLatin1String("Latest")) {
            path = "/catalog/genres";
            query = {{"genre_id", "Latest"}};
        } else if (action.itemId == QLatin1String("MyPlaylists")) {
            // Personal playlists go through the same reader as the genre lists.
            path = "/my/playlists/";
        } else if (action.parentId == QLatin1String("Curated")) {
            path = "/curation/playlists/";
            query = {{"genre_id", action.itemId.toStdString()}};
            // Here the item is a genre's id, which getTracks would not recognise as a container,
            // so the fixed word replaces it.
            parentId = "Curated";
        }
        const std::string body = session ? beatportGet(*session, path, action, query) : std::string();
        checkPage(readGenrePage(body, parentId, event->page), *event);
    } catch (const std::exception&) {
        event->setError(4, "The server sent an invalid response", true);
    }
    complete(event);
}

// Only the curated playlists have a level of folders, one for each genre. For other items the
// event is completed with its categories untouched.
void BeatportAPI::getCategories(const std::shared_ptr<StreamingGetCategoriesEvent>& event)
{
    if (event->action.itemId == QLatin1String("Curated")) {
        try {
            // Genres are read as playlist rows, because readGenrePage fills such a page, and are
            // then copied into categories.
            Streaming::Paging<Streaming::Playlist> genres;
            genres.action = event->action;
            genres.action.parentId = QStringLiteral("Curated");
            const std::string body =
                session ? beatportGet(*session, "/catalog/genres", genres.action, {}) : std::string();
            checkPage(readGenrePage(body, "Curated", genres), *event);
            // Hands the action the reader worked on back to the event, so that paging state
            // written to it is not lost with the local page.
            event->action = genres.action;
            event->categories.resize(genres.items.size());
            for (std::size_t i = 0; i < genres.items.size(); ++i) {
                Streaming::Category& category = event->categories[i];
                category.id = genres.items[i].id;
                category.name = genres.items[i].title;
                // Opening the folder lists playlists: getPlaylists then finds the genre's id as
                // item and "Curated" as parent.
                category.contentType = Streaming::CategoryContentPlaylists;
                category.parentId = "Curated";
            }
        } catch (const std::exception&) {
            event->setError(4, "Unable to parse Top 100 genres", true);
        }
    }
    complete(event);
}

// Runs a search in one category on the calling thread, or starts a bulk search for category 8. The
// bulk thread calls this method again for each of its children, so it can run on two threads at
// once.
void BeatportAPI::search(const std::shared_ptr<StreamingSearchEvent>& event)
{
    const std::int32_t category = event->searchCategory;
    if (category == SearchAllCategories) {
        // The constructor already starts the thread, so the children can begin to answer before
        // this method returns.
        auto next = std::make_shared<BeatportBulkSearch>(*this, event);
        // The new search starts before the old one is stopped.
        bulkSearch.swap(next);
        // Destroys the earlier bulk search, if there was one. Its destructor cancels and joins, so
        // this call waits for the category that search is working on.
        next.reset();
        return;
    }
    // Indexed by search category: 1 artists, 4 tracks, 5 labels, 6 charts, 7 releases. A null
    // entry marks a category with no word to search by.
    static const char* const words[] = {nullptr,  "artists", nullptr,  nullptr,
                                        "tracks", "labels",  "charts", "releases"};
    // The range is tested first, since the table has entries only for 0 to 7.
    if (category < 1 || category > 7 || !words[category])
        return;
    const std::string word = words[category];
    const std::string body = session ? beatportSearch(*session, word, event->action) : std::string();
    std::int32_t total = 0;
    PageResult result;
    if (category == 1) {
        result = readArtistPage(body, word, event->artists);
        total = event->artists.action.total;
    } else if (category == 4) {
        result = readNamedTrackList(body, word, event->tracks);
        total = event->tracks.action.total;
    } else {
        // Labels, charts and releases share the playlist page: their rows are containers to be
        // opened.
        result = readPlaylistPage(body, word, event->playlists);
        total = event->playlists.action.total;
    }
    event->searchCategory = category;
    // The total is copied from the page that was filled, so it can be read from the event without
    // knowing the category.
    event->action.total = total;
    checkPage(result, *event);
    complete(event);
}

// Wraps the event and sends the wrapper through the usual callback, so the owner hears of a child
// search before its answer; the child itself is not completed by this.
void BeatportAPI::announceEvent(const std::shared_ptr<StreamingEvent>& event)
{
    complete(std::make_shared<StreamingEventDispatchEvent>(event));
}

// Keeps one open asset per deck. Loading closes the deck's old asset and asks for a new one, which
// assetOpened stores once it is there; unloading only closes. A negative deck changes nothing, and
// the event is completed in each case.
void BeatportAPI::deckStatus(const std::shared_ptr<StreamingDeckLoadedStatusEvent>& event)
{
    const std::int32_t deck = event->deck;
    if (deck >= 0) {
        // Must be called with deckMutex held. The entry is emptied even without a session, so a
        // closed handle is not used again.
        auto closeEntry = [this](DeckAsset& entry) {
            if (entry.asset && session)
                session->closeAsset(entry.asset);
            entry = DeckAsset();
        };
        if (event->loaded) {
            {
                std::lock_guard<std::mutex> lock(deckMutex);
                // Both lists grow together, so an index valid for the assets is valid for the
                // positions too, which trackPosition relies on. If deck 2 loads first, both get
                // three entries, with decks 0 and 1 empty.
                if (deckAssets.size() <= std::size_t(deck)) {
                    deckAssets.resize(std::size_t(deck) + 1);
                    deckPositions.resize(std::size_t(deck) + 1, 0);
                }
                closeEntry(deckAssets[std::size_t(deck)]);
                // The new track's reports are measured from its beginning, not from where the last
                // track stopped.
                deckPositions[std::size_t(deck)] = 0;
            }
            // The lock is released by now: assetOpened takes the same mutex, and a session that
            // calls it before openDeckAsset returns would otherwise block itself.
            try {
                const std::int64_t trackId = std::stoll(event->trackId);
                if (session) {
                    // Carries the deck number to assetOpened, which gets no other hint of where
                    // the asset belongs.
                    auto owner = std::make_shared<DeckAssetOwner>();
                    owner->deck = deck;
                    owner->client = this;
                    session->openDeckAsset(
                        deck, trackId, owner,
                        [this](AssetHandle asset, const std::shared_ptr<DeckAssetOwner>& opened) {
                            assetOpened(asset, opened);
                        });
                }
            } catch (const std::exception&) {
                // A track the service cannot name has no asset to open.
            }
        } else {
            std::lock_guard<std::mutex> lock(deckMutex);
            // A deck that has not been loaded yet may have no entry, and then there is nothing to
            // close.
            if (std::size_t(deck) < deckAssets.size())
                closeEntry(deckAssets[std::size_t(deck)]);
        }
    }
    complete(event);
}

// Stores an opened asset with its deck. A null asset leaves the entry empty, so trackPosition
// reports nothing for that deck.
void BeatportAPI::assetOpened(AssetHandle asset, const std::shared_ptr<DeckAssetOwner>& owner)
{
    if (!asset || !owner || owner->marked)
        return;
    // Marks the owner as served, so a repeated callback for the same request does not store an
    // asset again.
    owner->marked = true;
    std::lock_guard<std::mutex> lock(deckMutex);
    if (std::size_t(owner->deck) < deckAssets.size())
        deckAssets[std::size_t(owner->deck)] = DeckAsset{asset, owner};
}

void BeatportAPI::trackPosition(const std::shared_ptr<StreamingTrackPositionEvent>& event)
{
    // The event is answered first, whatever follows; the rest only reports play progress to the
    // session.
    complete(event);
    std::lock_guard<std::mutex> lock(deckMutex);
    const std::int32_t deck = event->deck;
    if (deck < 0 || std::size_t(deck) >= deckAssets.size() || !deckAssets[std::size_t(deck)].asset)
        return;
    const AssetHandle asset = deckAssets[std::size_t(deck)].asset;
    // The position of the last report, or zero after a load.
    const std::uint32_t start = deckPositions[std::size_t(deck)];
    const std::int32_t position = event->position;
    // Ten samples between the last report and this one, summed in single precision.
    const float step = float(std::int64_t(position) - std::int64_t(start)) / 10.0f;
    // From 1000 to 2000 the step is 100: the loop reports 1100 to 1900 and the line after it 2000.
    // A jump back gives a negative step and falling values.
    if (session && !session->isStopping()) {
        float sample = float(start);
        for (int k = 1; k <= 9; ++k) {
            sample += step;
            const float floored = std::floor(sample);
            // A negative float must not be cast to an unsigned type, as the result is undefined;
            // such points are skipped.
            if (floored >= 0)
                session->reportPlayPosition(asset, std::uint32_t(floored));
        }
        // The last point comes from the integer itself, not from the sum. Above 16,777,216 a float
        // cannot hold every whole number, so only the points in between are rounded.
        if (position >= 0)
            session->reportPlayPosition(asset, std::uint32_t(position));
    }
    // Kept even when nothing was reported, so the next interval starts at this position.
    deckPositions[std::size_t(deck)] = std::uint32_t(position);
}

std::int32_t BeatportAPI::estimatedStreamSize(const Streaming::Track& track)
{
    // Without a known duration there is nothing to multiply, so a fixed guess is returned.
    if (track.duration == 0)
        return 100000;
    std::lock_guard<std::mutex> lock(qualityMutex);
    // Bytes per millisecond: 256 kb/s is 256,000 / 8 / 1000 = 32, and 128 kb/s is 16. A track of
    // 300,000 ms at the first quality gives 9,600,000 bytes.
    return track.duration * (selectedQuality == qualityChoices.front().value ? 32 : 16);
}

// Describes the quality option as JSON text. Its name, "quality", is the one processEvent accepts
// when the user's choice comes back.
std::string BeatportAPI::getConfigurationOptions()
{
    std::lock_guard<std::mutex> lock(qualityMutex);
    nlohmann::json choices = nlohmann::json::array();
    // If the selected value matches no choice, the label shown stays that of the first one.
    std::string selectedLabel = qualityChoices.front().label;
    bool found = false;
    for (const QualityChoice& choice : qualityChoices) {
        // The JSON library turns a braced list of pairs that each begin with a text into an
        // object, so every choice is added as one object.
        choices.push_back({{"value", choice.value}, {"label", choice.label}});
        if (!found && choice.value == selectedQuality) {
            selectedLabel = choice.label;
            found = true;
        }
    }
    nlohmann::json option = {{"label", "Streaming Quality"},
                             {"name", "quality"},
                             {"headerText", "Select streaming quality"},
                             {"selectedValue", selectedQuality},
                             {"selectedLabel", selectedLabel},
                             {"choices", choices}};
    return nlohmann::json::array({option}).dump();
}

std::string BeatportAPI::healthCheckUrl()
{
    return settings.apiBase + "/health-check/";
}

// The top level of the browse tree. The ids are the words getTracks, getPlaylists and
// getCategories compare with, so changing one here means changing it there too.
std::vector<Streaming::Category> BeatportAPI::rootCategories()
{
    const struct
    {
        const char* id;
        const char* name;
        // What opening the folder asks for: playlists lead to getPlaylists, categories to
        // getCategories and tracks to getTracks.
        std::int32_t content;
    } roots[] = {{"Top100", "Top 100 Tracks", Streaming::CategoryContentPlaylists},
                 {"Latest", "Latest Tracks", Streaming::CategoryContentPlaylists},
                 {"Curated", "Curated Playlists", Streaming::CategoryContentCategories},
                 {"MyPlaylists", "My Playlists", Streaming::CategoryContentPlaylists},
                 {"MyDownloads", "My Downloads", Streaming::CategoryContentTracks}};
    std::vector<Streaming::Category> categories;
    for (const auto& root : roots) {
        Streaming::Category category;
        // Replaces the random id the constructor gave, which the handlers would not recognise.
        category.id = root.id;
        category.name = root.name;
        category.contentType = root.content;
        categories.push_back(std::move(category));
    }
    return categories;
}

std::vector<std::pair<std::int32_t, std::string>> BeatportAPI::searchCategories()
{
    // The numbers are indexes into the word table in search().
    return {{1, "Artists"}, {5, "Labels"}};
}

// The thread starts in the body, when the client and the event it uses are already set.
BeatportBulkSearch::BeatportBulkSearch(BeatportAPI& searchClient, std::shared_ptr<StreamingSearchEvent> bulk)
    : client(searchClient), event(std::move(bulk))
{
    thread = std::thread([this] { run(); });
}

// Asks the thread to stop and waits for it. A category request already under way is not
// interrupted; the flag is read between two categories.
BeatportBulkSearch::~BeatportBulkSearch()
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        cancelled = true;
    }
    // The mutex has to be free here: the thread locks it in isCancelled, and a join under the lock
    // could wait for ever.
    thread.join();
}

bool BeatportBulkSearch::isCancelled()
{
    std::lock_guard<std::mutex> lock(mutex);
    return cancelled;
}

// Searches the categories one after another on the bulk thread, each as a child event with its own
// key and page. The children are all built first, so each starts from the same state of the
// parent's action.
void BeatportBulkSearch::run()
{
    // Set before the action is copied, so that every child carries it.
    event->action.allCategories = true;
    std::vector<std::shared_ptr<StreamingSearchEvent>> children;
    // Also the order of the requests: tracks, artists, labels, charts.
    for (const std::int32_t category : {4, 1, 5, 6}) {
        auto child = std::make_shared<StreamingSearchEvent>();
        child->setParent(event);
        child->setKey("search" + std::to_string(category));
        child->action = event->action;
        child->searchCategory = category;
        if (category == 4)
            child->setLoadingKind(StreamingLoadingTrackList);
        children.push_back(std::move(child));
    }
    for (std::size_t i = 0; i < children.size(); ++i) {
        // The first child runs without a check. Before each later one, cancelling the whole search
        // or the child just finished ends the run, and the remaining children are neither
        // announced nor searched.
        if (i > 0 && (isCancelled() || children[i - 1]->isCancelled()))
            return;
        // Announced before it is searched, because search() completes the child before it returns.
        client.announceEvent(children[i]);
        client.search(children[i]);
    }
}

} // namespace beatport
