/*
 * Maps the List table to objects and converts list paths between text and components. The
 * constructor hands each field a callback that registers its column, while columnList() names the
 * same fields for access through the mapping. The path functions are inverse to each other: join()
 * writes each component with a closing semicolon, split() accepts just that form, and both report
 * bad input through the same exception.
 */
#include "tables/List.h"

#include "base/Errors.h"

namespace librarian {

const std::string& List::staticTableName()
{
    static const std::string name = "List";
    return name;
}

const std::string& List::triggerInsertPrefix()
{
    static const std::string prefix = "trigger_insert_";
    return prefix;
}

const std::string& List::triggerUpdatePrefix()
{
    static const std::string prefix = "trigger_update_";
    return prefix;
}

const std::string& List::triggerDeletePrefix()
{
    static const std::string prefix = "trigger_delete_";
    return prefix;
}

const std::string& List::triggerAfterInsertPrefix()
{
    static const std::string prefix = "trigger_after_insert_";
    return prefix;
}

const std::vector<std::pair<std::int32_t, std::int32_t>>& List::listOrdering()
{
    static const std::vector<std::pair<std::int32_t, std::int32_t>> ordering = {{24, 0}};
    return ordering;
}

List::List()
    : m_id(true,
           [] {
               SchemaData::registerPrimaryKey(List_id, staticTableName(), "id", true, true, {},
                                              "PRIMARY KEY");
           }),
      m_type(true,
             [] {
                 // A second key column next to id: the same id may recur under another type, so a
                 // lookup by id alone can hit the wrong list.
                 SchemaData::registerPrimaryKey(List_type, staticTableName(), "type", true, true, {},
                                                "PRIMARY KEY");
             }),
      m_isFolder([] {
          SchemaData::registerColumnWithDefault(List_isFolder, staticTableName(), "isFolder",
                                                ValueVariant(false), false, {}, false);
      }),
      m_trackCount([] {
          SchemaData::registerColumnWithDefault(List_trackCount, staticTableName(), "trackCount",
                                                ValueVariant(0), false, {}, false);
      }),
      m_ordering(
          [] { SchemaData::registerIndexedColumn(List_ordering, staticTableName(), "ordering", true); }),
      m_isExplicitlyExported([] {
          SchemaData::registerColumnWithDefault(List_isExplicitlyExported, staticTableName(),
                                                "isExplicitlyExported", ValueVariant(true), false, {}, true);
      }),
      m_title([] { SchemaData::registerColumn(List_title, staticTableName(), "title"); }),
      m_path([] { SchemaData::registerIndexedColumn(List_path, staticTableName(), "path", true); })
{
}

List::List(const List& other) = default;
List& List::operator=(const List& other) = default;
List::~List() = default;

const List::ColumnList& List::columnList()
{
    using R = List;
    // The title and path stand right after the key here, though they are declared and registered
    // last; code that relies on positions has to follow this order, not the header's.
    static const ColumnList columns = {
        &memberValue<R, &R::m_id>,       &memberValue<R, &R::m_type>,
        &memberValue<R, &R::m_title>,    &memberValue<R, &R::m_path>,
        &memberValue<R, &R::m_isFolder>, &memberValue<R, &R::m_trackCount>,
        &memberValue<R, &R::m_ordering>, &memberValue<R, &R::m_isExplicitlyExported>};
    return columns;
}

namespace ListPath {

namespace {
[[noreturn]] void invalid()
{
    throw exception(error::InvalidListPath, "List path is invalid");
}
} // namespace

// "A;B;" gives "A" and "B": start moves from 0 to 2 to 4, and the loop ends because 4 is the size.
// An empty path gives no components and is no error.
std::vector<std::string> split(const std::string& path)
{
    std::vector<std::string> components;
    if (path.empty())
        return components;
    if (path.back() != ';')
        invalid();
    std::size_t start = 0;
    while (start < path.size()) {
        // The check for a closing semicolon guarantees a match from any start below the size, so
        // end is not npos.
        const std::size_t end = path.find(';', start);
        // Two semicolons in a row, or one at the front, leave nothing between start and end: in
        // ";A;" both are 0.
        if (end == start)
            invalid();
        components.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return components;
}

std::string join(const std::vector<std::string>& components)
{
    std::string path;
    for (const std::string& component : components) {
        // A semicolon inside a component would make split() return two components where one was
        // given.
        if (component.empty() || component.find(';') != std::string::npos)
            invalid();
        path += component + ";";
    }
    return path;
}

} // namespace ListPath

} // namespace librarian
