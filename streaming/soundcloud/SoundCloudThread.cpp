#include "streaming/soundcloud/SoundCloudThread.h"

#include "streaming/api/JsonReaders.h"
#include "streaming/http/HTTPRequest.h"
#include "streaming/soundcloud/SoundCloudWebApi.h"

#include <nlohmann/json.hpp>

#include <QDebug>
#include <QNetworkInterface>

#include <cstdlib>
#include <thread>

namespace {

using json = nlohmann::json;

// Seconds the user is told a code lasts; the service's answer does not say.
constexpr int CodeLifetime = 300;
constexpr int CodeRequestTimeoutMs = 5000;
constexpr int BeaconTimeoutMs = 10000;

// A value that is missing, null or no text reads as empty.
std::string text(const json& answer, const char* key)
{
    if (!answer.is_object())
        return std::string();
    const auto found = answer.find(key);
    return found != answer.end() && found->is_string() ? found->get<std::string>() : std::string();
}

} // namespace

SoundCloudThread::Platform SoundCloudThread::Platform::system()
{
    Platform platform;
    platform.now = [] { return std::chrono::steady_clock::now(); };
    platform.sleep = [](std::chrono::milliseconds duration) { std::this_thread::sleep_for(duration); };
    platform.hardwareAddresses = [] {
        std::vector<std::string> addresses;
        for (const QNetworkInterface& each : QNetworkInterface::allInterfaces())
            if (each.isValid())
                addresses.push_back(each.hardwareAddress().toStdString());
        return addresses;
    };
    return platform;
}

SoundCloudThread::SoundCloudThread(std::string deviceModel, Platform platform)
    : deviceModel(std::move(deviceModel)), platform(std::move(platform))
{
    qRegisterMetaType<SoundCloudThread::UrlTrack>("SoundCloudThread::UrlTrack");
    qRegisterMetaType<SoundCloud::Beacon>("SoundCloud::Beacon");
    registerStreamingMetaTypes();
}

SoundCloudThread::~SoundCloudThread()
{
    shutdown();
}

void SoundCloudThread::shutdown()
{
    if (m_pairingActive)
        cancelPairingRequested = true;
    {
        std::lock_guard<std::mutex> lock(mutex);
        running = false;
    }
    condition.notify_one();
    if (const auto client = api())
        client->cancelRequest();
    quit();
    wait();
}

std::string SoundCloudThread::deviceId(const std::vector<std::string>& addresses)
{
    for (const std::string& address : addresses)
        if (!address.empty() && address != "00:00:00:00:00:00")
            return address;
    return addresses.empty() ? std::string() : addresses.back();
}

void SoundCloudThread::push(std::int32_t command, std::int32_t attempt, const std::function<void()>& data)
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (data)
            data();
        commandQueue.emplace_back(command, attempt);
    }
    condition.notify_one();
}

std::shared_ptr<SoundCloud::SoundCloudWebApi> SoundCloudThread::api()
{
    std::lock_guard<std::mutex> lock(mutex);
    return webApi;
}

void SoundCloudThread::requestTrackUrl(const Streaming::Track& track, int tag, int deck, bool play,
                                       int attempt)
{
    if (track.id.empty() || track.url.empty()) {
        condition.notify_one();
        return;
    }
    push(SoundCloudTrackUrl, attempt, [&] { urlTracks.push_back(UrlTrack{track, tag, deck, play, {}, {}}); });
}

void SoundCloudThread::requestTrackInfo(const std::string& trackId, int deck, bool play, int attempt)
{
    push(SoundCloudTrackInfo, attempt, [&] {
        trackInfoRequests.push_back(TrackInfoRequest{trackId, deck, play});
    });
}

void SoundCloudThread::requestBeacon(const std::string& trackId, int deck, int attempt)
{
    push(SoundCloudBeacon, attempt, [&] { beaconRequests.push_back(BeaconRequest{trackId, deck}); });
}

void SoundCloudThread::queueBeaconPing(const std::string& url)
{
    push(SoundCloudBeaconPing, 0, [&] { beaconPings.push_back(url); });
}

