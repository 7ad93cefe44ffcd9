#pragma once

#include <QObject>

// What a streaming view shows while its content loads.
namespace Streaming {
Q_NAMESPACE

enum class UIState : int
{
    Ready = 0,
    Loading = 1,
    Retry = 2,
};
Q_ENUM_NS(UIState)

} // namespace Streaming
