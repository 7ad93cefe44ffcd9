#pragma once

#include "library/jobs/Job.h"
#include "streaming/api/CatalogueRecords.h"

#include <QObject>
#include <QString>

#include <memory>
#include <string>

namespace librarian {
class Librarian;
class PerformanceData;
class Track;
} // namespace librarian

// Gives a downloaded streaming track its row in the streaming database (a new one, or the
// row of an earlier download brought back), then names the file to load on the deck.
class StreamingAddTrackJob : public QObject, public Job
{
    Q_OBJECT
public:
    StreamingAddTrackJob(const std::shared_ptr<librarian::Librarian>& librarian, Streaming::Track track,
                         QString path, QString uri, int deck, bool play, bool player, QString accountLabel,
                         QString providerName, QObject* parent = nullptr);

    // ", " between names, " & " before the last.
    static std::string joinStrings(const std::vector<std::string>& texts);

    // Keeps an analysis valid for a file decoded at another rate: positions scale by the rate
    // ratio and move by shift samples (the decoders' different lead-in), the beat grid is laid
    // anew at its tempo. Blobs whose bytes come out the same stay untouched.
    static void adaptPerformanceDataToSampleRate(librarian::PerformanceData& record, double newRate,
                                                 double shift);

signals:
    void trackAddedLoadToDeck(QString path, int deck, bool play);
    void trackAddedFailed(std::string trackname, std::string reason);

protected:
    void run(ThreadWeaver::JobPointer self, ThreadWeaver::Thread* thread) override;

private:
    void storeArtwork(librarian::Track& track) const;
    // 0, or the error of writing the adapted analysis of a track downloaded before.
    int adaptToDownloadedSampleRate(librarian::Librarian& library, librarian::Track& track) const;

    std::weak_ptr<librarian::Librarian> m_librarian;
    Streaming::Track m_track;
    QString m_path;
    QString m_uri;
    int m_deck;
    bool m_play;
    bool m_player;
    QString m_accountLabel;
    QString m_providerName;
};
