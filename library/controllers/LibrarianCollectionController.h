#pragma once

#include "jobs/CollectionJob.h"

#include <QItemSelection>
#include <QItemSelectionModel>
#include <QObject>
#include <QPointer>
#include <QSharedPointer>
#include <QVector>

#include <atomic>
#include <memory>

namespace librarian {
template <class Owner> class TrackCollectionObserverForwarder;
}
class JobController;
class JobEndBeacon;
class LibrarianCollectionModel;
class TrackCollectionCache;
namespace librarian {
class Librarian;
class TrackCollection;
} // namespace librarian

// The controller behind the browser's track list. Every change of what is shown becomes a
// collection request: a new collection is shown at once (empty, or a cached result) and a
// background job fills it; complete results are kept for going back and for refining a search.
// Least form: the request cycle, the cache and the shown collection.
class LibrarianCollectionController : public QObject
{
    Q_OBJECT
public:
    // The cache holds 1,000,000 tracks on a player or console, 5,000,000 elsewhere; totals
    // are summed for new collections only off those.
    LibrarianCollectionController(std::shared_ptr<librarian::Librarian> librarian,
                                  JobController* jobController, bool playerOrConsole,
                                  QObject* libraryController = nullptr);
    ~LibrarianCollectionController() override;

    LibrarianCollectionModel* model() const { return m_model.get(); }
    TrackCollectionCache& collectionCache() const { return *m_collectionCache; }
    const CollectionJob::Settings& lastRequest() const { return m_lastRequest; }
    const QSharedPointer<JobEndBeacon>& currentJobBeacon() const { return m_currentJobBeacon; }
    const std::shared_ptr<librarian::TrackCollection>& displayedCollection() const
    {
        return m_displayedCollection;
    }
    // The text of the Search property that requests take.
    void setSearchText(const QString& text) { m_searchText = text; }

    void setTrackCollection(const std::shared_ptr<librarian::TrackCollection>& collection);
    Q_INVOKABLE void clearTrackCollectionCache();

    QItemSelectionModel* selectionModel() { return &m_selectionModel; }
    // Makes a row current, clamped to the rows shown, and selects it alone.
    Q_INVOKABLE void setCurrentIndex(int index);
    // Brings back the row the user last had in a list (the browser returning to it).
    void restoreCurrentIndex(int row) { setCurrentIndex(row); }
    // The current row as the CurrentItemIndex property holds it.
    int currentItemIndex() const { return m_currentItemIndex; }
    // The ids of the selected rows in range and row order; rows outside the collection and
    // unbound tracks are left out, the latter with a warning.
    QVector<qint64> getSelectedTrackIds() const;

    // The view's visibility property ("/GUI/ShowBrowseView"): on a player a hidden list is
    // reloaded only when it is shown again. Without one, changes are not followed.
    void setViewVisibility(bool isPlayer, bool shown);
    bool isRefreshPending() const { return m_refreshPending.load(); }
    // Runs the last request again (a reload after library changes).
    void restartLastCollectionJob();

    // Reports of the shown collection, from any thread.
    void onTrackCollectionInvalidated(const std::shared_ptr<librarian::TrackCollection>& collection);
    // A device is released: a running job on it stops and its request is forgotten.
    virtual void abortCollectionJobForDevice(const QString& pathToDevice);

signals:
    void trackCollectionChanged(bool isEmpty, bool selectionTransformed);
    void currentIndexInvalid(QObject* controller);

public slots:
    void startNewCollectionJob(CollectionJob::Settings settings);
    void onCollectionJobFinished();
    void setEmptyCollection(int trackCollectionType);

private slots:
    void onModelChangedTrackCollection(std::shared_ptr<librarian::TrackCollection> from,
                                       std::shared_ptr<librarian::TrackCollection> to);
    void onModelTrackCollectionComplete(std::shared_ptr<librarian::TrackCollection> from,
                                        std::shared_ptr<librarian::TrackCollection> to);

private:
    // Keeps the current track and the selected tracks selected in a successor collection (a
    // re-sort, a refill, a removal); true when the current track was found again.
    bool carryOverSelection(const std::shared_ptr<librarian::TrackCollection>& from,
                            const std::shared_ptr<librarian::TrackCollection>& to);
    void checkCurrentIndex();
    // Shows a new or cached target under the request's filters; a search marks it a result.
    void showTarget(CollectionJob::Settings& settings,
                    const std::shared_ptr<librarian::TrackCollection>& target);
    void startJob(const CollectionJob::Settings& settings);
    void abortCurrentJob();

    std::shared_ptr<librarian::Librarian> m_librarian;
    QPointer<JobController> m_jobController;
    bool m_playerOrConsole;
    std::shared_ptr<LibrarianCollectionModel> m_model;
    std::unique_ptr<TrackCollectionCache> m_collectionCache;
    std::shared_ptr<librarian::TrackCollection> m_displayedCollection;
    CollectionJob::Settings m_lastRequest;
    QSharedPointer<JobEndBeacon> m_currentJobBeacon;
    QString m_searchText;
    std::shared_ptr<librarian::TrackCollectionObserverForwarder<LibrarianCollectionController>> m_forwarder;
    // Change reports from other threads since the last reload; the first starts a short timer
    // that absorbs the rest.
    std::atomic<int> m_pendingChangeCount{0};
    std::atomic<bool> m_refreshPending{false};
    bool m_hasViewVisibility = false;
    bool m_isPlayer = false;
    bool m_viewShown = true;
    QItemSelectionModel m_selectionModel;
    int m_currentItemIndex = 0;
    // What the view showed before the last switch, for the carry-over.
    QItemSelection m_savedSelection;
    int m_savedCurrentRow = -1;
    int m_savedRowCount = 0;
};
