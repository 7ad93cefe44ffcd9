#include "library/controllers/TrackCollectionCache.h"

#include <limits>

TrackCollectionCache::TrackCollectionCache(int maxCost) : QObject(nullptr), m_cache(maxCost) {}

TrackCollectionCache::~TrackCollectionCache() = default;

TrackCollectionCache::Lookup TrackCollectionCache::lookup(CollectionJob::Settings& request)
{
    if (m_cache.isEmpty())
        return Lookup::Miss;
    CollectionJob::Settings key = request;
    for (;;) {
        // QCache::object moves the entry to the front of the recency order.
        if (CollectionJob::Settings* cached = m_cache.object(key)) {
            const std::shared_ptr<librarian::TrackCollection> collection = cached->targetCollection;
            if (!collection || !collection->isComplete()) {
                m_cache.remove(key);
                return Lookup::Miss;
            }
            if (cached->searchText == request.searchText) {
                request.targetCollection = collection;
                return Lookup::Hit;
            }
            request.sourceCollection = collection;
            return Lookup::Refine;
        }
        if (key.searchText.isEmpty())
            return Lookup::Miss;
        key.searchText.chop(1);
    }
}

bool TrackCollectionCache::insert(const CollectionJob::Settings& request)
{
    if (!request.targetCollection)
        return false;
    const std::size_t tracks = request.targetCollection->count();
    const int cost = tracks > std::size_t(std::numeric_limits<int>::max() - kEntryOverhead)
                         ? std::numeric_limits<int>::max()
                         : int(tracks) + kEntryOverhead;
    // QCache drops an equal key first and refuses (deleting the copy) what exceeds the maximum.
    return m_cache.insert(request, new CollectionJob::Settings(request), cost);
}
