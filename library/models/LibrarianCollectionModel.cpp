/*
 * Presents a library track collection as flat rows of role values and switches collections as
 * queries change. setTrackCollection takes the new one, possibly still filling; the collection
 * callbacks then add rows until the completion callback settles the switch. m_mainCollection is
 * the newest request, and m_shownCollection, when set, is the one the rows are read from instead.
 * Reads go through trackCollection() and a cache of one track, while edits leave as metadata
 * updates for the library controller. Callbacks from other threads are passed on to the model's
 * thread, where row changes have to be announced.
 */
#include "library/models/LibrarianCollectionModel.h"

#include "Librarian/collection/TrackCollectionObserverForwarder.h"
#include "library/jobs/MetaDataUpdateJob.h"
#include "Librarian/library/Database.h"
#include "Librarian/library/Librarian.h"
#include "Librarian/tables/Track.h"
#include "core/thread/ThreadHop.h"
#include "core/util/KeyIndex.h"
#include "core/util/KeyNames.h"
#include "core/util/Utils.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QHash>
#include <QThread>
#include <QUrl>

#include <algorithm>

namespace {

// The library keeps its date format for SQLite's strftime ("%d/%m/%Y"); the rows are written
// by QDateTime, whose patterns are letters ("dd/MM/yyyy") and whose other letters must be quoted.
QString qtDateFormat(const QString& strftimeFormat)
{
    static const QHash<QChar, QString> fields = {
        {QLatin1Char('d'), QStringLiteral("dd")}, {QLatin1Char('m'), QStringLiteral("MM")},
        {QLatin1Char('Y'), QStringLiteral("yyyy")}, {QLatin1Char('y'), QStringLiteral("yy")},
        {QLatin1Char('H'), QStringLiteral("HH")}, {QLatin1Char('M'), QStringLiteral("mm")},
        {QLatin1Char('S'), QStringLiteral("ss")},
    };
    QString format;
    QString literal;
    // Writes the collected letters as one quoted run and doubles apostrophes inside it, as
    // QDateTime expects: o'clock becomes 'o''clock'.
    const auto flush = [&] {
        if (!literal.isEmpty())
            format += QLatin1Char('\'') + literal.replace(QLatin1Char('\''), QLatin1String("''")) + QLatin1Char('\'');
        literal.clear();
    };
    for (int i = 0; i < strftimeFormat.size(); ++i) {
        const QChar c = strftimeFormat.at(i);
        // The bound on i + 1 lets a lone percent sign at the end fall through to punctuation. A
        // field not in the table does so too: "%j" gives a percent sign and a quoted j.
        if (c == QLatin1Char('%') && i + 1 < strftimeFormat.size() && fields.contains(strftimeFormat.at(i + 1))) {
            flush();
            format += fields.value(strftimeFormat.at(++i));
        } else if (c == QLatin1Char('%') && i + 1 < strftimeFormat.size() && strftimeFormat.at(i + 1) == c) {
            // A doubled percent sign stands for one; it joins the literal text and the second sign
            // is skipped.
            literal += c;
            ++i;
        } else if (c.isLetter() || c == QLatin1Char('\'')) {
            literal += c;
        } else {
            // Pending letters are written before the punctuation, or the two would change places.
            flush();
            format += c;
        }
    }
    // A pattern that ends in letters still has them waiting here.
    flush();
    return format;
}

QString text(const std::string& value)
{
    return QString::fromStdString(value);
}

// A valid variant with an empty string, used for unset values; it differs from the invalid variant
// data() returns when a row has no track.
QVariant empty()
{
    return QVariant(QString());
}

template <class V> QVariant textOrEmpty(const V& value)
{
    return value.isNull() ? empty() : QVariant(text(value.value()));
}

// An unset number becomes the empty string, not 0, so callers must expect either type.
template <class V> QVariant numberOrEmpty(const V& value)
{
    return value.isNull() ? empty() : QVariant(value.value());
}

// A list collection keeps an ordering number per row.
bool isListCollection(int flags)
{
    // 0x10 counts as one bit among others, 0x1000 only as the whole value: 0x30 passes, 0x1001
    // does not.
    return (flags & 0x10) != 0 || flags == 0x1000;
}

constexpr int kStreamingCollection = 64;

// The tag field that an edited role is written to in the file (0 for none): the metadata
// job's table.
int fileTagFieldOfRole(int role)
{
    return MetaDataUpdateJob::tagFieldOfRole(role);
}

} // namespace

