#pragma once

#include <QString>

#include <cstdint>
#include <vector>

class wzDSP;

// The undo history of a randomizer: a ring of snapshots with undo and redo counts and the base
// snapshot later randomizations blend around. A snapshot is copied whole, whatever its size,
// so that a kit with long paths or curves is never restored truncated.
class X7RandomizerHistory
{
public:
    explicit X7RandomizerHistory(int capacity);

    void reset(const void* snapshot, int size);
    void push(const void* snapshot, int size);
    // The undo step: the earlier snapshot into out; false when there is none.
    bool previous(std::vector<uint8_t>& out);
    // The redo step.
    bool next(std::vector<uint8_t>& out);
    bool copyBase(std::vector<uint8_t>& out) const;
    void setBase(const void* snapshot, int size);

    int capacity() const { return m_capacity; }
    int undoCount() const { return m_undoCount; }
    int redoCount() const { return m_redoCount; }
    bool hasBase() const { return m_hasBase; }

private:
    int m_capacity;
    std::vector<std::vector<uint8_t>> m_slots;
    std::vector<bool> m_used;
    std::vector<uint8_t> m_base;
    int m_current = 0;
    int m_writeIndex = 0;
    int m_undoCount = 0;
    int m_redoCount = 0;
    bool m_hasBase = false;
};

struct RandomizerGroup
{
    QString name;
    int id;
    int enabled;
};

// What every unit's randomizer offers the host (reached through the unit's 'rand' chunk).
class AbstractRandomizerModel
{
public:
    explicit AbstractRandomizerModel(wzDSP* unit, int capacity = 30) : history(capacity), unit(unit) {}
    virtual ~AbstractRandomizerModel() = default;
    AbstractRandomizerModel(const AbstractRandomizerModel&) = delete;
    AbstractRandomizerModel& operator=(const AbstractRandomizerModel&) = delete;

    virtual void randomize() = 0;
    virtual void undo() = 0;
    virtual void redo() = 0;
    virtual void commit() {}
    virtual std::vector<RandomizerGroup> groups() const { return m_groups; }
    // Mode 0 or 1 stores, 2 toggles; other modes and indices change nothing.
    virtual void setGroupEnabled(int index, int mode);
    virtual void setAllGroupsEnabled(int enabled);
    // The next randomize re-bases on the unit as it then is.
    virtual void restart() { started = false; }
    virtual bool canUndo() const { return history.undoCount() > 0; }
    virtual bool canRedo() const { return history.redoCount() > 0; }

    X7RandomizerHistory history;
    bool started = false;
    wzDSP* unit;

protected:
    // Sets a parameter of the unit and tells the unit's parent, so that the patch, the host and
    // the screen follow a value the randomiser changed.
    void setAndReport(int index, float value);

    std::vector<RandomizerGroup> m_groups;
};
