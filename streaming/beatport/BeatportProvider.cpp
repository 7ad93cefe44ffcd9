#include "streaming/beatport/BeatportProvider.h"

#include "core/util/ConfigAccessors.h"
#include "streaming/api/JsonReaders.h"
#include "streaming/http/ResponseCache.h"

#include <QCoreApplication>
#include <QFile>
#include <QVariant>

#include <nlohmann/json.hpp>

BeatportProvider::BeatportProvider(QObject* parent, StateMap* stateMap)
    : StreamingProviderNext(QStringLiteral("Beatport LINK"), parent, stateMap)
{
    m_buttonBackgroundColor = QColor(0, 0, 0, 255);
}

BeatportProvider::~BeatportProvider()
{
    stopWorkers();
}

void BeatportProvider::setSessionFactory(beatport::SessionFactory factory, beatport::BeatportSettings values)
{
    sessionFactory = std::move(factory);
    settings = std::move(values);
}

void BeatportProvider::createServiceClient(std::function<void(const StreamingEventPtr&)> callback)
{
    const QCoreApplication* application = QCoreApplication::instance();
    const QString repository =
        application ? application->property("RepositoryVersion").toString() : QString();
    const QString version = application ? application->property("Version").toString() : QString();
    const QString model = m_stateMap ? configName(m_stateMap) : QString();
    const QString clientName = QStringLiteral("MarlowDJ %1 %2.%3").arg(model, version, repository);
    const std::string folder = cacheFolder() + "/data";
    auto client = std::make_shared<beatport::BeatportAPI>(std::move(callback), folder,
                                                          clientName.toStdString(), settings, sessionFactory);
    // Answers cached for the previous client's session are not this one's.
    Streaming::resetCacheForNextUse();
    replaceServiceClient(std::move(client));
}

void BeatportProvider::loginToService(const QString& label, const QString& auth)
{
    loggingOut = false;
    setAccountLabel(label);
    setAuthorisation(auth);
    const nlohmann::json object = Streaming::parseAnswer(auth.toStdString(), false);
    if (!object.is_object()) {
        if (!silentLogin)
            emit loginFailed(name(), QStringLiteral("Bad credentials provided"), true);
        return;
    }
    auto event = std::make_shared<StreamingLoginEvent>();
    auto copy = [&object](const char* key, std::string& field) {
        const auto found = object.find(key);
        if (found == object.end())
            return;
        field = found->is_string() ? found->get<std::string>() : found->dump();
    };
    copy("username", event->username);
    copy("password", event->password);
    copy("accessToken", event->accessToken);
    copy("refreshToken", event->refreshToken);
    postEvent(event);
}

void BeatportProvider::logoutFromService()
{
    loggingOut = true;
    postEvent(std::make_shared<StreamingLogoutEvent>());
}

void BeatportProvider::cancelPairing()
{
    stopPairing();
    postEvent(std::make_shared<StreamingCancelPairingEvent>());
}

void BeatportProvider::setConfigurationOption(const QString& optionName, const QString& value)
{
    optionValues[optionName.toStdString()] = value.toStdString();
    postEvent(std::make_shared<StreamingSetConfigOptionEvent>(optionName.toStdString(), value.toStdString()));
}

std::string BeatportProvider::optionValue(const std::string& optionName) const
{
    const auto found = optionValues.find(optionName);
    return found == optionValues.end() ? std::string() : found->second;
}

void BeatportProvider::reportTrackLoaded(std::int32_t deck, const QString& first, const QString& second)
{
    postEvent(std::make_shared<StreamingDeckLoadedStatusEvent>(first.toStdString(), second.toStdString(),
                                                               deck, true));
}

void BeatportProvider::reportDeckUnloaded(std::int32_t deck)
{
    postEvent(std::make_shared<StreamingDeckLoadedStatusEvent>(std::string(), std::string(), deck, false));
}

void BeatportProvider::reportTrackPosition(std::int32_t deck, std::int32_t positionMs, float value)
{
    postEvent(std::make_shared<StreamingTrackPositionEvent>(deck, value, positionMs));
}

void BeatportProvider::requestTrack(const Streaming::Track& track, std::int32_t extra, std::int32_t deck,
                                    bool play)
{
    auto event = std::make_shared<StreamingGetTrackEvent>(deck);
    event->track = track;
    event->extra = extra;
    event->play = play;
    postEvent(event);
}

