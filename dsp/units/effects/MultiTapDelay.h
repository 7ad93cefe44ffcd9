#pragma once

#include "dsp/units/UnitRow.h"
#include "dsp/units/X7Effect.h"
#include "dsp/units/blocks/X7SampleBuffer.h"

#include <dsp/types/UnitParameterTypes.h>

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

    static constexpr int Gains = 5; // front left, front right, rear left, rear right, centre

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
    float tapGainLeft(int tap) const { return m_tap[tap].gain[0]; }
    float tapGainRight(int tap) const { return m_tap[tap].gain[1]; }
    float tapGain(int tap, int channel) const { return m_tap[tap].gain[channel]; }
    bool tapFading(int tap) const { return m_tap[tap].position > 0.0f; }
    int fromTarget() const { return m_fromT.load(std::memory_order_relaxed); }
    int toTarget() const { return m_toT.load(std::memory_order_relaxed); }

protected:
    // Where the rows of a variant sit, and what it outputs.
    struct Layout
    {
        const wzUnitTable* table;
        int firstTap, stride, mix, centre, preset;
        const float* presets;
        int presetCount, presetFloats;
        int loopId, fitsId;
        bool surround;
    };
    MultiTapDelay(vey::INode* parent, wzStreamInfo* streamInfo, const Layout& layout);

private:
    struct Tap
    {
        int current = 0, next = 0;
        std::atomic<int> pending{-1};
        float gain[Gains] = {}, goal[Gains] = {};
        std::atomic<float> target[Gains] = {};
        float position = 0.0f;
    };

    int tapRow(int tap, int field) const { return m_layout.firstTap + m_layout.stride * tap + field; }

    void applyDelay();
    void applyRouting();
    void updateTap(int tap);
    void snap(bool fadeIn);
    void renderBlock(float** inputs, float** outputs, int at, int n, int channels, bool surroundIn);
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

    Layout m_layout;
    wzParameterTypeDelay m_delayType{0.0f, 4.0f};
    wzParameterTypeDelay m_tapTypes[Taps] = {
        {0.0f, 4.0f}, {0.0f, 4.0f}, {0.0f, 4.0f}, {0.0f, 4.0f}, {0.0f, 4.0f}};
    // Both forms of each row carry the unit's own type.
    UnitRow m_delay;
    UnitRow m_taps[Taps];
};
