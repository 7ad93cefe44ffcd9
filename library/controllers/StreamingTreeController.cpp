#include "library/controllers/StreamingTreeController.h"

#include "core/statetree/StateValue.h"
#include "library/models/StreamingTreeModel.h"

StreamingTreeController::StreamingTreeController(vey::INode* parent, const std::string& name,
                                                 const vey::refptr<StateMap>& stateMap,
                                                 std::shared_ptr<StreamingTreeModel> model)
    : RefcountedStateNode(parent, name, stateMap), m_tree(std::move(model))
{
    createProperty("CurrentIndex", StateValue::makeIntegerWithDefault(0, 0, 0));
    createProperty("OpenOrCloseCurrentIndex", StateValue::makeActionTriggerValue("Off", "On"));
}

StreamingTreeController::~StreamingTreeController() = default;

QAbstractItemModel* StreamingTreeController::model() const
{
    return m_tree.get();
}

QObject* StreamingTreeController::modelPtr() const
{
    return m_tree.get();
}
