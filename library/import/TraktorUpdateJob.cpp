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
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>
#include <optional>

namespace {

constexpr unsigned kTraktor = librarian::EDatabaseType::Traktor;
constexpr int kNoDatabase = 120;
constexpr int kMaxNodeDepth = 64;

// Position i: the collection's key number of key index i.
constexpr std::array<int, 24> kKeyNumbers{0, 21, 7, 16, 2, 23, 9, 18, 4,  13, 11, 20,
                                          6, 15, 1, 22, 8, 17, 3, 12, 10, 19, 5,  14};

template <class V, class T> void setIfDifferent(V& value, const T& wanted)
{
    if (value.isNull() || value.value() != wanted)
        value.setValue(wanted);
}

// "yyyy/m/d" at local midnight; none with fewer than three parts or no such day.
std::optional<long long> dateOf(const QString& text)
{
    const QStringList parts = text.split(QLatin1Char('/'), Qt::KeepEmptyParts);
    if (parts.size() < 3)
        return std::nullopt;
    const QDate date(parts[0].toInt(), parts[1].toInt(), parts[2].toInt());
    if (!date.isValid())
        return std::nullopt;
    return QDateTime(date, QTime(0, 0), Qt::LocalTime).toSecsSinceEpoch();
}

QString locationPath(const QDomElement& location)
{
    QString dir = location.attribute(QStringLiteral("DIR"));
    dir.remove(QLatin1Char(':'));
    return (location.attribute(QStringLiteral("VOLUME")) + dir + location.attribute(QStringLiteral("FILE")))
        .normalized(QString::NormalizationForm_C);
}

} // namespace

const char TraktorUpdateJob::kCompany[] = "www.native-instruments.com";

TraktorUpdateJob::TraktorUpdateJob(std::weak_ptr<librarian::Librarian> librarian,
                                   vey::refptr<StateMap> stateMap, QString path)
    : ThirdPartyUpdateJob(std::move(librarian), std::move(stateMap), std::move(path))
{
}

TraktorUpdateJob::~TraktorUpdateJob() = default;

bool TraktorUpdateJob::checkFile(QDomDocument& document)
{
    QFile file(m_path);
    if (!file.exists()) {
        qCWarning(lcTraktor) << "File does not exist. Exiting.";
        return false;
    }
    if (!file.open(QIODevice::ReadOnly) || file.size() > RekordBoxUpdateJob::kMaxFileBytes) {
        qCWarning(lcTraktor) << "Cannot open file. Exiting.";
        return false;
    }
    const QByteArray bytes = file.readAll();
    if (const QString problem = xmlProblem(bytes); !problem.isEmpty()) {
        qCWarning(lcTraktor).noquote() << "Error reading file contents : " + problem;
        return false;
    }
    if (!document.setContent(bytes))
        qCWarning(lcTraktor) << "Error passing file to QDomDocument";
    const QDomNodeList nml = document.elementsByTagName(QStringLiteral("NML"));
    if (nml.isEmpty() || nml.at(0).toElement().attribute(QStringLiteral("VERSION")).toInt() <= 18) {
        m_versionUnsupported = true;
        return false;
    }
    const QDomElement head = document.elementsByTagName(QStringLiteral("HEAD")).at(0).toElement();
    const QString company = head.attribute(QStringLiteral("COMPANY"));
    const QString program = head.attribute(QStringLiteral("PROGRAM"));
    if (company != QLatin1String(kCompany) || program != QLatin1String("Traktor")) {
        qCWarning(lcTraktor).noquote()
            << "Not an official Native Instruments Traktor NML file. Provided details, Company : " + company +
                   " Program : " + program;
        return false;
    }
    return true;
}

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
    QDomDocument document;
    if (!database) {
        // Nothing can be mirrored: saying so is better than a success that stored nothing.
        qCWarning(lcTraktor).noquote() << "No Traktor database to import " + m_path + " into";
        setStatus(Status_Failed);
    } else if (!checkFile(document)) {
        setStatus(Status_Failed);
    } else {
        m_existingIds.clear();
        database->allTrackIds(m_existingIds);
        const QDomElement collection =
            document.elementsByTagName(QStringLiteral("COLLECTION")).at(0).toElement();
        const QDomNamedNodeMap attributes = collection.attributes();
        if (attributes.size() > 0 && attributes.item(0).nodeName() == QLatin1String("ENTRIES"))
            m_entryCount = std::max(0, attributes.item(0).nodeValue().toInt());
        const QDomElement playlists =
            document.elementsByTagName(QStringLiteral("PLAYLISTS")).at(0).toElement();
        const QDomElement rootNodes =
            playlists.firstChildElement(QStringLiteral("NODE")).firstChildElement(QStringLiteral("SUBNODES"));
        bool counted = false;
        const int count = rootNodes.attribute(QStringLiteral("COUNT")).toInt(&counted);
        m_nodeCount = counted ? std::max(0, count) + 1 : 0;
        readEntries(document);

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
            for (QDomElement node = playlists.firstChildElement(QStringLiteral("NODE")); !node.isNull();
                 node = node.nextSiblingElement())
                importNodes(node.firstChildElement(QStringLiteral("SUBNODES")), 0);
            library->notifyCollectionChanged();
        }
        runMetadataJob(m_newTracks, 12);
        runMetadataJob(m_existingTracks, 15);
    }
    m_addedTracks.clear();
    m_updatedTracks.clear();
    if (status() == Status_Running)
        setStatus(Status_Success);
    m_selfJob.clear();
}