LibrarianCollectionModel::LibrarianCollectionModel(QObject* libraryController, QObject* parent)
    : AbstractCollectionModel(parent), m_forwarder(std::make_shared<Forwarder>(this)),
      m_libraryController(libraryController)
{
    // The pointer type must be known to Qt by name before it can travel in a queued call, as
    // onTrackChanged sends it.
    qRegisterMetaType<LibrarianTrackCollectionPointer>("LibrarianTrackCollectionPointer");
    // Looked up by signature text, so renaming the slot or changing its parameters has to be
    // repeated here; the compiler does not check it.
    m_onTrackChangedMethod = metaObject()->method(
        metaObject()->indexOfSlot("onTrackChanged(LibrarianTrackCollectionPointer,int,int)"));
}

LibrarianCollectionModel::~LibrarianCollectionModel()
{
    // The collection must not call into a model that is going.
    m_forwarder->setCollection(nullptr);
}

void LibrarianCollectionModel::setLibrarian(const std::shared_ptr<librarian::Librarian>& librarian)
{
    m_librarian = librarian;
    // Converted once here, as the date roles use the result for each row they format.
    m_dateFormat = librarian ? qtDateFormat(text(librarian->dateFormat())) : QString();
    // Library notifications arrive on the posting thread; the rows are repainted on ours.
    m_trackChangeObserver = std::make_unique<CollectionModelTrackChangeObserver>();
    connect(
        m_trackChangeObserver.get(), &CollectionModelTrackChangeObserver::trackChanged, this,
        [this](const std::shared_ptr<const librarian::Track>& track) {
            // A track may come without a pointer; those that have one are reduced to their id,
            // since the rows may hold another object for the same track.
            if (track)
                refreshRowsOfTrack(track->id());
        },
        Qt::QueuedConnection);
    connect(
        m_trackChangeObserver.get(), &CollectionModelTrackChangeObserver::trackChangedById, this,
        [this](qint64 id) {
            // Ids the library no longer resolves are dropped before the rows are searched.
            if (m_librarian && m_librarian->track(id))
                refreshRowsOfTrack(id);
        },
        Qt::QueuedConnection);
    // Subscribes after both connections exist, so no notification is sent while nobody listens.
    m_trackChangeObserver->subscribe(librarian);
}

LibrarianTrackCollectionPointer LibrarianCollectionModel::trackCollection() const
{
    // Returns a shared pointer, which keeps the collection alive after the lock is released. The
    // mutex is recursive because the switching methods hold it while they announce rows, and a
    // view may call data() in answer on the same thread.
    std::lock_guard<std::recursive_mutex> lock(m_collectionMutex);
    return m_shownCollection ? m_shownCollection : m_mainCollection;
}

int LibrarianCollectionModel::rowCount(const QModelIndex& parent) const
{
    // Gives the announced count, not the collection's own, which can run ahead while a query
    // fills; views must not see rows before beginInsertRows.
    return parent.isValid() ? 0 : int(m_rows);
}

Qt::ItemFlags LibrarianCollectionModel::flags(const QModelIndex& index) const
{
    // The root is no item (views and model testers check it has no flags).
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled;
}

QModelIndex LibrarianCollectionModel::firstIndex() const
{
    return index(0, 0);
}

std::shared_ptr<librarian::Track> LibrarianCollectionModel::trackAtRow(int row) const
{
    const LibrarianTrackCollectionPointer collection = trackCollection();
    if (!collection || row < 0)
        return nullptr;
    return collection->trackAt(std::size_t(row));
}

