#include "util/PageCache.h"

namespace veyUtils {

PageSlot* acquirePage(PageCache& pool)
{
    std::lock_guard<std::mutex> lock(pool.m_mutex);
    PageSlot& page = pool.m_pages.emplace_back();
    page.useCount.fetch_add(1);
    return &page;
}

void releasePage(PageCache& pool, const PageKey& key)
{
    std::lock_guard<std::mutex> lock(pool.m_mutex);
    auto found = pool.m_index.find(key);
    if (found == pool.m_index.end())
        return;
    pool.m_free.push_back(found->second);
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

PageSlot* PageCache::find(const PageKey& key) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto found = m_index.find(key);
    return found == m_index.end() ? nullptr : found->second;
}

} // namespace veyUtils
