/*
 * Maps two link tables between lists: one row per ancestor-descendant pair, and one row tying a
 * list to its direct parent. Each side of a link is an (id, type) pair that refers to "List", so
 * every row object has four key columns, and each of these registers its half of the key together
 * with its partner column. The column lists expose those fields to the shared mapping code, which
 * the ancestor query relies on to read rows. That query walks no tree: the pair rows already hold
 * every level, so one select is enough.
 */
#include "Librarian/tables/ListHierarchy.h"

#include "Librarian/tables/List.h"

namespace librarian {

namespace {

// Registers one column of a composite (id, type) key into "List".
template <class Id>
void registerListKey(Id id, const std::string& table, const std::string& column, const std::string& partner,
                     bool isIdColumn)
{
    // An id alone does not identify a list, so both columns of a pair describe the same two-column
    // key, each from its own side. For listId the call ties listId to "id" and adds the partner
    // (listType, "type"); for listType it ties listType to "type" and adds (listId, "id").
    SchemaData::registerForeignKeyTuple(id, table, column, isIdColumn ? "id" : "type",
                                        ForeignKeyAction::Cascade, ForeignKeyAction::None,
                                        {{partner, isIdColumn ? "type" : "id"}});
}

} // namespace

const std::string& ListHierarchy::staticTableName()
{
    static const std::string name = "ListHierarchy";
    return name;
}

// Partners must stay within one side of the link: listId with listType, listIdChild with
// listTypeChild. Crossing them would join the id of one list to the type of the other.
ListHierarchy::ListHierarchy()
    : m_listId([] { registerListKey(ListHierarchy_listId, staticTableName(), "listId", "listType", true); }),
      m_listType(
          [] { registerListKey(ListHierarchy_listType, staticTableName(), "listType", "listId", false); }),
      m_listIdChild([] {
          registerListKey(ListHierarchy_listIdChild, staticTableName(), "listIdChild", "listTypeChild", true);
      }),
      m_listTypeChild([] {
          registerListKey(ListHierarchy_listTypeChild, staticTableName(), "listTypeChild", "listIdChild",
                          false);
      })
{
}

ListHierarchy::ListHierarchy(const ListHierarchy& other) = default;
ListHierarchy& ListHierarchy::operator=(const ListHierarchy& other) = default;
ListHierarchy::~ListHierarchy() = default;

const ListHierarchy::ColumnList& ListHierarchy::columnList()
{
    using R = ListHierarchy;
    // The entries refer to members of the class, not of an object, so one static list serves every
    // row.
    static const ColumnList columns = {&memberValue<R, &R::m_listId>, &memberValue<R, &R::m_listType>,
                                       &memberValue<R, &R::m_listIdChild>,
                                       &memberValue<R, &R::m_listTypeChild>};
    return columns;
}

// Selects the rows where the list stands on the child side; the other side of each row is one
// ancestor. With list 7 inside 3 inside 1, the rows (1, 7) and (3, 7) give the ancestors 1 and 3.
int ListHierarchy::ancestorsOf(DatabaseConnectionInterface& connection, long long listId, int listType,
                               std::vector<std::pair<long long, int>>& ancestors)
{
    const ListHierarchy prototype;
    const std::vector<QueryCriterion> criteria = {
        {&prototype.m_listType, QueryOperator::Equal, ValueVariant(listType)},
        {&prototype.m_listIdChild, QueryOperator::Equal, ValueVariant(listId)},
    };
    std::vector<std::shared_ptr<ListHierarchy>> rows;
    if (const int result = selectRows(connection, criteria, {}, rows))
        return result;
    // Cleared only after the select succeeded, so a failing query leaves the caller's vector as it
    // was.
    ancestors.clear();
    for (const auto& row : rows)
        ancestors.emplace_back(row->m_listId.value(), row->m_listType.value());
    return 0;
}

const std::string& ListParentList::staticTableName()
{
    static const std::string name = "ListParentList";
    return name;
}

// Origin is the list itself and parent the list above it; as in the other table, each id column
// names the type column of its own side as partner.
ListParentList::ListParentList()
    : m_listOriginId([] {
          registerListKey(ListParentList_listOriginId, staticTableName(), "listOriginId", "listOriginType",
                          true);
      }),
      m_listOriginType([] {
          registerListKey(ListParentList_listOriginType, staticTableName(), "listOriginType", "listOriginId",
                          false);
      }),
      m_listParentId([] {
          registerListKey(ListParentList_listParentId, staticTableName(), "listParentId", "listParentType",
                          true);
      }),
      m_listParentType([] {
          registerListKey(ListParentList_listParentType, staticTableName(), "listParentType", "listParentId",
                          false);
      })
{
}

ListParentList::ListParentList(const ListParentList& other) = default;
ListParentList& ListParentList::operator=(const ListParentList& other) = default;
ListParentList::~ListParentList() = default;

const ListParentList::ColumnList& ListParentList::columnList()
{
    using R = ListParentList;
    static const ColumnList columns = {
        &memberValue<R, &R::m_listOriginId>, &memberValue<R, &R::m_listOriginType>,
        &memberValue<R, &R::m_listParentId>, &memberValue<R, &R::m_listParentType>};
    return columns;
}

} // namespace librarian
