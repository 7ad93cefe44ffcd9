// The Rekordbox XML library file mirrored into the library's Rekordbox database.
#include "library/import/ThirdPartyUpdateJob.h"

#include "Librarian/base/Errors.h"
#include "Librarian/library/Database.h"
#include "Librarian/library/DatabaseInterruptor.h"
#include "Librarian/library/Librarian.h"
#include "Librarian/pool/UniqueDatabaseConnection.h"
#include "Librarian/tables/List.h"
#include "Librarian/tables/PerformanceData.h"
#include "Librarian/tables/Track.h"
#include "core/util/KeyIndex.h"
#include "core/util/LoggingCategories.h"
#include "engine/deck/track/CueData.h"
#include "engine/deck/track/LoopData.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>
#include <QUrl>
#include <QXmlStreamReader>

#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>

namespace {

// The import works on this one database of the library: its track ids are read from it, new tracks
// are copied into it, and createPlaylist looks it up again for each list.
constexpr int kRekordbox = librarian::EDatabaseType::Rekordbox;
constexpr int kPlaylist = librarian::EListType::Playlist;
// Handed to removePlaylists and logged by createPlaylist when the database cannot be had; fail
// prints a code only when it is not 0.
constexpr int kNoDatabase = 141;

// Hot-cue colours that stand for the pad's own colour, per pad: the program's defaults.
const std::array<std::array<QRgb, 3>, 8> kDefaultCueColours{{
    {qRgb(80, 160, 255), qRgb(31, 163, 146), qRgb(255, 55, 111)},
    {qRgb(16, 177, 118), qRgb(50, 210, 230), qRgb(69, 172, 219)},
    {qRgb(197, 66, 255), qRgb(69, 172, 219), qRgb(125, 193, 61)},
    {qRgb(69, 172, 219), qRgb(80, 180, 255), qRgb(170, 114, 255)},
    {qRgb(33, 180, 185), qRgb(80, 140, 255), qRgb(48, 210, 110)},
    {qRgb(170, 114, 255), qRgb(48, 90, 255), qRgb(224, 100, 27)},
    {qRgb(31, 163, 146), qRgb(130, 114, 255), qRgb(48, 90, 255)},
    {qRgb(48, 90, 255), qRgb(170, 90, 255), qRgb(195, 175, 4)},
}};

// Writes a field only when it is null or holds something else, so a stored track that already
// agrees with the file is left untouched by a repeated run.
template <class V, class T> void setIfDifferent(V& value, const T& wanted)
{
    if (value.isNull() || value.value() != wanted)
        value.setValue(wanted);
}

QString decodeLocation(const QString& location)
{
    // Pieces between "\", "?" and "#" are decoded one by one: as URL parts they would be cut off.
    QString path;
    int from = 0;
    // The loop runs one step past the last character so that the piece after the last separator is
    // decoded too; that step has no character to append.
    for (int at = 0; at <= location.size(); ++at) {
        const bool end = at == location.size();
        if (!end && location[at] != QLatin1Char('\\') && location[at] != QLatin1Char('?') &&
            location[at] != QLatin1Char('#'))
            continue;
        path += QUrl(location.mid(from, at - from), QUrl::TolerantMode).path(QUrl::FullyDecoded);
        if (!end)
            path += location[at];
        from = at + 1;
    }
    // One composed form for accented letters, since the path is later compared as bytes with the
    // paths of the stored tracks.
    return path.normalized(QString::NormalizationForm_C);
}

// The whole path must match one of the wildcard patterns (".mp3" stands for "*.mp3"); a "*"
// spans folders too.
QRegularExpression supportedTypesExpression(const QStringList& types)
{
    QStringList patterns;
    for (const QString& type : types) {
        if (type.isEmpty())
            continue;
        // Escaping comes first, so that dots and brackets are taken literally, and the two
        // wildcards are then turned back into expressions: ".mp3" becomes "*.mp3", then "\*\.mp3",
        // then ".*\.mp3".
        QString pattern =
            QRegularExpression::escape(type.startsWith(QLatin1Char('.')) ? QLatin1Char('*') + type : type);
        pattern.replace(QLatin1String("\\*"), QLatin1String(".*"))
            .replace(QLatin1String("\\?"), QLatin1String("."));
        patterns << pattern;
    }
    // With no types at all nothing may match. An empty group between the anchors would still
    // accept an empty path.
    if (patterns.isEmpty())
        return QRegularExpression(QStringLiteral("(?!)"));
    // The group makes both anchors hold for each alternative; without it the first would bind to
    // the first pattern only and the last to the last one.
    return QRegularExpression(QStringLiteral("\\A(?:") + patterns.join(QLatin1Char('|')) +
                                  QStringLiteral(")\\z"),
                              QRegularExpression::CaseInsensitiveOption);
}

// Maps 0 to 255 onto 0 to 100 by rating * 20 / 51, cut to a whole number: 51 gives 1020 / 51 = 20,
// 102 gives 40, 255 gives 5100 and so the upper limit, 100. A negative rating ends as 0.
int ratingOf(int rating)
{
    // Widened before the multiplication, because the number comes straight from the file and a
    // large one would overflow an int.
    const long long scaled = (long long)rating * 20;
    if (scaled <= 50)
        return 0;
    if (scaled > 5099)
        return 100;
    return int(scaled / 51);
}

// The colour of a mark for pad num, or the palette's when the mark has no complete colour or one
// that only stands for the default. The number indexes the table of defaults, so it must be 0 to
// 7; readTrack checks that before the call.
QColor hotCueColour(const QXmlStreamAttributes& mark, int num, const QColor& palette)
{
    bool red = false, green = false, blue = false;
    const int r = mark.value(QLatin1String("Red")).toInt(&red);
    const int g = mark.value(QLatin1String("Green")).toInt(&green);
    const int b = mark.value(QLatin1String("Blue")).toInt(&blue);
    if (!red || !green || !blue)
        return palette;
    // Components outside 0 to 255 would make an invalid QColor, so they are clamped first.
    const QColor colour(qBound(0, r, 255), qBound(0, g, 255), qBound(0, b, 255));
    const QRgb rgb = colour.rgb();
    // This colour counts as a default on every pad, unlike those in the table, which count only on
    // their own: (31, 163, 146) gives the palette colour on pad 0 but is kept on pad 1.
    if (rgb == qRgb(40, 226, 20))
        return palette;
    for (QRgb standing : kDefaultCueColours[num])
        if (rgb == standing)
            return palette;
    return colour;
}

// Each element below the one the reader stands in, to that one's end: the visit is shown the
// start of every element of the name.
template <class Visit> void forEachDescendant(QXmlStreamReader& reader, const QString& name, Visit visit)
{
    // The level counts the open elements below the starting one. An end at level 0 is therefore
    // the starting element's own, and the reader is left there for the caller to go on with its
    // next sibling. A parse error also ends the loop, so the caller has to ask the reader for it.
    for (int level = 0; !reader.atEnd();) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::StartElement) {
            ++level;
            if (reader.name() == name)
                visit(reader.attributes());
        } else if (token == QXmlStreamReader::EndElement && level-- == 0) {
            return;
        }
    }
}

} // namespace

