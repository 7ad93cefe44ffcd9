// The Serato collections and crates of the drives mirrored into the Serato database.
#include "library/import/ThirdPartyUpdateJob.h"

#include "Librarian/library/Database.h"
#include "Librarian/library/DatabaseInterruptor.h"
#include "Librarian/library/Device.h"
#include "Librarian/library/Librarian.h"
#include "Librarian/pool/UniqueDatabaseConnection.h"
#include "Librarian/tables/List.h"
#include "Librarian/tables/PerformanceData.h"
#include "Librarian/tables/Track.h"
#include "core/util/KeyIndex.h"
#include "core/util/LoggingCategories.h"
#include "devices/hotplug/veyDeviceHotPlugger.h"
#include "library/controllers/LibrarianController.h"
#include "library/import/SeratoDatabase.h"
#include "library/jobs/UpdateTracksMetadataJob.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>

#include <boost/filesystem/path.hpp>

#include <algorithm>
#include <cmath>
#include <iterator>

namespace {

// Serves both as a bit tested against a database's type() and as the type given to database
// lookups.
constexpr unsigned kSerato = 8;

// Leaves an equal value alone, because process() later saves just those tracks that report a
// modified value. The null test comes first, so value() is not asked of an unset field.
template <class V, class T> void setIfDifferent(V& value, const T& wanted)
{
    if (value.isNull() || value.value() != wanted)
        value.setValue(wanted);
}

} // namespace

// A new track of a collection record; texts as UTF-8.
std::shared_ptr<librarian::Track> trackFromSeratoRecord(const SeratoTrackRecord& record)
{
    // Fields that the record leaves empty or that cannot be parsed stay unset on the track, which
    // lets process() tell a missing bpm or key from a real one.
    auto track = std::make_shared<librarian::Track>();
    librarian::Track& t = *track;
    const auto setText = [](auto& value, const QString& text) {
        if (!text.isEmpty())
            value.setValue(text.toStdString());
    };
    setText(t.m_title, record.title);
    setText(t.m_artist, record.artist);
    setText(t.m_album, record.album);
    setText(t.m_genre, record.genre);
    setText(t.m_comment, record.comment);
    setText(t.m_label, record.label);
    setText(t.m_composer, record.composer);
    setText(t.m_remixer, record.remixer);
    // A negative index means the name was not recognised.
    if (const int key = veyKeys::keyIndexFromName(record.key); key >= 0)
        t.m_key.setValue(key);
    const QFileInfo file(record.path);
    // The size in the record wins; the disk is asked only when there is none.
    if (record.hasFileSize)
        t.m_fileBytes.setValue((long long)record.fileSize);
    else if (file.exists())
        t.m_fileBytes.setValue((long long)file.size());
    static const QRegularExpression clock(QStringLiteral("\\A[0-9]{2}:[0-9]{2}.[0-9]{2}\\z"));
    // "03:25.40" becomes 3 * 60 + 25 = 205 seconds, and the last two digits are dropped. Text of
    // another shape leaves the length unset.
    if (clock.match(record.length).hasMatch())
        t.setLength(record.length.mid(0, 2).toInt() * 60 + record.length.mid(3, 2).toInt());
    bool ok = false;
    if (const double bitrate = record.bitrate.toDouble(&ok); ok && bitrate != 0 && std::abs(bitrate) < 1e9)
        t.m_bitrate.setValue(int(bitrate));
    if (const double bpm = record.bpm.toDouble(&ok); ok && bpm != 0 && std::abs(bpm) < 1e6) {
        // The whole part and the exact value are stored side by side: 127.95 gives 127 here and
        // 127.95 as the analysed tempo.
        t.m_bpm.setValue(int(bpm));
        t.m_bpmAnalyzed.setValue(bpm);
    }
    t.m_path.setValue(record.path.toStdString());
    t.m_filename.setValue(file.fileName().toStdString());
    t.m_metaDataText13.setValue(file.suffix().toStdString());
    // Not every file system records a birth time, so the modification time stands in. For a file
    // that is not there both are invalid and the date stays unset.
    const QDateTime born = file.birthTime().isValid() ? file.birthTime() : file.lastModified();
    if (born.isValid())
        t.m_dateCreated.setValue(born.toSecsSinceEpoch());
    // Local midnight of today's date as the world clock has it.
    t.m_dateImported.setValue(
        QDateTime(QDateTime::currentDateTimeUtc().date(), QTime(0, 0), Qt::LocalTime).toSecsSinceEpoch());
    return track;
}

