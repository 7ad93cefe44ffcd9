#pragma once

#include "Librarian/collection/TrackCollection.h"

#include <memory>
#include <type_traits>
#include <utility>

namespace librarian {

namespace detail {
template <class T, class = void> struct ReactsToInserted : std::false_type
{
};
template <class T>
struct ReactsToInserted<T, std::void_t<decltype(std::declval<T&>().onTrackCollectionTracksInserted(
                               std::declval<const std::shared_ptr<TrackCollection>&>(), 0, 0))>>
    : std::true_type
{
};
template <class T, class = void> struct ReactsToInvalidated : std::false_type
{
};
template <class T>
struct ReactsToInvalidated<T, std::void_t<decltype(std::declval<T&>().onTrackCollectionInvalidated(
                                  std::declval<const std::shared_ptr<TrackCollection>&>()))>> : std::true_type
{
};
template <class T, class = void> struct ReactsToComplete : std::false_type
{
};
template <class T>
struct ReactsToComplete<T, std::void_t<decltype(std::declval<T&>().onTrackCollectionComplete(
                               std::declval<const std::shared_ptr<TrackCollection>&>()))>> : std::true_type
{
};
} // namespace detail

// The object through which a GUI model or controller observes one collection: it forwards
// the calls its owner has a handler for (onTrackCollectionTracksInserted,
// onTrackCollectionInvalidated, onTrackCollectionComplete) and drops the others. The owner
// outlives its forwarder; the collection holds the forwarder by weak reference.
template <class Owner>
class TrackCollectionObserverForwarder
    : public TrackCollectionChangeObserverInterface,
      public std::enable_shared_from_this<TrackCollectionObserverForwarder<Owner>>
{
public:
    explicit TrackCollectionObserverForwarder(Owner* owner) : m_owner(owner) {}

    // Leaves the previous collection and joins the new one (an empty pointer only
    // leaves); a collection whose filter values are current is complete at once.
    void setCollection(const std::shared_ptr<TrackCollection>& collection)
    {
        const std::weak_ptr<TrackCollectionChangeObserverInterface> self = this->weak_from_this();
        if (const std::shared_ptr<TrackCollection> previous = m_collection.lock())
            previous->removeObserver(self);
        m_collection = collection;
        if (!collection)
            return;
        collection->addObserver(self);
        if (collection->uniqueFilterValuesCurrent())
            collectionComplete(collection);
    }
    std::shared_ptr<TrackCollection> collection() const { return m_collection.lock(); }

    void tracksInserted(const std::shared_ptr<TrackCollection>& collection, int first, int count) override
    {
        if constexpr (detail::ReactsToInserted<Owner>::value)
            m_owner->onTrackCollectionTracksInserted(collection, first, count);
    }
    void collectionInvalidated(const std::shared_ptr<TrackCollection>& collection) override
    {
        if constexpr (detail::ReactsToInvalidated<Owner>::value)
            m_owner->onTrackCollectionInvalidated(collection);
    }
    void collectionComplete(const std::shared_ptr<TrackCollection>& collection) override
    {
        if constexpr (detail::ReactsToComplete<Owner>::value)
            m_owner->onTrackCollectionComplete(collection);
    }

private:
    Owner* m_owner;
    std::weak_ptr<TrackCollection> m_collection;
};

} // namespace librarian
