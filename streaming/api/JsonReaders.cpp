#include "streaming/api/JsonReaders.h"

#include "streaming/api/CatalogueRecords.h"

#include <cstdio>
#include <mutex>
#include <random>

namespace Streaming {

Uuid generateUuid()
{
    // One source for the process; the engine and distribution are not safe to share unlocked.
    static std::mutex mutex;
    static std::random_device* device = new std::random_device("default");
    static std::uniform_int_distribution<std::uint64_t> distribution;
    Uuid uuid;
    {
        std::lock_guard<std::mutex> lock(mutex);
        uuid.first = distribution(*device);
        uuid.second = distribution(*device);
    }
    uuid.first = (uuid.first & ~std::uint64_t(0xF000)) | std::uint64_t(0x4000);
    uuid.second = (uuid.second & ~(std::uint64_t(3) << 62)) | (std::uint64_t(2) << 62);
    return uuid;
}

std::string uuidToString(const Uuid& uuid)
{
    char text[40];
    std::snprintf(text, sizeof text, "%08x-%04x-%04x-%04x-%04x%08x", unsigned(uuid.first >> 32),
                  unsigned((uuid.first >> 16) & 0xffff), unsigned(uuid.first & 0xffff),
                  unsigned((uuid.second >> 48) & 0xffff), unsigned((uuid.second >> 32) & 0xffff),
                  unsigned(uuid.second & 0xffffffff));
    return text;
}

Category::Category() : id(uuidToString(generateUuid())) {}
} // namespace Streaming

// The names under which records and pages travel through queued signals.
void registerStreamingMetaTypes()
{
    qRegisterMetaType<Streaming::APIAction>("Streaming::APIAction");
    qRegisterMetaType<Streaming::Track>("Streaming::Track");
    qRegisterMetaType<Streaming::Paging<Streaming::Track>>("Streaming::Paging<Streaming::Track>");
    qRegisterMetaType<Streaming::Paging<Streaming::Album>>("Streaming::Paging<Streaming::Album>");
    qRegisterMetaType<Streaming::Paging<Streaming::Artist>>("Streaming::Paging<Streaming::Artist>");
    qRegisterMetaType<Streaming::Paging<Streaming::Playlist>>("Streaming::Paging<Streaming::Playlist>");
}
