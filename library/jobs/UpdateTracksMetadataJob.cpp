#include "jobs/UpdateTracksMetadataJob.h"

#include "library/Database.h"
#include "library/Librarian.h"
#include "tables/PerformanceData.h"
#include "tables/Track.h"
#include "trackdata/MetadataReading.h"
#include "util/KeyIndex.h"
#include "util/LoggingCategories.h"

#include <QDebug>

#include <cmath>
#include <map>

namespace {

template <class V> void setText(V& value, const QString& text)
{
    if (!text.isEmpty())
        value.setValue(text.toStdString());
}

template <class V> void setNumber(V& value, const QString& text)
{
    bool ok = false;
    // "3/12" track numbers and "2019-05-01" dates keep their leading number.
    const int number = text.section(QRegExp(QStringLiteral("[/-]")), 0, 0).trimmed().toInt(&ok);
    if (ok)
        value.setValue(number);
}

bool hasChangedValue(librarian::MappingClassBase& row)
{
    for (librarian::ValueBase* value : row.columns()) {
        if (value->isDirty())
            return true;
    }
    return false;
}

} // namespace

bool readTagsIntoTrack(librarian::Track& track, const std::shared_ptr<librarian::Librarian>& librarian)
{
    TrackMetaData tags;
    if (!librarian || !getMetaDataForTrack(track.absolutePath(), librarian->fileFactory(), tags, -1))
        return false;
    setText(track.m_title, tags.title);
    setText(track.m_artist, tags.artist);
    setText(track.m_album, tags.album);
    setText(track.m_genre, tags.genre);
    setText(track.m_comment, tags.comment);
    setText(track.m_label, tags.label);
    setText(track.m_composer, tags.composer);
    setText(track.m_remixer, tags.remixer);
    if (!tags.key.isEmpty()) {
        const int key = veyKeys::keyIndexFromName(tags.key);
        if (key >= 0)
            track.m_key.setValue(key);
    }
    bool ok = false;
    const double bpm = tags.bpm.toDouble(&ok);
    if (ok && bpm > 0)
        track.m_bpm.setValue(int(std::lround(bpm)));
    setNumber(track.m_year, tags.year);
    setNumber(track.m_playOrder, tags.trackNumber);
    return true;
}

UpdateTracksMetadataJob::UpdateTracksMetadataJob(std::vector<std::shared_ptr<librarian::Track>> tracks,
                                                 const std::shared_ptr<librarian::Librarian>& librarian,
                                                 int flags)
    : m_tracks(std::move(tracks)), m_librarian(librarian), m_flags(flags)
{
}

std::unique_ptr<UpdateTracksMetadataJob>
UpdateTracksMetadataJob::fromUniversalIds(const std::shared_ptr<librarian::Librarian>& librarian,
                                          const std::vector<long long>& ids)
{
    std::vector<std::shared_ptr<librarian::Track>> tracks;
    tracks.reserve(ids.size());
    for (long long id : ids)
        tracks.push_back(librarian ? librarian->track(id) : nullptr);
    return std::make_unique<UpdateTracksMetadataJob>(std::move(tracks), librarian,
                                                     SkipPerformanceData | SkipTrackRows);
}

void UpdateTracksMetadataJob::run(ThreadWeaver::JobPointer self, ThreadWeaver::Thread*)
{
    m_self = self;
    std::shared_ptr<librarian::Librarian> library = m_librarian.lock();
    std::vector<Result> results;
    for (const std::shared_ptr<librarian::Track>& track : m_tracks) {
        if (!track || isAborted())
            continue;
        if (readTagsIntoTrack(*track, library))
            results.emplace_back(track, library ? library->findPerformanceData(track->id()) : nullptr);
    }
    writeTagsToDatabase(results);
    setStatus(isAborted() ? Status_Aborted : Status_Success);
    m_self.clear();
}

void UpdateTracksMetadataJob::writeTagsToDatabase(const std::vector<Result>& results)
{
    if (results.empty() || isAborted())
        return;
    reportProgressMessage(m_self, QStringLiteral("Writing tags info into database"));
    std::shared_ptr<librarian::Librarian> library = m_librarian.lock();
    if (!(m_flags & SkipAlbumArt)) {
        for (const Result& result : results) {
            if (result.first->albumArtHash().empty() || result.first->m_idAlbumArt.value() != -1)
                continue;
            if (const int code = result.first->storeAlbumArt())
                qCWarning(lcDatabase) << "Unable to insert album art in Serato database (" << code << ")";
        }
    }
    if (!(m_flags & SkipPerformanceData) && library) {
        for (const Result& result : results) {
            if (!result.second || !hasChangedValue(*result.second))
                continue;
            if (const int code = library->savePerformanceData(*result.second, result.first->database()))
                qCWarning(lcDatabase)
                    << "Unable to insert performance data in Serato database (" << code << ")";
        }
    }
    if (!(m_flags & SkipTrackRows)) {
        for (const Result& result : results) {
            if (const int code = result.first->save())
                qCWarning(lcDatabase) << "Unable to update tracks in Serato database (" << code << ")";
        }
    }
}
