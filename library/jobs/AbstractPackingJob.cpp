/*
 * Copies selected tracks to a destination library: the audio files and the database rows that
 * describe them. run() registers the job, lets pack() work and cleans up. pack() turns URLs,
 * paths, track ids or tracks into items, checks free space and hands the items one by one to
 * packItem(). That copies the file and settles the destination track, and classify() sorts new
 * results into lists which commitTracks() writes at the end. The helpers depend on m_self,
 * m_musicFolder and the lists being set up first by prepareRun() and pack(). Stop requests are
 * polled between steps.
 */
#include "library/jobs/AbstractPackingJob.h"

#include "Librarian/base/Errors.h"
#include "Librarian/library/Database.h"
#include "Librarian/library/Device.h"
#include "Librarian/library/Librarian.h"
#include "Librarian/pool/UniqueDatabaseConnection.h"
#include "Librarian/sqlite/Statement.h"
#include "Librarian/tables/AlbumArt.h"
#include "Librarian/tables/CopiedTrack.h"
#include "Librarian/tables/List.h"
#include "Librarian/tables/PerformanceData.h"
#include "Librarian/tables/Track.h"
#include "core/util/CommandLine.h"
#include "core/util/LoggingCategories.h"
#include "core/util/Utils.h"
#include "library/analysis/AnalysisHelper.h"
#include "library/analysis/OfflineAnalysisProtocol.h"
#include "library/controllers/LibrarianController.h"
#include "library/import/FileCollection.h"
#include "library/jobs/UpdateTracksMetadataJob.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutexLocker>
#include <QSet>
#include <QStorageInfo>

#include <algorithm>

namespace {

// Results of packItem() and pack(). kSkipped means that a source file was missing and the run went
// on; kFatal ends the run, and pack() also returns it after a stop.
constexpr int kPacked = 0;
constexpr int kSkipped = 1;
constexpr int kFatal = 2;
// What a track's rows take on the destination when their own size cannot be read.
constexpr qint64 kDefaultRowBytes = 150000;

// Leaves an existing slash alone, so prefix tests compare whole folder names. An empty path
// becomes "/", which is why isBelow() rules out an empty root first: otherwise every absolute path
// would count as below it.
QString withSlash(const QString& path)
{
    return path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/');
}

// A track of a drive counts as already there only below the root itself: "/media/usb10" is not
// on "/media/usb1".
bool isBelow(const QString& path, const QString& root)
{
    return !root.isEmpty() && path.startsWith(withSlash(root));
}

QString absolutePathOf(const librarian::Track& track)
{
    return QString::fromStdString(track.absolutePath());
}

// A file or folder name no drive refuses.
QString safeName(QString text, const QString& fallback)
{
    // The dot is replaced as well as the separators, so "Live/Studio" gives "Live_Studio", "Vol.
    // 2" gives "Vol_ 2" and ".." gives "__". An artist or album can therefore neither open another
    // folder level nor lead up one.
    static const QString unsafe = QStringLiteral("\\/:*?\"<>|.");
    for (QChar& c : text) {
        if (unsafe.contains(c))
            c = QLatin1Char('_');
    }
    // Windows drops a trailing space from a folder name, and the path stored in the database would
    // then differ from the folder on the drive. "Live " becomes "Live_".
    if (!text.isEmpty() && text.back().isSpace())
        text.back() = QLatin1Char('_');
    return text.isEmpty() ? fallback : text;
}

// The music folder's files by name, so that each candidate is matched without a walk.
class ExistingFiles
{
public:
    void add(const QString& path) { m_byName[QFileInfo(path).fileName()] << path; }
    int count() const { return m_count; }
    void setCount(int count) { m_count = count; }
    // The file name narrows the search to a few paths, whose sizes findExistingCopy() then
    // compares. An empty string means that the name is unknown, no size matches or the source file
    // does not exist.
    QString copyOf(const QString& path) const
    {
        const auto found = m_byName.constFind(QFileInfo(path).fileName());
        return found == m_byName.constEnd() ? QString() : AbstractPackingJob::findExistingCopy(*found, path);
    }
    QStringList all() const
    {
        QStringList out;
        for (const QStringList& paths : m_byName)
            out << paths;
        return out;
    }

private:
    // Keyed by bare file name with full paths as values, since one name may lie in several album
    // folders, such as two different "01 Intro.mp3".
    QHash<QString, QStringList> m_byName;
    int m_count = 0;
};

// Keeps the folders still to visit in a list instead of recursing, so a deep tree does not use up
// the call stack. A music folder that does not exist yet yields an empty result.
ExistingFiles listMusicFolder(const QString& folder)
{
    // System folders that macOS and Windows keep on drives. They are skipped at any depth, as they
    // hold no tracks and may refuse to be read.
    static const QSet<QString> skipped{
        QStringLiteral(".Trashes"),   QStringLiteral(".Spotlight-V100"),
        QStringLiteral(".fseventsd"), QStringLiteral("System Volume Information"),
        QStringLiteral("FOUND.000"),  QStringLiteral("$RECYCLE.BIN")};
    ExistingFiles files;
    int count = 0;
    QStringList pending{folder};
    while (!pending.isEmpty()) {
        const QDir dir(pending.takeLast());
        // Symlinked folders are not followed: a link cycle would never end.
        for (const QFileInfo& entry :
             dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)) {
            // isDir() follows links, so a linked folder takes this branch too and is neither
            // walked nor counted as a file.
            if (entry.isDir()) {
                if (!entry.isSymLink() && !skipped.contains(entry.fileName()))
                    pending << entry.filePath();
                continue;
            }
            files.add(entry.filePath());
            ++count;
        }
    }
    files.setCount(count);
    return files;
}

// Finds the track an earlier pack made from this source, through the CopiedTrack row that
// commitTracks() writes. Both the source database's uuid and the row id are needed, because row
// ids repeat between databases. Null covers a missing connection and a failed query as well as no
// match, so callers treat those tracks as not yet copied.
std::shared_ptr<librarian::Track> findCopyInDatabase(const std::shared_ptr<librarian::Database>& destination,
                                                     const librarian::Track& source)
{
    const std::shared_ptr<librarian::Database> sourceDatabase = source.database();
    if (!destination || !sourceDatabase)
        return nullptr;
    const auto sourceConnection = sourceDatabase->connection();
    const auto connection = destination->connection();
    if (!sourceConnection || !connection)
        return nullptr;
    const librarian::CopiedTrack prototype;
    std::vector<std::shared_ptr<librarian::CopiedTrack>> rows;
    if (librarian::CopiedTrack::selectRows(
            *connection,
            {{&prototype.m_uuidOfSourceDatabase, librarian::QueryOperator::Equal, sourceConnection->uuid()},
             {&prototype.m_idOfTrackInSourceDatabase, librarian::QueryOperator::Equal, source.m_id.value()}},
            rows) != 0 ||
        rows.empty())
        return nullptr;
    // m_trackId is a row id inside the destination database, whereas track() takes the id that
    // addTrackIdMapping() returns for it.
    return destination->track(destination->addTrackIdMapping(rows.front()->m_trackId.value()));
}

