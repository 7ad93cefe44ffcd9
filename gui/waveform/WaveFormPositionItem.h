#pragma once

#include "core/refcount/Refcounted.h"
#include "core/statetree/QObjProperty.h"

#include <QQuickItem>
#include <QSGNode>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class HighPerformanceTimerDebug;
class LockFreeRingBuffer;
class Property;

// One play-position record as the engine writes it for each audio block: 72 bytes, copied byte
// for byte through the ring.
struct PositionRecord
{
    double primaryStart = 0.0;
    double primaryEnd = 0.0;
    double duration = 0.0;
    double secondaryStart = 0.0;
    double secondaryEnd = 0.0;
    double loopRollStart = 0.0;
    double loopRollEnd = 0.0;
    uint8_t loopRollActive = 0;
    uint8_t slipModeActive = 0;
    uint8_t inSliceAction = 0;
    uint8_t reserved[5] = {};
    double startTime = 0.0;
};
static_assert(sizeof(PositionRecord) == 72, "position records are 72 bytes");

// Drains the play-position ring before every frame and interpolates the position for now.
class PositionAnimationNode : public QSGNode
{
public:
    static constexpr int MaxQueuedRecords = 100;
    using Clock = std::function<double()>;

    explicit PositionAnimationNode(const vey::refptr<Property>& property);
    ~PositionAnimationNode() override;

    void setProperty(const vey::refptr<Property>& property);
    void preprocess() override;
    // The per-frame step with a ring and a time of its own (seconds of the raw monotonic clock,
    // already reduced to its resolution).
    void step(LockFreeRingBuffer* ring, double now);
    // The raw monotonic clock at the resolution the records are stamped with; tests put a clock
    // of their own in.
    static double monotonicNow();
    void setClock(Clock clock) { m_clock = std::move(clock); }

    int queuedRecords() const { return int(m_queue.size()); }

    vey::refptr<Property> property;
    float primaryPosition = 0.0f;
    float secondaryPosition = 0.0f;
    bool loopRollActive = false;
    float loopRollStart = 0.0f;
    float loopRollEnd = 0.0f;
    bool slipModeActive = false;
    double lastPrimaryEnd = 0.0;
    double lastSecondaryEnd = 0.0;
    bool inSliceAction = false;

private:
    void showLastEnd();

    std::unique_ptr<HighPerformanceTimerDebug> m_timer;
    std::vector<PositionRecord> m_queue;
    Clock m_clock;
};

// An invisible item that turns the deck's play-position property into a smoothly moving position.
class WaveFormPositionItem : public QQuickItem
{
    Q_OBJECT
    Q_PROPERTY(QObjProperty* positionProperty READ positionProperty WRITE setPositionProperty NOTIFY
                   positionPropertyChanged)

public:
    explicit WaveFormPositionItem(QQuickItem* parent = nullptr);
    ~WaveFormPositionItem() override;

    QObjProperty* positionProperty() const { return m_positionProperty; }
    void setPositionProperty(QObjProperty* property);
    Q_INVOKABLE int currentPosition() const;
    PositionAnimationNode* animationNode() const { return m_node; }

signals:
    void positionPropertyChanged();
    void positionChanged();

protected:
    QSGNode* updatePaintNode(QSGNode* oldNode, UpdatePaintNodeData* data) override;

private:
    QObjProperty* m_positionProperty = nullptr;
    QMetaObject::Connection m_translatorConnection;
    PositionAnimationNode* m_node = nullptr;
};
