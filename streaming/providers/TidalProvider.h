#pragma once

#include "streaming/providers/StreamingProvider.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct TidalCommand;
struct TidalContainerNode;
struct TidalLoginSuccessResponse;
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

    // A browse or search request of the library's tree models.
    void performAction(const Streaming::APIAction& action) override;
    // The fixed folders the browse tree starts from, in their order.
    std::vector<Streaming::Category> rootCategories() const;
    std::vector<std::pair<std::int32_t, std::string>> searchCategories() const;
    std::vector<Streaming::Category> getRootCategories() override { return rootCategories(); }
    std::vector<std::pair<std::int32_t, std::string>> getSearchCategories() override
    {
        return searchCategories();
    }
    static constexpr const char* RootId = "00000000-0000-0000-0000-000000000000";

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

    void addCategoryNodes(const Streaming::APIAction& action, std::vector<Streaming::Category>& categories);
    void handleSearchResponse(const TidalResponse& response);
    // The authorisation the accounts keep for a successful login.
    QString rememberedAuthorisation(const TidalLoginSuccessResponse& success);

    // The browse tree: the root owns every node through its children; the map files them by id.
    // The GUI thread opens nodes while the worker thread adds the answers' folders.
    mutable std::mutex m_treeMutex;
    std::unique_ptr<TidalContainerNode> m_root;
    std::map<std::string, TidalContainerNode*> m_nodes;
    std::vector<TidalContainerNode*> m_rootList;
    std::unique_ptr<tidal::Tidal> m_worker;
    mutable std::mutex m_mutex;
    QString m_authString;
    std::string m_quality = "HIGH";
    const std::vector<QualityOption> m_qualityOptions{{"LOSSLESS", "HiFi (Lossless FLAC)"},
                                                      {"HIGH", "High (320kb/s AAC)"},
                                                      {"LOW", "Normal (96kb/s HE-AAC)"}};
};