SeratoUpdateJob::SeratoUpdateJob(const std::shared_ptr<librarian::Librarian>& librarian,
                                 vey::refptr<StateMap> stateMap,
                                 const vey::refptr<veyDeviceHotPlugger>& hotPlugger)
    : LibrarianJob(librarian), m_stateMap(std::move(stateMap)), m_hotPlugger(hotPlugger)
{
}

SeratoUpdateJob::~SeratoUpdateJob() = default;

// Process() runs the metadata job inside this one, so a stop request has to be handed on. The
// mutex keeps that job from being replaced or cleared meanwhile.
void SeratoUpdateJob::requestAbort()
{
    Job::requestAbort();
    std::lock_guard<std::mutex> lock(m_currentJobMutex);
    if (m_currentJob)
        m_currentJob->requestAbort();
}

// Called for the nested metadata job; reports from any other job are ignored. The lock is released
// before reporting.
void SeratoUpdateJob::setProgress(const ThreadWeaver::JobPointer& job, float progress)
{
    {
        std::lock_guard<std::mutex> lock(m_currentJobMutex);
        if (!job || !m_currentJob || job.data() != m_currentJob.data())
            return;
    }
    // Maps the tag step behind the first two thirds: 0 gives 0.667, 0.5 gives 0.778 and 1 gives
    // 0.889.
    reportProgress(m_selfJob, (2.0f * progress / 3.0f + 2.0f) / 3.0f);
    reportProgressMessage(
        m_selfJob,
        QStringLiteral("%1 tags remaining").arg(qint64(float(m_seratoTrackCount) * (1.0f - progress))));
}

void SeratoUpdateJob::setProgressMessage(const ThreadWeaver::JobPointer& job, const QString& message)
{
    {
        std::lock_guard<std::mutex> lock(m_currentJobMutex);
        if (!job || !m_currentJob || job.data() != m_currentJob.data())
            return;
    }
    reportProgressMessage(m_selfJob, message);
}

ThreadWeaver::JobPointer
SeratoUpdateJob::createMetadataJob(std::vector<std::shared_ptr<librarian::Track>> tracks)
{
    return ThreadWeaver::JobPointer(new UpdateTracksMetadataJob(std::move(tracks), librarian, m_stateMap, 7));
}

// Devices that have gone away fail to lock and are passed over.
std::vector<std::shared_ptr<librarian::Database>> SeratoUpdateJob::seratoDatabases() const
{
    std::vector<std::shared_ptr<librarian::Database>> out;
    for (const std::weak_ptr<librarian::Device>& weak : librarian->devices())
        if (const std::shared_ptr<librarian::Device> device = weak.lock())
            for (const std::shared_ptr<librarian::Database>& database : device->databases())
                if (database && (database->type() & kSerato))
                    out.push_back(database);
    return out;
}

// More than a test: it also sets the job's status, which process() reads after flushing. Callers
// must return when it is true.
bool SeratoUpdateJob::aborted()
{
    if (!isStopRequested())
        return false;
    setStatus(Status_Aborted);
    return true;
}

void SeratoUpdateJob::work(const ThreadWeaver::JobPointer& self)
{
    reportAttachedDatabases();
    // Clears the import flag on every way out of process(), which has many early returns. It holds
    // the librarian itself, so the object is still there for the destructor.
    struct ImportFlag
    {
        std::shared_ptr<librarian::Librarian> library;
        explicit ImportFlag(std::shared_ptr<librarian::Librarian> held) : library(std::move(held))
        {
            if (library)
                library->setImportInProgress(true);
        }
        ~ImportFlag()
        {
            if (library)
                library->setImportInProgress(false);
        }
    } flag(librarian);
    // Progress is reported in this job's name, so this must be set before process() runs.
    m_selfJob = self;
    qCInfo(lcDatabase).noquote() << "Update job started at " + QDateTime::currentDateTime().toString();
    QElapsedTimer elapsed;
    elapsed.start();
    process();
    qCInfo(lcDatabase).noquote() << "Update took " + QString::number(elapsed.elapsed()) + " milliseconds";
    qCInfo(lcDatabase).noquote() << "Update job finished at " + QDateTime::currentDateTime().toString();
    m_selfJob.clear();
}

