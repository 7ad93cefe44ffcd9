/*
 * Imports the library export of a drive into that drive's library database as one background job.
 * run() finds the database and wraps importAll() in a transaction, so that a false return or an
 * exception undoes the import. importAll() handles the tracks first and fills m_trackIds, from
 * export id to library id, which importPlaylists() needs to resolve its entries; tracks left from
 * earlier exports are removed last. Tracks taken from other databases are moved under transactions
 * kept in m_sources. Work on the export is charged to a budget, tested after the bulk reads, and
 * stop requests are polled between steps.
 */
#include "library/import/RekordBoxImportJob.h"

#include "Librarian/base/Errors.h"
#include "Librarian/library/Database.h"
#include "Librarian/library/DatabaseInterruptor.h"
#include "Librarian/library/Device.h"
#include "Librarian/library/Librarian.h"
#include "Librarian/pool/UniqueDatabaseConnection.h"
#include "Librarian/tables/List.h"
#include "Librarian/tables/PerformanceData.h"
#include "Librarian/tables/Track.h"
#include "core/statetree/Property.h"
#include "core/statetree/StateMap.h"
#include "core/util/LoggingCategories.h"
#include "engine/deck/track/CueData.h"
#include "engine/deck/track/LoopData.h"
#include "library/import/AlbumArtScaling.h"
#include "library/import/RekordboxExportFile.h"
#include "library/import/ThirdPartyUpdateJob.h"
#include "library/import/TrackImportRecord.h"
#include "library/trackdata/MetadataReading.h"
#include "network/file/veyFileFactory.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <algorithm>
#include <climits>
#include <exception>
#include <unordered_map>

namespace {

// Track rows read in one round, and so also the most new tracks handed to one bulk add.
constexpr int kBatch = 128;
// Playlist entries per read; progress, budget and stop requests are looked at between reads.
constexpr int kEntryBatch = 50;
// Old imports go in groups this size: one delete and one notice per group.
constexpr size_t kRemovalBatch = 50;

// Leaves a value that already holds the wanted content untouched. A null value is set even when
// the wanted one is zero or empty, since null and zero are different states.
template <class V, class T> void setIfDifferent(V& value, const T& wanted)
{
    if (value.isNull() || value.value() != wanted)
        value.setValue(wanted);
}

// A name value: an empty name leaves the value empty.
template <class V> void setName(V& value, const QString& name)
{
    const std::string text = name.toStdString();
    if (text.empty()) {
        // A null value stays null here and an empty one is not written again; a non-empty old name
        // is cleared, so a name removed from the export also goes from the track.
        if (!value.isNull() && !value.value().empty())
            value.setValue(std::string());
        return;
    }
    setIfDifferent(value, text);
}

// Finds the name of an id in a preloaded table by linear search, the first match winning. An id
// missing from a filled table gives an empty name without touching the file; an empty table sends
// the search to the file, chunk by chunk.
QString nameOf(const RekordboxNameTable& names, uint32_t id, RekordboxExportFile& exportFile,
               void (RekordboxExportFile::*read)(RekordboxNameTable&, int, int), int table)
{
    if (!names.empty()) {
        for (const auto& entry : names)
            if (entry.first == id)
                return entry.second;
        return QString();
    }
    // Only a table that was empty or too large to keep is scanned.
    return findRowNameById(
               id, [&] { return exportFile.availableRowCount(table); },
               [&](RekordboxNameTable& chunk, int first, int count) {
                   (exportFile.*read)(chunk, first, count);
               })
        .second;
}

// Gives the composed form, in which "e" followed by a combining acute accent becomes the single
// character "é". Paths are looked up in this form, so both spellings lead to the same track.
std::string composedUtf8(const QString& text)
{
    return text.normalized(QString::NormalizationForm_C).toStdString();
}

} // namespace

// A cue's colour: an explicit one from the file, brightened by its code byte, or the pad's own.
QColor importCueColor(StateMap* stateMap, int index, const std::array<uint8_t, 4>& colour)
{
    // With code 0 and an index above 7 there is no pad to ask, so the file's components are used,
    // unchanged by the mix below.
    const uint8_t code = colour[0];
    if (code == 0 && index <= 7)
        return ThirdPartyUpdateJob::padPaletteColor(stateMap, index);
    // Moves a component towards 255 as the code grows: component 100 with code 51 gives 100 * 204
    // / 255 + 51 = 131. Code 0 keeps the component and code 255 gives white.
    const auto mix = [code](uint8_t component) {
        return int(uint8_t(float(component) * float(255 - code) / 255.0f + float(code)));
    };
    return QColor(mix(colour[1]), mix(colour[2]), mix(colour[3]), 255);
}

// Holds a transaction open on each other database that tracks are moved out of, until the import
// is decided. Destroying it without commit() takes those moves back and drops the moved rows from
// the track caches.
struct RekordBoxImportJob::SourceTransactions
{
    std::vector<std::unique_ptr<librarian::Database::Transaction>> groups;
    std::vector<std::shared_ptr<librarian::Database>> databases;
    // The rows moved, by database: their cached objects changed with the move.
    std::vector<std::pair<std::shared_ptr<librarian::Database>, long long>> movedRows;

