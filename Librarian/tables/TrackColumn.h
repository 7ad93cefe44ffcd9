#pragma once

namespace librarian {

// The numbers of the track fields that sort orders, filters and search column lists name;
// Track::valueForColumn turns one into the field's value. Any other number names the id.
enum ETrackColumn : int
{
    TrackColumnTitle = 0,
    TrackColumnArtist = 1,
    TrackColumnAlbum = 2,
    TrackColumnLength = 3,
    TrackColumnKey = 4,
    TrackColumnRating = 5,
    TrackColumnComment = 6,
    TrackColumnBpm = 7,
    TrackColumnBpmAnalyzed = 8,
    TrackColumnMetaDataFlag15 = 9,
    TrackColumnMetaDataFlag16 = 10,
    TrackColumnPlayOrder = 11,
    TrackColumnGenre = 12,
    TrackColumnYear = 13,
    TrackColumnLabel = 14,
    TrackColumnComposer = 15,
    TrackColumnRemixer = 16,
    TrackColumnFilename = 17,
    TrackColumnTimeLastPlayed = 18,
    TrackColumnMetaDataText14 = 19,
    TrackColumnMetaDataFlag12 = 20,
    TrackColumnMetaDataText13 = 21,
    TrackColumnDateCreated = 22,
    TrackColumnDateImported = 23,
    TrackColumnListTrackNumber1 = 24,
    TrackColumnListTrackNumber2 = 25,
    TrackColumnId = 26,
    TrackColumnIsInCopiedTrack = 27,
    TrackColumnMetaDataIntegerFlag6 = 28,
    TrackColumnMetaDataIntegerFlag8 = 29,
    TrackColumnDrive = 30,
    TrackColumnMetaDataInteger12 = 31,
    TrackColumnFileBytes = 32,
};

// Sort direction: 0 ascending, anything else descending.
enum EOrder : int
{
    OrderAscending = 0,
    OrderDescending = 1,
};

} // namespace librarian
