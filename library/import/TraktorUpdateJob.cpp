// The Traktor NML collection file mirrored into the library's Traktor database.
#include "library/import/ThirdPartyUpdateJob.h"

#include "Librarian/library/Database.h"
#include "Librarian/library/DatabaseInterruptor.h"
#include "Librarian/library/Librarian.h"
#include "Librarian/pool/UniqueDatabaseConnection.h"
#include "Librarian/tables/List.h"
#include "Librarian/tables/PerformanceData.h"
#include "Librarian/tables/Track.h"
#include "core/util/LoggingCategories.h"
#include "engine/deck/track/CueData.h"
#include "engine/deck/track/LoopData.h"
#include "library/trackdata/MetadataReading.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QXmlStreamReader>

#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>
#include <optional>

namespace {

constexpr unsigned kTraktor = librarian::EDatabaseType::Traktor;
constexpr int kNoDatabase = 120;
// Bounds the recursion of importNodes, which takes a stack frame for each folder level. Folders at
// depths 0 to 63 are imported; one at depth 64 is skipped with all it holds.
constexpr int kMaxNodeDepth = 64;

// Position i: the collection's key number of key index i.
constexpr std::array<int, 24> kKeyNumbers{0, 21, 7, 16, 2, 23, 9, 18, 4,  13, 11, 20,
                                          6, 15, 1, 22, 8, 17, 3, 12, 10, 19, 5,  14};

// A null field counts as different even from an empty or zero value, so it gets set; a field that
// already holds the wanted value is not written again.
template <class V, class T> void setIfDifferent(V& value, const T& wanted)
{
    if (value.isNull() || value.value() != wanted)
        value.setValue(wanted);
}

// "yyyy/m/d" at local midnight; none with fewer than three parts or no such day.
std::optional<long long> dateOf(const QString& text)
{
    // Empty parts are kept so that the positions hold: "2019//7" has three parts with month 0 and
    // is refused as no such day, instead of being read as two parts. Parts after the third are
    // ignored.
    const QStringList parts = text.split(QLatin1Char('/'), Qt::KeepEmptyParts);
    if (parts.size() < 3)
        return std::nullopt;
    const QDate date(parts[0].toInt(), parts[1].toInt(), parts[2].toInt());
    if (!date.isValid())
        return std::nullopt;
    return QDateTime(date, QTime(0, 0), Qt::LocalTime).toSecsSinceEpoch();
}

// A missing attribute and an empty one both give an empty string. Callers that must tell them
// apart ask hasAttribute first.
QString text(const QXmlStreamAttributes& attributes, const char* name)
{
    return attributes.value(QLatin1String(name)).toString();
}

// Volume "C:", directory "/:Music/:House/:" and file "a.mp3" give "C:/Music/House/a.mp3": colons
// go from the directory only, so the drive keeps its own. The composed result is the key of
// m_pathIds, and importNodes must bring playlist keys into the same form to find a track.
QString locationPath(const QXmlStreamAttributes& location)
{
    QString dir = text(location, "DIR");
    dir.remove(QLatin1Char(':'));
    return (text(location, "VOLUME") + dir + text(location, "FILE")).normalized(QString::NormalizationForm_C);
}

// Reads on to the first element of the name, at any depth; false when there is none.
bool findElement(QXmlStreamReader& reader, const QString& name)
{
    // On true the reader stands on the element's start, with its attributes still readable.
    // Malformed XML also ends the loop, so false alone does not tell a missing element from a
    // broken file.
    while (!reader.atEnd())
        if (reader.readNext() == QXmlStreamReader::StartElement && reader.name() == name)
            return true;
    return false;
}

} // namespace

// Gathers the attributes of one ENTRY and its direct children, since the children may come in any
// order while readEntry needs the location and all cues at once. A child that is absent leaves its
// attributes empty.
struct TraktorUpdateJob::Entry
{
    QXmlStreamAttributes entry, location, album, info, tempo, key;
    std::vector<QXmlStreamAttributes> cues;
};

const char TraktorUpdateJob::kCompany[] = "www.native-instruments.com";

TraktorUpdateJob::TraktorUpdateJob(std::weak_ptr<librarian::Librarian> librarian,
                                   vey::refptr<StateMap> stateMap, QString path)
    : ThirdPartyUpdateJob(std::move(librarian), std::move(stateMap), std::move(path))
{
}

TraktorUpdateJob::~TraktorUpdateJob() = default;