    void guard(const std::shared_ptr<librarian::Database>& database)
    {
        // One transaction per database is enough, however many of its tracks are moved.
        if (std::find(databases.begin(), databases.end(), database) != databases.end())
            return;
        groups.push_back(std::make_unique<librarian::Database::Transaction>(database));
        databases.push_back(database);
    }
    void commit()
    {
        for (const auto& group : groups)
            group->commit();
        // After a commit the moved state is the true one, so the destructor must find no rows to
        // evict.
        movedRows.clear();
    }
    ~SourceTransactions()
    {
        // The transactions end first. Were the cache entries erased before the rollback, a row
        // loaded in between could bring the moved state back.
        groups.clear();
        // Rolled back: the cache must not keep the moved state of those rows.
        for (const auto& [database, id] : movedRows)
            database->trackCache().erase(id);
    }
};

RekordBoxImportJob::RekordBoxImportJob(std::shared_ptr<librarian::Librarian> librarian, QString devicePath,
                                       vey::refptr<StateMap> stateMap)
    : m_librarian(std::move(librarian)), m_devicePath(std::move(devicePath)), m_stateMap(std::move(stateMap))
{
}

RekordBoxImportJob::~RekordBoxImportJob() = default;

// Needs m_self, so it has an effect to report on only between the start and the end of run().
void RekordBoxImportJob::progress(float fraction)
{
    reportProgress(m_self, fraction);
}

void RekordBoxImportJob::message(const QString& text)
{
    reportProgressMessage(m_self, text);
}

// Ends in one of three states: Success after the commits, Aborted after a stop request, or Failed
// with a payload that explains it to the user. The early exits for a missing database or export
// come before any transaction is opened.
void RekordBoxImportJob::run(ThreadWeaver::JobPointer self, ThreadWeaver::Thread*)
{
    // The job holds a pointer to itself while it runs, for its progress reports. Each way out of
    // run() clears it, because a job that kept it would keep itself alive.
    m_self = self;
    setStatus(Status_Running);
    progress(0);
    RekordboxExportFile exportFile(m_devicePath);
    const std::shared_ptr<librarian::Device> device =
        m_librarian ? m_librarian->deviceForRootPath(m_devicePath.toUtf8().toStdString()) : nullptr;
    const std::shared_ptr<librarian::Database> database = device ? device->database(1) : nullptr;
    if (!database) {
        if (!device)
            qCCritical(lcDatabaseRekordbox).noquote()
                << "Couldn't find librarian device for:" << m_devicePath;
        else
            qCCritical(lcDatabaseRekordbox).noquote() << "Couldn't find database for:" << m_devicePath;
        setStatus(Status_Failed);
        setJsonPayload(QStringLiteral("Import failed"),
                       QStringLiteral("The drive's library could not be opened: ") + m_devicePath);
        m_self.clear();
        return;
    }
    if (exportFile.exportPath().isEmpty()) {
        // Nothing to import is no success: the drive's state must not be taken as imported.
        qCWarning(lcDatabaseRekordbox).noquote() << "No library export on:" << m_devicePath;
        setStatus(Status_Failed);
        setJsonPayload(QStringLiteral("Import failed"),
                       QStringLiteral("The drive holds no readable library export: ") + m_devicePath);
        m_self.clear();
        return;
    }
    qCInfo(lcDatabaseRekordbox).noquote() << "Importing rdbx from:" << m_devicePath;
    bool committed = false;
    try {
        // Lives inside the try block, so leaving it by a false result or an exception without
        // commit() rolls back what importAll() wrote.
        librarian::Database::Transaction transaction(database);
        m_sources = std::make_unique<SourceTransactions>();
        if (importAll(exportFile, database)) {
            // The drive's database commits before the sources. If this commit throws, the sources
            // are still uncommitted, and their rows go back to what they were.
            transaction.commit();
            m_sources->commit();
            committed = true;
        }
        m_sources.reset();
    } catch (const librarian::exception& error) {
        // Unwinding has already ended the main transaction, but m_sources is a member and outlives
        // the try block; it must be dropped by hand to roll the source databases back.
        m_sources.reset();
        qCCritical(lcDatabaseRekordbox).noquote()
            << "Exception during rekordbox import (" << error.code() << "): " << error.what();
        progress(1);
    } catch (const std::exception& error) {
        m_sources.reset();
        qCCritical(lcDatabaseRekordbox).noquote()
            << "Exception during rekordbox import (0): " << error.what();
        progress(1);
    }
    if (committed) {
        progress(1);
        // Sent after the commits, so that whoever reloads the collection finds the new rows.
        m_librarian->notifyCollectionChanged();
        setStatus(Status_Success);
    } else if (status() != Status_Aborted) {
        // Nothing was committed: never a success, or the export would not be offered again.
        setStatus(isStopRequested() ? Status_Aborted : Status_Failed);
        if (status() == Status_Failed)
            setJsonPayload(QStringLiteral("Import failed"),
                           m_failure.isEmpty()
                               ? QStringLiteral("The library export on the drive could not be imported: ") +
                                     m_devicePath
                               : m_failure);
    }
    m_self.clear();
}

