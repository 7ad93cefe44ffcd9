/*
 * Pairs browser strings with the names QML knows them by, and answers small lookups for drive
 * icons and ignored folders. Every table is a function-local static that one of the two named()
 * overloads fills on the first call; later calls return the same vector by const reference.
 * Callers therefore share one copy, which they can read but not change and which lives until the
 * program ends. The icon functions keep no state and build their result from the argument alone.
 */
#include "library/models/BrowserConstants.h"

namespace browserconstants {

namespace {

// Serves the tables whose values are plain literals, such as the drag types. Values are read as
// UTF-8, so one may hold characters outside ASCII; context names are read as Latin-1.
std::vector<NamedConstant> named(std::initializer_list<std::pair<const char*, const char*>> pairs)
{
    std::vector<NamedConstant> table;
    for (const auto& [value, context] : pairs)
        table.push_back({QString::fromUtf8(value), QString::fromLatin1(context)});
    return table;
}

// Serves the tables built from the header's constants, so the text the controllers compare and the
// text QML receives come from one definition. The element type in the braces picks the overload.
std::vector<NamedConstant> named(std::initializer_list<std::pair<QLatin1String, const char*>> pairs)
{
    std::vector<NamedConstant> table;
    for (const auto& [value, context] : pairs)
        table.push_back({QString(value), QString::fromLatin1(context)});
    return table;
}

} // namespace

// The state without focus has a text of its own, "None", so code that tests for it compares with
// that value and not with an empty string.
const std::vector<NamedConstant>& focusAreaNames()
{
    static const std::vector<NamedConstant> table = named({
        {focusArea::CollectionNavigation, "FocusAreaCollectionNavigation"},
        {focusArea::Collections, "FocusAreaCollections"},
        {focusArea::Devices, "FocusAreaDevices"},
        {focusArea::Tracklist, "FocusAreaTracklist"},
        {focusArea::Prepare, "FocusAreaPrepare"},
        {focusArea::FilterBoxes, "FocusAreaFilterBoxes"},
        {focusArea::FilterBoxGenre, "FocusAreaFilterBoxGenre"},
        {focusArea::FilterBoxArtist, "FocusAreaFilterBoxArtist"},
        {focusArea::FilterBoxAlbum, "FocusAreaFilterBoxAlbum"},
        {focusArea::FilterBoxBPM, "FocusAreaFilterBoxBPM"},
        {focusArea::FilterBoxKey, "FocusAreaFilterBoxKey"},
        {focusArea::SearchField, "FocusAreaSearchField"},
        {focusArea::None, "FocusAreaNone"},
    });
    return table;
}

// Some types are the beginning of others: "Tessel/List/" of "Tessel/List/Id", and "Tessel/Source"
// of "Tessel/SourceIndex". Compare whole strings, since a prefix test would take one for the
// other. The last entry is no type at all.
const std::vector<NamedConstant>& dragMimeTypes()
{
    static const std::vector<NamedConstant> table = named({
        {"semicolon-separated-list/Tessel/Browser", "MimeTypeBrowser"},
        {"Tessel/Clip", "MimeTypeClip"},
        {"Tessel/DrumPad", "MimeTypeDrumPad"},
        {"Tessel/LoopRegion", "MimeTypeLoopRegion"},
        {"Tessel/Cue", "MimeTypeCue"},
        {"Tessel/TrackDeck", "MimeTypeTrackDeck"},
        {"Tessel/List/", "MimeTypeList"},
        {"Tessel/List/Id", "MimeTypeListId"},
        {"Tessel/List/Title", "MimeTypeListTitle"},
        {"Tessel/List/Path", "MimeTypeListPath"},
        {"Tessel/List/Type", "MimeTypeListType"},
        {"Tessel/List/IsFolder", "MimeTypeListIsFolder"},
        {"Tessel/List/Source", "MimeTypeListSource"},
        {"Tessel/List/DatabaseType", "MimeTypeListDatabaseType"},
        {"Tessel/Source", "MimeTypeSource"},
        {"Tessel/SourceIndex", "MimeTypeSourceIndex"},
        {"Tessel/SourceDevice", "MimeTypeSourceDevice"},
        {"Tessel/SystemFileBrowserFolder", "MimeTypeSystemFileBrowserFolder"},
        {"text/uri-list", "MimeTypeSystemUriList"},
        {"Tessel/Data", "MimeTypeData"},
        {";", "MimeDataSeparator"},
    });
    return table;
}

// A value is not a unique key here: "Streaming" is listed twice, once as a collection and once as
// a category, under different context names. Search by context name when the two must be told
// apart.
const std::vector<NamedConstant>& collectionNames()
{
    static const std::vector<NamedConstant> table = named({
        {collection::Crates, "CollectionNameCrates"},
        {collection::Playlists, "CollectionNamePlaylists"},
        {collection::ITunes, "CollectionNameITunes"},
        {collection::Serato, "CollectionNameSerato"},
        {collection::Traktor, "CollectionNameTraktor"},
        {collection::RekordBox, "CollectionNameRekordBox"},
        {collection::Ravudedo, "CollectionNameRavudedo"},
        {collection::Files, "CollectionNameFiles"},
        {collection::Search, "CollectionNameSearch"},
        {collection::History, "CollectionNameHistory"},
        {collection::Hotlist, "CollectionNameHotlist"},
        {collection::Devices, "CollectionNameDevice"},
        {collection::Streaming, "CollectionNameStreaming"},
        {collection::StreamingPlaylists, "CollectionNameStreamingPlaylists"},
        {collection::StreamingSearch, "CollectionNameStreamingSearch"},
        {collection::Tessel, "CollectionCategoryTessel"},
        {collection::Streaming, "CollectionCategoryStreaming"},
    });
    return table;
}

// The values contain spaces, as in "Drum Set", and an undefined kind has a text of its own rather
// than an empty one.
const std::vector<NamedConstant>& trackTypeNames()
{
    static const std::vector<NamedConstant> table = named({
        {"Track", "TrackTypeRoleTrackAsString"},
        {"Drum Set", "TrackTypeRoleDrumSetAsString"},
        {"Clip Set", "TrackTypeRoleClipSetAsString"},
        {"Undefined", "TrackTypeRoleUndefinedAsString"},
    });
    return table;
}

// These values are lower-case keys, not text to show.
const std::vector<NamedConstant>& jobErrorKeys()
{
    static const std::vector<NamedConstant> table = named({
        {"title", "JobErrorKeyTitle"},
        {"message", "JobErrorKeyMessage"},
    });
    return table;
}

// DeviceAdapter reads the type with toInt(), which turns a missing value into 0, so a drive of
// unknown type takes the default branch: 3 gives the network icon, 0 the USB one.
QString deviceTypeIcon(int type)
{
    switch (type) {
    case 2:
        return QStringLiteral("qrc:/icon_sdcard");
    case 3:
        return QStringLiteral("qrc:/icon_network");
    case 6:
        return QStringLiteral("qrc:/icon_hdd");
    default:
        return QStringLiteral("qrc:/icon_usb");
    }
}

QString noSourceIcon()
{
    return QStringLiteral("qrc:/icon_no_source");
}

// Bare folder names without a path, so a caller compares them with an entry's name and not with
// its full path.
const QStringList& ignoredSystemFolders()
{
    static const QStringList names{QStringLiteral("FOUND.000"), QStringLiteral("System Volume Information"),
                                   QStringLiteral("$RECYCLE.BIN")};
    return names;
}

} // namespace browserconstants