// A track of the destination that stands for the file: the one stored under its path, else the
// first of its file name whose file has the same size.
std::shared_ptr<librarian::Track>
trackOfFileInDatabase(const std::shared_ptr<librarian::Database>& destination, const QString& path,
                      const std::function<bool()>& stopped)
{
    if (std::shared_ptr<librarian::Track> stored = destination->trackByPath(path.toStdString()))
        return stored;
    const QFileInfo file(path);
    const auto connection = destination->connection();
    if (file.size() <= 0 || file.fileName().isEmpty() || !connection)
        return nullptr;
    const librarian::Track prototype;
    std::vector<std::shared_ptr<librarian::Track>> rows;
    // An accented letter can be one code point or a letter plus a combining accent. NFC makes both
    // spellings of a file name query for the same value.
    const std::string name = file.fileName().normalized(QString::NormalizationForm_C).toStdString();
    if (librarian::Track::selectRows(
            *connection, {{&prototype.m_filename, librarian::QueryOperator::Equal, name}}, rows) != 0)
        return nullptr;
    for (const auto& row : rows) {
        // Each candidate costs a track lookup and a disk access, so a stop is polled here as well.
        // The null returned then looks like "not found", and pack() tells the two apart by
        // checking for a stop after its loop.
        if (stopped())
            return nullptr;
        const std::shared_ptr<librarian::Track> candidate =
            destination->track(destination->addTrackIdMapping(row->m_id.value()));
        if (!candidate)
            continue;
        // A name alone is weak evidence, so the track's file must also exist and have the same
        // byte count. Rows whose file is gone are passed over.
        const QFileInfo there(absolutePathOf(*candidate));
        if (there.exists() && there.size() == file.size())
            return candidate;
    }
    return nullptr;
}

// The stored bytes of one row of the table and of its category rows, as the drive would take
// them: "SELECT LENGTH(ifnull(t.a, 0)) + ... FROM <table> AS t <joins> WHERE t.<key>= ?".
std::string rowSizeStatementText(librarian::MappingClassBase& row, const std::string& keyColumn)
{
    // A plain column "title" followed by a reference column with value column "text" gives
    // LENGTH(ifnull(t.title, 0)) + LENGTH(ifnull(j0.text, 0)) and one join for j0. Each reference
    // column gets its own alias, because several may join the same table under different
    // categories.
    std::string terms;
    std::string joins;
    int joined = 0;
    for (std::size_t i = 0; i < row.columnCount(); ++i) {
        const librarian::ValueBase& column = row.column(i);
        if (i > 0)
            terms += " + ";
        // The value of a reference column lives in another table under the same key plus a
        // category. LEFT JOIN keeps the main row when that category row is absent. Without ifnull
        // a single missing value would turn the whole sum into NULL; with it, the value counts as
        // 0, whose LENGTH is 1.
        if (column.isReference()) {
            const std::string alias = "j" + std::to_string(joined++);
            const librarian::ValueVariant category = column.referenceCategory();
            // The category may arrive as either integer type; a value of another kind is taken as
            // category 0.
            const long long number = category.index() == librarian::variant_index::LongLong
                                         ? std::get<librarian::variant_index::LongLong>(category)
                                     : category.index() == librarian::variant_index::Int
                                         ? std::get<librarian::variant_index::Int>(category)
                                         : 0;
            terms += "LENGTH(ifnull(" + alias + "." + column.referenceValueColumn() + ", 0))";
            joins += " LEFT JOIN " + column.referenceTable() + " AS " + alias + " ON " + alias + "." +
                     column.referenceKeyColumn() + " = t." + keyColumn + " AND " + alias + "." +
                     column.referenceCategoryColumn() + " = " + std::to_string(number);
        } else if (!column.isForeignKey()) {
            terms += "LENGTH(ifnull(t." + column.columnName() + ", 0))";
        }
    }
    return "SELECT " + terms + " FROM " + row.tableName() + " AS t " + joins + " WHERE t." + keyColumn +
           "= ?";
}

// Returns 0 or the first error code, and leaves bytes untouched on error. A key without a row is
// no error: bytes becomes 0, and checkFreeSpace() uses its default when the other parts add
// nothing either.
int rowSize(librarian::DatabaseConnectionInterface& connection, librarian::MappingClassBase& row,
            long long key, qint64& bytes)
{
    // Prepared once per connection and table, under the row-size statement key.
    constexpr int kRowSizeStatement = 46;
    std::shared_ptr<librarian::StatementInterface> statement =
        connection.cachedStatement(row.tableName(), kRowSizeStatement);
    if (!statement) {
        if (const int made = connection.createStatement(rowSizeStatementText(row, "id"), statement))
            return made;
        connection.storeCachedStatement(row.tableName(), kRowSizeStatement, statement);
    }
    // The cached statement is shared by the users of this connection. It stays locked from binding
    // until the value is read, or another thread could bind its own key in between.
    std::lock_guard<librarian::StatementInterface> lock(*statement);
    if (const int bound = statement->bindValue(librarian::ValueVariant(key), 1))
        return bound;
    const int stepped = statement->executeForNextResult();
    // Done reports the end of the results and is not a failure; isRowAvailable() below decides
    // whether there is a value to read.
    if (stepped != 0 && stepped != librarian::error::Done)
        return stepped;
    long long value = 0;
    if (statement->isRowAvailable()) {
        if (const int read = statement->readInt64(0, value))
            return read;
    }
    bytes = value;
    return 0;
}

} // namespace

// Returns status 1 with the checksum, or a default result when opening or reading fails;
// freeDestinationName() accepts nothing but status 1. An empty device succeeds with checksum 0.
// The device must be passed in closed, since it is opened here and closed again on return.
DeviceChecksum crc32OfDevice(QIODevice& device)
{
    if (!device.open(QIODevice::ReadOnly))
        return {};
    // Closes the device on each way out after a successful open, including the return on a read
    // error inside the loop.
    struct Closer
    {
        QIODevice& device;
        ~Closer() { device.close(); }
    } closer{device};
    QByteArray buffer(65536, '\0');
    std::uint32_t crc = 0;
    for (;;) {
        const qint64 n = device.read(buffer.data(), buffer.size());
        if (n == 0)
            break;
        if (n < 0)
            return {};
        // crc carries the running value from block to block, so memory use stays at 64 KiB however
        // long the file is. A file of 150000 bytes takes blocks of 65536, 65536 and 18928.
        crc = veyOfflineAnalysisProtocol::crc32(buffer.constData(), n, crc);
    }
    return {1, crc};
}

