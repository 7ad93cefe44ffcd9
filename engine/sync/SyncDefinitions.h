#pragma once

namespace vey {
namespace SyncDefinitions {

// A deck's sync mode.
enum Mode : int
{
    BarSync = 0,
    BeatSync = 1,
    TempoSync = 2,
    NoSync = 3,
};

} // namespace SyncDefinitions
} // namespace vey
