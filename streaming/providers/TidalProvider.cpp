#include "streaming/providers/TidalProvider.h"

#include "streaming/providers/StreamingAccountsFile.h"
#include "streaming/providers/TidalContainerNode.h"
#include "streaming/tidal/Tidal.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

TidalProvider::TidalProvider(QObject* parent, StateMap* stateMap)
    : StreamingProvider(QStringLiteral("TIDAL"), parent, stateMap)
{
    m_buttonBackgroundColor = QColor(0, 0, 0, 255);
    m_root = std::make_unique<TidalContainerNode>(RootId, RootId, std::string(), std::string());
    m_nodes[RootId] = m_root.get();
    const struct
    {
        const char* name;
        std::int32_t type;
        std::int32_t subtype;
    } fixed[] = {{"My Playlists", 2, 0}, {"My Collection", 2, 1}, {"Featured", 1, 6},
                 {"Genres", 1, 18},      {"Moods", 1, 12},        {"TIDAL Rising", 1, 24}};
    for (const auto& folder : fixed) {
        auto node = std::make_unique<TidalContainerNode>(RootId, folder.name, folder.type, folder.subtype,
                                                         std::string());
        TidalContainerNode* added = node.get();
        m_root->children[added->id] = std::move(node);
        m_nodes[added->id] = added;
        m_rootList.push_back(added);
    }
}

std::vector<Streaming::Category> TidalProvider::rootCategories() const
{
    std::lock_guard<std::mutex> lock(m_treeMutex);
    std::vector<Streaming::Category> categories;
    for (const TidalContainerNode* node : m_rootList) {
        Streaming::Category category;
        category.id = node->id;
        category.name = node->name;
        category.contentType = node->contentType;
        categories.push_back(category);
    }
    return categories;
}

std::vector<std::pair<std::int32_t, std::string>> TidalProvider::searchCategories() const
{
    return {{1, "Artist"}, {2, "Album"}, {3, "Playlist"}};
}

void TidalProvider::performAction(const Streaming::APIAction& action)
{
    const auto postWith = [&](auto* command) {
        command->action = action;
        post(command);
    };
    if (action.kind == 2 && !action.itemId.isEmpty()) {
        switch (action.containerKind) {
        case 2:
            postWith(new TidalGetAlbumTracksCommand);
            break;
        case 3:
            postWith(new TidalGetPlaylistTracksCommand);
            break;
        case 1:
            postWith(new TidalGetArtistTracksCommand);
            break;
        default:
            break;
        }
        return;
    }
    if (action.kind == 2) {
        {
            std::lock_guard<std::mutex> lock(searchMutex);
            currentAction = action;
        }
        if (action.searchText.isEmpty()) {
            emit actionHandled(action);
            emit clearAllSearchResults();
        } else {
            postWith(new TidalSearchCommand);
        }
        return;
    }
    if (action.kind == 3) {
        Streaming::APIAction current;
        {
            std::lock_guard<std::mutex> lock(searchMutex);
            current = currentAction;
        }
        if (current.kind != 0)
            emit actionHandled(current);
        emit clearAllSearchResults();
        emit actionHandled(action);
        return;
    }
    if (action.kind != 1)
        return;
    // Posting can answer at once (a queued request it replaces is told so): not under the lock.
    TidalGetContainerContentCommand* content = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_treeMutex);
        const auto found = m_nodes.find(action.itemId.toStdString());
        if (found != m_nodes.end()) {
            // Opening a folder again replaces what its last answer put under it.
            TidalContainerNode* node = found->second;
            std::vector<const TidalContainerNode*> below;
            for (const auto& child : node->children)
                below.push_back(child.second.get());
            for (std::size_t i = 0; i < below.size(); ++i)
                for (const auto& child : below[i]->children)
                    below.push_back(child.second.get());
            for (const TidalContainerNode* gone : below)
                m_nodes.erase(gone->id);
            node->clear();
            content = new TidalGetContainerContentCommand;
            content->container = node;
            content->containerType = node->containerType;
            content->path = node->path;
        }
    }
    if (content)
        postWith(content);
    switch (action.containerKind) {
    case 6:
        postWith(new TidalGetPlaylistTracksCommand);
        break;
    case 7:
        postWith(new TidalGetAlbumTracksCommand);
        break;
    case 8:
        postWith(new TidalGetArtistTracksCommand);
        break;
    default:
        break;
    }
}

