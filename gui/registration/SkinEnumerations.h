#pragma once

#include <QObject>

// Values that skins read by name: where a list goes when dropped on another, which picker a
// remote deck list serves, how a list entry shows, and who loaded a deck's track.

namespace InsertListOptions {
Q_NAMESPACE

enum class Option : int
{
    Before = 0,
    Into = 1,
    After = 2,
};
Q_ENUM_NS(Option)

} // namespace InsertListOptions

namespace RemoteDeckPickerContext {
Q_NAMESPACE

enum class Context : int
{
    InstantDouble = 1,
    KeySync = 2,
};
Q_ENUM_NS(Context)

} // namespace RemoteDeckPickerContext

namespace SpecialTrackFlags {
Q_NAMESPACE

enum class Flags : int
{
    None = 0,
    Fetching = 1,
    ShowTrackNumber = 2,
};
Q_ENUM_NS(Flags)

} // namespace SpecialTrackFlags

namespace SpecialCategoryFlags {
Q_NAMESPACE

enum class Flags : int
{
    None = 0,
    Fetching = 1,
};
Q_ENUM_NS(Flags)

} // namespace SpecialCategoryFlags

namespace TrackLoadSource {
Q_NAMESPACE

enum class SourceType : int
{
    DeckControl = 1,
    AutoPlay = 2,
    InstantDouble = 3,
    Manual = 4,
};
Q_ENUM_NS(SourceType)

} // namespace TrackLoadSource