RekordBoxUpdateJob::RekordBoxUpdateJob(std::weak_ptr<librarian::Librarian> librarian,
                                       vey::refptr<StateMap> stateMap, QString path)
    : ThirdPartyUpdateJob(std::move(librarian), std::move(stateMap), std::move(path))
{
    // Built once here, as readTrack matches every path against it.
    m_supportedTypes = supportedTypesExpression(supportedFileTypes());
}

RekordBoxUpdateJob::~RekordBoxUpdateJob() = default;

// Ends the run as failed: it asks for the abort, sets the status and puts the message in the log
// and the payload. It does not leave the calling method, so callers return false right after it.
void RekordBoxUpdateJob::fail(const QString& message, int code)
{
    requestAbort();
    setStatus(Status_Failed);
    if (code)
        qCCritical(lcDatabase).noquote() << message << code;
    else
        qCCritical(lcDatabase).noquote() << message;
    setJsonPayload(QStringLiteral("Import failed"), message);
}

// Runs the import and, only when all of it succeeded, the metadata jobs for the new tracks and
// then for the existing ones. They come last because the import is what fills both lists.
void RekordBoxUpdateJob::run(ThreadWeaver::JobPointer self, ThreadWeaver::Thread*)
{
    setStatus(Status_Running);
    const ImportFlag flag(m_librarian);
    m_selfJob = self;
    // A run that failed inside importNodes returns without taking its names off the stack, so it
    // has to be emptied before new playlist paths are built on it.
    m_pathStack.clear();
    m_existingTracks.clear();
    m_newTracks.clear();
    m_existingIds.clear();
    m_seenIds.clear();
    m_playlistsDone = m_entryCount = m_nodeCount = 0;
    if (importRun()) {
        runMetadataJob(m_newTracks, 12);
        runMetadataJob(m_existingTracks, 15);
    }
    m_selfJob.clear();
    // A status set by fail is no longer Running and is kept; otherwise the abort that fail
    // requested would turn a failure into an abort.
    if (status() == Status_Running)
        setStatus(isAborted() ? Status_Aborted : Status_Success);
}

