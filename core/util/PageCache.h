#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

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
    bool operator<(const PageKey& other) const
    {
        return fileKey != other.fileKey ? fileKey < other.fileKey : pageIndex < other.pageIndex;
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
    // Taken out of the index while still referenced: its last reference frees it.
    bool orphaned = false;
    // In the index (guarded by the cache's mutex).
    bool indexed = false;
    // Place among the cache's evictable slots; npos while referenced or not indexed.
    std::size_t evictablePos = std::size_t(-1);
};

// Fills a page the cache does not hold (the remote file asks its peer for it).
class IPageFiller
{
public:
    virtual ~IPageFiller() = default;
    // result: 1 filled, 0 no peer, -1 failed.
    virtual void fillPage(PageSlot* slot, int* result) = 0;
};

// Pages of remote files shared by every remote file of the file-sharing client. Slots
// live in a deque that only grows, so a slot's address stays valid for the cache's life.
// A slot is handed to another page only while nobody holds a reference to it.
class PageCache
{
public:
    // Capacity in pages: the byte size in whole pages.
    explicit PageCache(std::uint64_t bytes = 0) : m_capacity(std::uint32_t(bytes >> 12)), m_random(0) {}
    PageCache(const PageCache&) = delete;
    PageCache& operator=(const PageCache&) = delete;

    // The pages first..last of a file, each with a reference the caller drops with
    // releaseSlot, appended to pages. Missing pages are filled through the filler, one fill
    // per page however many threads ask. 1 when every page was had, 0 when no slot was free
    // or the filler had no peer, -1 when the filler failed.
    int getPages(IPageFiller* filler, std::uint64_t fileKey, std::uint64_t first, std::uint64_t last,
                 std::vector<PageSlot*>& pages);
    // Only for a slot the caller already holds a reference to.
    static void addReference(PageSlot* slot) { slot->useCount.fetch_add(1); }
    void releaseSlot(PageSlot* slot);

    // Enters a filled page under its key; an entry already there stays.
    void insertPage(const PageKey& key, PageSlot* slot);
    // Takes the page out of the index; its slot is reused once nobody reads it any more.
    void removePage(const PageKey& key);
    // Takes the pages first..last of a file out, whatever the range's size.
    void removePages(std::uint64_t fileKey, std::uint64_t first, std::uint64_t last);

    std::uint32_t capacity() const { return m_capacity; }
    std::size_t pageCount() const;
    std::size_t freeCount() const;
    PageSlot* find(const PageKey& key) const;
    // The statistics text of the client's idle pass; fails, misses, waits and hits start again
    // from 0.
    std::string takeStatistics();

private:
    using Index = std::unordered_map<PageKey, PageSlot*, PageKeyHash>;
    // With the mutex held: a referenced, zeroed slot, or null when none can be had.
    PageSlot* takeSlotLocked();
    void indexLocked(const PageKey& key, PageSlot* slot);
    Index::iterator unindexLocked(Index::iterator found);
    void makeEvictableLocked(PageSlot* slot);
    void unmakeEvictableLocked(PageSlot* slot);

    const std::uint32_t m_capacity;
    mutable std::mutex m_mutex;
    std::condition_variable m_filled;
    std::deque<PageSlot> m_pages;
    Index m_index;
    std::deque<PageSlot*> m_free;
    std::set<PageKey> m_inFill;
    // Indexed slots nobody references: the victim is drawn among them, so a full cache
    // never walks its slots.
    std::vector<PageSlot*> m_evictable;
    std::mt19937 m_random;
    std::uniform_real_distribution<double> m_distribution{0.0, 1.0};

public:
    // Statistics shown when "/Client/EnablePageCacheStatistics" is on.
    std::atomic<std::uint64_t> fails{0}, misses{0}, waitForFill{0}, hits{0};
    // Running count, never reset.
    std::atomic<std::uint64_t> replaceFallbacks{0};
};

} // namespace veyUtils
