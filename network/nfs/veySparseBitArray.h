#pragma once

#include <QMetaType>
#include <QtGlobal>

#include <mutex>
#include <vector>

class QDebug;

// A set of page indices kept as ascending, disjoint inclusive ranges: files are read and
// rewritten in long runs, so a few ranges describe them. Every operation takes the set's own
// lock, so the network thread may fill a set while a reader thread looks at it.
class veySparseBitArray
{
public:
    struct Range
    {
        quint64 first = 0;
        quint64 last = 0;
        bool operator==(const Range& other) const { return first == other.first && last == other.last; }
        bool operator!=(const Range& other) const { return !(*this == other); }
    };
    using Ranges = std::vector<Range>;

    veySparseBitArray() = default;
    veySparseBitArray(std::initializer_list<Range> ranges) : m_ranges(ranges) {}
    // A copy has its own lock.
    veySparseBitArray(const veySparseBitArray& other);
    veySparseBitArray& operator=(const veySparseBitArray& other);

    // Adds one index; a range it touches grows (and joins the next one when they meet).
    void set(quint32 index);
    // Adds every index of the inclusive range, at the cost of the ranges it meets.
    void setRange(quint64 first, quint64 last);
    // Removes every index of the inclusive range; indices not in the set are ignored.
    void clear(quint64 first, quint64 last);
    bool contains(quint64 index) const;
    quint32 rangeCount() const;
    quint64 indexCount() const;
    bool isEmpty() const { return rangeCount() == 0; }
    // A copy, for walking without holding the lock.
    Ranges ranges() const;
    // Takes the ranges as they are: they must already be ascending and disjoint.
    void assignRanges(const Ranges& ranges);

    bool operator==(const veySparseBitArray& other) const { return ranges() == other.ranges(); }

private:
    mutable std::mutex m_mutex;
    Ranges m_ranges;
};

// "(" identity ")" then "[first=>last]," per range.
QDebug operator<<(QDebug debug, const veySparseBitArray& set);

Q_DECLARE_METATYPE(veySparseBitArray)
