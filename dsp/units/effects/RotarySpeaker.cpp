/*
 * Simulates a rotating loudspeaker on the sum of both inputs. Parameter writes only leave a note;
 * process() picks it up at the block start and has applyAll() derive targets and coefficients from
 * the stored values. controlStep() runs once per ControlPeriod samples, counted across block
 * borders, to move the rotors and set the gain ramps and head increments that the sample loop
 * applies. In that loop the signal passes the drive, the crossover and one of two horn models,
 * then the delay line with its two heads. setStreamInfo() has to run first, since process()
 * returns at once while the line length is zero.
 */
#include "dsp/units/effects/RotarySpeaker.h"

#include "dsp/tables/UnitTables.h"

#include <dsp/framework/wzParameterType.h>

#include <algorithm>
#include <cmath>

namespace {

// The values index the unit table, so their order is tied to it.
enum Row
{
    Speed,
    Slow,
    Fast,
    Xover,
    Balance,
    Drive,
    Width,
    Mix,
    Model,
    Chorus,
    FlaDepth,
    ChoDepth,
    Rows
};

enum SpeedIndex
{
    SpeedSlow,
    SpeedStop,
    SpeedFast
};

// Horn directivity by angle in sixteenths of a turn; the last entry closes the circle.
constexpr float kDirectivity[17] = {0.31f, 0.28f, 0.32f, 0.13f, 0.05f, 0.24f, 0.5f,  0.77f, 0.97f,
                                    0.67f, 0.33f, 0.28f, 0.21f, 0.28f, 0.16f, 0.38f, 0.31f};

// The cabinet's horn resonances as reflection coefficients, for the rate the lattice runs at.
constexpr float kLatticeLow[20] = {-0.486413f, 0.418845f, 0.190945f, 0.295647f,  0.014368f,
                                   0.232066f,  0.268487f, 0.156058f, 0.275748f,  0.212702f,
                                   0.108999f,  0.026464f, 0.236691f, 0.23234f,   -0.0814f,
                                   0.179234f,  0.069965f, 0.258535f, -0.078043f, 0.236505f};
constexpr float kLatticeHigh[20] = {-0.470516f, 0.273727f,  0.270388f,  0.210434f, 0.149565f,
                                    0.047009f,  0.272814f,  0.213043f,  0.108029f, 0.314345f,
                                    0.127739f,  0.153639f,  -0.043008f, 0.209059f, 0.216511f,
                                    0.004638f,  -0.030756f, 0.149969f,  0.039422f, 0.152509f};

// Rest angles for Stop: the horn's in sixteenths of a turn, the drum's in whole turns.
constexpr float kHornRest = 2.2f;
constexpr float kDrumRest = 0.33f;

// The filters here are explicit state-variable steps: a coefficient above 1 (rates far below
// the ones they were tuned for) would make them ring up without bound.
float heldCoefficient(float c)
{
    return c > 1.0f ? 1.0f : c;
}

// Folds a position of 0 to 1 into a rise and fall between 0 and 0.5, with the peak at half a turn.
float triangle(float y)
{
    return y <= 0.5f ? y : 1.0f - y;
}

// Per-sample step that takes a value to its target within the block; 0 once it is there.
float stepTowards(float& current, float target, float smoothing)
{
    // The threshold applies to the step, not the distance: with a smoothing of 0.001, a remaining
    // distance under 0.001 is closed in one jump.
    const float d = (target - current) * smoothing;
    if (std::fabs(d) < 1.0e-6f) {
        current = target;
        return 0.0f;
    }
    return d;
}

} // namespace

RotarySpeaker::RotarySpeaker(vey::INode* parent, wzStreamInfo* streamInfo) : X7Effect(parent, streamInfo)
{
    installUnitTable(*this, UnitTables::RotarySpeaker);
}

