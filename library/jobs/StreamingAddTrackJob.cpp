#include "library/jobs/StreamingAddTrackJob.h"

#include "Librarian/base/Errors.h"
#include "Librarian/library/Database.h"
#include "Librarian/library/DatabaseInterruptor.h"
#include "Librarian/library/Librarian.h"
#include "Librarian/tables/PerformanceData.h"
#include "Librarian/tables/Track.h"
#include "core/util/LoggingCategories.h"

#include <QDateTime>
#include <QDebug>
#include <QFileInfo>

#include <cctype>

StreamingAddTrackJob::StreamingAddTrackJob(const std::shared_ptr<librarian::Librarian>& librarian,
                                           Streaming::Track track, QString path, QString uri, int deck,
                                           bool play, bool player, QString accountLabel, QString providerName,
                                           QObject* parent)
    : QObject(parent), m_librarian(librarian), m_track(std::move(track)), m_path(std::move(path)),
      m_uri(std::move(uri)), m_deck(deck), m_play(play), m_player(player),
      m_accountLabel(std::move(accountLabel)), m_providerName(std::move(providerName))
{
    setStatus(Status_New);
}

std::string StreamingAddTrackJob::joinStrings(const std::vector<std::string>& texts)
{
    std::string joined;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (i > 0)
            joined += i + 1 == texts.size() ? " & " : ", ";
        joined += texts[i];
    }
    return joined;
}

void StreamingAddTrackJob::run(ThreadWeaver::JobPointer self, ThreadWeaver::Thread*)
{
    reportProgress(self, 0.0f);
    const std::shared_ptr<librarian::Librarian> library = m_librarian.lock();
    if (!library)
        return;
    const QFileInfo file(m_path);
    const std::string path = m_path.toStdString();
    const std::string filename = m_track.title + "." + m_track.fileType;

    if (const std::shared_ptr<librarian::Track> known =
            library->trackByUriInStreamingDatabase(m_uri.toStdString())) {
        if (!known->m_metaDataFlag16.isNull() && known->m_metaDataFlag16.value()) {
            emit trackAddedLoadToDeck(m_path, m_deck, m_play);
            return;
        }
        // A row of an earlier download: it takes the new file and keeps its analysis.
        known->m_metaDataFlag16.setValue(true);
        known->m_path.setValue(path);
        known->m_filename.setValue(filename);
        known->m_metaDataText13.setValue(m_track.fileType);
        known->m_fileBytes.setValue(file.size());
        if (known->m_metaDataIntegerFlag11.isNull() || !known->m_metaDataIntegerFlag11.value())
            known->m_metaDataIntegerFlag11.setValue(true);
        if (known->save() == 0) {
            emit trackAddedLoadToDeck(m_path, m_deck, m_play);
            return;
        }
        qCDebug(lcDatabase)
            << "Failed to update performance data for streaming track that sample rate changed, "
               "removing track and re-adding";
        if (const std::shared_ptr<librarian::Database> database = known->database())
            database->deleteTracks({known->id()});
    }

    auto track = std::make_shared<librarian::Track>();
    std::vector<std::string> artists;
    for (const Streaming::Artist& artist : m_track.artists)
        artists.push_back(artist.name);
    track->m_title.setValue(m_track.title);
    track->m_album.setValue(m_track.album.title);
    track->m_artist.setValue(joinStrings(artists));
    track->m_filename.setValue(filename);
    track->m_fileBytes.setValue(file.size());
    track->m_path.setValue(path);
    track->m_length.setValue(m_track.duration / 1000);
    track->m_metaDataText13.setValue(m_track.fileType);
    // The account the file came with; a service signed in under no label is its own.
    track->m_metaDataText17.setValue(
        (m_accountLabel.isEmpty() ? m_providerName : m_accountLabel).toStdString());
    track->m_uri.setValue(m_uri.toStdString());
    track->m_metaDataFlag16.setValue(m_track.streamable);
    const long long created = file.birthTime().isValid() ? file.birthTime().toSecsSinceEpoch()
                                                         : file.lastModified().toSecsSinceEpoch();
    track->m_dateCreated.setValue(created);
    track->m_dateImported.setValue(created);
    track->m_playOrder.setValue(m_track.trackNumber);
    track->m_label.setValue(m_track.label);
    track->m_year.setValue(m_track.releaseYear);
    const std::string& released = m_track.album.releaseDate;
    if (released.size() > 3 && std::isdigit(static_cast<unsigned char>(released[0])))
        track->m_year.setValue(std::stoi(released.substr(0, 4)));
    track->m_genre.setValue(joinStrings(m_track.genres));
    if (m_track.bpm != -1) {
        track->m_bpm.setValue(m_track.bpm);
        track->m_bpmAnalyzed.setValue(double(m_track.bpm));
    }
    track->m_metaDataIntegerFlag11.setValue(true);

    const std::shared_ptr<librarian::Database> streaming =
        library->fixedDatabase(librarian::EDatabaseType::Streaming);
    const int result =
        streaming ? library->copyTracksToDatabase({{track, std::make_shared<librarian::PerformanceData>()}},
                                                  streaming, librarian::DatabaseInterruptor())
                  : int(librarian::error::NoDatabase);
    if (result == 0) {
        emit trackAddedLoadToDeck(QString::fromStdString(track->absolutePath()), m_deck, m_play);
        return;
    }
    qCWarning(lcDatabase) << "Failed to add track downloaded. Error code: " << result;
    emit trackAddedFailed(m_track.title, result == 14 ? "The database is corrupt" : "Failed to add track");
}
