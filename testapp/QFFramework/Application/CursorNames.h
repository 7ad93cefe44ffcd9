#pragma once

// The framework's cursor names. Callers always pass these constants: the
// test application's refusals compare by the constant's own text buffer
// (a copy shares it), the shell's map by characters.

#include "QFFramework/Utilities/Storage/StringT.h"

#include <map>
#include <memory>

namespace juce {
class MouseCursor;
}

namespace QF {

extern const String UI_CURSOR_APP_STARTING;
extern const String UI_CURSOR_ARROW;
extern const String UI_CURSOR_IBEAM;
extern const String UI_CURSOR_WAIT;
extern const String UI_CURSOR_CROSS;
extern const String UI_CURSOR_UP_ARROW;
extern const String UI_CURSOR_SIZE_ALL;
extern const String UI_CURSOR_SIZE_NWSE;
extern const String UI_CURSOR_SIZE_NESW;
extern const String UI_CURSOR_SIZE_WE;
extern const String UI_CURSOR_SIZE_NS;
extern const String UI_CURSOR_HAND;
extern const String UI_CURSOR_HELP;
extern const String UI_CURSOR_NO_DROP;
extern const String UI_CURSOR_DROP_MOVE;
extern const String UI_CURSOR_DROP_COPY;
extern const String UI_CURSOR_SPLIT_V;
extern const String UI_CURSOR_SPLIT_H;
extern const String UI_CURSOR_ROTATE;
extern const String UI_CURSOR_MAG;
extern const String UI_CURSOR_MAG_PLUS;
extern const String UI_CURSOR_MAG_MINUS;
// "UI_CURSOR_ARROW" again, with a buffer of its own.
extern const String UI_CURSOR_DEFAULT;

// The running application's cursor for a name; null when it gives none
// (or there is no application yet).
const void* GetCursor(const String& name);

// The shell's cursor map: name (by characters) to a JUCE standard cursor.
// It owns the one current cursor object that lookups hand out.
class LCursorMap
{
public:
    LCursorMap();
    ~LCursorMap();
    LCursorMap(const LCursorMap&) = delete;
    LCursorMap& operator=(const LCursorMap&) = delete;

    // A name outside the map asserts and gives the normal cursor.
    const juce::MouseCursor* Load(const String& name);
    const juce::MouseCursor* Current() const { return mCurrent.get(); }

private:
    std::map<String, int> mTypes;
    std::unique_ptr<juce::MouseCursor> mCurrent;
};

} // namespace QF
