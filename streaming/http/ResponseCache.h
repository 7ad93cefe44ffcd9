#pragma once

#include <cstdint>
#include <map>
#include <string>

// The on-disk cache of catalogue answers: one file "<key>.cache" per answer in
// "$TMPDIR/HalcyonOS/HTTPCache", wiped the first time it is used in a run.
namespace Streaming {

enum CacheKeyPart : std::uint32_t
{
    CacheKeyUrl = 0x01,
    CacheKeyQuery = 0x02,
    CacheKeyData = 0x04,
    CacheKeyHeaders = 0x08,
    CacheKeyMethod = 0x10,
    CacheKeyAll = 0xff,
};

// 40 lowercase hex digits of the SHA-1 of the chosen parts; empty when they describe nothing.
std::string cacheKey(std::uint32_t mask, const std::string& method, const std::string& address,
                     const std::map<std::string, std::string>& query,
                     const std::map<std::string, std::string>& headers, const std::string& body);
std::string cacheRead(const std::string& key);
void cacheWrite(const std::string& key, const std::string& body);
// The prepared directory, or empty when it cannot be prepared.
std::string cacheDirectory();
// Forgets the prepared directory, so that the next use prepares (and wipes) it again.
void resetCacheForNextUse();

} // namespace Streaming
