#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <unordered_map>

namespace veyUtils {

// A page of a remote file: (file key, page number), page number = offset / 4096.
struct PageKey
{
    std::uint64_t fileKey = 0;
    std::uint64_t pageIndex = 0;

    bool operator==(const PageKey& other) const
    {
        return fileKey == other.fileKey && pageIndex == other.pageIndex;
    }
};

struct PageKeyHash
{
    // Cantor pairing in 64 bits, cut to 32.
    std::size_t operator()(const PageKey& key) const
    {
        const std::uint64_t s = key.fileKey + key.pageIndex;
        return std::uint32_t(s * (s + 1) / 2 + key.pageIndex);
    }
};

struct PageSlot
{
    static constexpr std::size_t Size = 4096;

    std::atomic<std::uint32_t> useCount{0};
    unsigned char data[Size] = {};
    std::uint64_t fileKey = 0;
    std::uint64_t pageIndex = 0;
};

// Pages of remote files shared by every remote file of the file-sharing client. Slots
// live in a deque that only grows, so a slot's address stays valid for the pool's life.
class PageCache
{
public:
    // Capacity in pages: the byte size in whole pages.
    explicit PageCache(std::uint64_t bytes = 0) : m_capacity(std::uint32_t(bytes >> 12)) {}
    PageCache(const PageCache&) = delete;
    PageCache& operator=(const PageCache&) = delete;

    // Enters a filled page under its key; an entry already there stays.
    void insertPage(const PageKey& key, PageSlot* slot);
    // Takes the page of the key out of the index and onto the free list.
    void removePage(const PageKey& key);

    std::uint32_t capacity() const { return m_capacity; }
    std::size_t pageCount() const;
    std::size_t freeCount() const;
    PageSlot* find(const PageKey& key) const;
    // The statistics text of the client's idle pass; fails, misses, waits and hits start again
    // from 0.
    std::string takeStatistics();

private:
    friend PageSlot* acquirePage(PageCache& pool);
    friend void releasePage(PageCache& pool, const PageKey& key);

    const std::uint32_t m_capacity;
    mutable std::mutex m_mutex;
    std::deque<PageSlot> m_pages;
    std::unordered_map<PageKey, PageSlot*, PageKeyHash> m_index;
    std::deque<PageSlot*> m_free;

public:
    // Statistics shown when "/Client/EnablePageCacheStatistics" is on.
    std::atomic<std::uint64_t> fails{0}, misses{0}, waitForFill{0}, hits{0};
    // Running count, never reset.
    std::atomic<std::uint64_t> replaceFallbacks{0};
};

// A zeroed page counted once: a freed slot when there is one, else a new one.
PageSlot* acquirePage(PageCache& pool);
// Drops one use of the key's page; the page leaves the index for the free list with its
// last use, so a page still read elsewhere is never handed out again.
void releasePage(PageCache& pool, const PageKey& key);

} // namespace veyUtils
