/*
 * A tempo-synced gate that plays patterns of up to 32 steps over stereo audio. process() advances
 * a phase that passes 1 at the end of a step; stepBoundary() then reads the song position, picks
 * the pattern step and derives its length, level, pan and filter settings. Two filter slots
 * alternate, so the finished step fades out through its own filter while the new one fades in.
 * Parameter changes are noted when set and applied at the top of the next block. Patterns come and
 * go as chunks, and idle() refreshes the groove offsets that shift the step ends.
 */
#include "dsp/units/effects/TranceGate.h"

#include "dsp/units/blocks/Groove.h"

#include "dsp/units/blocks/OnePole.h"

#include <dsp/framework/wzParameterType.h>
#include <dsp/framework/wzStreamInfo.h>

#include <cmath>
#include <cstring>

namespace {
// The order must match the pattern numbers in loadFactoryPatterns().
wzParameterTypeString factoryPatterns(
    "Straight|Pulse|Pumper|Marching|Fader|Offbeats|Off+Pan|L/R Pan|LL/RR Pan|Slow Pan|Rand "
    "Pan|Shorter|Longer|"
    "Reverse|Random|Keyed 1|Keyed 2|Half Time|12-Step|Ducked|Trance 1|Trance 2|Trance 3|Trance 4|Trance 5|"
    "Trance 6|Tech 1|Tech 2|Tech 3|Tech 4|Tech 5|Tech 6");

enum Row
{
    Pattern,
    Rate,
    Swing,
    Attack,
    Gate,
    Release,
    FilterMode,
    Cutoff,
    Reso,
    EnvMod,
    LfoMod,
    LfoSteps,
    Mix,
    Published
};
enum Mode
{
    Off,
    LP,
    BP,
    HP,
    PhaserMode
};

// At 4 a step lasts a quarter of a beat, at 4/3 three quarters, at 3 a third.
constexpr float kStepsPerBeat[15] = {1.0f / 3.0f, 2.0f / 3.0f, 4.0f / 3.0f, 8.0f / 3.0f, 16.0f / 3.0f,
                                     0.5f,        1.0f,        2.0f,        4.0f,        8.0f,
                                     0.75f,       1.5f,        3.0f,        6.0f,        12.0f};
// 0 replaces the cosine with a new random value at each step.
constexpr int kLfoSteps[21] = {0, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 16, 24, 32, 48, 64, 96, 128, 192, 256};
constexpr uint32_t kFactoryTag = 0x50544343; // 'PTCC'

int positiveModulo(int a, int n)
{
    // The remainder keeps the sign of a: -1 with n = 16 gives -1, which is lifted to 15. n must
    // not be 0.
    const int m = a % n;
    return m < 0 ? m + n : m;
}

int listIndex(const wzParameterDescription* rows, int row, float x, int count)
{
    const wzParameterType* type = rows[row].type;
    const int i = type ? type->toIndex(x) - type->indexOffset() : 0;
    // The clamp keeps the lookups in the tables above within range; a row without a type gives 0.
    return i < 0 ? 0 : i >= count ? count - 1 : i;
}
} // namespace

void TranceGate::StepFilter::clearStates()
{
    std::memset(lp, 0, sizeof lp);
    std::memset(bp, 0, sizeof bp);
    std::memset(ap, 0, sizeof ap);
    std::memset(apIn, 0, sizeof apIn);
    std::memset(last, 0, sizeof last);
}

TranceGate::TranceGate(vey::INode* parent, wzStreamInfo* streamInfo)
    : X7Effect(parent, streamInfo), m_pattern(UnitTables::TranceGate, 0, &factoryPatterns)
{
    installUnitTable(*this, UnitTables::TranceGate);
    for (int p = 0; p < Patterns; ++p)
        resetPattern(p);
}

const wzParameterDescription* TranceGate::parameterInfo(int index)
{
    if (index == 0)
        return m_pattern.show(m_factoryNames.load(std::memory_order_relaxed));
    return X7Effect::parameterInfo(index);
}

void TranceGate::resetPattern(int p)
{
    // A pattern is a step count and 32 groups of five bytes: gate, cutoff, resonance, level and
    // pan, with 150 standing for 1. The fill of 75 is neutral: level 0.5 and pan 0.5 give 4 * 0.5
    // * 0.5 = 1 on both sides.
    std::memset(m_patterns[p], 75, PatternBytes);
    m_patterns[p][0] = 16;
    m_edited[p] = false;
}

