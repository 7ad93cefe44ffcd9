/*
 * Works out for each track with an open verdict whether the legacy controller can play it, and
 * saves the answer with the track. run() gathers track ids either from one device's collection or
 * from the databases of one source kind on all devices, then reads the tags of each open track and
 * passes them to updateCx700Compatibility(). That function leaves the decision to playable(),
 * which looks at the tags alone. A stop request is checked before each track, so verdicts saved up
 * to then remain.
 */
#include "library/jobs/CxCompatibilityJob.h"

#include "Librarian/collection/TrackCollection.h"
#include "Librarian/library/Database.h"
#include "Librarian/library/Device.h"
#include "Librarian/library/Librarian.h"
#include "Librarian/tables/Track.h"
#include "core/util/LoggingCategories.h"
#include "library/trackdata/MetadataReading.h"

#include <QStringList>

namespace {

// Every kind of database a drive holds tracks in.
constexpr unsigned kDeviceKinds = 31;

// Text that is no number reads as 0 and so fails its test.
int number(const QString& text)
{
    return text.toInt(nullptr, 10);
}

bool playable(const TrackMetaData& tags)
{
    // These three facts are required; codec, sample size and bitrate are tested further down only
    // if the tags give them.
    if (tags.sampleRate.isEmpty() || tags.fileType.isEmpty() || tags.channels.isEmpty())
        return false;
    const QString& type = tags.fileType;
    // The comparison is case-sensitive, so "mp3" fails.
    static const QStringList kTypes = {"MP3", "AAC", "M4A", "WAV", "AIF", "AIFF"};
    if (!kTypes.contains(type))
        return false;
    const int channels = number(tags.channels);
    // The text must be a bare number: "44100" passes, while "44100 Hz" reads as 0 and fails.
    if (number(tags.sampleRate) != 44100 || (channels != 1 && channels != 2))
        return false;
    if (!tags.codec.isEmpty()) {
        if (type == QLatin1String("MP3")) {
            if (tags.codec != QLatin1String("3"))
                return false;
        } else if (type.startsWith(QLatin1String("AIF"))) {
            // The prefix test above covers both "AIF" and "AIFF". WAV and AAC have no codec rule
            // and pass with any codec text.
            if (tags.codec == QLatin1String("AIFFC"))
                return false;
        } else if (type == QLatin1String("M4A") && tags.codec != QLatin1String("AAC")) {
            return false;
        }
    }
    if (!tags.bitsPerSample.isEmpty()) {
        const int bits = number(tags.bitsPerSample);
        if (bits != 16 && bits != 24)
            return false;
    }
    if (!tags.bitrate.isEmpty()) {
        const int rate = number(tags.bitrate);
        // Both limits are inclusive: for MP3, 32 and 320 pass, 321 does not. M4A has only the
        // lower limit, and the other types pass with any bitrate.
        if (type == QLatin1String("MP3") && (rate < 32 || rate > 320))
            return false;
        if (type == QLatin1String("M4A") && rate < 64)
            return false;
    }
    return true;
}

} // namespace

void updateCx700Compatibility(librarian::Track& track, const TrackMetaData& tags)
{
    const int verdict = playable(tags) ? 1 : 0;
    // A null field has no verdict to compare, so it is tested first; a field that already holds
    // the verdict is not written again.
    if (track.m_metaDataInteger12.isNull() || track.m_metaDataInteger12.value() != verdict)
        track.m_metaDataInteger12.setValue(verdict);
}

CxCompatibilityJob::CxCompatibilityJob(std::shared_ptr<librarian::Librarian> librarian,
                                       std::shared_ptr<librarian::Device> device)
    : m_librarian(std::move(librarian)), m_device(std::move(device))
{
}

CxCompatibilityJob::CxCompatibilityJob(std::shared_ptr<librarian::Librarian> librarian,
                                       const std::shared_ptr<librarian::Database>& database)
    : m_librarian(std::move(librarian))
{
    // Reads the member because the parameter has been moved from. Without a database or library
    // the device stays null, and run() then finds no tracks and ends with success.
    if (database && m_librarian)
        m_device = m_librarian->deviceOfDatabase(*database);
}