// Writes a batch to the given database or, without one, lets the librarian place the tracks by
// database type. Tracks that were written join m_tracks, which feeds the saving, crate and tag
// steps.
void SeratoUpdateJob::flushNewTracks(std::vector<librarian::Librarian::TrackRecord>& batch,
                                     const std::shared_ptr<librarian::Database>& target)
{
    if (aborted() || batch.empty())
        return;
    // A non-zero result is a failure. The batch is emptied in that case too, so its tracks are not
    // tried again.
    if (target ? librarian->copyTracksToDatabase(batch, target, librarian::DatabaseInterruptor())
               : librarian->copyTracksToDatabase(batch, kSerato, librarian::DatabaseInterruptor(), 1))
        qCWarning(lcDatabase) << "Unable to add tracks to Serato database";
    else
        for (const auto& record : batch)
            m_tracks.push_back(record.first);
    batch.clear();
}

// Runs in a fixed order: index the stored tracks, read all collections, add or refresh tracks,
// remove the vanished ones, rebuild the crates, then read the tags. Progress gives a third each to
// the records and the crates before the tag step.
void SeratoUpdateJob::process()
{
    if (!librarian)
        return;
    // Every drive keeps a Serato database of its own beside its library.
    const std::vector<std::shared_ptr<librarian::Database>> databases = seratoDatabases();
    std::unordered_map<std::string, std::shared_ptr<librarian::Track>> stored;
    std::vector<long long> existingIds;
    for (const std::shared_ptr<librarian::Database>& database : databases) {
        std::vector<long long> ids;
        // A database whose ids cannot be listed adds nothing to existingIds, so none of its tracks
        // can be taken for vanished.
        if (!database->allTrackIds(ids))
            continue;
        for (long long id : ids)
            if (const std::shared_ptr<librarian::Track> track = database->track(id)) {
                existingIds.push_back(id);
                // The first track stored under a path is kept. A second one with that path is
                // never marked as seen and is removed later as vanished.
                stored.emplace(track->absolutePath(), track->boundCopy());
            }
    }
    std::vector<long long> seenIds;
    seenIds.reserve(existingIds.size());
    m_tracks.clear();

    const vey::refptr<veyDeviceHotPlugger> plugger = m_hotPlugger.lock();
    // Leaving early matters: without a list of drives no record would be read, and all the stored
    // tracks would look vanished.
    if (!plugger) {
        setStatus(Status_Failed);
        return;
    }
    const QStringList drives = listStorageDevices(plugger.get());
    std::shared_ptr<librarian::Device> builtIn;
    for (const std::weak_ptr<librarian::Device>& weak : librarian->devices())
        if (const std::shared_ptr<librarian::Device> device = weak.lock(); device && device->isDefault())
            builtIn = device;
    if (!builtIn) {
        qCWarning(lcDatabase)
            << "Failed to retrieve default device from Librarian. Interrupting Serato database import.";
        reportProgress(m_selfJob, 1.0f);
        setStatus(Status_Failed);
        return;
    }
    reportProgress(m_selfJob, 0.000001f);
    reportProgressMessage(m_selfJob, QStringLiteral("Calculating..."));
    const boost::filesystem::path builtInPath(builtIn->path());

    // The music folder's collection lives outside every drive: it is kept in the built-in
    // storage's Serato database, never in a library opened at the file-system root.
    const std::shared_ptr<librarian::Database> builtInSerato = builtIn->database(kSerato);
    // Held by pointer because the crate nodes store their parent's address; moving a Database
    // itself would leave those links pointing at the old root.
    std::vector<std::unique_ptr<SeratoDB::Database>> collections;
    std::vector<std::shared_ptr<librarian::Database>> crateDatabases;
    QHash<QString, SeratoTrackRecord> records;
    QSet<QString> builtInRecords;
    // A copy, because the name is cleared to mark the built-in storage; an empty name has that
    // meaning throughout the loop.
    for (QString drive : drives) {
        if (aborted())
            return;
        if (boost::filesystem::path(drive.toStdString()).lexically_normal() == builtInPath.lexically_normal())
            drive.clear();
        const QStringList music = QStandardPaths::standardLocations(QStandardPaths::MusicLocation);
        const QDir base(drive.isEmpty() ? (music.isEmpty() ? QString() : music.first()) : drive);
        // Paths in the built-in collection are resolved against the file-system root, those on a
        // drive against the drive.
        const QDir root(drive.isEmpty() ? QDir::rootPath() : base.absolutePath());
        const QDir seratoFolder(base.filePath(QStringLiteral("_Serato_")));
        if (!seratoFolder.exists())
            continue;
        auto collection = std::make_unique<SeratoDB::Database>();
        collection->seratoFolder = seratoFolder;
        collection->root = root;
        collection->readCrates();
        SeratoDatabaseReader reader(seratoFolder, root);
        if (!reader.isValid())
            continue;
        if (drive.isEmpty() && !builtInSerato) {
            qCWarning(lcDatabase) << "No Serato database of the built-in storage for" << seratoFolder.path();
            continue;
        }
        // The drive's database has to exist before the batches are written and before the crate
        // step looks it up by root path.
        if (!drive.isEmpty())
            librarian->getOrCreateDatabaseForDatabaseRootPath(drive.toStdString());
        do {
            // The path is the key, so a track listed twice, in one collection or in two, is kept
            // once with the record read last.
            records.insert(reader.current().path, reader.current());
            if (drive.isEmpty())
                builtInRecords.insert(reader.current().path);
        } while (reader.next());
        // Runs parallel to collections. A null entry means that the crate step finds the database
        // by the drive's root.
        crateDatabases.push_back(drive.isEmpty() ? builtInSerato : nullptr);
        collections.push_back(std::move(collection));
    }

    m_seratoTrackCount = uint32_t(records.size());
    uint32_t count = 0;
    std::vector<librarian::Librarian::TrackRecord> batch;
    std::vector<librarian::Librarian::TrackRecord> builtInBatch;
    batch.reserve(kBatch);
    for (auto record = records.cbegin(); record != records.cend(); ++record) {
        if (aborted()) {
            flushNewTracks(batch);
            flushNewTracks(builtInBatch, builtInSerato);
            return;
        }
        const std::shared_ptr<librarian::Track> fresh = trackFromSeratoRecord(record.value());
        // The match is an exact comparison with the stored absolute path, so a renamed or moved
        // file counts as new.
        const auto known = stored.find(record.key().toStdString());
        if (known != stored.end()) {
            librarian::Track& t = *known->second;
            seenIds.push_back(t.id());
            setIfDifferent(t.m_title, fresh->m_title.value());
            setIfDifferent(t.m_artist, fresh->m_artist.value());
            setIfDifferent(t.m_album, fresh->m_album.value());
            setIfDifferent(t.m_genre, fresh->m_genre.value());
            // Replaced only when the record gives a usable value, so an unreadable tempo or key
            // does not wipe the stored one.
            if (!fresh->m_bpm.isNull())
                setIfDifferent(t.m_bpm, fresh->m_bpm.value());
            if (!fresh->m_key.isNull())
                setIfDifferent(t.m_key, fresh->m_key.value());
            m_tracks.push_back(known->second);
        } else if (builtInRecords.contains(record.key())) {
            builtInBatch.emplace_back(fresh, std::make_shared<librarian::PerformanceData>());
            if (builtInBatch.size() >= kBatch)
                flushNewTracks(builtInBatch, builtInSerato);
        } else {
            batch.emplace_back(fresh, std::make_shared<librarian::PerformanceData>());
            if (batch.size() >= kBatch)
                flushNewTracks(batch);
        }
        ++count;
        // The first third: 50 of 100 records give 0.5 / 3 = 0.167.
        reportProgress(m_selfJob, float(count) / float(m_seratoTrackCount) / 3.0f);
        reportProgressMessage(m_selfJob, QStringLiteral("%1 remaining").arg(m_seratoTrackCount - count));
    }
    // Writes what is left below a full batch. These calls return nothing, so an abort inside them
    // is seen through the status.
    flushNewTracks(batch);
    flushNewTracks(builtInBatch, builtInSerato);
    if (status() == Status_Aborted)
        return;
    // The refreshed values are written here; the tag step re-reads the files on top of them.
    for (const std::shared_ptr<librarian::Track>& track : m_tracks) {
        const std::shared_ptr<librarian::Database> database = track->database();
        const auto main = database ? database->connection() : nullptr;
        if (main && track->hasModifiedValue())
            if (const int code = track->saveChangedValues(true, *main))
                qCWarning(lcDatabase) << "Unable to update Serato track" << code;
    }

    reportProgress(m_selfJob, 1.0f / 3.0f);
    reportProgressMessage(m_selfJob, QStringLiteral("Creating crate structure"));
    if (aborted())
        return;
    // Each seen id was taken from the stored tracks, at most once per path, so equal counts mean
    // that nothing has vanished.
    if (existingIds.size() != seenIds.size()) {
        std::sort(existingIds.begin(), existingIds.end());
        std::sort(seenIds.begin(), seenIds.end());
        std::vector<long long> gone;
        // Needs both lists sorted. With 3, 5, 9 stored and 3, 9 seen, 5 is removed.
        std::set_difference(existingIds.begin(), existingIds.end(), seenIds.begin(), seenIds.end(),
                            std::back_inserter(gone));
        if (!gone.empty() && !librarian->removeTracks(gone))
            qCWarning(lcDatabase) << "Unable to remove tracks from the Serato database";
    }
    if (aborted())
        return;
    // The crates are rebuilt whole from the drives' crate files.
    for (const std::shared_ptr<librarian::Database>& database : seratoDatabases())
        if (const auto main = database->connection())
            if (main->executeWithValues("DELETE FROM List WHERE type = ?",
                                        {librarian::ValueVariant(int(librarian::EListType::Crate))}) == 0)
                main->markModified();
    for (size_t index = 0; index < collections.size(); ++index) {
        const std::unique_ptr<SeratoDB::Database>& collection = collections[index];
        if (aborted())
            return;
        // Paths already in the map are left as they are, so repeating this for the next collection
        // adds no duplicates.
        for (const std::shared_ptr<librarian::Track>& track : m_tracks)
            m_tracksByPath.emplace(track->absolutePath(), track);
        int total = 0;
        // The slash is added because absolutePath() ends without one: "/media/usb" is looked up as
        // "/media/usb/".
        m_crateDatabase =
            crateDatabases[index]
                ? crateDatabases[index]
                : librarian->databaseOfType(collection->root.absolutePath().toStdString() + "/", kSerato);
        // False means only that the job was aborted; a crate that fails is logged and passed over.
        if (!importCrates(collection->crates.children, {}, total))
            return;
    }

    if (m_tracks.empty() || aborted())
        return;
    ThreadWeaver::JobPointer job;
    {
        // Set under the lock and before the job runs, because setProgress() drops reports from a
        // job that is not the current one.
        std::lock_guard<std::mutex> lock(m_currentJobMutex);
        job = createMetadataJob(m_tracks);
        if (auto* progress = ThreadWeaver::innermostProgressCapable(job.data()))
            progress->setProgressInterface(this);
        m_currentJob = job;
    }
    // Runs to its end on this thread. The lock must be free by now, since setProgress() takes the
    // same mutex.
    job->execute(job, nullptr);
    std::lock_guard<std::mutex> lock(m_currentJobMutex);
    m_currentJob.clear();
}

