#pragma once

#include <cstdint>

struct X7PartRecord;

// One controller assignment: a source (a controller, knob, keyswitch ...) drives a target
// parameter of a part or of the patch between min and max, by its mode. Relative (mode 2)
// assignments also sit on their target slot's modulation chain, whose offsets add to the
// slot's base value.
struct X7Assignment
{
    // The numbers are stored in patch documents by name (modeName), read back by letter.
    enum Mode
    {
        Absolute = 0,
        Switch = 1,
        Relative = 2,
        Proportional = 3,
        Current = 4,
        Trigger = 5,
        Toggle = 6,
        Held = 7,
        Velocity = 8,
        Glide = 9,
        DrumPad = 10,
        ModeCount
    };
    // The document name of a mode; null for 0 and for unknown numbers.
    static const char* modeName(int mode);
    // The mode a document's text names: by its first letter ("T" then "r" is Trigger, any
    // other "T" Toggle); `current` when the text names none.
    static int modeFromText(const char* text, int current);
    // No target parameter yet.
    static constexpr uint32_t NoDest = 0xFFFFFFFFu;

    virtual ~X7Assignment();
    // Links `other` after the last assignment of this list.
    void append(X7Assignment* other);

    X7Assignment* next = nullptr;
    X7Assignment* nextInChain = nullptr;
    bool enabled = true;
    // Held off by its source while that source does not run (a stopped automation lane);
    // a state of the running patch, never stored.
    bool paused = false;
    X7PartRecord* target = nullptr;
    uint32_t targetIndex = NoDest;
    float min = 0.0f;
    float max = 1.0f;
    // The source's last value, or the on/off state of the button-like modes.
    float value = 0.5f;
    int32_t mode = Absolute;
    // A link offered for learning, not yet confirmed by its source moving: documents leave it
    // out, and a list whose head is temporary is replaced whole by the next link added.
    bool temporary = false;
};
