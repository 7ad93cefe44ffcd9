/*
 * Serves a flat, paged list of streaming tracks to a view and fills in key, tempo and play history
 * from the local library where it knows the track. Pages arrive through append, which grows three
 * parallel vectors, m_tracks, m_uris and m_libraryRows, that share one row number; clear empties
 * them together. A row's library record is looked up on first use and cached, then replaced when
 * the library reports a saved track or dropped by the refresh methods. While a next page is
 * awaited, setIsLazyLoading adds one row behind the tracks, which append takes away again.
 */
#include "library/models/StreamingCollectionModel.h"

#include "Librarian/library/Database.h"
#include "Librarian/library/Librarian.h"
#include "Librarian/tables/Track.h"
#include "core/util/KeyIndex.h"
#include "core/util/KeyNames.h"
#include "streaming/api/TrackStatePath.h"
#include "streaming/http/HTTPRequest.h"

#include <QUrl>

#include <algorithm>
#include <cmath>

namespace {

QString text(const std::string& utf8)
{
    return QString::fromStdString(utf8);
}

// "A", "A & B", "A, B & C".
QString joinedArtists(const std::vector<Streaming::Artist>& artists)
{
    QString joined;
    for (std::size_t i = 0; i < artists.size(); ++i) {
        if (i > 0)
            joined += i + 1 == artists.size() ? QStringLiteral(" & ") : QStringLiteral(", ");
        joined += text(artists[i].name);
    }
    return joined;
}

QString joinedGenres(const std::vector<std::string>& genres)
{
    QStringList names;
    for (const std::string& genre : genres)
        names.append(text(genre));
    return names.join(QStringLiteral(", "));
}

int roundedSeconds(std::int32_t milliseconds)
{
    // Rounds to the nearest second, halves away from zero: 215499 ms gives 215, 215500 ms gives
    // 216.
    return int(std::lround(double(milliseconds) / 1000.0));
}

} // namespace

StreamingCollectionModel::StreamingCollectionModel(std::shared_ptr<librarian::Librarian> library)
    : m_library(std::move(library)), m_observer(std::make_shared<CollectionModelTrackChangeObserver>())
{
    m_observer->subscribe(m_library);
    // The library saves tracks on its own threads, and on this one: never blocking.
    QObject::connect(
        m_observer.get(), &CollectionModelTrackChangeObserver::trackChanged, this,
        [this](std::shared_ptr<const librarian::Track> track) { onLibraryTrackChanged(track); },
        Qt::QueuedConnection);
}

StreamingCollectionModel::~StreamingCollectionModel() = default;

int StreamingCollectionModel::rowCount(const QModelIndex& parent) const
{
    // A valid parent is a row of this flat list, and rows have no children.
    if (parent.isValid())
        return 0;
    // With 50 tracks and a page on its way there are 51 rows, and the loading row is row 50.
    return int(m_tracks.size()) + (m_isLazyLoading ? 1 : 0);
}

Qt::ItemFlags StreamingCollectionModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

const Streaming::Track* StreamingCollectionModel::trackAt(int row) const
{
    return row >= 0 && row < int(m_tracks.size()) ? &m_tracks[std::size_t(row)] : nullptr;
}

bool StreamingCollectionModel::isTrackPlayable(int row) const
{
    const Streaming::Track* track = trackAt(row);
    return track && track->streamable;
}

QVariant StreamingCollectionModel::data(const QModelIndex& index, int role) const
{
    // Qt's own roles have nothing to show here.
    const Streaming::Track* track = index.isValid() && role >= Song ? trackAt(index.row()) : nullptr;
    // The loading row ends here too, since trackAt gives null for it; only itemData marks that
    // row.
    if (!track)
        return QVariant();
    return trackData(*track, index.row(), role);
}

QMap<int, QVariant> StreamingCollectionModel::itemData(const QModelIndex& index) const
{
    QMap<int, QVariant> values;
    if (!index.isValid())
        return values;
    // The loading row has no track behind it, so SpecialFlags is its one value: 1 here, against
    // the 0 that trackData answers for a track.
    if (index.row() == m_loadingRow && m_isLazyLoading) {
        values.insert(SpecialFlags, 1);
        return values;
    }
    const Streaming::Track* track = trackAt(index.row());
    if (!track)
        return values;
    // End itself is excluded. A role in this range that trackData has no case for comes back as an
    // empty string.
    for (int role = Song; role < End; ++role)
        values.insert(role, trackData(*track, index.row(), role));
    return values;
}