// The factory set: each a 161-byte pattern built from a few rows of step values.
void TranceGate::loadFactoryPatterns()
{
    for (int p = 0; p < Patterns; ++p) {
        // This also marks the pattern as unedited, so chunks 13 to 44 return nothing for it until
        // it is changed.
        resetPattern(p);
        uint8_t* b = m_patterns[p];
        auto step = [b](int k, int gate, int cutoff, int reso, int level, int pan) {
            uint8_t* s = b + 1 + 5 * k;
            s[0] = static_cast<uint8_t>(gate);
            s[1] = static_cast<uint8_t>(cutoff);
            s[2] = static_cast<uint8_t>(reso);
            s[3] = static_cast<uint8_t>(level);
            s[4] = static_cast<uint8_t>(pan);
        };
        // The seed depends only on the pattern number, so a reload gives the same pattern. The low
        // 8 bits are dropped below, as they are the least random in this kind of generator.
        uint32_t seed = 0x9e3779b9u * static_cast<uint32_t>(p + 1);
        auto rnd = [&seed](int range) {
            seed = seed * 1664525u + 1013904223u;
            return static_cast<int>((seed >> 8) % static_cast<uint32_t>(range));
        };
        for (int k = 0; k < 32; ++k) {
            const int q = k % 4;
            switch (p) {
            case 0: // Straight
                break;
            case 1: { // Pulse
                const int levels[4] = {96, 75, 48, 40};
                step(k, 75, 75, 75, levels[q], 75);
                break;
            }
            case 2: // Pumper
                step(k, 150, 75, 75, q == 0 ? 20 : 40 + 30 * q, 75);
                break;
            case 3: { // Marching
                const int rows[4][5] = {
                    {128, 75, 75, 112, 75}, {75, 75, 75, 0, 75}, {150, 75, 75, 75, 75}, {75, 75, 75, 0, 75}};
                step(k, rows[q][0], rows[q][1], rows[q][2], rows[q][3], rows[q][4]);
                break;
            }
            case 4: // Fader
                step(k, 150, 75, 75, 10 + (k % 16) * 9, 75);
                break;
            case 5: // Offbeats
            case 6: // Off+Pan
                step(k, 75, 75, 75, k % 2 ? 120 : 0, p == 6 ? (k % 4 == 1 ? 20 : 130) : 75);
                break;
            case 7: // L/R Pan
                step(k, 75, 75, 75, 75, k % 2 ? 150 : 0);
                break;
            case 8: // LL/RR Pan
                step(k, 75, 75, 75, 75, q < 2 ? 0 : 150);
                break;
            case 9: // Slow Pan
                // The pan goes from 0 at step 0 to 150 at step 8 and back, one sweep in 16 steps.
                step(k, 150, 75, 75, 75,
                     static_cast<int>(75.0 - 75.0 * std::cos(6.2831853 * (k % 16) / 16.0)));
                break;
            case 10: // Rand Pan
                step(k, 75, 75, 75, 75, rnd(151));
                break;
            case 11: { // Shorter
                const int gates[4] = {150, 112, 75, 0};
                step(k, gates[q], 75, 75, 75, 75);
                break;
            }
            case 12: { // Longer
                const int gates[4] = {0, 40, 104, 150};
                step(k, gates[q], 75, 75, 75, 75);
                break;
            }
            case 13: { // Reverse
                const int gates[4] = {120, 88, 56, 32};
                const int levels[4] = {32, 56, 96, 150};
                step(k, gates[q], 75, 75, levels[q], 75);
                break;
            }
            case 14: // Random
                step(k, rnd(151), 75, 75, rnd(151), 75);
                break;
            default: // the keyed, trance and tech grooves: seeded variations on the grid
                // Even steps always sound; an odd one is silent about half the time.
                step(k, 40 + rnd(111), 40 + rnd(71), 60 + rnd(31), (k % 2 == 0 || rnd(2)) ? 60 + rnd(91) : 0,
                     55 + rnd(41));
                break;
            }
        }
        // Steps past the count are filled in but not played.
        const int count = p == 8 ? 4 : p == 14 ? 28 : p == 15 ? 8 : p == 18 ? 12 : 16;
        b[0] = static_cast<uint8_t>(count);
    }
}