// Without an analysis helper, finishRun() drops the collected track ids instead of passing them
// on.
AbstractPackingJob::AbstractPackingJob(const std::shared_ptr<librarian::Librarian>& librarian,
                                       LibrarianController* controller, const QString& destinationPath)
    : AbstractPackingJob(librarian, controller, destinationPath, nullptr)
{
}

// The path is stored with a closing slash, which the startsWith() test in packItem() needs to
// match whole folder names. The librarian is held weakly and locked when used, and the controller
// serves here for the display name and is not kept.
AbstractPackingJob::AbstractPackingJob(const std::shared_ptr<librarian::Librarian>& librarian,
                                       LibrarianController* controller, const QString& destinationPath,
                                       std::unique_ptr<AnalysisHelper> analysisHelper)
    : m_librarian(librarian), m_destinationPath(withSlash(destinationPath)),
      m_packMissingFiles(isCommandLineOptionSet(QStringLiteral("packMissingFiles"))),
      m_analysisHelper(std::move(analysisHelper))
{
    // The librarian's root for the path is preferred. Without a librarian or an answer the cleaned
    // path stands in, so "/media/usb1/" becomes "/media/usb1". The root must not stay empty,
    // because isBelow() would then deny that files already on the drive are there.
    m_destinationRoot =
        librarian
            ? QString::fromStdString(librarian->databaseRootPathForPath(m_destinationPath.toStdString()))
            : QString();
    if (m_destinationRoot.isEmpty())
        m_destinationRoot = QDir::cleanPath(m_destinationPath);
    // The name appears in the messages of checkFreeSpace(); a root without a device name is shown
    // by its path.
    const QString name = controller ? controller->deviceNameForPath(m_destinationRoot) : QString();
    m_destinationName = name.isEmpty() ? m_destinationRoot : name;
    // No value means that the drive is gone, which differs from 0 free bytes: checkFreeSpace()
    // reports the two with different messages. The folder test also catches a root that has
    // vanished from a volume still mounted.
    m_freeSpace = [](const QString& root) -> std::optional<qint64> {
        QStorageInfo storage(root);
        if (!storage.isValid() || !storage.isReady() || !QFileInfo(root).isDir())
            return std::nullopt;
        return storage.bytesFree();
    };
    m_timer.start();
}

AbstractPackingJob::~AbstractPackingJob()
{
    qCInfo(lcDatabasePackingChronometry).noquote()
        << "Packing finished duration:" << m_timer.elapsed() << "ms";
}

// The stop flag helps where code polls it. The interruptor is meant for database work in progress,
// and commitTracks() passes one on to copyTracksToDatabase().
void AbstractPackingJob::requestAbort()
{
    Job::requestAbort();
    m_interruptor.interrupt();
}

QString AbstractPackingJob::remainingTracksMessage(int count)
{
    return QStringLiteral("%1 %2 remaining")
        .arg(count)
        .arg(count == 1 ? QStringLiteral("Track") : QStringLiteral("Tracks"));
}

// Needs m_self, which is set between prepareRun() and finishRun().
void AbstractPackingJob::onTracksRemaining(int remaining)
{
    reportProgressMessage(m_self, remainingTracksMessage(remaining));
}

// For the database path "/media/usb1/Library", no artist and the album "Live/Studio", the result
// is "/media/usb1/Library/Music/Unknown Artist/Live_Studio/". The closing slash lets the caller
// append the file name directly.
QString AbstractPackingJob::destinationFolderForTrack(QString artist, QString album,
                                                      const QString& databasePath)
{
    QString folder = databasePath + QStringLiteral("/Music/") +
                     safeName(artist, QStringLiteral("Unknown Artist")) + QLatin1Char('/') +
                     safeName(album, QStringLiteral("Unknown Album")) + QLatin1Char('/');
    // One pass can leave a double slash, as "///" first becomes "//", so this repeats until none
    // is left. pack() collapses m_musicFolder in the same way, and the prefix test in classify()
    // depends on both having the same form.
    while (folder.contains(QLatin1String("//")))
        folder.replace(QLatin1String("//"), QLatin1String("/"));
    return folder;
}

// The first candidate that ends with the file's name and has its byte count wins. Contents are not
// read here; for a new track packItem() sends the match through freeDestinationName(), which
// compares checksums. A missing source matches nothing, as its size would read as 0 and could fit
// an empty file.
QString AbstractPackingJob::findExistingCopy(const QStringList& candidates, const QString& path)
{
    if (candidates.isEmpty())
        return {};
    const QFileInfo file(path);
    if (!file.exists())
        return {};
    const QString name = file.fileName();
    const qint64 size = file.size();
    for (const QString& candidate : candidates) {
        if (candidate.endsWith(name) && QFileInfo(candidate).size() == size)
            return candidate;
    }
    return {};
}

// Returns 0 when the file was copied, was already there or was left alone outside replaceRoot, and
// 1 when an older file was replaced. Failures start at 2: 2 for a failed copy, 3 for a missing
// source, 4 for a folder that cannot be made and 5 for an old file that cannot be removed.
// packItem() relies on this split at 2.
int AbstractPackingJob::copyTrackFile(const QString& source, const QString& destination,
                                      const QString& replaceRoot)
{
    const QFileInfo from(source);
    if (!from.exists())
        return 3;
    const QFileInfo to(destination);
    // Equal size is taken as the same file, which makes a repeated pack cheap. For a new track
    // freeDestinationName() has already backed the equal size with a checksum.
    if (to.exists() && to.size() == from.size())
        return 0;
    const QString folder = to.absolutePath();
    if (!QDir().mkpath(folder)) {
        qCWarning(lcDatabasePacking) << "Unable to create:" << folder;
        return 4;
    }
    QElapsedTimer timer;
    timer.start();
    bool replaced = false;
    if (to.exists()) {
        // A differing file is replaced only below replaceRoot, for which packItem() passes the
        // music folder. Files elsewhere keep their contents.
        if (!isBelow(destination, replaceRoot)) {
            qCWarning(lcDatabasePacking) << "Rejected to update file on destination device:" << destination;
            return 0;
        }
        // QFile::rename() does not overwrite, so the old file must be gone before the finished
        // copy can take its name.
        QFile old(destination);
        if (!old.remove()) {
            qCWarning(lcDatabasePacking).noquote()
                << "Failed to remove file" << destination << ". Error:" << old.errorString();
            return 5;
        }
        replaced = true;
    }
    // Written under another name and renamed once complete: a stop, a full drive or a power
    // cut leaves no half file under the track's name.
    const QString partial = destination + QStringLiteral(".part");
    // Clears what an interrupted earlier copy may have left under the temporary name.
    QFile::remove(partial);
    QFile in(source);
    QFile out(partial);
    bool copied = in.open(QIODevice::ReadOnly) && out.open(QIODevice::WriteOnly);
    QByteArray block(1 << 20, Qt::Uninitialized);
    // A read error (n below 0) or a short write clears copied and ends the loop, while n of 0 is
    // the end of the source. With blocks of 1 MiB, a file of 2.5 MiB takes three rounds and a last
    // empty read.
    while (copied) {
        const qint64 n = in.read(block.data(), block.size());
        if (n == 0)
            break;
        copied = n > 0 && out.write(block.constData(), n) == n;
    }
    // Buffered bytes may fail to reach the drive as late as flush() or close(), so the error is
    // checked after each, and then the size on disk against the source. The rename comes last,
    // once the file is closed and known to be complete.
    copied = copied && out.flush() && out.error() == QFileDevice::NoError;
    out.close();
    copied = copied && out.error() == QFileDevice::NoError && QFileInfo(partial).size() == from.size() &&
             QFile::rename(partial, destination);
    if (!copied) {
        QFile::remove(partial);
        qCWarning(lcDatabasePacking).noquote()
            << "Failed copying file" << source << "to" << destination << ". Error:" << in.errorString();
        return 2;
    }
    // At least 1 ms is assumed, so that a tiny file does not cause a division by zero. A file of
    // 10 MiB copied in 2000 ms is logged as 5.
    const float seconds = float(std::max<qint64>(timer.elapsed(), 1)) / 1000.0f;
    qCInfo(lcDatabasePacking).noquote() << QStringLiteral("Copied %1 to %2 | Speed %3 mb/s")
                                               .arg(from.fileName(), destination)
                                               .arg(double(float(from.size()) / 1024.0f / 1024.0f / seconds));
    return replaced ? 1 : 0;
}