// The pointer belongs to the cache entry and holds only until that entry is replaced or reset, so
// callers use it at once and don't keep it.
const librarian::Track* StreamingCollectionModel::libraryRow(int row) const
{
    if (!m_library || row < 0 || row >= int(m_libraryRows.size()))
        return nullptr;
    LibraryRow& cached = m_libraryRows[std::size_t(row)];
    // The flag is set whatever the lookup finds, so a track the library doesn't know costs one
    // query and not one per repaint. The cache is mutable because this runs inside the const data
    // calls.
    if (!cached.looked) {
        cached.looked = true;
        // A downloaded row keeps its local file as path and the service's URI as uri.
        cached.track = m_library->trackByUriInStreamingDatabase(m_uris[std::size_t(row)].toStdString());
    }
    // Checked on each call rather than cached, so a record that is not bound is passed over while
    // its entry stays.
    return cached.track && cached.track->isBound() ? cached.track.get() : nullptr;
}

QVariant StreamingCollectionModel::trackData(const Streaming::Track& track, int row, int role) const
{
    const QString empty;
    switch (role) {
    case Song:
        return text(track.title);
    case Artist:
        return joinedArtists(track.artists);
    case Album:
        return text(track.album.title);
    case Length:
        return lengthText(roundedSeconds(track.duration));
    case Key: {
        const int notation = m_library ? m_library->keyNotation() : 0;
        // The library's record takes precedence over the service: a known track without a key
        // shows no key, even if the service names one.
        if (const librarian::Track* known = libraryRow(row))
            return known->m_key.isNull() ? empty : keyName(notation, known->m_key.value());
        if (track.key.camelotNumber == -1)
            return empty;
        // The number and letter are joined into one name, so 8 and "A" are looked up as "8A". A
        // name that gives no index within 0..keyCount-1 shows as empty.
        const int key = veyKeys::keyIndexFromName(QString::number(track.key.camelotNumber) +
                                                  text(track.key.camelotLetter));
        return key >= 0 && key < keyCount ? keyName(notation, key) : empty;
    }
    case Rating:
        return int(track.popularity);
    case Comment:
        return text(track.description);
    case Bpm:
    case BpmAnalyzed:
        if (const librarian::Track* known = libraryRow(row)) {
            // The analyzed tempo comes first for both roles and is shown as a whole number: 127.6
            // becomes "128".
            if (!known->m_bpmAnalyzed.isNull())
                return QString::number(qint64(std::lround(known->m_bpmAnalyzed.value())));
            // The plain tempo stands in for Bpm only. BpmAnalyzed stays empty until there is an
            // analyzed value, and neither role falls back to the service once the library knows
            // the track.
            if (role == Bpm && !known->m_bpm.isNull())
                return QString::number(known->m_bpm.value());
            return empty;
        }
        // Here -1 marks a missing tempo. Others keep up to six significant digits, so 127.5 stays
        // "127.5" and 128 shows without decimals.
        return track.bpm == -1 ? empty : QString::number(double(track.bpm), 'g', 6);
    case TrackNumber:
    case PlayOrder:
        return QString::number(track.trackNumber);
    case Genre:
        return joinedGenres(track.genres);
    case Year:
        // A known year is a number and a missing one an empty string; both arms are wrapped
        // because the conditional needs one common type.
        return track.releaseYear > 0 ? QVariant(int(track.releaseYear)) : QVariant(empty);
    case Label:
        return text(track.label);
    case AlbumArt:
        // Only the first image is used. Its address is escaped because it travels as the id part
        // of another URL, behind the provider name.
        if (!track.album.images.empty() && !track.album.images.front().url.empty())
            return QStringLiteral("image://streaming/") +
                   text(Streaming::urlEscape(track.album.images.front().url));
        return QStringLiteral("qrc:/AlbumArtPlaceholder.png");
    case TrackId:
        return text(track.id);
    case PlayedThisSession:
    case PlayedLastSession: {
        const librarian::Track* known = libraryRow(row);
        if (!known || known->m_metaDataInteger10.isNull())
            return false;
        // Any stored value answers PlayedLastSession. PlayedThisSession also needs that value to
        // equal the database's current indicator, and is false when the record has no database.
        if (role == PlayedLastSession)
            return true;
        const std::shared_ptr<librarian::Database> database = known->database();
        return database && known->m_metaDataInteger10.value() == database->currentPlayedIndicator();
    }
    case AbsolutePath:
        // Without a naming function from setSha1Naming the path is empty.
        return m_sha1 ? m_sha1(track.id) : empty;
    case FileMissing:
        // A streamed row has no file to miss, so this says whether the service withholds the
        // track.
        return !track.streamable;
    case Played:
    case Packed:
    case HasMetaDataOfPackedTrackChanged:
    case HasPerformanceDataOfPackedTrackChanged:
    case IsCx700Compatible:
        return false;
    case SpecialFlags:
        return 0;
    case ExplicitContent:
        return track.explicitContent;
    case IsStreamingTrack:
        return true;
    case Release:
        return text(track.release.name);
    case HasReleaseInformation:
        return track.release.present;
    default:
        return empty;
    }
}

