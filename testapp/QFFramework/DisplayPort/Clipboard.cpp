/*
 * Keeps one process-wide text in memory; both functions reach it through a string made on first
 * use and hold one mutex, so callers on different threads see whole texts.
 */
#include "QFFramework/DisplayPort/Clipboard.h"

#include <mutex>

namespace QF {
namespace Port {

namespace {
std::mutex gClipboardLock;
std::string& ClipboardText()
{
    static std::string* text = new std::string; // usable from any static destructor
    return *text;
}
} // namespace

void CopyTextToClipboard(const std::string& text)
{
    std::lock_guard<std::mutex> guard(gClipboardLock);
    ClipboardText() = text;
}

std::string GetTextFromClipboard()
{
    std::lock_guard<std::mutex> guard(gClipboardLock);
    return ClipboardText();
}

} // namespace Port
} // namespace QF
