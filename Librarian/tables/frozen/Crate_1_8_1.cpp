#include "Librarian/tables/frozen/Crate_1_8_1.h"

#include "Librarian/base/Errors.h"
#include "Librarian/sqlite/DatabaseConnection.h"
#include "Librarian/sqlite/Statement.h"
#include "Librarian/tables/Track.h"

#include <mutex>

namespace librarian {

namespace {

template <class Id>
void registerCrateKey(Id id, const std::string& table, const char* column, const char* foreignTable = "Crate")
{
    SchemaData::registerForeignKey(id, table, column, foreignTable, "id", ForeignKeyAction::Cascade,
                                   ForeignKeyAction::None);
}

// The relation tables have no key: a pair is looked up before it is written.
int insertRelationOnce(DatabaseConnectionInterface& connection, MappingClassBase& row)
{
    const ValueBase& first = row.column(0);
    const ValueBase& second = row.column(1);
    std::shared_ptr<StatementInterface> statement = connection.cachedStatement(row.tableName(), 23);
    if (!statement) {
        if (const int result = connection.createStatement(
                "SELECT EXISTS ( SELECT 1 FROM " + row.tableName() + " WHERE " + first.columnName() + " = " +
                    " ? " + " AND " + second.columnName() + " = " + " ? " + ") AS entryExists",
                statement))
            return result;
        connection.cacheStatement(row.tableName(), 23, statement);
    }
    int exists = 0;
    {
        std::lock_guard<StatementInterface> lock(*statement);
        if (const int result = statement->bindValues({first.toVariant(), second.toVariant()}))
            return result;
        if (const int result = statement->executeForNextResult())
            return result;
        if (const int result = statement->readInt(0, exists))
            return result;
    }
    return exists ? static_cast<int>(error::Success) : detail::insertRow(connection, row);
}

} // namespace

int CrateParentList_1_8_1::insert(DatabaseConnectionInterface& connection)
{
    return insertRelationOnce(connection, *this);
}

int CrateHierarchy_1_8_1::insert(DatabaseConnectionInterface& connection)
{
    return insertRelationOnce(connection, *this);
}

int CrateTrackList_1_8_1::insert(DatabaseConnectionInterface& connection)
{
    return insertRelationOnce(connection, *this);
}

const std::string& Crate_1_8_1::staticTableName()
{
    static const std::string name = "Crate";
    return name;
}

Crate_1_8_1::Crate_1_8_1()
    : m_id(true,
           [] {
               SchemaData::registerPrimaryKey(Crate_1_8_1_id, staticTableName(), "id", true, true, {},
                                              "PRIMARY KEY");
           }),
      m_title([] { SchemaData::registerIndexedColumn(Crate_1_8_1_title, staticTableName(), "title", true); }),
      m_path([] { SchemaData::registerIndexedColumn(Crate_1_8_1_path, staticTableName(), "path", true); })
{
}

Crate_1_8_1::Crate_1_8_1(const Crate_1_8_1& other) = default;
Crate_1_8_1& Crate_1_8_1::operator=(const Crate_1_8_1& other) = default;
Crate_1_8_1::~Crate_1_8_1() = default;

const Crate_1_8_1::ColumnList& Crate_1_8_1::columnList()
{
    using R = Crate_1_8_1;
    static const ColumnList columns = {&memberValue<R, &R::m_id>, &memberValue<R, &R::m_title>,
                                       &memberValue<R, &R::m_path>};
    return columns;
}

const std::string& CrateParentList_1_8_1::staticTableName()
{
    static const std::string name = "CrateParentList";
    return name;
}

CrateParentList_1_8_1::CrateParentList_1_8_1()
    : m_crateOriginId(
          [] { registerCrateKey(CrateParentList_1_8_1_crateOriginId, staticTableName(), "crateOriginId"); }),
      m_crateParentId(
          [] { registerCrateKey(CrateParentList_1_8_1_crateParentId, staticTableName(), "crateParentId"); })
{
}

CrateParentList_1_8_1::CrateParentList_1_8_1(const CrateParentList_1_8_1& other) = default;
CrateParentList_1_8_1& CrateParentList_1_8_1::operator=(const CrateParentList_1_8_1& other) = default;
CrateParentList_1_8_1::~CrateParentList_1_8_1() = default;

const CrateParentList_1_8_1::ColumnList& CrateParentList_1_8_1::columnList()
{
    using R = CrateParentList_1_8_1;
    static const ColumnList columns = {&memberValue<R, &R::m_crateOriginId>,
                                       &memberValue<R, &R::m_crateParentId>};
    return columns;
}

const std::string& CrateHierarchy_1_8_1::staticTableName()
{
    static const std::string name = "CrateHierarchy";
    return name;
}

CrateHierarchy_1_8_1::CrateHierarchy_1_8_1()
    : m_crateId([] { registerCrateKey(CrateHierarchy_1_8_1_crateId, staticTableName(), "crateId"); }),
      m_crateIdChild(
          [] { registerCrateKey(CrateHierarchy_1_8_1_crateIdChild, staticTableName(), "crateIdChild"); })
{
}

CrateHierarchy_1_8_1::CrateHierarchy_1_8_1(const CrateHierarchy_1_8_1& other) = default;
CrateHierarchy_1_8_1& CrateHierarchy_1_8_1::operator=(const CrateHierarchy_1_8_1& other) = default;
CrateHierarchy_1_8_1::~CrateHierarchy_1_8_1() = default;

const CrateHierarchy_1_8_1::ColumnList& CrateHierarchy_1_8_1::columnList()
{
    using R = CrateHierarchy_1_8_1;
    static const ColumnList columns = {&memberValue<R, &R::m_crateId>, &memberValue<R, &R::m_crateIdChild>};
    return columns;
}

const std::string& CrateTrackList_1_8_1::staticTableName()
{
    static const std::string name = "CrateTrackList";
    return name;
}

CrateTrackList_1_8_1::CrateTrackList_1_8_1()
    : m_crateId([] { registerCrateKey(CrateTrackList_1_8_1_crateId, staticTableName(), "crateId"); }),
      m_trackId([] { registerCrateKey(CrateTrackList_1_8_1_trackId, staticTableName(), "trackId", "Track"); })
{
}

CrateTrackList_1_8_1::CrateTrackList_1_8_1(const CrateTrackList_1_8_1& other) = default;
CrateTrackList_1_8_1& CrateTrackList_1_8_1::operator=(const CrateTrackList_1_8_1& other) = default;
CrateTrackList_1_8_1::~CrateTrackList_1_8_1() = default;

const CrateTrackList_1_8_1::ColumnList& CrateTrackList_1_8_1::columnList()
{
    using R = CrateTrackList_1_8_1;
    static const ColumnList columns = {&memberValue<R, &R::m_crateId>, &memberValue<R, &R::m_trackId>};
    return columns;
}

} // namespace librarian
