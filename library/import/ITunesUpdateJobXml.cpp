// The iTunes library file (an XML property list) mirrored into the library's iTunes database.
#include "library/import/ThirdPartyUpdateJob.h"

#include "Librarian/library/Database.h"
#include "Librarian/library/DatabaseInterruptor.h"
#include "Librarian/library/Librarian.h"
#include "Librarian/pool/UniqueDatabaseConnection.h"
#include "Librarian/tables/List.h"
#include "Librarian/tables/Track.h"
#include "core/util/LoggingCategories.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <QXmlStreamReader>

#include <algorithm>
#include <iterator>
#include <optional>

namespace {

constexpr unsigned kITunes = librarian::EDatabaseType::ITunes;
constexpr int kNoDatabase = 52;
// ";" separates the levels of a list path; a name keeps its look with the Greek question mark.
const QChar kSemicolonStandIn(0x037E);

template <class V, class T> void setIfDifferent(V& value, const T& wanted)
{
    // A null field is set even if the wanted value equals its default. A field that already holds
    // the value is not set again.
    if (value.isNull() || value.value() != wanted)
        value.setValue(wanted);
}

QString localPathOf(const QString& location)
{
    QString path = QUrl(location).toLocalFile().normalized(QString::NormalizationForm_C);
    path.remove(QStringLiteral("//localhost/"));
    return path;
}

// The value after a key: its text, with the element consumed (empty elements give "").
QString valueText(QXmlStreamReader& reader)
{
    // Child elements are skipped instead of raising a parse error, so a nested dict or array under
    // a key nobody asks for does not stop the import.
    return reader.readElementText(QXmlStreamReader::SkipChildElements);
}

} // namespace

ITunesUpdateJobXml::ITunesUpdateJobXml(std::weak_ptr<librarian::Librarian> librarian,
                                       vey::refptr<StateMap> stateMap, QString path)
    : ThirdPartyUpdateJob(std::move(librarian), std::move(stateMap), std::move(path))
{
    m_supportedFileTypes = supportedFileTypes();
}

ITunesUpdateJobXml::~ITunesUpdateJobXml() = default;

float ITunesUpdateJobXml::total() const
{
    // Each track counts twice, once when it is read and once for its metadata, and each playlist
    // once. 100 tracks and 20 playlists give 220. The floor of 1 keeps the divisions in the
    // progress reports valid when nothing was counted.
    return std::max(1.0f, float(m_playlistCount + 2 * m_trackCount));
}

// Loads the stored tracks by path, counts the file's entries in a first pass, imports tracks and
// playlists in a second, then runs the metadata jobs. The status steers it: a step that fails or
// sees an abort changes it from Running, and the loops stop on that. The members cleared here
// carry results from one step to the next, so nothing may remain from an earlier run.
void ITunesUpdateJobXml::run(ThreadWeaver::JobPointer self, ThreadWeaver::Thread*)
{
    const ImportFlag flag(m_librarian);
    m_selfJob = self;
    m_trackIds.clear();
    m_trackCount = m_playlistCount = 0;
    m_newTracks.clear();
    m_existingTracks.clear();
    m_keptIds.clear();
    m_oldIds.clear();
    m_foldersByPersistentId.clear();
    m_tracksByPath.clear();
    setStatus(Status_Running);

    const std::shared_ptr<librarian::Librarian> library = m_librarian.lock();
    if (library) {
        const std::shared_ptr<librarian::Database> database = library->fixedDatabase(kITunes);
        if (database && database->allTrackIds(m_oldIds)) {
            m_tracksByPath.max_load_factor(1.0f);
            m_tracksByPath.reserve(m_oldIds.size());
            m_keptIds.reserve(m_oldIds.size());
            // The import changes these copies, and importTracks saves them. If two stored tracks
            // share a path, the later one takes the map entry; the other id is then never kept and
            // is removed as stale.
            for (long long id : m_oldIds)
                if (const TrackPointer stored = database->track(id)) {
                    const TrackPointer copy = stored->boundCopy();
                    m_tracksByPath[copy->absolutePath()] = copy;
                }
        }
        QFile file(m_path);
        if (!file.open(QIODevice::ReadOnly)) {
            // An unreadable file imports nothing: that is no success.
            qCWarning(lcDatabase).noquote() << "Cannot open iTunes library file " + m_path;
            setStatus(Status_Failed);
        } else {
            // The counting pass gives total() its figures and meets XML errors before the database
            // is changed. It uses up the stream, hence the seek and a second reader.
            QXmlStreamReader counting(&file);
            if (countEntries(counting) && file.seek(0)) {
                QXmlStreamReader reader(&file);
                while (status() == Status_Running && !reader.atEnd()) {
                    if (isAborted()) {
                        setStatus(Status_Aborted);
                        break;
                    }
                    if (reader.readNext() != QXmlStreamReader::StartElement ||
                        reader.name() != QLatin1String("key"))
                        continue;
                    // Keys are handled in file order. Playlists refer to tracks through
                    // m_trackIds, which importTracks fills, so "Tracks" has to come before
                    // "Playlists" for the items to be found.
                    const QString key = valueText(reader);
                    if (key == QLatin1String("Tracks"))
                        importTracks(reader, library, database);
                    else if (key == QLatin1String("Playlists"))
                        importPlaylists(reader, library, database);
                }
                if (reader.hasError() && status() == Status_Running) {
                    qCWarning(lcDatabase).noquote()
                        << "Cannot parse iTunes library file " + m_path + ": " + reader.errorString();
                    setStatus(Status_Failed);
                }
            }
        }
    }
    runMetadataJob(m_newTracks, 12);
    runMetadataJob(m_existingTracks, 15);
    m_pendingAdditions.clear();
    m_pendingLinks.clear();
    m_pendingByPath.clear();
    // Only a run that nothing has stopped becomes a success; Failed and Aborted stay as they are.
    if (status() == Status_Running)
        setStatus(Status_Success);
    m_selfJob.clear();
}

