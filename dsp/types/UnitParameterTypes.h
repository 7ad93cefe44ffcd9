#pragma once

#include <dsp/framework/wzParameterType.h>

#include <atomic>
#include <cstdint>

namespace veyPlugin {
class IDSPInterface;
}

// Parameter types that the effect, instrument and patch units add to the family: shown values
// and texts of their own, everything else as their base.

// Delay times 1..4000 ms on a squared curve; seconds from 999.5 ms on, with the unit to match.
class wzParameterTypeDelayTime : public wzParameterTypeSquared
{
public:
    wzParameterTypeDelayTime(const char* format, const char* unit, float minimum, float maximum);

    void toText(char* buffer, float x) const override;
    void unitText(char* buffer, float x) const override;
};

// A ping-pong loop length shown as the echo interval, half of it.
class ParameterInfoDelayTime : public wzParameterTypeSquared
{
public:
    ParameterInfoDelayTime(const char* format, const char* unit, float minimum, float maximum);

    void toText(char* buffer, float x) const override;
    void unitText(char* buffer, float x) const override;
};

// Seconds, or sixteenths while synced. The owning unit sets the flags and the maximum on an
// object of its own before it hands out the row.
class wzParameterTypeDelay : public wzParameterTypeFloat
{
public:
    wzParameterTypeDelay(float minimum, float maximum);

    void toText(char* buffer, float x) const override;
    void unitText(char* buffer, float x) const override;
    float fromText(const char* text, float current) const override;

    bool sixteenths() const { return m_sixteenths.load(std::memory_order_relaxed); }
    bool squared() const { return m_squared.load(std::memory_order_relaxed); }
    void setSixteenths(bool on) { m_sixteenths.store(on, std::memory_order_relaxed); }
    void setSquared(bool on) { m_squared.store(on, std::memory_order_relaxed); }
    void setMaximum(float maximum) { m_scale.store(maximum, std::memory_order_relaxed); }
    float scale() const { return m_scale.load(std::memory_order_relaxed); }

private:
    // The shown time, seconds or sixteenths.
    float shown(float x) const;

    std::atomic<bool> m_sixteenths{false};
    std::atomic<bool> m_squared{false};
    std::atomic<float> m_scale;
};

// Ratio 1 / (1 - 0.99 x); whole numbers above 0.906.
class wzParameterTypeCompressorRatio : public wzParameterTypeFloat
{
public:
    wzParameterTypeCompressorRatio(const char* format, float minimum, float maximum);

    void toText(char* buffer, float x) const override;
    float fromText(const char* text, float current) const override;

protected:
    float ratio(float x) const { return 1.0f / (1.0f - 0.99f * x); }
};

class wzParameterTypeRatioDyn3 : public wzParameterTypeCompressorRatio
{
public:
    wzParameterTypeRatioDyn3(const char* format, float minimum, float maximum);

    void toText(char* buffer, float x) const override;
};

// "low:high" percentages of a crossover balance.
class wzParameterTypeLoHiBal : public wzParameterTypeFloat
{
public:
    wzParameterTypeLoHiBal(float minimum, float maximum);

    void toText(char* buffer, float x) const override;
};

// Reverb times (x + 0.45) / (1 - x), "+inf" at the top.
class wzParameterTypeW2RevT : public wzParameterTypeFloat
{
public:
    wzParameterTypeW2RevT(const char* format, const char* unit, float minimum, float maximum);

    void toText(char* buffer, float x) const override;
    float fromText(const char* text, float current) const override;
};

class wzParameterTypeW5RevT : public wzParameterTypeW2RevT
{
public:
    using wzParameterTypeW2RevT::wzParameterTypeW2RevT;
};

// Vowel names of the talk box's cyclic vowel range.
class wzParameterTypeVowel : public wzParameterTypeFloat
{
public:
    wzParameterTypeVowel(float minimum, float maximum);

    void toText(char* buffer, float x) const override;
};

// Filter Q 1 / (2 - 1.9 x).
class wzParameterTypeQ : public wzParameterTypeFloat
{
public:
    wzParameterTypeQ(const char* format, float minimum, float maximum);

    void toText(char* buffer, float x) const override;
    float fromText(const char* text, float current) const override;
};

// An exponential time that reads "Linked" at the top.
class wzParameterTypeFbkDel : public wzParameterTypeExp
{
public:
    wzParameterTypeFbkDel(const char* unit, float minimum, float maximum);

    void toText(char* buffer, float x) const override;
    void unitText(char* buffer, float x) const override;
};

// An exponential frequency whose top reads "Off".
class wzParameterTypeWidthAllpass : public wzParameterTypeExp
{
public:
    wzParameterTypeWidthAllpass(const char* unit, float minimum, float maximum);

    void toText(char* buffer, float x) const override;
    void unitText(char* buffer, float x) const override;
};

