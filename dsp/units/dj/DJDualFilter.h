#pragma once

#include "dsp/units/X7Effect.h"
#include "dsp/units/blocks/FilterRbj.h"

#include <atomic>
#include <memory>

// The one-knob DJ filter of a sampler bus: left of centre a four-pole low pass closes, right of
// centre a two-pole high pass opens, and around the centre both are bypassed. Each filter
// smooths its cutoff and resonance towards the set values and cross-fades itself in and out, so
// a filter at its neutral cutoff costs nothing.
class StereoDualFilter
{
public:
    // The biquad sections of one filter; left and right run through their own.
    class FilterStage
    {
    public:
        virtual ~FilterStage() = default;
        virtual void process(float* left, float* right) = 0;
        virtual void setCoefficients(const veyFilter::BiquadCoefficients& c) = 0;
        virtual void reset() = 0;
    };
    class FourPoleFilterStage;
    class TwoPoleFilterStage;

    class Filter
    {
    public:
        enum class Routine : int
        {
            Bypass,
            Fade,
            Smooth,
            Steady,
        };

        // Takes the stage; neutral: the cutoff at which the filter is transparent.
        Filter(std::unique_ptr<FilterStage> stage, float neutralCutoff);
        virtual ~Filter() = default;

        // Takes the designer and sets the filter up for the rate without smoothing.
        void setDesigner(std::unique_ptr<veyFilter::FilterRbjBase> designer, float sampleRate);
        void setCutoff(float hz);
        void setQ(float q);
        virtual void process(float** buffers, int frames);

        float cutoff() const { return m_cutoff; }
        float q() const { return m_q; }
        float wet() const { return m_wet; }
        float targetCutoff() const { return m_targetCutoff.load(std::memory_order_relaxed); }
        Routine routine() const { return m_routine.load(std::memory_order_relaxed); }
        float neutralCutoff() const { return m_neutralCutoff; }

    private:
        void fadeBlock(float** buffers, int frames);
        void smoothBlock(float** buffers, int frames);
        void steadyBlock(float** buffers, int frames);
        // Snaps or steps cutoff and q; true while either still moves.
        bool updateSteps();
        void applyCoefficients();

        std::unique_ptr<veyFilter::FilterRbjBase> m_designer;
        std::unique_ptr<FilterStage> m_stage;
        // Written by the control side (word stores), read by the block routines.
        std::atomic<float> m_targetCutoff{9990.0f};
        std::atomic<float> m_targetQ{0.5f};
        std::atomic<float> m_targetWet{0.0f};
        std::atomic<bool> m_changed{false};
        std::atomic<Routine> m_routine{Routine::Smooth};
        std::atomic<int> m_fadeCounter{32};
        std::atomic<int> m_smoothCounter{32};
        float m_cutoff = 9990.0f;
        float m_q = 0.5f;
        float m_wet = 0.0f;
        float m_cutoffStep = 0.0f;
        float m_qStep = 0.0f;
        float m_sampleRate = 44100.0f;
        int m_interval = 32;
        float m_rate = 0.01875f;
        float m_neutralCutoff;
    };

    StereoDualFilter();
    virtual ~StereoDualFilter() = default;

    // Knob 0..1: the cutoffs of both filters.
    void setKnob(float x);
    // Resonance 0..1: Q = 0.2 + 2.8 x on both filters.
    void setResonance(float x);
    // New designers for the rate, targets from the stored knob and resonance.
    void setup(float sampleRate);
    void process(float** buffers, int frames);

    static float lowPassCutoff(float knob);
    static float highPassCutoff(float knob);

    Filter lowPass;
    Filter highPass;

private:
    float m_knob = 0.5f;
    float m_resonance = 0.25f;
    float m_sampleRate = 44100.0f;
};

class DJDualFilter : public X7Effect
{
public:
    enum Param
    {
        Cutoff = 0,
        Reso = 1,
        NumStereoChannels = 2,
        Order = 3,
    };

    explicit DJDualFilter(vey::INode* parent = nullptr, wzStreamInfo* streamInfo = nullptr);
    ~DJDualFilter() override;

    bool setStreamInfo(wzStreamInfo* info) override;
    using X7Effect::setStreamInfo;
    void setParameterValue(int index, float value) override;
    // Filters the first two channels of outputs in place; inputs and offset are not read.
    void process(float** inputs, float** outputs, int frames, int* flags, int offset) override;

    StereoDualFilter& pair(int i) { return *m_pairs[i & 1]; }
    int pairCount() const { return m_pairCount.load(std::memory_order_relaxed); }

private:
    std::unique_ptr<StereoDualFilter> m_pairs[2];
    std::atomic<int> m_pairCount{1};
    int m_tailLeft1 = 0;
    int m_tailLeft2 = 0;
    int m_tailLength2 = 0;
};
