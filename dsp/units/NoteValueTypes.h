#pragma once

#include <dsp/framework/wzParameterType.h>

// The note-value lists that tempo-synced rates and times show.
namespace NoteValues {
// Longest first: "8/4" ... "16".
extern const wzParameterTypeString longestFirst;
// Shortest first: "16" ... "8/4".
extern const wzParameterTypeString shortestFirst;
// Shortest first, then "Linked".
extern const wzParameterTypeString shortestFirstLinked;
} // namespace NoteValues
