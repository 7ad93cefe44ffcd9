/*
 * Works out the play and slip position for a given moment from queued motion segments. update
 * reads the clock and hands the time to updateAt, which drains the ring buffer into m_queue,
 * interpolates in the segment that covers the time, and drops older ones. The last known ends are
 * kept between calls as the fallback when no segment applies.
 */
#include "assignments/PositionItem.h"

#include "core/statetree/Property.h"
#include "translators/LockFreeRingBufferTranslator.h"

#include <ctime>

namespace veyAssignments {
namespace Midi {

PositionItem::PositionItem(const vey::refptr<Property>& property, QObject* parent)
    : QObject(parent), m_property(property)
{
    m_queue.reserve(MaximumQueue + 1);
}

PositionItem::~PositionItem() = default;

void PositionItem::update()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC_RAW, &now);
    // Steps of 65,536 ns, like the engine's own stamps.
    updateAt(double(now.tv_sec) + double(now.tv_nsec & ~0xFFFFL) * 1e-9);
}

void PositionItem::updateAt(double now)
{
    vey::refptr<LockFreeRingBufferTranslator> translator =
        m_property ? translatorCast<LockFreeRingBufferTranslator>(m_property) : nullptr;
    // Without a ring-buffer translator both positions keep their last values.
    if (!translator)
        return;
    if (vey::refptr<LockFreeRingBuffer> ring = translator->ringBuffer()) {
        Segment segment;
        while (ring->read(&segment, int32_t(sizeof segment))) {
            // The queue holds up to 101 segments; one more clears it, and that segment is lost
            // too.
            if (m_queue.size() <= MaximumQueue) {
                m_queue.push_back(segment);
                continue;
            }
            // Far behind: start afresh from the last known end.
            m_queue.clear();
            m_position = float(m_endPosition);
            m_slipPosition = float(m_endSlipPosition);
            return;
        }
    }
    if (m_queue.empty()) {
        m_position = float(m_endPosition);
        m_slipPosition = float(m_endSlipPosition);
        return;
    }
    size_t newestFinished = 0;
    for (size_t i = 0; i < m_queue.size(); ++i) {
        const Segment& s = m_queue[i];
        const double c = s.startTime;
        const double d = c + s.duration;
        if (d < now)
            newestFinished = i;
        if (c <= now && now <= d) {
            // With start time 10, duration 2 and positions 4 to 8, time 10.5 gives t = 0.25 and
            // position 5. A zero duration takes the end.
            const double t = d > c ? (now - c) / (d - c) : 1.0;
            m_position = float(s.start * (1.0 - t) + s.end * t);
            m_slipPosition = float(s.slipStart * (1.0 - t) + s.slipEnd * t);
            break;
        }
        m_endPosition = s.end;
        m_endSlipPosition = s.slipEnd;
        if (i + 1 == m_queue.size()) {
            m_position = float(m_endPosition);
            m_slipPosition = float(m_endSlipPosition);
        }
    }
    // The newest finished segment itself stays queued; just those before it go.
    m_queue.erase(m_queue.begin(), m_queue.begin() + long(newestFinished));
}

} // namespace Midi
} // namespace veyAssignments
