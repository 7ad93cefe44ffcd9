#pragma once

#include "dsp/patch/X7File.h"

#include <atomic>
#include <cstdint>
#include <mutex>

class X7ContentItem;

// Told of what the cache loads and unloads.
class X7ContentListener
{
public:
    enum Code
    {
        Loaded = 0,
        Unloaded = 1,
        OpenFailed = 2,
        LoadFailed = 3
    };
    virtual ~X7ContentListener() = default;
    virtual void notify(int code, const char* path) = 0;
};

// Releases deferred from the audio thread: producers link nodes made beforehand on the control
// side, the cache's maintenance step drains them. There is always one node, the head sentinel.
class X7ContentReleaseQueue
{
public:
    struct Node
    {
        X7ContentItem* item = nullptr;
        std::atomic<Node*> next{nullptr};
    };

    X7ContentReleaseQueue();
    ~X7ContentReleaseQueue();
    X7ContentReleaseQueue(const X7ContentReleaseQueue&) = delete;
    X7ContentReleaseQueue& operator=(const X7ContentReleaseQueue&) = delete;

    // Control side: a node for a later push (new).
    static Node* makeNode(X7ContentItem* item = nullptr);
    // Any thread, the audio thread included: no allocation, no lock. Null is ignored.
    void push(Node* node);
    // The consumer side: releases the items of every queued node and frees the nodes.
    void drain();
    bool isEmpty() const { return m_head->next.load(std::memory_order_acquire) == nullptr; }

private:
    Node* m_head;
    std::atomic<Node*> m_tail;
};

// The instance's shared content cache: units load their samples once through it, with the
// path handler resolving content paths. Items released by everyone age for five maintenance
// passes before they are unloaded. Loading and maintenance take the cache's lock; neither runs
// on the audio thread.
class X7ContentCache
{
public:
    explicit X7ContentCache(X7PathHandler* handler);
    ~X7ContentCache();
    X7ContentCache(const X7ContentCache&) = delete;
    X7ContentCache& operator=(const X7ContentCache&) = delete;

    X7PathHandler* pathHandler() const { return m_pathHandler; }
    // Takes the handler (null: the default one) and deletes the one it had. Only before the
    // units load content: a load in progress holds the cache's lock.
    void setPathHandler(X7PathHandler* handler);
    long bytes() const { return m_bytes; }

    void setListener(X7ContentListener* listener) { m_listener = listener; }
    X7ContentListener* listener() const { return m_listener; }
    void setFloatDataAllowed(bool allowed) { m_floatDataAllowed = allowed; }
    bool floatDataAllowed() const { return m_floatDataAllowed; }

    // Lists a shared item (announced unless quiet); an unshared one is only cut loose.
    X7ContentItem* registerItem(X7ContentItem* item, bool share, bool quiet);
    // A listed item of that path that has not aged past reviving, with one more reference;
    // a normal request announces an item loaded quietly.
    X7ContentItem* find(const char* path, bool quiet);
    // The maintenance step: drains the release queue, ages unreferenced items, unloads the
    // ones aged out and now and then logs the byte total.
    void idle();

    X7ContentReleaseQueue& releaseQueue() { return m_releaseQueue; }
    // Called by X7ContentItem::release when a listed item's count reaches 0.
    void noteReleased() { ++m_released; }
    int itemCount() const;
    std::recursive_mutex& mutex() { return m_mutex; }
    void notify(int code, const char* path)
    {
        if (m_listener)
            m_listener->notify(code, path);
    }

private:
    X7PathHandler* m_pathHandler;
    X7ContentListener* m_listener = nullptr;
    bool m_floatDataAllowed = false;
    X7ContentItem* m_head = nullptr;
    long m_bytes = 0;
    long m_reportedBytes = 0;
    std::atomic<int32_t> m_released{0};
    int32_t m_lastSeenReleased = 0;
    int32_t m_calls = 0;
    X7ContentReleaseQueue m_releaseQueue;
    std::recursive_mutex m_mutex;
};
