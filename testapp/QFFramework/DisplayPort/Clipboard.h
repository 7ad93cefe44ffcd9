#pragma once

// The player's only clipboard: one process-wide text, behind the system
// clipboard calls of the port build (the framework's clipboard and JUCE's
// text editors both end here).

#include <string>

namespace QF {
namespace Port {

void CopyTextToClipboard(const std::string& text);
std::string GetTextFromClipboard(); // empty at start

} // namespace Port
} // namespace QF
