#pragma once

#include "dsp/units/X7Effect.h"
#include "dsp/units/blocks/X7CrossoverFilter.h"

#include <atomic>
#include <cstdint>

// Noise gate with hold, a range that turns it into a ducker below 0 %, and a key filter
// (crossover high-pass and two-pole low-pass) that can be listened to.
class Gate : public X7Effect
{
public:
    explicit Gate(vey::INode* parent = nullptr, wzStreamInfo* streamInfo = nullptr);

    bool setStreamInfo(wzStreamInfo* info) override;
    using X7Effect::setStreamInfo;
    void setParameterValue(int index, float value) override;
    void process(float** inputs, float** outputs, int frames, int* flags, int offset) override;
    // 9: 2 when the key opened the gate in the last block, else 1 with a hold set, else 0.
    const void* getChunk(uint32_t id, int& size) override;

    float gain() const { return m_g; }
    int holdCounter() const { return m_holdCounter; }

private:
    void applyAll();

    float m_g = 0.0f;
    float m_threshold = 0.0f;
    float m_attack = 1.0f, m_release = 0.0f;
    float m_openTarget = 1.0f, m_open = 1.0f, m_closedTarget = 1e-8f, m_closed = 1e-8f;
    int m_holdLength = 0, m_holdCounter = 0;
    int m_keyMode = 0;
    float m_lowpass = 1.0f;
    float m_s1[2] = {}, m_s2[2] = {};
    double m_highpass = 0.0, m_highpassApplied = -1.0;
    X7CrossoverFilter m_cross[2];

    std::atomic<int> m_reported{0};
    int m_reading = 0;
};
