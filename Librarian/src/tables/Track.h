/*
 * Models a track row in memory, with each field typed by the column it stands for, so a column's
 * C++ type is settled at compile time. Plain columns are declared with the value templates
 * directly, while the category aliases tie a field to a value stored outside the track's own row.
 * Code that picks a field only at run time goes through the numbered lookup and works on the
 * common base type instead of the concrete field.
 */
#pragma once

#include "schema/MappingClass.h"
#include "schema/Value.h"
#include "schema/ValueReference.h"

namespace librarian {

// The name alone is enough for the foreign key field below; code that wants the picture row itself
// includes that class's own header.
class AlbumArt;

// One track of a library database: its "Track" columns and the fields kept in the
// category tables, each keyed by the track's id. Declaration order is construction
// order; the column list gives the 45 values that are stored and read with the track.
class Track final : public MappingClass<Track>
{
    // These aliases are private while the fields built from them are public, so other code can use
    // the fields but cannot spell the alias names. The second template argument, the type of the
    // category number, is what separates this group from the integer and the listed one.
    template <class T, SchemaDataColumnID C>
    using MetaDataCategory = ValueReferenceWithCategory<long long, MetaDataType, T, SchemaData, Track_id, C>;
    template <class T, SchemaDataColumnID C>
    using IntegerCategory =
        ValueReferenceWithCategory<long long, MetaDataIntegerType, T, SchemaData, Track_id, C>;
    template <class T, SchemaDataColumnID C>
    using ListedCategory = ValueReferenceWithCategory<long long, long long, T, SchemaData, Track_id, C>;
    // Takes no value type, unlike the aliases above, because the date template settles it; the
    // category number is of the integer kind. The time alias below works the same way.
    template <SchemaDataColumnID C>
    using DateCategory = ValueDateReferenceWithCategory<MetaDataIntegerType, SchemaData, Track_id, C>;
    template <SchemaDataColumnID C>
    using TimeCategory = ValueTimeReferenceWithCategory<MetaDataIntegerType, SchemaData, Track_id, C>;

public:
    static constexpr bool kCopiesColumnByColumn = true;
    static constexpr bool kTakesCombination = true;
    static constexpr bool kReferencedByOtherTables = true;

    Track();
    // A copy's category values are keyed by the copy's own id.
    Track(const Track& other);
    Track& operator=(const Track& other);
    ~Track() override;

    static const std::string& staticTableName();
    static const ColumnList& columnList();

    // The value of a track field by its number in sort orders, filters and search
    // columns (0 title ... 32 fileBytes); other numbers name the id.
    ValueBase& valueForColumn(int column);
    // Categories and columns share one numbering, so both calls give the same field for the same
    // number. An unknown number such as 33 yields the id rather than an error, so a caller that
    // must reject bad numbers has to check the range first.
    ValueBase& valueForCategory(int category) { return valueForColumn(category); }

