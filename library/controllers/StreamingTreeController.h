#pragma once

#include "core/statetree/StateNode.h"
#include "library/controllers/AbstractListsController.h"

#include <QAbstractItemModel>

#include <memory>
#include <string>

class StreamingProvider;
class StreamingTreeModel;

// What the streaming browse and search trees' controllers share: their own node with the
// current row and its open-or-close trigger (for the screen and controller assignments; the
// controller itself does not react to them), the tree and the service it shows.
class StreamingTreeController : public AbstractListsController, public RefcountedStateNode
{
    Q_OBJECT
    Q_PROPERTY(QAbstractItemModel* model READ model NOTIFY modelChanged)

public:
    StreamingTreeController(vey::INode* parent, const std::string& name,
                            const vey::refptr<StateMap>& stateMap, std::shared_ptr<StreamingTreeModel> model);
    ~StreamingTreeController() override;

    QAbstractItemModel* model() const;
    Q_INVOKABLE QObject* modelPtr() const;
    StreamingProvider* provider() const { return m_provider; }

signals:
    void modelChanged();

protected:
    std::shared_ptr<StreamingTreeModel> m_tree;
    StreamingProvider* m_provider = nullptr;
};