QVariant LibrarianCollectionModel::data(const QModelIndex& index, int role) const
{
    const int row = index.row();
    const LibrarianTrackCollectionPointer collection = trackCollection();
    if (!index.isValid() || row < 0 || !collection)
        return QVariant();
    // The cache goes by the track the row holds now, not by the row: a refill or a move puts
    // another track at the row, and a row painted half from each would read as one track.
    const long long id = collection->idAt(std::size_t(row));
    // An id of -1 means that the row holds no track.
    if (id == -1)
        return QVariant();
    std::shared_ptr<librarian::Track> track;
    {
        // Views ask for many roles of one row in turn, so keeping the last track saves a lookup
        // for each role.
        std::lock_guard<std::mutex> lock(m_rowCacheMutex);
        if (id == m_cachedId && m_cachedTrack)
            track = m_cachedTrack;
    }
    if (!track) {
        // Loaded without the cache lock, so a slow lookup does not block other readers. Two
        // threads may load the same track at once; the later one simply replaces the entry.
        track = collection->trackOfId(id);
        std::lock_guard<std::mutex> lock(m_rowCacheMutex);
        // Id and track are stored under one lock, so a reader cannot pair the new id with the old
        // track.
        m_cachedId = id;
        m_cachedTrack = track;
    }
    if (!track)
        return QVariant();
    return trackData(*track, role, row);
}

QMap<int, QVariant> LibrarianCollectionModel::itemData(const QModelIndex& index) const
{
    QMap<int, QVariant> values;
    const std::shared_ptr<librarian::Track> track = trackAtRow(index.row());
    if (!track)
        return values;
    // Runs over the roles from Song up to, but not including, End, all read from the one track
    // fetched above.
    for (int role = Song; role < End; ++role)
        values.insert(role, trackData(*track, role, index.row()));
    return values;
}

QString LibrarianCollectionModel::keyText(int key) const
{
    // Without a library the notation falls back to 0.
    const int notation = m_librarian ? m_librarian->keyNotation() : 0;
    return keyName(notation, key);
}