// Returns false, with the status set, on an abort, an entity declaration or an XML error; run then
// imports nothing.
bool ITunesUpdateJobXml::countEntries(QXmlStreamReader& reader)
{
    while (!reader.atEnd()) {
        if (isAborted()) {
            setStatus(Status_Aborted);
            return false;
        }
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::DTD && !reader.entityDeclarations().isEmpty()) {
            // Entities are never expanded or fetched.
            qCWarning(lcDatabase).noquote()
                << "Cannot parse iTunes library file " + m_path + ": it declares entities";
            setStatus(Status_Failed);
            return false;
        }
        if (token != QXmlStreamReader::StartElement || reader.name() != QLatin1String("key"))
            continue;
        const QString key = valueText(reader);
        const bool tracks = key == QLatin1String("Tracks");
        if (!tracks && key != QLatin1String("Playlists"))
            continue;
        if (!reader.readNextStartElement())
            break;
        if (reader.name() != (tracks ? QLatin1String("dict") : QLatin1String("array")))
            continue;
        // A track is a key followed by a dict, so counting the keys alone counts it once.
        // Playlists are bare dicts in an array. Skipping each child whole keeps the keys inside it
        // away from the outer loop.
        while (reader.readNextStartElement()) {
            if (reader.name() == (tracks ? QLatin1String("key") : QLatin1String("dict")))
                ++(tracks ? m_trackCount : m_playlistCount);
            reader.skipCurrentElement();
        }
    }
    if (reader.hasError()) {
        qCWarning(lcDatabase).noquote()
            << "Cannot parse iTunes library file " + m_path + ": " + reader.errorString();
        setStatus(Status_Failed);
        return false;
    }
    return true;
}

