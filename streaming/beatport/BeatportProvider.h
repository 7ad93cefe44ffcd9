#pragma once

#include "streaming/beatport/BeatportAPI.h"
#include "streaming/providers/StreamingProviderNext.h"

#include <QString>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// The Beatport service as a streaming provider: every request becomes an event for its client.
// The track download itself is the provider base's.
class BeatportProvider : public StreamingProviderNext
{
    Q_OBJECT

public:
    explicit BeatportProvider(QObject* parent = nullptr, StateMap* stateMap = nullptr);
    ~BeatportProvider() override;

    // The client's session; tests give a scripted one.
    void setSessionFactory(beatport::SessionFactory factory, beatport::BeatportSettings settings);
    void loginToService(const QString& accountLabel, const QString& authString) override;
    // The client answers no pairing events: an account logs in with its user name and password.
    bool usesPairing() override { return false; }
    void logoutFromService() override;
    void cancelPairing() override;
    void setConfigurationOption(const QString& configOptionName, const QString& configOptionValue) override;
    void reportTrackLoaded(std::int32_t deck, const QString& first, const QString& second);
    void reportDeckUnloaded(std::int32_t deck);
    void reportTrackPosition(std::int32_t deck, std::int32_t positionMs, float value);
    void onDeckTrackLoaded(int deck, const QString& path, const QString& trackId) override
    {
        reportTrackLoaded(deck, path, trackId);
    }
    void onDeckTrackUnloaded(int deck) override { reportDeckUnloaded(deck); }
    void onDeckPosition(int deck, quint32 positionMs, float position) override
    {
        reportTrackPosition(deck, std::int32_t(positionMs), position);
    }
    void requestTrack(const Streaming::Track& track, std::int32_t extra, std::int32_t deck, bool play);
    // The track's information only, no download.
    void requestTrack(const Streaming::Track& track, std::int32_t extra);
    void requestTrackById(const QString& identifier, std::int32_t deck, bool play);
    void performAction(const Streaming::APIAction& action) override;
    void requestTrackDownload(const Streaming::Track& track, int tag, int deck, bool play) override
    {
        requestTrack(track, tag, deck, play);
    }
    void getTrackById(const QString& trackId, int deck, bool play) override
    {
        requestTrackById(trackId, deck, play);
    }
    // A deck of -1 asks this service for the track's information only: nothing is fetched ahead.
    void preloadTrack(const Streaming::Track& track, int tag) override { requestTrack(track, tag); }

    std::int32_t estimatedStreamSize(const Streaming::Track& track);
    int estimatedTrackSize(const Streaming::Track& track) override { return estimatedStreamSize(track); }
    std::string healthCheckUrl();
    std::string pingUrl() override { return healthCheckUrl(); }
    bool hideLoginDialogOnFailure();
    std::vector<std::pair<std::int32_t, std::string>> searchCategories();
    std::vector<std::pair<std::int32_t, std::string>> getSearchCategories() override
    {
        return searchCategories();
    }
    std::vector<Collections> getActiveCollections() override
    {
        return {Collections::Playlists, Collections::Search};
    }
    // A finished file that is the service's error document is no track.
    bool onDownloadStatus(const std::shared_ptr<HTTPDownloadJob>& job, HTTPStatus status,
                          std::uint64_t totalBytes, std::uint64_t currentBytes) override;

    std::string optionValue(const std::string& optionName) const;

protected:
    void createServiceClient(std::function<void(const StreamingEventPtr&)> callback) override;

private:
    void requestTrackList(const Streaming::APIAction& action);

    beatport::SessionFactory sessionFactory = beatport::createSession;
    beatport::BeatportSettings settings = beatport::BeatportSettings::fromSettings();
};
