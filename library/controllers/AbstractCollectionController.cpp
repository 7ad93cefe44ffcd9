/*
 * Passes the tree position and state map to the node base and gives the QObject no parent, so no
 * QObject tree deletes it.
 */
#include "library/controllers/AbstractCollectionController.h"

AbstractCollectionController::AbstractCollectionController(vey::INode* parent, const std::string& name,
                                                           const vey::refptr<StateMap>& stateMap)
    : QObject(nullptr), RefcountedStateNode(parent, name, stateMap)
{
}

AbstractCollectionController::~AbstractCollectionController() = default;
