#pragma once

#include "units/UnitRow.h"
#include "units/X7Effect.h"
#include "units/blocks/X7SampleBuffer.h"

#include <types/UnitParameterTypes.h>

#include <atomic>

// Five taps on one line at fractions of a master delay, each with level, switch and pan; one
// feedback path from a chosen tap back to the input or to another tap's place. Every tap or
// routing change crossfades the read positions while the gains glide, so nothing clicks.
// The delay and the five tap delays show seconds or, while synced, sixteenths; a tap's scale
// is the current master delay. Each instance sets its own time types.
class MultiTapDelay : public X7Effect
{
public:
    static constexpr int Taps = 5;
    static constexpr int PresetId = 28;
    static constexpr int LoopId = 30;
    static constexpr int FitsId = 31;

    explicit MultiTapDelay(vey::INode* parent = nullptr, wzStreamInfo* streamInfo = nullptr);

    const wzParameterDescription* parameterInfo(int index) override;
    bool setStreamInfo(wzStreamInfo* info) override;
    using X7Effect::setStreamInfo;
    void tempoChanged(unsigned flags) override;
    void process(float** inputs, float** outputs, int frames, int* flags, int offset) override;
    void setParameterValue(int index, float value) override;
    // 28: the preset row; 30: answered while the loop recirculates; 31: while the bar fits.
    const void* getChunk(uint32_t id, int& size) override;

    float masterDelay() const { return m_D.load(std::memory_order_relaxed); }
    int lineLength() const { return m_N; }
    int tapDelay(int tap) const { return m_tap[tap].current; }
    float tapGainLeft(int tap) const { return m_tap[tap].gainL; }
    float tapGainRight(int tap) const { return m_tap[tap].gainR; }
    bool tapFading(int tap) const { return m_tap[tap].position > 0.0f; }
    int fromTarget() const { return m_fromT.load(std::memory_order_relaxed); }
    int toTarget() const { return m_toT.load(std::memory_order_relaxed); }

private:
    struct Tap
    {
        int current = 0, next = 0;
        std::atomic<int> pending{-1};
        float gainL = 0.0f, gainR = 0.0f, goalL = 0.0f, goalR = 0.0f;
        std::atomic<float> targetL{0.0f}, targetR{0.0f};
        float position = 0.0f;
    };

    void applyDelay();
    void applyRouting();
    void updateTap(int tap);
    void snap(bool fadeIn);
    void renderBlock(const float* inL, const float* inR, float* outL, float* outR, int n);
    int listIndex(int row) const;

    FloatBuffer m_A, m_B;
    int m_N = 0;
    int m_write = 0;
    Tap m_tap[Taps];
    int m_fromCur = 0, m_fromNext = 0, m_toCur = 0, m_toNext = 0;
    float m_routePos = 0.0f;
    float m_dry = 1.0f, m_fb = 0.0f, m_fade = 0.0f;
    float m_inH = 0.0f, m_inL = 0.0f, m_fbH = 0.0f, m_fbL = 0.0f;
    int m_chunk = 4;

    // Written by the control side.
    std::atomic<bool> m_sync{true}, m_fits{true}, m_idle{false};
    std::atomic<float> m_D{0.0f};
    std::atomic<int> m_fromT{0}, m_toT{0};
    std::atomic<float> m_dryT{1.0f}, m_fbT{0.0f}, m_wet{0.0f};
    std::atomic<float> m_cL{0.0f}, m_cH{1.0f};

    wzParameterTypeDelay m_delayType{0.0f, 4.0f};
    wzParameterTypeDelay m_tapTypes[Taps] = {
        {0.0f, 4.0f}, {0.0f, 4.0f}, {0.0f, 4.0f}, {0.0f, 4.0f}, {0.0f, 4.0f}};
    // Both forms of each row carry the unit's own type.
    UnitRow m_delay{UnitTables::MultiTapDelay, 1, &m_delayType};
    UnitRow m_taps[Taps] = {{UnitTables::MultiTapDelay, 9, &m_tapTypes[0]},
                            {UnitTables::MultiTapDelay, 13, &m_tapTypes[1]},
                            {UnitTables::MultiTapDelay, 17, &m_tapTypes[2]},
                            {UnitTables::MultiTapDelay, 21, &m_tapTypes[3]},
                            {UnitTables::MultiTapDelay, 25, &m_tapTypes[4]}};
};
