#pragma once

#include "statetree/StateNode.h"
#include "trackdata/LibraryControllerLink.h"

#include <QObject>
#include <QString>
#include <QThread>

#include <memory>

class AnalysisController;
class ITrackDataFactory;
class JobController;
class TesselTimer;
namespace librarian {
class Librarian;
}

// The library side of the client, the node "/Client/Librarian", with its own thread that the
// start-up runs at low priority. Least form: the thread and what the client hands over.
class LibrarianController : public QObject, public RefcountedStateNode, public LibraryControllerLink
{
    Q_OBJECT
public:
    LibrarianController(vey::INode* parent, const vey::refptr<StateMap>& stateMap,
                        const vey::refptr<ITrackDataFactory>& trackDataFactory,
                        const vey::refptr<TesselTimer>& timer,
                        std::shared_ptr<librarian::Librarian> librarian, JobController* jobController,
                        const QString& libraryFolder, int memoryGiB);
    // Releases the analysis controller (its queue thread ends), then ends the library thread.
    ~LibrarianController() override;

    void startThread(QThread::Priority priority);
    QThread* libraryThread() { return &m_thread; }
    const QString& libraryFolder() const { return m_libraryFolder; }
    const std::shared_ptr<librarian::Librarian>& librarian() const { return m_librarian; }
    int memoryGiB() const { return m_memoryGiB; }
    const vey::refptr<AnalysisController>& analysisController() const { return m_analysisController; }

    QObject* signalSource() override { return this; }
    JobController* jobController() override { return m_jobController; }
    // No drive is ejected until the library controller is whole.
    QString ejectingDevicePath() const override { return QString(); }
    // Metadata edits and re-reads run as jobs ("Metadata update"; one re-import at a time).
    void updateMetaDataById(qint64 trackId, int fieldCode, const QVariant& value) override;
    void updateMetaDataByPath(const QString& path, int field, const QVariant& value) override;
    // The keys read from the tags are kept when "ImportKeys" of the analyser is on.
    void reimportTracksMetadata(const QVector<qint64>& trackIds, bool silent) override;
    std::weak_ptr<HistoryListListener> historyListListener() override { return m_historyListListener; }
    vey::refptr<ITrackDataFactory> trackDataFactory() const override;

signals:
    // The analysis queue stops its work (sent at shut-down).
    void stopAnalysis();
    void isDeviceChangingChanged();
    // A played track opened a new history list (sent from the library's serial pool).
    void historyListCreated();

private:
    vey::refptr<ITrackDataFactory> m_trackDataFactory;
    std::shared_ptr<librarian::Librarian> m_librarian;
    JobController* m_jobController;
    QString m_libraryFolder;
    int m_memoryGiB;
    vey::refptr<AnalysisController> m_analysisController;
    std::shared_ptr<HistoryListListener> m_historyListListener;
    QThread m_thread;
};