// An exponential curve warped around the middle: slow in the middle, fast at the ends.
class wzParameterTypeWarpedExp : public wzParameterTypeExp
{
public:
    wzParameterTypeWarpedExp(const char* unit, float minimum, float maximum);

    float fromNormalized(float x) const override;
    float fromText(const char* text, float current) const override;
    float toNormalized(float value) const override;
};

// A morphing oscillator shape 0..300; the format holds the first shape's name.
class wzParameterTypeVacuumWave : public wzParameterTypeFloat
{
public:
    wzParameterTypeVacuumWave(const char* firstWave, float minimum, float maximum);

    void toText(char* buffer, float x) const override;
    void unitText(char* buffer, float x) const override;
};

// A rate or time with 1.0 at the middle of the knob: min..1 linear, 1..max cubic.
class wzParameterTypeLfoRate : public wzParameterTypeFloat
{
public:
    wzParameterTypeLfoRate(const char* unit, float minimum, float maximum);

    void toText(char* buffer, float x) const override;
    float fromText(const char* text, float current) const override;
    float fromNormalized(float x) const override;

    float linear() const { return m_c; }
    float cubic() const { return m_d; }

private:
    float m_c;
    float m_d;
};

// Ratio of two delay times, "100:75" or "75:100".
class wzParameterTypeDelayRatio : public wzParameterTypeFloat
{
public:
    wzParameterTypeDelayRatio(const char* format, float minimum, float maximum);

    void toText(char* buffer, float x) const override;
    float fromText(const char* text, float current) const override;
};

// Mix of two modulation sources, "75:25".
class wzParameterTypeModSourceMix : public wzParameterTypeFloat
{
public:
    wzParameterTypeModSourceMix(const char* format, float minimum, float maximum);

    void toText(char* buffer, float x) const override;
    void unitText(char* buffer, float x) const override;
};

// A linear gain shown in decibels.
class wzParameterTypeLin_dB : public wzParameterTypedB
{
public:
    wzParameterTypeLin_dB(float floor, float maximum);

    float fromText(const char* text, float current) const override;
    float fromNormalized(float x) const override;
    float toNormalized(float value) const override;
};

// The text of whatever a smart knob controls. The knob's target is state of the object, so each
// patch keeps its own objects and sets the target on the thread that asks for the text.
class wzParameterTypeMacroKnobDisplay : public wzParameterTypeFloat
{
public:
    static constexpr int32_t MuteIndex = 0x6d757465; // 'mute'
    static constexpr int32_t SoloIndex = 0x736f6c6f; // 'solo'

    wzParameterTypeMacroKnobDisplay(float minimum, float maximum);

    void setTarget(veyPlugin::IDSPInterface* unit, int32_t index, float value);
    // Ignores x: shows the stored target value through the target row's type, or On/Mute/Solo.
    void toText(char* buffer, float x) const override;

private:
    // Written by the patch's lookup and read by the text request that follows it; single
    // atomic words, so a text asked for on another thread is stale at worst, never torn.
    mutable std::atomic<veyPlugin::IDSPInterface*> m_targetUnit{nullptr};
    std::atomic<int32_t> m_targetIndex{0};
    std::atomic<float> m_targetValue{0.0f};
};

namespace ModMatrixRow {
// A modulation time whose top reads "inf".
class wzParameterTypeExpInf : public wzParameterTypeExp
{
public:
    wzParameterTypeExpInf(const char* unit, float minimum, float maximum);

    void toText(char* buffer, float x) const override;
    void unitText(char* buffer, float x) const override;
};
} // namespace ModMatrixRow

// Envelope times up to the maximum: quadratic to 1 % of it at the middle, then exponential.
class X7EnvelopeTime : public wzParameterTypeFloat
{
public:
    X7EnvelopeTime(const char* format, const char* unit, float minimum, float maximum);

    void toText(char* buffer, float x) const override;
    void unitText(char* buffer, float x) const override;
    float fromText(const char* text, float current) const override;
    float fromNormalized(float x) const override;
    float toNormalized(float value) const override;
};

// The same curve in sixteenth notes while an envelope is synced to the tempo.
class X7EnvelopeTimeSync : public X7EnvelopeTime
{
public:
    X7EnvelopeTimeSync(const char* format, const char* unit, float minimum, float maximum);

    void toText(char* buffer, float x) const override;
    void unitText(char* buffer, float x) const override;
};

// The electric piano's attack: "% Hard" below the middle, "% Soft" above.
class wzParameterAttack : public wzParameterTypeFloat
{
public:
    wzParameterAttack(float minimum, float maximum);

    void toText(char* buffer, float x) const override;
};

// The electric piano's pickup mix between electrostatic and electromagnetic.
class wzParameterPUMix : public wzParameterTypeFloat
{
public:
    wzParameterPUMix(float minimum, float maximum);

    void toText(char* buffer, float x) const override;
};
