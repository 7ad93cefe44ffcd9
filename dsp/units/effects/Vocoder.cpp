/*
 * Shapes a carrier on one input channel with the spectrum of a modulator on the other, and writes
 * the same mono result to both outputs. The low parts go through one of two engines at a reduced
 * rate: a bank of band-pass pairs with envelope followers, or linear prediction on two overlapping
 * sets of frames. The highs bypass the engines, with the carrier's highs following the
 * modulator's. Row changes are noted by setParameterValue and picked up at the next process call,
 * where applyAll must run before rebuild because the band layout is built from its values.
 */
#include "dsp/units/effects/Vocoder.h"

#include "dsp/tables/UnitTables.h"
#include "dsp/units/blocks/OnePole.h"

#include <dsp/framework/wzParameterType.h>

#include <cmath>
#include <cstring>

namespace {
enum Row
{
    Modulator,
    Mode,
    Bands,
    LowBand,
    HighBand,
    LogLin,
    Resonance,
    Attack,
    Release,
    Formant,
    ModMix,
    ModHigh,
    VocMix,
    VocHigh,
    CarMix,
    Rows
};
constexpr float kTwoPi = 6.2831855f;
// Frame positions cleared after a switch to the analog engine, one per sample.
constexpr int kFrameClear = 45;
} // namespace

Vocoder::Vocoder(vey::INode* parent, wzStreamInfo* streamInfo) : X7Effect(parent, streamInfo)
{
    installUnitTable(*this, UnitTables::Vocoder);
    for (int k = 0; k < Frame; ++k)
        m_window[k] = 0.5f - 0.5f * static_cast<float>(std::cos(6.283185307179586 * (k + 1) / (Frame + 1)));
}

void Vocoder::setParameterValue(int index, float value)
{
    X7Effect::setParameterValue(index, value);
    if (index >= 0 && index < Rows && descriptors())
        noteParameterChange();
}

void Vocoder::applyAll()
{
    const float rate = sampleRate();
    auto physical = [this](int row) { return descriptors()[row].type->fromNormalized(value(row)); };

    m_modulator = value(Modulator) >= 0.5f ? 1 : 0;
    const bool digital = value(Mode) < 0.5f;
    // After setStreamInfo m_engineKnown is false, so the first pass schedules no clearing; the
    // states are already zero then.
    if (m_engineKnown && digital != m_digital) {
        // The engine left behind starts clean when it is chosen again.
        if (digital) {
            m_clearBands = MaxBands;
        } else {
            m_clearFrames = kFrameClear;
        }
    }
    m_digital = digital;
    m_engineKnown = true;
    // Below 18 kHz the digital corner lies past half the rate, where the one-pole would run
    // away: it is held at half the rate.
    const float corner = (digital ? 9000.0f : 300.0f) / rate;
    m_preCoefficient = onePoleCoefficient(corner < 0.5f ? corner : 0.5f);

    const int bands = descriptors()[Bands].type->toIndex(value(Bands));
    // The lower bound also protects rebuild, which divides by n - 1.
    m_bandCount = bands < 4 ? 4 : bands > MaxBands ? MaxBands : bands;
    m_bandsNormalised = value(Bands);
    m_omegaLow = kTwoPi * physical(LowBand) / rate;
    m_highNormalised = value(HighBand);
    m_omegaHigh = kTwoPi * 1000.0f * physical(HighBand) / rate;
    const float ll = value(LogLin);
    m_logLin = ll * ll;
    m_resonance = value(Resonance);
    m_damping = 0.05f + 0.4f * (1.0f - m_resonance) * (1.0f - m_resonance);
    const float a = value(Attack);
    // The time constant runs from about 0.12 ms at 0 to 50 ms at 1.
    m_attack = 1.0f - std::exp(-(1.0f / rate) * std::exp(9.0f - 6.0f * a));
    const float r = value(Release);
    // At the top the envelopes hold.
    m_release = r < 0.99f ? 1.0f - std::exp(-(1.0f / rate) * std::exp(6.0f - 6.0f * r)) : 0.0f;
    // The factor is ln 2 / 12, so +12 gives a ratio of 0.5: the modulator is analysed an octave
    // lower and its formants come out an octave higher.
    m_ratio = std::exp(-physical(Formant) * 0.057762265f);

    auto square = [this](int row) { return value(row) * value(row); };
    m_modMix = 4.0f * square(ModMix);
    m_modHigh = 40.0f * square(ModHigh);
    m_vocMix = 1.2f * square(VocMix);
    m_vocHigh = 500.0f * square(VocHigh);
    m_carMix = 4.0f * square(CarMix);
}