// The order matters: the file is checked before anything is changed, tracks are written before
// playlists because lists need their ids, and stale tracks are removed before the list of the
// whole collection is made. A false result means failure or abort, with the status already set for
// a failure.
bool RekordBoxUpdateJob::importRun()
{
    // Locked for the whole import, so the library cannot go away between the steps.
    std::shared_ptr<librarian::Librarian> library = m_librarian.lock();
    if (!library) {
        fail(QStringLiteral("Librarian not available"));
        return false;
    }
    QFile file(m_path);
    if (!file.exists()) {
        fail(QStringLiteral("Database file does not exist"));
        return false;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        fail(QStringLiteral("Cannot open database file"));
        return false;
    }
    // Besides counting for the progress, this pass finds malformed XML while the old playlists and
    // tracks are still in place.
    if (!countElements(file)) {
        fail(QStringLiteral("Cannot parse database file"));
        return false;
    }

    const std::shared_ptr<librarian::Database> database = library->fixedDatabase(kRekordbox);
    std::vector<long long> storedIds;
    if (database && database->allTrackIds(storedIds)) {
        m_existingIds = storedIds;
        m_seenIds.reserve(storedIds.size());
        m_tracksByPath.clear();
        m_tracksByPath.max_load_factor(1.0f);
        m_tracksByPath.reserve(storedIds.size());
        for (long long id : storedIds)
            if (const TrackPointer stored = database->track(id)) {
                // A private copy: the cached row changes only when the write is done.
                const TrackPointer copy = stored->boundCopy();
                // Keyed by path, which is how readTrack recognises a track of an earlier run. If
                // two stored tracks share a path, the later one takes the entry; the other is
                // never seen and ends among the stale ones.
                m_tracksByPath[copy->absolutePath()] = copy;
            }
    }

    // The old playlists go first: they are rebuilt from the file below.
    if (const int removed = removePlaylists(database, kNoDatabase)) {
        // A result other than 0 is an error code here, not the number of playlists removed.
        fail(QStringLiteral("Failed to remove all old playlists from Rekordbox database "), removed);
        return false;
    }

    // Each node weighs one and each entry two, once for reading and once for the work after it.
    // With 100 entries and 10 nodes the total is 210, and reading the tracks ends at 100 / 210,
    // about 48%. The lower limit of 1 keeps an empty file from dividing by zero.
    m_progressTotal = std::max(1.0f, float(m_nodeCount) + 2.0f * float(m_entryCount));
    if (!readTracks(file)) {
        // readTracks returns false for an abort as well, which must not be reported as a parse
        // error.
        if (!isAborted())
            fail(QStringLiteral("Cannot parse database file"));
        return false;
    }

    reportMessage(QStringLiteral("Adding new tracks to database"));
    if (!m_addedTracks.empty()) {
        if (const int code =
                library->copyTracksToDatabase(m_addedTracks, kRekordbox, librarian::DatabaseInterruptor())) {
            fail(QStringLiteral("Unable to add tracks to Rekordbox database"), code);
            return false;
        }
    }
    report(float(m_entryCount + int(m_addedTracks.size())) / m_progressTotal);
    // The tracks are kept for the metadata job, which runs after this method has returned, while
    // the list with their performance data can be emptied.
    for (const Record& added : m_addedTracks)
        m_newTracks.push_back(added.first);
    m_addedTracks.clear();

    reportMessage(QStringLiteral("Updating existing tracks"));
    std::vector<std::shared_ptr<librarian::PerformanceData>> records;
    for (const Record& updated : m_updatedTracks) {
        m_existingTracks.push_back(updated.first);
        // No record here means that nothing in the performance data has to be written for this
        // track.
        if (updated.second)
            records.push_back(updated.second);
    }
    if (!database) {
        fail(QStringLiteral("Can't get rekordbox database"));
        return false;
    }
    if (!m_updatedTracks.empty()) {
        const std::shared_ptr<librarian::UniqueDatabaseConnection> main = database->connection();
        if (!main) {
            fail(QStringLiteral("Can't get metadata connection"));
            return false;
        }
        int code = 0;
        // One transaction for all changed tracks: the first save that returns a code ends the
        // loop, and the commit is reached only when every one returned 0.
        try {
            librarian::Database::Transaction transaction(database);
            for (const Record& updated : m_updatedTracks)
                if ((code = updated.first->saveChangedValues(true, *main)))
                    break;
            if (!code)
                transaction.commit();
        } catch (const std::exception&) {
            // An exception must not leave the code at 0, which reads as success below; a code
            // already set is kept as the earlier cause.
            code = code ? code : librarian::error::StepFailed;
        }
        if (code) {
            fail(QStringLiteral("Can't update existing track metadata"), code);
            return false;
        }
    }
    const std::shared_ptr<librarian::UniqueDatabaseConnection> performance =
        database->performanceDataConnection();
    if (!performance) {
        fail(QStringLiteral("Can't get performance data connection"));
        return false;
    }
    if (!records.empty()) {
        int code = 0;
        try {
            // Performance data has a connection of its own and so a transaction of its own. The
            // track metadata is already committed at this point and stays written when an update
            // here fails.
            const std::shared_ptr<librarian::DatabaseConnectionInterface> connection = performance;
            librarian::Database::Transaction transaction(connection);
            for (const auto& record : records)
                if ((code = record->update(*performance)))
                    break;
            if (!code)
                transaction.commit();
        } catch (const std::exception&) {
            code = code ? code : librarian::error::StepFailed;
        }
        if (code) {
            fail(QStringLiteral("Can't update existing performance data"), code);
            return false;
        }
    }
    report(float(m_entryCount + int(m_updatedTracks.size())) / m_progressTotal);
    m_updatedTracks.clear();

    // Every seen id was taken from a stored track, and no path is accepted twice, so equal sizes
    // mean that every stored track is still in the file and the comparison can be skipped.
    if (m_existingIds.size() != m_seenIds.size()) {
        reportMessage(QStringLiteral("Removing any deleted tracks"));
        // set_difference needs both lists in order. Stored ids 1, 2, 3, 5 with 5 and 2 seen leave
        // 1 and 3 as stale. The result is sorted as well, which the binary search below relies on.
        std::sort(m_existingIds.begin(), m_existingIds.end());
        std::sort(m_seenIds.begin(), m_seenIds.end());
        std::vector<long long> stale;
        std::set_difference(m_existingIds.begin(), m_existingIds.end(), m_seenIds.begin(), m_seenIds.end(),
                            std::back_inserter(stale));
        if (!stale.empty() && !library->removeTracks(stale)) {
            fail(QStringLiteral("Can't remove stale tracks"));
            return false;
        }
        // Removed tracks must not be found by their path any more. Erasing invalidates the entry,
        // so the loop goes on from the iterator that erase returns.
        for (auto entry = m_tracksByPath.begin(); entry != m_tracksByPath.end();)
            entry = entry->second && std::binary_search(stale.begin(), stale.end(), entry->second->id())
                        ? m_tracksByPath.erase(entry)
                        : std::next(entry);
    }

    indexRunTracks();
    std::vector<long long> all;
    // The ids are read again because tracks were added and removed since the first time. Without
    // any track no "Collection" list is made.
    if (database->allTrackIds(all) && !all.empty()) {
        m_pathStack.push_back("Collection");
        const std::shared_ptr<librarian::List> list = createPlaylist(false);
        if (!list)
            return false;
        if (const int code = addToList(*list, all)) {
            fail(QStringLiteral("Failed to save tracks to playlist "), code);
            return false;
        }
        // Taken off again, or the playlists of the file would be created beneath "Collection".
        m_pathStack.pop_back();
    }

    // The result is held back until the notification is sent: the tracks have changed even when
    // the playlists could not be imported.
    const bool imported = importPlaylists(file);
    library->notifyCollectionChanged();
    return imported;
}

