/*
 * Produces a stereo reverb from the mono sum of its inputs. Each frame passes the predelay, four
 * allpasses and two filters, and then feeds all six sections, which also pass their outputs round
 * a ring. The output is a weighted mix of the sections and the filtered input, scaled by a slowly
 * moving guard gain. Memories of the same kind share one index that advances at the end of the
 * frame, so reads within a frame see the same moment.
 */
#include "engine/cores/SpaceReverb.h"

#include <algorithm>

namespace {

// Masking also wraps the negative differences made by subtracting a length from an index: -120 &
// 511 is 392. This holds only for power-of-two sizes, and a length has to be smaller than its
// memory.
constexpr int PredelayMask = SpaceReverb::PredelaySize - 1;
constexpr int AllpassMask = SpaceReverb::AllpassSize - 1;
constexpr int SectionMask = SpaceReverb::SectionSize - 1;
constexpr int RingMask = SpaceReverb::RingSize - 1;

constexpr double TimesA[6] = {0.01289, 0.01717, 0.02383, 0.01621, 0.01491, 0.03147};
constexpr double TimesB[6] = {0.01673, 0.02241, 0.03031, 0.01953, 0.02289, 0.02986};
constexpr double TimesC[6] = {0.06767, 0.09134, 0.07873, 0.1032, 0.08902, 0.1298};
constexpr float RingFeedback[6] = {0.8f, 0.5454772f, 0.66892695f, 0.45024019f, 0.5663406f, 0.29278156f};
// 1 − 10^(−6/20)
constexpr float ShelfCut = 0.498813f;
constexpr float GuardLevel = 0.31622776f; // −10 dB

int sectionLength(float rate, double seconds)
{
    // Rounds to the nearest frame, then down to a multiple of 8: 0.1298 s at 44100 Hz is 5724.18,
    // which becomes 5724 and then 5720.
    return static_cast<int>(rate * seconds + 0.5) & ~7;
}

} // namespace

void SpaceReverb::setSampleRate(float sampleRate)
{
    m_sampleRate = sampleRate;
    m_predelay.fill(0.0f);
    m_predelayIndex = 0;
    for (auto& area : m_allpass)
        area.fill(0.0f);
    m_allpassIndex = 0;
    for (int k = 0; k < Sections; ++k) {
        m_a[k].fill(0.0f);
        m_b[k].fill(0.0f);
        m_ring[k].fill(0.0f);
        m_lengthA[k] = sectionLength(sampleRate, TimesA[k]);
        m_lengthB[k] = sectionLength(sampleRate, TimesB[k]);
        m_lengthC[k] = sectionLength(sampleRate, TimesC[k]);
    }
    m_aIndex = m_bIndex = m_ringIndex = 0;
    m_s1 = m_s2 = 0.0f;
    m_damping.fill(0.0f);
    m_outputGain = 1.0f;
    decay.prepare(sampleRate);
    // Sets the target to 0.5 as well, so another decay has to be set after this call.
    decay.resetTo(0.5f);
}

void SpaceReverb::process(float** inputs, float** outputs, unsigned frames)
{
    const float g = inputDiffusion;
    const float h = sectionDiffusion;
    const int pd = predelay & ~7;
    for (unsigned i = 0; i < frames; ++i) {
        decay.invokeCallback();
        const float p = decay.value();

        const float e = m_predelay[(m_predelayIndex - pd) & PredelayMask];
        m_predelay[m_predelayIndex] = (inputs[0][i] + inputs[1][i]) * 0.5f;

        const int c = m_allpassIndex;
        float x = e;
        {
            float* a = m_allpass[0].data();
            const float d = a[(c - 120) & AllpassMask];
            const float w = x - g * d;
            a[c] = w;
            x = d + g * w;
        }
        {
            // The second and fourth allpasses use the opposite sign of g from the first and third.
            float* a = m_allpass[1].data();
            const float d = a[(c - 152) & AllpassMask];
            const float w = x + g * d;
            a[c] = w;
            x = d - g * w;
        }
        {
            float* a = m_allpass[2].data();
            const float d = a[(c - 256) & AllpassMask];
            const float w = x - g * d;
            a[c] = w;
            x = d + g * w;
        }
        {
            float* a = m_allpass[3].data();
            const float d = a[(c - 352) & AllpassMask];
            const float w = x + g * d;
            a[c] = w;
            x = d - g * w;
        }

        // The output takes the state of the previous frame, so the state is updated only
        // afterwards; the second filter below keeps the same order.
        const float u = c2 * x + c3 * m_s1;
        m_s1 = c1 * m_s1 + c2 * x;
        const float k = u + c5 * m_s2 - ShelfCut * c6 * u;
        m_s2 = c4 * m_s2 + c6 * u;

        float out[Sections];
        for (int s = 0; s < Sections; ++s) {
            float* aMem = m_a[s].data();
            const float dA = aMem[(m_aIndex - m_lengthA[s]) & SectionMask];
            const float wA = k - h * dA;
            aMem[m_aIndex] = wA;
            const float yA = dA + h * wA;

            float* bMem = m_b[s].data();
            const float dB = bMem[(m_bIndex - m_lengthB[s]) & SectionMask];
            // The same filter form as for k above, with one damping state per section.
            const float o = dB + c5 * m_damping[s] - ShelfCut * c6 * dB;
            m_damping[s] = c4 * m_damping[s] + c6 * dB;

            // Section 0 reads the last section, which closes the ring. With ring lengths of at
            // least 8 frames and below the ring size, the reads reach earlier frames only, so the
            // order of the sections within a frame does not matter.
            const float* ringIn = m_ring[s == 0 ? Sections - 1 : s - 1].data();
            const float r = ringIn[(m_ringIndex - m_lengthC[s]) & RingMask];
            // The decay value and the section's own factor scale what comes round the ring; fresh
            // input enters through yA.
            const float wB = r * (p * RingFeedback[s]) + h * o + yA;
            bMem[m_bIndex] = wB;
            out[s] = o - h * wB;
            m_ring[s][m_ringIndex] = out[s];
        }

        // Sections 1 to 4 and the direct part go to both sides. Section 5 on the left and section
        // 0 on the right make the stereo difference.
        const float common =
            0.38f * out[1] + directGain * k + 0.45f * out[2] + 0.4f * out[3] + 0.45f * out[4];
        // Uses the gain left by the previous frame; the guard below sets the one for the next. At
        // 0.01 % per frame, halving it takes about 6930 frames above the level in a row, some 157
        // ms at 44100 Hz.
        const float left = m_outputGain * (common + 0.55f * out[5]);
        const float right = m_outputGain * (common + 0.32f * out[0]);
        // Keep the output below −10 dB without a hard clip.
        if (std::max(left, right) > GuardLevel)
            m_outputGain *= 0.9999f;
        else if (m_outputGain < 1.0f)
            m_outputGain *= 1.0001f;

        outputs[0][i] = left;
        outputs[1][i] = right;
        m_predelayIndex = (m_predelayIndex + 1) & PredelayMask;
        m_allpassIndex = (m_allpassIndex + 1) & AllpassMask;
        m_aIndex = (m_aIndex + 1) & SectionMask;
        m_bIndex = (m_bIndex + 1) & SectionMask;
        m_ringIndex = (m_ringIndex + 1) & RingMask;
    }
}
