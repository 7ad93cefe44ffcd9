#pragma once

#include "library/controllers/StreamingTreeController.h"
#include "streaming/api/CatalogueRecords.h"

#include <QVariant>

#include <memory>
#include <vector>

class StreamingPlaylistsModel;

// The browse tree of the active streaming service. Opening a row asks the service for what it
// holds: sub-categories and lists become rows here, tracks go to the streaming collection.
class StreamingPlaylistsController : public StreamingTreeController
{
    Q_OBJECT

public:
    StreamingPlaylistsController(vey::INode* parent, const vey::refptr<StateMap>& stateMap);
    ~StreamingPlaylistsController() override;

    StreamingPlaylistsModel* playlistsModel() const;
    void setProvider(StreamingProvider* provider) { m_provider = provider; }

    Q_INVOKABLE void select(const QVariant& modelIndex) { select(modelIndex, 0); }
    // Row -1 also resets the service's search.
    Q_INVOKABLE void select(const QVariant& modelIndex, int selectedRow);
    Q_INVOKABLE void depthChanged(int depth);
    int depth() const { return m_depth; }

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

    bool m_reset = false;
    int m_depth = -1;
};