void SoundCloudThread::requestRecentlyPlayed(const std::string& trackId)
{
    push(SoundCloudRecentlyPlayed, 0, [&] { recentlyPlayed.push_back(trackId); });
}

void SoundCloudThread::requestUserInfo()
{
    push(SoundCloudUserInfo, 0, nullptr);
}

void SoundCloudThread::requestPairing()
{
    if (m_pairingActive)
        cancelPairingRequested = true;
    push(SoundCloudPair, 0, nullptr);
}

void SoundCloudThread::cancelPairing()
{
    if (m_pairingActive)
        cancelPairingRequested = true;
}

void SoundCloudThread::setAnonymousId(const std::string& id)
{
    std::lock_guard<std::mutex> lock(mutex);
    anonymousId = id;
}

void SoundCloudThread::setAccessToken(const std::string& token)
{
    // After a pairing the worker needs the client at once; anywhere else (the screen's thread
    // at a login) loading the profile must not wait on the service.
    if (QThread::currentThread() == this) {
        std::string anonymous;
        {
            std::lock_guard<std::mutex> lock(mutex);
            anonymous = anonymousId;
        }
        installClient(token, anonymous);
        return;
    }
    push(SoundCloudSetToken, 0, [&] { tokens.emplace_back(token, anonymousId); });
}

void SoundCloudThread::processSetToken()
{
    std::pair<std::string, std::string> login;
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (tokens.empty())
            return;
        login = std::move(tokens.front());
        tokens.pop_front();
    }
    installClient(login.first, login.second);
}

void SoundCloudThread::installClient(const std::string& token, const std::string& anonymous)
{
    // Built outside the lock: loading the user's profile must not hold the queue up.
    auto client = std::make_shared<SoundCloud::SoundCloudWebApi>(token, anonymous);
    std::shared_ptr<SoundCloud::SoundCloudWebApi> old;
    {
        std::lock_guard<std::mutex> lock(mutex);
        old = std::move(webApi);
        webApi = std::move(client);
    }
    condition.notify_one();
}

void SoundCloudThread::run()
{
    while (true) {
        std::pair<std::int32_t, std::int32_t> command;
        {
            std::unique_lock<std::mutex> lock(mutex);
            condition.wait(lock, [this] { return !running || !commandQueue.empty(); });
            if (!running)
                return;
            command = commandQueue.front();
            commandQueue.pop_front();
            currentAttempt = command.second;
        }
        switch (command.first) {
        case SoundCloudPair:
            m_pairingActive = true;
            pairDevice();
            cancelPairingRequested = false;
            m_pairingActive = false;
            break;
        case SoundCloudTrackUrl:
            processTrackUrl();
            break;
        case SoundCloudBeacon:
            processBeacon();
            break;
        case SoundCloudUserInfo:
            processUserInfo();
            break;
        case SoundCloudBeaconPing:
            processBeaconPing();
            break;
        case SoundCloudTrackInfo:
            processTrackInfo();
            break;
        case SoundCloudRecentlyPlayed:
            processRecentlyPlayed();
            break;
        case SoundCloudSetToken:
            processSetToken();
            break;
        default:
            break;
        }
    }
}

void SoundCloudThread::processUserInfo()
{
    const auto client = api();
    Streaming::RequestError error;
    const SoundCloud::Me me = client ? client->fetchMe(error) : SoundCloud::Me();
    if (client && error.code == 0) {
        emit userIsGo(me.highTier);
        return;
    }
    if (currentAttempt <= 2) {
        qDebug().noquote() << "Failed to get user info, Attempt number: " << currentAttempt.load();
        push(SoundCloudUserInfo, currentAttempt + 1, nullptr);
    }
}

void SoundCloudThread::processBeaconPing()
{
    std::string url;
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (beaconPings.empty())
            return;
        url = beaconPings.front();
        beaconPings.pop_front();
    }
    if (const auto client = api())
        client->ping(url, BeaconTimeoutMs);
}

void SoundCloudThread::processRecentlyPlayed()
{
    std::string id;
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (recentlyPlayed.empty())
            return;
        id = recentlyPlayed.front();
        recentlyPlayed.pop_front();
    }
    if (const auto client = api())
        client->reportRecentlyPlayed(id);
}