// Goes through the document once before the database is touched, and takes the entry and playlist
// counts along for the progress figures. On success the file stays open with its position moved
// on, which is why readEntries and importPlaylists each seek back to the start.
bool TraktorUpdateJob::checkFile(QFile& file)
{
    if (!file.exists()) {
        qCWarning(lcTraktor) << "File does not exist. Exiting.";
        return false;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcTraktor) << "Cannot open file. Exiting.";
        return false;
    }
    // The first element of each name in document order counts, and the first NODE of the
    // first PLAYLISTS with its first SUBNODES.
    bool nml = false, head = false, collection = false;
    int version = 0;
    QString company, program;
    // Stays -1 until the first PLAYLISTS is met and is not changed after that, so a second
    // PLAYLISTS cannot take over.
    int playlistsDepth = -1;
    bool inPlaylists = false, nodeSeen = false, inNode = false, subnodesSeen = false;
    const QString problem = xmlProblem(file, [&](const QXmlStreamReader& reader, int depth) {
        const QStringRef name = reader.name();
        if (!nml && name == QLatin1String("NML")) {
            nml = true;
            version = reader.attributes().value(QLatin1String("VERSION")).toInt();
        } else if (!head && name == QLatin1String("HEAD")) {
            head = true;
            company = text(reader.attributes(), "COMPANY");
            program = text(reader.attributes(), "PROGRAM");
        } else if (!collection && name == QLatin1String("COLLECTION")) {
            collection = true;
            // The count is taken only when ENTRIES is the first attribute; otherwise it stays at
            // the 0 set by run(). It serves progress figures only, and the loop over the entries
            // does not depend on it.
            const QXmlStreamAttributes attributes = reader.attributes();
            if (!attributes.isEmpty() && attributes.front().name() == QLatin1String("ENTRIES"))
                m_entryCount = std::max(0, attributes.front().value().toInt());
        }
        // The end of an element is told from the depth of the next one. With PLAYLISTS at depth 2,
        // an element at depth 2 or less shows that it has closed, and one at depth 3 that its NODE
        // has. This must come before the tests below, or a SUBNODES of a later NODE could be taken
        // for the first one's.
        if (inPlaylists && depth <= playlistsDepth)
            inPlaylists = inNode = false;
        if (inNode && depth <= playlistsDepth + 1)
            inNode = false;
        if (playlistsDepth < 0 && name == QLatin1String("PLAYLISTS")) {
            playlistsDepth = depth;
            inPlaylists = true;
        } else if (inPlaylists && !nodeSeen && depth == playlistsDepth + 1 && name == QLatin1String("NODE")) {
            nodeSeen = inNode = true;
        } else if (inNode && !subnodesSeen && depth == playlistsDepth + 2 &&
                   name == QLatin1String("SUBNODES")) {
            subnodesSeen = true;
            bool counted = false;
            const int count = reader.attributes().value(QLatin1String("COUNT")).toInt(&counted);
            // COUNT 12 gives 13; the extra one matches the "Collection" list, which run() makes
            // and reports as well. Without a readable COUNT the total is 0.
            m_nodeCount = counted ? std::max(0, count) + 1 : 0;
        }
    });
    if (!problem.isEmpty()) {
        qCWarning(lcTraktor).noquote() << "Error reading file contents : " + problem;
        return false;
    }
    // Version 18 is refused and 19 accepted. A missing or non-numeric VERSION reads as 0 and ends
    // here too.
    if (version <= 18) {
        m_versionUnsupported = true;
        // One the DJ can mend: the screen says how.
        setJsonPayload(
            QStringLiteral("Import failed"),
            QStringLiteral("The Traktor collection %1 was saved by an older Traktor version, which "
                           "cannot be read. Open it in a newer Traktor, save it and try again.")
                .arg(QDir::toNativeSeparators(m_path)));
        emit onVersionError(version);
        return false;
    }
    // Both values must match exactly, case included; a file without HEAD leaves them empty and is
    // refused.
    if (company != QLatin1String(kCompany) || program != QLatin1String("Traktor")) {
        qCWarning(lcTraktor).noquote()
            << "Not an official Native Instruments Traktor NML file. Provided details, Company : " + company +
                   " Program : " + program;
        return false;
    }
    return true;
}

