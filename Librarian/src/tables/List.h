#pragma once

#include "schema/MappingClass.h"
#include "schema/Value.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace librarian {

// Kinds of list kept in "List".
namespace EListType {
enum : std::int32_t
{
    Playlist = 1,
    Historylist = 2,
    Preparelist = 3,
    Crate = 4,
};
} // namespace EListType

// A playlist, history list, prepare list or crate, keyed by (id, type).
class List final : public MappingClass<List>
{
public:
    static constexpr bool kCopiesColumnByColumn = true;
    static constexpr bool kReferencedByOtherTables = true;

    List();
    List(const List& other);
    List& operator=(const List& other);
    ~List() override;

    static const std::string& staticTableName();
    static const ColumnList& columnList();

    // Prefixes of the names of the list views' triggers (prefix + view name).
    static const std::string& triggerInsertPrefix();
    static const std::string& triggerUpdatePrefix();
    static const std::string& triggerDeletePrefix();
    static const std::string& triggerAfterInsertPrefix();
    // The ordering a track collection gets when the tracks of a list are loaded into it.
    static const std::vector<std::pair<std::int32_t, std::int32_t>>& listOrdering();

    ValuePrimaryKey<long long, SchemaData, List_id> m_id;
    ValuePrimaryKey<int, SchemaData, List_type> m_type;
    Value<bool, SchemaData, List_isFolder> m_isFolder;
    Value<int, SchemaData, List_trackCount> m_trackCount;
    ValueNullable<int, SchemaData, List_ordering> m_ordering;
    ValueNullable<bool, SchemaData, List_isExplicitlyExported> m_isExplicitlyExported;
    Value<std::string, SchemaData, List_title> m_title;
    Value<std::string, SchemaData, List_path> m_path;
};

// A list path: its components, each followed by ";".
namespace ListPath {
// Throws exception 115 "List path is invalid" for a non-empty path that does not end in
// ";" or that has an empty component.
std::vector<std::string> split(const std::string& path);
// Throws exception 115 for an empty component or one that contains ";".
std::string join(const std::vector<std::string>& components);
} // namespace ListPath

} // namespace librarian
