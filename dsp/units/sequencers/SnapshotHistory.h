#pragma once

#include <cstdint>
#include <memory>
#include <vector>

// Undo history of a sequencer's edits: a ring of fixed-size snapshots with an undo depth
// (0 = at the newest). Snapshots are copied on the control side only; the audio thread never
// touches a history.
class SnapshotHistory
{
public:
    SnapshotHistory(int capacity, int snapshotSize);

    // Stores a copy unless it equals the newest snapshot; a push after undo drops the snapshots
    // that redo would have reached.
    void push(const void* state);
    // Steps one snapshot older (undo) or newer (redo) and copies it into out; false with
    // nothing to step to.
    bool undo(void* out);
    bool redo(void* out);
    void reset();

    bool canUndo() const { return m_depth + 1 < m_count; }
    bool canRedo() const { return m_depth > 0; }
    int count() const { return m_count; }
    int depth() const { return m_depth; }

private:
    uint8_t* slot(int fromNewest);

    int m_capacity;
    int m_size;
    std::unique_ptr<uint8_t[]> m_data;
    int m_head = 0; // next slot to write
    int m_count = 0;
    int m_depth = 0;
};
