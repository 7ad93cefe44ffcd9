#pragma once

#include "Librarian/schema/MappingClass.h"
#include "Librarian/schema/Value.h"

#include <memory>
#include <string>

namespace librarian {

class Database;

// "List" as it stood at schema 1.9.1, for the migrations.
class List_1_9_1 final : public MappingClass<List_1_9_1>, public std::enable_shared_from_this<List_1_9_1>
{
public:
    static constexpr bool kReferencedByOtherTables = true;

    List_1_9_1();
    List_1_9_1(const List_1_9_1& other);
    List_1_9_1& operator=(const List_1_9_1& other);
    ~List_1_9_1() override;

    static const std::string& staticTableName();
    static const ColumnList& columnList();

    // Fills an empty path with the title and ";", binds the row to the connection's
    // database (104 when there is none) and inserts it.
    int insert(DatabaseConnectionInterface& connection) override;
    // Inserts through the bound database's connection: 104 without database, 46
    // without connection.
    int save();
    void setDatabase(const std::shared_ptr<Database>& database);
    std::shared_ptr<Database> database() const { return m_database.lock(); }
    // Sets the title and renames the last component of the path; 115 for a path that
    // cannot be split or joined, and nothing changes then.
    int setTitle(const std::string& title);

    ValuePrimaryKey<long long, SchemaData, List_1_9_1_id> m_id;
    ValuePrimaryKey<int, SchemaData, List_1_9_1_type> m_type;
    Value<bool, SchemaData, List_1_9_1_isFolder> m_isFolder;
    Value<std::string, SchemaData, List_1_9_1_title> m_title;
    Value<std::string, SchemaData, List_1_9_1_path> m_path;

private:
    std::weak_ptr<Database> m_database;
};

} // namespace librarian