void TranceGate::apply(int index)
{
    const float x = value(index);
    const wzParameterDescription* rows = descriptors();
    switch (index) {
    case Pattern: {
        const int p = listIndex(rows, Pattern, x, Patterns);
        // Every row is applied again after any change, so the counter moves only if the pattern
        // really differs.
        if (p != m_current)
            ++m_changes;
        m_current = p;
        break;
    }
    case Rate:
        m_stepsPerBeat = kStepsPerBeat[listIndex(rows, Rate, x, 15)];
        break;
    case Swing:
        m_swing = 0.1666667f * x;
        break;
    case Attack:
        // At 1 the slope is 1 and the attack fills the whole step; at 0 it is about 990, and the
        // ramp is full after a thousandth of the step.
        m_attackSlope = std::exp((1.0f - x) * 6.9f * (1.0f - x));
        break;
    case Gate:
        m_gateShift = 2.0f * x - 1.0f;
        break;
    case Release: {
        // Below 0.1 the control falls four times as fast, and both branches meet at 0.1. The time
        // constant is exp(6.3 * a - 6.3) seconds: 1 s at 1, 3.4 ms at 0.1 and 0.28 ms at 0.
        const float a = x < 0.1f ? 4.0f * x - 0.3f : x;
        m_release = std::exp(-inverseSampleRate() * std::exp(6.3f - 6.3f * a));
        break;
    }
    case FilterMode:
        m_mode = listIndex(rows, FilterMode, x, 5);
        break;
    case Cutoff:
        // Shallow near the middle and steeper outwards: 0, 0.5 and 1 give -8, 0 and 8.
        m_cutoff = (24.0f * std::fabs(x - 0.5f) + 4.0f) * (x - 0.5f);
        break;
    case Reso:
        // Inverted, because a smaller resonance value means less damping in stepBoundary().
        m_resoShift = 1.0f - 2.0f * x;
        break;
    case EnvMod:
        m_envMod = 3.0f * (x - 0.5f);
        break;
    case LfoMod:
        m_lfoMod = 4.0f * x * x;
        break;
    case LfoSteps:
        m_lfoSteps = kLfoSteps[listIndex(rows, LfoSteps, x, 21)];
        break;
    case Mix:
        m_mixTarget = x;
        break;
    default:
        break;
    }
}

void TranceGate::setParameterValue(int index, float value)
{
    X7Effect::setParameterValue(index, value);
    if (index >= 0 && index < Published && descriptors())
        noteParameterChange();
}

void TranceGate::tempoChanged(unsigned flags)
{
    const wzStreamInfo* s = streamInfo();
    // Counted in quarter beats. The 0.1 keeps a product just short of a whole number from being
    // cut down; 3.5 beats give 14.
    if ((flags & BarLengthChange) && s)
        m_stepsPerBar = static_cast<int>(s->barLength() * 4.0 + 0.1);
}

bool TranceGate::setStreamInfo(wzStreamInfo* info)
{
    X7Effect::setStreamInfo(info);
    if (!descriptors())
        return true;
    // Phase and increment at 1 make the first sample call stepBoundary(), which sets the real
    // values.
    m_phase = m_increment = m_attackRamp = 1.0f;
    clearFilters();
    m_energy = 1e-8f;
    m_level = m_tailLevel = 0.0f;
    if (info)
        m_stepsPerBar = static_cast<int>(info->barLength() * 4.0 + 0.1);
    m_cutoffScale = std::log(628.31854f * inverseSampleRate());
    markParameterChangesTaken();
    // The release factor depends on the sample rate, so the rows are applied again.
    for (int i = 0; i < Published; ++i)
        apply(i);
    m_step = 0;
    m_mix = m_mixTarget;
    return true;
}

void TranceGate::clearFilters()
{
    m_filters[0].clearStates();
    m_filters[1].clearStates();
    m_previousIn[0] = m_previousIn[1] = 0.0f;
}

float TranceGate::nextRandom()
{
    return m_random.bipolar();
}

