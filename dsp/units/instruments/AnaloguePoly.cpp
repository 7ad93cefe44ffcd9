/*
 * Turns note events into sound with voices of two band-limited oscillators, a mixer with drive, a
 * resonant filter and an output shaper. A parameter edit goes through setParameterValue to apply,
 * where blended adds the macros, and ends as coefficients held by the unit. processMidi starts,
 * retunes and releases voices; process renders them with renderVoice, whose controlTick runs about
 * once a millisecond and lets the voice's own copies follow those coefficients. Two unit LFOs run
 * on between notes and give a new voice its starting phase. The delay slots for doubling are
 * shared, so a voice gives its slot back before it is returned.
 */
#include "dsp/units/instruments/AnaloguePoly.h"

#include "dsp/units/blocks/DspFormulas.h"

#include "dsp/units/instruments/AnalogueRandomizer.h"
#include "dsp/patch/UnitRegistry.h"
#include "dsp/patch/X7Debug.h"
#include "dsp/patch/X7Patch.h"
#include "dsp/units/X7MidiPart.h"
#include "dsp/units/blocks/X7Random.h"
#include "dsp/units/voices/NoteEvent.h"

#include <dsp/framework/wzStreamInfo.h>
#include <dsp/types/UnitParameterTypes.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace {
wzParameterTypeFloat wideFine("%.2f", "semi", -70.0f, 70.0f);
wzParameterTypeSquared lowFrequency("%.2f", "Hz", 0.01f, 20.0f);
// The twenty names stand in the order of Divisions: "1/4" is entry 10, a length of 1 beat, and
// "1/4D" is entry 8, 1.5 beats.
wzParameterTypeString noteValues(
    "8/4|6/4|5/4|4/4|7/8|3/4|5/8|2/4|1/4D|1/2T|1/4|1/8D|1/4T|1/8|1/16D|1/8T|1/16|1/32D|1/16T|1/32");
constexpr int WideOrLowRange = 0; // "Wide|32'|..." and "Lo|32'|..."
constexpr float Ln2 = 0.6931472f;
// Pitches are kept as natural logarithms, so a semitone is ln(2) / 12, transposing is an addition,
// and fastExp turns the sum into a phase increment.
constexpr float Semitone = 0.057762265f;
// Cycles per sample, 6615 Hz at 44100. Held this low, an oscillator can wrap at most once in a
// sample, which the edge code in renderVoice relies on.
constexpr float MaxIncrement = 0.15f;
constexpr float Divisions[20] = {8.0f,   6.0f,      5.0f,      4.0f,    3.5f,      3.0f,      2.5f,
                                 2.0f,   1.5f,      1.333333f, 1.0f,    0.75f,     0.666667f, 0.5f,
                                 0.375f, 0.333333f, 0.25f,     0.1875f, 0.166667f, 0.125f};
// Scale of mod 1 and LFO 2 by destination number 1..7.
constexpr float DestinationScale[8] = {0.0f,       6.9077554f, 3.0f,       1.0f,
                                       6.9077554f, 6.9077554f, 13.815511f, 1.0f};
constexpr uint32_t TagEffective = 77;
constexpr uint32_t TagInfo = 0x43414469;   // 'CADi'
constexpr uint32_t TagMeter = 0x43414473;  // 'CADs'
constexpr uint32_t TagEdit = 0x65736266;   // 'esbf'
constexpr uint32_t TagRandom = 0x72616e64; // 'rand'
constexpr int ChunkObjectSize = 28;

bool syncMode(float mode)
{
    return mode > 0.2f && mode < 0.8f; // "Free|Sync|Drift"
}

// A NaN fails both tests and comes back unchanged, so the code that reads floats from a note event
// tests them with isfinite first.
float clampf(float x, float lo, float hi)
{
    return x < lo ? lo : x > hi ? hi : x;
}

// exp(x) for x from -20 to 20 in steps of 0.001; entry 20000 is exp(0) = 1.
struct ExpTable
{
    static constexpr int Size = 40000;
    float values[Size + 1];
    ExpTable()
    {
        for (int i = 0; i <= Size; ++i)
            values[i] = float(std::exp(double(i) / 1000.0 - 20.0));
    }
};

const ExpTable& expTable()
{
    static const ExpTable table;
    return table;
}

// Windowed-sinc steps at 64 sub-sample delays, each normalised to unit sum so an edge keeps
// its height whatever its offset; the peak sits between taps 7 and 8.
struct ImpulseTable
{
    // Laid out as tap * 64 + p, so the value after p = 63 is the next tap at p = 0, one sample
    // further along the same curve. The extra zero at the end gives the last interpolation a
    // neighbour.
    float values[AnaloguePoly::RingTaps * 64 + 1];
    ImpulseTable()
    {
        constexpr int T = AnaloguePoly::RingTaps;
        for (int p = 0; p < 64; ++p) {
            double taps[T], sum = 0.0;
            for (int k = 0; k < T; ++k) {
                const double x = double(k) - 8.0 + double(p) / 64.0;
                // The factor 0.9 puts the cutoff at nine tenths of half the sample rate. The
                // raised cosine reaches zero at 8.5 samples, just outside the first tap at -8.
                const double sinc = std::fabs(x) < 1e-9 ? 1.0 : std::sin(M_PI * x * 0.9) / (M_PI * x * 0.9);
                const double w = 0.5 + 0.5 * std::cos(M_PI * x / 8.5);
                taps[k] = sinc * std::max(0.0, w);
                sum += taps[k];
            }
            for (int k = 0; k < T; ++k)
                values[64 * k + p] = float(taps[k] / sum);
        }
        values[T * 64] = 0.0f;
    }
};

// Adds a band-limited step to a ring, spread over the coming samples. position is how far back the
// edge lies, as a fraction of a sample: 0.5 picks column 32 of the table. index is the slot popped
// next, and the mask wraps the write, so RingTaps has to be a power of two. Steps of 0.001 or less
// are dropped as not worth the loop.
void blitAdd(float* ring, int index, float position, float amplitude)
{
    position = clampf(position, 0.0f, 0.99999f);
    if (std::fabs(amplitude) <= 0.001f)
        return;
    const float* table = AnaloguePoly::impulseTable();
    const float at = position * 64.0f;
    const int i = int(at);
    const float f = at - float(i);
    for (int k = 0; k < AnaloguePoly::RingTaps; ++k) {
        const float a = table[64 * k + i];
        const float b = table[64 * k + i + 1 < 64 * AnaloguePoly::RingTaps ? 64 * k + i + 1
                                                                           : 64 * AnaloguePoly::RingTaps];
        ring[(index + k) & (AnaloguePoly::RingTaps - 1)] += amplitude * (a + f * (b - a));
    }
}

float pop(float* ring, int32_t& index)
{
    const float v = ring[index];
    // The slot is emptied as it is read, because after a full turn blitAdd adds into it again.
    ring[index] = 0.0f;
    index = (index + 1) & (AnaloguePoly::RingTaps - 1);
    return v;
}

float noiseUnit()
{
    return x7RandomUnit();
}

// Log-pitch offsets of the four sub-oscillators, one row per oscillator, scaled by the detune:
// 0.00504 is about 8.7 cents at a detune of 1.
const float QuadOffsets[2][4] = {{0.00504f, 0.00752f, -0.00192f, -0.01088f},
                                 {0.00604f, 0.0069f, -0.00127f, -0.01188f}};

} // namespace

// Looks exp(x) up with linear interpolation. Arguments beyond -20 or 20 take the end values, and
// the negated test sends a NaN to the first entry. x = 0.0005 lands at 20000.5, halfway between 1
// and 1.001.
float AnaloguePoly::fastExp(float x)
{
    const ExpTable& t = expTable();
    float at = (x + 20.0f) * 1000.0f;
    if (!(at > 0.0f))
        return t.values[0];
    if (at >= float(ExpTable::Size))
        return t.values[ExpTable::Size];
    const int i = int(at);
    const float f = at - float(i);
    return t.values[i] + f * (t.values[i + 1] - t.values[i]);
}

const float* AnaloguePoly::impulseTable()
{
    static const ImpulseTable table;
    return table.values;
}

float AnaloguePoly::macroBlend(int kind, float x, float m, float a)
{
    const float d = m - 0.5f;
    switch (kind) {
    case 0:
    case 1:
    case 2: {
        // A source that is turned off stays off, however far the macro goes.
        if (kind != 0 && x < 0.001f)
            return x;
        float r = m >= 0.5f ? x + 2.0f * a * d * (1.0f - x) : x + 2.0f * a * d * x;
        if (kind == 2 && r < 0.015f)
            r = 0.015f;
        return r;
    }
    case 3:
        return m < 0.5f ? x + 2.0f * a * d * x : x;
    // For values with their zero in the middle: a low macro draws x towards 0.5, a high one pushes
    // it to the nearer end. With a = 1 and m = 0.75, 0.7 becomes 0.85 and 0.3 becomes 0.15.
    case 4: {
        const float f = 2.0f * a * d;
        if (m < 0.5f)
            return x + (x - 0.5f) * f;
        return x >= 0.5f ? x + (1.0f - x) * f : x - x * f;
    }
    case 5: {
        // A value at its centre means no effect and has no direction to be pushed in, so it is
        // left alone. Below the middle the depth a is not used: m = 0 brings x to 0.5 whatever a
        // is.
        if (x > 0.49f && x < 0.51f)
            return x;
        if (m < 0.5f)
            return x + 2.0f * d * (x - 0.5f);
        const float f = 2.0f * a * d;
        return x >= 0.5f ? x + (1.0f - x) * f : x - x * f;
    }
    // Acts on fine settings near the centre and leaves wide ones as they are. With a = 1, 0.55
    // becomes 0.6 at m = 1 and 0.5 at m = 0.
    case 6:
        if (x < 0.4f || x > 0.6f)
            return x;
        return x + (x - 0.5f) * 2.0f * a * d;
    default:
        return x;
    }
}

float AnaloguePoly::envelopeCoefficient(float x)
{
    return analogueCutoffCoefficient(x);
}