void SoundCloudThread::processTrackInfo()
{
    TrackInfoRequest request;
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (trackInfoRequests.empty())
            return;
        request = trackInfoRequests.front();
        trackInfoRequests.pop_front();
    }
    const auto client = api();
    Streaming::RequestError error;
    Streaming::Track track = client ? client->getTrack(request.trackId, error) : Streaming::Track();
    if (client && error.code == 0) {
        track.id = request.trackId;
        emit streamingTrack(track, request.deck, request.play);
        return;
    }
    if (currentAttempt <= 2) {
        qDebug().noquote() << "Failed to get track info for : " << QString::fromStdString(request.trackId)
                           << ", Attempt number: " << currentAttempt.load();
        requestTrackInfo(request.trackId, request.deck, request.play, currentAttempt + 1);
    }
}

void SoundCloudThread::processBeacon()
{
    BeaconRequest request;
    std::string anonymous;
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (beaconRequests.empty())
            return;
        request = beaconRequests.front();
        beaconRequests.pop_front();
        anonymous = anonymousId;
    }
    if (const auto client = api()) {
        Streaming::RequestError error;
        const Streaming::Track track = client->getTrack(request.trackId, error);
        if (error.code == 0 && !track.url.empty()) {
            const auto media = client->fetchMedia(track.url, anonymous);
            if (!media.first.beacon.play.empty()) {
                emit trackBeacon(media.first.beacon, QString::fromStdString(request.trackId), request.deck);
                return;
            }
        }
    }
    if (currentAttempt <= 2) {
        qDebug().noquote() << "Failed to get track beacon for : " << QString::fromStdString(request.trackId)
                           << ", Attempt number: " << currentAttempt.load();
        requestBeacon(request.trackId, request.deck, currentAttempt + 1);
    }
}

void SoundCloudThread::processTrackUrl()
{
    UrlTrack entry;
    std::string anonymous;
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (urlTracks.empty())
            return;
        entry = urlTracks.front();
        urlTracks.pop_front();
        anonymous = anonymousId;
    }
    const auto client = api();
    if (client && !entry.track.url.empty()) {
        const auto [media, beacon] = client->fetchMedia(entry.track.url, anonymous);
        (void)beacon;
        const bool high = m_highQuality && !media.streamUrlHq.empty();
        // Only the high-quality stream while the regular one is wanted is no stream at all:
        // an empty address must not reach the download.
        if (high || !media.streamUrl.empty()) {
            entry.url = high ? media.streamUrlHq : media.streamUrl;
            entry.suffix = high ? "HIGH.m4a" : "REGULAR.mp3";
            entry.track.fileType = high ? "m4a" : "mp3";
            if (entry.deck > 0)
                emit trackBeacon(media.beacon, QString::fromStdString(entry.track.id), entry.deck);
            emit trackUrl(entry);
            return;
        }
    }
    if (currentAttempt > 2) {
        emit trackUrlFailed(entry);
        return;
    }
    qDebug().noquote() << "Failed to get track url for : " << QString::fromStdString(entry.track.title)
                       << ", Attempt number: " << currentAttempt.load();
    requestTrackUrl(entry.track, entry.tag, entry.deck, entry.play, currentAttempt + 1);
}

