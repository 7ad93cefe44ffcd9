#pragma once

#include <cstdint>

namespace vey {

// A notification type whose handlers may each want one route only (a cached row its own id)
// specialises this with `routed = true` and `static std::int64_t of(const N&)`: a delivery then
// visits the plain handlers and those of its route, instead of every handler of the type.
// The specialisation sits beside the type, so that every poster sees it.
template <class N> struct NotificationRoute
{
    static constexpr bool routed = false;
};

} // namespace vey