// Asking has a side effect: once a stop was requested, the status becomes aborted. Code that needs
// just the answer reads stopRequested itself.
bool AbstractPackingJob::stopSeen()
{
    if (!stopRequested.load())
        return false;
    setStatus(Status_Aborted);
    return true;
}

// m_self must be set first, because markDriveInUse() registers nothing without it.
void AbstractPackingJob::prepareRun(const ThreadWeaver::JobPointer& self)
{
    m_self = self;
    markDriveInUse(QFileInfo(m_destinationPath).absoluteFilePath());
}

// Runs after pack() whatever its result, so tracks packed before a stop or failure still go to
// analysis. Clearing m_self matters as well: a job holding a shared pointer to itself would keep
// itself alive.
void AbstractPackingJob::finishRun()
{
    if (m_analysisHelper && !m_packedTrackIds.isEmpty())
        m_analysisHelper->addTracks(QVector<int64_t>(m_packedTrackIds.begin(), m_packedTrackIds.end()));
    m_packedTrackIds.clear();
    m_drivesInUse.clear();
    m_self.clear();
}

// The mapped path is the key and the paths given are its values. A key already present means that
// this run has dealt with it, so drivesInUse is told once per mapped path even when several items
// share it.
void AbstractPackingJob::markDriveInUse(const QString& path)
{
    const QString mapped = veyUtils::mapNetworkPath(path);
    if (!m_drivesInUse.contains(mapped) && drivesInUse && m_self)
        drivesInUse->addDriveInUse(m_self, mapped);
    m_drivesInUse[mapped] << path;
}

// The result of pack() is not used here; the outcome shows in the job's status and JSON payload.
void AbstractPackingJob::run(ThreadWeaver::JobPointer self, ThreadWeaver::Thread*)
{
    prepareRun(self);
    pack();
    finishRun();
}

