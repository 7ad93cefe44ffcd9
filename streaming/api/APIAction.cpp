/*
 * Builds and copies actions: only construction from a query draws a fresh marker, so a copy still
 * answers to the marker of its source.
 */
#include "streaming/api/APIAction.h"

namespace Streaming {

namespace {
std::atomic<std::int32_t> actionCounter{0};
}

APIAction::APIAction(const APIQuery& query)
    : APIQuery(query), second(query), m_marker(actionCounter.fetch_add(1, std::memory_order_relaxed))
{
}

// A std::atomic has no copy constructor, so the marker is copied by loading its value.
APIAction::APIAction(const APIAction& other)
    : APIQuery(other), followUp(other.followUp), wanted(other.wanted), second(other.second),
      m_marker(other.marker())
{
}

APIAction& APIAction::operator=(const APIAction& other)
{
    APIQuery::operator=(other);
    followUp = other.followUp;
    wanted = other.wanted;
    second = other.second;
    setMarker(other.marker());
    return *this;
}

} // namespace Streaming
