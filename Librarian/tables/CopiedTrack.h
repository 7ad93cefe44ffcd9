#pragma once

#include "Librarian/schema/MappingClass.h"
#include "Librarian/schema/Value.h"

namespace librarian {

class Track;

// Marks a track as copied from another database: the source database and the track's
// id there.
class CopiedTrack final : public MappingClass<CopiedTrack>
{
public:
    CopiedTrack();
    CopiedTrack(const CopiedTrack& other);
    CopiedTrack& operator=(const CopiedTrack& other);
    ~CopiedTrack() override;

    static const std::string& staticTableName();
    static const ColumnList& columnList();

    ValuePrimaryKeyForeignKey<long long, Track, SchemaData, CopiedTrack_trackId> m_trackId;
    Value<std::string, SchemaData, CopiedTrack_uuidOfSourceDatabase> m_uuidOfSourceDatabase;
    Value<long long, SchemaData, CopiedTrack_idOfTrackInSourceDatabase> m_idOfTrackInSourceDatabase;
};

} // namespace librarian