// Progress runs from 0 to 0.30 while items are gathered, to 0.35 while redundant copies are
// dropped, and to 1 while tracks are packed. Early exits report 1 as well, so a listener sees the
// job end. A stop before the packing loop leaves nothing copied; a later one keeps what is done.
int AbstractPackingJob::pack()
{
    reportProgress(m_self, 0.0f);
    const auto fail = [this] {
        setStatus(Status_Failed);
        reportProgress(m_self, 1.0f);
        return kFatal;
    };
    const std::shared_ptr<librarian::Librarian> librarian = m_librarian.lock();
    if (!librarian)
        return fail();
    const std::shared_ptr<librarian::Database> destination =
        librarian->getOrCreateDatabaseForDatabaseRootPath(m_destinationPath.toStdString());
    if (!destination || destination->path().empty())
        return fail();
    const QString databasePath = QString::fromStdString(destination->path());
    // Kept with a closing slash and without double slashes, because classify() tests paths against
    // it as a plain prefix.
    m_musicFolder = databasePath + QStringLiteral("/Music/");
    while (m_musicFolder.contains(QLatin1String("//")))
        m_musicFolder.replace(QLatin1String("//"), QLatin1String("/"));

    const auto stopped = [this] {
        if (!stopSeen())
            return false;
        reportProgress(m_self, 1.0f);
        return true;
    };
    if (stopped())
        return kFatal;

    // The items, in input order.
    m_items.clear();
    // With rootTest, a track whose database already lies below the destination root is its own
    // destination, and packItem() then just announces it. Otherwise a copy from an earlier pack is
    // looked up.
    const auto itemOf = [&](const std::shared_ptr<librarian::Track>& track, int position, bool rootTest) {
        PackingItem item;
        item.sourceTrack = track;
        item.path = absolutePathOf(*track);
        const std::shared_ptr<librarian::Database> own = track->database();
        if (rootTest && own && isBelow(QString::fromStdString(own->path()), m_destinationRoot))
            item.destinationTrack = track;
        else
            item.destinationTrack = findCopyInDatabase(destination, *track);
        item.position = position;
        return item;
    };
    if (!m_urls.isEmpty()) {
        QStringList found = fileCollection::collectLocalFilesFromUrls(
            m_urls, m_nameFilter, m_recursive, [this] { return stopRequested.load(); });
        // m_files is replaced under the mutex, but the folder walk above runs without it, so the
        // lock is held just for the move.
        QMutexLocker locker(mutex());
        m_files = std::move(found);
    }
    if (stopped())
        return kFatal;
    // Files take precedence over track ids, and ids over tracks. The choice is remembered because
    // m_files is refilled below for the other two sources.
    const bool fromFiles = !m_files.isEmpty();
    if (fromFiles) {
        for (int i = 0; i < m_files.size() && !stopRequested.load(); ++i) {
            PackingItem item;
            item.path = m_files.at(i).normalized(QString::NormalizationForm_C);
            item.position = i + 1;
            const std::string path = item.path.toStdString();
            // A file known to a library is handled through its track. For an unknown one the
            // destination itself is searched, so that packing the same loose file again finds the
            // track made before.
            if ((item.sourceTrack = librarian->trackByPathOnDevices(path)))
                item.destinationTrack = findCopyInDatabase(destination, *item.sourceTrack);
            else if (!path.empty())
                item.destinationTrack =
                    trackOfFileInDatabase(destination, item.path, [this] { return stopRequested.load(); });
            m_items.push_back(std::move(item));
            reportProgress(m_self, 0.3f * float(i + 1) / float(m_files.size()));
        }
    } else if (!m_trackIds.isEmpty()) {
        // Positions count the tracks found: if the second of three ids is unknown, the others get
        // 1 and 2. The loop over m_tracks below keeps the input index instead, so a null second
        // entry leaves 1 and 3.
        for (int i = 0; i < m_trackIds.size() && !stopRequested.load(); ++i) {
            if (const std::shared_ptr<librarian::Track> track = librarian->track(m_trackIds.at(i)))
                m_items.push_back(itemOf(track, int(m_items.size()) + 1, true));
            reportProgress(m_self, 0.3f * float(i + 1) / float(m_trackIds.size()));
        }
    } else {
        for (std::size_t i = 0; i < m_tracks.size() && !stopRequested.load(); ++i) {
            if (m_tracks[i])
                m_items.push_back(itemOf(m_tracks[i], int(i) + 1, false));
            reportProgress(m_self, 0.3f * float(i + 1) / float(m_tracks.size()));
        }
    }
    if (stopped())
        return kFatal;
    dropRedundantCopies(librarian);
    if (stopped())
        return kFatal;

    QElapsedTimer gathering;
    gathering.start();
    // The destination's path is preferred, so a track already packed is checked at the place where
    // it lies and not at its source.
    if (!fromFiles) {
        QMutexLocker locker(mutex());
        m_files.clear();
        for (const PackingItem& item : m_items) {
            if (const auto& track = item.destinationTrack ? item.destinationTrack : item.sourceTrack)
                m_files << absolutePathOf(*track);
        }
    }
    qCInfo(lcDatabasePacking).noquote() << QStringLiteral("Took %1 ms to gather %2 file paths from Tracks")
                                               .arg(gathering.restart())
                                               .arg(m_files.size());
    for (const PackingItem& item : m_items)
        markDriveInUse(item.path);
    if (stopped())
        return kFatal;
    // No items is a success: nothing is copied and the status is left alone.
    if (m_items.empty()) {
        reportProgress(m_self, 1.0f);
        return kPacked;
    }

    const ExistingFiles existing = listMusicFolder(m_musicFolder);
    qCInfo(lcDatabasePacking).noquote()
        << QStringLiteral("Took %1 ms to gather %2 files").arg(gathering.restart()).arg(existing.count());
    QStringList toCopy;
    int alreadyThere = 0;
    // This sorting serves the space check and the log. packItem() decides for itself later what to
    // do with each item.
    for (const QString& file : qAsConst(m_files)) {
        if (stopRequested.load())
            break;
        if (isBelow(file, m_destinationRoot) || !existing.copyOf(file).isEmpty())
            ++alreadyThere;
        else
            toCopy << file;
    }
    qCInfo(lcDatabasePacking).noquote() << QStringLiteral("Found %1 files to copy. %2 where already there. "
                                                          "Took %3 ms to check.")
                                               .arg(toCopy.size())
                                               .arg(alreadyThere)
                                               .arg(gathering.elapsed());
    if (stopped())
        return kFatal;
    // checkFreeSpace() has set the status and message when it refuses. It runs before the first
    // copy, so a selection that is too large changes nothing on the drive.
    if (!checkFreeSpace(m_destinationRoot, toCopy, m_items) || skipsDatabaseUpdate()) {
        reportProgress(m_self, 1.0f);
        return kFatal;
    }
    // On a stop checkFreeSpace() breaks off and returns true, so its answer counts for nothing
    // until this check.
    if (stopped())
        return kFatal;

    // classify() appends to these lists and searches them for duplicates, so entries from an
    // earlier run must go.
    m_newInsideMusicFolder.clear();
    m_newElsewhere.clear();
    m_sharedCopies.clear();
    const QStringList existingPaths = existing.all();
    bool partial = false;
    const int total = int(m_items.size());
    int packed = 0;
    // Taken by reference, because packItem() fills in the source id, the destination track and the
    // created flag.
    for (PackingItem& item : m_items) {
        if (stopSeen())
            break;
        const int result = packItem(item, destination, existingPaths);
        if (result == kFatal) {
            setStatus(Status_Failed);
            reportProgress(m_self, 1.0f);
            return kFatal;
        }
        // A missing source file does not stop the others. It is remembered, and the job ends as
        // failed with kSkipped after the rest has been packed.
        if (result == kSkipped) {
            partial = true;
            continue;
        }
        ++packed;
        reportProgress(m_self, 0.35f + 0.65f * float(packed) / float(total));
        onTracksRemaining(total - packed + 1);
    }
    // What was copied before a stop is kept, with its rows: the files are complete.
    const bool aborted = stopRequested.load();
    reportProgressMessage(m_self, QStringLiteral("Updating Database"));
    // After a stop the interruptor is set: the rows of what was copied go in without it.
    const librarian::DatabaseInterruptor committing =
        aborted ? librarian::DatabaseInterruptor() : m_interruptor;
    // If the first list fails, the second is not attempted. Tracks inside the music folder go
    // first.
    const bool committed = commitTracks(librarian, m_newInsideMusicFolder, committing) &&
                           commitTracks(librarian, m_newElsewhere, committing);
    if (!committed) {
        setStatus(Status_Failed);
        reportProgress(m_self, 1.0f);
        return kFatal;
    }
    // Repeated tracks get no row of their own but are still announced with their own position.
    // That has to wait until the lists are written, since the entry they share gets its row there.
    for (const PackingItem& item : m_sharedCopies) {
        if (notifyTrackPacked(item.destinationTrack, item.sourceTrackId, item.position) != 0) {
            setStatus(Status_Failed);
            reportProgress(m_self, 1.0f);
            return kFatal;
        }
    }
    reportProgress(m_self, 1.0f);
    // A stop outranks missing files: when both happened, the job counts as aborted.
    if (aborted) {
        setStatus(Status_Aborted);
        return kFatal;
    }
    if (partial) {
        setStatus(Status_Failed);
        return kSkipped;
    }
    return kPacked;
}