void TidalProvider::addCategoryNodes(const Streaming::APIAction& action,
                                     std::vector<Streaming::Category>& categories)
{
    std::lock_guard<std::mutex> lock(m_treeMutex);
    const auto parent = m_nodes.find(action.itemId.toStdString());
    for (Streaming::Category& category : categories) {
        auto node =
            std::make_unique<TidalContainerNode>(action.itemId.toStdString(), category.name,
                                                 category.contentType, category.containerType, category.id);
        category.id = node->id;
        // The answer of a folder that went away meanwhile keeps its records but files no nodes.
        if (parent == m_nodes.end())
            continue;
        m_nodes[node->id] = node.get();
        parent->second->children[node->id] = std::move(node);
    }
}

TidalProvider::~TidalProvider()
{
    if (m_worker)
        m_worker->shutdown();
    m_worker.reset();
}

void TidalProvider::post(TidalCommand* command)
{
    if (!m_worker) {
        delete command;
        return;
    }
    m_worker->enqueueCommand(command);
}

void TidalProvider::startService()
{
    if (m_worker)
        m_worker->shutdown();
    m_worker.reset();
    m_worker = std::make_unique<tidal::Tidal>([this](TidalResponse* response) { handleResponse(response); });
}

std::string TidalProvider::quality() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_quality;
}

void TidalProvider::loginToService(const QString& accountLabel, const QString& authString)
{
    setAccountLabel(accountLabel);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_authString = authString;
    }
    const QJsonObject auth = QJsonDocument::fromJson(authString.toUtf8()).object();
    if (!auth.contains(QLatin1String("provider")) ||
        auth.value(QLatin1String("provider")).toString() != name()) {
        emit loginFailed(name(), QStringLiteral("Unknown provider"), true);
        return;
    }
    if (auth.contains(QLatin1String("username")) && auth.contains(QLatin1String("password"))) {
        auto* command = new TidalLoginCommand;
        command->username = auth.value(QLatin1String("username")).toString().toStdString();
        command->password = auth.value(QLatin1String("password")).toString().toStdString();
        post(command);
    } else if (auth.contains(QLatin1String("accessToken")) && auth.contains(QLatin1String("refreshToken"))) {
        auto* command = new TidalLoginTokenCommand;
        command->accessToken = auth.value(QLatin1String("accessToken")).toString().toStdString();
        command->refreshToken = auth.value(QLatin1String("refreshToken")).toString().toStdString();
        post(command);
    } else {
        emit loginFailed(name(), QStringLiteral("Missing username or password"), true);
    }
}

std::vector<StreamingProvider::Collections> TidalProvider::getActiveCollections()
{
    return {Collections::Playlists, Collections::Search};
}

void TidalProvider::cancelPairing()
{
    post(new TidalCancelPairingCommand);
}

void TidalProvider::initiatePairing()
{
    post(new TidalInitiatePairingCommand);
}

QString TidalProvider::getConfigurationOptions()
{
    const std::string current = quality();
    QJsonArray choices;
    QString selectedLabel = QStringLiteral("High");
    for (const QualityOption& option : m_qualityOptions) {
        choices.append(QJsonObject{{QStringLiteral("value"), QString::fromStdString(option.value)},
                                   {QStringLiteral("label"), QString::fromStdString(option.label)}});
        if (option.value == current)
            selectedLabel = QString::fromStdString(option.label);
    }
    const QJsonObject entry{{QStringLiteral("label"), QStringLiteral("Streaming Quality")},
                            {QStringLiteral("name"), QStringLiteral("quality")},
                            {QStringLiteral("headerText"), QStringLiteral("Select streaming quality")},
                            {QStringLiteral("selectedValue"), QString::fromStdString(current)},
                            {QStringLiteral("selectedLabel"), selectedLabel},
                            {QStringLiteral("choices"), choices}};
    return QString::fromUtf8(QJsonDocument(QJsonArray{entry}).toJson());
}

