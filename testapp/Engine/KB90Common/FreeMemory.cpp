#include "Engine/KB90Common/FreeMemory.h"

#include <mutex>
#include <sys/sysinfo.h>

namespace QF {
namespace KB90 {

namespace {
std::mutex& ProviderMutex()
{
    static std::mutex m;
    return m;
}
FreeMemoryProvider& Provider()
{
    static FreeMemoryProvider provider;
    return provider;
}
} // namespace

void SetFreeMemoryProvider(FreeMemoryProvider provider)
{
    std::lock_guard<std::mutex> lock(ProviderMutex());
    Provider() = std::move(provider);
}

uint64_t GetFreeMemory()
{
    uint64_t bytes = 0;
    return QueryFreeMemory(bytes) ? bytes : 0;
}

bool QueryFreeMemory(uint64_t& bytes)
{
    FreeMemoryProvider provider;
    {
        std::lock_guard<std::mutex> lock(ProviderMutex());
        provider = Provider();
    }
    if (provider) {
        bytes = provider();
        return bytes != kFreeMemoryUnknown;
    }
    struct sysinfo info
    {
    };
    if (::sysinfo(&info) != 0)
        return false;
    bytes = static_cast<uint64_t>(info.freeram) * info.mem_unit;
    return true;
}

} // namespace KB90
} // namespace QF
