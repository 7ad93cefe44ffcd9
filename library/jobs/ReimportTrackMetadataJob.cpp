/*
 * Reads tags afresh by emptying a track's tag columns, letting an UpdateTracksMetadataJob fill
 * them, and putting back the values that must survive. For each track the order is fixed:
 * remember, clear, read, restore, save. All steps work on one shared track object, so a value not
 * remembered before the clearing can't be recovered from it afterwards.
 */
#include "library/jobs/ReimportTrackMetadataJob.h"

#include "library/jobs/UpdateTracksMetadataJob.h"
#include "Librarian/library/Librarian.h"
#include "Librarian/tables/Track.h"
#include "core/util/LoggingCategories.h"

#include <QDebug>
#include <QFileInfo>

#include <initializer_list>

namespace {

void clear(librarian::ValueBase& value)
{
    value.setFromVariant(librarian::ValueVariant(librarian::NullValue()));
    value.setDirty(true);
}

void clearTagValues(librarian::Track& track)
{
    for (librarian::ValueBase* text : std::initializer_list<librarian::ValueBase*>{
             &track.m_title, &track.m_artist, &track.m_album, &track.m_genre, &track.m_comment,
             &track.m_label, &track.m_composer, &track.m_remixer, &track.m_playOrder, &track.m_length,
             &track.m_bpm, &track.m_year, &track.m_bitrate, &track.m_fileBytes, &track.m_bpmAnalyzed})
        clear(*text);
    // -1 stands for "no key": after the read, work() tests for it to learn whether the tags
    // supplied one.
    track.m_key.setValue(-1);
    track.m_key.setDirty(true);
    if (track.m_rating.value() != 0)
        track.m_rating.setValue(0);
    if (track.m_metaDataInteger12.value() != 2)
        track.m_metaDataInteger12.setValue(2);
    track.refreshDerivedLength();
    // The reader takes the file's picture again; the stored one is replaced only when it differs.
    track.setAlbumArtHash({});
}

bool hasChangedValue(librarian::Track& track)
{
    for (librarian::ValueBase* value : track.columns()) {
        if (value->isDirty())
            return true;
    }
    return false;
}

} // namespace

ReimportTrackMetadataJob::ReimportTrackMetadataJob(std::vector<long long> universalIds,
                                                   const std::shared_ptr<librarian::Librarian>& librarian,
                                                   bool useTagKey)
    : LibrarianJob(librarian), m_universalIdsOfTracks(std::move(universalIds)), m_useTagKey(useTagKey)
{
}

void ReimportTrackMetadataJob::work(const ThreadWeaver::JobPointer& self)
{
    if (!librarian)
        return;
    reportDevicesOfTracks(m_universalIdsOfTracks);
    const std::vector<long long> ids = librarian::loadTracksByIds(*librarian, m_universalIdsOfTracks);
    const int count = int(ids.size());
    for (int i = 0; i < count; ++i) {
        if (stopRequested.load()) {
            setStatus(Status_Aborted);
            return;
        }
        std::shared_ptr<librarian::Track> track = librarian->track(ids[std::size_t(i)]);
        // From here on the origin stands in for a reference, so the path, the remembered values
        // and the save all belong to the origin's row.
        if (track && track->m_isExternalTrack.value())
            track = librarian::Track::resolveExternalTrack(*track, *librarian);
        if (track) {
            const QString path = QString::fromStdString(track->absolutePath());
            // Must come before anything is cleared: a track whose file is absent, say on an
            // unmounted drive, keeps its stored values.
            if (!QFileInfo::exists(path))
                continue;
            const bool analysed = track->m_metaDataFlag15.value();
            const std::string storedPath = track->m_path.value();
            const std::string fileName = track->m_filename.value();
            const int key = track->m_key.value();
            const int rating = track->m_rating.value();
            // A flag and a value, not an optional: GCC 12 warns of an uninitialised optional.
            const bool keepLength = analysed && !track->m_length.isNull();
            const int length = keepLength ? track->m_length.value() : 0;
            // 0.0 doubles as "nothing to restore", so a track that is not analysed keeps whatever
            // tempo the reader left.
            const double bpmAnalyzed = analysed ? track->m_bpmAnalyzed.value() : 0.0;

            clearTagValues(*track);
            std::unique_ptr<UpdateTracksMetadataJob> reader =
                UpdateTracksMetadataJob::fromUniversalIds(librarian, {track->id()});
            ThreadWeaver::JobPointer readerPointer(reader.release());
            // Runs the reader on this thread, so the lines below see its finished result. The job
            // pointer owns the reader and frees it at the end of this pass.
            readerPointer->blockingExecute();

            // The cleared values are restored before any stop is honoured: the track is the
            // library's shared object, and a later save would store it half empty.
            if (track->m_rating.value() != rating)
                track->m_rating.setValue(rating);
            if (keepLength)
                track->setLength(length);
            // Take a stored key of 8. Without m_useTagKey it always returns. With it, a tag key of
            // 5 stays 5; if the reader left -1, an analysed track gets 8 back and any other track
            // stays at -1.
            if (!m_useTagKey || (track->m_key.value() == -1 && analysed))
                track->m_key.setValue(key);
            if (bpmAnalyzed != 0.0)
                track->m_bpmAnalyzed.setValue(bpmAnalyzed);
            if (track->m_isInCopiedTrack.value() && !track->m_metaDataIntegerFlag6.value())
                track->m_metaDataIntegerFlag6.setValue(true);
            if (track->m_path.value() != storedPath)
                track->m_path.setValue(storedPath);
            if (track->m_filename.value() != fileName)
                track->m_filename.setValue(fileName);
            // The size was cleared with the tags, so it is taken from the file as it is now, after
            // the read.
            const QFileInfo file(path);
            if (file.exists())
                track->m_fileBytes.setValue(file.size());
            if (hasChangedValue(*track)) {
                if (const int code = track->save())
                    qCWarning(lcDatabase)
                        << "Failed to save meta data for file:" << path << ", error code:" << code;
            }
            // Tested only after the save, so a stop during the read still lets the restored track
            // be written first.
            if (stopRequested.load()) {
                setStatus(Status_Aborted);
                return;
            }
        }
        // With four tracks the first pass reports 0 and "4 remaining", the last 0.75 and "1
        // remaining".
        reportProgress(self, float(i) / float(count));
        reportProgressMessage(self, QStringLiteral("%1 remaining").arg(count - i));
    }
}