void TidalProvider::setConfigurationOption(const QString& configOptionName, const QString& configOptionValue)
{
    if (configOptionName == QLatin1String("quality")) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_quality = configOptionValue.toStdString();
        }
        auto* command = new TidalSetQualityCommand;
        command->quality = configOptionValue.toStdString();
        post(command);
    }
    emit configurationOptionsUpdated();
}

void TidalProvider::requestTrackDownload(const Streaming::Track& track, int tag, int deck, bool play)
{
    if (track.id.empty())
        return;
    auto* command = new TidalPlayCommand;
    command->track = track;
    command->track.serviceName = "TIDAL";
    command->listIndex = tag;
    command->deck = deck;
    command->loadFlag = play ? 1 : 0;
    post(command);
}

void TidalProvider::getTrackById(const QString& trackId, int deck, bool play)
{
    if (trackId.isEmpty())
        return;
    auto* command = new TidalGetTrackByIDCommand;
    command->trackId = trackId.toStdString();
    command->deck = deck;
    command->loadFlag = play ? 1 : 0;
    post(command);
}

void TidalProvider::preloadTrack(const Streaming::Track& track, int tag)
{
    requestTrackDownload(track, tag, -1, false);
}

std::string TidalProvider::pingUrl()
{
    std::string base = tidal::TidalSettings::fromSettings().apiBase;
    // The API base ends with its version's folder; the ping lives beside it.
    const std::size_t version = base.rfind("/v1/");
    if (version != std::string::npos)
        base.resize(version + 1);
    else if (!base.empty() && base.back() != '/')
        base += '/';
    return base + "v1/ping";
}

int TidalProvider::estimatedTrackSize(const Streaming::Track& track)
{
    if (track.fileType.find("flac") != std::string::npos || track.duration == 0)
        return 100000;
    return track.duration * (quality() == m_qualityOptions[1].value ? 40 : 12);
}

void TidalProvider::logoutFromService()
{
    post(new TidalLogoutCommand);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_authString.clear();
}

std::string TidalProvider::extensionForCodec(const std::string& codec)
{
    if (codec == "FLAC" || codec == "flac")
        return "flac";
    if (codec == "AAC" || codec == "aac")
        return "aac";
    if (codec == "mp4a.40.2" || codec == "mp4a.40.5")
        return "mp4";
    return "mp3";
}

QString TidalProvider::rememberedAuthorisation(const TidalLoginSuccessResponse& success)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    bool dropped = false;
    const QString kept = Streaming::withoutPassword(m_authString, &dropped);
    if (!dropped)
        return m_authString;
    // The account is kept at rest: it holds what the service handed back for the session, never
    // the password it was opened with.
    QJsonObject auth = QJsonDocument::fromJson(kept.toUtf8()).object();
    if (!success.accessToken.empty())
        auth.insert(QLatin1String("accessToken"), QString::fromStdString(success.accessToken));
    if (!success.refreshToken.empty())
        auth.insert(QLatin1String("refreshToken"), QString::fromStdString(success.refreshToken));
    m_authString = QString::fromUtf8(QJsonDocument(auth).toJson(QJsonDocument::Compact));
    return m_authString;
}

