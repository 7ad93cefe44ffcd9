#pragma once

#include "streaming/providers/StreamingProvider.h"

#include <atomic>
#include <cstdint>

// A service with nothing of its own: its callers hand it stream addresses directly, and
// choose the free space it sees and its size estimate.
class BareProvider : public StreamingProvider
{
public:
    using StreamingProvider::StreamingProvider;
    void loginToService(const QString&, const QString&) override {}
    QString getConfigurationOptions() override { return QStringLiteral("[]"); }
    void setConfigurationOption(const QString&, const QString&) override {}
    std::vector<Collections> getActiveCollections() override { return {}; }
    void startService() override {}
    void requestTrackDownload(const Streaming::Track&, int, int, bool) override {}
    void getTrackById(const QString&, int, bool) override {}
    void preloadTrack(const Streaming::Track&, int) override {}
    bool usesPairing() override { return false; }
    std::string pingUrl() override { return {}; }
    void logoutFromService() override {}
    int estimatedTrackSize(const Streaming::Track&) override { return estimate; }

    std::atomic<std::uint64_t> freeBytes{std::uint64_t(1) << 40};
    std::atomic<int> estimate{100000};

protected:
    std::uint64_t bytesAvailable() const override { return freeBytes; }
};
