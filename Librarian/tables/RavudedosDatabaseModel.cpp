/*
 * Edits the tree of lists in Ravudedos and reads their tracks back under filters and sort orders.
 * A parent list also holds the tracks of the lists below it, with a count of the children that
 * supply them, so adds, removals and moves walk up through parentOf until parent 0. Keys go up
 * from a list only when it gained or lost their rows; otherwise its count absorbs the change.
 * Siblings form a chain through nextRavudedoId, where 0 marks the last one and -1 a node taken out
 * during a move. Adds join an open transaction, while removeList and reorderList begin their own,
 * so any failing step rolls all of it back.
 */
#include "Librarian/tables/RavudedosDatabaseModel.h"

#include "Librarian/base/Errors.h"
#include "Librarian/collection/TrackCollection.h"
#include "Librarian/library/Database.h"
#include "Librarian/library/DatabaseInterruptor.h"
#include "Librarian/library/Librarian.h"
#include "Librarian/library/Uuid.h"
#include "Librarian/schema/RowStatements.h"
#include "Librarian/sqlite/DatabaseConnection.h"
#include "Librarian/sqlite/Statement.h"
#include "Librarian/tables/Track.h"

#include <algorithm>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <stdexcept>

namespace librarian {

namespace {

using Keys = RavudedosDatabaseModel::Keys;

// Set difference that keeps the order of `keys`, which later becomes the insertion order in the
// list. Duplicates within `keys` survive, so callers that need unique keys must drop them first.
// Keys match only when both id and uuid are equal, as the same id in two databases means two
// different tracks.
Keys without(const Keys& keys, const Keys& removed)
{
    const std::set<RavudedoTrackKey> gone(removed.begin(), removed.end());
    Keys rest;
    for (const RavudedoTrackKey& key : keys) {
        if (!gone.count(key))
            rest.push_back(key);
    }
    return rest;
}

int parentOf(const RavudedosDatabaseModel::Connection& connection, long long listId, long long& parent)
{
    return RavudedosQueries::SQL_SELECT_parentOf(connection, listId, parent);
}

int touch(const RavudedosDatabaseModel::Connection& connection, long long listId)
{
    // The empty prefix selects the statement cached on the connection; a schema prefix would have
    // it prepared anew on each call.
    return RavudedosQueries::SQL_UPDATE_touchLastEditTime(connection, std::string(), listId);
}

// The keys of the list's rows in row order.
int rowsOf(DatabaseConnectionInterface& connection, long long listId, Keys& keys)
{
    std::shared_ptr<StatementInterface> statement;
    // Selects by listId alone and does not follow nextEntityId, so rows that a damaged chain no
    // longer reaches are returned as well. Removal depends on that to leave no row behind.
    static const std::string text = "SELECT trackId, databaseUuid FROM RavudedoEntities WHERE listId = ?";
    if (const int result = connection.createStatement(text, statement))
        return result;
    std::lock_guard<StatementInterface> lock(*statement);
    if (const int result = statement->bindValues({ValueVariant(listId)}))
        return result;
    return RavudedoEntitiesQueries::readKeys(*statement, keys);
}

// Hands the keys the list newly holds on to its parent, then touches the list.
int propagateUp(const RavudedosDatabaseModel::Connection& connection, long long listId, const Keys& added)
{
    // Forms a mutual recursion with addTracksToParent: the parent inserts what it lacks and comes
    // back here with only those keys. It ends at the root (parent 0) or at the first ancestor that
    // already had all the keys. The touch comes after the recursion, so ancestors are touched
    // before the list, and it happens even when `added` is empty.
    long long parent = 0;
    if (const int result = parentOf(connection, listId, parent))
        return result;
    if (parent != 0 && !added.empty()) {
        if (const int result = RavudedosDatabaseModel::addTracksToParent(connection, parent, added))
            return result;
    }
    return touch(connection, listId);
}

} // namespace

// Adds the keys before the track at `position`, or at the end for the empty position (0, "").
// Everything runs in one transaction, so the list, its ancestors and their counts change together
// or not at all. An empty `tracks` returns at once, without a touch.
int RavudedosDatabaseModel::addTracks(const Connection& connection, long long listId, const Keys& tracks,
                                      const RavudedoTrackKey& position)
{
    if (tracks.empty())
        return error::Success;
    return RavudedoEntitiesQueries::inTransaction(connection, [&]() -> int {
        // The existing-tracks query compares against stored rows only, so a key given twice would
        // be inserted twice. Keeping the first occurrence preserves the caller's order: A, B, A
        // becomes A, B.
        Keys unique;
        std::set<RavudedoTrackKey> seen;
        for (const RavudedoTrackKey& key : tracks) {
            if (seen.insert(key).second)
                unique.push_back(key);
        }
        Keys existing;
        if (const int result =
                RavudedoEntitiesQueries::SQL_SELECT_existingTracks(connection, listId, unique, existing))
            return result;
        // With unique keys A, B and a list that holds B already, `existing` is B and `added` is A.
        // B keeps its row and its place and only has its membership reset; A alone is inserted and
        // passed up to the parent.
        const Keys added = without(unique, existing);
        if (const int result =
                RavudedoEntitiesQueries::SQL_UPDATE_resetMembership(connection, listId, existing))
            return result;
        // The chain links rows by entry id, so the position's track key has to be turned into one
        // first. 0 stands for the end of the list.
        long long before = 0;
        if (const int result =
                RavudedoEntitiesQueries::SQL_SELECT_findTrackLinkId(connection, listId, position, before))
            return result;
        if (const int result = RavudedoEntitiesQueries::insertTracksBefore(connection, listId, added, before))
            return result;
        return propagateUp(connection, listId, added);
    });
}

// Takes over tracks that a child list has newly gained. Keys already held get their count raised,
// since one more child now supplies them, and go no further; missing keys are appended and handed
// on to the next parent. `tracks` must be free of duplicates, which both callers ensure. When it
// is reached from addTracks or reorderList, inTransaction joins the transaction that is already
// open.
int RavudedosDatabaseModel::addTracksToParent(const Connection& connection, long long listId,
                                              const Keys& tracks)
{
    return RavudedoEntitiesQueries::inTransaction(connection, [&]() -> int {
        Keys existing;
        if (const int result =
                RavudedoEntitiesQueries::SQL_SELECT_existingTracks(connection, listId, tracks, existing))
            return result;
        const Keys added = without(tracks, existing);
        if (const int result =
                RavudedoEntitiesQueries::SQL_UPDATE_incrementMembership(connection, listId, existing))
            return result;
        if (const int result = RavudedoEntitiesQueries::appendInheritedTracks(connection, listId, added))
            return result;
        return propagateUp(connection, listId, added);
    });
}

// Counterpart of addTracksToParent for tracks that a child has lost. It opens no transaction
// itself, so a caller has to hold one if a failure halfway up is to undo the levels already
// changed.
int RavudedosDatabaseModel::removeTracksFromParent(const Connection& connection, long long listId,
                                                   const Keys& tracks)
{
    Keys single;
    if (const int result = SQL_SELECT_tracksWithSingleMembership(connection, listId, tracks, single))
        return result;
    // Suppose A is supplied by one child and B by two, and both are removed. A was held only
    // through the child that lost it, so its row is deleted; B still has another supplier and only
    // has its count lowered. The split must be read before either write, because the writes change
    // the counts it is based on.
    const Keys remaining = without(tracks, single);
    if (!remaining.empty()) {
        if (const int result =
                RavudedoEntitiesQueries::SQL_UPDATE_decrementMembership(connection, listId, remaining))
            return result;
    }
    if (!single.empty()) {
        if (const int result = RavudedoEntitiesQueries::SQL_DELETE_tracks(connection, listId, single))
            return result;
    }
    long long parent = 0;
    if (const int result = parentOf(connection, listId, parent))
        return result;
    // Only the keys whose rows went from this list are passed up, because for the grandparent this
    // list still supplies the others. The walk goes on to the root even when `single` is empty,
    // but only lists that lost a row are touched.
    if (parent != 0) {
        if (const int result = removeTracksFromParent(connection, parent, single))
            return result;
    }
    return single.empty() ? error::Success : touch(connection, listId);
}

// Empties the list and the lists below it, then takes the tracks out of the ancestors. Deleting
// the same keys below is enough because adding passes a child's tracks up, so the list's keys
// cover those of its descendants. It does not open a transaction; removeList supplies one.
int RavudedosDatabaseModel::removeTracksOfList(const Connection& connection, long long listId)
{
    // The keys have to be read before the delete, as the steps for the descendants and the parent
    // need them after the rows are gone.
    Keys tracks;
    if (const int result = rowsOf(*connection, listId, tracks))
        return result;
    if (const int result = RavudedoEntitiesQueries::SQL_DELETE_tracks(connection, listId, tracks))
        return result;
    if (const int result = RavudedoEntitiesQueries::SQL_DELETE_tracksOfChildren(connection, listId, tracks))
        return result;
    long long parent = 0;
    if (const int result = parentOf(connection, listId, parent))
        return result;
    if (parent != 0) {
        if (const int result = removeTracksFromParent(connection, parent, tracks))
            return result;
    }
    return touch(connection, listId);
}

int RavudedosDatabaseModel::removeList(const Connection& connection, long long listId)
{
    return RavudedoEntitiesQueries::inOwnTransaction(connection, [&]() -> int {
        if (const int result = removeTracksOfList(connection, listId))
            return result;
        // The sibling that named the node as its successor now names the node's successor,
        // and the nodes below it go too (nothing else removes them).
        long long predecessor = 0;
        // RowNotFound only means that the node is the first among its siblings and leaves nothing
        // to relink. Both neighbours are read before the delete, because the node's own row holds
        // the link to its successor.
        const int found = RavudedosQueries::SQL_SELECT_predecessorOf(connection, listId, predecessor);
        if (found != error::Success && found != error::RowNotFound)
            return found;
        long long next = 0;
        if (const int result = RavudedosQueries::SQL_SELECT_nextOf(connection, listId, next))
            return result;
        // The recursion starts from the node's children, so the node itself is left for the next
        // step. UNION drops ids already collected, so it would end even if parent links formed a
        // loop.
        if (const int result = connection->executeWithValues(
                "WITH ChildrenCTE AS ( SELECT id FROM Ravudedos WHERE "
                "parentRavudedoId = ? UNION SELECT g.id FROM "
                "Ravudedos g INNER JOIN ChildrenCTE c ON g.parentRavudedoId = c.id "
                ") DELETE FROM Ravudedos WHERE id IN "
                "( SELECT id FROM ChildrenCTE )",
                {ValueVariant(listId)}))
            return result;
        if (const int result = RavudedosQueries::SQL_DELETE_ravudedo(connection, listId))
            return result;
        // With siblings 5, 7, 9 and 7 removed, predecessor is 5 and next is 9, so 5 now points at
        // 9. If 9 is removed, next is 0 and 7 becomes the last. Relinking after the delete means
        // that no two siblings point at the same successor in between.
        if (found == error::Success)
            return RavudedosQueries::SQL_UPDATE_setNext(connection, predecessor, next);
        return error::Success;
    });
}

// Lists the children of a parent from first to last by following their links, or answers
// BrokenSiblingChain when they do not form one single chain. Nodes with a link of -1 are left out,
// which is how a node that reorderList has taken out stays invisible here.
int RavudedosDatabaseModel::orderedChildren(const Connection& connection, long long parentId,
                                            std::vector<long long>& children)
{
    children.clear();
    std::shared_ptr<StatementInterface> statement;
    if (const int result = connection->createStatement(
            "SELECT id, nextRavudedoId FROM Ravudedos WHERE parentRavudedoId = ? AND nextRavudedoId != -1",
            statement))
        return result;
    std::vector<std::pair<long long, long long>> rows;
    {
        std::lock_guard<StatementInterface> lock(*statement);
        if (const int result = statement->bindValues({ValueVariant(parentId)}))
            return result;
        for (;;) {
            const int step = statement->executeForNextResult();
            if (step == error::Done)
                break;
            if (step != error::Success)
                return step;
            ValueVariant id;
            ValueVariant next;
            if (const int result = statement->readValue(ValueKind::LongLong, 0, id))
                return result;
            if (const int result = statement->readValue(ValueKind::LongLong, 1, next))
                return result;
            const long long* idValue = std::get_if<long long>(&id);
            const long long* nextValue = std::get_if<long long>(&next);
            rows.emplace_back(idValue ? *idValue : 0, nextValue ? *nextValue : 0);
        }
    }
    // A lone child is returned as it is, without checking that its link is 0.
    if (rows.size() <= 1) {
        for (const auto& row : rows)
            children.push_back(row.first);
        return error::Success;
    }
    // Maps each successor to the node before it, so the chain can be walked backwards from its
    // last node. Rows 5→7, 7→9, 9→0 give {7:5, 9:7} and last 9; the walk yields 9, 7, 5, and the
    // reverse at the end makes it 5, 7, 9.
    std::map<long long, long long> pointingAt;
    long long last = 0;
    int lastCount = 0;
    for (const auto& [id, next] : rows) {
        if (next == id)
            return error::BrokenSiblingChain;
        if (next == 0) {
            last = id;
            ++lastCount;
        } else {
            pointingAt[next] = id;
        }
    }
    if (lastCount != 1)
        return error::BrokenSiblingChain;
    for (long long id = last; children.size() < rows.size();) {
        children.push_back(id);
        const auto before = pointingAt.find(id);
        if (before == pointingAt.end())
            break;
        id = before->second;
    }
    // A shorter walk means that some rows hang off the chain: a separate loop, a link to a node
    // that is not a sibling, or two nodes naming the same successor, of which the map keeps only
    // one.
    if (children.size() != rows.size())
        return error::BrokenSiblingChain;
    std::reverse(children.begin(), children.end());
    return error::Success;
}

namespace {

// Puts M before or after T among their (now common) siblings, or first under its parent.
int place(const RavudedosDatabaseModel::Connection& connection, long long moved, long long target,
          int location, long long parent)
{
    // Expects the moved node to be out of the chain already, with link -1. The neighbour is turned
    // to the moved node before the moved node gets its own successor, so no two siblings share a
    // successor in between. Without a predecessor the target was first, and the moved node simply
    // takes its place at the front.
    if (location == RavudedosDatabaseModel::Before) {
        long long before = 0;
        const int found = RavudedosQueries::SQL_SELECT_predecessorOf(connection, target, before);
        if (found != error::Success && found != error::RowNotFound)
            return found;
        if (found == error::Success) {
            if (const int result = RavudedosQueries::SQL_UPDATE_setNext(connection, before, moved))
                return result;
        }
        return RavudedosQueries::SQL_UPDATE_setNext(connection, moved, target);
    }
    if (location == RavudedosDatabaseModel::After) {
        long long after = 0;
        if (const int result = RavudedosQueries::SQL_SELECT_nextOf(connection, target, after))
            return result;
        if (const int result = RavudedosQueries::SQL_UPDATE_setNext(connection, target, moved))
            return result;
        return RavudedosQueries::SQL_UPDATE_setNext(connection, moved, after);
    }
    // The moved node still has link -1 and is therefore absent from `children`, so it cannot be
    // made its own successor. Under an empty parent it gets 0 and is the only child.
    std::vector<long long> children;
    if (const int result = RavudedosDatabaseModel::orderedChildren(connection, parent, children))
        return result;
    return RavudedosQueries::SQL_UPDATE_setNext(connection, moved, children.empty() ? 0 : children.front());
}

} // namespace

// Moves a node before or after the target, or makes it the target's first child, in which case
// target 0 means the root. The steps are ordered: check the destination, take the node out of its
// chain, shift its tracks between the old and new ancestors, change the parent, and link it in. A
// move under the same parent changes links only, without touching tracks or edit time.
int RavudedosDatabaseModel::reorderList(const Connection& connection, long long listId, long long targetId,
                                        int location)
{
    if (listId == targetId)
        return error::Success;
    if (location != Before && location != FirstChild && location != After)
        return error::NotSupported;
    return RavudedoEntitiesQueries::inOwnTransaction(connection, [&]() -> int {
        long long oldParent = 0;
        if (const int result = parentOf(connection, listId, oldParent))
            return result;
        long long newParent = targetId;
        if (location != FirstChild) {
            if (const int result = parentOf(connection, targetId, newParent))
                return result;
        }
        // A place inside the moved node's own subtree would cut it off from the root.
        long long ancestor = newParent;
        // Climbs from the new parent to the root; meeting the moved node on the way means that the
        // destination lies inside its subtree or is the node itself. `ancestor` can be both
        // argument and result because the id is passed by value. The depth limit ends the climb if
        // parent links form a loop.
        for (int depth = 0; ancestor != 0 && depth < 100000; ++depth) {
            if (ancestor == listId)
                return error::MoveIntoOwnSubtree;
            if (const int result = parentOf(connection, ancestor, ancestor))
                return result;
        }

        long long successor = 0;
        if (const int result = RavudedosQueries::SQL_SELECT_nextOf(connection, listId, successor))
            return result;
        // Taking the node out first keeps it and its predecessor from both naming the successor.
        // It also lets place() see the chain as it is without the node: moving 7 before 9 in 5, 7,
        // 9 first gives 5→9, then finds 5 as predecessor of 9 and restores 5→7→9.
        if (const int result = RavudedosQueries::SQL_UPDATE_setNext(connection, listId, -1))
            return result;
        long long predecessor = 0;
        const int found = RavudedosQueries::SQL_SELECT_predecessorOf(connection, listId, predecessor);
        if (found != error::Success && found != error::RowNotFound)
            return found;
        if (found == error::Success) {
            if (const int result = RavudedosQueries::SQL_UPDATE_setNext(connection, predecessor, successor))
                return result;
        }

        if (oldParent != newParent) {
            // The list itself is not used afterwards; the call makes the move fail if the new
            // parent's sibling chain is broken, before any tracks are shifted.
            std::vector<long long> children;
            if (const int result = orderedChildren(connection, newParent, children))
                return result;
            bool clash = false;
            if (const int result =
                    RavudedosQueries::SQL_SELECT_siblingHasSameTitle(connection, newParent, listId, clash))
                return result;
            // The links changed above are undone here too, since a nonzero answer makes
            // inOwnTransaction roll back.
            if (clash)
                return error::TitleUsedUnderParent;
            Keys tracks;
            if (const int result = RavudedoEntitiesQueries::SQL_SELECT_returnOrderedTracksForList(
                    connection, listId, tracks))
                return result;
            Keys unique;
            std::set<RavudedoTrackKey> seen;
            for (const RavudedoTrackKey& key : tracks) {
                if (seen.insert(key).second)
                    unique.push_back(key);
            }
            // Removal comes before adding, so an ancestor common to both parents has its counts
            // lowered and then raised again. A track it held through the old branch alone is
            // deleted there and added anew, so it does not keep its former place in that ancestor.
            if (oldParent != 0) {
                if (const int result = removeTracksFromParent(connection, oldParent, unique))
                    return result;
            }
            if (newParent != 0 && !unique.empty()) {
                if (const int result = addTracksToParent(connection, newParent, unique))
                    return result;
            }
            if (const int result = RavudedosQueries::SQL_UPDATE_setParent(connection, listId, newParent))
                return result;
            if (const int result = touch(connection, listId))
                return result;
        }
        // Made the first child also under its own parent (the chain has no other free place).
        return place(connection, listId, targetId, location, newParent);
    });
}

// Builds the query text and appends the filter values to `values` in the order of their
// placeholders. The text opens with two placeholders for the list id, so the caller must put that
// id in `values` twice beforehand. Sort columns add no values.
std::string
RavudedosDatabaseModel::filteredTracksStatement(const std::map<int, std::set<ValueVariant>>& filters,
                                                const std::vector<std::pair<int, int>>& sortOrder,
                                                std::vector<ValueVariant>& values)
{
    // The chain walk stops after as many rows as the list has (a damaged chain cannot
    // loop); rows are numbered from the first of the chain.
    std::ostringstream joins;
    std::string conditions;
    std::string ordering;
    Track prototype;
    std::map<int, std::string> aliases;
    // The drive column is answered by the row's database uuid and needs no joined table. An empty
    // alias means that the column is read from the list row `t`; otherwise it comes from the join,
    // through the referenced value column if it is a reference.
    const auto expressionOf = [](const ValueBase& column, const std::string& alias) {
        if (column.tableName() == "Track" && column.columnName() == "drive")
            return std::string("t.databaseUuid");
        if (alias.empty())
            return "t." + column.columnName();
        return alias + "." + (column.isReference() ? column.referenceValueColumn() : column.columnName());
    };
    unsigned index = 0;
    for (const auto& [number, selected] : filters) {
        if (selected.empty())
            continue;
        const ValueBase& column = prototype.valueForColumn(number);
        const std::string alias = joinForColumn(column, index++, joins, "t");
        aliases[number] = alias;
        conditions += conditions.empty() ? " WHERE " : " AND ";
        // Only the column is rounded, not the selected value, so a track analysed at 127.6 matches
        // a selected 128.
        if (column.tableName() == "Track" && column.columnName() == "bpmAnalyzed")
            conditions += "(round(" + alias + ".bpmAnalyzed)";
        else
            conditions += "(" + expressionOf(column, alias);
        conditions += " IN (";
        bool first = true;
        // Nulls get no placeholder and are not bound, which keeps the two in step. A selection of
        // nulls alone leaves an empty IN list, which SQLite accepts and which matches no row.
        for (const ValueVariant& value : selected) {
            if (value.index() == variant_index::Null)
                continue;
            conditions += first ? "?" : ", ?";
            first = false;
            values.push_back(value);
        }
        conditions += " ) )";
    }
    for (std::size_t i = 0; i < sortOrder.size(); ++i) {
        const auto& [number, order] = sortOrder[i];
        const ValueBase& column = prototype.valueForColumn(number);
        std::string alias;
        // A column that is already filtered or sorted on reuses its join instead of adding a
        // second one. New joins are numbered on from the filters: after two filters, the first
        // sort column gets 2.
        if (const auto known = aliases.find(number); known != aliases.end())
            alias = known->second;
        else
            alias = aliases[number] = joinForColumn(column, index + static_cast<unsigned>(i), joins, "t");
        const std::string expression = expressionOf(column, alias);
        const std::string direction = order != 0 ? " DESC " : " ASC ";
        ordering += i == 0 ? " ORDER BY " : ", ";
        // Text is sorted by its upper-case form first, so "abba" and "ABBA" come together; the raw
        // text then settles their order.
        if (column.valueKind() == ValueKind::String)
            ordering += " UPPER(" + expression + ") " + direction + ", ";
        ordering += expression + direction;
    }
    // The walk starts at the row whose link is 0, the last one, so Position counts from the end.
    // For X→Y→Z, Z gets 1 and X gets 3, and numbering by descending Position makes X track 1. The
    // numbering takes place after WHERE: if a filter drops Y, then X is 1 and Z is 2. Without sort
    // columns there is no ORDER BY, and trackNumber alone tells the chain order.
    return "WITH OrderedList AS ( SELECT id, trackId, databaseUuid, 1 AS Position FROM RavudedoEntities "
           "WHERE "
           "nextEntityId = 0 AND listId = ? UNION ALL SELECT c.id, c.trackId, c.databaseUuid, l.Position + 1 "
           " FROM "
           "RavudedoEntities c INNER JOIN OrderedList l ON c.nextEntityId = l.id WHERE l.Position < (SELECT "
           "COUNT(*) FROM RavudedoEntities WHERE listId = ?) ) SELECT t.trackId, t.databaseUuid,  "
           "ROW_NUMBER() "
           "OVER (ORDER BY Position DESC) AS trackNumber  FROM OrderedList t " +
           joins.str() + conditions + ordering;
}

int RavudedosDatabaseModel::SQL_SELECT_filteredTracksForList(
    const Connection& connection, long long listId, const std::shared_ptr<TrackCollection>& collection,
    const std::vector<std::pair<int, int>>& sortOrder)
{
    // The list id is bound twice, for the start of the chain walk and for the row count that
    // limits it; the filter values follow.
    std::vector<ValueVariant> values = {ValueVariant(listId), ValueVariant(listId)};
    const std::string text = filteredTracksStatement(collection->filterValues(), sortOrder, values);
    std::shared_ptr<StatementInterface> statement;
    if (const int result = connection->createStatement(text, statement))
        return result;
    const std::shared_ptr<Database> database = connection->database();
    const std::shared_ptr<Librarian> librarian = database ? database->librarian() : nullptr;
    const std::string ownUuid = connection->uuid();
    std::vector<TrackCollection::Entry> entries;
    int step = error::Success;
    {
        std::lock_guard<StatementInterface> lock(*statement);
        if (const int result = statement->bindValues(values))
            return result;
        for (;;) {
            step = statement->executeForNextResult();
            if (step != error::Success)
                break;
            ValueVariant id;
            ValueVariant uuid;
            ValueVariant number;
            if (const int result = statement->readValue(ValueKind::LongLong, 0, id))
                return result;
            if (const int result = statement->readValue(ValueKind::String, 1, uuid))
                return result;
            if (const int result = statement->readValue(ValueKind::LongLong, 2, number))
                return result;
            const long long* localId = std::get_if<long long>(&id);
            const std::string* rowUuid = std::get_if<std::string>(&uuid);
            const long long* position = std::get_if<long long>(&number);
            // A row of another database is mapped through that database; rows of a
            // database that is not open are left out rather than shown as wrong tracks.
            std::shared_ptr<Database> holder = database;
            // An empty uuid or the connection's own one means the local database. Without a
            // Librarian, a foreign row has no holder and is skipped, so the entries' track numbers
            // may have gaps.
            if (rowUuid && !rowUuid->empty() && *rowUuid != ownUuid)
                holder = librarian ? librarian->databaseByUuid(*rowUuid) : nullptr;
            if (!holder || !localId)
                continue;
            entries.push_back(
                {holder->universalTrackId(*localId), static_cast<int>(position ? *position : 0)});
        }
    }
    // Runs once the statement's lock is released. If stepping ended in an error, the entries read
    // up to then are still appended, and the error is returned below; a failed readValue returns
    // earlier and appends nothing.
    if (const int result = collection->appendListEntries(entries))
        return result;
    return step == error::Done ? error::Success : step;
}

int RavudedosDatabaseModel::fillTrackCollection(const Connection& connection, long long listId,
                                                const std::shared_ptr<TrackCollection>& collection,
                                                DatabaseInterruptor& interruptor,
                                                const std::vector<std::pair<int, int>>& sortOrder)
{
    // Held in a named local so that the registration lasts until the query has returned; an
    // unnamed temporary would be destroyed before the query starts.
    const DatabaseInterruptor::Registration registration = interruptor.registerOperation(connection);
    return SQL_SELECT_filteredTracksForList(connection, listId, collection, sortOrder);
}

} // namespace librarian