// Returns true only when the result may be committed. A false return comes with the status set to
// Aborted, with m_failure set for the user, or with just a log line, in which case run() supplies
// a general text.
bool RekordBoxImportJob::importAll(RekordboxExportFile& exportFile,
                                   const std::shared_ptr<librarian::Database>& database)
{
    message(QStringLiteral("Importing Tracks"));
    const int trackCount = exportFile.tableRowCount(RekordboxExportFile::Tracks);
    qCInfo(lcDatabaseRekordbox) << "Tracks:" << trackCount;
    // Written into each track found under /Contents/ and compared again by removeImportedTracks(),
    // which takes tracks with another stamp as gone from the export.
    const int stamp = exportFile.sequenceNumber();

    RekordboxNameTable albums, artists, labels, genres, artworks;
    // Loads a whole name table in one read, so that nameOf() seldom has to go back to the file for
    // a track.
    const auto preload = [&exportFile](RekordboxNameTable& names, int table,
                                       void (RekordboxExportFile::*read)(RekordboxNameTable&, int, int)) {
        names.reserve(size_t(exportFile.availableRowCount(table)));
        (exportFile.*read)(names, 0, INT_MAX);
    };
    preload(albums, RekordboxExportFile::Albums, &RekordboxExportFile::readAlbums);
    preload(artists, RekordboxExportFile::Artists, &RekordboxExportFile::readArtists);
    preload(labels, RekordboxExportFile::Labels, &RekordboxExportFile::readLabels);
    preload(genres, RekordboxExportFile::Genres, &RekordboxExportFile::readGenres);
    preload(artworks, RekordboxExportFile::Artwork, &RekordboxExportFile::readArtworks);
    // The reads themselves report nothing back here, so the budget is tested once after all five.
    if (!withinBudget(exportFile))
        return false;

    int index = 0;
    int remaining = trackCount;
    // The first export id of each file; a later id of the same file stands for its track.
    QHash<QString, long long> firstIdOfPath;
    // Pairs of a later id and the first id of the same file. They wait until all batches are done,
    // because a new track has no library id before its bulk add.
    std::vector<std::pair<long long, long long>> sameFile;
    for (int first = 0; first < trackCount; first += kBatch) {
        std::vector<RekordboxTrackRow> rows;
        exportFile.readTrackRows(rows, first, kBatch);
        if (!withinBudget(exportFile))
            return false;
        std::vector<librarian::Librarian::TrackRecord> added;
        std::vector<long long> addedExportIds;
        for (const RekordboxTrackRow& row : rows) {
            if (isStopRequested()) {
                setStatus(Status_Aborted);
                return false;
            }
            // Tracks fill the first 95 percent of the bar: the track with index 50 of 100 reports
            // 0.475. The playlist entries take the rest.
            progress(0.95f * float(index++) / float(trackCount));
            message(QStringLiteral("%1 tracks remaining").arg(remaining--));
            const QString path = exportFile.pathOnDrive(row.filePath);
            if (path.isEmpty() || row.filePath.isEmpty()) {
                qCWarning(lcDatabaseRekordbox).noquote()
                    << "Skipping track because its path leaves the drive:" << row.filePath;
                continue;
            }
            qCDebug(lcDatabaseRekordbox).noquote() << "Track:" << path;
            // A file listed twice would fail the whole batch's bulk add; its playlist entries
            // under either id go to the one track.
            if (const auto first = firstIdOfPath.constFind(path); first != firstIdOfPath.cend()) {
                qCWarning(lcDatabaseRekordbox).noquote() << "Skipping track listed twice:" << path;
                sameFile.emplace_back(row.id, first.value());
                continue;
            }
            firstIdOfPath.insert(path, row.id);

            // The composed key serves the library lookups, while path keeps the drive's own
            // spelling for opening the file and for a new track's record.
            const std::string key = composedUtf8(path);
            std::shared_ptr<librarian::Track> track = m_librarian->trackByPath(key);
            std::shared_ptr<librarian::Track> foreign;
            if (!track) {
                foreign = m_librarian->trackByNormalisedPath(key);
                // Another database of the library may hold the file, the drive's collection of
                // another DJ program among them.
                if (!foreign)
                    foreign = m_librarian->trackByPathOnDevices(key);
                // A track found by a looser search may still belong to this very database. It is
                // then an existing track to update, not one to move, and the swap leaves foreign
                // null.
                if (foreign && foreign->database() == database)
                    std::swap(track, foreign);
            }
            std::shared_ptr<librarian::PerformanceData> data;
            // Three cases follow: a new file gets a fresh record, a track of another database is
            // moved here, and a track already here is updated in place.
            const bool isNew = !track && !foreign;
            if (isNew) {
                TrackImportRecord record = makeTrackImportRecord(path);
                track = record.first;
                data = record.second;
            } else if (foreign) {
                // A track that cannot be moved is left out and the import goes on. It then has no
                // entry in m_trackIds, so its playlist entries are skipped too.
                if (!moveIntoLibrary(foreign, path, track, data))
                    continue;
            } else {
                data = m_librarian->findPerformanceData(track->id());
                if (!data) {
                    qCWarning(lcDatabaseRekordbox).noquote()
                        << "Skipping track because of not existing performance data" << path;
                    continue;
                }
                // The cached row changes only once the import is committed.
                track = track->boundCopy();
            }
            librarian::Track& t = *track;
            // Files under /Contents/ carry the export's sequence number; others get 0, which
            // removeImportedTracks() leaves out of its search. A track that is still in the export
            // must be stamped here, or the final step deletes it.
            setIfDifferent(t.m_pdbImportKey,
                           row.filePath.startsWith(QLatin1String("/Contents/")) ? stamp : 0);
            // Names and texts shared by many rows are copied into each track: charged per track.
            qint64 copied = row.title.size() + row.comment.size() + path.size();
            // Looks a name up and adds its length to copied, so that long names shared by many
            // tracks count once per track.
            const auto name = [&](const RekordboxNameTable& names, uint32_t id,
                                  void (RekordboxExportFile::*read)(RekordboxNameTable&, int, int),
                                  int table) {
                const QString text = nameOf(names, id, exportFile, read, table);
                copied += text.size();
                return text;
            };
            setName(t.m_artist, name(artists, row.artistId, &RekordboxExportFile::readArtists,
                                     RekordboxExportFile::Artists));
            setName(t.m_composer, name(artists, row.composerId, &RekordboxExportFile::readArtists,
                                       RekordboxExportFile::Artists));
            setName(t.m_album,
                    name(albums, row.albumId, &RekordboxExportFile::readAlbums, RekordboxExportFile::Albums));
            setName(t.m_label,
                    name(labels, row.labelId, &RekordboxExportFile::readLabels, RekordboxExportFile::Labels));
            setName(t.m_genre,
                    name(genres, row.genreId, &RekordboxExportFile::readGenres, RekordboxExportFile::Genres));
            // Lengths are in UTF-16 units of two bytes, hence the factor. When the charge is
            // refused, withinBudget() logs it and stores the text for the user.
            if (!exportFile.spend(2 * copied))
                return withinBudget(exportFile);
            // The tempo is in hundredths and the fraction is dropped: 12850 gives 128, and both
            // fields receive that number.
            const int bpm = int(row.tempo / 100);
            setIfDifferent(t.m_bpm, bpm);
            setIfDifferent(t.m_bpmAnalyzed, double(bpm));
            setIfDifferent(t.m_year, int(uint16_t(row.year)));
            // Each rating step is worth 20, so 3 becomes 60; values above 5 are held at 100.
            setIfDifferent(t.m_rating, std::min(100, int(row.rating) * 20));
            setName(t.m_comment, row.comment);
            setName(t.m_title, row.title);
            const QFileInfo file(path);
            // A file that is missing now leaves the stored size as it was instead of setting it to
            // 0.
            if (file.exists())
                setIfDifferent(t.m_fileBytes, (long long)file.size());
            // The results of these two calls are not used: a track with unreadable art or cues is
            // still imported with its other values.
            importAlbumArt(exportFile, row, t, artworks);
            importCuesAndLoops(exportFile, row, t, *data);

            // A new track has no row yet and waits for the bulk add after this batch. The two
            // vectors grow together, so the same index gives a track and its export id. Moved and
            // existing tracks are written right away below.
            if (isNew) {
                added.emplace_back(track, data);
                addedExportIds.push_back(row.id);
                continue;
            }
            const std::shared_ptr<librarian::UniqueDatabaseConnection> main = database->connection();
            const std::shared_ptr<librarian::UniqueDatabaseConnection> performance =
                database->performanceDataConnection();
            if (!main || !performance)
                continue;
            long long artId = -1;
            int code = 0;
            // The picture's row must exist before the track is saved, because the track refers to
            // it by id. Without a picture artId stays -1 and the track's reference is left alone.
            if (!t.albumArtHash().empty())
                code = librarian::findOrInsertAlbumArt(*main, t.albumArtHash(), t.albumArtData(), artId);
            if (!code) {
                if (artId != -1)
                    setIfDifferent(t.m_idAlbumArt, artId);
                code = t.saveChangedValues(true, *main);
            }
            // Unlike the skips above, a failed write ends the whole import, and run() then rolls
            // everything back.
            if (code) {
                qCWarning(lcDatabaseRekordbox).noquote()
                    << "Failed to update track with albumart check for:" << path << "Error code: " << code;
                return false;
            }
            if ((code = data->update(*performance))) {
                qCWarning(lcDatabaseRekordbox).noquote()
                    << "Failed to update performance data for:" << path << "Error code: " << code;
                return false;
            }
            m_trackIds[row.id] = t.id();
        }
        if (added.empty())
            continue;
        if (const int code = m_librarian->copyTracksToDatabase(added, 1, librarian::DatabaseInterruptor())) {
            qCWarning(lcDatabaseRekordbox).noquote() << "Failed to add imported tracks Error code: " << code;
            return false;
        }
        // A track that got no id from the bulk add is not entered, so playlists do not refer to
        // it.
        for (size_t k = 0; k < added.size(); ++k)
            if (added[k].first->isBound() && added[k].first->id() != -1)
                m_trackIds[addedExportIds[k]] = added[k].first->id();
    }

    // Gives the ids of files listed twice the track of the first id. If that first one was
    // skipped, the later ids stay unknown as well.
    for (const auto& [id, first] : sameFile)
        if (const auto track = m_trackIds.find(first); track != m_trackIds.end())
            m_trackIds[id] = track->second;

    message(QStringLiteral("Importing Playlists"));
    if (!importPlaylists(exportFile))
        return false;
    message(QStringLiteral("Removing old imports"));
    return removeImportedTracks(database, exportFile.sequenceNumber());
}

