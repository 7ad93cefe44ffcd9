#pragma once

#include "dsp/units/X7Effect.h"

#include <atomic>
#include <cstdint>

// Low shelf, one peaking mid and high shelf around a two-integrator resonator. The mid stage
// is skipped while its gain is flat; every setting glides, through a path that always runs it.
class ThreeBandEQ : public X7Effect
{
public:
    explicit ThreeBandEQ(vey::INode* parent = nullptr, wzStreamInfo* streamInfo = nullptr);

    bool setStreamInfo(wzStreamInfo* info) override;
    using X7Effect::setStreamInfo;
    void setParameterValue(int index, float value) override;
    void process(float** inputs, float** outputs, int frames, int* flags, int offset) override;
    // 9: the curve's point count (1..512).
    bool setChunk(uint32_t id, const void* data, int size) override;
    // 9: the point count; 10: the approximate curve in dB; 11: the handle positions.
    const void* getChunk(uint32_t id, int& size) override;

    bool midStateClear() const;

private:
    enum Value
    {
        M,
        GL,
        F,
        GM,
        Q,
        H,
        GH,
        Out,
        Values,
    };
    void applyAll();
    template <bool Glide, bool WithMid>
    void run(float* const* in, float* const* out, int frames, const float* step);

    float m_target[Values] = {};
    float m_value[Values] = {};
    bool m_changed = false;
    struct Channel
    {
        float xp = 0.0f, s1 = 0.0f, s2 = 0.0f, vp = 0.0f, lo = 0.0f, hi = 0.0f;
    } m_ch[2];

    std::atomic<int> m_points{512};
    int m_pointsReading = 512;
    float m_curve[512] = {};
    struct Handles
    {
        float zero;
        int32_t low, bottom, top, high, last;
    } m_handles{};
};
