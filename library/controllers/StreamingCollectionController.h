#pragma once

#include "library/controllers/AbstractCollectionController.h"
#include "streaming/api/CatalogueRecords.h"

#include <QItemSelectionModel>
#include <QPointer>

#include <memory>

class StreamingCollectionModel;
class StreamingFilterController;
class StreamingPlaylistsController;
class StreamingProvider;
class Property;

// The track list of the streaming browser: the tracks of the container opened in the browse
// tree, or those a search found, as the active service delivers them.
class StreamingCollectionController : public AbstractCollectionController
{
    Q_OBJECT
    // The name the library controller reads a collection's selection by (its deck loads).
    Q_PROPERTY(QItemSelectionModel* selectionModel READ collectionSelectionModel CONSTANT)

public:
    StreamingCollectionController(vey::INode* parent, const vey::refptr<StateMap>& stateMap,
                                  StreamingCollectionModel* model, StreamingFilterController* filter,
                                  StreamingPlaylistsController* playlists);
    ~StreamingCollectionController() override;

    StreamingCollectionModel* streamingModel() const { return m_model.get(); }
    std::shared_ptr<StreamingCollectionModel> sharedModel() const { return m_model; }
    StreamingProvider* provider() const { return m_provider; }
    // The providers controller swaps the service: the list empties and the service's own search
    // text comes back into the "Search" property.
    void setProvider(StreamingProvider* provider);
    // The text the list was last searched with.
    QString searchText() const { return m_searchText; }
    // The row's path: its download's file name.
    QString pathOfRow(int row) const;

    QAbstractItemModel* collectionModel() const override;
    QItemSelectionModel* collectionSelectionModel() const override;
    int selectedTrackCount() const override;
    QString durationOfSelectedTracks() const override { return {}; }
    QString fileBytesOfSelectedTracks() const override { return {}; }
    QString totalDuration() const override { return {}; }
    QString totalFileBytes() const override { return {}; }
    bool isCurrentCollectionReorderable() const override { return false; }
    bool canCurrentCollectionAddTracks() const override { return false; }
    bool isCurrentCollectionPlaylist() const override { return false; }
    bool isCurrentCollectionFileSystem() const override { return false; }
    bool isCurrentCollectionCrate() const override { return false; }
    bool isCurrentCollectionITunes() const override { return false; }
    bool isCurrentCollectionRekordBox() const override { return false; }
    bool isCurrentCollectionSerato() const override { return false; }
    bool isCurrentCollectionTraktor() const override { return false; }
    bool isCurrentCollectionStreaming() const override { return true; }
    bool isCurrentCollectionWholeDatabase() const override { return false; }
    bool isCurrentCollectionWholeDevice() const override { return false; }
    bool isCurrentCollectionHistorylist() const override { return false; }
    bool isCurrentCollectionRavudedo() const override { return false; }
    bool isCurrentCollectionFolder() const override { return false; }
    bool isCurrentCollectionComplete() const override { return true; }
    bool isCurrentCollectionEmpty() const override;
    bool isShowingSearchResult() const override { return false; }
    bool isMetaDataEditable() const override { return false; }
    bool isCurrentCollectionResortingPrevious() const override { return false; }
    bool isCurrentCollectionFiltered() const override { return false; }
    bool canCurrentCollectionShowTrackPreviews() const override { return false; }
    Q_INVOKABLE QString who() const override { return QStringLiteral("StreamingProviders/Collection"); }
    // Streaming lists keep the service's order.
    Q_INVOKABLE void sortColumn(const QString&, Qt::SortOrder, bool) override {}
    Q_INVOKABLE QString getLastSortingRole() const override { return {}; }
    Q_INVOKABLE Qt::SortOrder getLastSortOrder() const override { return Qt::AscendingOrder; }
    Q_INVOKABLE bool isRowAvailable(int row) const;
    // The search field's text, as the "Search" property takes it.
    Q_INVOKABLE void searchFor(const QString& text);

    void stateChanged(Property* property) override;

public slots:
    void search() override;
    void clearSearch() override;
    void onGotTracks(const Streaming::Paging<Streaming::Track>& results);
    void onTrackSearchResult(const Streaming::Paging<Streaming::Track>& results);
    void onClearAllSearchResults();
    void onActionCancelled(const Streaming::APIAction& action);

private:
    // Steps shared by both kinds of result; false when the page repeats what is shown.
    bool takePage(const Streaming::Paging<Streaming::Track>& results);
    void updateMaximumSelectionIndex();
    void selectFirstRowIfNone();

    std::shared_ptr<StreamingCollectionModel> m_model;
    QItemSelectionModel m_selectionModel;
    QPointer<StreamingFilterController> m_filter;
    QPointer<StreamingPlaylistsController> m_playlists;
    StreamingProvider* m_provider = nullptr;
    QString m_searchText;
    vey::refptr<Property> m_currentItemIndex;
    vey::refptr<Property> m_search;
};