// Turns one role of a track into the value a view shows. The row matters for PlayOrder alone; the
// other roles depend on the track and the model's settings.
QVariant LibrarianCollectionModel::trackData(const librarian::Track& track, int role, int row) const
{
    switch (role) {
    case Song:
        return textOrEmpty(track.m_title);
    case Artist:
        return textOrEmpty(track.m_artist);
    case Album:
        return textOrEmpty(track.m_album);
    case Length:
        // A length is shown for track type 1 alone; other types give the empty string even when a
        // length is stored.
        if (track.m_trackType.value() != 1 || track.m_length.isNull())
            return empty();
        // A stored length of 0 is shown as 1 second.
        return lengthText(std::max(1, track.m_length.value()));
    case Key:
        return track.m_key.isNull() ? empty() : QVariant(keyText(track.m_key.value()));
    case Rating:
        return numberOrEmpty(track.m_rating);
    case Comment:
        return textOrEmpty(track.m_comment);
    case Bpm:
        // The analyzed tempo takes precedence over the stored one. Adding 0.5 before cutting off
        // the fraction rounds it: 127.6 shows as 128, 127.4 as 127.
        if (!track.m_bpmAnalyzed.isNull())
            return QString::number(qint64(track.m_bpmAnalyzed.value() + 0.5));
        if (!track.m_bpm.isNull())
            return QString::number(qint64(track.m_bpm.value() + 0.5));
        return empty();
    case BpmAnalyzed:
        return track.m_metaDataFlag15.isNull() ? false : track.m_metaDataFlag15.value();
    case TrackNumber:
        return numberOrEmpty(track.m_playOrder);
    case Genre:
        return textOrEmpty(track.m_genre);
    case Year:
        return numberOrEmpty(track.m_year);
    case Label:
        return textOrEmpty(track.m_label);
    case Composer:
        return textOrEmpty(track.m_composer);
    case Remixer:
        return textOrEmpty(track.m_remixer);
    case AlbumArt: {
        const long long id = track.id();
        // Without an id or picture data there is nothing to address, so a placeholder for the
        // track type is returned.
        if (id == -1 || track.albumArtData().empty()) {
            switch (track.m_trackType.value()) {
            case 2:
                return QUrl(QStringLiteral("qrc:/AlbumArtPlaceholderDrumSet.png"));
            case 3:
                return QUrl(QStringLiteral("qrc:/AlbumArtPlaceholderClipLaunchSet.png"));
            default:
                return QUrl(QStringLiteral("qrc:/AlbumArtPlaceholder.png"));
            }
        }
        // The hash is part of the address: a different hash makes a different address, so QML does
        // not reuse the picture cached for the old one.
        return QStringLiteral("image://tessel/%1/%2").arg(id).arg(text(track.albumArtHash()));
    }
    case TrackId:
        return qint64(track.id());
    case Filename:
        return text(track.m_filename.value());
    case Directory: {
        // A track whose database went has no folder to show.
        const std::shared_ptr<librarian::Database> database = track.database();
        if (!database)
            return empty();
        // Stored paths are taken relative to the library folder, and cleanPath folds the steps
        // upwards: "../Songs" under "/music/Library" gives "/music/Songs".
        const QDir root(text(database->libraryFolder()));
        return QDir::cleanPath(root.absoluteFilePath(text(track.m_path.value())));
    }
    case TrackType:
        return textOrEmpty(track.m_metaDataText13);
    case PlayedThisSession:
    case PlayedLastSession: {
        if (!m_indicatePlayed || track.m_metaDataInteger10.isNull())
            return false;
        // A stored value is enough for PlayedLastSession; PlayedThisSession goes on to compare it
        // with the database's current indicator.
        if (role == PlayedLastSession)
            return true;
        // Declared outside the block below so that it keeps the resolved track alive while played
        // points to it.
        std::shared_ptr<librarian::Track> resolved;
        const librarian::Track* played = &track;
        // An external track is judged by the track it resolves to, because the indicator has to be
        // compared with that of the database it belongs to.
        if (track.m_isExternalTrack.value()) {
            if (!m_librarian)
                return false;
            resolved = librarian::Track::resolveExternalTrack(track, *m_librarian);
            if (!resolved || resolved->m_metaDataInteger10.isNull())
                return false;
            played = resolved.get();
        }
        const std::shared_ptr<librarian::Database> database = played->database();
        // A track whose database is gone counts as not played.
        return database && played->m_metaDataInteger10.value() == database->currentPlayedIndicator();
    }
    case TimeLastPlayed:
        return track.m_timeLastPlayed.isNull() ? empty() : QVariant(text(track.m_timeLastPlayed.toString()));
    case DateCreated:
        return track.m_dateCreated.isNull()
                   ? empty()
                   : QVariant(veyUtils::formatTimestamp(quint32(track.m_dateCreated.value()), m_dateFormat));
    case DateImported:
        return track.m_dateImported.isNull()
                   ? empty()
                   : QVariant(veyUtils::formatTimestamp(quint32(track.m_dateImported.value()), m_dateFormat));
    case PlayOrder: {
        const LibrarianTrackCollectionPointer collection = trackCollection();
        if (!collection)
            return empty();
        const int kind = collection->flags();
        // A list gives the number stored with its entry, as text. A streaming collection has none
        // stored and counts rows from 1, so row 0 shows 1. Other collections leave the role empty.
        if (isListCollection(kind)) {
            return QString::number(
                unsigned(row >= 0 ? collection->entryAt(std::size_t(row)).trackNumber : 0));
        }
        if (kind == kStreamingCollection)
            return row + 1;
        return empty();
    }
    case AbsolutePath:
        return text(track.absolutePath());
    case FileMissing:
        // The file counts as missing when the flag is set to false; an unset flag counts as
        // present.
        return !(track.m_metaDataFlag16.isNull() || track.m_metaDataFlag16.value());
    case Packed:
        return !track.m_metaDataFlag12.isNull() && track.m_metaDataFlag12.value();
    case HasMetaDataOfPackedTrackChanged:
        return !track.m_metaDataIntegerFlag6.isNull() && track.m_metaDataIntegerFlag6.value();
    case HasPerformanceDataOfPackedTrackChanged:
        return !track.m_metaDataIntegerFlag8.isNull() && track.m_metaDataIntegerFlag8.value();
    case Drive:
        return text(track.m_drive.value());
    case IsCx700Compatible:
        // An unset value reads as 2, not as the empty string, so this role is a number in either
        // case.
        return track.m_metaDataInteger12.isNull() ? 2 : track.m_metaDataInteger12.value();
    case FileBytes:
        return track.m_fileBytes.isNull()
                   ? empty()
                   : QVariant(veyUtils::formatByteSize(track.m_fileBytes.value(), false));
    case ExplicitContent:
    case IsStreamingTrack:
    case HasReleaseInformation:
        return false;
    default:
        // Played has no value outside streaming collections, which another model shows;
        // Preview has none on this model yet; the rest have none at all.
        return empty();
    }
}