void ITunesUpdateJobXml::importTracks(QXmlStreamReader& reader,
                                      const std::shared_ptr<librarian::Librarian>& library,
                                      const std::shared_ptr<librarian::Database>& database)
{
    if (!reader.readNextStartElement() || reader.name() != QLatin1String("dict")) {
        qCWarning(lcDatabase) << "Expected \"dict\" element";
        setStatus(Status_Failed);
        return;
    }
    for (int n = 1; readTrack(reader); ++n) {
        report(float(n) / total());
        // readTrack also returns true for an element it skips, so n can pass m_trackCount; the
        // remainder is held at 0.
        reportMessage(QStringLiteral("%1 tracks remaining").arg(std::max(0, m_trackCount - n)));
    }
    reportMessage(QStringLiteral("Importing Playlists"));
    if (!m_pendingAdditions.empty()) {
        // New tracks are added in one batch. They have no id before that, so the links from file
        // ids to tracks wait in m_pendingLinks and are resolved once the copy returns 0. After a
        // failure the ids stay unknown, and playlist items that name these tracks are dropped.
        if (const int code = library->copyTracksToDatabase(m_pendingAdditions, kITunes,
                                                           librarian::DatabaseInterruptor())) {
            qCWarning(lcDatabase) << "Failed to add track imported from iTunes. Error code: " << code;
        } else {
            for (const auto& [iTunesId, track] : m_pendingLinks)
                if (track && track->isBound())
                    m_trackIds[iTunesId] = track->id();
        }
        m_pendingAdditions.clear();
        m_pendingLinks.clear();
        m_pendingByPath.clear();
    }
    // After an abort m_keptIds holds only the tracks read so far, and the removal below would take
    // the unread ones for stale. The additions above are still made for what was read.
    if (status() != Status_Running)
        return;
    if (database) {
        if (const std::shared_ptr<librarian::UniqueDatabaseConnection> main = database->connection()) {
            try {
                // One transaction covers all the updates, and an exception leaves it before the
                // commit. That is logged but does not fail the import.
                librarian::Database::Transaction transaction(database);
                for (const TrackPointer& track : m_existingTracks)
                    track->saveChangedValues(true, *main);
                transaction.commit();
            } catch (const std::exception&) {
                qCWarning(lcDatabase) << "Failed to update tracks imported from iTunes";
            }
        }
    }
    // A file listed twice puts its id here twice, so duplicates go before the sizes are compared.
    // set_difference needs both ranges sorted. With old ids 3, 1, 2 and kept ids 2, 1, 2, the kept
    // ones become 1, 2 and track 3 is removed.
    std::sort(m_keptIds.begin(), m_keptIds.end());
    m_keptIds.erase(std::unique(m_keptIds.begin(), m_keptIds.end()), m_keptIds.end());
    if (m_keptIds.size() != m_oldIds.size()) {
        std::sort(m_oldIds.begin(), m_oldIds.end());
        std::vector<long long> stale;
        std::set_difference(m_oldIds.begin(), m_oldIds.end(), m_keptIds.begin(), m_keptIds.end(),
                            std::back_inserter(stale));
        if (!stale.empty())
            library->removeTracks(stale);
    }
}

