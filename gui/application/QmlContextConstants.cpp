#include "gui/application/QmlContextConstants.h"

#include <QQmlContext>
#include <QVariant>

namespace {

struct Constant
{
    const char* name;
    const char* value;
};

const Constant DragAndDrop[] = {
    {"MimeTypeBrowser", "semicolon-separated-list/Tessel/Browser"},
    {"MimeTypeSource", "Tessel/Source"},
    {"MimeTypeSourceIndex", "Tessel/SourceIndex"},
    {"MimeTypeSourceDevice", "Tessel/SourceDevice"},
    {"MimeTypeClip", "Tessel/Clip"},
    {"MimeTypeDrumPad", "Tessel/DrumPad"},
    {"MimeTypeLoopRegion", "Tessel/LoopRegion"},
    {"MimeTypeCue", "Tessel/Cue"},
    {"MimeTypeTrackDeck", "Tessel/TrackDeck"},
    {"MimeTypeList", "Tessel/List/"},
    {"MimeTypeListId", "Tessel/List/Id"},
    {"MimeTypeListTitle", "Tessel/List/Title"},
    {"MimeTypeListPath", "Tessel/List/Path"},
    {"MimeTypeListType", "Tessel/List/Type"},
    {"MimeTypeListIsFolder", "Tessel/List/IsFolder"},
    {"MimeTypeListSource", "Tessel/List/Source"},
    {"MimeTypeListDatabaseType", "Tessel/List/DatabaseType"},
    {"MimeTypeSystemFileBrowserFolder", "Tessel/SystemFileBrowserFolder"},
    {"MimeTypeSystemUriList", "text/uri-list"},
    {"MimeTypeData", "Tessel/Data"},
    {"MimeDataSeparator", ";"},
};

const Constant FocusAreas[] = {
    {"FocusAreaCollectionNavigation", "CollectionNavigation"},
    {"FocusAreaCollections", "Collections"},
    {"FocusAreaDevices", "Devices"},
    {"FocusAreaTracklist", "Tracklist"},
    {"FocusAreaPrepare", "Prepare"},
    {"FocusAreaFilterBoxes", "FilterBoxes"},
    {"FocusAreaFilterBoxGenre", "FilterBoxGenre"},
    {"FocusAreaFilterBoxArtist", "FilterBoxArtist"},
    {"FocusAreaFilterBoxAlbum", "FilterBoxAlbum"},
    {"FocusAreaFilterBoxBPM", "FilterBoxBPM"},
    {"FocusAreaFilterBoxKey", "FilterBoxKey"},
    {"FocusAreaSearchField", "SearchField"},
    {"FocusAreaNone", "None"},
};

const Constant SetFiles[] = {
    {"FileExtensionJsonDrumDeckSet", ".jdrumset"},
    {"FileExtensionDrumDeckSet", ".drumset"},
    {"FileExtensionJsonClipDeckSet", ".jclipset"},
    {"FileExtensionClipDeckSet", ".clipset"},
};

const Constant TrackTypes[] = {
    {"TrackTypeRoleTrackAsString", "Track"},
    {"TrackTypeRoleDrumSetAsString", "Drum Set"},
    {"TrackTypeRoleClipSetAsString", "Clip Set"},
    {"TrackTypeRoleUndefinedAsString", "Undefined"},
};

const Constant Collections[] = {
    {"CollectionNameCrates", "Crates"},
    {"CollectionNamePlaylists", "Playlists"},
    {"CollectionNameITunes", "iTunes"},
    {"CollectionNameSerato", "Serato"},
    {"CollectionNameTraktor", "Traktor"},
    {"CollectionNameRekordBox", "RekordBox"},
    {"CollectionNameRavudedo", "Ravudedo"},
    {"CollectionNameFiles", "Files"},
    {"CollectionNameHotlist", "Hotlist"},
    {"CollectionNameHistory", "History"},
    {"CollectionNameSearch", "Search"},
    {"CollectionNameDevice", "Devices"},
    {"CollectionNameStreaming", "Streaming"},
    {"CollectionNameStreamingPlaylists", "StreamingPlaylists"},
    {"CollectionNameStreamingSearch", "StreamingSearch"},
    {"CollectionCategoryStreaming", "Streaming"},
    {"CollectionCategoryTessel", "Tessel"},
};

const Constant TouchDrags[] = {
    {"TouchDragListToList", "LIST_TO_LIST"},
    {"TouchDragTracksToList", "TRACKS_TO_LIST"},
    {"TouchDragReorderLists", "LISTS_REORDER"},
    {"TouchDragReorderTracks", "TRACKS_REORDER"},
};

const Constant LayerViewModes[] = {
    {"LayerViewModeDynamic", "Dynamic"},
    {"LayerViewMode2Decks", "2 Decks"},
    {"LayerViewMode4Decks", "4 Decks"},
};

const Constant PreferencesTabs[] = {
    {"PreferencesTabUtility", "Utility"},
    {"PreferencesTabPreferences", "Preferences"},
    {"PreferencesTabAdvance", "Advance"},
    {"PreferencesTabDebug", "Debug"},
};

template <size_t N> void set(QQmlContext* context, const Constant (&constants)[N])
{
    for (const Constant& constant : constants)
        context->setContextProperty(QString::fromLatin1(constant.name), QString::fromUtf8(constant.value));
}

} // namespace

void setQmlContextConstants(QQmlContext* context, bool playerOrConsole)
{
    if (!context)
        return;
    set(context, DragAndDrop);
    set(context, FocusAreas);
    set(context, SetFiles);
    set(context, TrackTypes);
    set(context, Collections);
    context->setContextProperty(QStringLiteral("CollectionsViewIndex"), QVariant(0));
    set(context, TouchDrags);
    context->setContextProperty(QStringLiteral("FilterBoxInvalidModelIndex"), QVariant(-1));
    context->setContextProperty(QStringLiteral("JobErrorKeyTitle"), QStringLiteral("title"));
    context->setContextProperty(QStringLiteral("JobErrorKeyMessage"), QStringLiteral("message"));
    if (playerOrConsole)
        set(context, LayerViewModes);
    set(context, PreferencesTabs);
}
