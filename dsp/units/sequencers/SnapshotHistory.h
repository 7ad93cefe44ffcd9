#pragma once

#include <climits>
#include <cstdint>
#include <memory>

// Undo history of a sequencer's edits: a ring of fixed-size snapshots with a step position
// (0 = at the newest). Pushes are grouped: a push of the group that made the newest snapshot,
// or of another group less than two seconds after a timed snapshot, replaces the newest one,
// so that quick successive edits on the screen come back as one undo step. Snapshots are
// copied on the control side only; the audio thread never touches a history.
class SnapshotHistory
{
public:
    // Seconds on a monotonic clock. A time of 0 means "untimed", so a clock never returns it.
    using Clock = double (*)();

    // The group of the state before a unit's first edit, pushed untimed.
    static constexpr int FirstStateGroup = -2;
    static constexpr double MergeSeconds = 2.0;

    SnapshotHistory(int capacity, int snapshotSize);
    ~SnapshotHistory();
    SnapshotHistory(const SnapshotHistory&) = delete;
    SnapshotHistory& operator=(const SnapshotHistory&) = delete;

    // Stores state (snapshot size bytes) unless it equals the newest snapshot. A new snapshot
    // is added when group differs from the last added one and that one was untimed or is at
    // least two seconds old; otherwise the newest is replaced. noMerge stores the snapshot
    // untimed, so the next push of another group always adds one. tag is kept with the slot.
    void push(const void* state, int group, int tag = 0, bool noMerge = false);
    // A step of its own (unless equal to the newest), for histories where every push counts.
    void pushStep(const void* state);

    // One snapshot older or newer into out; false with nothing to step to. The restored
    // state is remembered: the next push settles it as the newest snapshot first, so that an
    // edit made after a step follows what the DJ saw.
    bool stepBack(void* out);
    bool stepForward(void* out);
    bool undo(void* out) { return stepBack(out); }
    bool redo(void* out) { return stepForward(out); }
    // Drops every snapshot and frees the slots.
    void reset();

    bool canUndo() const { return m_depth + 1 < m_count; }
    bool canRedo() const { return m_depth > 0; }
    int count() const { return m_count; }
    int depth() const { return m_depth; }
    // The ring slot the next snapshot goes to.
    int writePosition() const { return m_head; }
    int capacity() const { return m_capacity; }
    // The tag stored with the snapshot that many steps before the newest (0 when none).
    int tag(int fromNewest) const;

    // Tests move time by hand; nullptr restores the monotonic clock.
    static void setClock(Clock clock);
    static double now();

private:
    static constexpr int NoGroup = INT_MIN;

    int slotIndex(int fromNewest) const;
    uint8_t* ensureSlot(int index);
    void restore(void* out);

    int m_capacity;
    int m_size;
    std::unique_ptr<std::unique_ptr<uint8_t[]>[]> m_slots;
    std::unique_ptr<int[]> m_tags;
    std::unique_ptr<uint8_t[]> m_current; // what the last step restored
    bool m_loaded = false;
    int m_currentTag = 0;
    int m_head = 0; // next slot to write
    int m_count = 0;
    int m_depth = 0;
    int m_lastGroup = -1;
    double m_lastTime = 0.0;
};

using X7EditHistory = SnapshotHistory;
using X7SnapshotHistory = SnapshotHistory;