AnaloguePoly::AnaloguePoly(vey::INode* parent, wzStreamInfo* streamInfo)
    : wzDSP(parent, streamInfo), m_osc1Fine(UnitTables::AnaloguePoly, 13, &wideFine),
      m_osc2Fine(UnitTables::AnaloguePoly, 19, &lowFrequency),
      m_lfo1Rate(UnitTables::AnaloguePoly, 58, &noteValues),
      m_lfo2Rate(UnitTables::AnaloguePoly, 60, &noteValues),
      m_randomizer(std::make_unique<AnalogueRandomizer>(this)),
      m_delays(new float[std::size_t(DelaySlots) * DelayLength]())
{
    // Both tables are built on first use; touching them here keeps that work out of the first
    // rendered block.
    expTable();
    impulseTable();
    if (X7Patch* patch = x7PatchOf(parent))
        attachToPatch(&patch->voices());
    setMaxPoly(0); // the unit keeps its own polyphony, so that a voice it takes fades out
    installUnitTable(*this, UnitTables::AnaloguePoly);
    for (int i = 0; i < Parameters; ++i)
        m_effective[i] = value(i);
    setStreamInfo(streamInfo);
    m_randomizer->restart();
}

AnaloguePoly::~AnaloguePoly() = default;

// The display of four rows depends on a neighbouring row: the fine rows show semitones or Hz in
// the lowest range, and the LFO rates show note values while synced. A row without a type reports
// 1, which selects the ordinary display.
const wzParameterDescription* AnaloguePoly::parameterInfo(int index)
{
    auto range = [this](int row) {
        const wzParameterType* type = UnitTables::AnaloguePoly.rows[row].type;
        return type ? type->toIndex(value(row)) : 1;
    };
    switch (index) {
    case 13:
        return m_osc1Fine.show(range(12) == WideOrLowRange);
    case 19:
        return m_osc2Fine.show(range(18) == WideOrLowRange);
    case 58:
        return m_lfo1Rate.show(syncMode(value(59)));
    case 60:
        return m_lfo2Rate.show(syncMode(value(61)));
    default:
        return wzDSP::parameterInfo(index);
    }
}

bool AnaloguePoly::setStreamInfo(wzStreamInfo* info)
{
    wzDSP::setStreamInfo(info);
    // Voices carry periods and delay times counted in samples of the former rate, so they are
    // dropped rather than converted.
    releaseAllVoices();
    const float rate = m_streamInfo ? m_streamInfo->sampleRate() : 44100.0f;
    m_rate = rate > 1000.0f ? rate : 44100.0f;
    m_invRate = 1.0f / m_rate;
    // Logarithms of phase increments in cycles per sample for 20 Hz, 10 Hz and middle C. At 44100
    // the last one stands for 261.63 / 44100, about 0.00593.
    m_log20 = std::log(20.0f / m_rate);
    m_log10 = std::log(10.0f / m_rate);
    m_logC = std::log(261.62558f / m_rate);
    m_rateScale = m_rate * 500.0f / 44100.0f;
    // The per-sample factor of a killed voice's fade, with a time constant of 2.5 ms. From full
    // scale to the 1e-6 at which process drops the voice takes about 35 ms.
    m_declick = std::exp(-400.0f / m_rate);
    for (UnitLfo& l : m_lfo) {
        l.phase = 0.0f;
        l.driftTarget = l.driftPrevious = l.driftWalker = l.driftValue = 0.0f;
        l.driftCountdown = l.driftStep = 1;
        l.msCountdown = 1;
    }
    m_meter = 0.0f;
    // Through the mapping only: a new stream changes no stored value, so nothing is announced
    // and the randomiser's base stands.
    for (int i = 0; i < Parameters; ++i)
        apply(i);
    return true;
}

void AnaloguePoly::tempoChanged(unsigned flags)
{
    if (!m_streamInfo)
        return;
    m_tempoFactor = float(m_streamInfo->tempo()) * 0.0625f / 60.0f;
    applyLfoRate(0);
    applyLfoRate(1);
    const double position = m_streamInfo->beatPosition();
    m_referencePosition = m_streamInfo->startBeat();
    if (flags & TransportRunning) {
        const double p = position * m_streamInfo->samplesPerBeat();
        // While the transport runs, the phases are computed from the song position, so the same
        // place in the song starts from the same phase. The unit's phases span 0 to 2 and a
        // voice's -1 to 1, hence the - 1 wherever a voice takes one over.
        for (UnitLfo& l : m_lfo) {
            l.phase = float(std::fmod(double(l.increment) * p, 2.0));
            l.driftWalker = float(std::fmod(p, 2.0));
        }
        for (X7Voice* v = voices; v; v = v->nextOfUser) {
            Voice& d = *v->unitData<Voice>();
            for (int i = 0; i < 2; ++i)
                if (d.lfo[i].sync) {
                    const double m = m_lfo[i].multiplier;
                    // With a length of 4 beats and a position 3 beats past the start, the phase is
                    // 2 * 3 / 4 - 1 = 0.5.
                    d.lfo[i].phase = float(2.0 * std::fmod(position - m_referencePosition, m) / m - 1.0);
                }
        }
    }
    m_beatPosition = position;
}

// Returns a row's value with the macros that act on it worked in, held between 0 and 1. The result
// goes to m_effective, which getChunk hands out; the stored value stays, so a macro can be turned
// back without loss.
float AnaloguePoly::blended(int index)
{
    const float x = value(index);
    const float* m = m_macro;
    float v = x;
    switch (index) {
    case 13:
    case 19:
        v = macroBlend(6, x, m[0], 1.0f);
        break;
    case 17:
    case 23:
        v = macroBlend(4, x, m[0], 1.0f);
        break;
    case 26:
    case 27: {
        // Macro 0 raises oscillator 2 here if oscillator 1 has some level of its own.
        if (index == 27 && value(26) > 0.1f)
            v = macroBlend(1, v, m[0], 1.0f);
        // Macro 7 above the middle turns both oscillators down; at 1, e is 0 and a level is
        // multiplied by 0.7.
        const float e = m[7] > 0.5f ? 1.0f - m[7] : 0.5f;
        v = macroBlend(0, v, e, 0.3f);
        break;
    }
    case 28:
        if (value(26) + value(27) > 0.2f)
            v = macroBlend(1, x, m[0], 1.0f);
        break;
    case 29:
    case 33:
        v = macroBlend(0, x, m[4], 1.0f);
        break;
    case 30:
        v = macroBlend(0, x, m[1], 1.0f);
        break;
    case 31:
        v = macroBlend(0, x, m[7], 1.0f);
        break;
    case 34:
        v = macroBlend(5, x, m[5], 1.0f);
        break;
    case 36:
    case 40:
        v = macroBlend(0, x, m[2], 0.75f);
        break;
    case 37:
    case 41:
        v = macroBlend(0, x, m[3], 0.5f);
        break;
    case 39:
    case 43:
        v = macroBlend(0, x, m[3], 0.75f);
        break;
    case 42:
        // Only the lower half of the macro acts on this row: it can shorten the sustain level but
        // not raise it.
        if (m[3] < 0.5f)
            v = macroBlend(0, x, m[3], 1.0f);
        break;
    case 44:
        v = macroBlend(5, x, m[6], 1.0f);
        break;
    case 46:
    case 47:
        v = macroBlend(5, x, m[6], 0.2f);
        break;
    case 50:
    case 54:
        v = macroBlend(0, x, m[6], 1.0f);
        break;
    case 52:
        v = macroBlend(5, x, m[6], 0.5f);
        break;
    case 62: {
        const float f = m[4];
        // The macro acts at both ends and rests between 0.5 and 0.8. The top fifth is stretched
        // over the upper half: 0.9 becomes 0.75.
        const float mm = f > 0.8f ? 0.5f + 2.5f * (f - 0.8f) : f < 0.5f ? f : 0.5f;
        v = macroBlend(0, x, mm, 0.5f);
        break;
    }
    default:
        break;
    }
    v = clampf(v, 0.0f, 1.0f);
    m_effective[index] = v;
    return v;
}

void AnaloguePoly::setParameterValue(int index, float value)
{
    if (index < 0 || index >= Parameters)
        return;
    // Stored first, because apply reads the row back through value.
    wzDSP::setParameterValue(index, value);
    apply(index);
    if (m_randomizer)
        m_randomizer->restart();
}

void AnaloguePoly::applyLfoRate(int l)
{
    UnitLfo& u = m_lfo[l];
    const float x = value(l == 0 ? 58 : 60);
    u.rate = x;
    if (!u.sync) {
        // 0.01 to 20 Hz on a square law, about 5 Hz at x = 0.5. The factor 2 is there because the
        // phase spans two units per cycle.
        u.increment = 2.0f * (19.99f * x * x + 0.01f) * m_invRate;
        u.multiplier = 1.0f;
    } else {
        // 19.9 keeps x = 1 on the last entry, 19; x = 0.5 gives entry 9, a length of 1.333 beats.
        const float d = Divisions[std::min(19, std::max(0, int(19.9f * x)))];
        u.increment = m_tempoFactor / d * 0.001f;
        u.multiplier = d;
    }
    // Two straight pieces that meet at 0.31 for x = 0.6 and reach 0 at x = 1. Cubed, they take the
    // time between drift targets from 520 ticks down to 20 at a rate of 44100.
    const float b = x < 0.6f ? 1.0f - 1.15f * x : 1.0f - (0.69f + 0.775f * (x - 0.6f));
    u.driftPeriod = std::max(1, int(std::floor(m_rateScale * b * b * b + 20.0f)));
    u.driftCountdown = 1;
}