void Vocoder::rebuild()
{
    const float rate = sampleRate();
    const double split = (11000.0 + 7000.0 * m_highNormalised) / rate;
    m_carrierSplit.setFrequency(split);
    m_outputLowPass.setFrequency(split);

    const int n = m_bandCount;
    // New bands start from silence; the ones kept keep their states.
    for (int i = m_bandsInUse; i < n; ++i)
        m_bands[i] = Band();
    m_bandsInUse = n;

    const float q = 1.0f - m_resonance;
    m_norm = (0.75f + q * q * (m_bandsNormalised + 0.5f)) * 28.0f / static_cast<float>(n);

    // The engine runs once per m_decimation samples, so angles per sample are scaled up to angles
    // per engine step.
    const float b = static_cast<float>(m_decimation);
    const float low = b * m_omegaLow;
    const float span = b * (m_omegaHigh - m_omegaLow) / static_cast<float>(n - 1);
    const float h = std::pow(m_omegaHigh / m_omegaLow, 1.0f / static_cast<float>(n - 1));
    float logTheta = low;
    for (int i = 0; i < n; ++i, logTheta *= h) {
        const float linTheta = low + static_cast<float>(i) * span;
        // Moves each band between geometric and even spacing. Four bands from 100 to 800 Hz lie at
        // 100, 200, 400, 800 at one end and 100, 333, 567, 800 at the other.
        const float theta = logTheta + m_logLin * (linTheta - logTheta);
        float shifted = theta * m_ratio;
        if (shifted > 6.0f)
            shifted = 6.0f;
        Band& band = m_bands[i];
        band.fCar = svfCoefficient(theta / kTwoPi, m_damping);
        band.fMod = svfCoefficient(shifted / kTwoPi, m_damping);
        band.damping = m_damping;
        band.attack = m_attack;
        band.release = m_release;
    }
}

bool Vocoder::setStreamInfo(wzStreamInfo* info)
{
    X7Effect::setStreamInfo(info);
    // Without a description only the tail stops; the filters keep their state.
    if (!info || !descriptors())
        return true;
    const float rate = sampleRate();
    // At least every sample: below 22 kHz the engines run at the full rate.
    const int b = static_cast<int>(rate / 22000.0f);
    // 48 kHz gives 2 and 96 kHz gives 4, so the engines run at 24 kHz in both cases.
    m_decimation = b < 1 ? 1 : b;
    m_countdown = m_decimation;
    m_preState = 0.0f;
    m_high = 0.0f;
    m_held = 0.0f;
    m_previousMod = m_previousCar = 0.0f;
    m_carrierSplit.reset();
    m_modulatorSplit.reset();
    m_outputLowPass.reset();
    m_modulatorSplit.setFrequency(11500.0 / rate);
    std::memset(m_frames, 0, sizeof m_frames);
    std::memset(m_k, 0, sizeof m_k);
    std::memset(m_state, 0, sizeof m_state);
    m_m = 0;
    // Half a frame ahead of m_m, so the two frame sets overlap and one is at full weight while the
    // other wraps.
    m_t = Frame / 2;
    m_clearBands = m_clearFrames = 0;
    m_engineKnown = false;
    // With no bands in use, rebuild resets every band it sets up.
    m_bandsInUse = 0;
    markParameterChangesTaken();
    applyAll();
    rebuild();
    return true;
}

