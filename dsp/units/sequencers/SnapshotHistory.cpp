/*
 * Keeps past states in a ring where m_head is the next slot to write, m_count the number of valid
 * snapshots and m_depth how far the user has stepped back. push either adds a snapshot at m_head
 * or overwrites the newest one. Steps move only m_depth and copy the chosen snapshot to m_current,
 * leaving the ring as it was; the next push then writes that copy over the newest slot before
 * storing its own state.
 */
#include "dsp/units/sequencers/SnapshotHistory.h"

#include <atomic>
#include <chrono>
#include <cstring>

namespace {

double monotonicSeconds()
{
    using namespace std::chrono;
    // Offset by one second so that the first reading after boot is never the untimed 0.
    return 1.0 + duration<double>(steady_clock::now().time_since_epoch()).count();
}

std::atomic<SnapshotHistory::Clock> g_clock{&monotonicSeconds};

} // namespace

void SnapshotHistory::setClock(Clock clock)
{
    g_clock.store(clock ? clock : &monotonicSeconds);
}

double SnapshotHistory::now()
{
    return g_clock.load()();
}

// Capacity and size are raised to at least 1, so the modulus in slotIndex is never taken by zero.
SnapshotHistory::SnapshotHistory(int capacity, int snapshotSize)
    : m_capacity(capacity > 0 ? capacity : 1), m_size(snapshotSize > 0 ? snapshotSize : 1),
      m_slots(new std::unique_ptr<uint8_t[]>[static_cast<std::size_t>(m_capacity)]),
      m_tags(new int[static_cast<std::size_t>(m_capacity)]())
{
}

SnapshotHistory::~SnapshotHistory() = default;

// The remainder of a negative number is negative in C++, hence the second addition. With capacity
// 4 and m_head 1, two steps back gives -2, then 2, which is slot 2.
int SnapshotHistory::slotIndex(int fromNewest) const
{
    return ((m_head - 1 - fromNewest) % m_capacity + m_capacity) % m_capacity;
}

uint8_t* SnapshotHistory::ensureSlot(int index)
{
    // Taken on first use: most patterns are never edited.
    if (!m_slots[index])
        m_slots[index].reset(new uint8_t[static_cast<std::size_t>(m_size)]());
    return m_slots[index].get();
}

int SnapshotHistory::tag(int fromNewest) const
{
    if (fromNewest < 0 || fromNewest >= m_count)
        return 0;
    return m_tags[slotIndex(fromNewest)];
}

void SnapshotHistory::push(const void* state, int group, int tag, bool noMerge)
{
    if (!state)
        return;
    const std::size_t size = static_cast<std::size_t>(m_size);
    // With snapshots A, B, C and a step back to B, pushing D first turns C into B and then adds D,
    // leaving A, B, B, D.
    if (m_loaded) {
        m_loaded = false;
        uint8_t* newest = ensureSlot(slotIndex(0));
        if (std::memcmp(newest, m_current.get(), size) != 0) {
            std::memcpy(newest, m_current.get(), size);
            m_tags[slotIndex(0)] = m_currentTag;
        }
        // The restored state stays a step of its own: an edit made right after an undo
        // must not merge into it, or undoing that edit would skip what the DJ came back to.
        m_lastGroup = NoGroup;
        m_lastTime = 0.0;
    }
    m_depth = 0;
    if (m_count > 0 && std::memcmp(ensureSlot(slotIndex(0)), state, size) == 0)
        return;
    const double t = now();
    // The two seconds run from the snapshot that was added, as replacing it renews neither group
    // nor time. After group 3 adds one at 10.0 s, group 4 replaces it at 11.5 s but adds its own
    // at 12.1 s.
    if (m_count == 0 || (group != m_lastGroup && (m_lastTime == 0.0 || t - m_lastTime >= MergeSeconds))) {
        m_lastGroup = group;
        m_lastTime = noMerge ? 0.0 : t;
        std::memcpy(ensureSlot(m_head), state, size);
        m_tags[m_head] = tag;
        m_head = (m_head + 1) % m_capacity;
        if (m_count < m_capacity)
            ++m_count;
        return;
    }
    const int newest = slotIndex(0);
    std::memcpy(ensureSlot(newest), state, size);
    m_tags[newest] = tag;
}

// One more than the last group always differs from it, and INT_MAX goes to 0 to avoid signed
// overflow.
void SnapshotHistory::pushStep(const void* state)
{
    push(state, m_lastGroup == INT_MAX ? 0 : m_lastGroup + 1, 0, true);
}

void SnapshotHistory::restore(void* out)
{
    const int i = slotIndex(m_depth);
    const uint8_t* from = ensureSlot(i);
    if (!m_current)
        m_current.reset(new uint8_t[static_cast<std::size_t>(m_size)]);
    std::memcpy(m_current.get(), from, static_cast<std::size_t>(m_size));
    m_currentTag = m_tags[i];
    m_loaded = true;
    if (out)
        std::memcpy(out, from, static_cast<std::size_t>(m_size));
}

bool SnapshotHistory::stepBack(void* out)
{
    if (!canUndo())
        return false;
    ++m_depth;
    restore(out);
    return true;
}

bool SnapshotHistory::stepForward(void* out)
{
    if (!canRedo())
        return false;
    --m_depth;
    restore(out);
    return true;
}

// m_current keeps its memory, but with m_loaded cleared the next push ignores what it holds.
void SnapshotHistory::reset()
{
    m_head = 0;
    m_count = 0;
    m_depth = 0;
    m_lastGroup = -1;
    m_lastTime = 0.0;
    m_loaded = false;
    m_currentTag = 0;
    for (int i = 0; i < m_capacity; ++i) {
        m_slots[i].reset();
        m_tags[i] = 0;
    }
}
