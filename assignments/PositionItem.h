#pragma once

#include "core/refcount/Refcounted.h"

#include <QObject>

#include <vector>

class Property;

namespace veyAssignments {
namespace Midi {

// A deck's play and slip position for controller scripts that draw them (jog rings, platter
// displays), interpolated for the moment of drawing from the motion segments the engine
// streams through a ring-buffer property.
class PositionItem : public QObject
{
    Q_OBJECT
public:
    // One motion segment as the engine writes it: 48 bytes.
    struct Segment
    {
        double start;
        double end;
        double slipStart;
        double slipEnd;
        double duration;
        double startTime;
    };
    static_assert(sizeof(Segment) == 48, "the engine writes 48-byte segments");
    static constexpr size_t MaximumQueue = 100;

    explicit PositionItem(const vey::refptr<Property>& property, QObject* parent = nullptr);
    ~PositionItem() override;

    // The same for a given time in seconds of the monotonic raw clock.
    void updateAt(double now);
    size_t queued() const { return m_queue.size(); }

public slots:
    float currentPosition() const { return m_position; }
    float currentSlipPosition() const { return m_slipPosition; }
    void update();

private:
    vey::refptr<Property> m_property;
    float m_position = 0.0f;
    float m_slipPosition = 0.0f;
    double m_endPosition = 0.0;
    double m_endSlipPosition = 0.0;
    std::vector<Segment> m_queue;
};

} // namespace Midi
} // namespace veyAssignments
