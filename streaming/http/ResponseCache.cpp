/*
 * Turns a request into a SHA-1 file name and keeps answer bodies under that name in a temporary
 * directory. cacheRead and cacheWrite both reach the disk through filePath, which prepares the
 * directory under one mutex; the reading and writing of the file happen outside that mutex. A
 * failure comes back as an empty string or is passed over, so a caller cannot tell a miss from a
 * stored empty body.
 */
#include "streaming/http/ResponseCache.h"

#include "streaming/http/HTTPRequest.h"

#include <boost/filesystem.hpp>
#include <openssl/sha.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>

namespace Streaming {

namespace {

std::mutex& cacheMutex()
{
    static std::mutex mutex;
    return mutex;
}

bool prepared = false;
std::string preparedPath;

// The caller must hold cacheMutex(). A failure leaves prepared false, so the next call tries again
// from the start.
std::string prepareLocked()
{
    if (prepared)
        return preparedPath;
    const char* base = nullptr;
    // The first variable that is set and not empty wins: TMPDIR="" with TMP="/var/tmp" gives
    // "/var/tmp".
    for (const char* name : {"TMPDIR", "TMP", "TEMP", "TEMPDIR"}) {
        const char* value = std::getenv(name);
        if (value && *value) {
            base = value;
            break;
        }
    }
    namespace fs = boost::filesystem;
    boost::system::error_code error;
    const fs::path temporary(base ? base : "/tmp");
    if (!fs::is_directory(temporary, error))
        return std::string();
    const fs::path directory = temporary / "HalcyonOS" / "HTTPCache";
    boost::system::error_code ignored;
    // A failed wipe does not stop the cache; only a failed create below does.
    fs::remove_all(directory, ignored);
    fs::create_directories(directory, error);
    if (error)
        return std::string();
    preparedPath = directory.string();
    prepared = true;
    return preparedPath;
}

std::string filePath(const std::string& key)
{
    std::lock_guard<std::mutex> lock(cacheMutex());
    const std::string directory = prepareLocked();
    if (directory.empty())
        return std::string();
    return directory + "/" + key + ".cache";
}

} // namespace

std::string cacheKey(std::uint32_t mask, const std::string& method, const std::string& address,
                     const std::map<std::string, std::string>& query,
                     const std::map<std::string, std::string>& headers, const std::string& body)
{
    // The parts go in by a fixed order and the maps iterate sorted, so equal requests give equal
    // text. CacheKeyMethod | CacheKeyUrl with "GET" and "a/b" gives "METHOD|GET|URL|a/b|".
    std::string description;
    if (mask & CacheKeyMethod)
        description += "METHOD|" + method + "|";
    if (mask & CacheKeyUrl)
        description += "URL|" + address + "|";
    if (mask & CacheKeyQuery) {
        description += "QUERY|";
        for (const auto& [name, value] : query)
            description += name + "|" + value + "|";
    }
    if (mask & CacheKeyHeaders) {
        description += "HEADERS|";
        for (const auto& [name, value] : headers)
            description += name + "|" + value + "|";
    }
    if (mask & CacheKeyData)
        description += "DATA|" + body;
    // Only a mask that selects no part ends here, since each label alone already makes the text
    // non-empty. cacheRead and cacheWrite take the empty key as "do not cache".
    if (description.empty())
        return std::string();
    unsigned char digest[SHA_DIGEST_LENGTH];
    SHA1(reinterpret_cast<const unsigned char*>(description.data()), description.size(), digest);
    static const char hex[] = "0123456789abcdef";
    std::string key;
    for (unsigned char byte : digest) {
        // High half first: 0x3f becomes "3" then "f".
        key += hex[byte >> 4];
        key += hex[byte & 15];
    }
    return key;
}

std::string cacheRead(const std::string& key)
{
    if (key.empty())
        return std::string();
    const std::string path = filePath(key);
    if (path.empty())
        return std::string();
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return std::string();
    // No answer the service may send is larger than the HTTP layer takes: a larger file is
    // none of ours, and reading it would cost what it weighs.
    file.seekg(0, std::ios::end);
    const std::streamoff size = file.tellg();
    // tellg() answers -1 when the seek or the stream failed.
    if (size < 0 || std::uint64_t(size) > MaxResponseBytes)
        return std::string();
    file.seekg(0, std::ios::beg);
    std::string content(std::size_t(size), '\0');
    // A short read discards everything, so a caller does not get part of an answer.
    if (!file.read(content.data(), size) || file.gcount() != size)
        return std::string();
    return content;
}

void cacheWrite(const std::string& key, const std::string& body)
{
    // The same limit as in cacheRead, so a body accepted here is not refused for its size later.
    if (key.empty() || body.size() > MaxResponseBytes)
        return;
    const std::string path = filePath(key);
    if (path.empty())
        return;
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    if (file)
        file.write(body.data(), std::streamsize(body.size()));
}

std::string cacheDirectory()
{
    std::lock_guard<std::mutex> lock(cacheMutex());
    return prepareLocked();
}

// The files stay on disk until the next call that prepares the directory.
void resetCacheForNextUse()
{
    std::lock_guard<std::mutex> lock(cacheMutex());
    prepared = false;
    preparedPath.clear();
}

} // namespace Streaming
