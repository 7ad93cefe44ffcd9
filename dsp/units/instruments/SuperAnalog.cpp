/*
 * Builds each note from one main source and a group of detuned companions, all made from
 * band-limited steps. A source is a series of events in phase time; each event adds a windowed
 * impulse to a short ring, and a leaky integrator turns the impulses into steps. noteOn sets up
 * the sources and calls tick once, so that process has a valid increment to divide by. Afterwards
 * tick refreshes the cached levels and filter coefficients whenever voiceFrame asks for it.
 */
#include "dsp/units/instruments/SuperAnalog.h"

#include "dsp/tables/UnitTables.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr float CompanionFactor[SuperAnalog::Companions] = {-0.2775f,  0.04995f, 0.17205f,
                                                            -0.06105f, 0.2775f,  -0.160025f};

// Windowed-sinc impulses, one per 1/64-sample offset, each normalised to unit sum so a step
// keeps its height whatever its offset.
struct ImpulseTable
{
    float values[SuperAnalog::Taps * SuperAnalog::Phases + 1];
    ImpulseTable()
    {
        // Entries run by phase first, then by tap, so the entry after the last phase of a tap is
        // phase 0 of the next tap. That is the right neighbour for interpolation, as both describe
        // one continuous curve.
        constexpr int T = SuperAnalog::Taps, P = SuperAnalog::Phases;
        for (int p = 0; p < P; ++p) {
            double sum = 0.0;
            double taps[T];
            for (int t = 0; t < T; ++t) {
                const double x = double(t) - double(T) / 2.0 + double(p) / double(P);
                // The limit at x = 0 is set by hand because the quotient would be 0 / 0.
                const double sinc = std::fabs(x) < 1e-9 ? 1.0 : std::sin(M_PI * x * 0.9) / (M_PI * x * 0.9);
                const double w = 0.42 - 0.5 * std::cos(2.0 * M_PI * (x + T / 2.0) / T) +
                                 0.08 * std::cos(4.0 * M_PI * (x + T / 2.0) / T);
                taps[t] = sinc * std::max(0.0, w);
                sum += taps[t];
            }
            for (int t = 0; t < T; ++t)
                values[p + P * t] = float(taps[t] / sum);
        }
        // One extra entry gives the last phase of the last tap a neighbour; the window is zero
        // there.
        values[T * P] = 0.0f;
    }
};

} // namespace

const float* SuperAnalog::impulseTable()
{
    // Built on the first call, which the constructor makes, so the sine and cosine work does not
    // fall into process.
    static const ImpulseTable table;
    return table.values;
}

// Maps detune to the companions' spread and to the ramp level that balances it. f = 2 gives spread
// 1 and level 7.2243. Above a spread of 2 both are held, and 7 + 0.2243 * 4 = 7.8972 makes the
// join continuous. The negated test also sends NaN to the first branch.
void SuperAnalog::spreadFor(float f, float& spread, float& mainLevel)
{
    if (!(f >= 0.0f)) {
        spread = 0.0f;
        mainLevel = 7.0f;
        return;
    }
    spread = f * f / 4.0f;
    if (spread > 2.0f) {
        spread = 2.0f;
        mainLevel = 7.8972f;
        return;
    }
    mainLevel = 7.0f + 0.2243f * spread * spread;
}

SuperAnalog::SuperAnalog(vey::INode* parent, wzStreamInfo* streamInfo)
    : X7Synth(parent, streamInfo, UnitTables::SuperAnalog)
{
    impulseTable();
    for (int i = 0; i < OwnRowsBefore; ++i)
        setParameterValue(i, getParameterValue(i));
}

void SuperAnalog::setParameterValue(int index, float value)
{
    X7Synth::setParameterValue(index, value);
    const float x = getParameterValue(index);
    if (index == 0)
        m_detune = x;
    else if (index == 1)
        m_shape = x;
    else if (index == 2)
        m_sub = x * x;
}

bool SuperAnalog::setStreamInfo(wzStreamInfo* info)
{
    X7Synth::setStreamInfo(info);
    for (int i = 0; i < OwnRowsBefore; ++i)
        setParameterValue(i, getParameterValue(i));
    return true;
}

X7Voice* SuperAnalog::noteOn(const uint8_t* e, bool glide)
{
    X7Voice* v = allocateVoice(0, nullptr);
    if (!v)
        return nullptr;
    VoiceCore& core = startVoice(v, e, glide);
    auto* d = v->unitData<Voice>();
    // The increment counts events, and the main source needs two for a full wave, so 523.25 events
    // a second sound at 261.63 Hz, middle C.
    core.baseLog = std::log(523.25116f / sampleRate());
    core.increment = std::exp(core.pitchLog + core.baseLog);
    std::memset(d->ring, 0, sizeof d->ring);
    d->ringIndex = 0;
    d->integrator = -3.0f;
    d->sawSlope = 0.0f;
    d->phase = 1.0f;
    for (int i = 0; i < Companions; ++i) {
        m_seed = m_seed * 1664525u + 1013904223u;
        // Gives each companion a start in [0, 1) from the top 24 bits of the seed, which carries
        // on from note to note. As the phase starts at 1, these events are all overdue and fire in
        // the first sample.
        d->eventTime[i] = float(m_seed >> 8) * (1.0f / 16777216.0f);
        d->sign[i] = 0.707f;
        d->subAmplitude[i] = 0.707f;
    }
    d->eventTime[Companions] = 1.0f;
    d->sign[Companions] = 1.0f;
    d->subAmplitude[Companions] = 1.0f;
    core.detuneBase = core.detune = m_detune;
    d->filter = Ladder{};
    // Needs the detune set above, and must run before process divides by the increment.
    tick(*d);
    return v;
}