// Reads one key and dict pair. True means carry on, even if the entry was skipped; false means the
// dict has ended or reading cannot continue.
bool ITunesUpdateJobXml::readTrack(QXmlStreamReader& reader)
{
    if (!reader.readNextStartElement())
        return false;
    if (reader.name() != QLatin1String("key")) {
        reader.skipCurrentElement();
        return true;
    }
    valueText(reader);
    if (!reader.readNextStartElement() || reader.name() != QLatin1String("dict")) {
        qCDebug(lcDatabase) << "Expected \"dict\" element";
        return false;
    }
    auto record = std::make_shared<librarian::Track>();
    quint32 iTunesId = 0;
    QString location, title, artist, album, genre;
    int lengthMs = -1, trackNumber = 0, year = 0, rating = -1;
    bool ratingComputed = false;
    std::optional<long long> added;
    while (reader.readNextStartElement()) {
        if (isAborted()) {
            setStatus(Status_Aborted);
            return false;
        }
        if (reader.name() != QLatin1String("key")) {
            reader.skipCurrentElement();
            continue;
        }
        const QString key = valueText(reader);
        // The dict closed right after a key. Its end has been consumed, so the values gathered so
        // far can still be used.
        if (!reader.readNextStartElement())
            break;
        // A boolean in a property list is an empty element called true or false, so its value is
        // the element's name and the text is empty.
        const QString element = reader.name().toString();
        const QString value = valueText(reader);
        bool ok = false;
        if (key == QLatin1String("Track ID")) {
            iTunesId = value.toUInt(&ok);
        } else if (key == QLatin1String("Name")) {
            title = value;
        } else if (key == QLatin1String("Artist")) {
            artist = value;
        } else if (key == QLatin1String("Album")) {
            album = value;
        } else if (key == QLatin1String("Genre")) {
            genre = value;
        } else if (key == QLatin1String("Total Time")) {
            if (const int ms = value.toInt(&ok); ok && lengthMs < 0)
                lengthMs = ms;
        } else if (key == QLatin1String("Track Number")) {
            if (const int number = value.toInt(&ok); ok)
                trackNumber = number;
        } else if (key == QLatin1String("Year")) {
            if (const int y = value.toInt(&ok); ok)
                year = y;
        } else if (key == QLatin1String("Location")) {
            location = value;
        } else if (key == QLatin1String("Rating")) {
            // toInt gives 0 for text that is not a number, so ok is tested as well as the range. A
            // rejected rating leaves -1, and fill then keeps the stored one.
            const int r = value.toInt(&ok);
            if (!ok || r < 0 || r > 100)
                qCWarning(lcDatabase) << "Rating provided by iTunes Library is unexpected";
            else if (!ratingComputed)
                rating = r;
        } else if (key == QLatin1String("Rating Computed")) {
            if (element == QLatin1String("true")) {
                ratingComputed = true;
                if (rating >= 0)
                    rating = 0;
            }
        } else if (key == QLatin1String("Date Added")) {
            QDateTime date = QDateTime::fromString(value, QStringLiteral("yyyy-MM-dd'T'hh:mm:ss'Z'"));
            // fromString treats the trailing Z as a plain letter and yields local time.
            // setTimeSpec keeps the clock reading and declares it UTC, so 1970-01-01T00:01:00Z
            // becomes 60 in any time zone.
            date.setTimeSpec(Qt::UTC);
            if (date.isValid())
                added = date.toSecsSinceEpoch();
        }
    }
    if (location.isEmpty())
        return true;
    const QString path = localPathOf(location);
    const QFileInfo file(path);
    // The supported types are matched with a leading dot and in lower case. A stored track whose
    // file is gone also leaves here, before its id is kept, so importTracks removes it from the
    // database.
    if (!file.exists() || !m_supportedFileTypes.contains(QLatin1Char('.') + file.suffix().toLower()))
        return true;
    const std::string absolute = file.absoluteFilePath().toStdString();

    auto fill = [&](librarian::Track& track) {
        setIfDifferent(track.m_title, title.toStdString());
        setIfDifferent(track.m_artist, artist.toStdString());
        setIfDifferent(track.m_album, album.toStdString());
        setIfDifferent(track.m_genre, genre.toStdString());
        // Whole seconds, rounded down: 245500 ms gives 245. A missing or negative time gives 0.
        const int seconds = lengthMs > 0 ? lengthMs / 1000 : 0;
        if (track.m_length.isNull() || track.m_length.value() != seconds)
            track.setLength(seconds);
        setIfDifferent(track.m_playOrder, trackNumber);
        setIfDifferent(track.m_year, year);
        if (rating >= 0)
            setIfDifferent(track.m_rating, rating);
        if (added)
            setIfDifferent(track.m_dateImported, *added);
    };
    if (const auto stored = m_tracksByPath.find(absolute); stored != m_tracksByPath.end() && stored->second) {
        const TrackPointer& track = stored->second;
        m_keptIds.push_back(track->id());
        // Two entries can name the same file. The track is listed once, so it is saved and its
        // metadata read once, while both file ids lead to it and the later entry's values win.
        if (std::find(m_existingTracks.begin(), m_existingTracks.end(), track) == m_existingTracks.end())
            m_existingTracks.push_back(track);
        m_trackIds[iTunesId] = track->id();
        fill(*track);
        return true;
    }
    // The file is already waiting to be added because of an earlier entry. Only the link is
    // recorded, so no second track is made and the first entry's values stay.
    if (const auto pending = m_pendingByPath.find(absolute); pending != m_pendingByPath.end()) {
        m_pendingLinks.emplace_back(iTunesId, pending->second);
        return true;
    }
    fill(*record);
    record->m_path.setValue(absolute);
    record->m_filename.setValue(file.fileName().toStdString());
    record->m_metaDataText13.setValue(file.suffix().toStdString());
    // Some file systems report no birth time; the time of the last metadata change is used then,
    // and the current time if that is missing too.
    QDateTime born = file.birthTime();
    if (!born.isValid())
        born = file.metadataChangeTime();
    record->m_dateCreated.setValue((born.isValid() ? born : QDateTime::currentDateTime()).toSecsSinceEpoch());
    m_pendingAdditions.emplace_back(record, nullptr);
    m_pendingByPath[absolute] = record;
    m_pendingLinks.emplace_back(iTunesId, record);
    m_newTracks.push_back(record);
    return true;
}

