#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

// A folder of the browse tree the streaming provider keeps of the service's catalogue. A node
// owns its children through its map, so deleting or clearing a node takes its whole subtree;
// the provider owns the root and files every node by its identifier.
struct TidalContainerNode
{
    // Opening a node of this container type requests nothing: the value lies past the last
    // request kind of the service.
    static constexpr int32_t NoContainerRequest = 30;

    TidalContainerNode(std::string id, std::string parentId, std::string name, std::string path);
    // A node the provider files under its parent: it draws an identifier of its own.
    TidalContainerNode(std::string parentId, std::string name, int32_t contentType, int32_t containerType,
                       std::string path);

    TidalContainerNode(const TidalContainerNode&) = delete;
    TidalContainerNode& operator=(const TidalContainerNode&) = delete;

    // Deletes the children and everything below them; the node keeps its own values.
    void clear();

    std::string id;
    std::string parentId;
    std::string name;
    // The service's own key of the container, handed to its content request.
    std::string path;
    int32_t contentType = 0;
    int32_t containerType = NoContainerRequest;
    std::map<std::string, std::unique_ptr<TidalContainerNode>> children;
};
