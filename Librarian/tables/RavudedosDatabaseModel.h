#pragma once

#include "Librarian/tables/Ravudedos.h"

#include <map>
#include <memory>
#include <set>
#include <utility>
#include <vector>

namespace librarian {

class DatabaseInterruptor;
class TrackCollection;

// Keeps the crate tree's memberships: a ravudedo holds a row for every track of its
// children, counted by membershipReference (0: a direct member; n: held by n children).
struct RavudedosDatabaseModel
{
    // Where a moved ravudedo goes relative to the target.
    enum InsertLocation : int
    {
        Before = 0,
        FirstChild = 1,
        After = 2,
    };

    using Connection = std::shared_ptr<DatabaseConnectionInterface>;
    using Keys = RavudedoEntitiesQueries::Keys;

    // Adds tracks directly, before the row of `position` (the null key appends), and
    // propagates the new ones up the tree; one transaction.
    static int addTracks(const Connection& connection, long long listId, const Keys& tracks,
                         const RavudedoTrackKey& position);
    static int addTracksToParent(const Connection& connection, long long listId, const Keys& tracks);
    // A child of the list no longer holds the tracks.
    static int removeTracksFromParent(const Connection& connection, long long listId, const Keys& tracks);
    // Deletes the rows of the list and of its descendants and updates its ancestors.
    static int removeTracksOfList(const Connection& connection, long long listId);
    // Removes the ravudedo with its subtree and closes the gap in its siblings' chain; one
    // transaction.
    static int removeList(const Connection& connection, long long listId);
    // Moves the ravudedo before or after the target, or makes it the target's first child
    // (target 0: the root), carrying its tracks from the old ancestors to the new ones;
    // one transaction. 88 for another location, 116 when the new parent has a child of
    // its title, 143 for a broken sibling chain, 150 for a place inside its own subtree.
    static int reorderList(const Connection& connection, long long listId, long long targetId, int location);
    // The children of a parent in sibling order; 143 when the chain is broken.
    static int orderedChildren(const Connection& connection, long long parentId,
                               std::vector<long long>& children);
    // Appends the ravudedo's tracks that pass the collection's filters, sorted, as list
    // entries numbered in chain order. Interruptible through the interruptor (29).
    static int fillTrackCollection(const Connection& connection, long long listId,
                                   const std::shared_ptr<TrackCollection>& collection,
                                   DatabaseInterruptor& interruptor,
                                   const std::vector<std::pair<int, int>>& sortOrder);
    static int SQL_SELECT_filteredTracksForList(const Connection& connection, long long listId,
                                                const std::shared_ptr<TrackCollection>& collection,
                                                const std::vector<std::pair<int, int>>& sortOrder);
    // The statement text and its bound values after the list id.
    static std::string filteredTracksStatement(const std::map<int, std::set<ValueVariant>>& filters,
                                               const std::vector<std::pair<int, int>>& sortOrder,
                                               std::vector<ValueVariant>& values);
    // The keys whose row in the list is held by exactly one child.
    static int SQL_SELECT_tracksWithSingleMembership(const Connection& connection, long long listId,
                                                     const Keys& tracks, Keys& found)
    {
        return RavudedoEntitiesQueries::SQL_SELECT_tracksWithSingleMembership(connection, listId, tracks,
                                                                              found);
    }
};

} // namespace librarian
