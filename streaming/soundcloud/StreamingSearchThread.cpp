#include "streaming/soundcloud/StreamingSearchThread.h"

#include "streaming/http/HTTPRequest.h"
#include "streaming/soundcloud/SoundCloudWebApi.h"

#include <cstdio>
#include <thread>

StreamingSearchThread::StreamingSearchThread(std::string configName, std::string accessToken, QObject* parent)
    : QThread(parent), configName(std::move(configName)), accessToken(std::move(accessToken))
{
    registerStreamingMetaTypes();
}

StreamingSearchThread::~StreamingSearchThread()
{
    stop();
    wait();
}

std::shared_ptr<SoundCloud::SoundCloudWebApi> StreamingSearchThread::api()
{
    std::lock_guard<std::mutex> lock(webApiMutex);
    return webApi;
}

void StreamingSearchThread::place(RequestSlot& slot, int subKind, const Streaming::APIAction& action)
{
    std::lock_guard<std::mutex> lock(mainMutex);
    workPending = true;
    bool replaced = false;
    Streaming::APIAction older;
    {
        std::lock_guard<std::mutex> slotLock(slot.mutex);
        if (slot.pending) {
            replaced = true;
            older = slot.action;
        }
        slot.pending = true;
        slot.subKind = subKind;
        slot.action = action;
    }
    wakeUp.notify_one();
    if (replaced)
        emit actionCancelled(older);
}

bool StreamingSearchThread::take(RequestSlot& slot, Streaming::APIAction& action, int& subKind)
{
    std::lock_guard<std::mutex> lock(slot.mutex);
    if (!slot.pending)
        return false;
    slot.pending = false;
    action = slot.action;
    subKind = slot.subKind;
    slot.action = Streaming::APIAction();
    slot.subKind = 0;
    return true;
}

void StreamingSearchThread::requestTextSearch(const Streaming::APIAction& action)
{
    place(textSearchSlot, 0, action);
}

void StreamingSearchThread::requestTrackSearch(const Streaming::APIAction& action)
{
    place(trackSearchSlot, 0, action);
}

void StreamingSearchThread::requestCategoryContent(int subKind, const Streaming::APIAction& action)
{
    place(categoryContentSlot, subKind, action);
}

void StreamingSearchThread::requestCollection(int subKind, const Streaming::APIAction& action)
{
    place(collectionSlot, subKind, action);
}

void StreamingSearchThread::requestCategoryPlaylists(const Streaming::APIAction& action)
{
    place(categoryPlaylistsSlot, 0, action);
}

void StreamingSearchThread::cancelCurrentRequest()
{
    if (!busy)
        return;
    std::lock_guard<std::mutex> lock(mainMutex);
    cancelRequested = true;
    historyStop = true;
    if (const auto client = api())
        client->cancelRequest();
}

void StreamingSearchThread::stop()
{
    {
        std::lock_guard<std::mutex> lock(mainMutex);
        stopRequested = true;
    }
    cancelCurrentRequest();
    wakeUp.notify_one();
}

void StreamingSearchThread::run()
{
    if (!openSession())
        return;
    while (true) {
        {
            std::unique_lock<std::mutex> lock(mainMutex);
            wakeUp.wait(lock, [this] { return stopRequested || workPending; });
            if (stopRequested)
                break;
            busy = true;
            cancelRequested = false;
            workPending = false;
        }
        Streaming::APIAction action;
        int subKind = 0;
        if (take(textSearchSlot, action, subKind))
            runTextSearch(action);
        if (take(trackSearchSlot, action, subKind))
            searchTracks(action);
        if (take(categoryContentSlot, action, subKind))
            runCategoryContent(subKind, action);
        if (take(collectionSlot, action, subKind))
            runCollection(subKind, action);
        if (take(categoryPlaylistsSlot, action, subKind))
            runCategoryPlaylists(action);
        busy = false;
    }
    emit done();
}

bool StreamingSearchThread::failed(Streaming::RequestError& error)
{
    if (error.code == 0)
        return false;
    error.print();
    emit searchFailed();
    error = Streaming::RequestError();
    return true;
}

// Text searches answer through the signals whose receivers check that the user still looks
// at that text; a page of a typed search goes out as it is.
void StreamingSearchThread::runTextSearch(const Streaming::APIAction& action)
{
    switch (action.searchCategory) {
    case 1:
        searchArtists(action);
        break;
    case 2:
        searchAlbums(action);
        break;
    case 3:
        searchPlaylists(action);
        break;
    case 4:
        searchTracks(action);
        break;
    case 8: {
        // The four answers come back as each arrives; each thread works on its own copy.
        std::thread tracks([this, action] { searchTracks(action); });
        std::thread artists([this, action] { searchArtists(action); });
        std::thread albums([this, action] { searchAlbums(action); });
        std::thread playlists([this, action] { searchPlaylists(action); });
        tracks.join();
        artists.join();
        albums.join();
        playlists.join();
        break;
    }
    default:
        break;
    }
}

void StreamingSearchThread::searchTracks(const Streaming::APIAction& action)
{
    const auto client = api();
    if (action.searchText.isEmpty() || !client)
        return;
    Streaming::RequestError error;
    const auto page = client->searchTracks(action, error);
    failed(error);
    if (superseded())
        emit actionCancelled(action);
    else
        emit trackSearchResult(page);
}

void StreamingSearchThread::searchArtists(const Streaming::APIAction& action)
{
    const auto client = api();
    if (action.searchText.isEmpty() || !client)
        return;
    Streaming::RequestError error;
    const auto page = client->searchArtists(action, error);
    failed(error);
    if (superseded())
        emit actionCancelled(action);
    else
        emit artistSearchResult(page, 1);
}

