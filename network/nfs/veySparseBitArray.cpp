/*
 * Keeps a set of page indices as sorted inclusive ranges and merges or splits them as indices come
 * and go. The walks that add, remove or look up an index rely on that order, and the adding ones
 * also join ranges that merely touch. Larger rewrites build a new vector and swap it in under the
 * lock, while readers that need the whole set take a copy through ranges().
 */
#include "network/nfs/veySparseBitArray.h"

#include <QDebug>

#include <algorithm>

veySparseBitArray::veySparseBitArray(const veySparseBitArray& other) : m_ranges(other.ranges()) {}

veySparseBitArray& veySparseBitArray::operator=(const veySparseBitArray& other)
{
    if (this != &other) {
        // The other set's lock is released before this one is taken, so two threads assigning a
        // pair of sets to each other can't deadlock.
        Ranges copy = other.ranges();
        std::lock_guard<std::mutex> lock(m_mutex);
        m_ranges.swap(copy);
    }
    return *this;
}

void veySparseBitArray::set(quint32 page)
{
    const quint64 index = page;
    std::lock_guard<std::mutex> lock(m_mutex);
    // Pages mostly arrive in ascending order: the last range answers without a walk.
    if (!m_ranges.empty() && m_ranges.back().first <= index) {
        Range& last = m_ranges.back();
        if (index == last.last + 1)
            last.last = index;
        else if (index > last.last + 1)
            m_ranges.push_back({index, index});
        return;
    }
    for (auto it = m_ranges.begin(); it != m_ranges.end(); ++it) {
        // A gap remains between the index and this range, so it becomes a range of its own in
        // front, which keeps the order.
        if (it->first > 0 && it->first > index + 1) {
            m_ranges.insert(it, {index, index});
            return;
        }
        if (it->last + 1 < index)
            continue;
        // The range before can't touch the index as well: the walk would have stopped there.
        if (index + 1 == it->first) {
            it->first = index;
        } else if (index == it->last + 1) {
            it->last = index;
            // Filling a one-index gap joins two ranges: with 0-3 and 5-9, set(4) grows the first
            // to 0-4, then takes over 9 and erases the second.
            const auto next = it + 1;
            if (next != m_ranges.end() && next->first == index + 1) {
                it->last = next->last;
                m_ranges.erase(next);
            }
        }
        return;
    }
    // Reached just for an empty set; otherwise the last range settles the matter.
    m_ranges.push_back({index, index});
}

void veySparseBitArray::setRange(quint64 first, quint64 last)
{
    if (first > last)
        return;
    std::lock_guard<std::mutex> lock(m_mutex);
    Ranges merged;
    merged.reserve(m_ranges.size() + 1);
    Range added{first, last};
    bool placed = false;
    for (const Range& r : m_ranges) {
        // Apart from the new range (not even touching it): kept as it is.
        if (r.last + 1 < added.first) {
            merged.push_back(r);
        } else if (added.last + 1 < r.first) {
            if (!placed) {
                merged.push_back(added);
                placed = true;
            }
            merged.push_back(r);
        } else {
            // The new range absorbs what it overlaps or touches and goes in before the first range
            // beyond it. With 0-3, 10-12 and 20-25, setRange(4, 15) grows to 0-15 and leaves 0-15
            // and 20-25.
            added.first = std::min(added.first, r.first);
            added.last = std::max(added.last, r.last);
        }
    }
    if (!placed)
        merged.push_back(added);
    m_ranges.swap(merged);
}

void veySparseBitArray::clear(quint64 first, quint64 last)
{
    if (first > last)
        return;
    std::lock_guard<std::mutex> lock(m_mutex);
    Ranges kept;
    kept.reserve(m_ranges.size() + 1);
    for (const Range& r : m_ranges) {
        if (r.last < first || r.first > last) {
            kept.push_back(r);
            continue;
        }
        // A range reaching past both ends is split: clear(4, 6) turns 0-9 into 0-3 and 7-9. The
        // comparisons also keep first - 1 and last + 1 from wrapping around.
        if (r.first < first)
            kept.push_back({r.first, first - 1});
        if (r.last > last)
            kept.push_back({last + 1, r.last});
    }
    m_ranges.swap(kept);
}

bool veySparseBitArray::contains(quint64 index) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const Range& r : m_ranges) {
        // Ranges ascend, so no later one can hold the index.
        if (index < r.first)
            return false;
        if (index <= r.last)
            return true;
    }
    return false;
}

quint32 veySparseBitArray::rangeCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return quint32(m_ranges.size());
}

quint64 veySparseBitArray::indexCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    quint64 count = 0;
    for (const Range& r : m_ranges)
        count += r.last - r.first + 1;
    return count;
}

veySparseBitArray::Ranges veySparseBitArray::ranges() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_ranges;
}

void veySparseBitArray::assignRanges(const Ranges& ranges)
{
    Ranges copy = ranges;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_ranges.swap(copy);
}

QDebug operator<<(QDebug debug, const veySparseBitArray& set)
{
    QDebugStateSaver saver(debug);
    debug.nospace() << "(" << static_cast<const void*>(&set) << ")";
    for (const veySparseBitArray::Range& r : set.ranges())
        debug << "[" << r.first << "=>" << r.last << "],";
    return debug;
}