// Turns an exceeded budget into a stop: it logs the case and sets m_failure, which run() shows to
// the user. Callers return false on its false result.
bool RekordBoxImportJob::withinBudget(const RekordboxExportFile& exportFile)
{
    if (!exportFile.isOverBudget())
        return true;
    qCCritical(lcDatabaseRekordbox).noquote()
        << "The library export names far more than its file holds, import stopped:"
        << exportFile.exportPath();
    m_failure = QStringLiteral("The library export on the drive is damaged: it names far more than its file "
                               "holds: ") +
                m_devicePath;
    return false;
}

// Moves a track of another database into the import's library. On success, moved is the track and
// data its performance data; false tells the caller to leave this track out.
bool RekordBoxImportJob::moveIntoLibrary(const std::shared_ptr<librarian::Track>& foreign,
                                         const QString& path, std::shared_ptr<librarian::Track>& moved,
                                         std::shared_ptr<librarian::PerformanceData>& data)
{
    // The old row becomes a reference to the moved one: that change stands or falls with the
    // import.
    const std::shared_ptr<librarian::Database> source = foreign->database();
    // Must come before the move, or the change to the old row would lie outside the transaction
    // and survive a failed import.
    if (source)
        m_sources->guard(source);
    moved = std::make_shared<librarian::Track>(*foreign);
    // The id the row has in its source database, which the cache of that database must forget if
    // the import is rolled back.
    const long long sourceId = foreign->id();
    if (const int code = m_librarian->moveTrackToLibrarian(foreign, *moved)) {
        qCWarning(lcDatabaseRekordbox).noquote()
            << "Skipping track because it could not be moved:" << path << " errorCode:" << code;
        return false;
    }
    // Noted only after a successful move; a failed one has no moved state to evict.
    if (source)
        m_sources->movedRows.emplace_back(source, sourceId);
    data = m_librarian->findPerformanceData(moved->id());
    if (!data) {
        qCWarning(lcDatabaseRekordbox).noquote()
            << "Skipping track because of not existing performance data after serato import" << path;
        return false;
    }
    return true;
}

