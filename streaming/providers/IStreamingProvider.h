#pragma once

#include "streaming/api/CatalogueRecords.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class StreamingEvent;

// The service client a next-generation provider owns: it executes the provider's events and
// hands every finished one back through the completion callback it was given.
class IStreamingProvider
{
public:
    virtual ~IStreamingProvider() = default;
    virtual bool hideLoginDialogOnFailure() = 0;
    virtual void processEvent(const std::shared_ptr<StreamingEvent>& event) = 0;
    virtual std::int32_t estimatedStreamSize(const Streaming::Track& track) = 0;
    virtual std::string getConfigurationOptions() = 0;
    virtual std::string healthCheckUrl() = 0;
    virtual std::vector<Streaming::Category> rootCategories() = 0;
    virtual std::vector<std::pair<std::int32_t, std::string>> searchCategories() = 0;
};