void RotarySpeaker::updateSpeeds()
{
    const wzParameterType* type = descriptors()[Speed].type;
    // Without a type the rotors run fast, as they do for any index other than slow or stop.
    const int index = type ? type->toIndex(value(Speed)) - type->indexOffset() : SpeedFast;
    const float rate = sampleRate();
    if (index == SpeedStop) {
        m_hornTarget = m_drumTarget = 0.0f;
    } else if (index == SpeedSlow) {
        const float f = value(Slow) + 0.5f;
        // A control step spans 16 samples, so 217.6 / rate sixteenths per step is 13.6 sixteenths,
        // or 0.85 turns, a second at f = 1. The drum counts whole turns: 22.72 / 16 gives 1.42 a
        // second.
        m_hornTarget = f * 217.6f / rate;
        m_drumTarget = f * 22.72f / rate;
    } else {
        const float f = value(Fast) + 0.5f;
        // At f = 1 this is 6.52 horn turns and 5.77 drum turns a second.
        m_hornTarget = f * 1669.12f / rate;
        m_drumTarget = f * 92.32f / rate;
    }
}

void RotarySpeaker::apply(int index)
{
    const float x = value(index);
    const float rate = sampleRate();
    switch (index) {
    case Speed:
    case Slow:
    case Fast:
        updateSpeeds();
        break;
    case Xover:
        // 1.386 is ln 4: the coefficient runs from about 6000 / rate at x = 0 to about 24000 /
        // rate at x = 1.
        m_t = heldCoefficient(std::exp(1.386f * x + 8.7f) / rate);
        break;
    case Balance:
        m_balanceTarget = x + 1e-8f;
        break;
    case Drive:
        m_driveGainTarget = 8.0f * x;
        m_driveLevelTarget = x - x * x * 0.5f;
        m_driveCoefficient = heldCoefficient((3160.0f + 5000.0f * x * x) / rate);
        break;
    case Width:
        // 0.5 at x = 0 folds both outputs into their mean; -0.15 at x = 1 pushes them apart.
        m_width = 0.5f - 0.65f * x;
        break;
    case Mix:
        m_mixTarget = x;
        break;
    case Model:
        m_modelB = x >= 0.5f;
        break;
    case Chorus:
        // Extra delay in samples at a directivity of 1: up to 1.36 ms, about 65 samples at 48 kHz.
        m_chorusDepth = 0.00136f * rate * x;
        break;
    case FlaDepth:
        // Less damping makes the horn band-pass of the first model ring more. The same row also
        // sets m_cross, the crosstalk between the heads.
        m_hornDamping = 0.6f - 0.35f * x;
        break;
    // ChoDepth has no case because controlStep() and process() read its value directly.
    default:
        break;
    }
}

// Nothing is derived here: the note makes the next process() call recompute every row on the
// render side.
void RotarySpeaker::setParameterValue(int index, float value)
{
    X7Effect::setParameterValue(index, value);
    if (index >= 0 && index < Rows && descriptors())
        noteParameterChange();
}

void RotarySpeaker::applyAll()
{
    for (int i = 0; i < Rows; ++i)
        apply(i);
}

