#pragma once

#include "library/jobs/CollectionJob.h"

#include <QCache>
#include <QObject>

// The browser's recent complete collection results, keyed by their request and bounded by
// the number of tracks they hold, least recently used first out.
class TrackCollectionCache : public QObject
{
    Q_OBJECT
public:
    // What a look-up found for a request.
    enum class Lookup
    {
        Miss,
        // The same request: the cached collection can be shown as it is.
        Hit,
        // A shorter search text on the same rows: the job searches within that result.
        Refine,
    };

    explicit TrackCollectionCache(int maxCost);
    ~TrackCollectionCache() override;

    // An entry costs its collection's tracks plus this.
    static constexpr int kEntryOverhead = 256;

    // Finds the request, or the same request with a shorter search text (down to none). A hit
    // on an incomplete collection drops that entry and ends as a miss. On Hit the request's
    // target collection is the cached one, on Refine its source collection.
    Lookup lookup(CollectionJob::Settings& request);
    // Keeps a request whose target collection is complete; too large ones are not kept.
    bool insert(const CollectionJob::Settings& request);
    void clear() { m_cache.clear(); }
    bool isEmpty() const { return m_cache.isEmpty(); }
    int count() const { return m_cache.count(); }
    int totalCost() const { return m_cache.totalCost(); }
    int maxCost() const { return m_cache.maxCost(); }

private:
    QCache<CollectionJob::Settings, CollectionJob::Settings> m_cache;
};
