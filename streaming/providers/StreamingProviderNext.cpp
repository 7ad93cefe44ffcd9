#include "streaming/providers/StreamingProviderNext.h"

#include "core/util/LoggingCategories.h"
#include "streaming/api/JsonReaders.h"
#include "streaming/providers/StreamingPairingController.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <random>
#include <thread>

namespace {

// The container an event loads, for the loading indicators; empty for every other kind.
std::string containerOf(const StreamingEvent& event)
{
    return event.loadingKind() == StreamingLoadingCategory ? event.containerId() : std::string();
}

float secondsSince(std::chrono::steady_clock::time_point now, std::chrono::steady_clock::time_point then)
{
    return std::chrono::duration<float>(now - then).count();
}

} // namespace

StreamingProviderNext::StreamingProviderNext(const QString& providerName, QObject* parent, StateMap* stateMap)
    : StreamingProvider(providerName, parent, stateMap)
{
    simBadNetwork = [this] { return simBadNetworkSwitch(); };
    clock.wallSeconds = [] {
        return std::chrono::duration_cast<std::chrono::seconds>(
                   std::chrono::system_clock::now().time_since_epoch())
            .count();
    };
    clock.sleepSecond = [](const std::atomic<bool>& stop) {
        // Short steps, so that a stopping poller is joined at once.
        for (int step = 0; step < 20 && !stop; ++step)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    };
    badNetworkRoll = [] {
        std::random_device device("default");
        std::mt19937 engine(device());
        return std::uniform_int_distribution<int>(1, 6)(engine);
    };
}

StreamingProviderNext::~StreamingProviderNext()
{
    stopWorkers();
}

void StreamingProviderNext::stopWorkers()
{
    if (workersStopped)
        return;
    workersStopped = true;
    {
        std::lock_guard<std::mutex> inFlightLock(inFlightMutex);
        std::lock_guard<std::mutex> queueLock(queueMutex);
        stopping = true;
    }
    queueCondition.notify_all();
    watchdogCondition.notify_all();
    stopPairing();
    if (workerThread.joinable())
        workerThread.join();
    if (watchdogThread.joinable())
        watchdogThread.join();
    while (activeHandlers > 0)
        std::this_thread::yield();
    replaceServiceClient(nullptr);
    std::lock_guard<std::mutex> retryLock(retryMutex);
    retrySchedule.clear();
    std::lock_guard<std::mutex> inFlightLock(inFlightMutex);
    inFlight.clear();
    std::lock_guard<std::mutex> queueLock(queueMutex);
    queue.clear();
}

void StreamingProviderNext::setClock(Clock value)
{
    clock = std::move(value);
}

void StreamingProviderNext::setSimBadNetworkReader(std::function<bool()> reader)
{
    simBadNetwork = std::move(reader);
}

void StreamingProviderNext::setBadNetworkRoll(std::function<int()> roll)
{
    badNetworkRoll = std::move(roll);
}

QString StreamingProviderNext::authorisation() const
{
    std::lock_guard<std::mutex> lock(authMutex);
    return authString;
}

void StreamingProviderNext::setAuthorisation(const QString& text)
{
    std::lock_guard<std::mutex> lock(authMutex);
    authString = text;
}

std::shared_ptr<IStreamingProvider> StreamingProviderNext::serviceClient() const
{
    std::lock_guard<std::mutex> lock(serviceMutex);
    return m_serviceClient;
}

void StreamingProviderNext::replaceServiceClient(std::shared_ptr<IStreamingProvider> client)
{
    {
        std::lock_guard<std::mutex> lock(serviceMutex);
        m_serviceClient.swap(client);
    }
    client.reset();
}

QString StreamingProviderNext::getConfigurationOptions()
{
    const auto client = serviceClient();
    return client ? QString::fromStdString(client->getConfigurationOptions()) : QString();
}

std::vector<Streaming::Category> StreamingProviderNext::getRootCategories()
{
    const auto client = serviceClient();
    return client ? client->rootCategories() : std::vector<Streaming::Category>();
}

