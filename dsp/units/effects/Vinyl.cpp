/*
 * Adds two things to the dry signal: a distorted, filtered copy of it, and noise made from random
 * draws. Input above a small threshold lifts m_level to its target, and the level scales the hiss,
 * pops and crackles until the hold runs out and it decays. One draw per sample, renewed when a pop
 * fires, steers all the noise sources, so they are correlated. Parameter changes are only noted
 * when set; process derives every row again at the start of its next block.
 */
#include "dsp/units/effects/Vinyl.h"

#include "dsp/tables/UnitTables.h"
#include "dsp/units/blocks/X7Random.h"

#include <dsp/framework/wzParameterType.h>

#include <cmath>
#include <cstring>

namespace {
enum Row
{
    Drive,
    Freq,
    Reso,
    Saturation,
    Wide,
    Noise,
    Density,
    Tone,
    Pops,
    Hold,
    Release,
    Rows
};
constexpr uint32_t kRestoreTag = 0x58377a7a; // 'X7zz'
} // namespace

Vinyl::Vinyl(vey::INode* parent, wzStreamInfo* streamInfo) : X7Effect(parent, streamInfo)
{
    installUnitTable(*this, UnitTables::Vinyl);
}

void Vinyl::apply(int index)
{
    const float x = value(index);
    const float fs = sampleRate();
    auto physical = [this, x](int row) { return descriptors()[row].type->fromNormalized(x); };
    switch (index) {
    case Drive:
    // Both rows are computed together because resonance also lowers the drive: 0.5 for each gives
    // damping 0.65 and drive 0.85 * 16 * 0.25 = 3.4.
    case Reso: {
        const float reso = value(Reso);
        const float drive = value(Drive);
        m_inputDamping = 1.0f - 0.7f * reso;
        m_drive = (1.0f - 0.3f * reso) * 16.0f * drive * drive;
        break;
    }
    case Freq: {
        // The cap keeps the two-integrator filter in process stable; at 48 kHz it takes hold from
        // about 7.6 kHz.
        const float c = 6.2831853f * physical(Freq) / fs;
        m_inputCoefficient = c > 1.0f ? 1.0f : c;
        break;
    }
    case Saturation:
        m_saturation = 1.0f - x * x;
        break;
    case Wide:
        m_wide = x < 0.5f ? 1.0f : -1.0f;
        break;
    case Noise:
        // The two curves meet at 0.25 in the middle; the upper one climbs to 2.75 at full setting.
        m_levelTarget = x < 0.5f ? x * x : 0.25f + 10.0f * (x - 0.5f) * (x - 0.5f);
        m_changed = true;
        break;
    case Density:
        // The longest gap between crackles in seconds, from about 5.4 at 0 down to 0.05 at 1.
        m_interval = std::exp(1.69f - 4.69f * x);
        m_clickThreshold = 0.01f + 0.07f * x;
        break;
    case Tone: {
        m_spread = 0.16f + 0.5f * x;
        m_crackleDamping = 0.35f + 0.35f * x;
        const float d = physical(Tone) / fs;
        m_tone = (6.7f - 8.0f * d) * d;
        m_changed = true;
        break;
    }
    case Pops:
        break; // read per pop
    case Hold:
        m_hold = static_cast<int>(physical(Hold) * fs);
        break;
    case Release:
        // Per-sample decay factor, with a time constant from about 4.3 ms at 0 to 4.3 s at 1.
        m_releaseFactor = std::exp(-std::exp(5.44f - 6.9077f * x) / fs);
        break;
    default:
        break;
    }
}

void Vinyl::setParameterValue(int index, float value)
{
    X7Effect::setParameterValue(index, value);
    if (index >= 0 && index < Rows && descriptors())
        noteParameterChange();
}

bool Vinyl::setChunk(uint32_t id, const void*, int)
{
    if (id != kRestoreTag)
        return false;
    // Calm down: the surface noise may ring on for a second at most, and fades fast.
    const int second = static_cast<int>(sampleRate());
    // Only derived values are changed here, so the next parameter change, which applies every row
    // again, brings the row's own hold and release back.
    if (m_hold > second)
        m_hold = second;
    if (value(Release) > 0.5f)
        m_releaseFactor = std::exp(-7.3f / sampleRate());
    return true;
}

bool Vinyl::setStreamInfo(wzStreamInfo* info)
{
    X7Effect::setStreamInfo(info);
    if (!descriptors())
        return true;
    const float fs = sampleRate();
    std::memset(m_inBand, 0, sizeof m_inBand);
    std::memset(m_inLow, 0, sizeof m_inLow);
    std::memset(m_crackleBand, 0, sizeof m_crackleBand);
    std::memset(m_crackleLow, 0, sizeof m_crackleLow);
    m_crackleCountdown = 0;
    m_crackleDamping = 0.5f;
    m_hissBand = m_hissLow = 0.0f;
    m_hissRate = 500.0f / fs;
    markParameterChangesTaken();
    for (int i = 0; i < Rows; ++i)
        apply(i);
    m_level = 0.0f;
    // Needs the hold that apply has just derived. The gate starts as already run out, so no noise
    // is heard before the first input.
    m_gate = m_hold;
    m_hissLevel = 0.25f * m_levelTarget;
    m_repeat = -1;
    m_popOffset = 0.0f;
    m_popGate = 0.0f;
    m_popDecay = 32.0f / fs;
    m_popCountdown = static_cast<int>(x7RandomUnit() * fs);
    return true;
}

