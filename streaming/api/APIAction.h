#pragma once

#include <QMetaType>
#include <QString>

#include <cstdint>

namespace Streaming {

// One catalogue request of a streaming service, with the paging state its answer wrote back.
// The library's tree models keep the last one per item to page through its children.
struct APIAction
{
    QString nextAddress;
    bool allCategories = false;
    // Items the service holds for the request; -2 and -1 when it names none (more may follow).
    std::int32_t total = 0;
    std::int32_t firstPosition = 0;
    std::uint32_t limit = 100;
    std::uint32_t offset = 0;
    QString searchText;
    std::int32_t kind = 0;
    std::int32_t containerKind = 0;
    std::int32_t searchCategory = 0;
    QString itemId;
    QString parentId;
    bool useCache = false;
};

} // namespace Streaming

Q_DECLARE_METATYPE(Streaming::APIAction)