// Removes items that are copies of another item in the same selection. If the original with id 7
// and a copy made from it are both selected, the copy goes and the original stays, so the song is
// not packed twice. Positions are not renumbered, and a stop leaves the remaining items in place.
void AbstractPackingJob::dropRedundantCopies(const std::shared_ptr<librarian::Librarian>& librarian)
{
    const std::size_t total = m_items.size();
    std::size_t examined = 0;
    for (auto it = m_items.begin(); it != m_items.end();) {
        if (stopRequested.load())
            return;
        bool redundant = false;
        const auto& source = it->sourceTrack;
        // The flag is tested first, because finding the origin takes a query and then a scan over
        // the items.
        if (source && source->m_isInCopiedTrack.value()) {
            const auto database = source->database();
            const auto connection = database ? database->connection() : nullptr;
            const auto origin =
                connection ? librarian::sourceTrackOfCopy(*librarian, *connection, *source) : nullptr;
            redundant =
                origin && std::any_of(m_items.begin(), m_items.end(), [&](const PackingItem& other) {
                    return &other != &*it && other.sourceTrack && other.sourceTrack->id() == origin->id();
                });
        }
        // erase() returns the next valid iterator; the old one must not be used after it. source
        // refers into the erased item and is not touched again either.
        it = redundant ? m_items.erase(it) : it + 1;
        ++examined;
        reportProgress(m_self, 0.30f + 0.05f * float(examined) / float(std::max<std::size_t>(total, 1)));
    }
}

// Adds up the files to copy and then the rows to be written, and tests after each addition, so a
// hopeless selection is refused early. A total equal to the free space still fits. On refusal the
// status and message are set here, so the caller just has to end the run.
bool AbstractPackingJob::checkFreeSpace(const QString& destinationRoot, const QStringList& filesToCopy,
                                        const std::vector<PackingItem>& items)
{
    const std::optional<qint64> free = m_freeSpace ? m_freeSpace(destinationRoot) : std::nullopt;
    if (!free) {
        setJsonPayload(
            QStringLiteral("Packing failed"),
            QStringLiteral("%1 is no longer available. Packing was interrupted.").arg(m_destinationName));
        setStatus(Status_Failed);
        return false;
    }
    qint64 total = 0;
    const auto fits = [&] {
        if (*free >= total)
            return true;
        setJsonPayload(
            QStringLiteral("No Files Packed"),
            QStringLiteral("%1 does not have enough space for the selected files.").arg(m_destinationName));
        setStatus(Status_Failed);
        return false;
    };
    for (const QString& path : filesToCopy) {
        if (stopSeen())
            break;
        const QFileInfo file(path);
        // A missing file adds nothing here; packItem() deals with it later.
        if (file.exists()) {
            qCInfo(lcDatabasePacking) << "Size of" << path << file.size() << "Byte(s)";
            total += file.size();
        }
        if (!fits())
            return false;
    }
    for (const PackingItem& item : items) {
        if (stopSeen())
            break;
        // Items with a destination track already have their rows there, and items without a source
        // track have no row to measure.
        if (!item.sourceTrack || item.destinationTrack)
            continue;
        qint64 estimate = 0;
        if (const std::shared_ptr<librarian::Database> database = item.sourceTrack->database()) {
            const long long key = item.sourceTrack->m_id.value();
            qint64 part = 0;
            if (const auto performance = database->performanceDataConnection()) {
                librarian::PerformanceData row;
                if (const int failed = rowSize(*performance, row, key, part))
                    qCWarning(lcDatabasePacking)
                        << "Unable to get size of Performance Data. errorCode:" << failed;
                else
                    estimate += part;
            }
            if (const auto main = database->connection()) {
                librarian::Track row;
                part = 0;
                if (const int failed = rowSize(*main, row, key, part))
                    qCWarning(lcDatabasePacking) << "Unable to get size of Meta Data. errorCode:" << failed;
                else
                    estimate += part;
                // Album art is shared between tracks and has its own key, unlike the performance
                // data, which is read under the track's row id.
                librarian::AlbumArt art;
                part = 0;
                if (const int failed = rowSize(*main, art, item.sourceTrack->m_idAlbumArt.value(), part))
                    qCWarning(lcDatabasePacking) << "Unable to get size of AlbumArt. errorCode:" << failed;
                else
                    estimate += part;
            }
        }
        // Parts of 120000, 400 and 30000 bytes count as 150400. When nothing could be measured,
        // the default keeps the track from counting as free of charge.
        total += estimate > 0 ? estimate : kDefaultRowBytes;
        if (!fits())
            return false;
    }
    return true;
}

// The first rule that fits wins: the path of a known destination track, the item's own path if the
// file already lies below the root, a file of the same name and size in the music folder, and last
// a new path from artist and album. An item with neither track nor path gives an empty string.
QString AbstractPackingJob::destinationPathFor(const PackingItem& item, const QString& databasePath,
                                               const QStringList& existingFiles) const
{
    if (item.destinationTrack)
        return absolutePathOf(*item.destinationTrack);
    if (!item.sourceTrack && item.path.isEmpty())
        return {};
    const QString source = item.sourceTrack ? absolutePathOf(*item.sourceTrack) : item.path;
    if (isBelow(source, m_destinationRoot))
        return item.path;
    const QString copy = findExistingCopy(existingFiles, source);
    if (!copy.isEmpty())
        return copy;
    QString artist;
    QString album;
    if (item.sourceTrack) {
        artist = QString::fromStdString(item.sourceTrack->m_artist.value());
        album = QString::fromStdString(item.sourceTrack->m_album.value());
    } else {
        // A file no library knows is filed by its own tags (none when they cannot be read).
        librarian::Track tagged;
        // The temporary track carries just the path from which the tags are read; it is not
        // stored. If reading fails, artist and album stay empty and the "Unknown" folders are
        // used.
        tagged.m_path.setValue(source.toStdString());
        if (readTagsIntoTrack(tagged, m_librarian.lock(), false)) {
            artist = QString::fromStdString(tagged.m_artist.value());
            album = QString::fromStdString(tagged.m_album.value());
        }
    }
    return destinationFolderForTrack(artist, album, databasePath) + QFileInfo(source).fileName();
}

// The destination, or "<base> (n)<extension>" beside it when another file has the name; a
// file of the same size and checksum is the same file and is taken as it is.
QString AbstractPackingJob::freeDestinationName(const QString& source, const QString& destination) const
{
    const QFileInfo target(destination);
    const QString name = target.fileName();
    // Splits at the last dot, so "mix.v1.mp3" gives "mix.v1" and ".mp3". A name without a dot has
    // no extension, and the number goes at its end.
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    const QString base = dot < 0 ? name : name.left(dot);
    const QString extension = dot < 0 ? QString() : name.mid(dot);
    const QString folder = withSlash(target.absolutePath());
    const qint64 size = QFileInfo(source).size();
    DeviceChecksum sourceChecksum{0, 0};
    QString candidate = destination;
    // Numbering starts at 2 because the unnumbered file counts as the first. If "Song.mp3" and
    // "Song (2).mp3" hold other music, the result is "Song (3).mp3".
    for (int n = 2;; ++n) {
        const QFileInfo existing(candidate);
        if (!existing.exists())
            return candidate;
        // Checksums mean reading whole files, so they are taken only when the sizes agree, and a
        // successful one for the source is reused in later rounds. If either file cannot be read,
        // they count as different and the next name is tried.
        if (existing.size() == size) {
            if (sourceChecksum.status == 0) {
                QFile file(source);
                sourceChecksum = crc32OfDevice(file);
            }
            QFile other(candidate);
            const DeviceChecksum theirs = crc32OfDevice(other);
            if (sourceChecksum.status == 1 && theirs.status == 1 && sourceChecksum.crc == theirs.crc)
                return candidate;
        }
        candidate = folder + base + QStringLiteral(" (%1)").arg(n) + extension;
    }
}

