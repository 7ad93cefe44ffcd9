#include "Engine/KB90Common/FreeMemory.h"

#include "core/sysroot/SysRoot.h"

#include <algorithm>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <sys/sysinfo.h>
#include <unistd.h>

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
    if (UsesMemoryStandIn())
        return ReadMemoryStandIn("MemFree", bytes);
    struct sysinfo info
    {
    };
    if (::sysinfo(&info) != 0)
        return false;
    bytes = static_cast<uint64_t>(info.freeram) * info.mem_unit;
    return true;
}

bool UsesMemoryStandIn()
{
    return !qm25::sysroot::root().empty();
}

bool ReadMemoryStandIn(const char* name, uint64_t& bytes)
{
    const int fd = qm25::sysroot::openInside("/proc/meminfo", O_RDONLY);
    if (fd < 0)
        return false;
    std::string text;
    char chunk[4096];
    for (ssize_t n; text.size() < (64u << 10) && (n = ::read(fd, chunk, sizeof chunk)) > 0;)
        text.append(chunk, static_cast<size_t>(n));
    ::close(fd);
    const std::string label = std::string(name) + ":";
    for (size_t at = 0; at < text.size();) {
        const size_t end = std::min(text.find('\n', at), text.size());
        const std::string line = text.substr(at, end - at);
        at = end + 1;
        if (line.compare(0, label.size(), label) != 0)
            continue;
        size_t i = line.find_first_not_of(' ', label.size());
        uint64_t kib = 0;
        const size_t digits = i;
        for (; i < line.size() && line[i] >= '0' && line[i] <= '9'; ++i) {
            if (kib > (~uint64_t(0) >> 10) / 10)
                return false;
            kib = kib * 10 + static_cast<uint64_t>(line[i] - '0');
        }
        if (i == digits || kib > ~uint64_t(0) >> 10 || line.compare(i, std::string::npos, " kB") != 0)
            return false;
        bytes = kib << 10;
        return true;
    }
    return false;
}

} // namespace KB90
} // namespace QF