void BeatportProvider::requestTrack(const Streaming::Track& track, std::int32_t extra)
{
    requestTrack(track, extra, StreamingGetTrackEvent::InformationOnly, false);
}

void BeatportProvider::requestTrackById(const QString& identifier, std::int32_t deck, bool play)
{
    auto event = std::make_shared<StreamingGetTrackEvent>();
    event->identifier = identifier.toStdString();
    event->deck = deck;
    event->play = play;
    postEvent(event);
}

void BeatportProvider::requestTrackList(const Streaming::APIAction& action)
{
    auto event = std::make_shared<StreamingGetTracksEvent>();
    event->page.action = action;
    cancelOtherTrackLists(event);
    postEvent(event);
}

void BeatportProvider::performAction(const Streaming::APIAction& action)
{
    if (action.kind == 1) {
        switch (action.containerKind) {
        case 0:
            emit actionCancelled(action);
            break;
        case 1: {
            auto event = std::make_shared<StreamingGetCategoriesEvent>();
            event->action = action;
            postEvent(event);
            break;
        }
        case 2: {
            auto event = std::make_shared<StreamingGetPlaylistsEvent>();
            event->page.action = action;
            postEvent(event);
            break;
        }
        case 3: {
            auto event = std::make_shared<StreamingGetAlbumsEvent>();
            event->page.action = action;
            postEvent(event);
            break;
        }
        case 4: {
            auto event = std::make_shared<StreamingGetArtistsEvent>();
            event->page.action = action;
            postEvent(event);
            break;
        }
        case 5:
        case 6:
        case 7:
        case 8:
            requestTrackList(action);
            break;
        default:
            break;
        }
        return;
    }
    if (action.kind == 3) {
        emit clearAllSearchResults();
        emit actionHandled(action);
        return;
    }
    if (action.kind != 2)
        return;

    Streaming::APIAction previous;
    {
        std::lock_guard<std::mutex> lock(searchMutex);
        previous = currentAction;
    }
    if (previous.kind != 0) {
        emit actionCancelled(previous);
        cancelSupersededSearches();
    }
    if (!action.itemId.isEmpty()) {
        requestTrackList(action);
        return;
    }
    bool textChanged;
    Streaming::APIAction current = action;
    current.limit = 20;
    {
        std::lock_guard<std::mutex> lock(searchMutex);
        textChanged = action.searchText != currentAction.searchText;
        currentAction = current;
        if (!action.searchText.isEmpty())
            searchPending = true;
    }
    if (textChanged)
        emit clearAllSearchResults();
    if (action.searchText.isEmpty()) {
        emit clearAllSearchResults();
        emit actionHandled(action);
        return;
    }
    auto event = std::make_shared<StreamingSearchEvent>();
    event->setKey("search" + std::to_string(action.searchCategory));
    event->action = current;
    event->searchCategory = action.searchCategory;
    postEvent(event);
}

std::int32_t BeatportProvider::estimatedStreamSize(const Streaming::Track& track)
{
    const auto client = serviceClient();
    return client ? client->estimatedStreamSize(track) : 0;
}

std::string BeatportProvider::healthCheckUrl()
{
    const auto client = serviceClient();
    return client ? client->healthCheckUrl() : std::string();
}

bool BeatportProvider::hideLoginDialogOnFailure()
{
    const auto client = serviceClient();
    return client && client->hideLoginDialogOnFailure();
}

std::vector<std::pair<std::int32_t, std::string>> BeatportProvider::searchCategories()
{
    const auto client = serviceClient();
    return client ? client->searchCategories() : std::vector<std::pair<std::int32_t, std::string>>();
}

bool BeatportProvider::onDownloadStatus(const std::shared_ptr<HTTPDownloadJob>& job, HTTPStatus status,
                                        std::uint64_t totalBytes, std::uint64_t currentBytes)
{
    if (status == HTTPCompleted) {
        QFile file(QString::fromStdString(job->path));
        if (file.open(QIODevice::ReadOnly | QIODevice::Text) && file.read(5) == "<?xml") {
            file.close();
            file.remove();
            emit showTrackNotAvailable(job->track, job->deck,
                                       QStringLiteral("This track is missing from the server"), true);
            return false;
        }
    }
    return StreamingProviderNext::onDownloadStatus(job, status, totalBytes, currentBytes);
}
