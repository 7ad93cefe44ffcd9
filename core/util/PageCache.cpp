#include "util/PageCache.h"

#include <algorithm>

namespace veyUtils {

PageSlot* acquirePage(PageCache& pool)
{
    std::lock_guard<std::mutex> lock(pool.m_mutex);
    PageSlot* page = nullptr;
    if (!pool.m_free.empty()) {
        page = pool.m_free.front();
        pool.m_free.pop_front();
        std::fill(std::begin(page->data), std::end(page->data), 0);
        page->fileKey = 0;
        page->pageIndex = 0;
    } else {
        page = &pool.m_pages.emplace_back();
    }
    page->useCount.store(1);
    return page;
}

void releasePage(PageCache& pool, const PageKey& key)
{
    std::lock_guard<std::mutex> lock(pool.m_mutex);
    auto found = pool.m_index.find(key);
    if (found == pool.m_index.end())
        return;
    PageSlot* page = found->second;
    if (page->useCount.load() > 1) {
        page->useCount.fetch_sub(1);
        return;
    }
    page->useCount.store(0);
    pool.m_free.push_back(page);
    pool.m_index.erase(found);
}

void PageCache::insertPage(const PageKey& key, PageSlot* slot)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    slot->fileKey = key.fileKey;
    slot->pageIndex = key.pageIndex;
    m_index.emplace(key, slot);
}

void PageCache::removePage(const PageKey& key)
{
    releasePage(*this, key);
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

std::string PageCache::takeStatistics()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::size_t used = 0;
    for (const PageSlot& slot : m_pages)
        used += slot.useCount.load() > 0 ? 1 : 0;
    std::string text;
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

PageSlot* PageCache::find(const PageKey& key) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto found = m_index.find(key);
    return found == m_index.end() ? nullptr : found->second;
}

} // namespace veyUtils
