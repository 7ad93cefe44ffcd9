/*
 * Manages assignment lists, where each node owns what follows it through next but not through
 * nextInChain, and translates modes to and from document text.
 */
#include "dsp/patch/X7Assignment.h"

X7Assignment::~X7Assignment()
{
    // The rest of the list goes with its head, one after the other.
    X7Assignment* rest = next;
    next = nullptr;
    while (rest) {
        X7Assignment* following = rest->next;
        // Unlinked first so that the node's own destructor finds nothing to delete; a long list
        // would otherwise recurse.
        rest->next = nullptr;
        delete rest;
        rest = following;
    }
}

void X7Assignment::append(X7Assignment* other)
{
    // The list takes ownership of other, which must not already be in it, or the links would form
    // a cycle.
    X7Assignment* last = this;
    while (last->next)
        last = last->next;
    last->next = other;
}

const char* X7Assignment::modeName(int mode)
{
    static const char* const names[ModeCount] = {nullptr,    "Switch",  "Relative", "Proportional",
                                                 "Current",  "Trigger", "Toggle",   "Held",
                                                 "Velocity", "Glide",   "DrumPad"};
    return mode > 0 && mode < ModeCount ? names[mode] : nullptr;
}

int X7Assignment::modeFromText(const char* text, int current)
{
    if (!text)
        return current;
    // Empty text reads the terminator and falls to default.
    switch (text[0]) {
    case 'S':
        return Switch;
    case 'R':
        return Relative;
    case 'P':
        return Proportional;
    case 'C':
        return Current;
    case 'T':
        return text[1] == 'r' ? Trigger : Toggle;
    case 'H':
        return Held;
    case 'V':
        return Velocity;
    case 'G':
        return Glide;
    case 'D':
        return DrumPad;
    default:
        return current;
    }
}