// Reads the whole file once, giving the counts for the progress and false for malformed XML. A
// file without a collection or playlists is not an error here; its counts stay 0.
bool RekordBoxUpdateJob::countElements(QFile& file)
{
    bool counted = false;
    m_entryCount = m_trackElements = m_nodeCount = 0;
    // The collection and playlists that count are the document element's first of each.
    enum class In
    {
        Before,
        Collection,
        Playlists
    };
    In in = In::Before;
    bool collectionSeen = false, playlistsSeen = false;
    const QString problem = xmlProblem(file, [&](const QXmlStreamReader& reader, int depth) {
        // An element this high up closes the section before it, so tracks and nodes in a later
        // part of the document, a second COLLECTION for instance, are not counted.
        if (depth <= 2)
            in = In::Before;
        if (depth == 2 && !collectionSeen && reader.name() == QLatin1String("COLLECTION")) {
            collectionSeen = true;
            in = In::Collection;
            m_entryCount = reader.attributes().value(QLatin1String("Entries")).toInt(&counted);
        } else if (depth == 2 && !playlistsSeen && reader.name() == QLatin1String("PLAYLISTS")) {
            playlistsSeen = true;
            in = In::Playlists;
        } else if (in == In::Collection && reader.name() == QLatin1String("TRACK")) {
            ++m_trackElements;
        } else if (in == In::Playlists && reader.name() == QLatin1String("NODE")) {
            // Only the progress is scaled by it: the nodes themselves, counted once.
            ++m_nodeCount;
        }
    });
    if (!problem.isEmpty())
        return false;
    // The Entries attribute is only a claim of the file: when it is missing, no number or
    // negative, the TRACK elements counted are used instead.
    if (!counted || m_entryCount < 0)
        m_entryCount = m_trackElements;
    return true;
}