// First the file is brought to its target, then the destination track is settled. Tracks whose
// rows are already in place are announced at once; the others go through classify() to
// commitTracks(). The order matters, because a file that cannot be copied must not leave a row
// behind.
int AbstractPackingJob::packItem(PackingItem& item, const std::shared_ptr<librarian::Database>& destination,
                                 const QStringList& existingFiles)
{
    const std::shared_ptr<librarian::Librarian> librarian = m_librarian.lock();
    const QString databasePath = QString::fromStdString(destination->path());
    const QString source = item.sourceTrack ? absolutePathOf(*item.sourceTrack) : item.path;
    QString target = destinationPathFor(item, databasePath, existingFiles);
    // Just new copies look for a free name. A known destination track keeps its path, and its
    // outdated file there is meant to be replaced.
    if (item.sourceTrack && !item.destinationTrack && target != source)
        target = freeDestinationName(source, target);
    if (target != source) {
        const int copied = copyTrackFile(source, target, m_musicFolder);
        // With m_packMissingFiles, a missing source (3) is let through and the track is packed
        // without its file.
        if (copied >= 2 && !(copied == 3 && m_packMissingFiles)) {
            qCWarning(lcDatabasePacking) << "Failed to copy file" << source << "reason" << copied;
            // A missing source concerns this track alone and is noted in a crate. The other codes
            // point to trouble with the copy itself, so the whole run ends.
            if (copied == 3) {
                addToMissingTracksCrate(librarian, item.sourceTrack);
                return kSkipped;
            }
            setJsonPayload(QStringLiteral("Packing failed"),
                           QStringLiteral("%1 could not be copied. Packing was interrupted.").arg(source));
            return kFatal;
        }
        // An older file of another size was replaced: its track describes the old file.
        if (copied == 1 && !refreshTrackMetadata(librarian, item.destinationTrack,
                                                 UpdateTracksMetadataJob::SkipPerformanceData))
            qCWarning(lcDatabasePacking) << "Unable to filled blank track with meta data";
    }
    // -1 marks an item without a source track; classify() then compares by artist, album and file
    // name.
    item.sourceTrackId = item.sourceTrack ? item.sourceTrack->id() : -1;
    // The target may already have a row although no CopiedTrack entry led to it. Using that track
    // avoids a second row for the same path.
    if (!item.destinationTrack) {
        if (std::shared_ptr<librarian::Track> there = destination->trackByPath(target.toStdString()))
            item.destinationTrack = there;
    }
    const auto& s = item.sourceTrack;
    auto& d = item.destinationTrack;
    // A file unknown on both sides gets a blank track filled from its tags. created tells
    // commitTracks() to insert it. A file without a source but with a destination track matches
    // none of these branches and goes straight to classify().
    if (!s && !d) {
        d = std::make_shared<librarian::Track>();
        d->m_path.setValue(target.normalized(QString::NormalizationForm_C).toStdString());
        d->m_filename.setValue(QFileInfo(target).fileName().toStdString());
        item.performanceData = std::make_shared<librarian::PerformanceData>();
        item.created = true;
        if (!refreshTrackMetadata(librarian, d,
                                  UpdateTracksMetadataJob::SkipPerformanceData |
                                      UpdateTracksMetadataJob::SkipTrackRows))
            qCWarning(lcDatabasePacking) << "Unable to filled blank track with meta data";
    } else if (s && d && d == s) {
        return notifyTrackPacked(s, s->id(), item.position) == 0 ? kPacked : kFatal;
    } else if (s && d && d->isExternalOrInMainDatabase()) {
        // A copy made by an earlier pack takes the source's current values.
        d->updateFrom(*s);
        const std::shared_ptr<librarian::PerformanceData> data =
            librarian ? librarian->findPerformanceData(s->id()) : nullptr;
        if (data && librarian) {
            // Works on a copy, so the source's performance data keeps its own id while the copy is
            // saved under the destination's. A failure to save is logged, and the track still
            // counts as packed.
            librarian::PerformanceData copy(*data);
            copy.m_id.setValue(d->m_id.value());
            if (librarian->savePerformanceData(copy, destination) != 0)
                qCWarning(lcDatabasePacking) << "Failed to save performance data to track" << target;
        }
        if (const int saved = d->save())
            qCWarning(lcDatabasePacking)
                << "Failed to save metadata data to track" << target << "errorCode" << saved;
        return notifyTrackPacked(d, item.sourceTrackId, item.position) == 0 ? kPacked : kFatal;
    } else if (s && librarian && !s->isExternalOrInMainDatabase() && source.startsWith(m_destinationPath)) {
        // A track of another of the player's databases whose file already lies on the
        // destination moves into its library, references and performance data with it.
        librarian::Track moved;
        const int code = librarian->moveTrackToLibrarian(s, moved);
        // The moved track is fetched again through the librarian, so that later steps work with
        // the library's own object. It already has its row, hence created is false, but
        // commitTracks() still announces it.
        d = code == 0 && moved.isBound() ? librarian->track(moved.id()) : nullptr;
        if (!d) {
            qCWarning(lcDatabasePacking) << "Failed to move track errorCode:" << code;
            setJsonPayload(QStringLiteral("Packing failed"),
                           QStringLiteral("%1 could not be packed. Packing was interrupted.").arg(source));
            return kFatal;
        }
        item.created = false;
    } else if (s) {
        const std::shared_ptr<librarian::PerformanceData> data =
            librarian ? librarian->findPerformanceData(s->id()) : nullptr;
        item.performanceData = data ? std::make_shared<librarian::PerformanceData>(*data)
                                    : std::make_shared<librarian::PerformanceData>();
        // Both ids are cleared, here and on the track below, so that the insert assigns new ones
        // instead of reusing the source database's ids.
        item.performanceData->m_id.reset();
        d = std::make_shared<librarian::Track>(*s);
        d->m_id.reset();
        d->m_isExternalTrack.setValue(false);
        d->m_path.setValue(target.normalized(QString::NormalizationForm_C).toStdString());
        d->m_filename.setValue(QFileInfo(target).fileName().toStdString());
        item.created = true;
    }
    classify(item, target);
    return kPacked;
}