// Puts the scaled picture and its hash on the track without writing to the database; importAll()
// does that when it saves. No artwork or a picture that cannot be scaled counts as success, and in
// each early return the track keeps the art it had.
bool RekordBoxImportJob::importAlbumArt(const RekordboxExportFile& exportFile, const RekordboxTrackRow& row,
                                        librarian::Track& track, const RekordboxNameTable& artworks)
{
    QString artwork;
    for (const auto& entry : artworks)
        if (entry.first == row.artworkId) {
            artwork = entry.second;
            break;
        }
    if (artwork.isEmpty())
        return true;
    const QString joined = exportFile.pathOnDrive(artwork);
    if (joined.isEmpty()) {
        qCWarning(lcDatabaseRekordbox).noquote() << "Skipping artwork outside the drive:" << artwork;
        return false;
    }
    QFile file(joined);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // Caps the memory one picture can take at 32 MiB; a larger file is cut there, and scaling
    // decides whether the part read is usable.
    const QByteArray read = file.read(32 * 1024 * 1024);
    std::vector<uint8_t> bytes(read.begin(), read.end());
    if (bytes.empty() || !scaleAlbumArt(bytes))
        return true;
    // Hash and data are taken from the same scaled bytes, so the hash identifies what is stored
    // and not the file on the drive.
    track.setAlbumArtHash(librarian::sha1Hex(bytes.data(), int(bytes.size())));
    track.setAlbumArtData(librarian::Blob(bytes.begin(), bytes.end()));
    return true;
}