void LibrarianCollectionModel::sendMetaDataUpdate(const QVariant& entry, int field, const QVariant& value)
{
    QList<MetaDataUpdateJob::Track> tracks;
    tracks.append(entry.value<MetaDataUpdateJob::Track>());
    // Queued, so the call returns before the controller has handled the update, and its result is
    // not known here.
    sendMetaDataUpdates(tracks, field, value, Qt::QueuedConnection);
}

bool LibrarianCollectionModel::sendMetaDataUpdates(const QList<MetaDataUpdateJob::Track>& tracks, int field,
                                                   const QVariant& value, Qt::ConnectionType connection)
{
    if (!m_libraryController) {
        qWarning() << "Failed to lock LibrarianController";
        return false;
    }
    // The list type must be registered before a queued call can copy it.
    qRegisterMetaType<QList<MetaDataUpdateJob::Track>>("QList<MetaDataUpdateJob::Track>");
    // The method is found by name at run time, so its name and the three argument types must match
    // the controller's; a mismatch shows up as a false result.
    return QMetaObject::invokeMethod(m_libraryController.data(), "updateMetaDataInternal", connection,
                                     Q_ARG(QList<MetaDataUpdateJob::Track>, tracks), Q_ARG(int, field),
                                     Q_ARG(QVariant, value));
}

int LibrarianCollectionModel::fileTagFieldOf(int role)
{
    return fileTagFieldOfRole(role);
}

bool LibrarianCollectionModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    // Does not change the row itself: an edit goes out as one update for the database and one for
    // the file. The row is repainted when a track notification comes back.
    const LibrarianTrackCollectionPointer collection = trackCollection();
    const int row = index.row();
    if (!collection || row < 0 || !value.isValid())
        return false;
    QVariant databaseValue = value;
    QVariant fileValue = value;
    if (role == Key && value.canConvert<QString>()) {
        const QString name = value.toString();
        // An empty name is a valid edit that stores -1, while a text that names no key is refused
        // below.
        const int key = name.isEmpty() ? -1 : veyKeys::keyIndexFromName(name);
        if (key == -1 && !name.isEmpty()) {
            // Repaint the stored key: the typed text names none.
            emit dataChanged(index, index, {Key});
            return false;
        }
        // The database takes the key's index and the file takes its name in the library's
        // notation, whichever spelling was typed.
        databaseValue = key;
        fileValue = keyText(key);
    }
    qRegisterMetaType<QList<MetaDataUpdateJob::Track>>("QList<MetaDataUpdateJob::Track>");
    const long long id = collection->idAt(std::size_t(row));
    // The first update names the track by id and the field by role; the one for the file below
    // names it by path and the field by tag.
    sendMetaDataUpdate(QVariant::fromValue(MetaDataUpdateJob::Track(qint64(id))), role, databaseValue);
    const std::shared_ptr<librarian::Track> track = trackAtRow(row);
    if (!track) {
        qWarning() << "Failed to retrieve track information for meta data file update";
        // Still a success, because the database update is already on its way.
        return true;
    }
    sendMetaDataUpdate(QVariant::fromValue(MetaDataUpdateJob::Track(text(track->absolutePath()))),
                       fileTagFieldOfRole(role), fileValue);
    return true;
}