bool RotarySpeaker::setStreamInfo(wzStreamInfo* info)
{
    X7Effect::setStreamInfo(info);
    if (!info || !descriptors())
        return true;
    const float rate = sampleRate();

    // The lattice was voiced for about 48 kHz: higher rates interleave more copies.
    int sets = 3;
    float latticeRate = rate;
    // For example, 96000 halves once to 48000 and gets 6 sets with the high table; 44100 keeps 3
    // sets and the low one. Table and gain have to switch at the same rate.
    while (latticeRate > 64000.0f) {
        latticeRate *= 0.5f;
        sets *= 2;
    }
    const float* k = latticeRate > 46000.0f ? kLatticeHigh : kLatticeLow;
    m_latticeGain = latticeRate > 46000.0f ? 0.4028f : 0.3556f;
    m_lattice.resize(sets, LatticeFilterBank::MaxStages);
    for (int j = 0; j < LatticeFilterBank::MaxStages; ++j)
        m_lattice.setCoefficient(j, k[j]);
    m_lattice.clear();

    // A count of 1 makes the very first sample run controlStep(), before a head or gain is used.
    m_controlCountdown = 1;
    m_hornPosition = m_hornSpeed = 0.0f;
    m_drumPosition = m_drumSpeed = 0.0f;
    m_driveState = m_u = m_v = 0.0f;
    m_hornBand = m_hornLow = 0.0f;
    m_preBand = m_preLow = m_preBass = 0.0f;
    m_emphasis = 0.0f;
    for (int h = 0; h < 2; ++h) {
        m_head[h] = Head{};
        m_hornGain[h] = m_hornGainStep[h] = 0.0f;
        m_drumGain[h] = m_drumGainTarget[h] = 0.0f;
    }
    m_write = 0;
    // Divided by the rate twice, because both the speed per step and the number of steps a second
    // depend on it. At f = 1 the horn gets from rest to its fast speed in about 1.2 s at any rate,
    // the drum in about 4.9 s.
    m_hornAcceleration = 22000.0f / (rate * rate);
    m_drumAcceleration = 300.0f / (rate * rate);
    m_baseDelay = 1.0f + 0.0004f * rate;
    m_preA = heldCoefficient(20000.0f / rate);
    m_preB = heldCoefficient(1200.0f / rate);
    // 50 ms, against a longest requested head delay of about 1.8 ms.
    m_lineLength = std::max(4, static_cast<int>(0.05f * rate));
    m_line.resizeAndClear(m_lineLength);

    markParameterChangesTaken();
    applyAll();
    m_startCountdown = 2;
    // The smoothed values start on the targets that applyAll() has just set, so nothing glides in
    // after set-up.
    m_mix = m_mixTarget;
    m_driveGain = m_driveGainTarget;
    m_driveLevel = m_driveLevelTarget;
    m_balance = m_balanceTarget;
    return true;
}

void RotarySpeaker::controlStep()
{
    // Horn: towards its speed by its acceleration, then the directivity of both microphones.
    m_hornSpeed += m_hornSpeed < m_hornTarget ? m_hornAcceleration : -m_hornAcceleration;
    // The speed changes by a fixed amount, so it hovers around its target; around 0 it can turn
    // negative, hence the wrap at both ends.
    m_hornPosition += m_hornSpeed;
    if (m_hornPosition >= 16.0f)
        m_hornPosition -= 16.0f;
    else if (m_hornPosition < 0.0f)
        m_hornPosition += 16.0f;
    int i = static_cast<int>(m_hornPosition);
    i = i < 0 ? 0 : i > 15 ? 15 : i;
    const float phi = m_hornPosition - static_cast<float>(i);
    // The second head hears the horn five sixteenths further on. At position 14.5, i = 14 and j =
    // 3, so the gains lie halfway between table entries: 0.27 and 0.09.
    const int j = (i + 5) & 15;
    const float g[2] = {kDirectivity[i] + (kDirectivity[i + 1] - kDirectivity[i]) * phi,
                        kDirectivity[j] + (kDirectivity[j + 1] - kDirectivity[j]) * phi};

    const float b = 0.333f * m_balance;
    for (int h = 0; h < 2; ++h) {
        // process() adds this step once per sample, so the gain arrives just as the next control
        // step falls due.
        m_hornGainStep[h] = ((1.5f * g[h] + 0.2f) * b - m_hornGain[h]) * (1.0f / ControlPeriod);
        // The Doppler: each head glides to its new delay over the next control period, never
        // lengthening it faster than one sample per sample.
        Head& head = m_head[h];
        const float base = h == 0 ? m_baseDelay : 1.25f * m_baseDelay;
        // The write index runs downwards, so older samples lie above it, and this distance plus
        // the fraction is the current delay.
        int distance = (head.index - m_write) % m_lineLength;
        if (distance < 0)
            distance += m_lineLength;
        // The -1 follows the write index, which drops by one each sample. With a delay of 20 and
        // 20.8 wanted, the increment is 0.8 / 16 - 1 = -0.95, and after 16 samples the delay is
        // 20.8.
        const float e = (base + m_chorusDepth * g[h] - head.fraction - static_cast<float>(distance)) *
                            (1.0f / ControlPeriod) -
                        1.0f;
        head.increment = std::min(e, 0.0f);
    }

    m_drumSpeed += m_drumSpeed < m_drumTarget ? m_drumAcceleration : -m_drumAcceleration;
    m_drumPosition += m_drumSpeed;
    if (m_drumPosition > 1.0f)
        m_drumPosition -= 1.0f;
    else if (m_drumPosition < 0.0f)
        m_drumPosition += 1.0f;
    m_balance += (m_balanceTarget - m_balance) * 0.01f;
    const float b2 = 0.333f * m_balance;
    m_cross = b2 * value(FlaDepth);
    m_direct = b2 * value(ChoDepth);

    const float p = m_drumPosition;
    // The left drum gain runs a quarter turn ahead of the right one, wrapped back into 0 to 1.
    const float q = p > 0.75f ? p - 0.75f : p + 0.25f;
    // The balance scales the whole drum band, its floor included, so that "0:100" leaves
    // only the horn.
    const float low = 1.0f - m_balance;
    // Before the balance is applied, the gain swings between 0.05 and 0.4.
    m_drumGainTarget[0] = low * (triangle(q) * 0.7f + 0.05f);
    m_drumGainTarget[1] = low * (triangle(p) * 0.7f + 0.05f);
}