// Replaces the track's quick cues and loops with those of its analysis file. Both sets are built
// from scratch, so cues no longer in the file vanish. The returns with false come before data is
// touched, and the old cues stay.
bool RekordBoxImportJob::importCuesAndLoops(const RekordboxExportFile& exportFile,
                                            const RekordboxTrackRow& row, librarian::Track& track,
                                            librarian::PerformanceData& data)
{
    std::vector<RekordboxCueEntry> entries;
    if (!exportFile.readCuePoints(row.analysisPath, entries)) {
        qCWarning(lcDatabaseRekordbox).noquote() << "Failed to read cue points for track:" << row.filePath;
        return false;
    }
    // Positions are given in milliseconds and stored in samples, so a wrong rate would shift every
    // cue. An implausible rate in the export is replaced by the one in the file's tags.
    double sampleRate = row.sampleRate;
    if (sampleRate < 4000 || sampleRate > 9999999) {
        TrackMetaData tags;
        double fromTags = 44100;
        bool ok = false;
        // If the tags cannot be read, ok stays false and the track's cues are refused; the preset
        // 44100 then only shows up in the log line.
        if (getMetaDataForTrack(track.m_path.value(), std::make_shared<veyFileFactory>(false), tags, -1))
            fromTags = tags.sampleRate.toDouble(&ok);
        if (!ok || fromTags <= 4000 || fromTags >= 9999999) {
            qCWarning(lcDatabaseRekordbox).noquote()
                << "Sample rate" << fromTags << "invalid for:" << row.filePath;
            return false;
        }
        sampleRate = fromTags;
    }
    // Memory cues come first, by position, so that loop slots are given out in playing order; hot
    // cues follow by number. The stable sort keeps the file's order between equal hot cue numbers,
    // which makes the later one the last to be set.
    std::stable_sort(
        entries.begin(), entries.end(), [](const RekordboxCueEntry& a, const RekordboxCueEntry& b) {
            if (a.isMemoryCue != b.isMemoryCue)
                return a.isMemoryCue;
            if (a.isMemoryCue)
                return a.position != b.position ? a.position < b.position : a.loopEnd < b.loopEnd;
            return a.hotCue < b.hotCue;
        });
    CueData cues;
    LoopData loops;
    // At 44100 Hz this is 44.1, so a cue at 2000 ms lands on sample 88200.
    const double perMs = sampleRate / 1000.0;
    uint32_t loopSlot = 0;
    for (const RekordboxCueEntry& entry : entries) {
        if (!entry.isMemoryCue) {
            // Numbers 1 to 8 map to slots 0 to 7. The test must precede the subtraction, where 0
            // would wrap around. For a hot cue just its start is kept, even if it is a loop; a
            // memory cue that is no loop matches neither branch and is dropped.
            if (entry.hotCue < 1 || entry.hotCue > 8)
                continue;
            const uint32_t cue = entry.hotCue - 1;
            cues.setQuickCuePosition(cue, double(entry.position) * perMs);
            cues.setQuickCueColor(cue, importCueColor(m_stateMap.get(), int(cue), entry.colour));
            cues.setQuickCueName(cue, entry.comment.isEmpty()
                                          ? QStringLiteral("Cue %1").arg(entry.hotCue).toUtf8()
                                          : entry.comment.toUtf8());
        } else if (entry.isLoop) {
            // Loops take the slots in order of position; once all are used, the later loops are
            // logged and left out.
            if (loopSlot >= uint32_t(LoopData::RegionCount)) {
                qCWarning(lcDatabaseRekordbox).nospace()
                    << "Skipping loop: " << LoopData::RegionCount << " because only " << LoopData::RegionCount
                    << " loops are supported";
                continue;
            }
            const uint32_t slot = loopSlot++;
            loops.setLoopRegion(slot, double(entry.position) * perMs, double(entry.loopEnd) * perMs, true);
            loops.setName(slot,
                          (entry.comment.isEmpty() ? QStringLiteral("Loop %1").arg(slot + 1) : entry.comment)
                              .toStdString());
            loops.setColor(slot, importCueColor(m_stateMap.get(), int(slot), entry.colour));
        }
    }
    // qCompress puts the uncompressed length in four big-endian bytes before the zlib data, which
    // qUncompress expects. The loops below are stored without compression.
    const QByteArray compressed = qCompress(cues.serialize());
    const librarian::Blob cueBlob(compressed.begin(), compressed.end());
    setIfDifferent(data.m_quickCues, cueBlob);
    setIfDifferent(data.m_loops, librarian::Blob(loopDataToRecords(loops)));
    if (!data.m_hasRekordboxValues.value())
        data.m_hasRekordboxValues.setValue(true);
    return true;
}