namespace {

// Roles and the library columns they sort and search by.
const QMap<int, int>& roleColumns()
{
    // No column number occurs twice, which roleOfSortColumn relies on to search the table
    // backwards.
    static const QMap<int, int> table{
        {257, 0},  {258, 1},  {259, 2},  {260, 3},  {261, 4},  {262, 5},  {263, 6},  {264, 8},
        {265, 9},  {266, 11}, {267, 12}, {268, 13}, {269, 14}, {270, 15}, {271, 16}, {274, 17},
        {275, 19}, {276, 21}, {279, 18}, {280, 22}, {281, 23}, {282, 24}, {285, 26}, {286, 27},
        {287, 28}, {288, 29}, {289, 30}, {290, 31}, {292, 32},
    };
    return table;
}

// The table above gives this column to role 282.
constexpr int kPlayOrderColumn = 24;

} // namespace

int LibrarianCollectionModel::sortColumnOfRole(int role)
{
    // An unknown role gives 0, which is also the column of role 257; hasLibraryField tells the two
    // apart.
    return roleColumns().value(role, 0);
}

bool LibrarianCollectionModel::hasLibraryField(int role)
{
    return roleColumns().contains(role);
}

const QList<int>& LibrarianCollectionModel::defaultSearchRoles()
{
    static const QList<int> roles{Song, Artist, Album, Bpm, Year};
    return roles;
}

int LibrarianCollectionModel::roleOfSortColumn(int column)
{
    // Searches the table by value: column 24 gives 282, while column 7 is not there and gives 0,
    // which no role in the table uses.
    return roleColumns().key(column, 0);
}

int LibrarianCollectionModel::roleOfName(const QByteArray& name)
{
    return collectionRoleNames().key(name, 0);
}

// Keeps the order of the sort keys and leaves out columns without a role. With keepPlayOrder
// false, {24, 0} followed by {3, 1} gives the single entry 260, descending.
LibrarianCollectionModel::ColumnSortings
LibrarianCollectionModel::rolesOfSortOrder(const std::vector<std::pair<int, int>>& order, bool keepPlayOrder)
{
    ColumnSortings roles;
    for (const auto& [column, direction] : order) {
        const int role = roleOfSortColumn(column);
        if (role == 0 || (column == kPlayOrderColumn && !keepPlayOrder))
            continue;
        roles.append({role, direction == 1 ? Qt::DescendingOrder : Qt::AscendingOrder});
    }
    return roles;
}

LibrarianCollectionModel::ColumnSortings LibrarianCollectionModel::columnSortings() const
{
    const LibrarianTrackCollectionPointer collection = trackCollection();
    if (!collection)
        return {};
    // The play order column is reported as a sorting only where one of these flags is set;
    // elsewhere it is left out.
    const bool keepPlayOrder = (collection->flags() & (0x10 | 0x1000)) != 0;
    return rolesOfSortOrder(collection->sortOrder(), keepPlayOrder);
}

void LibrarianCollectionModel::updateColumnSortings()
{
    // Clears the header first, so that it also ends up without arrows when there is no collection.
    emit resetColumnSorting();
    const LibrarianTrackCollectionPointer collection = trackCollection();
    if (!collection)
        return;
    // The header arrows follow the rows shown, not the request still filling.
    const ColumnSortings sortings = columnSortings();
    // Several sort keys are sent with their rank, starting at 0; a single one is sent with -1,
    // which marks it as having no rank.
    for (int position = 0; position < sortings.size(); ++position)
        emit columnSortingChangedFor(
            QString::fromUtf8(collectionRoleNames().value(sortings.at(position).first)),
            sortings.at(position).second, sortings.size() < 2 ? -1 : position);
    emit columnSortingChanged(collection);
}

void LibrarianCollectionModel::emitRowsChanged(int last)
{
    // A last row of -1 means there is nothing to repaint. The empty role list tells views that all
    // roles may have changed.
    if (last >= 0)
        emit dataChanged(index(0, 0), index(last, 0), {});
}

// Changes the row count at the end of the list and runs swap between the begin and end calls, so
// views see the old collection before and the new one after. Going from 100 rows to 60 removes
// rows 60 to 99. Rows that remain are not announced as changed; a caller that swaps collections
// must follow up with emitRowsChanged.
void LibrarianCollectionModel::resizeRows(int rows, const std::function<void()>& swap)
{
    const int before = m_rows;
    if (rows < before) {
        beginRemoveRows(QModelIndex(), rows, before - 1);
        swap();
        m_rows = rows;
        endRemoveRows();
    } else if (rows > before) {
        beginInsertRows(QModelIndex(), before, rows - 1);
        swap();
        m_rows = rows;
        endInsertRows();
    } else {
        // With equal counts no rows come or go, so the collection is exchanged without a
        // structural signal.
        swap();
    }
}