void StreamingProviderNext::start()
{
    createServiceClient([this](const StreamingEventPtr& event) { handleEvent(event); });
    workerThread = std::thread([this] { workerLoop(); });
    watchdogThread = std::thread([this] { watchdogLoop(); });
}

void StreamingProviderNext::postEvent(const StreamingEventPtr& event)
{
    StreamingEventPtr notice;
    {
        std::lock_guard<std::mutex> lock(queueMutex);
        const std::string key = event->key();
        if (!key.empty()) {
            for (auto it = queue.begin(); it != queue.end(); ++it) {
                if ((*it)->key() == key) {
                    notice = std::make_shared<StreamingEventCancelledEvent>(*it);
                    queue.erase(it);
                    break;
                }
            }
        }
        queue.push_back(event);
    }
    queueCondition.notify_one();
    // Handled after the unlock: the notice's handler takes the queue lock again.
    if (notice)
        handleEvent(notice);
}

void StreamingProviderNext::workerLoop()
{
    while (!stopping) {
        StreamingEventPtr event;
        {
            std::unique_lock<std::mutex> lock(queueMutex);
            queueCondition.wait(lock, [this] { return stopping || !queue.empty(); });
            if (queue.empty())
                continue;
            event = std::move(queue.front());
            queue.pop_front();
        }
        if (event->type == StreamingEventEventRetry) {
            handleEvent(static_cast<StreamingEventRetryEvent&>(*event).event);
            continue;
        }
        {
            std::lock_guard<std::mutex> lock(inFlightMutex);
            const auto now = clock.now();
            if (std::find(inFlight.begin(), inFlight.end(), event) != inFlight.end()) {
                event->setLastDispatchTime(now);
            } else {
                event->setFirstDispatchTime(now);
                event->setLastDispatchTime(now);
                inFlight.push_back(event);
                watchdogCondition.notify_one();
            }
        }
        // After the unlock: the status update takes the in-flight lock itself.
        updateLoadingStatus();
        try {
            if (simBadNetwork && simBadNetwork()) {
                const int roll = badNetworkRoll();
                if (roll == 5)
                    continue;
                if (roll == 6) {
                    event->setError(1, "SimBadNetwork Instant Failure", false);
                    handleEvent(event);
                    continue;
                }
            }
            if (const auto client = serviceClient())
                client->processEvent(event);
        } catch (...) {
            event->setError(0, "An internal error occurred", true);
            handleEvent(event);
        }
    }
}

void StreamingProviderNext::watchdogLoop()
{
    while (true) {
        std::vector<QString> emptied;
        {
            std::unique_lock<std::mutex> lock(inFlightMutex);
            // The stop is set under this lock: seen here, or its wake-up finds us waiting.
            if (stopping)
                return;
            watchdogCondition.wait_for(lock, clock.watchdogPeriod);
            if (stopping)
                return;
            const auto now = clock.now();
            for (auto it = inFlight.begin(); it != inFlight.end();) {
                const StreamingEventPtr& event = *it;
                if (event->isCompleted()) {
                    const std::string container = containerOf(*event);
                    if (!container.empty())
                        emptied.push_back(QString::fromStdString(container));
                    it = inFlight.erase(it);
                    continue;
                }
                if (secondsSince(now, event->lastDispatchTime()) >= 10.0f) {
                    event->setLastDispatchTime(now);
                    event->setError(10, "Operation timed out", true);
                    postEvent(std::make_shared<StreamingEventRetryEvent>(event));
                }
                ++it;
            }
        }
        for (const QString& container : emptied)
            emit categoryLoadingStatus(name(), container, 0);
        {
            std::lock_guard<std::mutex> lock(retryMutex);
            const auto now = clock.now();
            for (auto it = retrySchedule.begin(); it != retrySchedule.end();) {
                if (now >= it->first) {
                    postEvent(it->second);
                    it = retrySchedule.erase(it);
                } else {
                    ++it;
                }
            }
        }
        updateLoadingStatus();
    }
}

