/*
 * Keeps file pages in a bounded set of slots that several threads share, filling missing pages
 * through a caller's filler. A request pins each page by raising its use count, and releaseSlot
 * drops that reference. An indexed slot without readers becomes evictable but keeps its data for
 * later hits; a slot taken out of the index while being read is orphaned and returns to the free
 * list with its last release. One mutex guards the lists and the index, and it is released only
 * while a filler runs or a thread waits for another's fill.
 */
#include "core/util/PageCache.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <iterator>

namespace veyUtils {

// Needs m_mutex held. Tries a free slot, then a new one below the capacity, then evicts a random
// unread page; null means that none of these gave a slot.
PageSlot* PageCache::takeSlotLocked()
{
    PageSlot* slot = nullptr;
    // Only slots nobody reads are reused: a reader may still be copying out of one that
    // was taken out of the index.
    while (!m_free.empty() && !slot) {
        PageSlot* candidate = m_free.back();
        m_free.pop_back();
        // A free slot still being read leaves the list here, and the orphaned mark lets its last
        // release put it back.
        if (candidate->useCount.load() == 0)
            slot = candidate;
        else
            candidate->orphaned = true;
    }
    if (!slot && m_pages.size() < m_capacity)
        slot = &m_pages.emplace_back();
    if (!slot && !m_evictable.empty()) {
        // Scales the random draw to a position: 4 evictable slots and a draw of 0.6 give 2. The
        // minimum keeps the position inside the list even if the product reaches its size.
        const std::size_t n = std::min(m_evictable.size() - 1,
                                       std::size_t(m_distribution(m_random) * double(m_evictable.size())));
        slot = m_evictable[n];
        unmakeEvictableLocked(slot);
        m_index.erase(PageKey{slot->fileKey, slot->pageIndex});
        slot->indexed = false;
    }
    if (!slot)
        return nullptr;
    // A page filled without data (past the end, a peer gone) must not show another
    // page's bytes.
    std::memset(slot->data, 0, PageSlot::Size);
    slot->orphaned = false;
    slot->indexed = false;
    // The new slot starts with the caller's reference.
    slot->useCount.store(1);
    return slot;
}

// Returns 1 when the whole range is pinned, 0 when no slot could be had, otherwise the filler's
// result. Pages appended before a failure stay in the vector with their references, which still
// need releasing. A null filler counts as a failed fill.
int PageCache::getPages(IPageFiller* filler, std::uint64_t fileKey, std::uint64_t first, std::uint64_t last,
                        std::vector<PageSlot*>& pages)
{
    if (first > last)
        return 1;
    // The end is tested before the increment, so a range ending at the largest 64-bit number does
    // not wrap.
    for (std::uint64_t page = first;; ++page) {
        const PageKey key{fileKey, page};
        std::unique_lock<std::mutex> lock(m_mutex);
        while (m_inFill.count(key)) {
            m_filled.wait_for(lock, std::chrono::seconds(1));
            waitForFill.fetch_add(1);
        }
        // If another thread's fill has just failed, the page is absent here and this thread tries
        // to fill it itself.
        const auto found = m_index.find(key);
        if (found != m_index.end()) {
            // The first reader takes the slot off the evictable list, or takeSlotLocked could
            // reuse it during the read.
            if (found->second->useCount.fetch_add(1) == 0)
                unmakeEvictableLocked(found->second);
            hits.fetch_add(1);
            pages.push_back(found->second);
            if (page == last)
                break;
            continue;
        }
        misses.fetch_add(1);
        PageSlot* slot = takeSlotLocked();
        if (!slot) {
            fails.fetch_add(1);
            return 0;
        }
        slot->fileKey = fileKey;
        slot->pageIndex = page;
        // Marked before the lock is dropped, so other requests for this page wait instead of
        // filling a second slot.
        m_inFill.insert(key);
        waitForFill.fetch_add(1);
        lock.unlock();
        int result = 0;
        if (filler)
            filler->fillPage(slot, &result);
        lock.lock();
        // The statistics may have reset the counter meanwhile: it never wraps below 0.
        for (std::uint64_t now = waitForFill.load();
             now > 0 && !waitForFill.compare_exchange_weak(now, now - 1);) {
        }
        // Waiters cannot run until the lock is released, and by then the page is indexed or its
        // slot is free again.
        m_inFill.erase(key);
        m_filled.notify_all();
        if (result != 1) {
            slot->useCount.store(0);
            m_free.push_back(slot);
            return result;
        }
        // If insertPage added the same key during the fill, that entry wins and this caller reads
        // its own orphaned copy.
        indexLocked(key, slot);
        pages.push_back(slot);
        if (page == last)
            break;
    }
    return 1;
}

void PageCache::indexLocked(const PageKey& key, PageSlot* slot)
{
    if (m_index.emplace(key, slot).second) {
        slot->indexed = true;
        if (slot->useCount.load() == 0)
            makeEvictableLocked(slot);
    } else {
        // An entry already there stays; this slot is freed with its last reference.
        slot->orphaned = true;
    }
}

void PageCache::makeEvictableLocked(PageSlot* slot)
{
    if (slot->evictablePos != std::size_t(-1))
        return;
    slot->evictablePos = m_evictable.size();
    m_evictable.push_back(slot);
}

// Fills the gap with the last entry, so removal needs no shifting: taking B from A, B, C, D leaves
// A, D, C. The slot's own position is reset last because it may itself be that last entry.
void PageCache::unmakeEvictableLocked(PageSlot* slot)
{
    const std::size_t at = slot->evictablePos;
    if (at == std::size_t(-1))
        return;
    PageSlot* last = m_evictable.back();
    m_evictable[at] = last;
    last->evictablePos = at;
    m_evictable.pop_back();
    slot->evictablePos = std::size_t(-1);
}

void PageCache::releaseSlot(PageSlot* slot)
{
    if (!slot)
        return;
    std::lock_guard<std::mutex> lock(m_mutex);
    if (slot->useCount.fetch_sub(1) != 1)
        return;
    if (slot->indexed) {
        makeEvictableLocked(slot);
    } else if (slot->orphaned) {
        slot->orphaned = false;
        m_free.push_back(slot);
    }
}

void PageCache::insertPage(const PageKey& key, PageSlot* slot)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Eviction finds the index entry through these two fields, so they must match the key.
    slot->fileKey = key.fileKey;
    slot->pageIndex = key.pageIndex;
    indexLocked(key, slot);
}