// Returns whether the new collection has the same list and query as the one it replaces. A
// complete collection is shown at once. An incomplete one either waits behind the old rows, when
// the query is the same, or takes over with the rows it holds so far.
bool LibrarianCollectionModel::setTrackCollection(const LibrarianTrackCollectionPointer& collection)
{
    std::unique_lock<std::recursive_mutex> lock(m_collectionMutex);
    const LibrarianTrackCollectionPointer old = m_mainCollection;
    m_previousCollection = old;
    bool sameQuery = false;
    bool sameList = false;
    if (collection && old) {
        sameQuery = collection->searchWords() == old->searchWords() &&
                    collection->searchColumns() == old->searchColumns() && collection->compareWith(*old) != 0;
        sameList = sameQuery && collection->list() == old->list();
    }
    // The cache goes by id, and the same id may come from the new collection with a different
    // track object.
    forgetCachedRow();
    // Attached before the count is read, so tracks added in between are still reported; a report
    // for rows already counted adds nothing.
    m_forwarder->setCollection(collection);
    const int n = collection ? int(collection->count()) : 0;

    if (!collection || collection->isComplete()) {
        // With rows to work on, the list is resized in place, as a reset would cost the views
        // their selection and scroll position.
        if (old && !(n == 0 && m_rows == 0)) {
            // Rows present before and after keep their place but may hold other tracks: from 100
            // rows to 60, rows 0 to 59 are repainted. With no common rows this passes -1, which
            // emits nothing.
            const int unchanged = std::min(n, int(m_rows));
            resizeRows(n, [&] {
                m_shownCollection.reset();
                m_mainCollection = collection;
            });
            emitRowsChanged(unchanged - 1);
            updateColumnSortings();
        } else {
            // For a first collection, or when nothing is shown before or after, there is no
            // position to keep and a reset is enough.
            beginResetModel();
            m_shownCollection.reset();
            m_mainCollection = collection;
            m_rows = n;
            endResetModel();
            if (old)
                updateColumnSortings();
        }
        emit trackCollectionChanged(m_previousCollection, m_mainCollection);
        return sameList;
    }

    if (sameQuery && !m_shownCollection) {
        // Keep presenting the old rows until the new query completes.
        m_shownCollection = old;
        // m_rows stays as it is. The old rows give way when the new collection outgrows them in
        // onTrackCollectionTracksInserted, or when it completes.
        m_mainCollection = collection;
        return sameList;
    }
    // The newest request is also the main one: a superseded query that completes later must
    // not take the list back.
    resizeRows(n, [&] {
        m_shownCollection = collection;
        m_mainCollection = collection;
    });
    emitRowsChanged(n - 1);
    emit trackCollectionChanged(old, m_shownCollection);
    return sameList;
}

void LibrarianCollectionModel::forgetCachedRow()
{
    std::lock_guard<std::mutex> cacheLock(m_rowCacheMutex);
    // No stored track has the id -1, so the next read loads afresh.
    m_cachedId = -1;
    m_cachedTrack.reset();
}

