#pragma once

// Keyed caches of scene-graph subtrees. Entries for keys in view stay live; entries that scroll
// out are detached and kept in a bounded pool for the next key instead of being rebuilt.

#include <QSGNode>

#include <cstdint>
#include <deque>
#include <map>

class WaveFormItem;

template <class N> struct NodeAndTransformSet
{
    QSGTransformNode* transform = nullptr;
    N* node = nullptr;
    QSGNode* parent = nullptr;
    bool attached = false;

    // Hangs the transform under a new parent (none: detaches it).
    void setParent(QSGNode* newParent)
    {
        if (newParent != parent) {
            if (parent && transform->parent())
                transform->parent()->removeChildNode(transform);
            if (newParent)
                newParent->appendChildNode(transform);
            parent = newParent;
        }
        attached = parent != nullptr;
    }
};

namespace veyUtils {

template <class K, class E> class Cache
{
public:
    explicit Cache(int32_t poolCapacity) : m_poolCapacity(poolCapacity) {}
    virtual ~Cache() = default;
    Cache(const Cache&) = delete;
    Cache& operator=(const Cache&) = delete;

    virtual E createEntry() = 0;
    virtual bool updateEntry(K key, E entry) = 0;
    virtual void releaseEntry(K key, E entry) = 0;
    virtual void destroyEntry(E entry) = 0;

    const std::map<K, E>& live() const { return m_live; }
    const std::deque<E>& pool() const { return m_pool; }
    int32_t poolCapacity() const { return m_poolCapacity; }

protected:
    std::map<K, E> m_live;
    std::deque<E> m_pool;
    int32_t m_poolCapacity;
};

} // namespace veyUtils

template <class K, class N> class NodeCache : public veyUtils::Cache<K, NodeAndTransformSet<N>*>
{
public:
    using Entry = NodeAndTransformSet<N>*;
    using Base = veyUtils::Cache<K, Entry>;

    NodeCache(WaveFormItem* item, int32_t poolCapacity) : Base(poolCapacity), m_item(item) {}

    // The derived caches have released their own members by now; what is still attached goes
    // with its parent in the scene graph.
    ~NodeCache() override
    {
        m_destroying = true;
        this->m_poolCapacity = 0;
        for (Entry e : this->m_pool)
            NodeCache::destroyEntry(e);
        this->m_pool.clear();
        for (auto& [key, e] : this->m_live) {
            NodeCache::releaseEntry(key, e);
            NodeCache::destroyEntry(e);
        }
        this->m_live.clear();
    }

    Entry createEntry() override
    {
        auto* transform = new QSGTransformNode;
        N* node = makeNode();
        transform->appendChildNode(node);
        initNode(node);
        return new NodeAndTransformSet<N>{transform, node, nullptr, transform->parent() != nullptr};
    }

    void releaseEntry(K, Entry e) override
    {
        if (m_destroying)
            return;
        if (e->transform->parent())
            e->transform->parent()->removeChildNode(e->transform);
        e->parent = nullptr;
        e->attached = false;
    }

    void destroyEntry(Entry e) override
    {
        if (m_destroying && e->attached) {
            delete e;
            return;
        }
        e->transform->removeAllChildNodes();
        if (e->transform->parent())
            e->transform->parent()->removeChildNode(e->transform);
        delete e->transform;
        delete e->node;
        delete e;
    }

    virtual void evictOutside(int first, int last)
    {
        evictIf([first, last](K key) { return int(key) < first || int(key) > last; });
    }

    virtual void initNode(N* node) = 0;

    // The live entry of a key, or a pooled or new one filled for it; null when not ready (the
    // entry then waits in the pool).
    Entry acquire(K key)
    {
        auto found = this->m_live.find(key);
        if (found != this->m_live.end())
            return found->second;
        Entry e = nullptr;
        if (!this->m_pool.empty()) {
            e = this->m_pool.front();
            this->m_pool.pop_front();
        } else {
            e = createEntry();
        }
        if (!this->updateEntry(key, e)) {
            this->m_pool.push_back(e);
            return nullptr;
        }
        this->m_live.emplace(key, e);
        return e;
    }

    Entry find(K key) const
    {
        auto found = this->m_live.find(key);
        return found == this->m_live.end() ? nullptr : found->second;
    }

    void releaseAll()
    {
        evictIf([](K) { return true; });
    }

    void purgePool()
    {
        for (Entry e : this->m_pool)
            destroyEntry(e);
        this->m_pool.clear();
    }

    WaveFormItem* item() const { return m_item; }
    bool destroying() const { return m_destroying; }

protected:
    virtual N* makeNode() { return new N; }

    void keepOrDestroy(Entry e)
    {
        if (int32_t(this->m_pool.size()) < this->m_poolCapacity)
            this->m_pool.push_back(e);
        else
            destroyEntry(e);
    }

    // Releases the live entries whose key matches and pools them (or destroys what the pool
    // has no room for).
    template <class Matches> void evictIf(Matches matches)
    {
        for (auto it = this->m_live.begin(); it != this->m_live.end();) {
            if (!matches(it->first)) {
                ++it;
                continue;
            }
            Entry e = it->second;
            releaseEntry(it->first, e);
            it = this->m_live.erase(it);
            keepOrDestroy(e);
        }
    }

    WaveFormItem* m_item;
    bool m_destroying = false;
};