void ITunesUpdateJobXml::importPlaylists(QXmlStreamReader& reader,
                                         const std::shared_ptr<librarian::Librarian>& library,
                                         const std::shared_ptr<librarian::Database>& database)
{
    indexRunTracks();
    // The old playlists go before any new one is made, because the list tree is built again from
    // the file. If they cannot all be removed the import fails here, before adding to what is
    // left.
    if (const int removed = removePlaylists(database, kNoDatabase)) {
        qCWarning(lcDatabase) << "Failed to remove all old playlists from iTunes database:" << removed;
        setStatus(Status_Failed);
        return;
    }
    if (!reader.readNextStartElement() || reader.name() != QLatin1String("array")) {
        qCWarning(lcDatabase) << "Expected \"array\" element";
        setStatus(Status_Failed);
        return;
    }
    // Cleared when a playlist's items are malformed. The rest of that playlist is still read and
    // saved with the items found, but no further one is started.
    bool more = true;
    for (int i = 1; more && reader.readNextStartElement(); ++i) {
        if (reader.name() != QLatin1String("dict")) {
            reader.skipCurrentElement();
            continue;
        }
        bool folder = false, visible = true, allowed = true;
        QString name;
        std::string persistentId, parentId;
        std::vector<long long> items;
        while (reader.readNextStartElement()) {
            if (reader.name() != QLatin1String("key")) {
                reader.skipCurrentElement();
                continue;
            }
            const QString key = valueText(reader);
            if (!reader.readNextStartElement())
                break;
            if (key == QLatin1String("Playlist Items")) {
                if (reader.name() != QLatin1String("array")) {
                    qCDebug(lcDatabase) << "Expected \"array\" element";
                    reader.skipCurrentElement();
                    more = false;
                    continue;
                }
                while (reader.readNextStartElement()) {
                    if (reader.name() != QLatin1String("dict")) {
                        qCDebug(lcDatabase) << "Expected \"dict\" element";
                        reader.skipCurrentElement();
                        more = false;
                        continue;
                    }
                    while (reader.readNextStartElement()) {
                        if (reader.name() != QLatin1String("key")) {
                            reader.skipCurrentElement();
                            continue;
                        }
                        const bool trackKey = valueText(reader) == QLatin1String("Track ID");
                        if (!reader.readNextStartElement())
                            break;
                        const QString value = valueText(reader);
                        if (!trackKey)
                            continue;
                        bool ok = false;
                        const auto found = m_trackIds.constFind(value.toUInt(&ok));
                        // Text that is not a number converts to 0, which is also the id readTrack
                        // gives an entry that has none, so ok must hold as well. Ids of skipped
                        // tracks are not in the map and drop out silently.
                        if (ok && found != m_trackIds.constEnd())
                            items.push_back(found.value());
                    }
                }
                continue;
            }
            const QString element = reader.name().toString();
            const QString value = valueText(reader);
            bool ok = false;
            if (key == QLatin1String("Name")) {
                if (visible)
                    name = value;
            } else if (key == QLatin1String("Playlist Persistent ID")) {
                persistentId = value.toStdString();
            } else if (key == QLatin1String("Parent Persistent ID")) {
                parentId = value.toStdString();
            } else if (key == QLatin1String("Distinguished Kind")) {
                // Any number except 4 keeps the playlist out; a value that is not a number has no
                // effect.
                if (const int kind = value.toInt(&ok); ok && kind != 4)
                    allowed = false;
            } else if (key == QLatin1String("Folder")) {
                folder = element == QLatin1String("true");
            } else if (key == QLatin1String("Visible")) {
                if (element == QLatin1String("false"))
                    visible = false;
            }
        }
        // Folders list their playlists' tracks as items: an empty one is not made either.
        if (allowed && visible && !items.empty()) {
            // A child takes its folder's path and adds its own name: in the folder "Sets", a
            // playlist "A;B" gets the levels "Sets" and "A;B", with the semicolon replaced so that
            // it does not split. The folder must have been made earlier in the file, otherwise the
            // child lands at the top level. The test for an empty parent id keeps top-level
            // playlists from matching a folder stored without an id.
            std::vector<std::string> path;
            if (const auto parent = m_foldersByPersistentId.find(parentId);
                !parentId.empty() && parent != m_foldersByPersistentId.end())
                path = parent->second;
            path.push_back(QString(name).replace(QLatin1Char(';'), kSemicolonStandIn).toStdString());
            int code = 0;
            const std::shared_ptr<librarian::List> list = playlistAt(library, database, path, folder, code);
            if (!list) {
                qCWarning(lcDatabase) << "Failed to save playlist - playlist was null";
            } else if (folder) {
                m_foldersByPersistentId[persistentId] = path;
                qCInfo(lcDatabase) << "New iTunes folder:" << name;
            } else if (addToList(*list, items)) {
                qCWarning(lcDatabase) << "Failed to save tracks to playlist";
            }
        }
        if (isAborted()) {
            setStatus(Status_Aborted);
            return;
        }
        report(float(m_trackCount + i) / total());
        reportMessage(QStringLiteral("%1 playlists remaining").arg(std::max(0, m_playlistCount - i)));
    }
}

void ITunesUpdateJobXml::metadataProgress(float fraction)
{
    // Continues where the playlists ended. With 100 tracks and 20 playlists the bar starts at
    // 120/220; an entry adds at most one track to the two lists, so m stays within the 100 left
    // and the bar does not pass 1.
    const int m = int(m_existingTracks.size() + m_newTracks.size());
    const int done = int(float(m) * fraction);
    report(float(m_trackCount + m_playlistCount) / total() + float(done) / total());
    reportMessage(QStringLiteral("%1 album artworks remaining").arg(m - done));
}
