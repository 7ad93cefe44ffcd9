/*
 * Registers the columns of the table that marks copied tracks and lists them in a fixed order for
 * the generic row code. The header only forward-declares the track type, so its full definition is
 * included here.
 */
#include "Librarian/tables/CopiedTrack.h"

#include "Librarian/tables/Track.h"

namespace librarian {

const std::string& CopiedTrack::staticTableName()
{
    static const std::string name = "CopiedTrack";
    return name;
}

CopiedTrack::CopiedTrack()
    : m_trackId([] {
          // The track's id serves as key and foreign key at once, so a track has at most one such
          // mark. Cascade ties the mark to its track's row.
          SchemaData::registerForeignKey(CopiedTrack_trackId, staticTableName(), "trackId", "Track", "id",
                                         ForeignKeyAction::Cascade, ForeignKeyAction::None);
      }),
      m_uuidOfSourceDatabase([] {
          SchemaData::registerColumn(CopiedTrack_uuidOfSourceDatabase, staticTableName(),
                                     "uuidOfSourceDatabase");
      }),
      m_idOfTrackInSourceDatabase([] {
          SchemaData::registerColumn(CopiedTrack_idOfTrackInSourceDatabase, staticTableName(),
                                     "idOfTrackInSourceDatabase");
      })
{
}

CopiedTrack::CopiedTrack(const CopiedTrack& other) = default;
CopiedTrack& CopiedTrack::operator=(const CopiedTrack& other) = default;
CopiedTrack::~CopiedTrack() = default;

const CopiedTrack::ColumnList& CopiedTrack::columnList()
{
    using R = CopiedTrack;
    // The last two values belong together: an id from the source says nothing without the uuid of
    // that database.
    static const ColumnList columns = {&memberValue<R, &R::m_trackId>,
                                       &memberValue<R, &R::m_uuidOfSourceDatabase>,
                                       &memberValue<R, &R::m_idOfTrackInSourceDatabase>};
    return columns;
}

} // namespace librarian