void LibrarianCollectionModel::onTrackCollectionTracksInserted(LibrarianTrackCollectionPointer collection,
                                                               int index, int numberOfItems)
{
    // When called from another thread this posts the same call to the model's thread and returns.
    // The captured pointer keeps the collection alive until then.
    if (hopToThreadOf(this, [this, collection, index, numberOfItems] {
            onTrackCollectionTracksInserted(collection, index, numberOfItems);
        }))
        return;
    // The reported range is not used; the rows are brought up to the collection's present count
    // instead.
    Q_UNUSED(index)
    Q_UNUSED(numberOfItems)
    std::lock_guard<std::recursive_mutex> lock(m_collectionMutex);
    if (!collection)
        return;
    // Rows are announced up to what the collection holds now: reports queued behind a
    // switch or behind each other announce nothing twice.
    const int held = int(collection->count());
    if (collection == trackCollection()) {
        // If three reports wait while the collection already holds 30 tracks, the first announces
        // all 30 and the other two find nothing left to add.
        if (held > m_rows)
            resizeRows(held, [] {});
        return;
    }
    if (collection == m_mainCollection && m_shownCollection) {
        const int shown = m_rows;
        // The new query takes over once it holds more rows than the old one shows. With 50 old
        // rows nothing happens up to 50; at 51 one row is inserted and rows 0 to 49 are repainted.
        if (shown < held) {
            resizeRows(held, [&] { m_shownCollection = collection; });
            emitRowsChanged(shown - 1);
            emit trackCollectionChanged(m_previousCollection, m_shownCollection);
        }
    }
}

void LibrarianCollectionModel::onTrackCollectionComplete(LibrarianTrackCollectionPointer collection)
{
    if (hopToThreadOf(this, [this, collection] { onTrackCollectionComplete(collection); }))
        return;
    std::lock_guard<std::recursive_mutex> lock(m_collectionMutex);
    if (!collection)
        return;
    const int held = int(collection->count());
    // The rows already come from this collection, so the pointers are settled and late rows added,
    // without a repaint of the rest.
    if (collection == m_shownCollection) {
        m_mainCollection = collection;
        m_shownCollection.reset();
        if (held > m_rows)
            resizeRows(held, [] {});
        updateColumnSortings();
        emit trackCollectionComplete(m_previousCollection, m_mainCollection);
        // Let go once the listeners have had it, so the model does not keep the old collection
        // alive.
        m_previousCollection.reset();
        return;
    }
    // The old rows were still standing in for this query. If 50 were shown and it completes with
    // 20, rows 20 to 49 are removed and rows 0 to 19 repainted.
    if (m_shownCollection && collection == m_mainCollection) {
        m_previousCollection = m_shownCollection;
        forgetCachedRow();
        // Clearing m_shownCollection is the whole swap, since trackCollection() then falls back to
        // m_mainCollection.
        resizeRows(held, [&] { m_shownCollection.reset(); });
        emitRowsChanged(held - 1);
        updateColumnSortings();
        emit trackCollectionChanged(m_previousCollection, m_mainCollection);
        emit trackCollectionComplete(m_previousCollection, m_mainCollection);
        m_previousCollection.reset();
    } else if (collection == m_mainCollection && held > m_rows) {
        resizeRows(held, [] {});
    }
}

void LibrarianCollectionModel::onTrackChanged(LibrarianTrackCollectionPointer trackCollection, int index,
                                              int numberOfItems)
{
    if (QThread::currentThread() != thread()) {
        // Posts the same call to the model's thread through the method found in the constructor,
        // since dataChanged must be sent from there.
        m_onTrackChangedMethod.invoke(this, Qt::QueuedConnection,
                                      Q_ARG(LibrarianTrackCollectionPointer, trackCollection),
                                      Q_ARG(int, index), Q_ARG(int, numberOfItems));
        return;
    }
    if (index < 0)
        return;
    // Must come before dataChanged: views read back at once, and the unchanged id would fetch the
    // old track from the cache.
    forgetCachedRow();
    const QModelIndex changed = this->index(index, 0);
    if (changed.isValid())
        emit dataChanged(changed, changed, {});
}

void LibrarianCollectionModel::refreshRowsOfTrack(qint64 universalId)
{
    const LibrarianTrackCollectionPointer collection = trackCollection();
    if (!collection || universalId == -1)
        return;
    const std::vector<long long> ids = collection->ids();
    // The two counts can differ while a query fills, so the scan stops at the shorter one, and
    // rows not yet announced are left alone.
    const int rows = std::min(int(m_rows), int(ids.size()));
    // Goes on after a match, because a list may hold the same track more than once.
    for (int row = 0; row < rows; ++row) {
        if (ids[std::size_t(row)] != universalId)
            continue;
        forgetCachedRow();
        const QModelIndex changed = index(row, 0);
        emit dataChanged(changed, changed, {});
    }
}