// Walks the collection and hands each track to readTrack at its end tag, since its marks are child
// elements and not known at its start. False means an abort or a parse error.
bool RekordBoxUpdateJob::readTracks(QFile& file)
{
    // The counting pass has left the file at its end.
    if (!file.seek(0))
        return false;
    QXmlStreamReader reader(&file);
    if (!reader.readNextStartElement())
        return false;
    // A well-formed file without a collection reads as one with no tracks, not as a failure.
    if (!enterChild(reader, QStringLiteral("COLLECTION")))
        return !reader.hasError();
    // A TRACK inside a TRACK is a track of its own, its marks its own.
    struct Open
    {
        QXmlStreamAttributes attributes;
        std::vector<QXmlStreamAttributes> marks;
    };
    // A stack of the tracks not yet closed: marks go to the innermost one, and an inner track is
    // read before the one around it.
    std::vector<Open> open;
    int i = 0;
    for (int level = 0; !reader.atEnd();) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::StartElement) {
            ++level;
            if (reader.name() == QLatin1String("TRACK"))
                open.push_back({reader.attributes(), {}});
            else if (!open.empty() && reader.name() == QLatin1String("POSITION_MARK"))
                open.back().marks.push_back(reader.attributes());
            continue;
        }
        if (token != QXmlStreamReader::EndElement)
            continue;
        // The end tag at level 0 is that of COLLECTION; what follows it is not read.
        if (level-- == 0)
            break;
        if (reader.name() != QLatin1String("TRACK") || open.empty())
            continue;
        if (isAborted())
            return false;
        readTrack(open.back().attributes, open.back().marks);
        open.pop_back();
        report(float(i + 1) / m_progressTotal);
        // Held at 0 or above, so the message can never show a negative number.
        reportMessage(QStringLiteral("%1 tracks remaining").arg(std::max(0, m_trackElements - 1 - i)));
        ++i;
    }
    return !reader.hasError();
}

// Reads the file a third time, now for the playlists, when the tracks are in the database and have
// ids. A file without playlists counts as imported.
bool RekordBoxUpdateJob::importPlaylists(QFile& file)
{
    if (!file.seek(0)) {
        fail(QStringLiteral("Cannot parse database file"));
        return false;
    }
    QXmlStreamReader reader(&file);
    bool imported = true;
    if (reader.readNextStartElement() && enterChild(reader, QStringLiteral("PLAYLISTS")) &&
        enterChild(reader, QStringLiteral("NODE")))
        imported = importNodes(reader, 0);
    // Only reported when nothing else ended the import, so the message of an earlier failure is
    // not replaced and an abort does not become a failure.
    if (reader.hasError() && status() != Status_Failed && !isAborted()) {
        fail(QStringLiteral("Cannot parse database file"));
        return false;
    }
    return imported;
}

