/*
 * Runs each channel through parallel resonators and sums them with smoothed gains. design()
 * computes the coefficients for the current sample rate and puts the gains straight on their
 * targets. Later parameter changes are only noted; process() takes them at the next block,
 * applyAll() writes new targets and runBank() glides towards them. The resonator coefficients do
 * not depend on the band settings, so moving a band changes gains alone.
 */
#include "dsp/units/effects/GraphicEQ.h"

#include "dsp/tables/UnitTables.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr int OutputRow = 10;
} // namespace

GraphicEQ::GraphicEQ(vey::INode* parent, wzStreamInfo* streamInfo) : X7Effect(parent, streamInfo)
{
    installUnitTable(*this, UnitTables::GraphicEQ);
    // Designed at the default rate already, so that a unit used before its stream set-up
    // passes sound instead of silence.
    design();
}

void GraphicEQ::setParameterValue(int index, float value)
{
    X7Effect::setParameterValue(index, value);
    if (index >= 0 && index <= OutputRow)
        noteParameterChange();
}

void GraphicEQ::bandFactors(const float* v, float* E, float& lowPassGain)
{
    for (int k = 0; k < Bands; ++k) {
        // Only neighbours below the centre pull on a band, and the pull fades out as the band
        // itself approaches 0. A centred band beside one at 0 has s = 0.7 and n = -0.5, giving
        // exp(-1.295), about 0.27. With all bands centred each factor is 1.
        const float nb = k == 0 ? std::min(v[1], 0.5f) : k == 9 ? v[8] : std::min(v[k - 1], v[k + 1]);
        const float n = nb > 0.5f ? 0.0f : nb - 0.5f;
        const float s = v[k] < 0.5f ? 1.4f * v[k] : 1.0f - 0.6f * v[k];
        E[k] = std::exp(3.7f * ((v[k] - 0.5f) + s * n));
    }
    // Cutting the lowest band takes the low-pass down with it, but boosting that band leaves the
    // low-pass at -4.
    lowPassGain = E[0] > 1.0f ? -4.0f : -4.0f * E[0];
}

void GraphicEQ::applyAll()
{
    float v[Bands + 1];
    for (int i = 0; i <= OutputRow; ++i)
        v[i] = value(i);
    float E[Bands], lpGain;
    bandFactors(v, E, lpGain);
    for (Bank& b : m_bank) {
        for (int k = 0; k < Bands; ++k)
            b.target[k] = b.base[k] * E[k];
        // 4.605 is ln 100, so the output row spans a factor of 0.1 to 10 around its centre.
        b.target[Bands] = 0.318f * std::exp((v[OutputRow] - 0.5f) * 4.605f);
        b.lpGain = lpGain;
    }
}

bool GraphicEQ::setStreamInfo(wzStreamInfo* info)
{
    X7Effect::setStreamInfo(info);
    if (info)
        design();
    return true;
}

void GraphicEQ::design()
{
    const float fs = sampleRate();
    const float t0 = 156.25f / fs;
    // The top two resonators are placed by hand per rate range, where the octave spacing
    // meets the Nyquist frequency.
    float c = 0.86f, bb = 0.78f, E = 1.27f, G = 1.8f, P = 0.91f;
    if (fs > 130000.0f) {
        c = bb = E = 1.0f;
        G = 2.5f;
        P = fs / 4.0f > 46000.0f ? 0.91f : 0.93f;
    } else if (fs > 65000.0f) {
        c = 0.98f;
        bb = 0.9f;
        E = 0.96f;
        G = 2.5f;
        P = 0.93f;
    }
    for (Bank& b : m_bank) {
        b = Bank{};
        b.lpCoef = 0.2f * t0;
        b.smoothing = 4.0f * t0;
        float w[Bands], r[Bands];
        // ldexp doubles the angle from band to band. The pole radius shrinks in step, so each band
        // is also wider than the one below.
        for (int k = 0; k < 8; ++k) {
            w[k] = std::ldexp(t0, k);
            r[k] = 1.0f - w[k] / 2.0f;
        }
        w[8] = E * 256.0f * t0;
        r[8] = 1.0f - c * 128.0f * t0;
        w[9] = P * 2.0f * w[8];
        r[9] = 1.0f - 2.0f * bb * c * 128.0f * t0;
        for (int k = 0; k < Bands; ++k) {
            b.a2[k] = -r[k] * r[k];
            // For an all-pole pair this a1 puts the response peak at w; 2 r cos(w) would put the
            // pole angle there and the peak slightly off it.
            b.a1[k] = 4.0f * std::cos(w[k]) * b.a2[k] / (b.a2[k] - 1.0f);
            b.base[k] = (1.0f - 0.33f * w[k]) * w[k];
        }
        b.base[9] *= G;
        b.base[Bands] = 0.318f;
    }
    // Marked before the values are read, so a change that arrives in between is applied again by
    // the next block and not lost.
    markParameterChangesTaken();
    applyAll();
    for (Bank& b : m_bank)
        std::copy(b.target, b.target + Bands + 1, b.gain);
    m_settled = true;
}

void GraphicEQ::runBank(int channel, const float* in, float* out, int frames)
{
    Bank& b = m_bank[channel];
    // One gain moves per sample, from the output down to band 0, restarting every block.
    int next = Bands;
    for (int i = 0; i < frames; ++i) {
        const float x = in[i];
        // Subtracting the input from two samples back puts zeros at DC and Nyquist. The top band
        // subtracts only the previous sample, which keeps its response at Nyquist.
        const float u = x + 1e-11f - b.x2;
        const float u9 = x + 1e-11f - b.x1;
        b.lp += b.lpCoef * (b.lpGain * x - b.lp);
        float sum = b.lp;
        for (int k = 0; k < Bands; ++k) {
            const float y = b.a1[k] * b.y1[k] + b.a2[k] * b.y2[k] + (k == 9 ? u9 : u);
            b.y2[k] = b.y1[k];
            b.y1[k] = y;
            sum += b.gain[k] * y;
        }
        out[i] = b.gain[Bands] * sum;
        b.x2 = b.x1;
        b.x1 = x;
        b.gain[next] += (b.target[next] - b.gain[next]) * b.smoothing;
        next = next == 0 ? Bands : next - 1;
    }
    // Clears a low-pass state below 1e-4 in magnitude before it can decay into denormals.
    if (b.lp * b.lp < 1e-8f)
        b.lp = 0.0f;
}

void GraphicEQ::process(float** inputs, float** outputs, int frames, int* flags, int offset)
{
    if (!inputs || !outputs || !flags || frames <= 0)
        return;
    if (takeParameterChanges())
        applyAll();
    if (beginTail(frames, flags, false) == Tail::Skip) {
        // The first skipped block after a processed one lands the gains on their targets, since no
        // glide can be heard in silence.
        if (!m_settled) {
            for (Bank& b : m_bank)
                std::copy(b.target, b.target + Bands + 1, b.gain);
            m_settled = true;
        }
        return;
    }
    m_settled = false;
    runBank(0, inputs[0] + offset, outputs[0] + offset, frames);
    runBank(1, inputs[1] + offset, outputs[1] + offset, frames);
}