// Turns one stored row into the coefficients that voices read. Some rows depend on others, so a
// case may call apply again; where a case can come back to itself, a remembered value ends the
// recursion.
void AnaloguePoly::apply(int index)
{
    const float x = value(index);
    m_effective[index] = x;
    auto reapply = [this](std::initializer_list<int> list) {
        for (int n : list)
            apply(n);
    };
    // The first eight rows are macros. They have no coefficient of their own: the value is kept in
    // m_macro and the rows whose blended case reads it are run again.
    if (index < 8) {
        m_macro[index] = x;
        switch (index) {
        case 0:
            reapply({17, 23, 13, 19, 27, 28});
            break;
        case 1:
            apply(30);
            break;
        case 2:
            reapply({36, 40});
            break;
        case 3:
            reapply({37, 41, 39, 43, 42});
            break;
        case 4:
            reapply({29, 33, 62});
            break;
        case 5:
            reapply({34, 30});
            break;
        case 6:
            reapply({52, 54, 46, 47, 44, 50});
            break;
        case 7:
            reapply({31, 26, 27});
            break;
        }
        return;
    }
    const float v = blended(index);
    switch (index) {
    case 8: {
        const wzParameterType* type = UnitTables::AnaloguePoly.rows[8].type;
        const int n = type ? int(std::lround(type->fromNormalized(x))) : MaxVoices;
        const int p = std::max(1, std::min(MaxVoices, n));
        // Voices are not touched here. The flag makes process release them at the start of its
        // next block, and setting the same count again leaves the notes sounding.
        if (p != m_polyphony)
            m_voicesChanged = true;
        m_polyphony = p;
        break;
    }
    case 9:
        m_doubling = x > 0.5f;
        break;
    case 10:
        // The voice is tuned up by at most 0.1 semitone, and the ratio stands for twice that
        // interval downwards: at x = 1 it is 2^(-0.2 / 12), about 0.9885.
        m_doublingDetune = 0.1f * x;
        m_doublingRatio = std::pow(2.0f, -0.2f * x / 12.0f);
        break;
    case 11:
        m_glideCoefficient = envelopeCoefficient(x);
        break;
    case 12:
    case 18: {
        // k runs from 0 to 5. 0 is the wide or low range and is stored as an offset of 0, which
        // the fine row tests as a marker. The others are octaves around middle C: k = 3 is C
        // itself, k = 1 two octaves below. Oscillator 2 sits about 1.5 cents flat of oscillator 1.
        const int k = int(std::floor(5.9f * x));
        const int o = index == 12 ? 0 : 1;
        if (o == 1)
            m_osc2Low = k == 0;
        m_rangeOffset[o] = k == 0 ? 0.0f : (float(k) - (o == 0 ? 3.0f : 3.00123f)) * Ln2 + m_logC;
        // The fine row adds the range into the pitch, so it has to follow.
        apply(index + 1);
        break;
    }
    case 13:
    case 19: {
        const int o = index == 13 ? 0 : 1;
        // In an octave range the signed square gives the fine control more travel around its
        // centre: v = 0.75 is a quarter of an octave, 3 semitones. The wide range is linear over
        // 70 semitones each way, and the low range of oscillator 2 covers 0.01 to 20 Hz.
        const float w = 2.0f * v - 1.0f;
        if (m_rangeOffset[o] != 0.0f)
            m_oscPitch[o] = m_rangeOffset[o] + w * std::fabs(w) * Ln2;
        else if (o == 0)
            m_oscPitch[o] = m_logC + w * 4.043359f;
        else
            m_oscPitch[o] = m_log20 + std::log((19.99f * v * v + 0.01f) * 0.05f);
        break;
    }
    case 14:
    case 20:
        // Spans about -1 to 1.99, the scale on which morph chooses the waveform.
        m_shape[index == 14 ? 0 : 1] = 2.99f * x - 0.9986f;
        break;
    case 15:
    case 21: {
        const float w = 2.0f * x - 1.0f;
        m_envShape[index == 15 ? 0 : 1] = 3.0f * w * std::fabs(w);
        break;
    }
    case 16:
    case 22:
        m_quad[index == 16 ? 0 : 1] = x > 0.8f;
        break;
    case 17:
        m_quadDetune[0] = v;
        break;
    case 23:
        m_quadDetune[1] = 32.0f * v * v + 0.5f;
        break;
    case 24:
        m_sync = x > 0.8f;
        break;
    case 25:
        m_osc2Phase = x;
        break;
    case 26:
    case 27: {
        const int o = index - 26;
        m_gain[o] = v * v + 1e-8f;
        // Whether macro 0 acts on rows 27 and 28 depends on the stored oscillator levels, so a
        // changed level runs the macro again. That comes back to row 27, and the remembered value
        // stops it there.
        if (x != m_lastMix[o]) {
            m_lastMix[o] = x;
            apply(0);
        }
        break;
    }
    case 28:
        m_gain[2] = 2.0f * v * v;
        break;
    case 29:
        m_driveGain = 4.0f * v * v;
        m_driveOffset = v > 0.5f ? 0.8f * (v - 0.5f) : 0.0f;
        break;
    case 30: {
        // When macro 5 raises the envelope amount, the cutoff is lowered by that gain times the
        // sustain level, so a held note does not end up much brighter.
        const float g = clampf(v - m_envCompensation * m_sustain[0], 0.0f, 1.0f);
        // The logarithm of 2 pi f / rate, with f from 10 Hz at g = 0 to 20 kHz at g = 1; g = 0.5
        // gives about 447 Hz. 7.6009 is ln(2000) and 1.8379 is ln(2 pi).
        m_cutoff = 7.6009026f * g + m_log10 + 1.837877f;
        break;
    }
    case 31:
        // This is damping, not gain: 1 at the bottom of the control and 0 at full resonance, where
        // the filter has no loss term left.
        m_resonance = (1.0f - v) * (1.0f - v);
        break;
    case 32:
        // Kept just under 4 so that the whole part stays at 3 or less and the next tap still
        // exists.
        m_slope = 3.999999f * x;
        break;
    case 33:
        m_satGain = 5.0f * v + 1.021f;
        // Dividing by 2 pi turns the angular cutoff back into cycles per sample. At low cutoffs
        // this places the one-pole cascade 4 to 6 times above the resonant stage.
        m_satFeedback = (2.0f * v + 4.0f) / (2.0f * float(M_PI));
        m_satExtra = v > 0.5f ? 32.0f * (v - 0.5f) * (v - 0.5f) : 0.0f;
        break;
    case 34: {
        const float w = 2.0f * v - 1.0f;
        // At most ln(1000) either way, so a full envelope moves the cutoff by a factor of 1000.
        m_envAmount = 6.9077554f * w * std::fabs(w);
        // How much the macro has added to the envelope amount; row 30 takes it off the cutoff and
        // is run again when it changes.
        const float c = v - x;
        if (c != m_lastCompensation) {
            m_envCompensation = m_lastCompensation = c;
            apply(30);
        }
        break;
    }
    case 35:
        m_keytrack = x;
        break;
    case 36:
    case 40:
        m_envCoefficient[index == 36 ? 0 : 1][0] = 0.5f * envelopeCoefficient(v);
        break;
    case 37:
    case 41:
        m_envCoefficient[index == 37 ? 0 : 1][1] = envelopeCoefficient(v);
        break;
    case 38: {
        m_sustain[0] = x * x + 1e-8f;
        // The cutoff compensation is weighted by this sustain level, so row 30 has to follow.
        if (m_sustain[0] != m_lastSustain) {
            m_lastSustain = m_sustain[0];
            apply(30);
        }
        break;
    }
    case 39:
    case 43:
        m_envCoefficient[index == 39 ? 0 : 1][2] = envelopeCoefficient(v);
        break;
    case 42:
        m_sustain[1] = v * v + 1e-8f;
        break;
    case 44:
        m_env3Start = 2.0f * (v - 0.5f);
        break;
    case 45:
        // Counted in control ticks of about a millisecond, so 5 seconds at the top. Zero makes
        // startVoice skip the first stage.
        m_env3StartTime = 5000.0f * x * x;
        break;
    case 46: {
        m_slope1Falling = v < 0.5f;
        // The middle position gives a = 1 and a time of 30100, above the 30000 at which
        // controlTick holds the output at 0. Towards either end the slope gets steeper, down to
        // 100 ticks.
        const float a = 1.0f - 2.0f * std::fabs(v - 0.5f);
        m_slope1Time = 30000.0f * a * a + 100.0f;
        break;
    }
    case 47: {
        m_slope2Falling = v < 0.5f;
        // Works as in row 46: the middle gives 10020, above the limit of 10000, and the output
        // then holds its value after the release.
        const float a = 1.0f - 2.0f * std::fabs(v - 0.5f);
        m_slope2Time = 10000.0f * a * a + 20.0f;
        break;
    }
    case 48: {
        const wzParameterType* type = UnitTables::AnaloguePoly.rows[48].type;
        m_env3Dest = type ? std::max(0, std::min(10, type->toIndex(x))) : 0;
        break;
    }
    case 49:
        // The codes double as indices into a voice's modulation slots: 1 reaches the pitch of both
        // oscillators and 6 the filter cutoff, while 8 is the level and 9 is handled as pan. Code
        // 0 turns the routing off.
        switch (int(std::floor(4.9f * x))) {
        case 1:
            m_lfo1Code = 1;
            m_lfo1Scale = 0.6931472f;
            break;
        case 2:
            m_lfo1Code = 6;
            m_lfo1Scale = 6.9077554f;
            break;
        case 3:
            m_lfo1Code = 8;
            m_lfo1Scale = 1.0f;
            break;
        case 4:
            m_lfo1Code = 9;
            m_lfo1Scale = 1.0f;
            break;
        default:
            m_lfo1Code = 0;
            m_lfo1Scale = 0.0f;
            break;
        }
        break;
    case 50:
        m_lfo1Depth = v * v + 1e-8f;
        break;
    case 51:
    case 53:
    case 55: {
        const wzParameterType* type = UnitTables::AnaloguePoly.rows[index].type;
        const int i = type ? type->toIndex(x) : 0;
        if (index == 51) {
            m_mod1Source = std::max(1, std::min(4, i + 1));
        } else if (index == 53) {
            m_mod1Dest = std::max(1, std::min(7, i + 1));
            // The depth has the destination's scale multiplied in, so a new destination needs it
            // computed again.
            apply(52);
        } else {
            m_lfo2Dest = std::max(1, std::min(7, i + 1));
            apply(54);
        }
        break;
    }
    case 52: {
        const float w = 2.0f * v - 1.0f;
        m_mod1Depth = w * std::fabs(w) * DestinationScale[m_mod1Dest];
        break;
    }
    case 54:
        m_lfo2Depth = v * v * DestinationScale[m_lfo2Dest];
        break;
    case 56:
    case 57:
        m_lfo[index - 56].fade = x;
        break;
    case 58:
        applyLfoRate(0);
        break;
    case 60:
        applyLfoRate(1);
        break;
    case 59:
    case 61: {
        const int l = index == 59 ? 0 : 1;
        m_lfo[l].drift = x > 0.8f;
        m_lfo[l].sync = x > 0.1f && !m_lfo[l].drift;
        applyLfoRate(l);
        break;
    }
    case 62:
        m_ampShape = v;
        break;
    case 63:
        m_ampLevel = x * x;
        m_ampGain = m_volume * m_ampLevel;
        break;
    case 64:
        m_width = x;
        break;
    case 65:
        m_velocityAmp = x;
        break;
    case 66:
        m_velocityHpf = x;
        break;
    case 67:
        m_velocityLpf = x;
        break;
    default:
        break;
    }
}

void AnaloguePoly::announce(int index, float value)
{
    if (auto* parent = dynamic_cast<veyPlugin::IDSPParentInterface*>(m_parentDsp))
        parent->setChildParameterValue(this, index, value);
}