    // Stays ahead of the category fields, which are keyed by it: members are built in declaration
    // order and destroyed in reverse, so the id exists for as long as they do.
    ValuePrimaryKey<long long, SchemaData, Track_id> m_id;
    SearchableValue<ValueNullable<int, SchemaData, Track_playOrder>> m_playOrder;
    SearchableValue<ValueNullable<int, SchemaData, Track_length>> m_length;
    SearchableValue<ValueNullable<int, SchemaData, Track_bpm>> m_bpm;
    SearchableValue<ValueNullable<int, SchemaData, Track_year>> m_year;
    Value<std::string, SchemaData, Track_path> m_path;
    SearchableValue<Value<std::string, SchemaData, Track_filename>> m_filename;
    ValueNullable<int, SchemaData, Track_bitrate> m_bitrate;
    // Kept as a double beside the whole-number tempo above, which could not hold a fraction such
    // as 127.96.
    SearchableValue<ValueNullable<double, SchemaData, Track_bpmAnalyzed>> m_bpmAnalyzed;
    Value<int, SchemaData, Track_trackType> m_trackType;
    Value<bool, SchemaData, Track_isExternalTrack> m_isExternalTrack;
    ValueNullable<std::string, SchemaData, Track_uuidOfExternalDatabase> m_uuidOfExternalDatabase;
    // Has a meaning only together with the uuid above, since two databases may each have a track
    // with id 7.
    ValueNullable<long long, SchemaData, Track_idTrackInExternalDatabase> m_idTrackInExternalDatabase;
    ValueForeignKey<long long, AlbumArt, SchemaData, Track_idAlbumArt> m_idAlbumArt;
    // Needs 64 bits: an int ends at 2147483647, which a file of 2 GiB already exceeds by one byte.
    ValueNullable<long long, SchemaData, Track_fileBytes> m_fileBytes;
    SearchableValue<ValueNullable<std::string, SchemaData, Track_uri>> m_uri;
    SearchableValue<MetaDataCategory<std::string, Track_title>> m_title;
    SearchableValue<MetaDataCategory<std::string, Track_artist>> m_artist;
    SearchableValue<MetaDataCategory<std::string, Track_album>> m_album;
    SearchableValue<MetaDataCategory<std::string, Track_genre>> m_genre;
    SearchableValue<MetaDataCategory<std::string, Track_comment>> m_comment;
    SearchableValue<MetaDataCategory<std::string, Track_label>> m_label;
    SearchableValue<MetaDataCategory<std::string, Track_composer>> m_composer;
    SearchableValue<MetaDataCategory<std::string, Track_remixer>> m_remixer;
    SearchableValue<IntegerCategory<int, Track_key>> m_key;
    SearchableValue<IntegerCategory<int, Track_rating>> m_rating;
    MetaDataCategory<std::string, Track_metaDataText9> m_metaDataText9;
    SearchableValue<TimeCategory<Track_timeLastPlayed>> m_timeLastPlayed;
    SearchableValue<MetaDataCategory<bool, Track_metaDataFlag12>> m_metaDataFlag12;
    SearchableValue<MetaDataCategory<std::string, Track_metaDataText13>> m_metaDataText13;
    SearchableValue<MetaDataCategory<std::string, Track_metaDataText17>> m_metaDataText17;
    SearchableValue<MetaDataCategory<bool, Track_metaDataFlag15>> m_metaDataFlag15;
    SearchableValue<DateCategory<Track_dateCreated>> m_dateCreated;
    SearchableValue<DateCategory<Track_dateImported>> m_dateImported;
    SearchableValue<MetaDataCategory<bool, Track_metaDataFlag16>> m_metaDataFlag16;
    // A bool alone does not tell where a flag is kept. This one goes by an integer category, the
    // flag above by a MetaDataType one, so changing the alias changes the place the value is
    // looked for.
    SearchableValue<IntegerCategory<bool, Track_metaDataIntegerFlag6>> m_metaDataIntegerFlag6;
    SearchableValue<IntegerCategory<bool, Track_metaDataIntegerFlag8>> m_metaDataIntegerFlag8;
    TimeCategory<Track_metaDataIntegerTime7> m_metaDataIntegerTime7;
    TimeCategory<Track_metaDataIntegerTime9> m_metaDataIntegerTime9;
    IntegerCategory<long long, Track_metaDataInteger10> m_metaDataInteger10;
    IntegerCategory<bool, Track_metaDataIntegerFlag11> m_metaDataIntegerFlag11;
    SearchableValue<ListedCategory<int, Track_listTrackNumber1>> m_listTrackNumber1;
    SearchableValue<ListedCategory<int, Track_listTrackNumber2>> m_listTrackNumber2;
    SearchableValue<ListedCategory<bool, Track_isInCopiedTrack>> m_isInCopiedTrack;
    SearchableValue<IntegerCategory<int, Track_metaDataInteger12>> m_metaDataInteger12;
    SearchableValue<Value<std::string, SchemaData, Track_drive>> m_drive;
    ValueNullable<int, SchemaData, Track_pdbImportKey> m_pdbImportKey;
    SearchableValue<MetaDataCategory<std::string, Track_metaDataText14>> m_metaDataText14;
    MetaDataCategory<std::string, Track_lengthText> m_lengthText;
    ValueNullable<int, SchemaData, Track_lengthCalculated> m_lengthCalculated;
};

} // namespace librarian
