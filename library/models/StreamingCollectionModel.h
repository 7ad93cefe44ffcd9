#pragma once

#include "library/models/AbstractCollectionModel.h"
#include "streaming/api/CatalogueRecords.h"

#include <memory>
#include <vector>

// The tracks of the streaming container or search the user opened, page after page, with a
// last row while the next page is on its way.
class StreamingCollectionModel : public AbstractCollectionModel
{
public:
    explicit StreamingCollectionModel(std::shared_ptr<librarian::Librarian> library = nullptr);
    ~StreamingCollectionModel() override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QMap<int, QVariant> itemData(const QModelIndex& index) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    void setIsLazyLoading(bool loading) override;
    bool canLazyLoadMore() const override;
    int trackCount() const { return int(m_tracks.size()); }
    const std::vector<Streaming::Track>& tracks() const { return m_tracks; }
    // The row's track, null past the tracks (the loading row among them).
    const Streaming::Track* trackAt(int row) const;
    // The service lets it be played now.
    bool isTrackPlayable(int row) const;
    bool isRowAvailable(int row) const { return isTrackPlayable(row); }

    // A first page that repeats the tracks shown in id, title and uri.
    bool showsTracks(const std::vector<Streaming::Track>& tracks) const;
    // No tracks, no loading row, no last action.
    void clear();
    // The row of a streaming uri, or every row, looks its library row up again and redraws.
    void refreshRowOf(const QString& uri);
    void refreshAllRows();
    // Appends the page's tracks and takes its action; ends the loading row.
    void append(const Streaming::Paging<Streaming::Track>& page);

    // The salted file name of a track's download; the model shows it as the row's path.
    void setSha1Naming(std::function<QString(const std::string& id)> naming) { m_sha1 = std::move(naming); }

private:
    QVariant trackData(const Streaming::Track& track, int row, int role) const;
    // The library's own row for the streaming track, looked up once per row.
    const librarian::Track* libraryRow(int row) const;
    void onLibraryTrackChanged(const std::shared_ptr<const librarian::Track>& track);

    std::shared_ptr<librarian::Librarian> m_library;
    std::shared_ptr<CollectionModelTrackChangeObserver> m_observer;
    std::vector<Streaming::Track> m_tracks;
    std::vector<QString> m_uris;
    int m_loadingRow = -1;
    std::function<QString(const std::string&)> m_sha1;
    struct LibraryRow
    {
        bool looked = false;
        std::shared_ptr<const librarian::Track> track;
    };
    mutable std::vector<LibraryRow> m_libraryRows;
};