void TraktorUpdateJob::readEntries(const QDomDocument& document)
{
    const std::shared_ptr<librarian::Librarian> library = m_librarian.lock();
    const std::shared_ptr<librarian::Database> database =
        library ? library->fixedDatabase(kTraktor) : nullptr;
    if (!database)
        return;
    std::unordered_map<std::string, TrackPointer> stored;
    stored.max_load_factor(1.0f);
    stored.reserve(m_existingIds.size());
    for (long long id : m_existingIds)
        if (const TrackPointer track = database->track(id))
            stored[track->m_path.value()] = track->boundCopy();

    const QDomElement collection = document.elementsByTagName(QStringLiteral("COLLECTION")).at(0).toElement();
    const float total = std::max(1.0f, float(m_nodeCount + 2 * m_entryCount));
    QSet<QString> seen;
    std::vector<long long> storedSeen;
    int n = 0;
    for (QDomElement entry = collection.firstChildElement(QStringLiteral("ENTRY")); !entry.isNull();
         entry = entry.nextSiblingElement(), ++n) {
        if (isAborted()) {
            setStatus(Status_Aborted);
            return;
        }
        const QString path = locationPath(entry.firstChildElement(QStringLiteral("LOCATION")));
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
            const TrackPointer track = origin  ? origin
                                       : known ? found->second
                                               : std::make_shared<librarian::Track>();
            std::shared_ptr<librarian::PerformanceData> data = readEntry(entry, *track, library);
            if (isAborted()) {
                setStatus(Status_Aborted);
                return;
            }
            if (known) {
                storedSeen.push_back(found->second->id());
                if (data) {
                    // Only what the file knows replaces the stored record's values.
                    std::shared_ptr<librarian::PerformanceData> record =
                        library->performanceData(track->id());
                    if (record) {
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
        if (n % 2 == 1) {
            report(float(n + 1) / total);
            reportMessage(QStringLiteral("%1 tracks remaining").arg(std::max(0, m_entryCount - (n + 1) / 2)));
        }
    }
    if (isAborted()) {
        setStatus(Status_Aborted);
        return;
    }

    // Stale tracks: stored, and not met in the file.
    std::sort(m_existingIds.begin(), m_existingIds.end());
    std::sort(storedSeen.begin(), storedSeen.end());
    std::vector<long long> stale;
    std::set_difference(m_existingIds.begin(), m_existingIds.end(), storedSeen.begin(), storedSeen.end(),
                        std::back_inserter(stale));
    if (!stale.empty())
        library->removeTracks(stale);

    if (!m_addedTracks.empty()) {
        if (library->copyTracksToDatabase(m_addedTracks, kTraktor, librarian::DatabaseInterruptor())) {
            qCWarning(lcTraktor) << "Unable to add tracks to Traktor database";
        } else {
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
        m_existingTracks.push_back(updated.first);
        if (updated.first->save(true))
            qCWarning(lcTraktor).noquote() << "Failed to save meta data for file:" +
                                                  QString::fromStdString(updated.first->m_path.value());
        // A track that a reference names keeps its record in its own database.
        const std::shared_ptr<librarian::Database> holder = updated.first->database();
        const std::shared_ptr<librarian::UniqueDatabaseConnection> performance =
            !holder || holder == database ? own : holder->performanceDataConnection();
        if (updated.second && performance && updated.second->update(*performance))
            qCWarning(lcTraktor).noquote() << "Failed to save performance data of a track:" +
                                                  QString::fromStdString(updated.first->m_path.value());
    }
    m_updatedTracks.clear();
    m_addedTracks.clear();
}

std::shared_ptr<librarian::PerformanceData>
TraktorUpdateJob::readEntry(const QDomElement& entry, librarian::Track& track,
                            const std::shared_ptr<librarian::Librarian>& library)
{
    const QDomElement location = entry.firstChildElement(QStringLiteral("LOCATION"));
    const QString path = locationPath(location);
    const QFileInfo file(path);
    setIfDifferent(track.m_path, path.toStdString());
    setIfDifferent(
        track.m_filename,
        location.attribute(QStringLiteral("FILE")).normalized(QString::NormalizationForm_C).toStdString());
    setIfDifferent(track.m_drive, location.attribute(QStringLiteral("VOLUME")).toStdString());
    setIfDifferent(track.m_metaDataText13, file.suffix().toStdString());
    setIfDifferent(track.m_title, entry.attribute(QStringLiteral("TITLE")).toStdString());
    setIfDifferent(track.m_artist, entry.attribute(QStringLiteral("ARTIST")).toStdString());
    if (const auto date = dateOf(entry.attribute(QStringLiteral("MODIFIED_DATE"))))
        setIfDifferent(track.m_dateCreated, *date);
    bool ok = false;
    const QDomElement album = entry.firstChildElement(QStringLiteral("ALBUM"));
    if (const int number = album.attribute(QStringLiteral("TRACK")).toInt(&ok); ok)
        setIfDifferent(track.m_playOrder, number);
    if (album.hasAttribute(QStringLiteral("TITLE")))
        setIfDifferent(track.m_album, album.attribute(QStringLiteral("TITLE")).toStdString());

    const QDomElement info = entry.firstChildElement(QStringLiteral("INFO"));
    if (const int bitrate = info.attribute(QStringLiteral("BITRATE")).toInt(&ok); ok)
        setIfDifferent(track.m_bitrate, bitrate / 1000);
    auto text = [&info](const char* name, auto& value) {
        if (info.hasAttribute(QString::fromLatin1(name)))
            setIfDifferent(value, info.attribute(QString::fromLatin1(name)).toStdString());
    };
    text("GENRE", track.m_genre);
    text("LABEL", track.m_label);
    text("COMMENT", track.m_comment);
    text("REMIXER", track.m_remixer);
    if (const int seconds = info.attribute(QStringLiteral("PLAYTIME")).toInt(&ok);
        ok && (track.m_length.isNull() || track.m_length.value() != seconds))
        track.setLength(seconds);
    if (const int ranking = info.attribute(QStringLiteral("RANKING")).toInt(&ok); ok)
        setIfDifferent(track.m_rating, qBound(0, ranking, 255) / 51 * 20);
    if (const auto date = dateOf(info.attribute(QStringLiteral("IMPORT_DATE"))))
        setIfDifferent(track.m_dateImported, *date);
    if (const auto date = dateOf(info.attribute(QStringLiteral("LAST_PLAYED"))))
        setIfDifferent(track.m_timeLastPlayed, *date);
    if (const double bpm =
            entry.firstChildElement(QStringLiteral("TEMPO")).attribute(QStringLiteral("BPM")).toDouble(&ok);
        ok && std::isfinite(bpm) && std::abs(bpm) < 1e6) {
        setIfDifferent(track.m_bpmAnalyzed, bpm);
        setIfDifferent(track.m_bpm, int(bpm));
    }
    const int keyNumber =
        entry.firstChildElement(QStringLiteral("MUSICAL_KEY")).attribute(QStringLiteral("VALUE")).toInt(&ok);
    if (ok)
        if (const auto index = std::find(kKeyNumbers.begin(), kKeyNumbers.end(), keyNumber);
            index != kKeyNumbers.end())
            setIfDifferent(track.m_key, int(index - kKeyNumbers.begin()));
    if (file.exists())
        setIfDifferent(track.m_fileBytes, (long long)file.size());

    // Cues are kept in samples: without the file's own rate there are none to keep.
    TrackMetaData tags;
    double sampleRate = 0;
    if (library && library->fileFactory() &&
        getMetaDataForTrack(path.toStdString(), library->fileFactory(), tags, -1))
        sampleRate = tags.sampleRate.toDouble();
    if (!(sampleRate > 0))
        return nullptr;
    CueData cues;
    LoopData loops;
    bool anyCue = false, anyLoop = false;
    for (QDomElement cue = entry.firstChildElement(QStringLiteral("CUE_V2")); !cue.isNull();
         cue = cue.nextSiblingElement(QStringLiteral("CUE_V2"))) {
        bool hotOk = false, typeOk = false;
        int hotcue = cue.attribute(QStringLiteral("HOTCUE")).toInt(&hotOk);
        int type = cue.attribute(QStringLiteral("TYPE")).toInt(&typeOk);
        hotcue = hotOk ? hotcue : -1;
        type = typeOk ? type : -1;
        if (hotcue < 0 || hotcue > 7 || type > 5)
            continue;
        const double start = cue.attribute(QStringLiteral("START")).toDouble() / 1000.0;
        const double length = cue.attribute(QStringLiteral("LEN")).toDouble() / 1000.0;
        if (!std::isfinite(start) || !std::isfinite(length))
            continue;
        const QString name = cue.attribute(QStringLiteral("NAME"));
        const QColor colour = padPaletteColor(hotcue);
        if (type == 5) {
            loops.setLoopRegion(uint32_t(hotcue), start * sampleRate, (start + length) * sampleRate, true);
            loops.setName(uint32_t(hotcue),
                          (name == QLatin1String("n.n.") ? QStringLiteral("Loop %1").arg(hotcue + 1) : name)
                              .toStdString());
            loops.setColor(uint32_t(hotcue), colour);
            anyLoop = true;
        } else {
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
    if (anyCue) {
        const QByteArray compressed = qCompress(cues.serialize());
        data->m_quickCues.setValue(librarian::Blob(compressed.begin(), compressed.end()));
    }
    if (anyLoop)
        data->m_loops.setValue(loopDataToRecords(loops));
    return data;
}

void TraktorUpdateJob::importNodes(const QDomElement& subnodes, int depth)
{
    const std::shared_ptr<librarian::Librarian> library = m_librarian.lock();
    const std::shared_ptr<librarian::Database> database =
        library ? library->fixedDatabase(kTraktor) : nullptr;
    if (!database || subnodes.isNull())
        return;
    for (QDomElement node = subnodes.firstChildElement(QStringLiteral("NODE")); !node.isNull();
         node = node.nextSiblingElement()) {
        if (isAborted())
            return;
        const QString name = node.attribute(QStringLiteral("NAME")).remove(QLatin1Char(';'));
        std::vector<std::string> path = m_pathStack;
        path.push_back(name.toStdString());
        if (node.attribute(QStringLiteral("TYPE")) == QLatin1String("FOLDER")) {
            if (depth >= kMaxNodeDepth) {
                qCWarning(lcTraktor) << "Folder nested too deep, not imported:" << name;
                continue;
            }
            int code = 0;
            if (!playlistAt(library, database, path, true, code))
                qCWarning(lcTraktor) << "Failed to add playlist folder";
            m_pathStack.push_back(name.toStdString());
            importNodes(node.firstChildElement(QStringLiteral("SUBNODES")), depth + 1);
            m_pathStack.pop_back();
            continue;
        }
        std::vector<long long> ids;
        const QDomElement playlist = node.firstChildElement(QStringLiteral("PLAYLIST"));
        for (QDomElement member = playlist.firstChildElement(QStringLiteral("ENTRY")); !member.isNull();
             member = member.nextSiblingElement()) {
            QString key =
                member.firstChildElement(QStringLiteral("PRIMARYKEY")).attribute(QStringLiteral("KEY"));
            key.replace(QLatin1String("/:"), QLatin1String("/"));
            const auto found =
                m_pathIds.constFind(key.normalized(QString::NormalizationForm_C).toStdString());
            if (found != m_pathIds.constEnd() && found.value() > 0)
                ids.push_back(found.value());
        }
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

void TraktorUpdateJob::reportPlaylistDone()
{
    ++m_playlistsDone;
    const float total = std::max(1.0f, float(m_nodeCount + 3 * m_entryCount));
    report(float(m_playlistsDone + m_entryCount) / total);
    reportMessage(QStringLiteral("%1 playlists remaining").arg(std::max(0, m_nodeCount - m_playlistsDone)));
}

void TraktorUpdateJob::metadataProgress(float fraction)
{
    const int m = int(m_existingTracks.size() + m_newTracks.size());
    const int done = int(std::floor(float(m) * fraction));
    report(float(2 * m_entryCount + m_nodeCount + done) /
           std::max(1.0f, float(3 * m_entryCount + m_nodeCount)));
    reportMessage(QStringLiteral("%1 album artworks remaining").arg(m - done));
}