// Rebuilds the playlist tree and then fills the lists. Nodes are sorted, given an order in which
// parents precede children, and made one by one; entries are then grouped by playlist and resolved
// through m_trackIds, which must be complete by now.
bool RekordBoxImportJob::importPlaylists(RekordboxExportFile& exportFile)
{
    const std::shared_ptr<librarian::Device> device =
        m_librarian->deviceForRootPath(m_devicePath.toUtf8().toStdString());
    if (!device) {
        qCCritical(lcDatabaseRekordbox).noquote() << "Couldn't find librarian device for:" << m_devicePath;
        setStatus(Status_Failed);
        return false;
    }
    const std::shared_ptr<librarian::Database> database = device->database(1);
    if (!database || !database->connection())
        return true;
    std::vector<RekordboxPlaylistNode> nodes;
    exportFile.readPlaylistTree(nodes);
    if (!withinBudget(exportFile))
        return false;
    qCInfo(lcDatabaseRekordbox) << "Playlists:" << nodes.size();
    // The indices used from here on are positions in this sorted order, so nodes must not be
    // reordered again. Equal sort keys keep the order of the file.
    std::stable_sort(nodes.begin(), nodes.end(),
                     [](const RekordboxPlaylistNode& a, const RekordboxPlaylistNode& b) {
                         return a.sortOrder < b.sortOrder;
                     });

    // A node is made once its parent is: in passes over the sorted nodes, a child listed before
    // its parent waiting for the next pass. Each node's pass follows from its parent's, so the
    // order of the passes is found in one walk instead of a pass per level.
    constexpr int kUnplaced = -1;
    constexpr int kUnknown = -2;
    // Marks the nodes of the chain being climbed; meeting one again means that the parents form a
    // cycle.
    constexpr int kWalking = -3;
    // emplace keeps the first entry, so for a repeated id the node earliest in the sorted order
    // acts as the parent.
    std::unordered_map<uint32_t, size_t> indexOfId;
    for (size_t i = 0; i < nodes.size(); ++i)
        indexOfId.emplace(nodes[i].id, i);
    std::vector<int> pass(nodes.size(), kUnknown);
    std::vector<size_t> parentOf(nodes.size(), 0);
    std::vector<size_t> chain;
    for (size_t i = 0; i < nodes.size(); ++i) {
        size_t at = i;
        // Up to the first node whose pass is known; a parent that is missing or met again on
        // the way (a cycle) leaves the whole chain unplaced.
        while (pass[at] == kUnknown) {
            // Parent id 0 means the top level, which needs no other node and belongs to the first
            // pass.
            if (nodes[at].parentId == 0) {
                pass[at] = 0;
                break;
            }
            const auto parent = indexOfId.find(nodes[at].parentId);
            if (parent == indexOfId.end()) {
                pass[at] = kUnplaced;
                break;
            }
            pass[at] = kWalking;
            parentOf[at] = parent->second;
            chain.push_back(at);
            at = parent->second;
        }
        // The climb ended either at a node with a settled pass or at one of its own chain, and a
        // cycle makes all of the chain unplaced.
        int known = pass[at] == kWalking ? kUnplaced : pass[at];
        while (!chain.empty()) {
            const size_t child = chain.back();
            chain.pop_back();
            // Unwinds from the top down. A child shares its parent's pass if it is listed after
            // it, and needs one more if listed before. With B, C, A in this order, A at the top, B
            // below A and C below B, the passes are A 0, B 1 and C 1, and the order becomes A, B,
            // C.
            if (known != kUnplaced)
                known += parentOf[child] > child ? 1 : 0;
            pass[child] = known;
        }
    }
    std::vector<size_t> order;
    for (size_t i = 0; i < nodes.size(); ++i)
        if (pass[i] != kUnplaced)
            order.push_back(i);
    // Within a pass the index decides, so siblings keep their sort order, and no two elements
    // compare equal.
    std::sort(order.begin(), order.end(),
              [&pass](size_t a, size_t b) { return pass[a] != pass[b] ? pass[a] < pass[b] : a < b; });

    // Waiting at the end means the node was not made because it was unplaced or its parent was not
    // made; Failed means that creating its list went wrong.
    enum : char
    {
        Waiting,
        Made,
        Failed
    };
    std::vector<std::vector<std::string>> paths(nodes.size());
    std::vector<char> state(nodes.size(), Waiting);
    std::unordered_map<uint32_t, std::shared_ptr<librarian::List>> made;
    for (const size_t i : order) {
        const RekordboxPlaylistNode& node = nodes[i];
        std::vector<std::string> path;
        if (node.parentId != 0) {
            // The order guarantees that the parent was handled before. If it was not made, this
            // node stays Waiting, and so in turn does everything below it.
            if (state[parentOf[i]] != Made)
                continue;
            path = paths[parentOf[i]];
        }
        // U+037E, the Greek question mark, looks like ";" but does not split the path. Unicode
        // normalisation turns it back into ";", so the name must not be normalised after this
        // step.
        QString name = node.name;
        // ";" separates the levels of a list path.
        name.replace(QLatin1Char(';'), QChar(0x037E));
        path.push_back(name.isEmpty() ? std::string("<no name>") : name.toStdString());
        if (isStopRequested()) {
            setStatus(Status_Aborted);
            return false;
        }
        // Every node holds its whole path: a deep tree of long names costs its depth over.
        qint64 pathBytes = 64;
        for (const std::string& level : path)
            pathBytes += qint64(level.size()) + qint64(sizeof(std::string));
        if (!exportFile.spend(pathBytes))
            return withinBudget(exportFile);
        int code = 0;
        std::shared_ptr<librarian::List> list =
            ThirdPartyUpdateJob::playlistAt(m_librarian, database, path, node.folder, code);
        // A list that cannot be created costs its own subtree, not the import.
        if (!list) {
            qCWarning(lcDatabaseRekordbox).noquote()
                << "Failed to create playlist with title: " + QString::fromStdString(path.back()) +
                       ". Error code: " + QString::number(code);
            state[i] = Failed;
            continue;
        }
        // A list left from an earlier import is emptied first; otherwise each new import would add
        // its entries once more.
        if (list->m_trackCount.value() > 0) {
            if (const int removed = list->removeAllTracks())
                qCWarning(lcDatabaseRekordbox).noquote()
                    << "Failed to remove all entries from playlist. Error code: " + QString::number(removed);
        }
        paths[i] = std::move(path);
        state[i] = Made;
        made[node.id] = std::move(list);
    }
    // Logs what the loop passed over: nodes with a missing parent, in or below a cycle, or below a
    // list that failed.
    for (size_t i = 0; i < nodes.size(); ++i)
        if (state[i] == Waiting)
            qCWarning(lcDatabaseRekordbox).noquote()
                << "Failed to find Librarian playlist for rekord box playlist id " +
                       QString::number(nodes[i].parentId);

    const int entryCount = exportFile.availableRowCount(RekordboxExportFile::PlaylistEntries);
    qCInfo(lcDatabaseRekordbox) << "Number of playlists items:" << entryCount;
    std::vector<RekordboxPlaylistEntry> entries;
    // The entries of all batches are gathered before sorting, because those of one playlist may be
    // spread over several batches.
    for (int first = 0; first < entryCount; first += kEntryBatch) {
        progress(0.95f + 0.05f * float(first) / float(entryCount));
        message(QStringLiteral("%1 playlist items remaining").arg(qint64(entryCount) - first));
        exportFile.readPlaylistEntries(entries, first, kEntryBatch);
        if (!withinBudget(exportFile))
            return false;
        if (isStopRequested()) {
            setStatus(Status_Aborted);
            return false;
        }
    }
    // Brings the entries of a playlist together and into their order within it.
    std::stable_sort(
        entries.begin(), entries.end(), [](const RekordboxPlaylistEntry& a, const RekordboxPlaylistEntry& b) {
            return a.playlistId != b.playlistId ? a.playlistId < b.playlistId : a.entryIndex < b.entryIndex;
        });
    // Each round handles the run from "from" up to "to", which holds the entries of one playlist.
    for (size_t from = 0; from < entries.size();) {
        size_t to = from;
        while (to < entries.size() && entries[to].playlistId == entries[from].playlistId)
            ++to;
        const auto list = made.find(entries[from].playlistId);
        if (list == made.end() || !list->second) {
            // Entries of a list the tree does not hold would become rows of no list.
            qCWarning(lcDatabaseRekordbox)
                << "Skipping the entries of unknown playlist id" << entries[from].playlistId;
            from = to;
            continue;
        }
        std::vector<std::shared_ptr<librarian::Track>> tracks;
        for (size_t k = from; k < to; ++k) {
            const auto id = m_trackIds.find(entries[k].trackId);
            std::shared_ptr<librarian::Track> track =
                id != m_trackIds.end() ? m_librarian->track(id->second) : nullptr;
            // An entry whose track was skipped or is unknown is left out, and the following ones
            // move up.
            if (!track) {
                qCCritical(lcDatabaseRekordbox) << entries[k].trackId << "not found!";
                continue;
            }
            tracks.push_back(std::move(track));
        }
        // Adds the whole list in one call. An error is logged and the remaining playlists are
        // still filled.
        if (!tracks.empty())
            if (const int code = list->second->addTracks(tracks, -1, true, true))
                qCCritical(lcDatabaseRekordbox).noquote() << "Failed inserting playlist items: " << code;
        from = to;
    }
    return true;
}