// Tracks come first, then the old playlists are removed and the new ones built, since playlists
// refer to tracks by ids that exist only once readEntries has stored them. The status carries the
// outcome: it starts as Running, a step that fails sets another value, and the steps that follow
// look at it before going on. The lists and counts are cleared first so that nothing of an earlier
// run is mixed in.
void TraktorUpdateJob::run(ThreadWeaver::JobPointer self, ThreadWeaver::Thread*)
{
    const ImportFlag flag(m_librarian);
    m_selfJob = self;
    m_pathIds.clear();
    m_pathStack.clear();
    m_addedTracks.clear();
    m_updatedTracks.clear();
    m_newTracks.clear();
    m_existingTracks.clear();
    m_entryCount = m_nodeCount = m_playlistsDone = 0;
    setStatus(Status_Running);

    const std::shared_ptr<librarian::Librarian> library = m_librarian.lock();
    const std::shared_ptr<librarian::Database> database =
        library ? library->fixedDatabase(kTraktor) : nullptr;
    QFile file(m_path);
    if (!database) {
        // Nothing can be mirrored: saying so is better than a success that stored nothing.
        qCWarning(lcTraktor).noquote() << "No Traktor database to import " + m_path + " into";
        setStatus(Status_Failed);
    } else if (!checkFile(file)) {
        setStatus(Status_Failed);
    } else {
        // The ids stored before this run; readEntries takes away those it meets in the file, and
        // the rest are stale.
        m_existingIds.clear();
        database->allTrackIds(m_existingIds);
        readEntries(file);

        // The playlists are rebuilt from the file, not merged. If the old ones cannot all be
        // removed, none are imported on top of them.
        if (status() == Status_Running) {
            if (const int removed = removePlaylists(database, kNoDatabase)) {
                qCWarning(lcTraktor) << "Failed to remove all old playlists from Traktor database:"
                                     << removed;
                setStatus(Status_Failed);
            }
        }
        if (status() == Status_Running) {
            indexRunTracks();
            std::vector<long long> all;
            // An id of 0 marks a path from the file whose track was not stored, so it cannot go
            // into a list.
            for (auto entry = m_pathIds.cbegin(); entry != m_pathIds.cend(); ++entry)
                if (entry.value() > 0)
                    all.push_back(entry.value());
            if (!all.empty()) {
                int code = 0;
                const std::shared_ptr<librarian::List> list =
                    playlistAt(library, database, {"Collection"}, false, code);
                if (!list)
                    qCWarning(lcTraktor) << "Failed to save playlist - playlist was null";
                else if (addToList(*list, all))
                    qCWarning(lcTraktor) << "Failed to save tracks to playlist";
                else
                    reportPlaylistDone();
            }
            importPlaylists(file);
            library->notifyCollectionChanged();
        }
        // Not tied to the status: tracks already stored get their metadata even if the playlists
        // failed. When readEntries stopped during its reading loop, both lists are still empty.
        runMetadataJob(m_newTracks, 12);
        runMetadataJob(m_existingTracks, 15);
    }
    m_addedTracks.clear();
    m_updatedTracks.clear();
    // Only a status that no step has changed becomes a success.
    if (status() == Status_Running)
        setStatus(Status_Success);
    m_selfJob.clear();
}

