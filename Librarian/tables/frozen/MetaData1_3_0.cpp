/*
 * Maps the track metadata tables of schema 1.3.0 and two successive layouts of "CopiedTrack". The
 * constructors hand their fields lambdas that register the columns, and columnList() exposes the
 * same fields to the mapping layer in a fixed order. Two file-local helpers keep the track
 * reference and the "type" key alike wherever they occur. The rows hold no database and contain no
 * logic beyond this description.
 */
#include "Librarian/tables/frozen/MetaData1_3_0.h"

#include "Librarian/tables/Track.h"

namespace librarian {

namespace {

// Makes a column refer to the id of "Track". The column name is a parameter because the metadata
// tables call it "id" and the copied-track tables "trackId".
template <class Id> void registerTrackKey(Id id, const std::string& table, const char* column)
{
    SchemaData::registerForeignKey(id, table, column, "Track", "id", ForeignKeyAction::Cascade,
                                   ForeignKeyAction::None);
}

// Shared by the text and the integer metadata, so the key column "type" is declared alike in both.
template <class Id> void registerCategoryKey(Id id, const std::string& table)
{
    SchemaData::registerPrimaryKey(id, table, "type", false, true, {}, "PRIMARY KEY");
}

} // namespace

const std::string& MetaData1_3_0::staticTableName()
{
    static const std::string name = "MetaData";
    return name;
}

MetaData1_3_0::MetaData1_3_0()
    : m_id([] { registerTrackKey(MetaData1_3_0_id, staticTableName(), "id"); }),
      m_type(true, [] { registerCategoryKey(MetaData1_3_0_type, staticTableName()); }),
      m_text([] { SchemaData::registerIndexedColumn(MetaData1_3_0_text, staticTableName(), "text", true); })
{
}

MetaData1_3_0::MetaData1_3_0(const MetaData1_3_0& other) = default;
MetaData1_3_0& MetaData1_3_0::operator=(const MetaData1_3_0& other) = default;
MetaData1_3_0::~MetaData1_3_0() = default;

const MetaData1_3_0::ColumnList& MetaData1_3_0::columnList()
{
    using R = MetaData1_3_0;
    // Order of the columns as the mapping layer sees them; keep it in line with the constructor
    // when a column is added.
    static const ColumnList columns = {&memberValue<R, &R::m_id>, &memberValue<R, &R::m_type>,
                                       &memberValue<R, &R::m_text>};
    return columns;
}

const std::string& MetaDataInteger1_3_0::staticTableName()
{
    static const std::string name = "MetaDataInteger";
    return name;
}

MetaDataInteger1_3_0::MetaDataInteger1_3_0()
    : m_id([] { registerTrackKey(MetaDataInteger1_3_0_id, staticTableName(), "id"); }),
      m_type(true, [] { registerCategoryKey(MetaDataInteger1_3_0_type, staticTableName()); }), m_value([] {
          // The value has an index, as the text has in "MetaData", so rows can be looked up by
          // their content as well as by track.
          SchemaData::registerIndexedColumn(MetaDataInteger1_3_0_value, staticTableName(), "value", true);
      })
{
}

MetaDataInteger1_3_0::MetaDataInteger1_3_0(const MetaDataInteger1_3_0& other) = default;
MetaDataInteger1_3_0& MetaDataInteger1_3_0::operator=(const MetaDataInteger1_3_0& other) = default;
MetaDataInteger1_3_0::~MetaDataInteger1_3_0() = default;

const MetaDataInteger1_3_0::ColumnList& MetaDataInteger1_3_0::columnList()
{
    using R = MetaDataInteger1_3_0;
    static const ColumnList columns = {&memberValue<R, &R::m_id>, &memberValue<R, &R::m_type>,
                                       &memberValue<R, &R::m_value>};
    return columns;
}

const std::string& CopiedTrack1_3_0::staticTableName()
{
    static const std::string name = "CopiedTrack";
    return name;
}

// In this layout the track reference is the whole row: being listed here is what marks a track as
// copied.
CopiedTrack1_3_0::CopiedTrack1_3_0()
    : m_trackId([] { registerTrackKey(CopiedTrack1_3_0_trackId, staticTableName(), "trackId"); })
{
}

CopiedTrack1_3_0::CopiedTrack1_3_0(const CopiedTrack1_3_0& other) = default;
CopiedTrack1_3_0& CopiedTrack1_3_0::operator=(const CopiedTrack1_3_0& other) = default;
CopiedTrack1_3_0::~CopiedTrack1_3_0() = default;

const CopiedTrack1_3_0::ColumnList& CopiedTrack1_3_0::columnList()
{
    using R = CopiedTrack1_3_0;
    static const ColumnList columns = {&memberValue<R, &R::m_trackId>};
    return columns;
}

const std::string& CopiedTrack1_4_0::staticTableName()
{
    // The same table name as in CopiedTrack1_3_0. The two classes describe one table at different
    // times, so code must pick the one that matches the layout the database has at that moment.
    static const std::string name = "CopiedTrack";
    return name;
}

CopiedTrack1_4_0::CopiedTrack1_4_0()
    : m_trackId([] { registerTrackKey(CopiedTrack1_4_0_trackId, staticTableName(), "trackId"); }),
      m_uuidOfSourceDatabase([] {
          // The source database's uuid and the track's id in it belong together: an id means
          // nothing without the database it comes from. Neither has a foreign key, since the
          // source row lies outside this database.
          SchemaData::registerColumn(CopiedTrack1_4_0_uuidOfSourceDatabase, staticTableName(),
                                     "uuidOfSourceDatabase");
      }),
      m_idOfTrackInSourceDatabase([] {
          SchemaData::registerColumn(CopiedTrack1_4_0_idOfTrackInSourceDatabase, staticTableName(),
                                     "idOfTrackInSourceDatabase");
      })
{
}

CopiedTrack1_4_0::CopiedTrack1_4_0(const CopiedTrack1_4_0& other) = default;
CopiedTrack1_4_0& CopiedTrack1_4_0::operator=(const CopiedTrack1_4_0& other) = default;
CopiedTrack1_4_0::~CopiedTrack1_4_0() = default;

const CopiedTrack1_4_0::ColumnList& CopiedTrack1_4_0::columnList()
{
    using R = CopiedTrack1_4_0;
    // The first column is the one the 1.3.0 layout has; the two after it are the addition.
    static const ColumnList columns = {&memberValue<R, &R::m_trackId>,
                                       &memberValue<R, &R::m_uuidOfSourceDatabase>,
                                       &memberValue<R, &R::m_idOfTrackInSourceDatabase>};
    return columns;
}

} // namespace librarian
