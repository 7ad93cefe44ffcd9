#pragma once

#include "core/statetree/LockFreeRingBuffer.h"
#include "core/statetree/Translator.h"
#include "core/thread/SpinLock.h"

// Carries a ring-buffer descriptor (tag 24). Producer and consumer work on the ring itself; a
// write of any value to the property only tells the consumers, through `changed`, that there
// is something to read. The translator keeps the ring it resolved alive while it lives.
class LockFreeRingBufferTranslator : public Translator
{
    Q_OBJECT

public:
    explicit LockFreeRingBufferTranslator(const vey::WeakRef<Property>& property);
    ~LockFreeRingBufferTranslator() override;

    // The ring the current value names; null when it names none or one that is gone.
    vey::refptr<LockFreeRingBuffer> ringBuffer() const;

    State transformValue(const State& current, const State& incoming) override;
    void notifyStateChanged() override;

signals:
    void changed();

public slots:
    void toJson(QJsonObject& json, const State& state) override;
    void fromJson(QJsonObject json) override;

private:
    mutable vey::SpinLock m_ringLock;
    mutable vey::refptr<LockFreeRingBuffer> m_ring;
};