void StreamingProviderNext::updateLoadingStatus()
{
    int trackListState = 0;
    int searchState = 0;
    std::vector<std::pair<QString, int>> categories;
    {
        std::lock_guard<std::mutex> inFlightLock(inFlightMutex);
        const auto now = clock.now();
        for (const StreamingEventPtr& event : inFlight) {
            if (event->isCompleted())
                continue;
            const float age = secondsSince(now, event->firstDispatchTime());
            const std::int32_t kind = event->loadingKind();
            if (kind == StreamingLoadingCategory) {
                const std::string container = event->containerId();
                if (!container.empty())
                    categories.emplace_back(QString::fromStdString(container), age < 5.0f ? 1 : 2);
            } else if (kind == StreamingLoadingTrackList) {
                if (age < 5.0f) {
                    if (trackListState == 0)
                        trackListState = 1;
                } else {
                    trackListState = 2;
                }
            } else if (kind == StreamingLoadingSearch) {
                searchState = 2;
            }
        }
        std::lock_guard<std::mutex> queueLock(queueMutex);
        for (const StreamingEventPtr& event : queue) {
            const std::int32_t kind = event->loadingKind();
            if (kind == StreamingLoadingCategory) {
                const std::string container = event->containerId();
                if (!container.empty())
                    categories.emplace_back(QString::fromStdString(container), 2);
            } else if (kind == StreamingLoadingTrackList) {
                trackListState = 2;
            } else if (kind == StreamingLoadingSearch) {
                searchState = 2;
            }
        }
    }
    // Emitted after the unlock, so that a directly connected receiver may post at once.
    for (const auto& [container, state] : categories)
        emit categoryLoadingStatus(name(), container, state);
    emit trackListLoadingStatus(name(), trackListState);
    emit searchLoadingStatus(name(), searchState);
}