void SuperAnalog::tick(Voice& d)
{
    // The cap limits how many events can fall inside one sample.
    d.increment = std::min(MaxIncrement, d.core.increment);
    spreadFor(d.core.detune, d.spread, d.mainLevel);
    d.subLevel = m_sub;
    d.sawLevel = 1.0f - m_shape;
    // Slope of the ramp taken off in the integrator. Without spread, seven sources each step up by
    // sawLevel per unit of phase, so 7 * sawLevel cancels their rise.
    d.sawSlope = d.sawLevel * d.mainLevel;
    Ladder::coefficients(d.core.cutoff, d.core.resonance, d.coefficient, d.feedback);
}

void SuperAnalog::process(float**, float** outputs, int frames, int* flags, int offset)
{
    blockUpdate(frames);
    const float* table = impulseTable();
    float* outL = outputs[0] + offset;
    float* outR = outputs[1] + offset;
    for (X7Voice* v = voices; v;) {
        X7Voice* next = v->nextOfUser;
        auto* d = v->unitData<Voice>();
        VoiceCore& c = d->core;
        if (c.delay >= frames) {
            c.delay -= frames;
            v = next;
            continue;
        }
        const int first = c.delay;
        c.delay = 0;
        if (c.seenChange != changeCounter())
            c.detuneBase = m_detune;
        for (int i = first; i < frames; ++i) {
            if (voiceFrame(c))
                tick(*d);
            const float inc = d->increment;
            d->phase += inc;
            // Every source whose event falls inside this sample adds its band-limited step.
            for (int guard = 0; guard < 4 * Sources; ++guard) {
                // Finds the earliest event, so that events are handled in time order and the main
                // source's wrap happens at the right point among them.
                int w = Companions;
                for (int s = 0; s < Companions; ++s)
                    if (d->eventTime[s] < d->eventTime[w])
                        w = s;
                if (d->eventTime[w] > d->phase)
                    break;
                // For the main source without sub, sawLevel 1 gives heights 2, 0, 2, 0, a sawtooth
                // over two events; sawLevel 0 gives 1, -1, a square wave.
                const float height = d->subLevel * d->subAmplitude[w] + d->sawLevel + d->sign[w];
                // The event's age within the sample, in table phases: phase 0.503, event 0.5 and
                // increment 0.01 give 0.3 * 64 = 19.2. The clamp below handles overdue events and
                // keeps the p + 1 read inside the table.
                float position = (d->phase - d->eventTime[w]) / inc * float(Phases);
                position = std::min(float(Phases) - 0.001f, std::max(0.0f, position));
                const int p = int(position);
                const float frac = position - float(p);
                for (int k = 0; k < Taps; ++k) {
                    const float a = table[p + Phases * k], b = table[p + 1 + Phases * k];
                    d->ring[(d->ringIndex + k) & (Taps - 1)] += height * (a + frac * (b - a));
                }
                const bool wasNegative = d->sign[w] < 0.0f;
                d->sign[w] = -d->sign[w];
                // Flipping only on every second event makes the sub steps go up, up, down, down,
                // one octave below the source.
                if (wasNegative)
                    d->subAmplitude[w] = -d->subAmplitude[w];
                if (w < Companions) {
                    d->eventTime[w] += 1.0f + d->spread * CompanionFactor[w];
                } else {
                    // The main event wraps the phase, and the companions' times move with it, so
                    // all stay small and keep their precision. The main source's own time stays at
                    // 1.
                    for (int s = 0; s < Companions; ++s)
                        d->eventTime[s] -= 1.0f;
                    d->phase -= 1.0f;
                }
            }
            const float impulse = d->ring[d->ringIndex];
            // The slot is cleared once read, because it becomes the farthest tap for later events.
            // The index mask needs Taps to be a power of two.
            d->ring[d->ringIndex] = 0.0f;
            d->ringIndex = (d->ringIndex + 1) & (Taps - 1);
            d->integrator += impulse - inc * (d->integrator + d->sawSlope);
            const float out = d->filter.run(0.5f * d->integrator + 1e-8f, d->coefficient, d->feedback);
            outL[i] += c.leftGain * out;
            outR[i] += c.rightGain * out;
            c.leftGain += c.leftStep;
            c.rightGain += c.rightStep;
        }
        // The sources run on without end, so the voice is reported as still sounding in every
        // block.
        finishVoice(v, true);
        v = next;
    }
    if (voices && flags)
        *flags &= ~OutputSilent;
}