// Finds the stored track by path or makes a new one, takes over the values of the element and
// turns its marks into cues and loops. Nothing is written to the database here: the track goes to
// the added or the updated list, which importRun saves, and is registered under its TrackID for
// the playlists.
void RekordBoxUpdateJob::readTrack(const QXmlStreamAttributes& element,
                                   const std::vector<QXmlStreamAttributes>& marks)
{
    auto attribute = [&element](const char* name) { return element.value(QLatin1String(name)).toString(); };
    bool idOk = false;
    const qint64 trackId = attribute("TrackID").toLongLong(&idOk, 10);
    // Playlists name their tracks by this number, so an element without a valid one is left out
    // entirely.
    if (!idOk) {
        qCWarning(lcDatabase).noquote() << "Invalid Track element, TrackID not valid " + attribute("TrackID");
        return;
    }
    const QString path = decodeLocation(attribute("Location"));
    // Skipped before the track is marked as seen: a stored track at such a path counts as deleted
    // and is removed at the end.
    if (!m_supportedTypes.match(path).hasMatch()) {
        qCWarning(lcDatabase).noquote() << "Unsupported track type " + path;
        return;
    }
    // The first element for a path wins. This also keeps an id from entering m_seenIds twice, on
    // which the comparison of sizes in importRun depends.
    if (m_seenPaths.contains(path))
        return;
    m_seenPaths.insert(path);

    const std::string utf8Path = path.toStdString();
    TrackPointer track;
    if (const auto stored = m_tracksByPath.find(utf8Path); stored != m_tracksByPath.end() && stored->second) {
        track = stored->second;
        m_seenIds.push_back(track->id());
    } else {
        track = std::make_shared<librarian::Track>();
    }
    librarian::Track& t = *track;
    const QFileInfo info(path);
    const bool exists = info.exists();
    // Set once and then kept. The current time stands in when the file is missing or its file
    // system knows no birth time.
    if (t.m_dateCreated.isNull()) {
        const QDateTime born = exists ? info.birthTime() : QDateTime();
        t.m_dateCreated.setValue((born.isValid() ? born : QDateTime::currentDateTime()).toSecsSinceEpoch());
    }
    if (t.m_metaDataFlag16.isNull() || t.m_metaDataFlag16.value() != exists)
        t.m_metaDataFlag16.setValue(exists);
    // The mount table is read per look-up: once per folder is enough.
    const QString folder = info.absolutePath();
    auto root = m_volumeByFolder.constFind(folder);
    if (root == m_volumeByFolder.constEnd())
        root = m_volumeByFolder.insert(folder, QStorageInfo(folder).rootPath());
    setIfDifferent(t.m_drive, root.value().toStdString());
    setIfDifferent(t.m_path, utf8Path);
    setIfDifferent(t.m_filename, info.fileName().toStdString());
    setIfDifferent(t.m_metaDataText13, info.suffix().toStdString());
    // A missing text attribute reads as an empty string and clears the stored value, while the
    // numbers further down leave it alone when they cannot be parsed.
    setIfDifferent(t.m_title, attribute("Name").toStdString());
    setIfDifferent(t.m_artist, attribute("Artist").toStdString());
    setIfDifferent(t.m_remixer, attribute("Remixer").toStdString());
    setIfDifferent(t.m_album, attribute("Album").toStdString());
    setIfDifferent(t.m_genre, attribute("Genre").toStdString());
    setIfDifferent(t.m_comment, attribute("Comments").toStdString());
    setIfDifferent(t.m_label, attribute("Label").toStdString());
    setIfDifferent(t.m_composer, attribute("Composer").toStdString());
    setIfDifferent(t.m_key, veyKeys::keyIndexFromName(attribute("Tonality")));
    const QDate added = QDate::fromString(attribute("DateAdded"), QStringLiteral("yyyy-MM-dd"));
    const long long addedSeconds = added.isValid()
                                       ? QDateTime(added, QTime(0, 0), Qt::LocalTime).toSecsSinceEpoch()
                                       : QDateTime::currentSecsSinceEpoch();
    // A date that names no day means "now", which must not rewrite a stored track on every run.
    if (added.isValid() || t.m_dateImported.isNull())
        setIfDifferent(t.m_dateImported, addedSeconds);

    bool ok = false;
    if (const int bitRate = attribute("BitRate").toInt(&ok); ok)
        setIfDifferent(t.m_bitrate, bitRate);
    // The tempo is cut to a whole number, 127.99 to 127. The limit and the test for finite values
    // keep the conversion to int within its range.
    if (const double bpm = attribute("AverageBpm").toDouble(&ok);
        ok && std::isfinite(bpm) && std::abs(bpm) < 1e6)
        setIfDifferent(t.m_bpm, int(bpm));
    // The length goes through its own setter, so the test for a changed value has to be made here.
    if (const int seconds = attribute("TotalTime").toInt(&ok);
        ok && (t.m_length.isNull() || t.m_length.value() != seconds))
        t.setLength(seconds);
    if (const int year = attribute("Year").toInt(&ok); ok)
        setIfDifferent(t.m_year, year);
    if (const int rating = attribute("Rating").toInt(&ok); ok)
        setIfDifferent(t.m_rating, ratingOf(rating));

    std::shared_ptr<librarian::PerformanceData> created;
    // Marks are given in seconds and stored as sample positions: 1.5 s at 44100 is 66150. Without
    // a valid rate they cannot be converted, and none is imported.
    const double sampleRate = attribute("SampleRate").toInt(&ok);
    if (ok && sampleRate > 0) {
        CueData cues;
        LoopData loops;
        bool anyCue = false;
        int loopSlot = 0;
        for (const QXmlStreamAttributes& mark : marks) {
            bool numOk = false, startOk = false;
            const int num = mark.value(QLatin1String("Num")).toInt(&numOk);
            const double start = mark.value(QLatin1String("Start")).toDouble(&startOk);
            // NaN passes the test for negative values, so finiteness is tested as well.
            if (!numOk || !startOk || start < 0 || !std::isfinite(start)) {
                qCWarning(lcDatabase).noquote()
                    << "Unexpected cue/loop data " + mark.value(QLatin1String("Num")).toString() +
                           QLatin1Char(' ') + mark.value(QLatin1String("Start")).toString();
                continue;
            }
            const QString name = mark.value(QLatin1String("Name")).toString();
            // Numbers 0 to 7 are hot cues for the pad of that number, negative ones are loops if
            // they have an end; higher numbers are ignored.
            if (num >= 0 && num < 8) {
                cues.setQuickCuePosition(uint32_t(num), start * sampleRate);
                cues.setQuickCueName(uint32_t(num), name.isEmpty()
                                                        ? QStringLiteral("Cue %1").arg(num + 1).toUtf8()
                                                        : name.toUtf8());
                cues.setQuickCueColor(uint32_t(num), hotCueColour(mark, num, padPaletteColor(num)));
                anyCue = true;
            } else if (num < 0 && loopSlot < LoopData::RegionCount) {
                bool endOk = false;
                const double end = mark.value(QLatin1String("End")).toDouble(&endOk);
                if (!endOk || !std::isfinite(end))
                    continue;
                // The slot is taken only once the end is known, so a mark without one leaves no
                // gap: loops fill the slots in file order until RegionCount is reached.
                const uint32_t slot = uint32_t(loopSlot++);
                loops.setLoopRegion(slot, start * sampleRate, end * sampleRate, true);
                loops.setName(
                    slot, (name.isEmpty() ? QStringLiteral("Loop %1").arg(slot + 1) : name).toStdString());
                loops.setColor(slot, padPaletteColor(int(slot)));
            }
        }
        if (anyCue || loopSlot > 0) {
            created = std::make_shared<librarian::PerformanceData>();
            created->m_hasRekordboxValues.setValue(true);
            // A kind without marks stays null, which the merge below reads as "keep what is
            // stored".
            if (anyCue) {
                const QByteArray compressed = qCompress(cues.serialize());
                created->m_quickCues.setValue(librarian::Blob(compressed.begin(), compressed.end()));
            }
            if (loopSlot > 0)
                created->m_loops.setValue(loopDataToRecords(loops));
        }
    }

    // The size stated in the file comes first; the one on disk is used only when that is
    // unreadable and the file exists.
    if (const qint64 size = attribute("Size").toLongLong(&ok); ok)
        setIfDifferent(t.m_fileBytes, (long long)size);
    else if (exists)
        setIfDifferent(t.m_fileBytes, (long long)info.size());

    // An unbound track is new, and its performance data is added along with it. For a stored one
    // the new cues and loops are merged into the record it already has, touching only what
    // differs.
    if (!t.isBound()) {
        m_addedTracks.emplace_back(track, created);
    } else if (created) {
        std::shared_ptr<librarian::PerformanceData> stored;
        if (const std::shared_ptr<librarian::Librarian> library = m_librarian.lock())
            stored = library->performanceData(t.id());
        if (stored) {
            if (stored->m_hasRekordboxValues.value() != true)
                stored->m_hasRekordboxValues.setValue(true);
            if (!created->m_quickCues.isNull() &&
                (stored->m_quickCues.isNull() || stored->m_quickCues.value() != created->m_quickCues.value()))
                stored->m_quickCues.setValue(created->m_quickCues.value());
            if (!created->m_loops.isNull() &&
                (stored->m_loops.isNull() || stored->m_loops.value() != created->m_loops.value()))
                stored->m_loops.setValue(created->m_loops.value());
        }
        m_updatedTracks.emplace_back(track, stored);
    } else {
        m_updatedTracks.emplace_back(track, nullptr);
    }
    // The same object that is in the added or updated list: a new track gets its id there when it
    // is copied to the database, and importNodes then finds it bound.
    m_tracksByRekordboxId[trackId] = track;
}

