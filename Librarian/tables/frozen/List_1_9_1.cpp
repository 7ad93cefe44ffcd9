#include "Librarian/tables/frozen/List_1_9_1.h"

#include "Librarian/base/Errors.h"
#include "Librarian/library/Database.h"
#include "Librarian/pool/UniqueDatabaseConnection.h"
#include "Librarian/tables/List.h"

namespace librarian {

const std::string& List_1_9_1::staticTableName()
{
    static const std::string name = "List";
    return name;
}

List_1_9_1::List_1_9_1()
    : m_id(true,
           [] {
               SchemaData::registerPrimaryKey(List_1_9_1_id, staticTableName(), "id", true, true, {},
                                              "PRIMARY KEY");
           }),
      m_type(true,
             [] {
                 SchemaData::registerPrimaryKey(List_1_9_1_type, staticTableName(), "type", true, true, {},
                                                "PRIMARY KEY");
             }),
      m_isFolder([] {
          SchemaData::registerColumnWithDefault(List_1_9_1_isFolder, staticTableName(), "isFolder",
                                                ValueVariant(false), false, {}, false);
      }),
      m_title([] { SchemaData::registerColumn(List_1_9_1_title, staticTableName(), "title"); }),
      m_path([] { SchemaData::registerIndexedColumn(List_1_9_1_path, staticTableName(), "path", true); })
{
}

List_1_9_1::List_1_9_1(const List_1_9_1& other)
    : MappingClass<List_1_9_1>(other), std::enable_shared_from_this<List_1_9_1>(), m_id(other.m_id),
      m_type(other.m_type), m_isFolder(other.m_isFolder), m_title(other.m_title), m_path(other.m_path),
      m_database(other.m_database)
{
}

List_1_9_1& List_1_9_1::operator=(const List_1_9_1& other) = default;
List_1_9_1::~List_1_9_1() = default;

const List_1_9_1::ColumnList& List_1_9_1::columnList()
{
    using R = List_1_9_1;
    static const ColumnList columns = {&memberValue<R, &R::m_id>, &memberValue<R, &R::m_type>,
                                       &memberValue<R, &R::m_title>, &memberValue<R, &R::m_path>,
                                       &memberValue<R, &R::m_isFolder>};
    return columns;
}

int List_1_9_1::insert(DatabaseConnectionInterface& connection)
{
    if (m_path.valueRef().empty())
        m_path.setValue(m_title.valueRef() + ";");
    std::shared_ptr<Database> owner = connection.database();
    if (!owner)
        return error::NoDatabaseOfType;
    m_database = owner;
    return detail::insertRow(connection, *this);
}

int List_1_9_1::save()
{
    std::shared_ptr<Database> owner = m_database.lock();
    if (!owner)
        return error::NoDatabaseOfType;
    std::shared_ptr<UniqueDatabaseConnection> connection = owner->connection();
    if (!connection)
        return error::NoMainConnection;
    return insert(*connection);
}

void List_1_9_1::setDatabase(const std::shared_ptr<Database>& database)
{
    m_database = database;
}

int List_1_9_1::setTitle(const std::string& title)
{
    try {
        std::vector<std::string> components = ListPath::split(m_path.valueRef());
        if (!components.empty())
            components.back() = title;
        const std::string path = ListPath::join(components);
        m_path.setValue(path);
        m_title.setValue(title);
        return error::Success;
    } catch (const exception& e) {
        return e.code();
    }
}

} // namespace librarian
