#pragma once

#include "core/statetree/StateNode.h"
#include "library/controllers/AbstractListsController.h"
#include "streaming/api/CatalogueRecords.h"

#include <QAbstractItemModel>
#include <QVariant>

#include <memory>
#include <vector>

class StreamingPlaylistsModel;
class StreamingProvider;

// The browse tree of the active streaming service. Opening a row asks the service for what it
// holds: sub-categories and lists become rows here, tracks go to the streaming collection.
class StreamingPlaylistsController : public AbstractListsController, public RefcountedStateNode
{
    Q_OBJECT
    Q_PROPERTY(QAbstractItemModel* model READ model NOTIFY modelChanged)

public:
    StreamingPlaylistsController(vey::INode* parent, const vey::refptr<StateMap>& stateMap);
    ~StreamingPlaylistsController() override;

    QAbstractItemModel* model() const;
    StreamingPlaylistsModel* playlistsModel() const { return m_model.get(); }
    Q_INVOKABLE QObject* modelPtr() const;
    void setProvider(StreamingProvider* provider) { m_provider = provider; }
    StreamingProvider* provider() const { return m_provider; }

    Q_INVOKABLE void select(const QVariant& modelIndex) { select(modelIndex, 0); }
    // Row -1 also resets the service's search.
    Q_INVOKABLE void select(const QVariant& modelIndex, int selectedRow);
    Q_INVOKABLE void depthChanged(int depth);
    int depth() const { return m_depth; }

signals:
    void modelChanged();

public slots:
    void onGotPlaylistContainerContent(const QString& containerId,
                                       const Streaming::Paging<Streaming::Playlist>& playlists);
    void onGotAlbumContainerContent(const QString& containerId,
                                    const Streaming::Paging<Streaming::Album>& albums);
    void onGotArtistContainerContent(const QString& containerId,
                                     const Streaming::Paging<Streaming::Artist>& artists);
    void onGotCategories(const Streaming::APIAction& action, const std::vector<Streaming::Category>& results);
    void onActionCancelled(const Streaming::APIAction& action);

private:
    template <typename Record, typename MakeRow, typename Shown>
    void takeContent(const QString& containerId, const Streaming::Paging<Record>& page, MakeRow makeRow,
                     Shown shownText);

    std::shared_ptr<StreamingPlaylistsModel> m_model;
    StreamingProvider* m_provider = nullptr;
    bool m_reset = false;
    int m_depth = -1;
};