void PageCache::removePage(const PageKey& key)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto found = m_index.find(key);
    if (found != m_index.end())
        unindexLocked(found);
}

void PageCache::removePages(std::uint64_t fileKey, std::uint64_t first, std::uint64_t last)
{
    if (first > last)
        return;
    std::lock_guard<std::mutex> lock(m_mutex);
    // A range may name far more pages than the cache can hold (its bounds can come from a
    // peer): past the index's size, walking the index costs less than asking for each page.
    if (last - first < m_index.size()) {
        // Ten pages against an index of 100 take ten lookups; a range of a million walks the 100
        // entries below instead.
        for (std::uint64_t page = first;; ++page) {
            const auto found = m_index.find({fileKey, page});
            if (found != m_index.end())
                unindexLocked(found);
            if (page == last)
                break;
        }
        return;
    }
    for (auto it = m_index.begin(); it != m_index.end();) {
        const PageKey& key = it->first;
        if (key.fileKey == fileKey && key.pageIndex >= first && key.pageIndex <= last)
            it = unindexLocked(it);
        else
            ++it;
    }
}

// Needs m_mutex held. Readers keep their bytes, since a slot in use is only orphaned. Returns the
// next entry so that a walk can continue after the erase.
PageCache::Index::iterator PageCache::unindexLocked(Index::iterator found)
{
    PageSlot* slot = found->second;
    const auto next = m_index.erase(found);
    slot->indexed = false;
    if (slot->useCount.load() == 0) {
        unmakeEvictableLocked(slot);
        m_free.push_back(slot);
    } else {
        slot->orphaned = true;
    }
    return next;
}

std::size_t PageCache::pageCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_pages.size();
}

std::size_t PageCache::freeCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_free.size();
}

// Reading resets fails, hits, misses and fill waits to zero; the fallback count is kept.
std::string PageCache::takeStatistics()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::size_t used = 0;
    for (const PageSlot& slot : m_pages)
        used += slot.useCount.load() > 0 ? 1 : 0;
    std::string text;
    // Counts 256 pages as one mb, so a capacity of 16384 shows 64mb.
    text +=
        "Max Size/Pages:" + std::to_string((m_capacity / 256) & 0xFFF) + "mb / " + std::to_string(m_capacity);
    text += "\nAllocated:" + std::to_string(m_pages.size());
    text += "\nFilled pages:" + std::to_string(m_index.size());
    text += "\nCleared pages:" + std::to_string(m_free.size());
    text += "\nUsed pages:" + std::to_string(used);
    text += "\nPage replace fallbacks:" + std::to_string(replaceFallbacks.load());
    text += "\nPage fails:" + std::to_string(fails.exchange(0));
    text += "\nPage hits:" + std::to_string(hits.exchange(0));
    text += "\nPage misses:" + std::to_string(misses.exchange(0));
    text += "\nPage wait for fill:" + std::to_string(waitForFill.exchange(0));
    return text;
}

// Adds no reference, so unless someone else holds the slot it can be evicted and refilled once the
// lock is gone.
PageSlot* PageCache::find(const PageKey& key) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto found = m_index.find(key);
    return found == m_index.end() ? nullptr : found->second;
}

} // namespace veyUtils