// Matches each entry of the file to a stored track by path and collects the results in
// m_updatedTracks and m_addedTracks. Removing, adding and saving start only after the whole file
// was read without error or abort, so stopping during the loop leaves the stored tracks as they
// were.
void TraktorUpdateJob::readEntries(QFile& file)
{
    const std::shared_ptr<librarian::Librarian> library = m_librarian.lock();
    const std::shared_ptr<librarian::Database> database =
        library ? library->fixedDatabase(kTraktor) : nullptr;
    if (!database)
        return;
    std::unordered_map<std::string, TrackPointer> stored;
    stored.max_load_factor(1.0f);
    stored.reserve(m_existingIds.size());
    // If two stored rows share a path, the later one wins here. The other is never marked as seen
    // and is removed as stale, as is an id for which the database returns no track.
    for (long long id : m_existingIds)
        if (const TrackPointer track = database->track(id))
            stored[track->m_path.value()] = track->boundCopy();

    if (!file.seek(0))
        return;
    QXmlStreamReader reader(&file);
    // With 1000 entries and 50 nodes the divisor is 2050, so the last entry reports about 0.49.
    // The lower bound of 1 avoids a division by zero when the file states no counts.
    const float total = std::max(1.0f, float(m_nodeCount + 2 * m_entryCount));
    QSet<QString> seen;
    std::vector<long long> storedSeen;
    int n = 0;
    // The first ENTRY of the first COLLECTION and every element after it.
    const bool listed = findElement(reader, QStringLiteral("COLLECTION"));
    bool started = false;
    Entry entry;
    while (listed && nextFromFirst(reader, QStringLiteral("ENTRY"), started)) {
        if (isAborted()) {
            setStatus(Status_Aborted);
            return;
        }
        // Without this reset, an entry lacking a child such as ALBUM would inherit the previous
        // entry's values, and the cues would pile up.
        entry = Entry();
        entry.entry = reader.attributes();
        // Skipping to the end of each child keeps the loop on the direct children of ENTRY;
        // otherwise the next read would descend into them. The loop ends at ENTRY's own end tag.
        for (bool location = false, album = false, info = false, tempo = false, key = false;
             reader.readNextStartElement(); reader.skipCurrentElement()) {
            const QStringRef name = reader.name();
            // A flag is used instead of a test for emptiness, because a first element without
            // attributes still counts as the first. Cues are the exception: every CUE_V2 is kept,
            // in file order.
            const auto take = [&](bool& taken, QXmlStreamAttributes& into) {
                if (!taken)
                    into = reader.attributes();
                taken = true;
            };
            if (name == QLatin1String("LOCATION"))
                take(location, entry.location);
            else if (name == QLatin1String("ALBUM"))
                take(album, entry.album);
            else if (name == QLatin1String("INFO"))
                take(info, entry.info);
            else if (name == QLatin1String("TEMPO"))
                take(tempo, entry.tempo);
            else if (name == QLatin1String("MUSICAL_KEY"))
                take(key, entry.key);
            else if (name == QLatin1String("CUE_V2"))
                entry.cues.push_back(reader.attributes());
        }
        const QString path = locationPath(entry.location);
        // A path listed twice is refreshed from its first entry.
        if (!path.isEmpty() && !seen.contains(path)) {
            seen.insert(path);
            const std::string key = path.toStdString();
            const auto found = stored.find(key);
            const bool known = found != stored.end();
            // A stored reference to a track of another database stays as it is: the file's
            // values go to the track it names, and saving that track rewrites the reference.
            TrackPointer origin;
            if (known && found->second->m_isExternalTrack.value())
                if (const TrackPointer named =
                        librarian::Track::resolveExternalTrack(*found->second, *library))
                    origin = named->boundCopy();
            // The track a reference names comes first, then the stored row, then a new record. A
            // reference that cannot be resolved falls back to its own row, which then takes the
            // values.
            const TrackPointer track = origin  ? origin
                                       : known ? found->second
                                               : std::make_shared<librarian::Track>();
            std::shared_ptr<librarian::PerformanceData> data = readEntry(entry, *track, library);
            // readEntry reads the audio file's tags, which can take a while, so an abort is looked
            // for again before its result is kept.
            if (isAborted()) {
                setStatus(Status_Aborted);
                return;
            }
            if (known) {
                // The row of this database is marked, not the track a reference names; otherwise
                // the reference would be removed as stale.
                storedSeen.push_back(found->second->id());
                if (data) {
                    // Only what the file knows replaces the stored record's values.
                    std::shared_ptr<librarian::PerformanceData> record =
                        library->performanceData(track->id());
                    if (record) {
                        // Null means that the file has no cues of this kind, and the stored ones
                        // then stay. The loops below follow the same rule.
                        if (!data->m_quickCues.isNull() &&
                            (record->m_quickCues.isNull() ||
                             record->m_quickCues.value() != data->m_quickCues.value()))
                            record->m_quickCues.setValue(data->m_quickCues.value());
                        if (!data->m_loops.isNull() &&
                            (record->m_loops.isNull() || record->m_loops.value() != data->m_loops.value()))
                            record->m_loops.setValue(data->m_loops.value());
                        if (!record->m_hasTraktorValues.value())
                            record->m_hasTraktorValues.setValue(true);
                    }
                    // From here the pair holds the stored record, which is what gets updated
                    // later, and not the temporary one. Without a stored record it becomes null
                    // and the update is left out.
                    data = record;
                }
                m_updatedTracks.emplace_back(track, data);
                // The playlists of this database list its own row: the reference.
                m_pathIds[key] = found->second->id();
            } else {
                m_addedTracks.emplace_back(track, data);
                // An identifier of the file is no track id: the id is found by path below.
                m_pathIds[key] = 0;
            }
        }
        // Reports on every second entry only, at n = 1, 3, 5 and so on.
        if (n % 2 == 1) {
            report(float(n + 1) / total);
            reportMessage(QStringLiteral("%1 tracks remaining").arg(std::max(0, m_entryCount - (n + 1) / 2)));
        }
        ++n;
    }
    // Catches an abort that came during the last entry, at the last point before the database
    // changes.
    if (isAborted()) {
        setStatus(Status_Aborted);
        return;
    }
    // Must stay ahead of the stale search: tracks listed after the break were not met and would be
    // removed as if they had left the collection.
    if (reader.hasError()) {
        // The file changed since it was checked.
        qCWarning(lcTraktor).noquote() << "Error reading file contents : " + reader.errorString();
        setStatus(Status_Failed);
        return;
    }

    // Stale tracks: stored, and not met in the file.
    std::sort(m_existingIds.begin(), m_existingIds.end());
    std::sort(storedSeen.begin(), storedSeen.end());
    std::vector<long long> stale;
    // Needs both lists sorted. Stored ids 3, 5, 8 with only 5 met give 3 and 8 as stale. A
    // collection without entries makes every stored track stale.
    std::set_difference(m_existingIds.begin(), m_existingIds.end(), storedSeen.begin(), storedSeen.end(),
                        std::back_inserter(stale));
    // A file that was moved has a new path and so matches no row: its old row goes here, and it is
    // added below as a new track.
    if (!stale.empty())
        library->removeTracks(stale);

    if (!m_addedTracks.empty()) {
        // A result other than zero is a failure. The paths then keep id 0 here, and the import
        // goes on with the tracks already stored.
        if (library->copyTracksToDatabase(m_addedTracks, kTraktor, librarian::DatabaseInterruptor())) {
            qCWarning(lcTraktor) << "Unable to add tracks to Traktor database";
        } else {
            // Copying binds a record to its new row, so its id is known only now and replaces the
            // 0 entered above. The path is the same key, as readEntry wrote it into the record in
            // composed form.
            for (const Record& added : m_addedTracks)
                if (added.first && added.first->isBound()) {
                    m_newTracks.push_back(added.first);
                    m_pathIds[added.first->m_path.value()] = added.first->id();
                }
        }
    }
    const float all = std::max(1.0f, float(m_nodeCount + 3 * m_entryCount));
    report(float(2 * m_entryCount) / all);

    reportMessage(QStringLiteral("Updating metadata"));
    const std::shared_ptr<librarian::UniqueDatabaseConnection> own = database->performanceDataConnection();
    for (const Record& updated : m_updatedTracks) {
        // Listed before saving, so a track whose save fails still gets its metadata read.
        m_existingTracks.push_back(updated.first);
        if (updated.first->save(true))
            qCWarning(lcTraktor).noquote() << "Failed to save meta data for file:" +
                                                  QString::fromStdString(updated.first->m_path.value());
        // A track that a reference names keeps its record in its own database.
        const std::shared_ptr<librarian::Database> holder = updated.first->database();
        // One connection serves all tracks of this database, and a track without a database uses
        // it too. Only a track that lives elsewhere asks its own database for a connection.
        const std::shared_ptr<librarian::UniqueDatabaseConnection> performance =
            !holder || holder == database ? own : holder->performanceDataConnection();
        if (updated.second && performance && updated.second->update(*performance))
            qCWarning(lcTraktor).noquote() << "Failed to save performance data of a track:" +
                                                  QString::fromStdString(updated.first->m_path.value());
    }
    // The pairs are written by now; m_newTracks and m_existingTracks keep the tracks that the
    // metadata jobs still need.
    m_updatedTracks.clear();
    m_addedTracks.clear();
}