// Hands out pointers into the unit itself, so the caller must not free them and the contents
// change as the unit runs. An unknown id gives null and a size of 0.
const void* AnaloguePoly::getChunk(uint32_t id, int& size)
{
    switch (id) {
    case TagEffective:
        size = int(sizeof m_effective);
        return m_effective;
    case TagInfo:
        size = int(sizeof m_info);
        return m_info;
    case TagMeter:
        // The display polls this off the audio thread: the place to say a note found no voice.
        for (int dropped = m_dropped.load(std::memory_order_relaxed); m_droppedReported < dropped;
             ++m_droppedReported)
            x7DebugPrintf(128, "   FUCKEDDDDDD   !!!!!!!!!!!!!!!  ");
        m_meterStep = std::max(0, std::min(9, int(m_meter * 9.0f)));
        return &m_meterStep;
    case TagEdit:
        size = ChunkObjectSize;
        return &m_editState;
    case TagRandom:
        size = ChunkObjectSize;
        return m_randomizer.get();
    default:
        size = 0;
        return nullptr;
    }
}

// ---- voices ----------------------------------------------------------------------------

void AnaloguePoly::freeDelay(Voice& d)
{
    // A voice without a slot passes through, and the -1 set below makes a second call harmless to
    // a voice that has since taken the slot.
    if (d.delaySlot >= 0 && d.delaySlot < DelaySlots)
        m_delayUsed[d.delaySlot] = false;
    d.delaySlot = -1;
}

void AnaloguePoly::releaseVoice(X7Voice* voice, float* outValues)
{
    // Taken by the patch's limit: it fades out with the declick and is returned silent.
    if (outValues) {
        outValues[0] = voice->reportValue1();
        outValues[1] = voice->reportValue2();
    }
    kill(voice);
}

void AnaloguePoly::detachVoice(X7Voice* voice)
{
    // The voice is looked up in this unit's list first, because only then does its data hold a
    // Voice of this type.
    for (X7Voice* v = voices; v; v = v->nextOfUser)
        if (v == voice) {
            freeDelay(*voice->unitData<Voice>());
            break;
        }
    X7VoiceUser::detachVoice(voice);
}

void AnaloguePoly::releaseAllVoices()
{
    // The slots are freed while the list still leads to the voices; the base call comes after.
    for (X7Voice* v = voices; v; v = v->nextOfUser)
        freeDelay(*v->unitData<Voice>());
    X7VoiceUser::releaseAllVoices();
}

// Clears what carries signal from sample to sample: rings, filters, clippers, phases and the
// delay. Envelopes, LFOs and glide keep running, so the note goes on instead of stopping.
void AnaloguePoly::resetSignal(Voice& d)
{
    for (auto& o : d.sub)
        for (Sub& s : o) {
            std::memset(s.ringA, 0, sizeof s.ringA);
            std::memset(s.ringB, 0, sizeof s.ringB);
            s.out = s.tri = 0.0f;
        }
    std::memset(d.stage, 0, sizeof d.stage);
    d.band = d.low = d.follower = d.previousU = d.feedback = 0.0f;
    d.driveLow = d.hp = d.dc = d.previousMod = 0.0f;
    d.lastOut[0] = d.lastOut[1] = d.lastLeft = d.lastRight = 0.0f;
    for (auto& o : d.sub)
        for (Sub& s : o)
            s.phase = 0.0f;
    d.noiseClock = d.noiseHeld[0] = d.noiseHeld[1] = 0.0f;
    d.pitchFactor = 1.0f;
    // Makes the next control tick compute the phase increments anew.
    d.oscCountdown = 1;
    d.driveClip.reset(0.5f);
    d.feedbackClip.reset(0.4f);
    d.shapeClip.reset(0.4f);
    d.shapeClip.setPolarity(-1.0f);
    d.shapeClip.setPrevious(0.1f);
    if (d.delaySlot >= 0)
        std::memset(m_delays.get() + std::size_t(d.delaySlot) * DelayLength, 0, sizeof(float) * DelayLength);
}

// Ends a voice without cutting it. It is not rendered again; process multiplies its last output by
// the declick factor until it is inaudible and then returns it. A killed voice no longer counts
// towards the polyphony.
void AnaloguePoly::kill(X7Voice* v)
{
    Voice& d = *v->unitData<Voice>();
    v->state = X7Voice::Killed;
    v->stealScore = 0.0f;
    d.age = 99999999;
    d.declick = m_declick;
}

void AnaloguePoly::killAll()
{
    for (X7Voice* v = voices; v; v = v->nextOfUser)
        if (v->state != X7Voice::Killed)
            kill(v);
}

// A repeatable pseudo-random value between 0 and 1: the same walker gives the same result, and the
// walker moves on by one per draw. A walker of 0 gives 0.5. Voices start from the unit's walker,
// so they continue its sequence.
float AnaloguePoly::driftDraw(float& walker) const
{
    const float w = walker;
    const float u = std::fmod(w, 400.0f);
    const float t = std::fmod(w, 800.0f) <= 400.0f ? u : 400.0f - u;
    const float v = std::fmod(1000.0f * std::sqrt(std::fabs(t)), 2.0f);
    walker = w + 1.0f;
    return 0.5f * (1.0f + 4.0f * (v - 1.0f) * (1.0f - std::fabs(v - 1.0f)));
}

// Returns true for an event the unit has used up. The status bytes are not those of plain MIDI:
// 0x10 and 0x60 to 0x6F start notes, 0x20 repitches a key, 0x30 bends, and 0x90 lets a key go just
// as 0x80 does.
bool AnaloguePoly::processMidi(const X7MidiEvent* event, int)
{
    if (!event)
        return false;
    const uint8_t* e = event->bytes;
    const int status = e[0];
    const int kind = status & 0xF0;
    if (kind == 0x10 || (status >= 0x60 && status <= 0x6F)) {
        // A 0x60 event with a negative duration starts nothing. It drops a glide that was waiting
        // for the next note and is reported as unused.
        if (status == 0x60 && NoteEvent::floatAt(e, NoteEvent::DurationAt) < 0.0f) {
            m_portamento = false;
            return false;
        }
        m_lastReceived = e[1];
        const int note = int(e[1]) + Transpose;
        if (e[2] == 0) // a zero velocity lets the key go rather than sounding a silent voice
            noteOff(note, false);
        else
            noteOn(e, note);
        return true;
    }
    switch (kind) {
    case 0x20: {
        const float change = NoteEvent::floatAt(e, NoteEvent::TransposeAt);
        const int note = int(e[1]) + Transpose;
        if (!std::isfinite(change))
            return true;
        const float semitones = clampf(change, -96.0f, 96.0f);
        // Reaches the voices on this key, released ones included. 12 semitones give a factor of 2,
        // which is multiplied onto the increments at their next update.
        for (X7Voice* v = voices; v; v = v->nextOfUser)
            if (v->note == note)
                v->unitData<Voice>()->pitchFactor = std::exp(semitones * 0.0577622f);
        return true;
    }
    case 0x30: {
        float b = NoteEvent::floatAt(e, NoteEvent::TransposeAt);
        float fine = NoteEvent::floatAt(e, NoteEvent::FineAt);
        if (!std::isfinite(b))
            b = 0.0f;
        if (!std::isfinite(fine))
            fine = 0.0f;
        b = clampf(b, -1.0f, 1.0f);
        // The event carries its own range in semitones, one byte for up and one for down. A bend
        // of 0.5 with an upward range of 2 is one semitone; the fine part is added outside the
        // range.
        const float range = float(b > 0.0f ? e[1] : e[2]);
        m_bendSemitones = fine;
        m_bendLog = (b * range + fine) * Semitone;
        return true;
    }
    case 0x80:
    case 0x90:
        // A velocity byte of 0x80 on status 0x80 cuts the voice with the declick instead of
        // starting its release.
        noteOff(int(e[1]) + Transpose, status == 0x80 && e[2] == 0x80);
        return true;
    case 0xB0:
        switch (e[1]) {
        case 84:
            // Holds for the next note alone: noteOn clears it once the note has started. With the
            // high bit set, the glide begins at the last key received.
            m_portamento = true;
            // Both forms name a key as received; the voices play keys transposed, so the source
            // is transposed alike (untransposed, the glide would start two octaves off).
            m_portamentoSource = ((e[2] & 0x80) ? m_lastReceived : int(e[2])) + Transpose;
            return true;
        case 120:
        case 123:
            m_stack.clear();
            killAll();
            return true;
        case 121:
            m_volume = 1.0f;
            // Takes the bend wheel back to its centre but keeps the fine tuning that came with the
            // last bend.
            m_bendLog = m_bendSemitones * Semitone;
            m_pressure = 1e-8f;
            m_ampGain = m_ampLevel;
            return true;
        default:
            return true;
        }
    case 0xD0:
        // Square law scaled so that 127 gives 1.0.
        m_pressure = float(e[1]) * float(e[1]) * 6.200012e-5f + 1e-8f;
        return true;
    default:
        return false;
    }
}