void SoundCloudThread::pairDevice()
{
    const auto client = api();
    const std::string base =
        client ? client->settings().partnerBase : SoundCloud::Settings::fromSettings().partnerBase;
    const std::string clientId =
        client ? client->settings().clientId : SoundCloud::Settings::fromSettings().clientId;
    const json device{{"device",
                       {{"id", deviceId(platform.hardwareAddresses())},
                        {"name", "Marlow DJ"},
                        {"type", "marlow_" + deviceModel}}}};
    const auto secondsSince = [this](std::chrono::steady_clock::time_point since) {
        return int(std::chrono::duration_cast<std::chrono::seconds>(platform.now() - since).count());
    };
    // Each step sends a request of its own, held by a client so that a shutdown can abort it.
    Streaming::WebApi transport;
    const auto send = [&](const std::string& address, const std::string* body, std::int32_t timeoutMs,
                          std::string& answer) {
        const auto request = transport.newRequest();
        if (timeoutMs > 0)
            request->setTimeout(timeoutMs);
        bool sent;
        if (body) {
            request->setJsonBody(*body);
            sent = transport.httpPost(request, address);
        } else {
            sent = transport.httpGet(request, address);
        }
        if (sent)
            answer = request->responseText();
        return sent;
    };

    std::string status = "expired";
    std::string code, pollToken, pollInterval;
    auto codeTime = platform.now();
    int retriesLeft = 3;
    bool errorState = false;
    const auto useRetry = [&] {
        if (!errorState)
            return true;
        if (retriesLeft == 0) {
            emit pairingError(QString::fromUtf8(SoundCloud::UnableToConnectText));
            return false;
        }
        --retriesLeft;
        return true;
    };

    while (status == "expired") {
        if (cancelPairingRequested)
            return;
        std::string answer;
        const std::string body = device.dump();
        std::string newCode, newToken, newInterval;
        if (send(base + "/pairing/codes?client_id=" + Streaming::urlEscape(clientId), &body,
                 CodeRequestTimeoutMs, answer)) {
            const json parsed = Streaming::parseAnswer(answer, false);
            newCode = text(parsed, "code");
            newToken = text(parsed, "poll_token");
            newInterval = text(parsed, "poll_interval_seconds");
            if (parsed.is_discarded() || newCode.empty() || newToken.empty() || newInterval.empty())
                errorState = true;
        }
        code = newCode;
        pollToken = newToken;
        pollInterval = newInterval;
        codeTime = platform.now();
        if (errorState) {
            if (!useRetry())
                return;
        } else {
            emit pairingCode(QString::fromStdString(code));
            emit pairingCountdown(CodeLifetime);
        }

        do {
            if (cancelPairingRequested)
                return;
            const auto pollStart = platform.now();
            // C notation: "0x5" waits five seconds too; no number waits none.
            const long interval = std::strtol(pollInterval.c_str(), nullptr, 0);
            while (secondsSince(pollStart) < interval) {
                if (cancelPairingRequested)
                    return;
                emit pairingCountdown(CodeLifetime - secondsSince(codeTime));
                platform.sleep(std::chrono::seconds(1));
            }
            emit pairingCountdown(CodeLifetime - secondsSince(codeTime));
            std::string pollAnswer;
            std::string read;
            if (send(base + "/pairing/codes/" + Streaming::urlEscape(code) + "?client_id=" +
                         Streaming::urlEscape(clientId) + "&poll_token=" + Streaming::urlEscape(pollToken),
                     nullptr, 0, pollAnswer)) {
                read = text(Streaming::parseAnswer(pollAnswer, false), "status");
                if (read.empty())
                    errorState = true;
            }
            status = read;
            if (errorState && !useRetry())
                return;
        } while (status == "created");
    }

    if (cancelPairingRequested)
        return;
    const std::string signIn = json{
        {"client_id", clientId},
        {"pairing_code", code},
        {"poll_token", pollToken},
        {"scope", "non-expiring"}}.dump();
    for (int attempt = 0; attempt < 4; ++attempt) {
        std::string answer;
        std::string token;
        if (send(base + "/sign-in/pairing?client_id=" + Streaming::urlEscape(clientId), &signIn, 0, answer)) {
            token = text(Streaming::parseAnswer(answer, false), "access_token");
            if (token.empty())
                errorState = true;
        }
        // No answer is no token either: it is tried again, never signed in with nothing.
        if (errorState || token.empty())
            continue;
        setAccessToken(token);
        const auto signedIn = api();
        if (signedIn && signedIn->highTier())
            emit pairingToken(
                QStringLiteral("SoundCloud"),
                QString::fromStdString(json{{"access_token", token}, {"provider", "SoundCloud"}}.dump()));
        else
            emit pairingError(QString::fromUtf8(SoundCloud::GoRequiredText));
        return;
    }
    emit pairingError(QString::fromUtf8(SoundCloud::UnableToConnectText));
}
