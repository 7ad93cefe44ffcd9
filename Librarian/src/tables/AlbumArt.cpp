/*
 * Maps rows of the AlbumArt table to objects. The constructor gives each field a callback that
 * registers its column, and columnList() names the same three fields for access through the
 * mapping, so a new column needs a member, a registration and an entry in that list.
 */
#include "tables/AlbumArt.h"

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

} // namespace librarian