void RotarySpeaker::process(float** inputs, float** outputs, int frames, int* flags, int offset)
{
    if (!inputs || !outputs || !flags || frames <= 0 || m_lineLength <= 0 || !m_lattice.ready())
        return;
    if (takeParameterChanges())
        applyAll();
    const float rate = sampleRate();
    if (beginTail(frames, flags, false) == Tail::Skip) {
        // Silent: the horn keeps turning as a DJ would hear it come back, without the work.
        const float a = std::min(static_cast<float>(frames) / rate, 0.1f);
        m_hornSpeed += (m_hornTarget - m_hornSpeed) * a;
        // frames / 16 is the number of control steps passed over; fmod is needed because a long
        // block can cover more than one turn.
        m_hornPosition = std::fmod(m_hornPosition + m_hornSpeed * static_cast<float>(frames) / 16.0f, 16.0f);
        if (m_hornPosition < 0.0f)
            m_hornPosition += 16.0f;
        m_mix = m_mixTarget;
        m_driveGain = m_driveGainTarget;
        m_driveLevel = m_driveLevelTarget;
        m_balance = m_balanceTarget;
        return;
    }

    const float u = smoothingStep();
    const float dMix = stepTowards(m_mix, m_mixTarget, u);
    const float dGain = stepTowards(m_driveGain, m_driveGainTarget, u);
    const float dLevel = stepTowards(m_driveLevel, m_driveLevelTarget, u);

    // For the first two processed blocks after set-up the rotors take their target speed at once
    // instead of spinning up from rest.
    if (m_startCountdown > 0) {
        m_hornSpeed = m_hornTarget;
        m_drumSpeed = m_drumTarget;
        --m_startCountdown;
        if (m_hornTarget == 0.0f) {
            m_hornPosition = kHornRest;
            m_drumPosition = kDrumRest;
        }
    } else if (m_hornTarget == 0.0f) {
        // Stopping: both rotors drift to their rest angles; the horn travels on past 16.
        const float a = std::min(static_cast<float>(frames) / rate, 0.1f);
        m_drumPosition += (kDrumRest - m_drumPosition) * a;
        // Aiming just past 16 lets the horn cross the wrap in controlStep() and go on to 2.2 from
        // there; from 10, say, aiming straight at 2.2 would turn it backwards.
        const float r = m_hornPosition <= 2.3f ? kHornRest : 16.1f;
        m_hornPosition += (r - m_hornPosition) * a;
    }

    {
        const float b = 0.333f * m_balance;
        m_cross = b * value(FlaDepth);
        m_direct = b * value(ChoDepth);
    }

    const float t = m_t;
    const float t3 = 0.33f * t;
    const float width = m_width;
    const float damping = m_hornDamping;
    const float driveCoefficient = m_driveCoefficient;
    const bool modelB = m_modelB;
    float* line = m_line.data();
    const int last = m_lineLength - 1;
    float* inL = inputs[0] + offset;
    float* inR = inputs[1] + offset;
    float* outL = outputs[0] + offset;
    float* outR = outputs[1] + offset;

    for (int n = 0; n < frames; ++n) {
        if (--m_controlCountdown <= 0) {
            m_controlCountdown = ControlPeriod;
            controlStep();
        }

        // Both channels are read before either output is written, so the block can be processed in
        // place.
        const float l = inL[n];
        const float r = inR[n];
        // Overdrive: a soft cubic clip, fed back through a low-pass so that only its
        // harmonics add to the clean sum.
        const float x = 2.0f * (l + r);
        m_driveGain += dGain;
        float y = m_driveGain * x;
        if (std::fabs(y) >= 2.0f)
            y = y > 0.0f ? 2.0f : -2.0f;
        // The curve's slope, 1 - y * y / 4, is 0 at the clip level of 2, so it meets the clipped
        // part without a corner, at 2 - 8 / 12 = 1.33.
        const float s = y - y * y * y * (1.0f / 12.0f);
        // Only the difference between clipped and clean signal is filtered, so a drive level of 0
        // gives back x. The 1e-8 keeps the state from decaying into denormals on silence.
        m_driveState += driveCoefficient * (s - x - m_driveState + 1e-8f);
        const float o = x + m_driveLevel * m_driveState;
        m_driveLevel += dLevel;

        float h0;
        if (!modelB) {
            // m_preLow settles at -o, so this model runs inverted; the horn filter subtracts its
            // input and turns the horn band back, while the drum band stays inverted.
            m_preBand -= m_preA * (m_preLow + o + m_preBand + 1e-8f);
            m_preLow += m_preA * m_preBand;
            m_preBass += m_preB * (m_preLow - m_preBass);
            // Adding m_preBass doubles the lowest frequencies. z is what remains once the
            // crossover's two states are taken off; m_v, the low part, feeds the drum.
            const float z = m_preLow + m_preBass - (m_u + m_v);
            m_u += z * t3;
            m_v += m_u * t3;
            m_hornBand -= t * (damping * m_hornBand + m_hornLow + z + 1e-8f);
            m_hornLow += t * m_hornBand;
            h0 = m_hornBand;
        } else {
            const float z = o - (m_u + m_v);
            m_u += z * t3;
            m_v += m_u * t3;
            const float e = m_emphasis + (z + 1e-8f - m_emphasis) * t;
            // Summing two successive low-pass outputs cancels half the sample rate. m_emphasis
            // still holds the previous output here, so it may be replaced only afterwards.
            h0 = m_lattice.process((e + m_emphasis) * m_latticeGain);
            m_emphasis = e;
        }

        line[m_write] = h0;
        if (--m_write < 0) {
            m_write = last;
            // The element after the ring mirrors line[0], because a head at the last index
            // interpolates with the one above it.
            line[m_lineLength] = line[0];
        }

        float head[2];
        for (int h = 0; h < 2; ++h) {
            Head& hd = m_head[h];
            const float a = line[hd.index];
            head[h] = a + (line[hd.index + 1] - a) * hd.fraction;
            hd.fraction += hd.increment;
            if (hd.fraction < 0.0f) {
                // Whole samples are borrowed from the index to bring the fraction back to 0 or
                // above: 0.2 - 0.95 = -0.75 gives back = 1 and a fraction of 0.25.
                const int back = static_cast<int>(std::ceil(-hd.fraction));
                hd.fraction += static_cast<float>(back);
                hd.index -= back;
                while (hd.index < 0)
                    hd.index += m_lineLength;
            }
        }

        m_drumGain[0] += (m_drumGainTarget[0] - m_drumGain[0]) * 0.002f;
        m_drumGain[1] += (m_drumGainTarget[1] - m_drumGain[1]) * 0.002f;
        m_mix += dMix;

        const float L = (head[0] + h0 * m_direct) * m_hornGain[0] + m_drumGain[0] * m_v + m_cross * head[1];
        const float R = (head[1] + h0 * m_direct) * m_hornGain[1] + m_drumGain[1] * m_v + m_cross * head[0];
        const float d = R - L;
        outL[n] = l + m_mix * (L + width * d - l);
        outR[n] = r + m_mix * (R - width * d - r);
        m_hornGain[0] += m_hornGainStep[0];
        m_hornGain[1] += m_hornGainStep[1];
    }
}