// Writes the entry's values into the track and returns its cues and loops, or null when there are
// none to keep. Path, file name, drive, suffix, title and artist are set even when their attribute
// is missing; for the other fields a missing or unreadable value leaves what the track has.
// Nothing is saved here, as the caller decides where the values go.
std::shared_ptr<librarian::PerformanceData>
TraktorUpdateJob::readEntry(const Entry& entry, librarian::Track& track,
                            const std::shared_ptr<librarian::Librarian>& library)
{
    const QString path = locationPath(entry.location);
    const QFileInfo file(path);
    setIfDifferent(track.m_path, path.toStdString());
    setIfDifferent(track.m_filename,
                   text(entry.location, "FILE").normalized(QString::NormalizationForm_C).toStdString());
    setIfDifferent(track.m_drive, text(entry.location, "VOLUME").toStdString());
    // The last suffix without its dot, so "a.live.mp3" gives "mp3". For deck sets the same field
    // holds the kind of set.
    setIfDifferent(track.m_metaDataText13, file.suffix().toStdString());
    setIfDifferent(track.m_title, text(entry.entry, "TITLE").toStdString());
    setIfDifferent(track.m_artist, text(entry.entry, "ARTIST").toStdString());
    if (const auto date = dateOf(text(entry.entry, "MODIFIED_DATE")))
        setIfDifferent(track.m_dateCreated, *date);
    bool ok = false;
    if (const int number = entry.album.value(QLatin1String("TRACK")).toInt(&ok); ok)
        setIfDifferent(track.m_playOrder, number);
    // A title that is present but empty clears the album, while an absent one keeps it. infoText
    // below works the same way.
    if (entry.album.hasAttribute(QLatin1String("TITLE")))
        setIfDifferent(track.m_album, text(entry.album, "TITLE").toStdString());

    const QXmlStreamAttributes& info = entry.info;
    // From bits to kilobits per second: 320000 gives 320.
    if (const int bitrate = info.value(QLatin1String("BITRATE")).toInt(&ok); ok)
        setIfDifferent(track.m_bitrate, bitrate / 1000);
    auto infoText = [&info](const char* name, auto& value) {
        if (info.hasAttribute(QLatin1String(name)))
            setIfDifferent(value, text(info, name).toStdString());
    };
    infoText("GENRE", track.m_genre);
    infoText("LABEL", track.m_label);
    infoText("COMMENT", track.m_comment);
    infoText("REMIXER", track.m_remixer);
    if (const int seconds = info.value(QLatin1String("PLAYTIME")).toInt(&ok);
        ok && (track.m_length.isNull() || track.m_length.value() != seconds))
        track.setLength(seconds);
    // Integer division comes first and makes steps of 20: 255 gives 100, 153 gives 60, and 200
    // also gives 60. Values outside 0 to 255 are clamped before that.
    if (const int ranking = info.value(QLatin1String("RANKING")).toInt(&ok); ok)
        setIfDifferent(track.m_rating, qBound(0, ranking, 255) / 51 * 20);
    if (const auto date = dateOf(text(info, "IMPORT_DATE")))
        setIfDifferent(track.m_dateImported, *date);
    if (const auto date = dateOf(text(info, "LAST_PLAYED")))
        setIfDifferent(track.m_timeLastPlayed, *date);
    // Text such as "inf" or "nan" can parse as a number, and turning a double outside the range of
    // int into an int is undefined, hence the two limits. The whole-number tempo is cut, not
    // rounded: 127.9 is kept in full as the analyzed tempo and becomes 127 here.
    if (const double bpm = entry.tempo.value(QLatin1String("BPM")).toDouble(&ok);
        ok && std::isfinite(bpm) && std::abs(bpm) < 1e6) {
        setIfDifferent(track.m_bpmAnalyzed, bpm);
        setIfDifferent(track.m_bpm, int(bpm));
    }
    const int keyNumber = entry.key.value(QLatin1String("VALUE")).toInt(&ok);
    // The position in the table is the key index: number 21 gives 1 and number 7 gives 2. A number
    // that is not in the table leaves the key alone.
    if (ok)
        if (const auto index = std::find(kKeyNumbers.begin(), kKeyNumbers.end(), keyNumber);
            index != kKeyNumbers.end())
            setIfDifferent(track.m_key, int(index - kKeyNumbers.begin()));
    // A collection may list files on a drive that is not attached; their known size is then kept.
    if (file.exists())
        setIfDifferent(track.m_fileBytes, (long long)file.size());

    // Cues are kept in samples: without the file's own rate there are none to keep.
    TrackMetaData tags;
    double sampleRate = 0;
    if (library && library->fileFactory() &&
        getMetaDataForTrack(path.toStdString(), library->fileFactory(), tags, -1))
        sampleRate = tags.sampleRate.toDouble();
    // Written as a negation so that a rate that is not a number fails as well. The track's own
    // values are already set at this point; only cues and loops are given up.
    if (!(sampleRate > 0))
        return nullptr;
    CueData cues;
    LoopData loops;
    bool anyCue = false, anyLoop = false;
    for (const QXmlStreamAttributes& cue : entry.cues) {
        bool hotOk = false, typeOk = false;
        int hotcue = cue.value(QLatin1String("HOTCUE")).toInt(&hotOk);
        int type = cue.value(QLatin1String("TYPE")).toInt(&typeOk);
        // toInt gives 0 on failure, which would place a cue without a readable HOTCUE in the first
        // slot. As -1 it is dropped below, while an unreadable type as -1 passes and is taken as a
        // plain cue.
        hotcue = hotOk ? hotcue : -1;
        type = typeOk ? type : -1;
        if (hotcue < 0 || hotcue > 7 || type > 5)
            continue;
        // From milliseconds to seconds; multiplied by the rate this gives samples. A start of 1500
        // at 44100 Hz is sample 66150.
        const double start = cue.value(QLatin1String("START")).toDouble() / 1000.0;
        const double length = cue.value(QLatin1String("LEN")).toDouble() / 1000.0;
        if (!std::isfinite(start) || !std::isfinite(length))
            continue;
        const QString name = text(cue, "NAME");
        const QColor colour = padPaletteColor(hotcue);
        if (type == 5) {
            // A start of 1000 and a length of 2000 at 44100 Hz give a loop from sample 44100 to
            // 132300.
            loops.setLoopRegion(uint32_t(hotcue), start * sampleRate, (start + length) * sampleRate, true);
            // "n.n." stands for an unnamed entry, so slot 2 is shown as "Loop 3". Cues treat
            // "AutoGrid" in the same way.
            loops.setName(uint32_t(hotcue),
                          (name == QLatin1String("n.n.") ? QStringLiteral("Loop %1").arg(hotcue + 1) : name)
                              .toStdString());
            loops.setColor(uint32_t(hotcue), colour);
            anyLoop = true;
        } else {
            // Cues and loops are kept in separate sets, so one slot number can hold both. A later
            // cue for the same slot replaces the earlier one.
            cues.setQuickCuePosition(uint32_t(hotcue), start * sampleRate);
            const bool generated = name == QLatin1String("n.n.") || name == QLatin1String("AutoGrid");
            cues.setQuickCueName(uint32_t(hotcue),
                                 (generated ? QStringLiteral("Cue %1").arg(hotcue + 1) : name).toUtf8());
            cues.setQuickCueColor(uint32_t(hotcue), colour);
            anyCue = true;
        }
    }
    if (!anyCue && !anyLoop)
        return nullptr;
    auto data = std::make_shared<librarian::PerformanceData>();
    data->m_hasTraktorValues.setValue(true);
    // A kind without entries stays null, which readEntries takes to mean that the stored value
    // must not be replaced.
    if (anyCue) {
        // qCompress puts the uncompressed length in four bytes ahead of the zlib data, so a reader
        // of the blob has to expect that header.
        const QByteArray compressed = qCompress(cues.serialize());
        data->m_quickCues.setValue(librarian::Blob(compressed.begin(), compressed.end()));
    }
    if (anyLoop)
        data->m_loops.setValue(loopDataToRecords(loops));
    return data;
}

