#pragma once

#include "dsp/units/X7Effect.h"
#include "dsp/units/blocks/X7CrossoverFilter.h"

// The spectral envelope of a modulator channel (a voice) on the carrier in the other channel,
// with one mono result on both outputs. Two engines on a stream decimated to about 22 kHz:
// "Digital" is linear prediction over overlapped 720-sample frames (one frame of latency),
// "Analog" a bank of 4 to 24 band-pass pairs with envelope followers. The high bands of both
// inputs are added back for intelligibility.
class Vocoder : public X7Effect
{
public:
    static constexpr int MaxBands = 24;
    static constexpr int Frame = 720;
    static constexpr int LpcOrder = 48;

    explicit Vocoder(vey::INode* parent = nullptr, wzStreamInfo* streamInfo = nullptr);

    bool setStreamInfo(wzStreamInfo* info) override;
    using X7Effect::setStreamInfo;
    void setParameterValue(int index, float value) override;
    void process(float** inputs, float** outputs, int frames, int* flags, int offset) override;

    int decimation() const { return m_decimation; }
    int modulatorChannel() const { return m_modulator; }
    bool digital() const { return m_digital; }
    int bandsInUse() const { return m_bandsInUse; }
    float bandEnvelope(int band) const { return m_bands[band].env; }
    // Frame buffers: 0 and 1 the carrier frames, 2 and 3 the windowed modulator frames.
    float frameValue(int buffer, int i) const { return m_frames[buffer][i]; }

private:
    struct Stage
    {
        float bp = 0.0f, lp = 0.0f;
    };
    struct Band
    {
        float fMod = 0.0f, fCar = 0.0f;
        float damping = 0.0f, attack = 0.0f, release = 0.0f;
        Stage mod[2], car[2];
        float env = 0.0f;
    };

    void applyAll();
    void rebuild();
    float runAnalog(float ml, float cl);
    float runDigital(float ml, float cl);
    void processFrame(const float* modulator, float* carrier);

    X7CrossoverFilter m_carrierSplit, m_modulatorSplit, m_outputLowPass;
    int m_modulator = 0;
    bool m_digital = false;
    bool m_engineKnown = false;
    int m_decimation = 2;
    int m_countdown = 2;
    float m_preCoefficient = 0.0f;
    float m_preState = 0.0f;

    int m_bandCount = 14;
    int m_bandsInUse = 0;
    float m_highNormalised = 0.793f;
    float m_bandsNormalised = 0.5f;
    float m_omegaLow = 0.0f, m_omegaHigh = 0.0f;
    float m_logLin = 0.0f, m_resonance = 0.5f, m_damping = 0.15f;
    float m_attack = 0.0f, m_release = 0.0f, m_ratio = 1.0f;
    float m_carMix = 0.0f, m_vocHigh = 0.0f, m_modMix = 0.0f, m_modHigh = 0.0f, m_vocMix = 0.0f;
    float m_norm = 1.0f;

    float m_held = 0.0f;
    float m_high = 0.0f;
    float m_previousMod = 0.0f, m_previousCar = 0.0f;
    float m_dither = 1e-8f;
    Band m_bands[MaxBands];
    int m_clearBands = 0;  // band records still to clear, one per block
    int m_clearFrames = 0; // frame positions still to clear, one per sample

    float m_frames[4][Frame] = {};
    float m_window[Frame] = {};
    float m_resampled[Frame] = {};
    float m_k[LpcOrder + 1] = {};
    float m_state[LpcOrder + 1] = {};
    int m_m = 0, m_t = Frame / 2;
};