void StreamingProviderNext::handleEvent(const StreamingEventPtr& event)
{
    // The client's own threads may call in while the provider is torn down: a handler that
    // started before `stopping` is waited for, one that starts after reports nothing.
    struct Active
    {
        std::atomic<int>& count;
        explicit Active(std::atomic<int>& counter) : count(counter) { ++count; }
        ~Active() { --count; }
    } active(activeHandlers);
    if (stopping)
        return;
    if (event->isCompleted() && !event->dispatchWhenCompleted) {
        qCDebug(lcStreamingEvents).noquote()
            << QStringLiteral("Handler received event of type %1 already marked as completed!")
                   .arg(event->type);
        return;
    }
    if (event->isFailed()) {
        const bool pairing =
            event->type == StreamingEventGetPairingCode || event->type == StreamingEventCheckPairingCode;
        if (!pairing && event->spendRetry() > 0) {
            event->clearFailure();
            const auto now = clock.now();
            const auto wait =
                std::chrono::milliseconds(5000) -
                std::chrono::duration_cast<std::chrono::milliseconds>(now - event->firstDispatchTime());
            if (wait > std::chrono::milliseconds(0)) {
                std::lock_guard<std::mutex> lock(retryMutex);
                retrySchedule.emplace_back(now + wait, event);
            } else {
                postEvent(event);
            }
            return;
        }
        event->markCompleted();
        updateLoadingStatus();
        if (handleFailedEvent(event))
            return;
    } else {
        event->markCompleted();
        updateLoadingStatus();
    }

    switch (event->type) {
    case StreamingEventLogin: {
        const auto& login = static_cast<const StreamingLoginEvent&>(*event);
        if (login.loginStatus != 2)
            break;
        QString text;
        {
            std::lock_guard<std::mutex> lock(authMutex);
            nlohmann::json object = Streaming::parseAnswer(authString.toStdString(), false);
            if (!object.is_object())
                object = nlohmann::json::object();
            object["provider"] = name().toStdString();
            // What is kept of the account is the login's refresh token, never the password.
            object.erase("password");
            if (!login.refreshToken.empty())
                object["refreshToken"] = login.refreshToken;
            authString = QString::fromStdString(object.dump());
            text = authString;
        }
        if (!silentLogin)
            emit loginSucceeded(name(), accountLabel(), text);
        break;
    }
    case StreamingEventLogout: {
        const auto& logout = static_cast<const StreamingLogoutEvent&>(*event);
        if (logout.status != 1)
            break;
        if (loggingOut) {
            {
                std::lock_guard<std::mutex> lock(authMutex);
                authString.clear();
            }
            emit loggedOut(accountLabel());
        } else {
            // The service ended the login without the user asking: log in again.
            loginToService(accountLabel(), authorisation());
        }
        break;
    }
    case StreamingEventGetPairingCode:
        pairingCodeAnswered(static_cast<const StreamingGetPairingCodeEvent&>(*event));
        break;
    case StreamingEventCheckPairingCode:
        pairingChecked(static_cast<const StreamingCheckPairingCodeEvent&>(*event));
        break;
    case StreamingEventSetConfigOption:
        emit configurationOptionsUpdated();
        break;
    case StreamingEventGetTracks:
        emit gotTracks(static_cast<const StreamingGetTracksEvent&>(*event).page);
        break;
    case StreamingEventGetPlaylists: {
        const auto& page = static_cast<const StreamingGetPlaylistsEvent&>(*event).page;
        emit gotPlaylistContainerContent(page.action.searchText, page);
        break;
    }
    case StreamingEventGetAlbums: {
        const auto& page = static_cast<const StreamingGetAlbumsEvent&>(*event).page;
        emit gotAlbumContainerContent(page.action.searchText, page);
        break;
    }
    case StreamingEventGetArtists: {
        const auto& page = static_cast<const StreamingGetArtistsEvent&>(*event).page;
        emit gotArtistContainerContent(page.action.searchText, page);
        break;
    }
    case StreamingEventGetCategories: {
        const auto& categories = static_cast<const StreamingGetCategoriesEvent&>(*event);
        emit gotCategories(categories.action, categories.categories);
        break;
    }
    case StreamingEventGetTrack:
        trackResult(std::static_pointer_cast<StreamingGetTrackEvent>(event));
        break;
    case StreamingEventSearch:
        searchResult(std::static_pointer_cast<StreamingSearchEvent>(event));
        break;
    case StreamingEventEventCancelled: {
        const StreamingEventPtr& cancelled = static_cast<const StreamingEventCancelledEvent&>(*event).event;
        if (const Streaming::APIAction* action = cancelled->cancellableAction())
            emit actionCancelled(*action);
        break;
    }
    case StreamingEventEventDispatch: {
        const StreamingEventPtr& dispatched = static_cast<const StreamingEventDispatchEvent&>(*event).event;
        std::lock_guard<std::mutex> lock(inFlightMutex);
        const auto now = clock.now();
        dispatched->setFirstDispatchTime(now);
        dispatched->setLastDispatchTime(now);
        inFlight.push_back(dispatched);
        watchdogCondition.notify_one();
        break;
    }
    default:
        break;
    }
}

void StreamingProviderNext::startEventDownload(const std::string& location, std::int32_t deck,
                                               std::int32_t extra, const Streaming::Track& track, bool play,
                                               const std::string& streamFormat)
{
    downloadTrackFile(location, deck, extra, track, play, streamFormat);
}

void StreamingProviderNext::trackResult(const std::shared_ptr<StreamingGetTrackEvent>& event)
{
    if (!event->identifier.empty())
        emit gotTrack(event->track, event->deck);
    if (event->deck == StreamingGetTrackEvent::InformationOnly || event->downloadLocation.empty())
        return;
    {
        std::lock_guard<std::mutex> lock(inFlightMutex);
        for (const StreamingEventPtr& other : inFlight) {
            // A finished request that the watchdog has not swept yet wins nothing.
            if (other == event || other->type != StreamingEventGetTrack || other->isCompleted())
                continue;
            if (static_cast<const StreamingGetTrackEvent&>(*other).deck == event->deck)
                return;
        }
    }
    startEventDownload(event->downloadLocation, event->deck, event->extra, event->track, event->play,
                       event->streamFormat);
}

