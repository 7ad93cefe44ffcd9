#pragma once

#include "library/controllers/StreamingTreeController.h"
#include "streaming/api/CatalogueRecords.h"

#include <QVariant>

#include <memory>

class StreamingFilterModel;

// The search-result tree of the active streaming service. Found tracks go to the streaming
// collection, which takes them only while this tree is in use.
class StreamingFilterController : public StreamingTreeController
{
    Q_OBJECT

public:
    StreamingFilterController(vey::INode* parent, const vey::refptr<StateMap>& stateMap);
    ~StreamingFilterController() override;

    StreamingFilterModel* filterModel() const;
    // The old service's results go; the new one's search categories become the rows.
    void setProvider(StreamingProvider* provider);
    Q_INVOKABLE void select(const QVariant& modelIndex);

public slots:
    void onAlbumSearchResult(const Streaming::Paging<Streaming::Album>& results, int type);
    void onPlaylistSearchResult(const Streaming::Paging<Streaming::Playlist>& results, int type);
    void onArtistSearchResult(const Streaming::Paging<Streaming::Artist>& results, int type);
    void onClearAllSearchResults();
    void onActionCancelled(const Streaming::APIAction& action);
    // Coming back to the results runs the service's search again.
    void setActive(bool active);

private:
    template <typename Record, typename MakeRow>
    void takeResults(const Streaming::Paging<Record>& results, int type, MakeRow makeRow);

    bool m_research = false;
};
