#pragma once

#include <QString>
#include <QStringList>

#include <vector>

// The browser's names that its controllers compare and its screens bind to: focus areas,
// drag-and-drop types, collections, track kinds and the job error keys. Each value goes to
// QML under its context name.
namespace browserconstants {

// The entries of the sidebar's "Collections" and "CollectionCategories" lists, which the
// controllers compare against and the skin selects by.
namespace collection {
constexpr QLatin1String Crates("Crates");
constexpr QLatin1String Playlists("Playlists");
constexpr QLatin1String Hotlist("Hotlist");
constexpr QLatin1String Files("Files");
constexpr QLatin1String Search("Search");
constexpr QLatin1String History("History");
constexpr QLatin1String Ravudedo("Ravudedo");
constexpr QLatin1String ITunes("iTunes");
constexpr QLatin1String Serato("Serato");
constexpr QLatin1String Traktor("Traktor");
constexpr QLatin1String RekordBox("RekordBox");
constexpr QLatin1String Devices("Devices");
constexpr QLatin1String Streaming("Streaming");
constexpr QLatin1String StreamingPlaylists("StreamingPlaylists");
constexpr QLatin1String StreamingSearch("StreamingSearch");
// Categories.
constexpr QLatin1String Tessel("Tessel");
} // namespace collection

// The browser's focus areas ("FocusAreaControlAction" and the QML focus handling).
namespace focusArea {
constexpr QLatin1String CollectionNavigation("CollectionNavigation");
constexpr QLatin1String Collections("Collections");
constexpr QLatin1String Devices("Devices");
constexpr QLatin1String Tracklist("Tracklist");
constexpr QLatin1String Prepare("Prepare");
constexpr QLatin1String FilterBoxes("FilterBoxes");
constexpr QLatin1String FilterBoxGenre("FilterBoxGenre");
constexpr QLatin1String FilterBoxArtist("FilterBoxArtist");
constexpr QLatin1String FilterBoxAlbum("FilterBoxAlbum");
constexpr QLatin1String FilterBoxBPM("FilterBoxBPM");
constexpr QLatin1String FilterBoxKey("FilterBoxKey");
constexpr QLatin1String SearchField("SearchField");
constexpr QLatin1String None("None");
} // namespace focusArea

struct NamedConstant
{
    QString value;
    QString contextName;
};

const std::vector<NamedConstant>& focusAreaNames();
const std::vector<NamedConstant>& dragMimeTypes(); // the separator ";" last
const std::vector<NamedConstant>& collectionNames();
const std::vector<NamedConstant>& trackTypeNames();
const std::vector<NamedConstant>& jobErrorKeys();

// The source menu's icon of a drive by its type (role "type"); a USB stick's for any other type.
QString deviceTypeIcon(int type);
// The icon of the source menu while no source is selected.
QString noSourceIcon();
// Entries the file browser's listings leave out, by exact name.
const QStringList& ignoredSystemFolders();

} // namespace browserconstants
