#pragma once

#include "Librarian/schema/MappingClass.h"
#include "Librarian/schema/Value.h"

#include <utility>
#include <vector>

namespace librarian {

class List;

// One ancestor-descendant pair of lists.
class ListHierarchy final : public MappingClass<ListHierarchy>
{
public:
    ListHierarchy();
    ListHierarchy(const ListHierarchy& other);
    ListHierarchy& operator=(const ListHierarchy& other);
    ~ListHierarchy() override;

    static const std::string& staticTableName();
    static const ColumnList& columnList();

    // The (listId, listType) of every ancestor of the list, in result order; the output
    // is replaced only on success.
    static int ancestorsOf(DatabaseConnectionInterface& connection, long long listId, int listType,
                           std::vector<std::pair<long long, int>>& ancestors);

    // Records the ancestor above every (id, type) of the pairs, except itself; rows that exist
    // already are kept.
    static int addDescendants(DatabaseConnectionInterface& connection, long long ancestorId, int ancestorType,
                              const std::vector<std::pair<long long, int>>& descendants);

    ValueForeignKeyTuple<long long, List, SchemaData, ListHierarchy_listId> m_listId;
    ValueForeignKeyTuple<int, List, SchemaData, ListHierarchy_listType> m_listType;
    ValueForeignKeyTuple<long long, List, SchemaData, ListHierarchy_listIdChild> m_listIdChild;
    ValueForeignKeyTuple<int, List, SchemaData, ListHierarchy_listTypeChild> m_listTypeChild;
};

// The parent of a list (a top-level list is its own parent).
class ListParentList final : public MappingClass<ListParentList>
{
public:
    ListParentList();
    ListParentList(const ListParentList& other);
    ListParentList& operator=(const ListParentList& other);
    ~ListParentList() override;

    static const std::string& staticTableName();
    static const ColumnList& columnList();

    ValueForeignKeyTuple<long long, List, SchemaData, ListParentList_listOriginId> m_listOriginId;
    ValueForeignKeyTuple<int, List, SchemaData, ListParentList_listOriginType> m_listOriginType;
    ValueForeignKeyTuple<long long, List, SchemaData, ListParentList_listParentId> m_listParentId;
    ValueForeignKeyTuple<int, List, SchemaData, ListParentList_listParentType> m_listParentType;
};

} // namespace librarian
