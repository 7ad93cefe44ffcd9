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
    explicit BeatportProvider(QObject* parent = nullptr);
    ~BeatportProvider() override;

    // The client's session; tests give a scripted one.
    void setSessionFactory(beatport::SessionFactory factory, beatport::BeatportSettings settings);
    // The device's model name, part of the client version text.
    void setModelName(const QString& model) { modelName = model; }

    void loginToService(const QString& accountLabel, const QString& authString) override;
    void logoutFromService() override;
    void cancelPairing();
    void setConfigurationOption(const QString& configOptionName, const QString& configOptionValue);
    void reportTrackLoaded(std::int32_t deck, const QString& first, const QString& second);
    void reportDeckUnloaded(std::int32_t deck);
    void reportTrackPosition(std::int32_t deck, std::int32_t positionMs, float value);
    void requestTrack(const Streaming::Track& track, std::int32_t extra, std::int32_t deck, bool play);
    // The track's information only, no download.
    void requestTrack(const Streaming::Track& track, std::int32_t extra);
    void requestTrackById(const QString& identifier, std::int32_t deck, bool play);
    void performAction(const Streaming::APIAction& action);

    std::int32_t estimatedStreamSize(const Streaming::Track& track);
    std::string healthCheckUrl();
    bool hideLoginDialogOnFailure();
    std::vector<std::pair<std::int32_t, std::string>> searchCategories();
    std::vector<std::int32_t> getActiveCollections() const { return {1, 2}; }
    std::string getConfigurationOptions();
    std::vector<Streaming::Category> rootCategories();

    std::string optionValue(const std::string& optionName) const;

protected:
    void createServiceClient(std::function<void(const StreamingEventPtr&)> callback) override;

private:
    void requestTrackList(const Streaming::APIAction& action);

    beatport::SessionFactory sessionFactory = beatport::createSession;
    beatport::BeatportSettings settings = beatport::BeatportSettings::fromSettings();
    QString modelName;
};