void TranceGate::stepBoundary(int frame)
{
    // The current step's filter becomes the previous one; the new step starts from rest.
    m_now ^= 1;
    StepFilter& f = m_filters[m_now];
    // This slot held the tail, which has faded to almost nothing by now, so clearing it makes no
    // jump.
    f.clearStates();
    // Level and pan must move to the tail before the new step overwrites them.
    m_tailLevel = m_level;
    m_tailPan = m_pan;

    // The old increment is one over the length of the step just ended, so this gives the mean
    // power and must come before m_increment changes. The logarithm is relative to 1e-4, so the
    // envelope rises from 0 at the threshold.
    const float mean = m_energy * m_increment;
    const float envelope = mean > 1e-4f ? std::log(mean) + 9.21034f : 0.0f;
    m_energy = 0.0f;

    const wzStreamInfo* s = streamInfo();
    const double bps = s ? s->beatsPerSample() : 0.0;
    const double p = s ? s->beatPosition() + frame * bps - s->startBeat() : 0.0;
    const double spb = m_stepsPerBeat;
    // The 0.05 beat tolerance counts a slightly early boundary as the next step. With 4 steps per
    // beat, position 0.47 gives 0.52 * 4 and so step 2; without it step 1 would play twice.
    int A = static_cast<int>((p + 0.05) * spb);
    // The cast rounds towards zero, so positions before the start are moved down one step.
    if (p < 0.0)
        A -= 1;
    // B is the beat on which the step ends, and C the same point in quarter beats, the spacing of
    // the groove offsets. Between two entries the offset is interpolated.
    const double B = (A + 1) / spb;
    const double C = 4.0 * B;
    const double Cf = std::floor(C);
    int idx = static_cast<int>(Cf);
    if (m_stepsPerBar != 0)
        idx = positiveModulo(idx, m_stepsPerBar);
    // Keeps the read at idx + 1 at entry 16 or below, whatever the bar length.
    idx &= 15;
    const double groove = m_groove[idx] + (m_groove[idx + 1] - m_groove[idx]) * (C - Cf);
    const double remaining = groove + B - p;
    // Time left is divided by F. At swing 1/6 and no groove, an even quarter-beat step lasts 0.25
    // / 0.833 = 0.3 beats; the odd one then has 0.2 left to its grid point and lasts 0.17.
    const double F = (A & 1) ? 1.0 + m_swing : 1.0 - m_swing;
    const double samplesPerBeat = bps > 0.0 ? 1.0 / bps : 0.0;
    // With no tempo, or an end already passed, the result is -1, which becomes a step of about 100
    // samples.
    double inc = remaining * samplesPerBeat > 0.0 ? F / (remaining * samplesPerBeat) : -1.0;
    m_increment = inc < 0.0 ? 0.01f : static_cast<float>(inc);
    m_phase = 0.0f;
    m_attackRamp = 0.0f;

    const uint8_t* pattern = m_patterns[m_current];
    const int count = pattern[0] >= 1 && pattern[0] <= 32 ? pattern[0] : 16;
    // The step follows from the song position, not from a running count, so a jump in the song
    // lands on the matching step.
    m_step = positiveModulo(A, count);
    const uint8_t* v = pattern + 1 + 5 * m_step;
    const float G = v[0] * 0.006666667f, c = v[1] * 0.006666667f, q = v[2] * 0.006666667f;
    const float L = v[3] * 0.006666667f, P = v[4] * 0.006666667f;
    // The Gate control pulls the step's own gate towards 0 or 1: at 0.75 the shift is 0.5 and a
    // gate of 0.5 becomes 0.75. At 0.5 the gate is unchanged.
    m_hold = m_gateShift < 0.0f ? G * (1.0f + m_gateShift) : G + m_gateShift * (1.0f - G);
    const float reso = m_resoShift < 0.0f ? q * (1.0f + m_resoShift) : q + m_resoShift * (1.0f - q);
    // Level 0.5 gives a gain of 1 on each side at the centre and 1.5 on one side when panned
    // fully.
    m_level = 4.0f * L * (1.0f - (P - 0.5f) * (P - 0.5f));
    m_pan = P;
    if (m_lfoSteps > 0)
        m_lfo = -std::cos(6.2831853f * static_cast<float>(positiveModulo(A, m_lfoSteps)) /
                          static_cast<float>(m_lfoSteps));
    else
        m_lfo = nextRandom();

    // Y is a natural logarithm, so the terms added here multiply the cutoff; 0.69 more doubles it.
    const float Y = m_envMod * envelope + m_lfoMod * m_lfo + 6.9f * c + m_cutoff;
    f.coefficient = 1.0f - std::exp(Y + m_cutoffScale - 1.9f);
    // The all-pass stages need a magnitude below 1 to stay stable.
    if (f.coefficient < -0.99f)
        f.coefficient = -0.99f;
    // reso runs backwards: 1 gives a damping of 1.4 and no phaser feedback, 0 gives 0.07 and the
    // strongest feedback.
    f.damping = 1.4f - 1.33f * (1.0f - reso * reso);
    const float bell = 1.0f - 0.1f * (Y - 3.9f) * (Y - 3.9f);
    f.feedback = (reso - 1.0f) * 0.9f * (bell > 0.0f ? bell : 0.0f);
    f.amount = 0.5f - 0.175f * f.feedback;
    const float eY = std::exp(Y);
    if (eY < 1.0f) {
        // The memory was just cleared, so at rate 0 both integrators stay at 0: LP and BP give
        // nothing and HP passes its input.
        f.f = 0.0f;
        f.damping += 1.0f - eY;
    } else {
        f.f = 100.0f * eY * inverseSampleRate();
    }
    // The highest rate allowed falls as damping rises. An excess pulls damping towards 0.74 and
    // puts the rate on the new limit: damping 1.4 allows 0.83, so a rate of 1.33 ends as damping
    // 1.07 and rate 1.094.
    const float limit = 1.95f - 0.8f * f.damping;
    if (f.f > limit) {
        const float o = f.f - limit;
        if (m_mode == HP)
            m_level /= 1.0f + o;
        f.damping += (0.74f - f.damping) * (o < 1.0f ? o : 1.0f);
        f.f = 1.95f - 0.8f * f.damping;
    }
}

