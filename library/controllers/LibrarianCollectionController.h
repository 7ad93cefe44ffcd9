#pragma once

#include "library/controllers/AbstractCollectionController.h"
#include "library/jobs/CollectionJob.h"
#include "library/models/LibrarianCollectionModel.h"

#include <QHash>
#include <QItemSelection>
#include <QItemSelectionModel>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSharedPointer>
#include <QUrl>
#include <QVector>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace librarian {
template <class Owner> class TrackCollectionObserverForwarder;
}
class AnalysisController;
class FilterBoxController;
class JobController;
class JobEndBeacon;
class LibrarianCollectionModel;
class LibrarianController;
class TrackCollectionCache;
class veyMimeData;
namespace librarian {
class Device;
class Librarian;
class List;
class TrackCollection;
} // namespace librarian

// The controller behind the browser's track list, the state node "Collection" (or
// "Preparelist") under the library node. Every change of what is shown becomes a collection
// request: a new collection is shown at once (empty, or a cached result) and a background job
// fills it; complete results are kept for going back and for refining a search. It also loads
// the selected track to a deck, imports and loads dropped files, and edits the list it shows.
class LibrarianCollectionController : public AbstractCollectionController
{
    Q_OBJECT
    Q_PROPERTY(bool isInserting READ isInserting NOTIFY isInsertingChanged)
    Q_PROPERTY(bool isClearing READ isClearing NOTIFY isClearingChanged)
    Q_PROPERTY(
        bool isRenumberingTrackOrder READ isRenumberingTrackOrder NOTIFY isRenumberingTrackOrderChanged)
public:
    // A list move handed to the serial pool: the list, (first, last) row ranges, destination.
    using ListMover = std::function<int(const std::shared_ptr<librarian::List>&,
                                        const std::vector<std::pair<std::int32_t, std::int32_t>>&, unsigned)>;

    // The cache holds 1,000,000 tracks on a player or console, 5,000,000 elsewhere. The GUI
    // property is the view's visibility: on a player a hidden list is reloaded only when it is
    // shown again.
    LibrarianCollectionController(vey::INode* parent, const std::string& name,
                                  const vey::refptr<StateMap>& stateMap, const QString& guiPropertyPath,
                                  const vey::refptr<AnalysisController>& analysisController,
                                  std::shared_ptr<librarian::Librarian> librarian,
                                  LibrarianController* libraryController, JobController* jobController);
    ~LibrarianCollectionController() override;

    LibrarianCollectionModel* model() const { return m_model.get(); }
    TrackCollectionCache& collectionCache() const { return *m_collectionCache; }
    const CollectionJob::Settings& lastRequest() const { return m_lastRequest; }
    const QSharedPointer<JobEndBeacon>& currentJobBeacon() const { return m_currentJobBeacon; }
    // The check of the shown tracks' files; null when none runs.
    const QSharedPointer<JobEndBeacon>& fileCheckBeacon() const { return m_fileCheckBeacon; }
    const std::shared_ptr<librarian::TrackCollection>& displayedCollection() const
    {
        return m_displayedCollection;
    }
    // The search text requests take, as the Search property last reported it.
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
    QVector<qint64> selectedTrackIds() const;
    // The same ids as text, joined with ";".
    Q_INVOKABLE QString getSelectedTrackIds() const;
    // The files of the selected library tracks as encoded local-file URLs, one a line.
    Q_INVOKABLE QString getSelectedTrackUris() const;
    // The candidates that no deck, drum deck, clip deck or pad holds.
    QVector<qint64> tracksNotLoaded(const QVector<qint64>& candidates) const;
    // The file of a row: absolute, or as stored for another player's file; "" without one.
    Q_INVOKABLE virtual QString trackPathAt(int row) const;
    // The length of a row's track in seconds as the library knows it; -1 when unknown.
    Q_INVOKABLE int trackLengthAt(int row) const;

    // On a player a hidden list is reloaded only when it is shown again. Without a view
    // property, changes are not followed.
    void setViewVisibility(bool isPlayer, bool shown);
    bool isRefreshPending() const { return m_refreshPending.load(); }