void AnaloguePoly::noteOn(const uint8_t* e, int note)
{
    X7MidiEvent entry{};
    std::memcpy(entry.bytes, e, MonoNoteStack::EntryBytes);
    // The stack holds keys as received, since noteOff looks them up without the transposition.
    entry.bytes[1] = uint8_t(std::max(0, std::min(255, note - Transpose)));
    if (m_polyphony == 1) {
        // With one voice, a key pressed while another is held retunes the sounding voice. The key
        // goes on the stack, so that letting it go can return to the one below.
        for (X7Voice* v = voices; v; v = v->nextOfUser)
            if (v->state > X7Voice::Released) {
                m_stack.press(entry);
                legato(v, note);
                m_lastNote = note;
                m_portamento = false;
                return;
            }
    }
    m_stack.press(entry);
    m_lastNote = note;
    // Own polyphony first, by the declick: a voice taken for a new note fades instead of
    // stopping with a click.
    int sounding = 0;
    X7Voice* weakest = nullptr;
    for (X7Voice* v = voices; v; v = v->nextOfUser)
        if (v->state != X7Voice::Killed) {
            ++sounding;
            if (!weakest || v->stealScore <= weakest->stealScore)
                weakest = v;
        }
    if (sounding >= m_polyphony && weakest)
        kill(weakest);
    X7Voice* v = allocateVoice(0, nullptr);
    if (!v) {
        // The note is lost, but counted; getChunk reports it from the display's side, away from
        // the audio.
        m_dropped.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    startVoice(v, e, note, m_portamento && m_portamentoSource >= 0);
    m_portamento = false;
}

void AnaloguePoly::startVoice(X7Voice* v, const uint8_t* e, int note, bool glideFromSource)
{
    v->note = note;
    v->state = X7Voice::Held;
    // Builds a fresh Voice over the storage of an earlier note. Its delay slot must have been
    // freed by then, as the number is overwritten here.
    Voice& d = *new (v->unitData<Voice>()) Voice();
    d.delaySlot = -1;
    d.pitchFactor = 1.0f;
    d.countdown = 1;
    // The control tick is a millisecond in whole samples, 48 at 48000. The countdown of 1 above
    // puts the first tick on the voice's first sample.
    d.period = std::max(1, int(std::floor(m_rate * 0.001f)));
    d.invPeriod = 1.0f / float(d.period);
    d.oscCountdown = 1;
    d.firstTick = true;
    d.age = -1;
    const int offset = std::max(-256, std::min(256, int(NoteEvent::transpose(e))));
    float fine = NoteEvent::fineTune(e);
    fine = std::isfinite(fine) ? clampf(fine, -256.0f, 256.0f) : 0.0f;
    const float detune = m_doubling ? m_doublingDetune : 0.0f;
    const bool sequenced = e[0] >= 0x60 && e[0] <= 0x6F;
    // A distance from key 60 in log pitch; the oscillator's own pitch is relative to middle C and
    // is added in oscillatorIncrements.
    d.targetPitch = (float(offset + note - 60) + fine + detune) * Semitone;
    d.currentPitch = glideFromSource ? (float(offset + m_portamentoSource - 60) + fine + detune) * Semitone
                                     : d.targetPitch;
    d.bend = m_bendLog;
    for (int i = 0; i < 2; ++i)
        d.env[i] = {1e-6f, 1.0f, 1.5f, 0};
    d.env3Stage = m_env3StartTime != 0.0f ? 0 : 1;
    const float vel = float(e[2]);
    // The two constants make 127 give 1.0; 64 gives about 0.41.
    d.velocity = 0.0048664f * vel * (1.0f + 0.0048664f * vel);
    // 0 at full velocity and -5 at none, added to the log cutoff in proportion to m_velocityLpf.
    d.velocityLog = 5.0f * vel / 127.0f - 5.0f;
    for (int i = 0; i < 2; ++i) {
        Lfo& l = d.lfo[i];
        const UnitLfo& u = m_lfo[i];
        l.sync = u.sync;
        l.drift = u.drift;
        l.phase = u.sync ? float(2.0 * std::fmod(m_beatPosition - m_referencePosition, double(u.multiplier)) /
                                     double(u.multiplier) -
                                 1.0)
                         : u.phase - 1.0f;
        l.driftTarget = u.driftTarget;
        l.driftPrevious = u.driftPrevious;
        l.driftWalker = u.driftWalker;
        l.driftCountdown = 1;
        l.driftPeriod = u.driftPeriod;
        const float f = u.fade;
        // Above the middle the LFO fades in, below it fades out, and a narrow zone around 0.5
        // means no fade. The step is per millisecond: f = 0.75 fades in over 10 s, f = 0.25 fades
        // LFO 1 out over 2.5 s and LFO 2 over 5 s.
        if (f > 0.505f) {
            l.fadeActive = true;
            l.fade = 0.0f;
            l.fadeTarget = 1.0f;
            l.fadeStep = std::min(0.001f / (40.0f * (f - 0.5f)), 1.0f);
        } else if (f < 0.495f) {
            l.fadeActive = true;
            l.fade = 1.0f;
            l.fadeTarget = 0.0f;
            const float k = i == 0 ? 40.0f : 80.0f;
            l.fadeStep = std::max(-0.001f / (k * f * f + 1e-12f), -1.0f);
        } else {
            l.fade = 1.0f;
        }
    }
    for (int o = 0; o < 2; ++o) {
        // The copies start on the unit's values; from zero, controlTick would slide into them
        // audibly at the start of the note.
        d.shape[o] = m_shape[o];
        d.envShape[o] = m_envShape[o];
        d.oscPitch[o] = m_oscPitch[o];
        d.quadDetune[o] = m_quadDetune[o];
        d.lfoDepth[o] = o == 0 ? m_lfo1Depth : m_lfo2Depth;
    }
    d.envAmount = m_envAmount;
    d.keytrack = m_keytrack;
    d.cutoff = m_cutoff;
    d.slope = m_slope;
    d.mod1Depth = m_mod1Depth;
    d.satExtra = m_satExtra;
    d.ampShape = m_ampShape;
    d.width = m_width;
    d.driveGain = m_driveGain;
    d.driveOffset = m_driveOffset;
    // Oscillator 1 starts at phase 0 (single) or spread phases (Quad), integrators on the wave.
    for (int j = 0; j < 4; ++j) {
        Sub& s = d.sub[0][j];
        s.phase = m_quad[0] ? 0.1f + 0.8f * noiseUnit() : 0.0f;
        s.pulseHigh = s.phase < 0.5f;
        s.triEdge = s.phase < 0.5f;
        const float k = s.pulseHigh ? 0.5f : -0.5f;
        s.out = k + (0.5f - s.phase - k);
    }
    d.driveClip.reset(0.5f);
    d.feedbackClip.reset(0.4f);
    d.shapeClip.reset(0.4f);
    d.shapeClip.setPolarity(-1.0f);
    d.shapeClip.setPrevious(0.1f);
    d.decayGain = 1.0f;
    d.decayFactor = 1.0f;
    const float pan = sequenced ? NoteEvent::floatAt(e, NoteEvent::PanAt) : 0.5f;
    d.notePan = d.pan = std::isfinite(pan) ? clampf(pan, 0.0f, 1.0f) : 0.5f;
    const float cutoffFactor = sequenced ? NoteEvent::floatAt(e, NoteEvent::CutoffAt) : 1.0f;
    // Kept as a logarithm to be added to the cutoff: a factor of 2 opens the filter by an octave.
    // Zero, negative and non-finite factors leave it neutral.
    d.brightness = std::isfinite(cutoffFactor) && cutoffFactor > 1e-6f ? std::log(cutoffFactor) : 0.0f;
    const float level = NoteEvent::gain(e);
    d.levelWord = std::isfinite(level) && level > 0.0f ? level : 1.0f;
    // Blends from no velocity response to full response: with m_velocityAmp at 0.5 and a velocity
    // of 0.41 the gain is 0.705 of m_ampGain.
    d.outGain = (1.0f - m_velocityAmp) * m_ampGain + m_velocityAmp * m_ampGain * d.velocity;
    d.declick = 1.0f;
    if (m_doubling) {
        for (int i = 0; i < DelaySlots; ++i)
            if (!m_delayUsed[i]) {
                m_delayUsed[i] = true;
                d.delaySlot = i;
                std::memset(m_delays.get() + std::size_t(i) * DelayLength, 0, sizeof(float) * DelayLength);
                break;
            }
        const float f = 27.5f * std::pow(2.0f, (float(note + offset - 9) + fine - m_doublingDetune) / 12.0f);
        // Four periods of the note, then halved or doubled until between 500 and 4000 samples at
        // 44100. 27.5 Hz gives 6415 and ends at 3207, two periods. The limits lie a factor of 8
        // apart, so the loops cannot throw the value back and forth, and the floor of 1 Hz bounds
        // the division.
        float rd = m_rate * 4.0f / std::max(f, 1.0f);
        const float lo = m_rate * 500.0f / 44100.0f, hi = m_rate * 4000.0f / 44100.0f;
        while (rd < lo)
            rd *= 2.0f;
        while (rd > hi)
            rd *= 0.5f;
        d.rd = rd;
        d.jump = rd * 0.5f;
        d.writeIndex = 0;
        // Puts the read head half of rd behind the write index, which starts at 0; the subtraction
        // from the end is the wrap.
        d.read1 = float(DelayLength - 1) - d.jump;
    }
    v->stealScore = float(X7Voice::Held) + 1e-6f;
}

// Moves a sounding voice to another key. The pitch glides from where it is, and both envelopes
// start a new attack from their present value, so there is no gap and no click; oscillator and
// filter state carry on.
void AnaloguePoly::legato(X7Voice* v, int note)
{
    Voice& d = *v->unitData<Voice>();
    v->note = note;
    const float detune = m_doubling ? m_doublingDetune : 0.0f;
    d.targetPitch = (float(note - 60) + detune) * Semitone;
    d.age = 0;
    for (int i = 0; i < 2; ++i) {
        d.env[i].threshold = 1.0f;
        d.env[i].target = 1.5f;
        d.env[i].coefficient = 0;
    }
    v->state = X7Voice::Held;
}

void AnaloguePoly::noteOff(int note, bool killNote)
{
    const MonoNoteStack::Entry* next = m_stack.release(note - Transpose);
    for (X7Voice* v = voices; v; v = v->nextOfUser) {
        // With one voice, a key that is held but not sounding ends here: it has left the stack and
        // nothing else changes.
        if (v->note != note || v->state <= X7Voice::Released)
            continue;
        if (killNote) {
            kill(v);
            continue;
        }
        // Another key is still down, so the voice goes back to it instead of being released.
        if (m_polyphony == 1 && next) {
            const int again = next->note() + Transpose;
            X7MidiEvent entry{};
            std::memcpy(entry.bytes, next->bytes, MonoNoteStack::EntryBytes);
            m_stack.press(entry);
            legato(v, again);
            continue;
        }
        Voice& d = *v->unitData<Voice>();
        for (auto& env : d.env) {
            env.target = 0.0f;
            env.coefficient = 2;
        }
        d.env3Stage = 2;
        // The last stage of envelope 3 adds its slope to the value reached so far, so the release
        // begins without a jump.
        d.env3Stage2Start = d.env3Out;
        d.env3Phase = 0.0f;
        v->state = X7Voice::Released;
    }
}

// Maps one shape value to three mix settings. At -1 or below, the first waveform plays alone:
// triangle on oscillator 1, noise on oscillator 2. At 0 it is a sawtooth and at 1 a square;
// between, the weights cross. Above 1 the pulse widens to at most 0.995 of the cycle.
void AnaloguePoly::morph(Voice& d, int o, float s)
{
    if (s < -1.0f) {
        d.first[o] = 1.0f;
        d.W[o] = 1.0f;
        d.PW[o] = 0.5f;
    } else if (s < 0.0f) {
        d.first[o] = -s;
        d.W[o] = 1.0f;
        d.PW[o] = 0.5f;
    } else if (s < 1.0f) {
        d.first[o] = 0.0f;
        d.W[o] = 1.0f - s;
        d.PW[o] = 0.5f;
    } else {
        d.first[o] = 0.0f;
        d.W[o] = 0.0f;
        d.PW[o] = std::min(s, 1.99f) * 0.5f;
    }
}

// Adds the logarithms of bend, tuning, modulation and key, and turns the sum into cycles per
// sample. The per-key pitch factor is a plain ratio and is multiplied on afterwards.
void AnaloguePoly::oscillatorIncrements(Voice& d)
{
    const float* e3 = d.env3Slots;
    const float sum1 = d.bend + d.oscPitch[0] + d.slots[1] + d.slots[4] + d.currentPitch + e3[0];
    float sum2 = d.bend + d.oscPitch[1] + d.slots[1] + d.slots[5] + e3[0] + e3[1];
    // In its low range oscillator 2 ignores the key and keeps its own rate, like an LFO.
    if (!m_osc2Low)
        sum2 += d.currentPitch;
    const float sums[2] = {sum1, sum2};
    for (int o = 0; o < 2; ++o) {
        if (m_quad[o]) {
            const float D = o == 0 ? clampf(8.0f * (d.quadDetune[0] + e3[4] + d.slots[7]) *
                                                    (d.quadDetune[0] + e3[4] + d.slots[7]) +
                                                0.5f,
                                            0.5f, 8.5f)
                                   : clampf(d.quadDetune[1], 0.5f, 2.5f);
            for (int j = 0; j < 4; ++j)
                d.sub[o][j].increment =
                    std::min(fastExp(sums[o] + QuadOffsets[o][j] * D) * d.pitchFactor, MaxIncrement);
        } else {
            d.sub[o][0].increment = std::min(fastExp(sums[o]) * d.pitchFactor, MaxIncrement);
        }
    }
    // Noise takes four new values per cycle of a low oscillator 2, and otherwise 20000 per second.
    d.noiseRate = m_osc2Low ? 4.0f * d.sub[1][0].increment : 20000.0f * m_invRate;
}

// Runs on the first control tick, after morph, since it reads the pulse width and weight. The
// integrator starts on the waveform's value at the chosen phase, which avoids a step at the start
// of the note.
void AnaloguePoly::presetOsc2(Voice& d)
{
    for (int j = 0; j < 4; ++j) {
        Sub& s = d.sub[1][j];
        s.phase = m_quad[1] ? 0.1f + 0.8f * noiseUnit() : m_osc2Phase;
        if (s.phase >= 1.0f)
            s.phase -= 1.0f;
        s.pulseHigh = s.phase < d.PW[1];
        const float k = s.pulseHigh ? 0.5f : -0.5f;
        s.out = k + d.W[1] * (0.5f - s.phase - k);
    }
}

// Advances the slow part of a voice by one tick. The order matters: envelope 3 moves the LFO
// rates, the LFOs and envelopes fill the modulation slots, and pitch, shape, mixer and filter then
// read those slots.
void AnaloguePoly::controlTick(Voice& d)
{
    const float s = d.invPeriod;
    // A one-pole glide towards the unit's value, which takes the steps out of parameter edits. At
    // 48000 it covers 1/48 of the distance per tick, a time constant of about 48 ms, and lands
    // exactly once within 1e-6.
    auto follow = [](float& copy, float target, float k) {
        copy += (target - copy) * k;
        if (std::fabs(target - copy) < 1e-6f)
            copy = target;
    };
    for (int o = 0; o < 2; ++o) {
        follow(d.shape[o], m_shape[o], s);
        follow(d.envShape[o], m_envShape[o], s);
        follow(d.oscPitch[o], m_oscPitch[o], s);
        follow(d.quadDetune[o], m_quadDetune[o], s);
    }
    follow(d.lfoDepth[0], m_lfo1Depth, s);
    follow(d.lfoDepth[1], m_lfo2Depth, s);
    follow(d.envAmount, m_envAmount, s);
    follow(d.keytrack, m_keytrack, s);
    follow(d.cutoff, m_cutoff, s);
    follow(d.slope, m_slope, s);
    follow(d.mod1Depth, m_mod1Depth, s);
    follow(d.satExtra, m_satExtra, s);
    follow(d.width, m_width, s);
    follow(d.driveGain, m_driveGain, s);
    follow(d.driveOffset, m_driveOffset, s);
    follow(d.bend, m_bendLog, 2.0f * s);
    follow(d.ampShape, m_ampShape, 0.3f * s);

    // 1. LFO depth fades.
    for (Lfo& l : d.lfo)
        if (l.fadeActive) {
            l.fade += l.fadeStep;
            if (std::fabs(l.fade - l.fadeTarget) < std::fabs(l.fadeStep)) {
                l.fade = l.fadeTarget;
                l.fadeActive = false;
            }
        }
    // 2. Envelopes 1 and 2.
    for (int i = 0; i < 2; ++i) {
        Envelope& e = d.env[i];
        // A threshold above 1 marks an envelope past its attack. The sustain level carries a tiny
        // 1e-8, so even at zero its target stays above 0, which is kept for released envelopes.
        if (e.threshold > 1.0f && e.target > 0.0f)
            e.target = m_sustain[i];
        e.value += (e.target - e.value) * m_envCoefficient[i][e.coefficient];
        if (e.value > e.threshold) {
            e.value = e.threshold;
            e.threshold = 999.9f;
            e.coefficient = 1;
            e.target = m_sustain[i];
        }
    }
    // 3.
    d.decayGain *= d.decayFactor;
    // 4. Envelope 3.
    switch (d.env3Stage) {
    case 0:
        d.env3Phase += 1.0f / std::max(m_env3StartTime, 1.0f);
        // The two halves meet: at a phase of 0.5 both give a sixth of the start value. The first
        // falls steeply, the second runs straight to 0.
        d.env3Out = d.env3Phase < 0.5f ? m_env3Start / (10.0f * d.env3Phase + 1.0f)
                                       : m_env3Start * (1.0f - d.env3Phase) / 3.0f;
        if (d.env3Phase >= 1.0f) {
            d.env3Phase = 0.0f;
            d.env3Stage = 1;
        }
        break;
    case 1:
        if (m_slope1Time >= 30000.0f) {
            d.env3Out = 0.0f;
        } else {
            // The curve starts flat and accelerates: after m_slope1Time ticks it has reached
            // 0.129. The phase stops at 20, which bounds the exponential.
            const float y = 0.075f * (std::exp(d.env3Phase) - 1.0f);
            d.env3Out = m_slope1Falling ? -y : y;
            if (std::fabs(d.env3Phase) < 20.0f)
                d.env3Phase += 1.0f / m_slope1Time;
        }
        break;
    default:
        if (m_slope2Time < 10000.0f) {
            const float y = 0.075f * (std::exp(d.env3Phase) - 1.0f);
            d.env3Out = d.env3Stage2Start + (m_slope2Falling ? -y : y);
            if (std::fabs(d.env3Phase) < 20.0f)
                d.env3Phase += 1.0f / m_slope2Time;
        }
        break;
    }
    std::memset(d.env3Slots, 0, sizeof d.env3Slots);
    {
        const float x = d.env3Out;
        switch (m_env3Dest) {
        case 1:
            d.env3Slots[0] = 4.0f * x;
            break;
        case 2:
            d.env3Slots[1] = 4.0f * x;
            break;
        case 3:
            d.env3Slots[2] = x;
            break;
        case 4:
            d.env3Slots[3] = x;
            break;
        case 5:
            d.env3Slots[4] = 2.0f * x;
            break;
        case 6:
            d.env3Slots[5] = 2.0f * x;
            break;
        case 7:
            d.env3Slots[6] = 2.0f * x;
            break;
        case 8:
        case 9:
        case 10:
            // The mixer squares vol + 1, so a value below -1 would make the source louder again.
            d.env3Slots[m_env3Dest - 1] = std::max(x, -1.0f);
            break;
        default:
            break;
        }
    }
    // 5. LFOs.
    for (int i = 0; i < 2; ++i) {
        Lfo& l = d.lfo[i];
        const float x = clampf(m_lfo[i].rate + d.env3Slots[2 + i], 0.0f, 1.0f);
        if (l.drift) {
            if (--l.driftCountdown <= 0) {
                const float b = 1.0f - x;
                l.driftPeriod = std::max(1, int(std::floor(20.0f + m_rateScale * b * b * b)));
                l.driftCountdown = l.driftPeriod;
                l.driftPrevious = l.driftTarget;
                // The former target becomes the start of the next segment, and the value runs
                // straight from one to the other, so drift wanders without jumps.
                l.driftTarget = driftDraw(l.driftWalker);
            }
            l.value = 2.0f * (l.driftPrevious +
                              (l.driftTarget - l.driftPrevious) *
                                  float(l.driftPeriod - l.driftCountdown + 1) / float(l.driftPeriod) -
                              0.5f);
        } else {
            const float inc = l.sync ? m_tempoFactor / Divisions[std::min(19, int(19.9f * x))] * 0.001f
                                     : 2.0f * (19.99f * x * x + 0.01f) * m_invRate;
            // A parabola in place of a sine: 1 at a phase of 0.5 and -1 at -0.5. The LFO is
            // evaluated once per tick, hence the advance by a whole period below.
            l.value = 4.0f * l.phase * (1.0f - std::fabs(l.phase));
            l.phase += float(d.period) * inc;
            if (l.phase > 1.0f)
                l.phase -= 2.0f;
        }
    }
    // 6. Modulation slots.
    std::memset(d.slots, 0, sizeof d.slots);
    const Lfo& l1 = d.lfo[0];
    if (m_lfo1Code == 1 || m_lfo1Code == 6)
        d.slots[m_lfo1Code] += l1.fade * l1.value * m_lfo1Scale * d.lfoDepth[0];
    d.slots[8] = m_lfo1Code == 8 ? (1.0f - d.lfoDepth[0]) * d.levelWord + l1.fade * l1.value * d.lfoDepth[0]
                                 : d.levelWord;
    const float panTarget =
        m_lfo1Code == 9 ? clampf(d.notePan + 0.7f * l1.value * m_lfo1Scale * d.lfoDepth[0], 0.0f, 1.0f)
                        : d.notePan;
    d.slots[m_lfo2Dest] += d.lfoDepth[1] * d.lfo[1].value * d.lfo[1].fade;
    // Sources 1 and 2 are the envelopes. 3 and 4 are the oscillators, which renderVoice applies
    // per sample.
    if (m_mod1Source <= 2)
        d.slots[m_mod1Dest] += d.env[m_mod1Source - 1].value * d.mod1Depth;
    // 7. Glide.
    if (d.env[1].target > 0.0f || d.env[1].coefficient != 2) {
        d.currentPitch += (d.targetPitch - d.currentPitch) * m_glideCoefficient;
        if (std::fabs(d.targetPitch - d.currentPitch) < 1e-7f)
            d.currentPitch = d.targetPitch;
    }
    // 8, 9. Oscillator increments every second tick.
    if (--d.oscCountdown <= 0) {
        d.oscCountdown = 2;
        oscillatorIncrements(d);
    }
    // 10. Morph weights.
    morph(d, 0, d.shape[0] + d.envShape[0] * d.env[0].value + d.slots[2] + d.env3Slots[5]);
    morph(d, 1, d.shape[1] + d.envShape[1] * d.env[0].value + d.slots[3] + d.env3Slots[6]);
    // 11. Mixer gains.
    const float unitGain[3] = {m_gain[0], m_gain[1], m_gain[2]};
    for (int i = 0; i < 3; ++i) {
        const float vol = d.env3Slots[7 + i];
        // Upward modulation adds its square to the mixer gain, downward modulation scales the
        // gain: 0.5 adds 0.25, -0.5 leaves a quarter.
        float t = vol > 0.0f ? vol * vol + unitGain[i] : (vol + 1.0f) * (vol + 1.0f) * unitGain[i];
        t = clampf(t + 1e-8f, 0.0f, 2.0f);
        if (d.firstTick || std::fabs(t - d.gain[i]) < 1e-4f) {
            d.gain[i] = t;
            d.gainStep[i] = 0.0f;
        } else {
            // Covers a fifth of the remaining distance by the next tick, spread evenly over the
            // samples.
            d.gainStep[i] = (t - d.gain[i]) * 0.2f * s;
        }
    }
    // 12. Filter.
    d.R = m_resonance;
    // Cutoff in radians per sample, with the contributions added as logarithms before the
    // exponential.
    const float w = fastExp(d.cutoff + d.keytrack * d.currentPitch + d.envAmount * d.env[0].value +
                            m_velocityLpf * d.velocityLog + d.slots[6] + d.brightness);
    const float ceiling = 1.95f - 0.95f * d.R;
    // The cubic follows 2 sin(w / 2) closely and reaches 1.3515 at w = 1.5, so the constant above
    // that point joins without a step. The ceiling falls from 1.95 to 1 as damping rises.
    const float gTarget = std::min(w > 1.5f ? 1.3515f : w - 0.044f * w * w * w, ceiling);
    const float y = w * m_satFeedback;
    d.c = std::min(1.0f,
                   y <= 0.4f ? y * (2.0f * float(M_PI) + 17.2f * (y * y - y)) : 0.862f + 0.22f * (y - 0.4f));
    d.K = (m_satGain - d.R) * 0.5f;
    // 13. Amplitude.
    const float target = d.outGain * std::max(d.slots[8], 0.0f) * d.env[1].value * d.decayGain;
    if (target < 1e-6f) {
        d.level = 0.0f;
        d.levelStep = 0.0f;
    } else {
        // Reaches the target by the next tick. The level starts at 0 even on the first tick, so a
        // note begins without a click.
        d.levelStep = (target - d.level) * s;
    }
    // 14. First tick.
    if (d.firstTick) {
        // The first tick puts filter and pan in place at once, as there is no earlier value to
        // ramp from.
        d.firstTick = false;
        d.g = gTarget;
        d.gStep = 0.0f;
        d.pan = panTarget;
        d.panStep = 0.0f;
        presetOsc2(d);
    } else {
        d.gStep = (gTarget - d.g) * s;
        d.panStep = (panTarget - d.pan) * s;
    }
}

// Adds one voice to the outputs, sample by sample: oscillators, mixer and drive, filter, amplitude
// and shaper, then doubling, pan and width. What was in the buffers stays, so the voices sum up.
void AnaloguePoly::renderVoice(X7Voice* v, float* left, float* right, int frames)
{
    Voice& d = *v->unitData<Voice>();
    for (int i = 0; i < 2; ++i) // an envelope past its attack follows the sustain as it is edited
        if (d.env[i].threshold > 1.0f && d.env[i].target > 0.0f)
            d.env[i].target = m_sustain[i];
    const bool audioMod = (m_mod1Source == 3 || m_mod1Source == 4) && std::fabs(m_mod1Depth) > 0.005f;
    const int modSource = m_mod1Source - 3;
    float k = 2.0833333f, c0 = 0.09791667f;
    const float a = d.ampShape;
    if (a > 0.5f) {
        k = (2.0f - 2.0f * a) * 2.0833333f;
        // c0 cancels the offset that the shaper's bias would leave. With no signal q is -0.1, and
        // -0.1 + 0.001 * k + c0 is 0. At a = 0.5 both formulas give the constants set above, so
        // the control has no jump there.
        c0 = 0.1f - 0.001f * k;
    }
    ++d.age;
    const float hpCoefficient = 2.0f * float(M_PI) * 700.0f * m_invRate;
    const float dcCoefficient = 100.0f * m_invRate;
    const float driveCoefficient = 3000.0f * m_invRate;
    const float satCoefficient = 300.0f * m_invRate;
    const float crossStep = 4.0f * m_invRate;
    float* delay = d.delaySlot >= 0 ? m_delays.get() + std::size_t(d.delaySlot) * DelayLength : nullptr;
    const bool quad[2] = {m_quad[0], m_quad[1]};

    for (int n = 0; n < frames; ++n) {
        if (--d.countdown <= 0) {
            d.countdown = d.period;
            controlTick(d);
        }
        const float r = noiseUnit() - 0.5f;
        float mul[2] = {1.0f, 1.0f};
        float ceilingG = 1.95f - 0.95f * d.R;
        float gNow = d.g, cNow = d.c;
        if (audioMod) {
            const float src = d.lastOut[modSource];
            // The oscillators have not run yet for this sample, so the source is one sample old;
            // adding the one before it takes the edge off the modulation.
            const float m = (src + d.previousMod) * d.mod1Depth * 0.125f;
            d.previousMod = src;
            const float e = fastExp(m);
            switch (m_mod1Dest) {
            case 1:
                mul[0] = mul[1] = e;
                break;
            case 4:
                mul[0] = e;
                break;
            case 5:
                mul[1] = e;
                break;
            case 2:
                morph(d, 0, d.shape[0] + m);
                break;
            case 6:
                gNow = std::min(gNow * e, ceilingG);
                cNow = std::min(cNow * e, 1.0f);
                break;
            default:
                break;
            }
        }
        // Oscillator 1.
        float o1 = 0.0f;
        float syncAt = -1.0f;
        const float T = d.first[0], W1 = d.W[0], PW1 = d.PW[0];
        for (int j = 0; j < (quad[0] ? 4 : 1); ++j) {
            Sub& s = d.sub[0][j];
            const float inc = std::min(s.increment * mul[0], MaxIncrement);
            if (!(inc > 0.0f))
                continue;
            s.phase += inc;
            if (s.phase >= 1.0f) {
                // The pulse should have fallen before the wrap, but both came within this sample.
                // Its falling step is added first, while the phase still counts past 1, so that
                // position comes out right.
                if (s.pulseHigh && W1 < 1.0f)
                    blitAdd(s.ringB, s.indexB, (s.phase - PW1) / inc, W1 - 1.0f);
                s.phase -= 1.0f;
                // The wrap is the rising edge of sawtooth and pulse together, 1 in total: the
                // sawtooth's share W1 and the pulse's 1 - W1.
                blitAdd(s.ringB, s.indexB, s.phase / inc, 1.0f);
                // Ring A carries alternating impulses that sum to a square wave in tri; integrated
                // once more below, it becomes the triangle.
                blitAdd(s.ringA, s.indexA, s.phase / inc, 6.0f);
                s.pulseHigh = true;
                s.triEdge = true;
                if (j == 0)
                    syncAt = s.phase / inc;
            }
            if (s.phase >= PW1 && s.pulseHigh) {
                blitAdd(s.ringB, s.indexB, (s.phase - PW1) / inc, W1 - 1.0f);
                s.pulseHigh = false;
            } else if (s.phase < PW1 && !s.pulseHigh) {
                // The width has moved past the phase since the last sample. There is no crossing
                // point to compute, so the step is placed at the sample itself.
                blitAdd(s.ringB, s.indexB, 0.0f, 1.0f - W1);
                s.pulseHigh = true;
            }
            if (s.phase >= 0.5f && s.triEdge) {
                blitAdd(s.ringA, s.indexA, (s.phase - 0.5f) / inc, -6.0f);
                s.triEdge = false;
            }
            const float av = pop(s.ringA, s.indexA);
            s.tri = s.tri * (1.0f - inc) + av;
            const float bv = pop(s.ringB, s.indexB);
            // The waveform is an integral: the impulses make the edges, W1 * inc the falling slope
            // of the sawtooth. The small leak proportional to inc keeps rounding errors and
            // offsets from piling up.
            s.out = s.out - 0.1f * inc * s.out + (1.0f - T) * (bv - W1 * inc) - T * s.tri * inc;
            o1 += s.out;
        }
        // Noise for oscillator 2.
        d.noiseClock += d.noiseRate;
        if (d.noiseClock >= 1.0f) {
            // The clock can advance by more than 1 per sample at low rates, so all whole steps are
            // removed and the fraction stays valid for the interpolation.
            d.noiseClock -= std::floor(d.noiseClock);
            d.noiseHeld[0] = d.noiseHeld[1];
            d.noiseHeld[1] = r;
        }
        const float noise = d.noiseHeld[0] + (d.noiseHeld[1] - d.noiseHeld[0]) * d.noiseClock;
        // Oscillator 2.
        float o2 = 0.0f;
        const float N = d.first[1], W2 = d.W[1], PW2 = d.PW[1];
        for (int j = 0; j < (quad[1] ? 4 : 1); ++j) {
            Sub& s = d.sub[1][j];
            const float inc = std::min(s.increment * mul[1], MaxIncrement);
            if (inc > 0.0f) {
                s.phase += inc;
                if (s.phase >= 1.0f) {
                    if (s.pulseHigh && W2 < 1.0f)
                        blitAdd(s.ringB, s.indexB, (s.phase - PW2) / inc, W2 - 1.0f);
                    s.phase -= 1.0f;
                    blitAdd(s.ringB, s.indexB, s.phase / inc, 1.0f);
                    s.pulseHigh = true;
                }
                if (s.phase >= PW2 && s.pulseHigh) {
                    blitAdd(s.ringB, s.indexB, (s.phase - PW2) / inc, W2 - 1.0f);
                    s.pulseHigh = false;
                } else if (s.phase < PW2 && !s.pulseHigh) {
                    blitAdd(s.ringB, s.indexB, 0.0f, 1.0f - W2);
                    s.pulseHigh = true;
                }
                if (m_sync && syncAt >= 0.0f) {
                    // Restart where oscillator 1 wrapped; the impulse removes the jump.
                    const float before = s.phase - syncAt * inc;
                    const float p = s.pulseHigh ? 0.5f : -0.5f;
                    // Height from the wave's value at the moment of the restart up to its top of
                    // 0.5. A pure sawtooth caught at phase 0.3 stands at 0.2 and needs a step of
                    // 0.3.
                    const float height = 0.5f - ((0.5f - before) * W2 + (1.0f - W2) * p);
                    s.phase = syncAt * inc;
                    s.pulseHigh = true;
                    blitAdd(s.ringB, s.indexB, syncAt, height);
                }
            }
            const float bv = pop(s.ringB, s.indexB);
            s.out = s.out - 0.1f * inc * s.out + (bv - W2 * inc);
            o2 += s.out + N * (noise - s.out);
        }
        d.lastOut[0] = o1;
        d.lastOut[1] = o2;
        // Mixer and drive.
        const float x = d.gain[0] * o1 + d.gain[1] * o2 + d.gain[2] * o1 * o2;
        for (int i = 0; i < 3; ++i)
            d.gain[i] += d.gainStep[i];
        // The 1e-8 keeps this filter out of subnormal numbers when the input falls silent.
        d.driveLow += (x + 1e-8f - d.driveLow) * driveCoefficient;
        const float l = d.driveLow;
        const float y = x - d.driveOffset * l +
                        d.driveClip.process(d.driveGain * (l + 10.0f * (l * d.driveOffset + l * l)));
        // Filter: one-pole cascade with a sliding tap, then the saturating resonant stage.
        float in = y + d.feedback;
        float prev = in;
        for (float& st : d.stage) {
            st += (prev - st) * cNow;
            prev = st;
        }
        const float taps[5] = {in, d.stage[0], d.stage[1], d.stage[2], d.stage[3]};
        // The slope control slides along the cascade: 2.5 takes the middle between the outputs
        // after two and three poles.
        const int jTap = std::min(3, std::max(0, int(d.slope)));
        const float frac = d.slope - float(jTap);
        const float tap = taps[jTap] + frac * (taps[jTap + 1] - taps[jTap]) + 1e-4f * noise;
        auto shape = [](float b) {
            b = 2.0f * clampf(b, -1.0f, 1.0f);
            // For small b this is close to b itself; in full it is b - b^3 / 3, which flattens out
            // at 2/3 for b = 1 and so limits the resonance softly.
            return b * (0.5f - b * b / 24.0f);
        };
        // The resonant stage is stepped twice per sample on the same tap, with the band saturated
        // both times.
        float band = d.band + (tap * d.K - d.R * d.band - d.low) * gNow;
        band = shape(band);
        float low = d.low + band * gNow;
        float band2 = band + (tap * d.K - band * d.R - low) * gNow;
        band2 = shape(band2);
        d.low = low + band2 * gNow;
        d.band = band2;
        d.g += d.gStep;
        const float f = 2.0f * (tap + band2);
        if (d.satExtra > 0.0f) {
            const float u = band2 * d.satExtra;
            // The follower rises when the band signal moves fast. Above 1 it divides the signal,
            // so strong high content is fed back with less gain. The result enters the cascade on
            // the next sample.
            d.follower +=
                satCoefficient * (m_rate * 1.3e-4f * std::fabs(u - d.previousU) + 0.5f - d.follower);
            d.previousU = u;
            d.feedback = d.feedbackClip.process((d.follower > 1.0f ? u / d.follower : u) + 0.2f) - 0.2f;
        } else {
            d.feedback = 0.0f;
        }
        // Amplitude, shape and DC block.
        d.level += d.levelStep;
        const float z = f * d.level;
        d.hp += (z + 1e-8f - d.hp) * hpCoefficient;
        const float q = d.shapeClip.process(5.0f * d.hp - 0.1f);
        float out = z + (q - k * q * q * q + c0 - d.hp) * d.ampShape;
        // The running average is taken off the output and then updated from what remains, a
        // high-pass at about 16 Hz.
        out -= d.dc;
        d.dc += out * dcCoefficient;
        // Doubling and output.
        d.pan += d.panStep;
        float A, B;
        if (delay) {
            delay[d.writeIndex] = out;
            if (d.writeIndex == 0)
                delay[DelayLength - 1] = out; // the guard the reader interpolates into
            // The last element is a copy of the first, so the circle is one shorter than the
            // buffer and the reader can interpolate across its end.
            d.writeIndex = (d.writeIndex + 1) % (DelayLength - 1);
            auto read = [delay](float pos) {
                const int i = int(pos);
                const float fr = pos - float(i);
                return delay[i] + fr * (delay[i + 1] - delay[i]);
            };
            auto wrap = [](float p) {
                const float len = float(DelayLength - 1);
                while (p >= len)
                    p -= len;
                while (p < 0.0f)
                    p += len;
                return p;
            };
            float delayed;
            if (!d.crossing) {
                d.read1 = wrap(d.read1 + 0.995f);
                delayed = read(d.read1);
                const float lag = wrap(float(d.writeIndex) - d.read1);
                // The read head moves slower than the write index, so its lag grows. When it
                // reaches rd, a second head starts half of rd closer, and the two are crossfaded
                // over a quarter of a second before the second takes over.
                if (lag >= d.rd) {
                    d.crossing = true;
                    d.crossfade = 0.0f;
                    d.read2 = wrap(d.read1 + d.jump);
                }
            } else {
                d.read1 = wrap(d.read1 + m_doublingRatio);
                d.read2 = wrap(d.read2 + m_doublingRatio);
                d.crossfade += crossStep;
                const float t = std::min(d.crossfade, 1.0f);
                delayed = read(d.read1) * (1.0f - t) + read(d.read2) * t;
                if (d.crossfade >= 1.0f) {
                    d.crossing = false;
                    d.read1 = d.read2;
                }
            }
            // Pan weighs the first channel, so 1 is fully left and 0.5 halves both. With doubling,
            // the direct voice goes left and the delayed one right.
            A = out * d.pan;
            B = delayed * (1.0f - d.pan);
        } else {
            A = out * d.pan;
            B = out * (1.0f - d.pan);
        }
        // A width of 1 gives A and B back unchanged, 0 puts their mean on both channels.
        const float side = (A - B) * 0.5f * d.width;
        const float mid = 0.5f * (A + B);
        // Kept from sample to sample because process fades exactly these values out if the voice
        // is killed.
        d.lastLeft = mid + side;
        d.lastRight = mid - side;
        left[n] += d.lastLeft;
        right[n] += d.lastRight;
    }
}

// Renders the voices of one block, adding them to the outputs from offset on, and then moves the
// unit LFOs forward by the same time.
void AnaloguePoly::process(float**, float** outputs, int frames, int* flags, int offset)
{
    // A changed polyphony takes effect here, at a block boundary, even when the block has no
    // frames.
    if (m_voicesChanged) {
        releaseAllVoices();
        m_stack.clear();
        m_voicesChanged = false;
    }
    if (frames <= 0)
        return;
    if (m_streamInfo) {
        m_beatPosition = m_streamInfo->beatPosition();
        m_referencePosition = m_streamInfo->startBeat();
    }
    // The meter falls by 3 per second, from full to zero in a third of a second, unless a voice
    // lifts it again below.
    m_meter = std::max(0.0f, m_meter - 3.0f * float(frames) * m_invRate);
    float* left = outputs && outputs[0] ? outputs[0] + offset : nullptr;
    float* right = outputs && outputs[1] ? outputs[1] + offset : nullptr;
    for (X7Voice* v = voices; v;) {
        // Read before the voice is handled, since a finished voice is unlinked from the list.
        X7Voice* next = v->nextOfUser;
        Voice& d = *v->unitData<Voice>();
        bool done = false;
        if (v->state == X7Voice::Killed) {
            // A killed voice fades its last sample out instead of stopping with a click.
            for (int n = 0; n < frames && left && right; ++n) {
                d.lastLeft *= d.declick;
                d.lastRight *= d.declick;
                left[n] += d.lastLeft;
                right[n] += d.lastRight;
            }
            done = std::fabs(d.lastLeft) < 1e-6f && std::fabs(d.lastRight) < 1e-6f;
        } else if (left && right) {
            renderVoice(v, left, right, frames);
            if (!std::isfinite(d.lastLeft) || !std::isfinite(d.lastRight) || !std::isfinite(d.band) ||
                !std::isfinite(d.dc)) {
                // Never pass a NaN on, and never stop the music for one: the frames it reached
                // are silenced, the voice's filter, drive and delay start again, and it is counted.
                for (int n = 0; n < frames; ++n)
                    if (!std::isfinite(left[n]) || !std::isfinite(right[n]))
                        left[n] = right[n] = 0.0f;
                resetSignal(d);
                ++m_nonFinite;
            } else {
                // With equal envelopes a released voice scores below a held one, and within the
                // same state the quieter voice is taken first.
                v->stealScore = float(v->state) + d.env[1].value;
                m_meter = std::max(m_meter, std::min(1.0f, d.level * (1.0f + 4.0f * m_ampShape)));
                // The amplitude envelope has died away and the DC blocker has settled too, so
                // stopping leaves no step.
                done = d.env[1].value + std::fabs(d.dc) < 1e-6f;
            }
        }
        if (done) {
            // The slot number lives in the voice's own storage, so it is freed before the voice is
            // handed back.
            freeDelay(d);
            unlinkFromUser(v);
            returnVoice(v);
        }
        v = next;
    }
    // The unit LFOs run on so the next note starts where they are.
    for (UnitLfo& l : m_lfo) {
        if (l.drift) {
            const int ms = std::max(1, int(m_rate * 0.001f));
            // Milliseconds are counted through the frames and carried over to the next block, so
            // the drift does not depend on the block size.
            for (int n = 0; n < frames; ++n) {
                if (--l.msCountdown <= 0) {
                    l.msCountdown = ms;
                    if (--l.driftStep <= 0) {
                        l.driftStep = l.driftPeriod;
                        l.driftPrevious = l.driftTarget;
                        l.driftTarget = driftDraw(l.driftWalker);
                    }
                }
            }
            l.driftValue = l.driftPrevious + (l.driftTarget - l.driftPrevious) *
                                                 float(l.driftPeriod - l.driftStep) / float(l.driftPeriod);
        } else if (l.sync && m_streamInfo) {
            const double p =
                double(frames) * m_streamInfo->beatsPerSample() + m_beatPosition - m_referencePosition;
            // Computed from the song position at the end of this block rather than accumulated, so
            // a synced LFO cannot drift away from the beat.
            l.phase = float(2.0 * std::fmod(p, double(l.multiplier)) / double(l.multiplier));
        } else {
            l.phase = std::fmod(float(frames) * l.increment + l.phase, 2.0f);
        }
    }
    // Killed voices that are still fading are in the list too and keep the output marked as
    // sounding.
    if (voices && flags)
        *flags &= ~OutputSilent;
}