// Deletes tracks that an earlier import stamped and this one did not stamp again. It must run
// after the track loop, since until then tracks still in the export carry their old stamp too.
bool RekordBoxImportJob::removeImportedTracks(const std::shared_ptr<librarian::Database>& database,
                                              int currentStamp)
{
    // Without a readable stamp every imported track would look old, the new ones included.
    if (currentStamp == -1) {
        qCWarning(lcDatabaseRekordbox) << "No sequence number of the export: no old imports removed";
        return true;
    }
    reportProgress(m_self, -1.0f);
    message(QStringLiteral("Searching for removed Tracks ..."));
    const std::shared_ptr<librarian::UniqueDatabaseConnection> connection = database->connection();
    std::shared_ptr<librarian::StatementInterface> statement;
    // Without a connection the code becomes an error, so the null statement is not touched by the
    // bind below.
    int code = connection
                   ? connection->createStatement(
                         "SELECT id FROM Track WHERE pdbImportKey != ? AND pdbImportKey != 0", statement)
                   : int(librarian::error::NoDatabase);
    if (!code)
        code = statement->bindValues({librarian::ValueVariant(currentStamp)});
    if (code) {
        qCWarning(lcDatabaseRekordbox)
            << "Failed creating statement (createStatementToFindAllTracksImported):" << code;
        return false;
    }
    std::vector<long long> ids;
    // All ids are collected before the first delete, so the query does not run over rows that are
    // vanishing.
    while ((code = statement->executeForNextResult()) == librarian::error::Success) {
        long long localId = -1;
        if ((code = statement->readInt64(0, localId)))
            break;
        // The query gives ids local to this database; they are converted because removeTracks()
        // works on the library as a whole.
        ids.push_back(database->universalTrackId(localId));
        if (isStopRequested()) {
            setStatus(Status_Aborted);
            return false;
        }
    }
    // Done is the normal end of the rows. Any other code, including a failed read that broke out
    // of the loop, must not lead to a removal based on half a list.
    if (code != librarian::error::Done) {
        qCWarning(lcDatabaseRekordbox) << "Error while removeImportedTracks:" << code;
        return false;
    }
    // Finishes the query before rows of the same table are deleted.
    statement.reset();
    if (ids.empty())
        return true;
    message(QStringLiteral("Removing Tracks ..."));
    // 120 ids are removed as groups of 50, 50 and 20; min() keeps the last group within the
    // vector.
    for (size_t from = 0; from < ids.size(); from += kRemovalBatch) {
        const std::vector<long long> group(ids.begin() + long(from),
                                           ids.begin() + long(std::min(ids.size(), from + kRemovalBatch)));
        if (!m_librarian->removeTracks(group)) {
            qCWarning(lcDatabaseRekordbox) << "Error while removeImportedTracks:" << -1;
            return false;
        }
        // A stop here also takes back the groups already removed, because the caller's transaction
        // is not committed.
        if (isStopRequested()) {
            setStatus(Status_Aborted);
            return false;
        }
    }
    return true;
}