void StreamingCollectionModel::setIsLazyLoading(bool loading)
{
    if (loading == m_isLazyLoading)
        return;
    // The loading row sits directly behind the last track, so the track count is its row number
    // both when it is added and when it is removed.
    const int count = int(m_tracks.size());
    if (loading) {
        // The flag must change between the begin and end calls: rowCount counts it, and the view
        // expects the count to change exactly there.
        beginInsertRows(QModelIndex(), count, count);
        m_isLazyLoading = true;
        m_loadingRow = count;
        endInsertRows();
    } else if (m_loadingRow >= 0) {
        beginRemoveRows(QModelIndex(), count, count);
        m_isLazyLoading = false;
        m_loadingRow = -1;
        endRemoveRows();
    } else {
        m_isLazyLoading = false;
    }
    emit isLazyLoadingChanged();
    emit canLazyLoadMoreChanged();
}

bool StreamingCollectionModel::canLazyLoadMore() const
{
    if (m_isLazyLoading || m_lastLazyLoadAction.kind == Streaming::ActionNone)
        return false;
    // A negative total means the service gave none, so another page is assumed to exist.
    if (m_lastLazyLoadAction.total < 0)
        return true;
    // With a limit of 50 and a total of 120, offset 50 leaves more (100 < 120) and offset 100 does
    // not (150 > 120). The 64-bit sum can't overflow on large values.
    return qint64(m_lastLazyLoadAction.limit) + qint64(m_lastLazyLoadAction.offset) <
           qint64(m_lastLazyLoadAction.total);
}

bool StreamingCollectionModel::showsTracks(const std::vector<Streaming::Track>& tracks) const
{
    // An empty page never counts as shown, not even by an empty model.
    if (tracks.empty() || tracks.size() != m_tracks.size())
        return false;
    for (std::size_t i = 0; i < tracks.size(); ++i)
        if (tracks[i].id != m_tracks[i].id || tracks[i].title != m_tracks[i].title ||
            tracks[i].uri != m_tracks[i].uri)
            return false;
    return true;
}

void StreamingCollectionModel::clear()
{
    // Goes first, while the tracks are still there, because the loading row's removal is announced
    // at the row number given by the track count.
    setIsLazyLoading(false);
    resetLastAction();
    if (m_tracks.empty())
        return;
    beginResetModel();
    m_tracks.clear();
    m_uris.clear();
    m_libraryRows.clear();
    endResetModel();
}

void StreamingCollectionModel::append(const Streaming::Paging<Streaming::Track>& page)
{
    if (!page.items.empty()) {
        // New tracks go in before the loading row, if there is one: with 50 tracks, a page of 50
        // takes rows 50 to 99 and pushes the loading row from 50 to 100.
        const int first = int(m_tracks.size());
        beginInsertRows(QModelIndex(), first, first + int(page.items.size()) - 1);
        for (const Streaming::Track& each : page.items) {
            m_tracks.push_back(each);
            m_tracks.back().lengthText = lengthText(roundedSeconds(each.duration)).toStdString();
            // This is the uri by which libraryRow queries the library and by which saved tracks
            // are matched to rows, so it must stay in step with m_tracks.
            m_uris.push_back(text(makeTrackStatePath(each)));
        }
        // Growing keeps the lookups already made; the new entries start as not looked up.
        m_libraryRows.resize(m_tracks.size());
        if (m_loadingRow >= 0)
            m_loadingRow = int(m_tracks.size());
        endInsertRows();
    }
    // Taken from an empty page as well, so that the paging state still follows the last answer.
    m_lastLazyLoadAction = page.action;
    emit lastLazyLoadActionChanged();
    emit canLazyLoadMoreChanged();
    // Comes last: while the loading flag is set canLazyLoadMore answers false, so the signal sent
    // from here is the one after which the new action counts. It also needs the track count to be
    // final.
    setIsLazyLoading(false);
}

void StreamingCollectionModel::onLibraryTrackChanged(const std::shared_ptr<const librarian::Track>& track)
{
    if (!track || track->m_uri.isNull())
        return;
    // The row keeps the saved record; the providers controller has the row redrawn already,
    // from the save itself.
    const QString uri = text(track->m_uri.value());
    for (std::size_t row = 0; row < m_uris.size(); ++row) {
        if (m_uris[row] != uri)
            continue;
        // Marked as looked up, so libraryRow uses the record handed over without another query.
        m_libraryRows[row] = LibraryRow{true, track};
        return;
    }
}

void StreamingCollectionModel::refreshRowOf(const QString& uri)
{
    for (std::size_t row = 0; row < m_uris.size(); ++row) {
        if (m_uris[row] != uri)
            continue;
        // Emptied before the signal, because a view may read the row while handling it and would
        // otherwise get the old record.
        m_libraryRows[row] = LibraryRow();
        const QModelIndex changed = index(int(row), 0);
        emit dataChanged(changed, changed);
        return;
    }
}

void StreamingCollectionModel::refreshAllRows()
{
    // Without rows there is no valid first or last index to report.
    if (rowCount() == 0)
        return;
    std::fill(m_libraryRows.begin(), m_libraryRows.end(), LibraryRow());
    emit dataChanged(index(0, 0), index(rowCount() - 1, 0));
}