    // Reports of the shown collection, from any thread.
    void onTrackCollectionInvalidated(const std::shared_ptr<librarian::TrackCollection>& collection);
    // A device is released: a running job on it stops and its request is forgotten.
    virtual void abortCollectionJobForDevice(const QString& pathToDevice);

    // Property changes of the node's and the observed properties (any thread).
    void stateChanged(Property* property) override;

    bool isInserting() const { return m_isInserting; }
    bool isClearing() const { return m_isClearing; }
    void setIsClearing(bool clearing);
    // Runs list moves instead of the list itself (tests record them).
    void setListMover(ListMover mover) { m_listMover = std::move(mover); }
    // Shows the prepare list of the drive (made when it has none).
    void showPrepareListOfDevice(const std::shared_ptr<librarian::Device>& device);
    // Inserts tracks by library-wide id at a row of the shown list (any thread).
    virtual void insertTracks(QVector<qint64> universalIds, int insertIndex);
    // Moves the (first, last) row ranges of the shown playlist to a row.
    void moveTracks(int destination, std::vector<std::pair<std::int32_t, std::int32_t>> ranges);

    // Figures of the selection: the count, and the summed length and size, which are summed
    // for two or more tracks only (one track keeps the figures of the last selection).
    int selectedTrackCount() const override { return m_selectedTrackCount; }
    QString durationOfSelectedTracks() const override;
    QString fileBytesOfSelectedTracks() const override;
    // Length and size of the whole shown collection.
    QString totalDuration() const override;
    QString totalFileBytes() const override;
    QAbstractItemModel* collectionModel() const override;
    QItemSelectionModel* collectionSelectionModel() const override;

    Q_INVOKABLE bool allSelectedTracksAreOnDecks() const;
    Q_INVOKABLE bool isOneOfSelectedTracksAnalyzed() const;
    Q_INVOKABLE bool isOneOfSelectedTracksNotAnalyzed() const;

    // What the shown collection is, read from its kind flags and list.
    bool isCurrentCollectionReorderable() const override;
    bool canCurrentCollectionAddTracks() const override;
    bool isCurrentCollectionPlaylist() const override;
    bool isCurrentCollectionFileSystem() const override;
    bool isCurrentCollectionCrate() const override;
    bool isCurrentCollectionITunes() const override;
    bool isCurrentCollectionRekordBox() const override;
    bool isCurrentCollectionSerato() const override;
    bool isCurrentCollectionTraktor() const override;
    bool isCurrentCollectionStreaming() const override { return false; }
    bool isCurrentCollectionWholeDatabase() const override;
    bool isCurrentCollectionWholeDevice() const override;
    bool isCurrentCollectionHistorylist() const override;
    bool isCurrentCollectionRavudedo() const override;
    bool isCurrentCollectionFolder() const override;
    bool isCurrentCollectionComplete() const override;
    bool isCurrentCollectionEmpty() const override;
    bool isShowingSearchResult() const override { return m_isShowingSearchResult; }
    bool isMetaDataEditable() const override;
    bool isCurrentCollectionResortingPrevious() const override { return m_isResortingPrevious; }
    bool isCurrentCollectionFiltered() const override;
    bool canCurrentCollectionShowTrackPreviews() const override;
    bool isRenumberingTrackOrder() const { return m_isRenumberingTrackOrder; }
    // True while the shown playlist's track order is being rewritten.
    void updateIsRenumberingTrackOrder();

    // The key notation the library names keys in: the selected entry of the key display
    // mode, counted from 1.
    int keyDisplayMode() const;
    // The same, as a function the library may call on any thread, also after the controller.
    std::function<int()> keyDisplayModeFunction() const;

    // Collection observer calls (any thread; the work runs on the controller's thread).
    void onTrackCollectionTracksInserted(const std::shared_ptr<librarian::TrackCollection>& collection,
                                         int index, int numberOfItems);
    void onTrackCollectionComplete(const std::shared_ptr<librarian::TrackCollection>& collection);

    // Sorting: header clicks become a new request; the last pair is reported back.
    Q_INVOKABLE void sortColumn(const QString& role, Qt::SortOrder sortOrder, bool append) override;
    Q_INVOKABLE QString getLastSortingRole() const override;
    Q_INVOKABLE Qt::SortOrder getLastSortOrder() const override;
    // "ColumnSorting" and the node name, in the program's settings (written at teardown).
    virtual void saveColumnSorting();