void StreamingProviderNext::searchResult(const std::shared_ptr<StreamingSearchEvent>& event)
{
    Streaming::APIAction action = event->action;
    {
        std::unique_lock<std::mutex> lock(searchMutex);
        if (action.searchText != currentAction.searchText) {
            lock.unlock();
            emit actionCancelled(action);
            return;
        }
        searchPending = false;
    }
    auto withAction = [&action](auto page) {
        page.action = action;
        return page;
    };
    switch (event->searchCategory) {
    case 1:
        emit artistSearchResult(withAction(event->artists), 1);
        break;
    case 2:
        emit albumSearchResult(withAction(event->albums), 2);
        break;
    case 3:
    case 5:
    case 6:
    case 7:
        emit playlistSearchResult(withAction(event->playlists), event->searchCategory);
        break;
    case 4:
        emit trackSearchResult(withAction(event->tracks));
        break;
    case 8:
        action.allCategories = true;
        emit albumSearchResult(withAction(event->albums), 2);
        emit artistSearchResult(withAction(event->artists), 1);
        emit trackSearchResult(withAction(event->tracks));
        emit playlistSearchResult(withAction(event->playlists), 3);
        break;
    default:
        break;
    }
}

bool StreamingProviderNext::handleFailedEvent(const StreamingEventPtr& event)
{
    switch (event->type) {
    case StreamingEventLogin: {
        if (!event->claimReport())
            return true;
        if (silentLogin) {
            logoutFromService();
            return true;
        }
        emit loginFailed(name(), QString::fromStdString(event->errorMessage()), event->errorCode() == 7);
        const auto client = serviceClient();
        if (client && client->hideLoginDialogOnFailure())
            emit hideLoginDialog();
        if (static_cast<const StreamingLoginEvent&>(*event).reAuthenticate)
            emit reAuthenticate(name());
        return true;
    }
    case StreamingEventGetPairingCode:
    case StreamingEventCheckPairingCode:
        pairingFailed(event);
        return true;
    case StreamingEventGetTrack: {
        if (!event->claimReport())
            return true;
        const auto& request = static_cast<const StreamingGetTrackEvent&>(*event);
        if (event->errorCode() == 2)
            emit showAccountInUse(QString::fromStdString(event->errorMessage()), false);
        else if (request.identifier.empty())
            emit showTrackNotAvailable(request.track, request.deck,
                                       QString::fromStdString(event->errorMessage()), request.tryNext);
        return true;
    }
    default:
        if (event->claimReport())
            emit genericError(QString::fromStdString(event->errorMessage()), name());
        return false;
    }
}

void StreamingProviderNext::cancelOtherTrackLists(const StreamingEventPtr& current)
{
    const Streaming::APIAction* currentAction = current->cancellableAction();
    const QString itemId = currentAction ? currentAction->itemId : QString();
    std::vector<Streaming::APIAction> cancelled;
    {
        std::lock_guard<std::mutex> inFlightLock(inFlightMutex);
        std::lock_guard<std::mutex> queueLock(queueMutex);
        auto isOther = [&](const StreamingEventPtr& event) {
            return event != current && event->type == StreamingEventGetTracks &&
                   event->cancellableAction()->itemId != itemId;
        };
        for (const StreamingEventPtr& event : inFlight) {
            if (isOther(event) && !event->isCompleted()) {
                cancelled.push_back(*event->cancellableAction());
                event->cancel();
            }
        }
        for (auto it = queue.begin(); it != queue.end();) {
            if (isOther(*it)) {
                cancelled.push_back(*(*it)->cancellableAction());
                (*it)->cancel();
                it = queue.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (const Streaming::APIAction& action : cancelled)
        emit actionCancelled(action);
}

void StreamingProviderNext::cancelSupersededSearches()
{
    std::lock_guard<std::mutex> inFlightLock(inFlightMutex);
    std::lock_guard<std::mutex> queueLock(queueMutex);
    for (const StreamingEventPtr& event : inFlight)
        if (event->type == StreamingEventSearch)
            event->cancel();
    for (auto it = queue.begin(); it != queue.end();) {
        if ((*it)->type == StreamingEventSearch) {
            (*it)->cancel();
            it = queue.erase(it);
        } else {
            ++it;
        }
    }
}