// One engine step of the filter bank. Each band runs two band-pass stages in series on the
// modulator, follows the level of the second, and applies that envelope to the same kind of pair
// on the carrier. Adding the previous sample to each input cancels the content at half the engine
// rate.
float Vocoder::runAnalog(float ml, float cl)
{
    const float in = ml + m_previousMod + m_dither;
    const float carrier = cl + m_previousCar;
    m_dither = -m_dither;
    m_previousMod = ml;
    m_previousCar = cl;
    float acc = 1e-8f;
    for (int i = 0; i < m_bandsInUse; ++i) {
        Band& band = m_bands[i];
        const float d = band.damping;
        Stage* s = band.mod;
        float f = band.fMod;
        s[0].bp += f * (in - d * s[0].bp - s[0].lp);
        s[0].lp += f * s[0].bp;
        // Read before the second stage is updated, so the envelope follows the level of the
        // previous step.
        const float level = std::fabs(s[1].bp);
        const float f2 = 0.95f * f;
        s[1].bp += f2 * (d * s[0].bp - d * s[1].bp - s[1].lp);
        s[1].lp += f2 * s[1].bp;
        band.env += (level - band.env) * (band.env < level ? band.attack : band.release);

        s = band.car;
        f = band.fCar;
        s[0].bp += f * (carrier - d * s[0].bp - s[0].lp);
        s[0].lp += f * s[0].bp;
        const float g2 = 0.95f * f;
        s[1].bp += g2 * (d * s[0].bp - d * s[1].bp - s[1].lp);
        s[1].lp += g2 * s[1].bp;
        // Adjacent bands enter with alternating signs, so their overlaps do not add up.
        acc = s[1].bp * band.env - acc;
    }
    return acc * m_vocMix * m_norm;
}

// Replaces the carrier frame with itself filtered by the modulator's spectral envelope.
// Autocorrelation and the Levinson-Durbin recursion give the reflection coefficients m_k, which
// then drive an all-pole lattice over the carrier in place.
void Vocoder::processFrame(const float* modulator, float* carrier)
{
    const float* source = modulator;
    int count = Frame;
    float gainFactor = 1.0f;
    if (m_ratio < 0.999f || m_ratio > 1.001f) {
        const float step = 1.0f / m_ratio;
        count = 0;
        for (int i = 0; i < Frame; ++i) {
            const float p = static_cast<float>(i) * step;
            const int k = static_cast<int>(p);
            // Interpolation needs the sample after k, so the loop ends before reading past the
            // frame. At a ratio of 0.5 the step is 2 and only about half as many samples remain,
            // for which gainFactor doubles the gain.
            if (k + 1 >= Frame)
                break;
            m_resampled[i] = modulator[k] + (p - static_cast<float>(k)) * (modulator[k + 1] - modulator[k]);
            ++count;
        }
        source = m_resampled;
        gainFactor /= m_ratio;
    }

    double R[LpcOrder + 1];
    for (int j = 0; j <= LpcOrder; ++j) {
        double sum = 0.0;
        for (int i = j; i < count; ++i)
            sum += static_cast<double>(source[i]) * source[i - j];
        R[j] = sum;
    }
    // Slightly raising the zero-lag term acts like a little added white noise and keeps the
    // recursion well conditioned.
    R[0] *= 1.001;

    double a[LpcOrder + 1] = {1.0};
    double previous[LpcOrder + 1];
    double error = R[0];
    // The recursion may stop early, or not start for a silent frame. Zero coefficients make the
    // stages it did not reach pass the signal unchanged.
    for (int j = 1; j <= LpcOrder; ++j)
        m_k[j] = 0.0f;
    for (int i = 1; i <= LpcOrder && error >= 1e-20; ++i) {
        double acc = R[i];
        for (int j = 1; j < i; ++j)
            acc += a[j] * R[i - j];
        double k = -acc / error;
        // Rounding can push a reflection past the unit circle; the lattice must stay stable.
        k = k > 0.9999 ? 0.9999 : k < -0.9999 ? -0.9999 : k;
        // The update reads the old coefficients from both ends, so it needs a copy of them.
        std::memcpy(previous, a, sizeof(double) * static_cast<std::size_t>(i));
        for (int j = 1; j < i; ++j)
            a[j] = previous[j] + k * previous[i - j];
        a[i] = k;
        error *= 1.0 - k * k;
        m_k[i] = static_cast<float>(k);
    }
    // The prediction error left over carries the loudness of the modulator; a silent frame gets
    // zero gain.
    const float gain =
        error < 1e-20 ? 0.0f : static_cast<float>(std::sqrt(error)) * m_vocMix * 28.0f * gainFactor;

    std::memset(m_state, 0, sizeof m_state);
    for (int i = 0; i < Frame; ++i) {
        float v = carrier[i] * gain;
        // Runs from the top stage down, so that m_state[j - 1] still holds the previous sample's
        // value when stage j reads it.
        for (int j = LpcOrder; j >= 1; --j) {
            v -= m_k[j] * m_state[j - 1];
            m_state[j] = m_state[j - 1] + m_k[j] * v;
        }
        m_state[0] = v;
        carrier[i] = v;
    }
}