    Q_INVOKABLE void moveTracksByIndex(int destinationIndex, const QStringList& indexList);

signals:
    void trackCollectionComplete();
    // QML raises it; the file browser re-reads its folder.
    void reScanSelectedFolder();
    void sourceViewIndexChanged();
    void sortingStarted();
    void isRenumberingTrackOrderChanged();
    // A field of several rows is about to change: QML asks the user first.
    void confirmMultiSelectionMetadataChange(int count, const QString& role);
    void isInsertingChanged();
    void insertingFinished();
    void isClearingChanged(bool clearing);
    void tracksRemoved();

public slots:
    LibrarianTrackCollectionPointer getDisplayedCollection() const;
    void startNewCollectionJob(CollectionJob::Settings settings);
    void onCollectionJobFinished();
    void setEmptyCollection(int trackCollectionType);
    // Runs the last request again (a reload after library changes).
    void restartLastCollectionJob();
    // A background job changed the tracks shown (album art, compatibility): the shown list
    // reports a change, which reads it again.
    void refreshShownCollection();
    // A new search with the Search text, the filter and the search columns; it searches within
    // the last result when the text only grew.
    void search() override;
    void retriggerSearch() { search(); }
    void clearSearch() override;
    void addTracksFromMimeData(veyMimeData* mimeData, int insertIndex);
    virtual void addTracksFromFileSystem(const QList<QUrl>& urls, int insertIndex);
    void removeTrackAt(int index);
    void removeTracks();
    // The selected tracks that no deck holds leave the library (one removal at a time).
    void removeTracksFromDatabase();
    void clearDisplayedPlaylist();
    virtual void onClearDisplayedPlaylistFinished(bool success);
    // An insertion into the shown list starts: QML is to follow it unless the view moves.
    void beginInserting();
    void endInserting();
    void viewMovedWhileInserting() { m_viewMovedWhileInserting = true; }
    void onAddTracksByUniversalIdToCrateByListPathFinished(bool) { endInserting(); }
    // Checks in the background whether the files of the shown tracks still exist (players
    // only); a check of the same collection already running is left to finish.
    void startFileExistsJobForCurrentCollection();
    void onFileExistsJobFinished();
    // One field of several rows: the rows are saved, the value is asked for and confirmed,
    // then written to the library and the files.
    void saveCurrentCollectionSelection();
    void multiSelectionMetadataChange(const QVariant& value, const QString& role);
    void setDataForSelected();

protected:
    LibrarianController* libraryController() const;

protected slots:
    virtual void internalRemoveTracks(QVector<int> indexes);
    void onSelectionChanged();

private slots:
    void internalInsertTracks(QVector<qint64> universalIds, int insertIndex);
    void loadTrackToDeck(const QString& pathToNewFile, int deckNumber);
    void onTracksRemovedFromDatabase(bool success);
    void onModelChangedTrackCollection(std::shared_ptr<librarian::TrackCollection> from,
                                       std::shared_ptr<librarian::TrackCollection> to);
    void onModelTrackCollectionComplete(std::shared_ptr<librarian::TrackCollection> from,
                                        std::shared_ptr<librarian::TrackCollection> to);
    // Every row redraws its key in the notation now chosen.
    void notifyModelAboutChangedKeyDisplayMode();

public:
    // The filter boxes whose filter every request takes and which follow the shown collection.
    void setFilterBoxController(const vey::refptr<FilterBoxController>& filterBox);

private:
    // Keeps the current track and the selected tracks selected in a successor collection (a
    // re-sort, a refill, a removal); true when the current track was found again.
    bool carryOverSelection(const std::shared_ptr<librarian::TrackCollection>& from,
                            const std::shared_ptr<librarian::TrackCollection>& to);
    void checkCurrentIndex();
    void updateMaximumSelectionIndex();
    // The lists controller of the collection's kind takes the collection's sort order.
    void rememberSorting(const std::shared_ptr<librarian::TrackCollection>& collection);
    // The sum of a track column over the selected tracks; false for fewer than two.
    bool sumOverSelectedTracks(const char* column, long long& sum) const;
    // Shows a new or cached target under the request's filters; a search marks it a result.
    void showTarget(CollectionJob::Settings& settings,
                    const std::shared_ptr<librarian::TrackCollection>& target);
    void startJob(const CollectionJob::Settings& settings);
    // The filter boxes' filter; none without them.
    librarian::TrackCollection::FilterValues filterBoxFilter() const;
    void abortCurrentJob();
    void handleStateChange(Property* property);
    void setShowingSearchResult(bool showing);
    // The list selected in the sidebar changed: its own search text goes back into Search,
    // searched at once, or (searchNow false) left to the request being made.
    void followSelectedCollection(bool searchNow);
    // The flags of the collection the model holds; 0 without one.
    int currentFlags() const;
    void addToDatabaseAndLoad(const vey::refptr<Property>& request, int deck);
    // Whether a selected track that no deck holds is (or is not) analysed.
    bool anySelectedTrackIsAnalyzed(bool analyzed) const;
    // A running preview of a selected track stops.
    void stopPreviewOfSelectedTrack();
    bool isTrigger(const vey::refptr<Property>& trigger, Property* property) const;
    void triggerOff(const vey::refptr<Property>& trigger) const;
    vey::refptr<Property> lookUp(const QString& path) const;

