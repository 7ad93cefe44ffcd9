#pragma once

#include "dsp/units/effects/Delay.h"

// The delay with an envelope follower on its input: the input level turns the feedback and
// the wet level down (ducking the echoes while the input plays) or up. Everything else is the
// plain delay's.
class DynamicDelay : public Delay
{
public:
    explicit DynamicDelay(vey::INode* parent = nullptr, wzStreamInfo* streamInfo = nullptr);

    // 'PTCC' turns Sync off; every other tag is refused.
    bool setChunk(uint32_t id, const void* data, int size) override;

    float envelope() const { return m_e2; }

protected:
    bool applyRow(int index) override;
    void resetEnvelope() override { m_e1 = m_e2 = 0.0f; }
};