// Makes the list or folder whose full path is on m_pathStack, so the caller pushes its name first.
// On failure it has already called fail, and the caller only has to return.
std::shared_ptr<librarian::List> RekordBoxUpdateJob::createPlaylist(bool folder)
{
    const std::shared_ptr<librarian::Librarian> library = m_librarian.lock();
    const std::shared_ptr<librarian::Database> database =
        library ? library->fixedDatabase(kRekordbox) : nullptr;
    if (!database) {
        fail(QStringLiteral("Can't get rekordbox database"), kNoDatabase);
        return nullptr;
    }
    int code = 0;
    std::shared_ptr<librarian::List> list = playlistAt(library, database, m_pathStack, folder, code);
    if (!list)
        fail(QStringLiteral("Failed to create playlist "), code);
    return list;
}

// Imports a node and its siblings, calling itself for the content of a folder. Each name is on the
// path stack exactly while its node is handled, so the lists below are created in the right
// folder. A bad node is skipped; a failed write or an abort ends the whole import.
bool RekordBoxUpdateJob::importNodes(QXmlStreamReader& reader, int depth)
{
    for (bool started = false; nextFromFirst(reader, QStringLiteral("NODE"), started);) {
        ++m_playlistsDone;
        report(float(m_entryCount + m_playlistsDone) / m_progressTotal);
        reportMessage(
            QStringLiteral("%1 playlists remaining").arg(std::max(0, m_nodeCount - m_playlistsDone)));
        if (isAborted())
            return false;
        const QXmlStreamAttributes node = reader.attributes();
        bool typeOk = false;
        const int type = node.value(QLatin1String("Type")).toInt(&typeOk);
        if (!typeOk || (type != 0 && type != 1)) {
            qCWarning(lcDatabase) << "Invalid Node element, unknown type";
            // Moves past everything inside the node, so that its children are not taken for its
            // siblings.
            reader.skipCurrentElement();
            continue;
        }
        // Keeps the recursion bounded however deep the file nests. Only folders are held to it; a
        // playlist on that level is still imported, as it goes no deeper.
        if (type == 0 && depth >= kMaxNodeDepth) {
            qCWarning(lcDatabase) << "Folder nested too deep, not imported:"
                                  << node.value(QLatin1String("Name"));
            reader.skipCurrentElement();
            continue;
        }
        QString name = node.value(QLatin1String("Name")).toString();
        // The name becomes one element of a list path and must not be empty after the ";" is taken
        // out: ";;" ends as "<no name>".
        name.remove(QLatin1Char(';'));
        m_pathStack.push_back(name.isEmpty() ? std::string("<no name>") : name.toStdString());
        const std::shared_ptr<librarian::List> list = createPlaylist(type == 0);
        if (!list)
            return false;
        if (type == 1) {
            std::vector<long long> ids;
            forEachDescendant(reader, QStringLiteral("TRACK"), [&](const QXmlStreamAttributes& entry) {
                bool keyOk = false;
                const qint64 key = entry.value(QLatin1String("Key")).toLongLong(&keyOk, 10);
                if (!keyOk) {
                    qCWarning(lcDatabase).noquote() << "Invalid Track element, Key not valid " +
                                                           entry.value(QLatin1String("Key")).toString();
                    return;
                }
                const auto found = m_tracksByRekordboxId.constFind(key);
                // A track that was not taken over, for its type for instance, is left out of the
                // list; the others keep the order of the file.
                if (found == m_tracksByRekordboxId.constEnd() || !*found || !(*found)->isBound()) {
                    qCWarning(lcDatabase) << "Track not found in rekordbox database";
                    return;
                }
                ids.push_back((*found)->id());
            });
            if (!ids.empty()) {
                if (const int code = addToList(*list, ids)) {
                    fail(QStringLiteral("Failed to save tracks to playlist "), code);
                    return false;
                }
            }
        } else if (!importNodes(reader, depth + 1)) {
            return false;
        }
        m_pathStack.pop_back();
    }
    return !reader.hasError();
}

// Continues after tracks and nodes, with the existing tracks as the last share: with 100 entries,
// 10 nodes and 100 existing tracks, half done is (110 + 50) / 210, about 76%. The count left is
// rounded up: a quarter of 10 leaves 8.
void RekordBoxUpdateJob::metadataProgress(float fraction)
{
    const int n = int(m_existingTracks.size());
    report((float(m_entryCount + m_nodeCount) + float(n) * fraction) / m_progressTotal);
    reportMessage(
        QStringLiteral("%1 album artworks remaining").arg(n - int(std::floor(float(n) * fraction))));
}