    std::shared_ptr<librarian::Librarian> m_librarian;
    QPointer<JobController> m_jobController;
    QPointer<LibrarianController> m_libraryController;
    vey::WeakRef<AnalysisController> m_analysisController;
    vey::WeakRef<FilterBoxController> m_filterBoxController;
    bool m_playerOrConsole;
    std::shared_ptr<LibrarianCollectionModel> m_model;
    std::unique_ptr<TrackCollectionCache> m_collectionCache;
    std::shared_ptr<librarian::TrackCollection> m_displayedCollection;
    CollectionJob::Settings m_lastRequest;
    QSharedPointer<JobEndBeacon> m_currentJobBeacon;
    QSharedPointer<JobEndBeacon> m_fileCheckBeacon;
    std::shared_ptr<librarian::TrackCollection> m_fileCheckCollection;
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
    int m_selectedTrackCount = 0;
    long long m_durationOfSelectedTracks = 0;
    long long m_fileBytesOfSelectedTracks = 0;
    bool m_updatingCurrentIndex = false;
    // What the view showed before the last switch, for the carry-over.
    QItemSelection m_savedSelection;
    int m_savedCurrentRow = -1;
    int m_savedRowCount = 0;

    // The node's properties and the outside ones it reads.
    vey::refptr<Property> m_currentItemIndexProperty;
    vey::refptr<Property> m_currentIndexRedirect;
    vey::refptr<Property> m_contentOffsetRedirect;
    vey::refptr<Property> m_search;
    vey::refptr<Property> m_searching;
    vey::refptr<Property> m_updating;
    vey::refptr<Property> m_analyzeSelected;
    vey::refptr<Property> m_reanalyzeSelected;
    vey::refptr<Property> m_rereadMetadata;
    vey::refptr<Property> m_addToAnalysisQueue;
    vey::refptr<Property> m_collections;
    vey::refptr<Property> m_guiProperty;
    vey::refptr<Property> m_keyDisplayModeProperty;
    // Per deck, position i for deck i + 1.
    std::vector<vey::refptr<Property>> m_addToDatabaseAndLoad;
    std::vector<vey::refptr<Property>> m_loadToDeck;
    std::vector<vey::refptr<Property>> m_loadedPaths;
    std::vector<vey::refptr<Property>> m_bpcFileNames;
    std::vector<vey::refptr<Property>> m_samplerFileNames;
    QHash<QString, QString> m_searchTextByCollection;
    // The id of the library's callback that empties the cache; -1 without one.
    int m_collectionChangedCallback = -1;
    QString m_currentCollectionKey;
    bool m_followingCollection = false;
    bool m_isShowingSearchResult = false;
    bool m_isResortingPrevious = false;
    bool m_isRenumberingTrackOrder = false;
    // The multi-row edit: rows saved, then the value and role confirmed.
    QModelIndexList m_multiSelectionRows;
    QVariant m_multiSelectionValue;
    QString m_multiSelectionRole;

    bool m_isInserting = false;
    bool m_viewMovedWhileInserting = false;
    bool m_followInsertion = false;
    bool m_isClearing = false;
    ListMover m_listMover;
};