void StreamingSearchThread::searchAlbums(const Streaming::APIAction& action)
{
    const auto client = api();
    if (action.searchText.isEmpty() || !client)
        return;
    Streaming::RequestError error;
    const auto page = client->searchAlbums(action, error);
    if (failed(error))
        return;
    if (superseded())
        emit actionCancelled(action);
    else
        emit albumSearchResult(page, 2);
}

void StreamingSearchThread::searchPlaylists(const Streaming::APIAction& action)
{
    const auto client = api();
    if (action.searchText.isEmpty() || !client)
        return;
    Streaming::RequestError error;
    const auto page = client->searchPlaylists(action, error);
    failed(error);
    if (superseded())
        emit actionCancelled(action);
    else
        emit playlistSearchResult(page, 3);
}

void StreamingSearchThread::runCategoryContent(int subKind, const Streaming::APIAction& action)
{
    const auto client = api();
    if (!client)
        return;
    Streaming::RequestError error;
    Streaming::Paging<Streaming::Track> page;
    switch (subKind) {
    case 1:
        if (action.itemId.isEmpty())
            return;
        page = client->getAlbumTracks(action, error);
        break;
    case 2:
        if (action.itemId.isEmpty())
            return;
        page = client->getArtistTracks(action, error);
        break;
    case 3:
        if (action.itemId.isEmpty())
            return;
        page = client->getPlaylistTracks(action, error);
        break;
    case 4:
        page = client->getTrendingTracks(action, error);
        break;
    default:
        return;
    }
    failed(error);
    emit trackResult(page);
}

void StreamingSearchThread::runCollection(int subKind, Streaming::APIAction action)
{
    const auto client = api();
    if (!client)
        return;
    if (action.itemId.isEmpty())
        action.itemId = QString::fromStdString(client->userId());
    Streaming::RequestError error;
    switch (subKind) {
    case 1: {
        const auto page = client->getMyPlaylists(action, error);
        failed(error);
        emit userPlaylists(page);
        break;
    }
    case 2: {
        const auto page = client->getMyAlbums(action, error);
        failed(error);
        emit userAlbums(page);
        break;
    }
    case 3: {
        const auto page = client->getMyTracks(action, error);
        failed(error);
        emit trackResult(page);
        break;
    }
    case 4: {
        const auto page = client->getLikedPlaylists(action, error);
        failed(error);
        emit likedPlaylists(page);
        break;
    }
    case 5: {
        const auto page = client->getLikedAlbums(action, error);
        failed(error);
        emit likedAlbums(page);
        break;
    }
    case 6: {
        const auto page = client->getLikedTracks(action, error);
        failed(error);
        emit trackResult(page);
        break;
    }
    case 7:
        runHistory(action);
        break;
    case 8: {
        const auto page = client->getFollowings(action, error);
        failed(error);
        emit followingUsers(page);
        break;
    }
    case 9: {
        const auto page = client->getStreamTracks(action, error);
        failed(error);
        emit trackResult(page);
        break;
    }
    case 10: {
        const auto page = client->getStreamPlaylists(action, error);
        failed(error);
        emit streamPlaylists(page);
        break;
    }
    default:
        break;
    }
}

void StreamingSearchThread::runHistory(Streaming::APIAction action)
{
    const auto client = api();
    cancelRequested = false;
    historyStop = false;
    action.limit = 20;
    Streaming::RequestError error;
    if (action.offset == 0) {
        const auto entries = client->getHistory(action, error);
        if (failed(error)) {
            cancelRequested = false;
            return;
        }
        historyUrns.clear();
        for (const auto& entry : entries)
            historyUrns.push_back(entry.urn);
    }
    Streaming::Paging<Streaming::Track> page;
    page.action = action;
    const std::size_t end =
        std::min<std::size_t>(historyUrns.size(), std::size_t(action.offset) + action.limit);
    for (std::size_t at = action.offset; at < end; ++at) {
        if (cancelRequested || historyStop)
            break;
        Streaming::Track track = client->getTrack(historyUrns[at], error);
        if (failed(error) || track.id.empty())
            continue;
        page.items.push_back(std::move(track));
    }
    page.action.total = end < historyUrns.size() ? -1 : 0;
    emit trackResult(page);
    cancelRequested = false;
}

void StreamingSearchThread::runCategoryPlaylists(const Streaming::APIAction& action)
{
    const auto client = api();
    if (!client)
        return;
    Streaming::RequestError error;
    auto page = client->getCategoryPlaylists(action, error);
    if (failed(error))
        page.items.clear();
    emit categoryIdPlaylists(action.itemId, page);
}

SoundCloudSearchThread::SoundCloudSearchThread(std::string accessToken, std::string anonymousId,
                                               QObject* parent)
    : StreamingSearchThread(std::string(), std::move(accessToken), parent),
      anonymousId(std::move(anonymousId))
{
}

SoundCloudSearchThread::~SoundCloudSearchThread()
{
    stop();
    wait();
}

bool SoundCloudSearchThread::openSession()
{
    const auto session = std::make_shared<SoundCloud::SoundCloudWebApi>(accessToken, anonymousId);
    Streaming::RequestError error;
    const SoundCloud::Me me = session->fetchMe(error);
    if (error.code == 0) {
        emit userIsGoSubscribed(me.highTier);
        if (me.highTier) {
            std::lock_guard<std::mutex> lock(webApiMutex);
            webApi = session;
        }
    }
    return api() != nullptr;
}
