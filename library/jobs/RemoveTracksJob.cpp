/*
 * Removes tracks in three stages. The loop over the ids deletes set files, notes copied files with
 * their drive root, and hands references over to a surviving track; then one call removes the ids
 * from the databases; last, the noted copies are deleted from disk. Paths and roots are collected
 * in the first stage because they are read from the track objects and their databases, before the
 * rows go. A stop cuts short only the first stage, so copies of tracks it did not reach are not
 * noted and their files stay.
 */
#include "library/jobs/RemoveTracksJob.h"

#include "Librarian/base/Errors.h"
#include "Librarian/library/Database.h"
#include "Librarian/library/Device.h"
#include "Librarian/library/Librarian.h"
#include "Librarian/pool/UniqueDatabaseConnection.h"
#include "Librarian/tables/CopiedTrack.h"
#include "Librarian/tables/Track.h"
#include "core/util/LoggingCategories.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

QString canonicalFolder(const QString& folder)
{
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    // canonicalFilePath() is empty for a path that does not exist; cleanPath() then still folds
    // ".." out of the text, but resolves no links.
    return canonical.isEmpty() ? QDir::cleanPath(folder) : canonical;
}

// Whether the file lies inside the folder, after links and ".." are resolved: paths come
// from drive databases, which a crafted drive can fill with any path.
bool isInside(const QString& file, const QString& folder)
{
    // An unknown drive root arrives here as an empty string and must refuse the file, or a track
    // without a device could have its file deleted anywhere.
    if (folder.isEmpty())
        return false;
    const QFileInfo info(file);
    // Only the parent folder is resolved, not the file itself: if the file is a link, what counts
    // is where the link lies, and that link is what QFile::remove() takes away.
    const QString parent = canonicalFolder(info.absolutePath());
    const QString root = canonicalFolder(folder);
    // The slash makes the match end at a folder name: the root "/media/USB" accepts the parent
    // "/media/USB/Music" but not "/media/USB2". A root of "/" already ends in one and gets no
    // second.
    return parent == root ||
           parent.startsWith(root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/'));
}

// The root of the drive that holds the database, where its files may be deleted.
QString driveRootOf(librarian::Librarian& library, const std::shared_ptr<librarian::Database>& database)
{
    const std::shared_ptr<librarian::Device> device =
        database ? library.deviceOfDatabase(*database) : nullptr;
    return device ? QString::fromStdString(device->path()) : QString();
}

// A copied file to delete after the removal and the drive root that bounds it.
struct Deletion
{
    QString path;
    QString root;
};

} // namespace

// Climbs from the folder and stops at the first one that has content or can't be removed. With the
// root "/media/USB" and the folder "/media/USB/Music/A/B", B and then A go if empty, and Music
// stays if it holds another folder.
void removeEmptyParentDirectories(const QString& folder, const QString& root)
{
    const QString stop = canonicalFolder(root);
    QString current = canonicalFolder(folder);
    while (!current.isEmpty() && current != stop && isInside(current, stop)) {
        QDir dir(current);
        // Hidden and system entries count as content, so a folder holding just a dot file is kept.
        if (!dir.isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System))
            return;
        const QString parent = QFileInfo(current).absolutePath();
        if (!QDir().rmdir(current))
            return;
        current = parent;
    }
}

RemoveTracksJob::RemoveTracksJob(const std::shared_ptr<librarian::Librarian>& librarian,
                                 std::vector<long long> trackIds)
    : LibrarianJob(librarian), trackIds(std::move(trackIds))
{
}

RemoveTracksJob::~RemoveTracksJob() = default;

