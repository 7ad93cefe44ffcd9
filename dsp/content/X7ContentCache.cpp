/*
 * Keeps a list of shared content items and unloads them some time after their last reference goes.
 * An item enters through registerItem, is handed out again by find, and on its last release stays
 * listed with a count of 0. Each idle pass then lowers that count until the item is deleted or
 * find revives it. Releases that must not lock or free go through the queue, which idle drains.
 */
#include "dsp/content/X7ContentCache.h"

#include "dsp/content/X7ContentItem.h"
#include "dsp/patch/X7Debug.h"

#include <cstring>

// Head and tail start on the same sentinel, which relies on m_head being declared before m_tail.
X7ContentReleaseQueue::X7ContentReleaseQueue() : m_head(new Node), m_tail(m_head) {}

X7ContentReleaseQueue::~X7ContentReleaseQueue()
{
    for (Node* n = m_head; n;) {
        Node* following = n->next.load(std::memory_order_acquire);
        X7ContentItem::release(n->item);
        delete n;
        n = following;
    }
}

X7ContentReleaseQueue::Node* X7ContentReleaseQueue::makeNode(X7ContentItem* item)
{
    Node* node = new Node;
    node->item = item;
    return node;
}

void X7ContentReleaseQueue::push(Node* node)
{
    if (!node)
        return; // nothing to retire; a null link would cut the queue
    node->next.store(nullptr, std::memory_order_relaxed);
    // The exchange gives each producer its own predecessor, so no two write the same link. Until
    // the next store the chain is cut there; a drain at that moment stops early and the following
    // one picks up the rest.
    Node* previous = m_tail.exchange(node, std::memory_order_acq_rel);
    previous->next.store(node, std::memory_order_release);
}

void X7ContentReleaseQueue::drain()
{
    while (Node* successor = m_head->next.load(std::memory_order_acquire)) {
        Node* old = m_head;
        X7ContentItem* item = successor->item;
        m_head = successor;
        X7ContentItem::release(item);
        // The popped node stays as the new sentinel, so its item is cleared or it would be
        // released again later. The old node can go because its link is set, which means its
        // producer is done with it.
        successor->item = nullptr;
        X7ContentItem::release(old->item);
        delete old;
    }
}

X7ContentCache::X7ContentCache(X7PathHandler* handler)
    : m_pathHandler(handler ? handler : defaultPathHandler())
{
}

void X7ContentCache::setPathHandler(X7PathHandler* handler)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    X7PathHandler* old = m_pathHandler;
    m_pathHandler = handler ? handler : defaultPathHandler();
    // Passing the current handler again must not delete it.
    if (old != m_pathHandler)
        delete old;
}

X7ContentCache::~X7ContentCache()
{
    x7DebugPrintf(X7DebugLevel::Lifecycle, "~content %p", static_cast<void*>(this));
    m_releaseQueue.drain();
    // Items still held by units outlive the cache as unshared items; the rest go now.
    for (X7ContentItem* item = m_head; item;) {
        X7ContentItem* following = item->next;
        item->next = nullptr;
        // Deleting a map releases its samples. One further down the list still has its cache and
        // is just counted down, so following stays valid; one already passed is deleted by its
        // last release.
        item->cache = nullptr;
        if (item->refCount <= 0)
            delete item;
        item = following;
    }
    delete m_pathHandler;
}

X7ContentItem* X7ContentCache::registerItem(X7ContentItem* item, bool share, bool quiet)
{
    if (!item)
        return nullptr;
    if (!share) {
        item->cache = nullptr;
        return item;
    }
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    item->cache = this;
    m_bytes += item->dataSize;
    item->next = m_head;
    m_head = item;
    if (quiet)
        item->notAnnounced = true;
    else
        notify(X7ContentListener::Loaded, item->path());
    return item;
}

X7ContentItem* X7ContentCache::find(const char* path, bool quiet)
{
    if (!path)
        return nullptr;
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    for (X7ContentItem* item = m_head; item; item = item->next) {
        // An item at -4 would be unloaded by the next pass, so it is left to go; counts from -3 to
        // 0 are revived as 1.
        if (item->refCount < -3 || std::strcmp(item->path(), path) != 0)
            continue;
        item->refCount = item->refCount <= 0 ? 1 : item->refCount + 1;
        x7DebugPrintf(X7DebugLevel::Content, "    content already loaded - will be shared");
        if (!quiet && item->notAnnounced) {
            item->notAnnounced = false;
            notify(X7ContentListener::Loaded, item->path());
        }
        return item;
    }
    return nullptr;
}

void X7ContentCache::idle()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // Draining first lets items released through the queue start aging in this same pass.
    m_releaseQueue.drain();
    const int32_t released = m_released.load(std::memory_order_acquire);
    if (released != m_lastSeenReleased) {
        bool aging = false;
        for (X7ContentItem** slot = &m_head; *slot;) {
            X7ContentItem* item = *slot;
            if (item->refCount >= 1) {
                slot = &item->next;
                continue;
            }
            aging = true;
            // From 0 the passes give -1, -2, -3, -4 and, on the fifth, -5, which unloads the item.
            if (--item->refCount > -5) {
                slot = &item->next;
                continue;
            }
            x7DebugPrintf(X7DebugLevel::Content, "  unload shared content: %s", item->path());
            notify(X7ContentListener::Unloaded, item->path());
            *slot = item->next;
            m_bytes -= item->dataSize;
            delete item;
        }
        // While anything is still aging the old number is kept, so later passes walk the list
        // again without a new release.
        if (!aging)
            m_lastSeenReleased = released;
    }
    if (++m_calls >= 51) {
        m_calls = 0;
        if (m_bytes != m_reportedBytes) {
            x7DebugPrintf(X7DebugLevel::Content, "  content = %ld bytes (was: %ld)", long(m_bytes),
                          long(m_reportedBytes));
            m_reportedBytes = m_bytes;
        }
    }
}

// Counts aging items too. It takes no lock, so the list must not change meanwhile.
int X7ContentCache::itemCount() const
{
    int n = 0;
    for (const X7ContentItem* item = m_head; item; item = item->next)
        ++n;
    return n;
}