void Vinyl::process(float** inputs, float** outputs, int frames, int* flags, int offset)
{
    if (!inputs || !outputs || !flags || frames <= 0 || !descriptors())
        return;
    if (takeParameterChanges())
        for (int i = 0; i < Rows; ++i)
            apply(i);
    if (beginTail(frames, flags, false) == Tail::Skip) {
        if (m_level < 0.0001f)
            return;
        *flags &= ~wzDSP::OutputSilent; // the surface keeps playing
    }
    const float fs = sampleRate();
    if (m_changed) {
        m_changed = false;
        m_crackleCountdown = 0;
    } else if (static_cast<float>(m_crackleCountdown) > m_interval * fs) {
        // Density does not set m_changed, so a wait drawn for a longer interval is cut short here.
        m_crackleCountdown = 0;
    }
    // Makes the hiss sink along with the level during the release.
    if (m_hissLevel > 0.4f * m_level)
        m_hissLevel = 0.4f * m_level;
    const float pops = value(Pops) * value(Pops);

    float* in[2] = {inputs[0] + offset, inputs[1] + offset};
    float* out[2] = {outputs[0] + offset, outputs[1] + offset};
    for (int i = 0; i < frames; ++i) {
        const float x[2] = {in[0][i] + 1e-8f, in[1][i] + 1e-8f};
        // Gate.
        if (std::fabs(x[0] + x[1]) > 0.003f) {
            // The test uses the sum of both channels, so signals in opposite phase do not open the
            // gate.
            m_level = m_levelTarget;
            m_gate = 0;
            if (m_hissLevel < 0.2f * m_level)
                m_hissLevel = 0.4f * m_level;
        } else if (m_gate < m_hold) {
            ++m_gate;
        } else {
            m_level *= m_releaseFactor;
        }
        // Rectified, resonantly filtered copy of the input.
        float dry[2];
        for (int c = 0; c < 2; ++c) {
            const float h = x[c] - m_inputDamping * m_inBand[c] - m_inLow[c];
            m_inBand[c] += m_inputCoefficient * h;
            m_inLow[c] += m_inputCoefficient * m_inBand[c];
            const float a = std::fabs(h);
            // Blends |h| with 4h^2: for h = 0.5 and m_saturation = 0.75 that is 0.5 + 0.75 * (1 -
            // 0.5) = 0.875, times the drive.
            const float d = m_drive * (a + m_saturation * (4.0f * h * h - a));
            dry[c] = x[c] + (c == 0 ? d : m_wide * d);
        }
        const float r = x7RandomUnit();
        const float s = 4.0f * (r - 0.5f);
        // Pops, sometimes repeated after a few milliseconds.
        float r2 = r;
        --m_popCountdown;
        // The countdown fires at its end and also when it falls to the m_repeat mark, so the
        // marked pop comes shortly before the next regular one.
        const bool pop = m_popCountdown < 0 || m_popCountdown == m_repeat;
        if (m_popCountdown < 0)
            m_popCountdown = static_cast<int>((r + 0.8f) * fs);
        if (pop) {
            m_popOffset += s * pops * m_level;
            r2 = x7RandomUnit();
            if (r2 > 0.75f) {
                m_repeat = -1;
                m_popGate = 1.0f;
            } else {
                // A draw of 0.5 at 48 kHz sets the mark at 960, or 20 ms. Whether the mark is odd
                // decides the route: through the hiss filter, or straight into the crackle filter
                // below.
                m_repeat = static_cast<int>(0.04f * fs * r2 + 0.02f);
                m_popGate = (m_repeat & 1) ? 1.0f : 0.0f;
            }
        }
        m_popOffset += m_popDecay * (1e-8f - m_popOffset);
        // Hiss.
        const float drive = m_hissLevel * (m_popOffset * m_popGate + (r2 - 0.5f)) + 1e-8f;
        m_hissBand += m_hissRate * (drive - m_hissBand - m_hissLow);
        m_hissLow += m_hissRate * m_hissBand;
        const float z = m_hissLow;
        // Clicks.
        float excite[2] = {1e-8f, 1e-8f};
        if (r2 < m_clickThreshold) {
            const float a = (r2 - m_clickThreshold) * 40.0f;
            // Sum and difference of the two filter states give the channels different clicks from
            // the same hiss.
            excite[0] = (m_hissBand + z) * a;
            excite[1] = (z - m_hissBand) * a;
        }
        // Crackles.
        if (--m_crackleCountdown < 0) {
            m_crackleCoefficient = m_tone * (1.0f + m_spread * (r2 - 1.0f));
            m_hissLevel += 0.33f * (0.4f * m_level * r2 - m_hissLevel);
            const float r4 = r2 * r2 * r2 * r2;
            // The fourth power favours short waits: a draw of 0.5 waits a sixteenth of the
            // interval. The same draw scales the strength, so weak crackles come in quick
            // succession and strong ones are followed by longer gaps.
            m_crackleCountdown = static_cast<int>(r4 * m_interval * fs);
            const float a = x7RandomUnit();
            const float c = x7RandomUnit();
            excite[0] = a * a * r2 * r2 * m_level;
            excite[1] = c * c * r2 * r2 * m_level;
        }
        for (int c = 0; c < 2; ++c) {
            const float input = excite[c] + (1.0f - m_popGate) * m_popOffset;
            m_crackleBand[c] +=
                m_crackleCoefficient * (input - m_crackleDamping * m_crackleBand[c] - m_crackleLow[c]);
            m_crackleLow[c] += m_crackleCoefficient * m_crackleBand[c];
            out[c][i] = m_crackleLow[c] + z + dry[c];
        }
    }
}