CxCompatibilityJob::CxCompatibilityJob(std::shared_ptr<librarian::Librarian> librarian, int sourceKind)
    : m_librarian(std::move(librarian)), m_sourceKind(sourceKind)
{
}

CxCompatibilityJob::~CxCompatibilityJob() = default;

void CxCompatibilityJob::run(ThreadWeaver::JobPointer self, ThreadWeaver::Thread*)
{
    reportProgress(self, 0.0f);
    std::shared_ptr<librarian::TrackCollection> collection;
    if (m_device && !m_device->allTrackIds(kDeviceKinds).empty()) {
        if (drivesInUse)
            drivesInUse->addDriveInUse(self, QString::fromStdString(m_device->path()));
        collection = m_device->collectionOfAllTracks(kDeviceKinds);
    }
    // The tracks another program's library brought, on every drive: a kind the library does
    // not keep gives none.
    std::vector<long long> ofKind;
    constexpr unsigned kKnownKinds = librarian::EDatabaseType::FileSystem | librarian::EDatabaseType::ITunes |
                                     librarian::EDatabaseType::Serato | librarian::EDatabaseType::Traktor |
                                     librarian::EDatabaseType::Streaming |
                                     librarian::EDatabaseType::Rekordbox;
    // Accepts exactly one known kind. A value with a single bit shares none with its predecessor
    // (4 & 3 is 0), a combined one does (6 & 5 is 4) and is refused. Jobs made for a device keep
    // kind 0 and never take this path.
    const bool known = m_sourceKind > 0 && (unsigned(m_sourceKind) & ~kKnownKinds) == 0 &&
                       (m_sourceKind & (m_sourceKind - 1)) == 0;
    if (!collection && known && m_librarian) {
        for (const std::weak_ptr<librarian::Device>& entry : m_librarian->devices()) {
            if (const std::shared_ptr<librarian::Device> device = entry.lock()) {
                const std::vector<long long> ids = device->allTrackIds(unsigned(m_sourceKind));
                ofKind.insert(ofKind.end(), ids.begin(), ids.end());
            }
        }
    }
    bool aborted = false;
    // Without a library the count is 0, which lets the loop use m_librarian unchecked.
    const std::size_t n = !m_librarian ? 0 : collection ? collection->count() : ofKind.size();
    for (std::size_t i = 0; i < n; ++i) {
        if (isStopRequested()) {
            aborted = true;
            break;
        }
        // The drive's collection may shrink meanwhile: an index past its end reads -1.
        const long long id = collection ? collection->idAt(i) : ofKind[i];
        std::shared_ptr<librarian::Track> track = id == -1 ? nullptr : m_librarian->track(id);
        // Resolved before the verdict is read, so the test and the save below apply to the
        // resolved track. The resolved pointer can be null, hence the check that follows.
        if (track && track->m_isExternalTrack.value())
            track = librarian::Track::resolveExternalTrack(*track, *m_librarian);
        // Only open verdicts open their file: a second run over a drive is cheap.
        if (!track || track->m_metaDataInteger12.isNull() || track->m_metaDataInteger12.value() != 2)
            continue;
        TrackMetaData tags;
        try {
            // If no tags can be read the verdict stays 2, and the next run tries the file again.
            if (getMetaDataForTrack(track->absolutePath(), m_librarian->fileFactory(), tags, -1)) {
                updateCx700Compatibility(*track, tags);
                // A failed save is only logged; the loop goes on, and the record in memory keeps
                // its new verdict.
                if (track->save() != 0)
                    qCWarning(lcDatabase) << "Failed to save track unavailable status";
            }
        } catch (const std::exception& failure) {
            qCWarning(lcDatabase) << failure.what();
            // An exception ends the whole run, not just this track, and the job reports itself as
            // aborted.
            aborted = true;
            break;
        }
        reportProgress(self, float(i) / float(n));
        reportProgressMessage(self, QStringLiteral("%1 remaining").arg(n - i));
    }
    reportProgress(self, 1.0f);
    // Asks once more, so a stop that arrives during the last track also counts as aborted.
    setStatus(aborted || isStopRequested() ? Status_Aborted : Status_Success);
}
