/*
 * Fills track records for files entering the library, in steps that can be used on their own: a
 * bare record from the path alone, the values of the file's tags, or the details in a deck set's
 * JSON. Paths and file names go in as composed UTF-8, so that later comparisons by bytes work. No
 * function here calls a save, so storing the record is left to the caller.
 */
#include "library/import/TrackImportRecord.h"

#include "network/file/veyFile.h"
#include "network/file/veyFileFactory.h"
#include "library/jobs/UpdateTracksMetadataJob.h"
#include "Librarian/tables/PerformanceData.h"
#include "Librarian/tables/Track.h"
#include "library/trackdata/MetadataReading.h"
#include "core/util/LoggingCategories.h"
#include "core/util/OutsideJson.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cmath>

namespace {

const char kAlbumArtPrefix[] = "image://tessel/";

// An "é" typed as "e" plus a combining accent and one stored as a single character give the same
// bytes after this.
std::string composedUtf8(const QString& text)
{
    return text.normalized(QString::NormalizationForm_C).toStdString();
}

// The reference ends in the id the record has at the time of the call: id 42 gives the prefix and
// "42".
void setAlbumArtReference(librarian::Track& track)
{
    track.m_metaDataText9.setValue(kAlbumArtPrefix + std::to_string(track.m_id.value()));
}

// Seconds since the epoch of local midnight of the date.
long long localMidnight(const QDate& date)
{
    return QDateTime(date, QTime(0, 0), Qt::LocalTime).toSecsSinceEpoch();
}

} // namespace

TrackImportRecord makeTrackImportRecord(const QString& path)
{
    auto track = std::make_shared<librarian::Track>();
    auto data = std::make_shared<librarian::PerformanceData>();
    // The text after the last "/" only: a folder path ending in "/" has no file name.
    const QString fileName = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    track->m_path.setValue(composedUtf8(path));
    track->m_filename.setValue(composedUtf8(fileName));
    // The file name with its suffix stands in as title until a tag or a set name replaces it.
    track->m_title.setValue(composedUtf8(fileName));
    setAlbumArtReference(*track);
    return {track, data};
}

bool readTagsIntoNewTrack(librarian::Track& track, const QString& path, bool extendedMetadata,
                          const std::shared_ptr<veyFileFactory>& files)
{
    track.m_path.setValue(composedUtf8(path));
    setAlbumArtReference(track);
    // The library's one tag reader, through the player's file layer; the values go in as the
    // re-read of a stored track puts them (length, tempo, key, file facts included), the
    // extended set without the picture.
    TrackMetaData tags;
    if (!getMetaDataForTrack(path.toStdString(), files, tags, -1))
        return false;
    // Kept before the tags are applied, because an empty tag title may overwrite it.
    const std::string title = track.m_title.value();
    applyTagsToTrack(track, tags, path, !extendedMetadata);
    // A file without a title keeps the name the record was given.
    if (tags.title.isEmpty() && !title.empty())
        track.m_title.setValue(title);
    // Set again after the tags, so that the reference holds whatever applyTagsToTrack wrote into
    // that field.
    setAlbumArtReference(track);
    return true;
}

// A file that cannot be opened leaves the record untouched. One that opens but is too large or
// holds no usable JSON still gets path, file name and dates.
void readDeckSetDetails(librarian::Track& track, const QString& path, veyFileFactory& files)
{
    const QByteArray local = path.toUtf8();
    vey::refptr<veyFile> file = files.createFile(local.constData(), 0);
    if (!file || !file->open(veyFile::Read))
        return;
    const QString fileName = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    track.m_path.setValue(composedUtf8(path));
    track.m_filename.setValue(composedUtf8(fileName));
    // Not every file system records a birth time; the time of last change then takes its place.
    const QDateTime created = QFileInfo(path).birthTime();
    track.m_dateCreated.setValue(
        localMidnight((created.isValid() ? created : QFileInfo(path).lastModified()).date()));
    track.m_dateImported.setValue(localMidnight(QDateTime::currentDateTimeUtc().date()));

    // The size comes from the drive: bounded before anything is allocated for it.
    QByteArray contents;
    const int64_t size = file->size();
    if (size > kMaxDeckSetBytes) {
        qCWarning(lcDatabase).noquote()
            << "Deck set not read, larger than a deck set can be:" << path << size;
        file->close();
        return;
    }
    // The cast to int fits because of the bound above. A short read trims the buffer to the bytes
    // received, and a failed one empties it, so the parser sees no filler bytes.
    if (size > 0) {
        contents.resize(static_cast<int>(size));
        const int64_t read = file->read(contents.data(), size);
        contents.resize(read > 0 ? static_cast<int>(std::min(read, size)) : 0);
    }
    file->close();
    // In Qt a missing or mistyped value turns into an empty object, so this one test covers broken
    // JSON as well as a missing "data".
    const QJsonObject data = parseOutsideJson(contents).object().value(QStringLiteral("data")).toObject();
    if (data.isEmpty())
        return;
    // The suffix is compared with its case, and any other suffix counts as a drum set.
    const bool clip = path.endsWith(QLatin1String(".jclipset"));
    const QJsonObject set = data.value(clip ? QStringLiteral("Sampler") : QStringLiteral("BPC")).toObject();
    track.m_trackType.setValue(clip ? 3 : 2);
    track.m_metaDataText13.setValue(clip ? "Clip Set" : "Drum Set");
    const QJsonObject children = set.value(QStringLiteral("children")).toObject();
    if (children.isEmpty())
        return;
    const QJsonObject tempo = children.value(QStringLiteral("BaseTempo")).toObject();
    // Rounded to whole beats: 127.6 gives 128, and a tempo object without a number gives 0.
    if (!tempo.isEmpty())
        track.m_bpm.setValue(static_cast<int>(std::lround(tempo.value(QStringLiteral("value")).toDouble(0))));
    const QJsonObject artist = children.value(QStringLiteral("SetArtist")).toObject();
    if (!artist.isEmpty())
        track.m_artist.setValue(artist.value(QStringLiteral("string")).toString().toStdString());
    const QJsonObject name = children.value(QStringLiteral("SetName")).toObject();
    if (!name.isEmpty())
        track.m_title.setValue(name.value(QStringLiteral("string")).toString().toStdString());
}
