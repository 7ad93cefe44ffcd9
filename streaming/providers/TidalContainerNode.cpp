#include "streaming/providers/TidalContainerNode.h"

#include "streaming/api/JsonReaders.h"

#include <utility>

TidalContainerNode::TidalContainerNode(std::string id, std::string parentId, std::string name,
                                       std::string path)
    : id(std::move(id)), parentId(std::move(parentId)), name(std::move(name)), path(std::move(path))
{
}

TidalContainerNode::TidalContainerNode(std::string parentId, std::string name, int32_t contentType,
                                       int32_t containerType, std::string path)
    : id(Streaming::uuidToString(Streaming::generateUuid())), parentId(std::move(parentId)),
      name(std::move(name)), path(std::move(path)), contentType(contentType), containerType(containerType)
{
}

void TidalContainerNode::clear()
{
    children.clear();
}
