// Finding lists by their titles level by level, and making the missing levels of a path.
#include "Librarian/base/Errors.h"
#include "Librarian/library/Database.h"
#include "Librarian/pool/UniqueDatabaseConnection.h"
#include "Librarian/sqlite/Statement.h"
#include "Librarian/tables/List.h"
#include "Librarian/tables/ListHierarchy.h"

#include <algorithm>

namespace librarian {

// Finds lists by path, creates the levels of a path that do not exist yet, and moves a list with
// everything below it to another parent. The lookups by title build a list of path components and
// leave the search to findByPath. ListPath::resolve walks a path from the top, creating what it
// does not find and completing the hierarchy rows; moveToParent uses it to obtain the new parent.
// A list's place is held in three forms that have to agree: its stored path, its parent row in
// ListParentList and its ancestor rows in ListHierarchy.
int List::findTopLevelByTitle(DatabaseConnectionInterface& connection, int type, const std::string& title,
                              List& target)
{
    return findByPath(connection, type, {title}, target);
}

// The parent is given by id, so its row is loaded first to learn its path. With a parent at A, B
// and the title C, the search is for A, B, C. A failed load returns its code before target is
// touched.
int List::findChildByTitle(DatabaseConnectionInterface& connection, int parentType, long long parentId,
                           int type, const std::string& title, List& target)
{
    // A list's path is its parent's path and its own title.
    List parent;
    if (const int result = loadByIdAndType(parentId, parentType, connection, parent))
        return result;
    std::vector<std::string> path;
    // split can throw, while callers of this method expect a result code, so the exception is
    // turned into its code here.
    try {
        path = ListPath::split(parent.m_path.value());
    } catch (const exception& failure) {
        return failure.code();
    }
    // The title joins after the split as one component, so a separator inside it does not make two
    // levels here.
    path.push_back(title);
    return findByPath(connection, type, path, target);
}

// Links one ancestor to many lists, one execution per descendant. The NOT EXISTS test makes a
// repeated call harmless: a pair that is already present adds no second row.
int ListHierarchy::addDescendants(DatabaseConnectionInterface& connection, long long ancestorId,
                                  int ancestorType, const std::vector<std::pair<long long, int>>& descendants)
{
    // The number 1 identifies this text among the statements cached under the table name;
    // completeHierarchy uses 2. Two texts sharing a number would run in place of each other.
    std::shared_ptr<StatementInterface> statement = connection.cachedStatement(staticTableName(), 1);
    if (!statement) {
        if (const int result = connection.createStatement(
                "INSERT INTO ListHierarchy (listId, listType, listIdChild, listTypeChild) SELECT ?, ?, ?, ? "
                "WHERE NOT EXISTS (SELECT 1 FROM ListHierarchy WHERE listId = ? AND listType = ? AND "
                "listIdChild = ? AND listTypeChild = ?)",
                statement))
            return result;
        connection.cacheStatement(staticTableName(), 1, statement);
    }
    // The cached statement is shared by users of the connection, so the lock is held over the
    // whole loop.
    std::lock_guard<StatementInterface> lock(*statement);
    for (const auto& [id, type] : descendants) {
        // A list must not become its own ancestor, so its own id is passed over.
        if (id == ancestorId)
            continue;
        // The four values are bound twice, first for the row to insert and then for the test that
        // it is absent.
        const ValueVariant a(ancestorId), at(ancestorType), d(id), dt(type);
        if (const int result = statement->executeWithValues({a, at, d, dt, a, at, d, dt}))
            return result;
    }
    return error::Success;
}

namespace {

// Gives the list every ancestor its parent has, and the parent, as hierarchy rows it lacks: one
// statement, however deep the list lies. The walk down a path completes the levels in order,
// so the parent's own rows are complete when its child's turn comes.
int completeHierarchy(DatabaseConnectionInterface& connection, long long parentId, int parentType,
                      long long id, int type)
{
    std::shared_ptr<StatementInterface> statement = connection.cachedStatement(ListHierarchy::staticTableName(), 2);
    // The compound SELECT works from left to right: the parent's ancestors, plus the parent, minus
    // what the list already has. If parent 7 has ancestors 3 and 5, and list 9 has a row for 3
    // only, the rows 5 to 9 and 7 to 9 are inserted.
    if (!statement) {
        // The type columns hold one value for a whole tree: the lookups go by the ids' indexes.
        if (const int result = connection.createStatement(
                "INSERT INTO ListHierarchy (listId, listType, listIdChild, listTypeChild) "
                "SELECT ancestor.listId, ancestor.listType, ?3, ?4 FROM ListHierarchy AS ancestor "
                "WHERE ancestor.listIdChild = ?1 AND +ancestor.listTypeChild = ?2 "
                "UNION SELECT ?1, ?2, ?3, ?4 "
                "EXCEPT SELECT listId, listType, listIdChild, listTypeChild FROM ListHierarchy "
                "WHERE listIdChild = ?3 AND +listTypeChild = ?4",
                statement))
            return result;
        connection.cacheStatement(ListHierarchy::staticTableName(), 2, statement);
    }
    std::lock_guard<StatementInterface> lock(*statement);
    return statement->executeWithValues(
        {ValueVariant(parentId), ValueVariant(parentType), ValueVariant(id), ValueVariant(type)});
}

} // namespace

// An empty path succeeds and leaves list as it was. Otherwise list is reused as the working object
// of each level and ends up holding the last one.
int ListPath::resolve(Database& database, int type, const std::vector<std::string>& path, bool isFolder,
                      int ordering, List& list)
{
    if (path.empty())
        return error::Success;
    // The depth is tested before the walk, so a path that is too long creates none of its levels.
    if (path.size() > kMaximumDepth) {
        database.logWarning() << "List path of " << path.size() << " levels not made: the library keeps at most "
                              << kMaximumDepth;
        return error::InvalidListPath;
    }
    const std::shared_ptr<UniqueDatabaseConnection> connection = database.connection();
    if (!connection)
        return error::NotFound;
    if (list.m_type.value() != type)
        list.m_type.setValue(type);
    std::vector<std::string> levels;
    levels.reserve(path.size());
    long long parentId = -1;
    int parentType = type;
    for (std::size_t level = 0; level < path.size(); ++level) {
        const std::string& title = path[level];
        // The requested ordering belongs to the last level alone. For A, B, C with ordering 3, a
        // missing A or B is created with -1 and a missing C with 3.
        const int levelOrdering = level + 1 == path.size() ? ordering : -1;
        // A list's path is its parent's and its own title: one lookup finds each level.
        std::vector<std::string> parentComponents = levels;
        // parentComponents was copied before this line, so at level C it holds A, B while levels
        // holds A, B, C.
        levels.push_back(title);
        int result = List::findByPath(*connection, type, levels, list);
        // Done means that no list has this path, which is the cue to create it. Other failures
        // skip both the creation and the completion and are returned below.
        if (result == error::Done)
            result = level == 0 ? database.createList(list, title, -1, type, {}, isFolder, levelOrdering)
                                : database.createList(list, title, parentId, parentType, parentComponents,
                                                      isFolder, levelOrdering);
        // A found list gets the same completion: rows missing from an existing tree are added.
        if (result == error::Success && level > 0)
            result = completeHierarchy(*connection, parentId, type, list.m_id.value(), list.m_type.value());
        if (result != error::Success)
            return result;
        // The next lookup overwrites list, so the id and type needed for the child are taken out
        // now.
        parentId = list.m_id.value();
        parentType = list.m_type.value();
    }
    return error::Success;
}

// Moving A, B under X gives X, B. The checks come first, then the new parent is made if needed,
// and after that hierarchy, parent row and paths are changed in turn.
int List::moveToParent(Database& database, int type, const std::vector<std::string>& path,
                       const std::vector<std::string>& newParentPath)
{
    if (path.empty())
        return error::InvalidListPath;
    // Into itself or below itself would cut the list off the tree.
    if (newParentPath.size() >= path.size() && std::equal(path.begin(), path.end(), newParentPath.begin()))
        return error::InvalidListPath;
    std::vector<std::string> newPath = newParentPath;
    newPath.push_back(path.back());
    const std::shared_ptr<UniqueDatabaseConnection> connection = database.connection();
    if (!connection)
        return error::NotFound;
    List moved;
    if (const int result = findByPath(*connection, type, path, moved))
        return result;
    // A list already at the destination blocks the move, and so does naming the present parent,
    // since the list then finds itself. Testing before resolve keeps a refused move from creating
    // parent folders.
    List taken;
    if (findByPath(*connection, type, newPath, taken) == error::Success)
        return error::ConstraintViolation;
    const long long id = moved.m_id.value();

    // A top-level list is recorded as its own parent. With an empty newParentPath these values
    // stand, and newAncestors stays empty, so no links to lists above are added.
    long long parentId = id;
    int parentType = type;
    std::vector<std::pair<long long, int>> newAncestors;
    if (!newParentPath.empty()) {
        List parent;
        if (const int result = ListPath::resolve(database, type, newParentPath, true, -1, parent))
            return result;
        parentId = parent.m_id.value();
        parentType = parent.m_type.value();
        if (const int result = ListHierarchy::ancestorsOf(*connection, parentId, parentType, newAncestors))
            return result;
        // The new parent is itself an ancestor of the moved list, so it joins its own ancestors.
        newAncestors.emplace_back(parentId, parentType);
    }

    // The list and every list below it keep their links among themselves; their links to the
    // lists above the list are replaced by links to the new ones.
    std::vector<std::pair<long long, int>> subtree{{id, type}};
    {
        const ListHierarchy prototype;
        std::vector<std::shared_ptr<ListHierarchy>> rows;
        if (const int result =
                ListHierarchy::selectRows(*connection,
                                          {{&prototype.m_listId, QueryOperator::Equal, ValueVariant(id)},
                                           {&prototype.m_listType, QueryOperator::Equal, ValueVariant(type)}},
                                          {}, rows))
            return result;
        for (const auto& row : rows)
            subtree.emplace_back(row->m_listIdChild.value(), row->m_listTypeChild.value());
    }
    // Old links have to go before new ones are added, as this DELETE removes every ancestor
    // outside the moved subtree, new ones included. With A, B, C, D and B moving, D loses its row
    // for A and keeps those for B and C. The rows the subquery reads start at the moved list and
    // are kept, so its answer stays the same through the loop.
    for (const auto& [childId, childType] : subtree) {
        if (const int result = connection->executeWithValues(
                "DELETE FROM ListHierarchy WHERE listIdChild = ? AND listTypeChild = ? AND NOT "
                "((listId = ? AND listType = ?) OR (listId, listType) IN (SELECT listIdChild, listTypeChild "
                "FROM ListHierarchy WHERE listId = ? AND listType = ?))",
                {childId, childType, id, type, id, type}))
            return result;
    }
    for (const auto& [ancestorId, ancestorType] : newAncestors) {
        if (const int result = ListHierarchy::addDescendants(*connection, ancestorId, ancestorType, subtree))
            return result;
    }
    // Only the moved list changes its parent; the lists below it still hang on the same ones.
    if (const int result = connection->executeWithValues(
            "UPDATE ListParentList SET listParentId = ?, listParentType = ? WHERE listOriginId = ? AND "
            "listOriginType = ?",
            {parentId, parentType, id, type}))
        return result;
    // Lists are found by path, so the old prefix has to give way to the new one for the lists
    // below as well: A, B, C becomes X, B, C.
    return replacePathPrefix(*connection, type, path, newPath);
}

} // namespace librarian
