#pragma once

#include <cstdint>

struct X7PartRecord;

// One controller assignment: a source (a controller, knob, keyswitch ...) drives a target
// parameter of a part or of the patch between min and max, by its mode. Relative (mode 2)
// assignments also sit on their target slot's modulation chain, whose offsets add to the
// slot's base value.
struct X7Assignment
{
    enum Mode
    {
        Absolute = 0,
        Switch = 1,
        Relative = 2,
        Trigger = 4,
        Held = 5,
        Toggle = 6,
        Gate = 7,
        Velocity = 8,
    };

    virtual ~X7Assignment();
    // Links `other` after the last assignment of this list.
    void append(X7Assignment* other);

    X7Assignment* next = nullptr;
    X7Assignment* nextInChain = nullptr;
    bool enabled = true;
    X7PartRecord* target = nullptr;
    uint32_t targetIndex = 0;
    float min = 0.0f;
    float max = 1.0f;
    // The source's last value, or the on/off state of the button-like modes.
    float value = 0.0f;
    int32_t mode = Absolute;
    // Set until the assignment is first applied; a list whose head was never applied is
    // replaced whole by the next assignment added.
    bool dirty = true;
};