// Gives each new track one list entry. A later item for the same track, as when a playlist holds
// it at positions 3 and 9, goes to m_sharedCopies, which pack() announces without inserting
// anything.
void AbstractPackingJob::classify(PackingItem& item, const QString& destinationPath)
{
    const auto sameTrack = [&item](const PackingItem& other) {
        if (item.sourceTrackId != -1 && item.sourceTrackId == other.sourceTrackId)
            return true;
        // Loose files have no source id to compare, so the artist, album and file name must all
        // agree.
        if (item.sourceTrackId != -1 || !item.destinationTrack || !other.destinationTrack)
            return false;
        return item.destinationTrack->m_artist.value() == other.destinationTrack->m_artist.value() &&
               item.destinationTrack->m_album.value() == other.destinationTrack->m_album.value() &&
               item.destinationTrack->m_filename.value() == other.destinationTrack->m_filename.value();
    };
    const bool inside = destinationPath.startsWith(m_musicFolder);
    std::vector<PackingItem>& fresh = inside ? m_newInsideMusicFolder : m_newElsewhere;
    const auto duplicate = std::find_if(fresh.begin(), fresh.end(), sameTrack);
    if (duplicate == fresh.end()) {
        fresh.push_back(item);
        return;
    }
    // Both items now point to the same track object, so this one is announced with the row written
    // for the first.
    if (inside)
        item.destinationTrack = duplicate->destinationTrack;
    item.created = false;
    m_sharedCopies.push_back(item);
}

// The crate is resolved once per job and kept, so the message for the user is also set once, with
// the first missing track. Items without a source track cannot be listed and are left out.
void AbstractPackingJob::addToMissingTracksCrate(const std::shared_ptr<librarian::Librarian>& librarian,
                                                 const std::shared_ptr<librarian::Track>& track)
{
    if (!librarian || !track)
        return;
    if (!m_missingTracksCrate) {
        // The crate holds the source tracks whose files are gone: it belongs to the collection
        // they are removed from, the current device's.
        const std::shared_ptr<librarian::Device> device = librarian->currentDevice();
        const std::shared_ptr<librarian::Database> main = device ? device->database(1) : nullptr;
        if (!main)
            return;
        m_missingTracksCratePath = {"Missing Tracks", "Packing Job"};
        auto crate = std::make_shared<librarian::List>();
        if (librarian::ListPath::resolve(*main, librarian::EListType::Crate, m_missingTracksCratePath, false,
                                         -1, *crate) != 0) {
            // With the path cleared and no crate kept, the next missing track tries again from the
            // start.
            m_missingTracksCratePath.clear();
            return;
        }
        crate->attachLibrarian(librarian);
        m_missingTracksCrate = crate;
        // The stored path uses semicolons, which read better as slashes: "A;B;" is shown as "A/B".
        QString shown =
            QString::fromStdString(crate->m_path.value()).replace(QLatin1Char(';'), QLatin1Char('/'));
        if (shown.endsWith(QLatin1Char('/')))
            shown.chop(1);
        setJsonPayload(
            QStringLiteral("Packing failed"),
            QStringLiteral("Some files could not be packed. To remove these tracks, check the crate "
                           "\"%1\", select all, right click and then select \"Remove from "
                           "Collection\".")
                .arg(shown));
    }
    m_missingTracksCrate->addTracksByUniversalIds({track->id()}, -1);
    librarian->postListEvent(m_missingTracksCratePath, librarian::EListType::Crate, 0, false);
}

// Passes the track to onTrackPacked(), where a result other than 0 means failure. Tracks without
// an analysed BPM are collected by id for finishRun(), so the track needs its row before this is
// called.
int AbstractPackingJob::notifyTrackPacked(const std::shared_ptr<librarian::Track>& destination,
                                          qint64 sourceTrackId, int position)
{
    const int result = onTrackPacked(destination, sourceTrackId, position);
    if (result == 0 && destination && !destination->m_bpmAnalyzed.value())
        m_packedTrackIds << destination->id();
    return result;
}

// Works in three passes over the list: insert the new tracks in one batch, mark them as copies,
// then announce them. Announcing comes last, because it needs the ids that the insert provides.
bool AbstractPackingJob::commitTracks(const std::shared_ptr<librarian::Librarian>& librarian,
                                      std::vector<PackingItem>& list,
                                      const librarian::DatabaseInterruptor& interruptor)
{
    if (list.empty())
        return true;
    std::vector<librarian::Librarian::TrackRecord> batch;
    for (const PackingItem& item : list) {
        // Moved tracks and tracks found by path already have a row, so they are left out of the
        // batch but still announced below.
        if (item.created)
            batch.emplace_back(item.destinationTrack, item.performanceData);
    }
    if (const int code =
            librarian->copyTracksToDatabase(batch, librarian::EDatabaseType::Library, interruptor)) {
        qCWarning(lcDatabasePacking) << "Failed to pack tracks errorCode:" << code;
        return false;
    }
    // Each copy names the track it came from, so that the next pack brings it up to date
    // instead of copying it again.
    for (const PackingItem& item : list) {
        // Loose files have no source to name, and a track that is not bound has no row id to refer
        // to.
        if (!item.created || !item.sourceTrack || !item.destinationTrack || !item.destinationTrack->isBound())
            continue;
        const auto sourceDatabase = item.sourceTrack->database();
        const auto sourceConnection = sourceDatabase ? sourceDatabase->connection() : nullptr;
        const auto destinationDatabase = item.destinationTrack->database();
        const auto connection = destinationDatabase ? destinationDatabase->connection() : nullptr;
        if (!sourceConnection || !connection)
            continue;
        // These three values are what findCopyInDatabase() relies on: it searches by the uuid and
        // the source row id and reads back the destination's row id. They are ids inside their own
        // databases, not those returned by id().
        librarian::CopiedTrack mark;
        mark.m_trackId.setValue(item.destinationTrack->m_id.value());
        mark.m_uuidOfSourceDatabase.setValue(sourceConnection->uuid());
        mark.m_idOfTrackInSourceDatabase.setValue(item.sourceTrack->m_id.value());
        // A mark that cannot be written is logged and does not fail the pack, since the track
        // itself is already in the library.
        if (const int written = mark.insert(*connection))
            qCWarning(lcDatabasePacking) << "Failed to pack tracks errorCode:" << written;
        else
            item.destinationTrack->m_isInCopiedTrack.setValue(true);
    }
    for (const PackingItem& item : list) {
        // The first failed announcement ends the pass. Rows inserted above are not taken back.
        if (const int result = notifyTrackPacked(item.destinationTrack, item.sourceTrackId, item.position)) {
            qCWarning(lcDatabasePacking) << "Failed to pack tracks errorCode:" << result;
            return false;
        }
    }
    return true;
}
