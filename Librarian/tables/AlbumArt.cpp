/*
 * Binds the picture table to its record type and looks up a picture's id by hash, so that a
 * picture already stored can be referred to again. The lookup goes through a statement kept in the
 * connection's cache and reports its outcome as a result code, with the id passed back separately.
 */
#include "Librarian/tables/AlbumArt.h"

#include "Librarian/base/Errors.h"
#include "Librarian/sqlite/Statement.h"

namespace librarian {

const std::string& AlbumArt::staticTableName()
{
    static const std::string name = "AlbumArt";
    return name;
}

AlbumArt::AlbumArt()
    : m_id(true,
           [] {
               SchemaData::registerPrimaryKey(AlbumArt_id, staticTableName(), "id", true, true, {},
                                              "PRIMARY KEY");
           }),
      m_hash([] { SchemaData::registerIndexedColumn(AlbumArt_hash, staticTableName(), "hash", true); }),
      m_albumArt([] { SchemaData::registerColumn(AlbumArt_albumArt, staticTableName(), "albumArt"); })
{
}

AlbumArt::AlbumArt(const AlbumArt& other) = default;
AlbumArt& AlbumArt::operator=(const AlbumArt& other) = default;
AlbumArt::~AlbumArt() = default;

const AlbumArt::ColumnList& AlbumArt::columnList()
{
    using R = AlbumArt;
    static const ColumnList columns = {&memberValue<R, &R::m_id>, &memberValue<R, &R::m_hash>,
                                       &memberValue<R, &R::m_albumArt>};
    return columns;
}

int AlbumArt::findIdByHash(DatabaseConnectionInterface& connection, const std::string& hash, long long& id)
{
    std::shared_ptr<StatementInterface> statement = connection.cachedStatement(staticTableName(), 25);
    if (!statement) {
        if (const int result =
                connection.createStatement("SELECT id FROM AlbumArt WHERE hash = ?", statement))
            return result;
        // Stored only after it was prepared without error, so a failed attempt leaves nothing in
        // the cache and the next call tries again.
        connection.storeCachedStatement(staticTableName(), 25, statement);
    }
    // Binding, stepping and reading belong together on a shared statement, so the lock is held
    // until the id has been read.
    std::lock_guard<StatementInterface> lock(*statement);
    if (const int result = statement->bindValue(ValueVariant(hash), 1))
        return result;
    if (const int result = statement->executeForNextResult())
        return result;
    // Result columns count from 0 while the bound parameter above counts from 1. A search without
    // a match has already returned, leaving the caller's id as it was.
    return statement->readInt64(0, id);
}

} // namespace librarian
