#pragma once

#include "Librarian/schema/MappingClass.h"
#include "Librarian/schema/Value.h"

namespace librarian {

// A picture shared by the tracks that refer to it, found by its hash.
class AlbumArt final : public MappingClass<AlbumArt>
{
public:
    AlbumArt();
    AlbumArt(const AlbumArt& other);
    AlbumArt& operator=(const AlbumArt& other);
    ~AlbumArt() override;

    static const std::string& staticTableName();
    static const ColumnList& columnList();

    // The id of the first row holding the hash: 0, or 9 when none does.
    static int findIdByHash(DatabaseConnectionInterface& connection, const std::string& hash, long long& id);

    ValuePrimaryKey<long long, SchemaData, AlbumArt_id> m_id;
    Value<std::string, SchemaData, AlbumArt_hash> m_hash;
    Value<Blob, SchemaData, AlbumArt_albumArt> m_albumArt;
};

} // namespace librarian