void TranceGate::process(float** inputs, float** outputs, int frames, int* flags, int offset)
{
    if (!inputs || !outputs || !flags || frames <= 0)
        return;
    if (takeParameterChanges())
        for (int i = 0; i < Published; ++i)
            apply(i);
    const bool silent = beginTail(frames, flags, false) == Tail::Skip;
    if (silent) {
        // Nothing is written, but the step clock keeps the pattern locked to the tempo.
        m_mix = m_mixTarget;
        for (int i = 0; i < frames; ++i) {
            // These updates must mirror the audible loop, or levels and steps would be off when
            // sound returns.
            m_phase += m_increment;
            m_attackRamp += m_increment * m_attackSlope;
            if (m_phase > 1.0f)
                stepBoundary(i);
            m_tailLevel = m_tailLevel * m_release + 1e-8f;
            if (m_phase > m_hold)
                m_level = m_level * m_release + 1e-8f;
        }
        clearFilters();
        return;
    }

    float mixStep = (m_mixTarget - m_mix) * smoothingStep();
    if (std::fabs(mixStep) < 1e-6f) {
        m_mix = m_mixTarget;
        mixStep = 0.0f;
    }
    const int mode = m_mode;
    float* in[2] = {inputs[0] + offset, inputs[1] + offset};
    float* out[2] = {outputs[0] + offset, outputs[1] + offset};
    for (int i = 0; i < frames; ++i) {
        const float x[2] = {in[0][i], in[1][i]};
        m_phase += m_increment;
        m_attackRamp += m_increment * m_attackSlope;
        float e;
        if (m_phase > 1.0f) {
            stepBoundary(i);
            e = 0.0f;
        } else {
            e = m_attackRamp < 1.0f ? m_attackRamp : 1.0f;
        }
        // The input is measured before gating; the sum sets the envelope of the next step.
        m_energy += x[0] * x[0] + x[1] * x[1];
        m_tailLevel = m_tailLevel * m_release + 1e-8f;
        // The factor reaches 0 with the end of the step, so even a release longer than a step is
        // over when the slot is reused.
        const float tail = (1.0f - m_phase) * m_tailLevel;
        // The level holds up to the gate position and then decays; the small constant keeps it off
        // denormal numbers.
        if (m_phase > m_hold)
            m_level = m_level * m_release + 1e-8f;
        m_mix += mixStep;
        const float gain[2] = {e * m_level * (1.0f - m_pan), e * m_level * m_pan};
        const float tailGain[2] = {tail * (1.0f - m_tailPan), tail * m_tailPan};
        StepFilter& now = m_filters[m_now];
        StepFilter& before = m_filters[m_now ^ 1];
        for (int c = 0; c < 2; ++c) {
            if (mode == Off) {
                const float g = gain[c] + tailGain[c];
                out[c][i] = x[c] * (1.0f + m_mix * (g - 1.0f));
                continue;
            }
            float wet;
            if (mode == PhaserMode) {
                float y2[2];
                StepFilter* fs[2] = {&now, &before};
                for (int k = 0; k < 2; ++k) {
                    StepFilter& f = *fs[k];
                    // The feedback factor is zero or negative, so this adds the sixth stage's
                    // previous output to the input.
                    float v = x[c] - f.feedback * f.last[c];
                    for (int st = 0; st < 6; ++st) {
                        const float y = f.apIn[c][st] + f.coefficient * (f.ap[c][st] - v);
                        f.apIn[c][st] = v;
                        f.ap[c][st] = y;
                        v = y;
                    }
                    f.last[c] = v;
                    y2[k] = x[c] + f.amount * (v - x[c]);
                }
                wet = gain[c] * y2[0] + tailGain[c] * y2[1];
            } else {
                // Adding the previous sample cancels the highest frequencies and doubles the
                // lowest; the 0.5 on the wet signal undoes the doubling.
                const float s = x[c] + m_previousIn[c];
                float y2[2];
                StepFilter* fs[2] = {&now, &before};
                for (int k = 0; k < 2; ++k) {
                    StepFilter& f = *fs[k];
                    const float hp = s - f.damping * f.bp[c] - f.lp[c];
                    f.bp[c] += f.f * (hp + 1e-8f);
                    f.lp[c] += f.f * f.bp[c];
                    y2[k] = mode == LP ? f.lp[c] : mode == BP ? f.bp[c] : hp;
                }
                wet = 0.5f * (gain[c] * y2[0] + tailGain[c] * y2[1]);
            }
            out[c][i] = x[c] + m_mix * (wet - x[c]);
        }
        m_previousIn[0] = x[0];
        m_previousIn[1] = x[1];
    }
    // Memory the current mode does not use is zeroed, so a later change of mode starts from rest.
    for (StepFilter& f : m_filters) {
        if (mode != PhaserMode) {
            std::memset(f.ap, 0, sizeof f.ap);
            std::memset(f.apIn, 0, sizeof f.apIn);
            std::memset(f.last, 0, sizeof f.last);
        }
        if (mode == PhaserMode || mode == Off) {
            std::memset(f.lp, 0, sizeof f.lp);
            std::memset(f.bp, 0, sizeof f.bp);
        }
    }
    if (mode == PhaserMode || mode == Off)
        m_previousIn[0] = m_previousIn[1] = 0.0f;
}