// Walks the tree depth first, handing down the names from the top: "House" is created first, then
// "House", "Deep" below it.
bool SeratoUpdateJob::importCrates(const std::list<SeratoDB::CrateNode>& nodes,
                                   const std::vector<std::string>& parent, int& total)
{
    const std::shared_ptr<librarian::Database>& database = m_crateDatabase;
    for (const SeratoDB::CrateNode& node : nodes) {
        std::vector<std::string> path = parent;
        QString name = node.name;
        // ";" separates the levels of a list path.
        name.replace(QLatin1Char(';'), QChar(0x037E));
        path.push_back(name.toStdString());
        std::vector<std::shared_ptr<librarian::Track>> tracks;
        if (node.reader) {
            const std::unique_ptr<SeratoCrateReader> reader = node.reader();
            if (reader && reader->isValid()) {
                do {
                    if (aborted())
                        return false;
                    // A crate holds only paths. One that matches no track of this run is logged
                    // and left out, and the crate is built from the rest.
                    const auto found = m_tracksByPath.find(reader->current().toStdString());
                    if (found != m_tracksByPath.end())
                        tracks.push_back(found->second);
                    else
                        qCWarning(lcDatabase)
                            << "Unable to find track" << reader->current() << "in serato database";
                } while (reader->next());
            }
        }
        auto list = std::make_shared<librarian::List>();
        // Done for a crate without tracks as well, so empty crates and mere parents keep their
        // place in the tree. Without a database the non-zero code skips the adding and leads to
        // the warning.
        int code = database ? librarian::ListPath::resolve(*database, librarian::EListType::Crate, path,
                                                           false, -1, *list)
                            : 141;
        if (!code && !tracks.empty()) {
            list->attachLibrarian(librarian);
            code = list->addTracks(tracks, -1, true, true);
        }
        if (code)
            qCWarning(lcDatabase) << "Unable to find or create crate - error code:" << code;
        total += int(tracks.size());
        // The second third: 50 of 100 tracks placed give (0.5 + 1) / 3 = 0.5. The test avoids
        // dividing by zero.
        if (!m_tracksByPath.empty())
            reportProgress(m_selfJob, (float(total) / float(m_tracksByPath.size()) + 1.0f) / 3.0f);
        else
            reportProgress(m_selfJob, 1.0f / 3.0f);
        if (!importCrates(node.children, path, total))
            return false;
    }
    return true;
}
