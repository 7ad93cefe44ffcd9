#pragma once

#include "core/statetree/StateNode.h"
#include "library/controllers/AbstractListsController.h"
#include "streaming/api/CatalogueRecords.h"

#include <QAbstractItemModel>
#include <QVariant>

#include <memory>

class StreamingFilterModel;
class StreamingProvider;

// The search-result tree of the active streaming service. Found tracks go to the streaming
// collection, which takes them only while this tree is in use.
class StreamingFilterController : public AbstractListsController, public RefcountedStateNode
{
    Q_OBJECT
    Q_PROPERTY(QAbstractItemModel* model READ model NOTIFY modelChanged)

public:
    StreamingFilterController(vey::INode* parent, const vey::refptr<StateMap>& stateMap);
    ~StreamingFilterController() override;

    QAbstractItemModel* model() const;
    StreamingFilterModel* filterModel() const { return m_model.get(); }
    Q_INVOKABLE QObject* modelPtr() const;
    // The old service's results go; the new one's search categories become the rows.
    void setProvider(StreamingProvider* provider);
    StreamingProvider* provider() const { return m_provider; }
    Q_INVOKABLE void select(const QVariant& modelIndex);

signals:
    void modelChanged();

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

    std::shared_ptr<StreamingFilterModel> m_model;
    StreamingProvider* m_provider = nullptr;
    bool m_research = false;
};
