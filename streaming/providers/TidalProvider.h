#pragma once

#include "streaming/providers/StreamingProvider.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct TidalCommand;
struct TidalResponse;
namespace tidal {
class Tidal;
}

// The Tidal service: every request becomes a command of the session worker, every answer a
// signal of the provider.
class TidalProvider : public StreamingProvider
{
    Q_OBJECT
public:
    TidalProvider(QObject* parent, StateMap* stateMap);
    ~TidalProvider() override;

    void loginToService(const QString& accountLabel, const QString& authString) override;
    std::vector<Collections> getActiveCollections() override;
    void cancelPairing() override;
    QString getConfigurationOptions() override;
    void setConfigurationOption(const QString& configOptionName, const QString& configOptionValue) override;
    void startService() override;
    void requestTrackDownload(const Streaming::Track& track, int tag, int deck, bool play) override;
    void getTrackById(const QString& trackId, int deck, bool play) override;
    void preloadTrack(const Streaming::Track& track, int tag) override;
    bool usesPairing() override { return true; }
    void initiatePairing() override;
    std::string pingUrl() override;
    int estimatedTrackSize(const Streaming::Track& track) override;
    void logoutFromService() override;

    void handleResponse(TidalResponse* response);
    static std::string extensionForCodec(const std::string& codec);
    std::string quality() const;

protected:
    // Tests hand the commands to a recorder instead.
    virtual void post(TidalCommand* command);

private:
    struct QualityOption
    {
        std::string value;
        std::string label;
    };

    std::unique_ptr<tidal::Tidal> m_worker;
    mutable std::mutex m_mutex;
    QString m_authString;
    std::string m_quality = "HIGH";
    const std::vector<QualityOption> m_qualityOptions{{"LOSSLESS", "HiFi (Lossless FLAC)"},
                                                      {"HIGH", "High (320kb/s AAC)"},
                                                      {"LOW", "Normal (96kb/s HE-AAC)"}};
};