bool TranceGate::setChunk(uint32_t id, const void* data, int size)
{
    const auto* bytes = static_cast<const uint8_t*>(data);
    if (id >= 13 && id <= 44) {
        const int p = static_cast<int>(id) - 13;
        // An empty chunk restores the neutral pattern. A short one replaces the leading bytes and
        // leaves the others as they were.
        if (size < 2 || !bytes) {
            resetPattern(p);
        } else {
            if (size > PatternBytes || bytes[0] < 1 || bytes[0] > 32)
                return false;
            std::memcpy(m_patterns[p], bytes, static_cast<size_t>(size));
            m_edited[p] = true;
        }
        ++m_changes;
        return true;
    }
    if (id == 48) {
        // A count outside 1..32 would divide by zero or read past the pattern.
        if (size < 1 || !bytes || bytes[0] < 1 || bytes[0] > 32)
            return false;
        m_patterns[m_current][0] = bytes[0];
        m_edited[m_current] = true;
        ++m_changes;
        return true;
    }
    // No bytes change: the current pattern is marked as edited, so chunks 13 to 44 will return it,
    // and the counter moves.
    if (id == 49) {
        m_edited[m_current] = true;
        ++m_changes;
        return true;
    }
    if (id == kFactoryTag) {
        loadFactoryPatterns();
        setFactoryPatternNames(true);
        return true;
    }
    return false;
}

const void* TranceGate::getChunk(uint32_t id, int& size)
{
    size = 0;
    if (id >= 13 && id <= 44) {
        const int p = static_cast<int>(id) - 13;
        // Ids 50 to 81 return the bytes whether or not the pattern was edited.
        if (!m_edited[p])
            return nullptr;
        size = PatternBytes;
        return m_patterns[p];
    }
    if (id >= 50 && id <= 81) {
        size = PatternBytes;
        return m_patterns[id - 50];
    }
    switch (id) {
    // The three values share one member, so a result must be read before the next of these
    // queries.
    case 46:
        m_chunkValue = m_step;
        break;
    case 47:
        m_chunkValue = m_changes;
        break;
    case 48:
        m_chunkValue = m_patterns[m_current][0];
        break;
    default:
        return nullptr;
    }
    size = 4;
    return &m_chunkValue;
}

void TranceGate::idle()
{
    if (observer())
        forwardToObserver();
    // After the first fetch, the groove is read again on every tenth call.
    if (--m_idleCountdown > 0)
        return;
    m_idleCountdown = 10;
    x7FetchGroove(parentDsp(), m_groove);
}
