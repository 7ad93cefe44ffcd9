#pragma once

#include <QString>
#include <QStringList>

#include <cstddef>
#include <vector>

// The browser's names that its controllers compare and its screens bind to: focus areas,
// drag-and-drop types, collections, track kinds and the job error keys. Each value goes to
// QML under its context name.
namespace browserconstants {

// QLatin1String's constructor from a bare pointer measures it with strlen, which only some
// compilers evaluate at compile time; the literal's own length is a constant everywhere.
template <std::size_t N> constexpr QLatin1String latin(const char (&text)[N])
{
    return QLatin1String(text, int(N - 1));
}

// The entries of the sidebar's "Collections" and "CollectionCategories" lists, which the
// controllers compare against and the skin selects by.
namespace collection {
constexpr QLatin1String Crates = latin("Crates");
constexpr QLatin1String Playlists = latin("Playlists");
constexpr QLatin1String Hotlist = latin("Hotlist");
constexpr QLatin1String Files = latin("Files");
constexpr QLatin1String Search = latin("Search");
constexpr QLatin1String History = latin("History");
constexpr QLatin1String Ravudedo = latin("Ravudedo");
constexpr QLatin1String ITunes = latin("iTunes");
constexpr QLatin1String Serato = latin("Serato");
constexpr QLatin1String Traktor = latin("Traktor");
constexpr QLatin1String RekordBox = latin("RekordBox");
constexpr QLatin1String Devices = latin("Devices");
constexpr QLatin1String Streaming = latin("Streaming");
constexpr QLatin1String StreamingPlaylists = latin("StreamingPlaylists");
constexpr QLatin1String StreamingSearch = latin("StreamingSearch");
// Categories.
constexpr QLatin1String Tessel = latin("Tessel");
} // namespace collection

// The browser's focus areas ("FocusAreaControlAction" and the QML focus handling).
namespace focusArea {
constexpr QLatin1String CollectionNavigation = latin("CollectionNavigation");
constexpr QLatin1String Collections = latin("Collections");
constexpr QLatin1String Devices = latin("Devices");
constexpr QLatin1String Tracklist = latin("Tracklist");
constexpr QLatin1String Prepare = latin("Prepare");
constexpr QLatin1String FilterBoxes = latin("FilterBoxes");
constexpr QLatin1String FilterBoxGenre = latin("FilterBoxGenre");
constexpr QLatin1String FilterBoxArtist = latin("FilterBoxArtist");
constexpr QLatin1String FilterBoxAlbum = latin("FilterBoxAlbum");
constexpr QLatin1String FilterBoxBPM = latin("FilterBoxBPM");
constexpr QLatin1String FilterBoxKey = latin("FilterBoxKey");
constexpr QLatin1String SearchField = latin("SearchField");
constexpr QLatin1String None = latin("None");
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
