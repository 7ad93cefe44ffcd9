#pragma once

// Reaching a control of a view through the names of the controls on the way
// down to it, as the front-panel tables and the calibration views name them.

#include "QFFramework/Utilities/Storage/StringT.h"

namespace QF {

class LControl;
template <class T> class RCPtr;

namespace UIUtils {

// Child by child from root; null for an empty path or a missing name.
RCPtr<LControl> FindChildControl(const RCPtr<LControl>& root, const StringArrayT& path);
// The same for a "/"-separated text: null for an empty text; the walk ends
// at the first empty segment (a leading "/" gives the root itself).
RCPtr<LControl> FindControlByPath(const RCPtr<LControl>& root, const String& path);
// The given names in order; the first must not be empty (an assertion, and
// it is left out), later empty names are skipped.
StringArrayT MakeControlPath(const char* n1, const char* n2 = nullptr, const char* n3 = nullptr,
                             const char* n4 = nullptr, const char* n5 = nullptr);
// One text joined by "/"; a missing first name is an assertion and the text
// then starts with "/".
String JoinControlPath(const char* n1, const char* n2 = nullptr, const char* n3 = nullptr,
                       const char* n4 = nullptr, const char* n5 = nullptr);

} // namespace UIUtils
} // namespace QF
