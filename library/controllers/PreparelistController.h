#pragma once

#include "library/controllers/LibrarianCollectionController.h"

#include <QString>
#include <QVector>

#include <vector>

// The prepare list of the current device: the tracks the DJ queues to play next. A track taken
// from it onto a deck leaves it once the deck reports the load complete; a failed load keeps it.
class PreparelistController : public LibrarianCollectionController
{
    Q_OBJECT

public:
    PreparelistController(vey::INode* parent, const std::string& name, const vey::refptr<StateMap>& stateMap,
                          const QString& guiPropertyPath,
                          const vey::refptr<AnalysisController>& analysisController,
                          std::shared_ptr<librarian::Librarian> librarian,
                          LibrarianController* libraryController, JobController* jobController);
    ~PreparelistController() override;

    // The prepare-list row being loaded onto each deck (position 0 for deck 1); -1 for none.
    const std::vector<int>& indexesForLoadingDecks() const { return m_indexForLoadingDeck; }
    const QString& devicePath() const { return m_devicePath; }
    // Shows the prepare list of the drive at the root path (none for an empty path); the cache
    // goes when the drive changes.
    virtual void setPrepareListDevicePath(const QString& path);
    void setCurrentDevicePath(const QString& path) { setPrepareListDevicePath(path); }
    void showPrepareList();

    void insertTracks(QVector<qint64> universalIds, int insertIndex) override;
    void stateChanged(Property* property) override;

signals:
    void trackAddedToPrepareList();

public slots:
    // Row index of the prepare list is being loaded onto the deck (1-based). Any thread.
    void setIndexForLoadingDeck(int index, int deckIndex);
    void addTracksFromFileSystem(const QList<QUrl>& urls, int insertIndex) override;
    void onClearDisplayedPlaylistFinished(bool success) override;

protected slots:
    void internalRemoveTracks(QVector<int> indexes) override;

private:
    // The rows recorded for the decks follow the rows that are removed.
    void forgetRemovedRows(QVector<int> rows);

    std::vector<int> m_indexForLoadingDeck;
    QString m_devicePath;
    std::vector<vey::refptr<Property>> m_songLoadingComplete;
    std::vector<vey::refptr<Property>> m_songLoadingFailed;
};