void RemoveTracksJob::work(const ThreadWeaver::JobPointer& self)
{
    if (!librarian)
        return;
    librarian::Librarian& library = *librarian;
    reportDevicesOfTracks(trackIds);

    std::vector<Deletion> deletions;
    const std::size_t count = trackIds.size();
    float progress = 0;
    long long remaining = static_cast<long long>(count);
    for (long long id : trackIds) {
        if (stopRequested.load()) {
            setStatus(Status_Aborted);
            break;
        }
        std::shared_ptr<librarian::Track> track = library.track(id);
        if (track) {
            // Taken before a reference is replaced by its origin, so it names the file of the row
            // that was asked for, also in the later warnings.
            const QString path = QString::fromStdString(track->absolutePath());
            if (track->m_trackType.value() == 2 && QFileInfo::exists(path)) {
                const std::shared_ptr<librarian::Database> database = track->database();
                bool allowed = isInside(path, driveRootOf(library, database));
                // The set folders replace the drive test rather than add to it: once any are
                // given, the file must lie inside one of them, wherever its drive root is.
                if (!setFolders.isEmpty()) {
                    allowed = std::any_of(setFolders.begin(), setFolders.end(),
                                          [&path](const QString& folder) { return isInside(path, folder); });
                }
                if (!allowed || !QFile::remove(path))
                    qCWarning(lcDatabase).noquote() << "Failed to delete file:" << path;
            }
            bool usable = true;
            if (track->m_isExternalTrack.value()) {
                // From here on track is the origin. If there is none, copies and references are
                // skipped for this id, but the id itself is still removed after the loop.
                track = librarian::Track::resolveExternalTrack(*track, library);
                if (!track) {
                    qCWarning(lcDatabase).noquote() << "Failed to get track origin" << path;
                    usable = false;
                }
            }
            const std::shared_ptr<librarian::Database> database = usable ? track->database() : nullptr;
            if (database) {
                if (const auto connection = database->connection()) {
                    const librarian::CopiedTrack prototype;
                    std::vector<std::shared_ptr<librarian::CopiedTrack>> rows;
                    // The query only answers whether a copy is recorded for this track; the rows'
                    // contents are not used, and the prototype merely names the column. A failed
                    // query counts as "no copy", which leaves the file on the drive.
                    if (librarian::CopiedTrack::selectRows(
                            *connection,
                            {{&prototype.m_trackId, librarian::QueryOperator::Equal, track->m_id.value()}},
                            rows) == librarian::error::Success &&
                        !rows.empty())
                        deletions.push_back(
                            {QString::fromStdString(track->absolutePath()), driveRootOf(library, database)});
                }
                // Has to happen before the removal below, while the references can still be looked
                // up and redirected.
                promoteReference(library, *track, *database, path);
            }
        }
        progress += 1.0f / float(count);
        reportProgress(self, progress);
        reportProgressMessage(self, QStringLiteral("%1 remaining").arg(remaining));
        --remaining;
    }

    if (!library.removeTracks(trackIds))
        qCWarning(lcDatabase) << "Failed to delete tracks";

    for (const Deletion& deletion : deletions) {
        if (!QFileInfo::exists(deletion.path)) {
            qCWarning(lcDatabase).noquote().nospace()
                << "Unable to remove file " << deletion.path << " - File doesn't exist.";
            continue;
        }
        // The loop noted the path without testing it, so this is the check that confines the
        // deletion of copies to their own drive.
        if (!isInside(deletion.path, deletion.root)) {
            qCWarning(lcDatabase).noquote().nospace() << "Failed to remove file " << deletion.path;
            continue;
        }
        const QString folder = QFileInfo(deletion.path).absolutePath();
        if (QFile::remove(deletion.path))
            removeEmptyParentDirectories(folder, deletion.root);
        else
            qCWarning(lcDatabase).noquote().nospace() << "Failed to remove file " << deletion.path;
    }
    reportProgress(self, 1.0f);
}

// Promotes at most one reference and returns. With references 10, 11 and 12, where 10 sits in a
// database of the removed track's kind, 10 is passed over, 11 becomes standalone, and 12 is
// pointed at 11. If no reference qualifies, nothing is changed.
void RemoveTracksJob::promoteReference(librarian::Librarian& library, const librarian::Track& track,
                                       const librarian::Database& database, const QString& path)
{
    std::vector<long long> references;
    if (library.findReferencingTracks(track, references) != librarian::error::Success)
        return;
    for (std::size_t i = 0; i < references.size(); ++i) {
        const std::shared_ptr<librarian::Track> reference = library.track(references[i]);
        if (!reference)
            continue;
        const std::shared_ptr<librarian::Database> holder = reference->database();
        if (!holder) {
            qCWarning(lcDatabase).noquote() << "Track has no database" << path;
            continue;
        }
        // Types are compared as bits: one shared bit is enough to count as the same kind.
        if (holder->type() & database.type())
            continue;
        // The first reference in a database of another kind keeps the track alive there.
        reference->m_isExternalTrack.setValue(false);
        reference->m_uuidOfExternalDatabase.setFromVariant(librarian::ValueVariant(librarian::NullValue()));
        reference->m_idTrackInExternalDatabase.setFromVariant(
            librarian::ValueVariant(librarian::NullValue()));
        reference->save();
        const auto connection = holder->connection();
        for (std::size_t j = i + 1; j < references.size() && connection; ++j) {
            const std::shared_ptr<librarian::Track> later = library.track(references[j]);
            if (!later)
                continue;
            const std::string uuid = connection->uuid();
            // A database without a uuid is stored as null rather than as an empty string.
            if (uuid.empty())
                later->m_uuidOfExternalDatabase.setFromVariant(
                    librarian::ValueVariant(librarian::NullValue()));
            else
                later->m_uuidOfExternalDatabase.setValue(uuid);
            later->m_idTrackInExternalDatabase.setValue(reference->m_id.value());
            later->save();
        }
        return;
    }
}
