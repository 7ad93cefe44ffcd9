/*
 * Moves a play position smoothly between the blocks in which it is reported. The item resolves its
 * property and hands it to a scene-graph node; before a frame, that node's preprocess finds the
 * ring behind the property and step moves its records into a queue. The record whose time span
 * contains now is interpolated, and without one the node rests at the last known end. The queue
 * and the last ends carry over between frames, so the node has to be kept rather than rebuilt.
 */
#include "gui/waveform/WaveFormPositionItem.h"

#include "engine/deck/util/HighPerformanceTimerDebug.h"
#include "core/statetree/LockFreeRingBuffer.h"
#include "core/statetree/QObjProperty.h"
#include "translators/LockFreeRingBufferTranslator.h"

PositionAnimationNode::PositionAnimationNode(const vey::refptr<Property>& p)
    : property(p), m_timer(std::make_unique<HighPerformanceTimerDebug>())
{
    // Without this flag the renderer would not call preprocess.
    setFlag(UsePreprocess, true);
    // Reserved up front so that draining never allocates while the queue stays under its cap.
    m_queue.reserve(MaxQueuedRecords + 1);
}

PositionAnimationNode::~PositionAnimationNode() = default;

void PositionAnimationNode::setProperty(const vey::refptr<Property>& p)
{
    property = p;
}

double PositionAnimationNode::monotonicNow()
{
    return HighPerformanceTimerDebug::now();
}

void PositionAnimationNode::preprocess()
{
    const double now = m_clock ? m_clock() : monotonicNow();
    vey::refptr<LockFreeRingBuffer> ring;
    if (property) {
        // Looked up again for each frame, so a changed property takes effect at once; the local
        // reference keeps the ring alive during step.
        if (auto translator = translatorCast<LockFreeRingBufferTranslator>(property))
            ring = translator->ringBuffer();
    }
    step(ring.get(), now);
}

void PositionAnimationNode::showLastEnd()
{
    primaryPosition = float(lastPrimaryEnd);
    secondaryPosition = float(lastSecondaryEnd);
}

void PositionAnimationNode::step(LockFreeRingBuffer* ring, double now)
{
    // Without a position ring (no property, or one that carries something else) the records still
    // queued belong to a position that is no longer followed: show where it last ended.
    if (!ring) {
        showLastEnd();
        return;
    }
    {
        PositionRecord record;
        // The size check leaves a partly written record in the ring until the rest has arrived.
        while (ring->filled() >= int32_t(sizeof(PositionRecord)) &&
               ring->read(&record, int32_t(sizeof record))) {
            // The queue grows to 101 records at most, which is what the constructor reserved. One
            // more empties it, and whatever is still in the ring waits for the next frame.
            if (m_queue.size() > size_t(MaxQueuedRecords)) {
                // A stalled render thread: jump to where the position last ended instead of
                // replaying the backlog.
                m_queue.clear();
                showLastEnd();
                return;
            }
            m_queue.push_back(record);
        }
    }
    if (m_queue.empty()) {
        showLastEnd();
        return;
    }
    size_t keepFrom = 0;
    const PositionRecord* lastWalked = nullptr;
    bool current = false;
    for (size_t i = 0; i < m_queue.size(); ++i) {
        const PositionRecord& r = m_queue[i];
        const double s = r.startTime;
        const double e = s + r.duration;
        // Both ends count, so at a shared boundary the earlier record wins and shows its end.
        if (s <= now && now <= e) {
            // Start 10.0, duration 0.01 and now 10.005 give f = 0.5, so a primary position going
            // from 1000 to 1480 shows 1240. A record of zero duration takes f = 1, its end, which
            // avoids a division by zero.
            const double f = e > s ? (now - s) / (e - s) : 1.0;
            primaryPosition = float(r.primaryStart * (1.0 - f) + f * r.primaryEnd);
            secondaryPosition = float(r.secondaryStart * (1.0 - f) + f * r.secondaryEnd);
            loopRollStart = float(r.loopRollStart);
            loopRollEnd = float(r.loopRollEnd);
            loopRollActive = r.loopRollActive != 0;
            slipModeActive = r.slipModeActive != 0;
            inSliceAction = r.inSliceAction != 0;
            current = true;
            break;
        }
        if (e < now)
            keepFrom = i;
        lastPrimaryEnd = r.primaryEnd;
        lastSecondaryEnd = r.secondaryEnd;
        lastWalked = &r;
    }
    if (!current) {
        showLastEnd();
        if (lastWalked) {
            loopRollStart = float(lastWalked->loopRollStart);
            loopRollEnd = float(lastWalked->loopRollEnd);
            loopRollActive = lastWalked->loopRollActive != 0;
            slipModeActive = lastWalked->slipModeActive != 0;
            inSliceAction = lastWalked->inSliceAction != 0;
        }
    }
    // Comes last because lastWalked points into the queue. The newest finished record is kept: if
    // records 0 and 1 are over and 2 is current, just record 0 goes.
    if (keepFrom > 0)
        m_queue.erase(m_queue.begin(), m_queue.begin() + std::ptrdiff_t(keepFrom));
}

WaveFormPositionItem::WaveFormPositionItem(QQuickItem* parent) : QQuickItem(parent)
{
    setFlag(ItemHasContents, true);
}

WaveFormPositionItem::~WaveFormPositionItem() = default;

// The old connection is cut first, or the former property would still raise positionChanged. With
// a null property the node finds no ring and stays at its last end.
void WaveFormPositionItem::setPositionProperty(QObjProperty* property)
{
    if (m_translatorConnection)
        disconnect(m_translatorConnection);
    m_translatorConnection = {};
    m_positionProperty = property;
    vey::refptr<Property> p = property ? property->property() : vey::refptr<Property>();
    if (m_node)
        m_node->setProperty(p);
    if (p) {
        if (auto translator = translatorCast<LockFreeRingBufferTranslator>(p))
            m_translatorConnection = connect(translator.get(), &LockFreeRingBufferTranslator::changed, this,
                                             &WaveFormPositionItem::positionChanged);
    }
    emit positionPropertyChanged();
    update();
}

int WaveFormPositionItem::currentPosition() const
{
    // Drops the fraction, so 1240.7 reads as 1240; before the first frame there is no node and the
    // result is 0.
    return m_node ? int(m_node->primaryPosition) : 0;
}

QSGNode* WaveFormPositionItem::updatePaintNode(QSGNode* oldNode, UpdatePaintNodeData*)
{
    // No old node after the first frame: the scene graph dropped ours with its window.
    if (!m_node || !oldNode)
        m_node = new PositionAnimationNode(m_positionProperty ? m_positionProperty->property()
                                                              : vey::refptr<Property>());
    // The scene graph owns the returned node; m_node merely borrows it.
    return m_node;
}