// Reads the file again from the start with a new reader. It needs m_pathIds complete, because the
// playlist entries name tracks by path only.
void TraktorUpdateJob::importPlaylists(QFile& file)
{
    if (!file.seek(0))
        return;
    QXmlStreamReader reader(&file);
    if (!findElement(reader, QStringLiteral("PLAYLISTS")))
        return;
    // The first NODE and every element after it: each one's first SUBNODES.
    for (bool started = false; !isAborted() && nextFromFirst(reader, QStringLiteral("NODE"), started);) {
        if (enterChild(reader, QStringLiteral("SUBNODES"))) {
            // importNodes uses up the content of SUBNODES; the skip after it goes on to the end of
            // the enclosing NODE, from where the search continues.
            importNodes(reader, 0);
            reader.skipCurrentElement();
        }
    }
}

// Handles the NODEs within one SUBNODES and calls itself for each folder. m_pathStack holds the
// names of the folders above the current one, so a list "Peak" in folder "Sets" is created under
// the path "Sets", "Peak".
void TraktorUpdateJob::importNodes(QXmlStreamReader& reader, int depth)
{
    const std::shared_ptr<librarian::Librarian> library = m_librarian.lock();
    const std::shared_ptr<librarian::Database> database =
        library ? library->fixedDatabase(kTraktor) : nullptr;
    if (!database) {
        // Leaves the reader at the end of SUBNODES, as the loop below does, because the caller
        // then skips the rest of the NODE.
        reader.skipCurrentElement();
        return;
    }
    for (bool started = false; nextFromFirst(reader, QStringLiteral("NODE"), started);) {
        if (isAborted())
            return;
        const QXmlStreamAttributes node = reader.attributes();
        const QString name = text(node, "NAME").remove(QLatin1Char(';'));
        // A copy, so that the node's own name does not end up on the shared stack; only folders
        // are pushed there.
        std::vector<std::string> path = m_pathStack;
        path.push_back(name.toStdString());
        if (text(node, "TYPE") == QLatin1String("FOLDER")) {
            if (depth >= kMaxNodeDepth) {
                qCWarning(lcTraktor) << "Folder nested too deep, not imported:" << name;
                // Passes over the whole folder, so that its inner nodes are not mistaken for
                // siblings.
                reader.skipCurrentElement();
                continue;
            }
            int code = 0;
            if (!playlistAt(library, database, path, true, code))
                qCWarning(lcTraktor) << "Failed to add playlist folder";
            // Pushed after the folder is created and popped on the way out, whether or not it has
            // SUBNODES. Push and pop must stay paired, or the nodes that follow would land in the
            // wrong folder. A folder that could not be created still has its content read.
            m_pathStack.push_back(name.toStdString());
            if (enterChild(reader, QStringLiteral("SUBNODES"))) {
                importNodes(reader, depth + 1);
                reader.skipCurrentElement();
            }
            m_pathStack.pop_back();
            continue;
        }
        std::vector<long long> ids;
        // Any node that is not a FOLDER is treated as a list; without a PLAYLIST child it stays
        // empty and is passed over below.
        if (enterChild(reader, QStringLiteral("PLAYLIST"))) {
            for (bool started = false; nextFromFirst(reader, QStringLiteral("ENTRY"), started);) {
                if (!enterChild(reader, QStringLiteral("PRIMARYKEY")))
                    continue;
                QString key = text(reader.attributes(), "KEY");
                // Two levels are closed: the first skip ends PRIMARYKEY and the second ends its
                // ENTRY, so that the loop can move on to the next ENTRY.
                reader.skipCurrentElement();
                reader.skipCurrentElement();
                // "C:/:Music/:a.mp3" becomes "C:/Music/a.mp3", the form that locationPath builds.
                // Only a colon after a slash goes, so the drive's colon stays.
                key.replace(QLatin1String("/:"), QLatin1String("/"));
                const auto found =
                    m_pathIds.constFind(key.normalized(QString::NormalizationForm_C).toStdString());
                // Paths not in the collection, and tracks that got no id, are left out. The order
                // of the list is kept, and a track listed twice stays in twice.
                if (found != m_pathIds.constEnd() && found.value() > 0)
                    ids.push_back(found.value());
            }
            reader.skipCurrentElement();
        }
        // No list is made for an empty playlist, and it does not count towards the progress.
        if (ids.empty())
            continue;
        int code = 0;
        const std::shared_ptr<librarian::List> list = playlistAt(library, database, path, false, code);
        if (!list) {
            qCWarning(lcTraktor) << "Failed to save playlist - playlist was null";
            continue;
        }
        if (addToList(*list, ids))
            qCWarning(lcTraktor) << "Failed to save tracks to playlist";
        reportPlaylistDone();
    }
}

// The total comes from the file and may be lower than the number of lists made, so the remaining
// count is held at 0 or above.
void TraktorUpdateJob::reportPlaylistDone()
{
    ++m_playlistsDone;
    const float total = std::max(1.0f, float(m_nodeCount + 3 * m_entryCount));
    report(float(m_playlistsDone + m_entryCount) / total);
    reportMessage(QStringLiteral("%1 playlists remaining").arg(std::max(0, m_nodeCount - m_playlistsDone)));
}

// Turns the fraction done by a metadata job into a share of the whole import. With 1000 entries,
// 50 nodes and 1000 tracks, a fraction of 0.5 gives 500 done and (2000 + 50 + 500) / 3050, about
// 0.84, with 500 remaining.
void TraktorUpdateJob::metadataProgress(float fraction)
{
    const int m = int(m_existingTracks.size() + m_newTracks.size());
    const int done = int(std::floor(float(m) * fraction));
    report(float(2 * m_entryCount + m_nodeCount + done) /
           std::max(1.0f, float(3 * m_entryCount + m_nodeCount)));
    reportMessage(QStringLiteral("%1 album artworks remaining").arg(m - done));
}