// One engine step of the frame engine. Each slot gives up its finished output before the new
// carrier sample replaces it, so the result comes one frame late. A with C and B with D are
// carrier and modulator pairs; a full pair is processed at once and then read out during the next
// pass.
float Vocoder::runDigital(float ml, float cl)
{
    float* A = m_frames[0];
    float* B = m_frames[1];
    float* C = m_frames[2];
    float* D = m_frames[3];
    const float wA = A[m_m];
    A[m_m] = cl;
    C[m_m] = m_window[m_m] * ml;
    if (++m_m >= Frame) {
        processFrame(C, A);
        m_m = 0;
    }
    const float wB = B[m_t];
    B[m_t] = cl;
    D[m_t] = (1.0f - m_window[m_m]) * ml;
    if (++m_t >= Frame) {
        processFrame(D, B);
        m_t = 0;
    }
    // The two weights add up to 1, and each set fades to almost nothing where its frame starts
    // over with a cleared lattice.
    return wB * (1.0f - m_window[m_m]) + m_window[m_m] * wA;
}

void Vocoder::process(float** inputs, float** outputs, int frames, int* flags, int offset)
{
    if (!inputs || !outputs || !flags || frames <= 0)
        return;
    if (takeParameterChanges()) {
        applyAll();
        rebuild();
    }
    // The engine state stays as it is through silence.
    if (beginTail(frames, flags, false) == Tail::Skip)
        return;

    if (m_clearBands > 0) {
        // Clears one band per block, from the highest down.
        --m_clearBands;
        Band& band = m_bands[m_clearBands];
        for (Stage* s : {band.mod, band.car})
            s[0] = s[1] = Stage();
        band.env = 0.0f;
    }

    const float* mod = inputs[m_modulator] + offset;
    const float* car = inputs[1 - m_modulator] + offset;
    float* outL = outputs[0] + offset;
    float* outR = outputs[1] + offset;
    // These followers run at every sample and the band followers once per m_decimation samples;
    // the division gives both the same speed in time.
    const float attack = m_attack / static_cast<float>(m_decimation);
    const float release = m_release / static_cast<float>(m_decimation);
    for (int i = 0; i < frames; ++i) {
        const float m = mod[i];
        const float c = car[i];
        if (m_clearFrames > 0) {
            // Counts up from 0 to kFrameClear - 1 as m_clearFrames runs down.
            const int at = kFrameClear - m_clearFrames--;
            for (float* frame : m_frames)
                frame[at] = 0.0f;
        }

        m_preState += m_preCoefficient * (m - 1e-6f - m_preState);
        // Subtracting the one-pole low-pass leaves a high-passed modulator, with a much higher
        // corner for the frame engine.
        const float ml = m_modulatorSplit.process(m - m_preState);
        const float mh = m_modulatorSplit.high();
        const float cl = m_carrierSplit.process(c + 1e-6f);
        const float ch = m_carrierSplit.high();

        if (--m_countdown <= 0) {
            m_countdown = m_decimation;
            // The result is held until the next engine step; m_outputLowPass smooths the resulting
            // stairs.
            m_held = m_digital ? runDigital(ml, cl) : runAnalog(ml, cl);
        }

        const float mp = mh + 1e-8f;
        const float level = std::fabs(mp);
        m_high += (level - m_high) * (m_high < level ? attack : release);

        const float y = m_carMix * c + m_vocHigh * ch * m_high + m_modMix * m + m_modHigh * mp +
                        m_outputLowPass.process(m_held);
        outL[i] = y;
        outR[i] = y;
    }
}