void TidalProvider::handleResponse(TidalResponse* response)
{
    if (!response)
        return;
    switch (response->type) {
    case 3: {
        const auto& page = static_cast<const TidalGetPlaylistsResponse&>(*response).page;
        emit gotPlaylistContainerContent(page.action.itemId, page);
        break;
    }
    case 4: {
        const auto& page = static_cast<const TidalGetAlbumsResponse&>(*response).page;
        emit gotAlbumContainerContent(page.action.itemId, page);
        break;
    }
    case 5: {
        const auto& page = static_cast<const TidalGetArtistsResponse&>(*response).page;
        emit gotArtistContainerContent(page.action.itemId, page);
        break;
    }
    case 6: {
        const auto& answer = static_cast<const TidalGetCategoriesResponse&>(*response);
        std::vector<Streaming::Category> categories = answer.categories;
        addCategoryNodes(answer.action, categories);
        emit gotCategories(answer.action, categories);
        break;
    }
    case 10:
        handleSearchResponse(*response);
        break;
    case 0:
        emit loginSucceeded(
            name(), accountLabel(),
            rememberedAuthorisation(static_cast<const TidalLoginSuccessResponse&>(*response)));
        break;
    case 1: {
        const auto& failure = static_cast<const TidalLoginFailureResponse&>(*response);
        if (failure.reAuthenticate)
            emit reAuthenticate(name());
        emit loginFailed(name(), QString::fromStdString(failure.message), true);
        break;
    }
    case 2:
        emit loggedOut(accountLabel());
        setAccountLabel(QString());
        break;
    case 7:
        emit gotTracks(static_cast<const TidalGetPlaylistTracksResponse&>(*response).page);
        break;
    case 11:
        emit gotTracks(static_cast<const TidalGetAlbumTracksResponse&>(*response).page);
        break;
    case 12:
        emit gotTracks(static_cast<const TidalGetArtistTracksResponse&>(*response).page);
        break;
    case 8: {
        const auto& success = static_cast<const TidalPlaySuccessResponse&>(*response);
        downloadTrackFile(success.url, success.deck, success.listIndex, success.track, success.loadFlag != 0,
                          extensionForCodec(success.codec));
        break;
    }
    case 9:
    case 21: {
        const auto& failure = static_cast<const TidalPlayFailureResponse&>(*response);
        if (response->type == 21)
            emit showAccountInUse(QString::fromStdString(failure.message), failure.trackSpecific);
        else
            emit showTrackNotAvailable(failure.track, failure.deck, QString::fromStdString(failure.message),
                                       failure.trackSpecific);
        break;
    }
    case 13: {
        const auto& event = static_cast<const TidalPairingEvent&>(*response);
        emit pairingCode(QString::fromStdString(event.userCode));
        emit pairingURI(QStringLiteral("https://") + QString::fromStdString(event.verificationUri));
        break;
    }
    case 14: {
        const auto& success = static_cast<const TidalPairingSuccess&>(*response);
        const QJsonObject tokens{
            {QStringLiteral("provider"), name()},
            {QStringLiteral("accessToken"), QString::fromStdString(success.accessToken)},
            {QStringLiteral("refreshToken"), QString::fromStdString(success.refreshToken)}};
        loginToService(name(), QString::fromUtf8(QJsonDocument(tokens).toJson(QJsonDocument::Compact)));
        break;
    }
    case 15:
        emit pairingError(QString::fromStdString(static_cast<const TidalPairingError&>(*response).message));
        break;
    case 16:
        emit pairingCountdown(static_cast<const TidalPairingCountdown&>(*response).seconds);
        break;
    case 17:
        // The worker's own failure: the service could not be reached or answered nonsense.
        emit genericError(
            QString::fromStdString(static_cast<const TidalAPIErrorResponse&>(*response).message), name());
        emit showLostConnection();
        break;
    case 18:
        emit showNoInternet();
        break;
    case 19:
        emit sessionInvalidated(accountLabel());
        break;
    case 20: {
        const auto& found = static_cast<const TidalGotTrackResponse&>(*response);
        if (found.deck != -1)
            requestTrackDownload(found.track, -1, found.deck, false);
        emit gotTrack(found.track, found.deck);
        break;
    }
    case 22:
        emit actionCancelled(static_cast<const TidalActionAbortedResponse&>(*response).action);
        break;
    default:
        break;
    }
}

void TidalProvider::handleSearchResponse(const TidalResponse& response)
{
    const auto& found = static_cast<const TidalSearchResponse&>(response);
    bool stale;
    {
        std::lock_guard<std::mutex> lock(searchMutex);
        stale = found.action.searchText != currentAction.searchText;
    }
    // A newer search replaced this one while it ran.
    if (stale) {
        emit actionCancelled(found.action);
        return;
    }
    const std::int32_t filter = found.action.searchCategory;
    const auto withAction = [&](auto page) {
        page.action = found.action;
        return page;
    };
    if (filter == 2 || filter == 8)
        emit albumSearchResult(withAction(found.albums), 2);
    if (filter == 3 || filter == 8)
        emit playlistSearchResult(withAction(found.playlists), 3);
    if (filter == 1 || filter == 8)
        emit artistSearchResult(withAction(found.artists), 1);
    if (filter == 4 || filter == 8)
        emit trackSearchResult(withAction(found.tracks));
}
