#include "streaming/providers/TidalContainerNode.h"

#include <utility>

TidalContainerNode::TidalContainerNode(std::string id, std::string parentId, std::string name,
                                       std::string path)
    : id(std::move(id)), parentId(std::move(parentId)), name(std::move(name)), path(std::move(path))
{
}

void TidalContainerNode::clear()
{
    children.clear();
}
