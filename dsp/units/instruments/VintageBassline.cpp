/*
 * Plays one note at a time: band-limited impulses and a falling slope are integrated into the
 * waveform, then pass a resonant filter, an amplifier, a clipping drive and a DC remover to a
 * panned output. processMidi keeps a stack of held keys and sets targets and envelope starts,
 * while apply turns parameters into per-sample coefficients. process glides towards those targets.
 * The coefficients depend on the sample period, so setStreamInfo recomputes them and resets the
 * running state.
 */
#include "dsp/units/instruments/VintageBassline.h"

#include "dsp/units/instruments/VintageBasslineRandomizer.h"

#include "dsp/tables/UnitTables.h"
#include "dsp/units/X7MidiPart.h"
#include "dsp/units/blocks/BandLimitedImpulse.h"
#include "dsp/units/voices/NoteEvent.h"

#include <dsp/framework/wzStreamInfo.h>

#include <algorithm>
#include <cmath>
#include <cstring>

VintageBassline::VintageBassline(vey::INode* parent, wzStreamInfo* streamInfo) : wzDSP(parent, streamInfo)
{
    // The values must be in place before setStreamInfo below derives coefficients from them.
    installUnitTable(*this, UnitTables::VintageBassline);
    m_randomizer = std::make_unique<VintageBasslineRandomizer>(this);
    setStreamInfo(streamInfo);
}

VintageBassline::~VintageBassline() = default;

float VintageBassline::sampleRate() const
{
    return m_streamInfo && m_streamInfo->sampleRate() > 0.0f ? m_streamInfo->sampleRate() : 44100.0f;
}

// Note 69 maps to 110 Hz as a phase step per sample, before m_bend, which rests at 0.5.
// Overflowing or non-finite pitches end at the 8000 Hz ceiling.
float VintageBassline::increment(float note) const
{
    const float hz = 110.0f * std::exp2((note - 69.0f) / 12.0f);
    return (std::isfinite(hz) ? std::min(8000.0f, hz) : 8000.0f) * m_T;
}

bool VintageBassline::setStreamInfo(wzStreamInfo* info)
{
    wzDSP::setStreamInfo(info);
    // Comes first, since the rates below are scaled by the sample period.
    m_T = 1.0f / sampleRate();
    m_stack.clear();
    m_retrigger = m_byController = false;
    std::memset(m_pattern, 0xFF, sizeof m_pattern);
    m_selector = -1;
    std::memset(m_ring, 0, sizeof m_ring);
    m_ringIndex = 0;
    m_integrator = m_previous = 0.0f;
    m_a = m_b = m_onePole = m_envelope = m_g = m_amp = m_dc = 0.0f;
    m_phase = 0.5f;
    m_switch = 0.5f;
    m_pending = false;
    m_subState = 0.0f;
    m_bend = 0.5f;
    // The step of note 60, so a glide before the first note has a defined start.
    m_current = m_target = 65.40639f * m_T;
    m_pan = m_panTarget = 0.5f;
    m_ampDecay = std::exp(-0.583f * m_T);
    m_accentDecay = std::exp(-10.0f * m_T);
    m_accentDecayInUse = false;
    for (int i = 0; i < Parameters; ++i)
        apply(i);
    const int block = m_streamInfo ? m_streamInfo->blockSize() : 0;
    // The share of the remaining distance covered per sample, at least 32 / s. With blocks of 512
    // at 44100 Hz, 1/512 is the larger and the ramp lands on its target after one block.
    m_smoothing = std::max(32.0f * m_T, block > 0 ? 1.0f / float(block) : 0.0f);
    m_driveSmoothed = m_drive;
    m_levelSmoothed = m_level * m_volume;
    m_display = 0;
    // Well past the half second StateChunk looks at, so the display starts at rest.
    m_sinceRelease = 100.0;
    return true;
}

void VintageBassline::setParameterValue(int index, float value)
{
    wzDSP::setParameterValue(index, value);
    if (index >= 0 && index < Parameters)
        apply(index);
    // The next randomisation starts from the sound as it now is.
    if (m_randomizer)
        m_randomizer->restart();
}

void VintageBassline::loadValues(const float* values)
{
    for (int i = 0; i < Parameters; ++i) {
        const float v = values[i];
        // The comparison also fails for NaN, which therefore becomes 0 like a negative value.
        m_values[i].store(v >= 0.0f ? std::min(v, 1.0f) : 0.0f, std::memory_order_relaxed);
    }
    // Applied only after all values are stored, because several coefficients read more than one
    // parameter. Unlike setParameterValue, this leaves the randomizer's starting point alone.
    for (int i = 0; i < Parameters; ++i)
        apply(i);
}

// Recomputes what one parameter influences. Cases call each other where a coefficient depends on a
// second parameter: 0 leads to 12, 5 and 6 to 3, 7 to 8, and 10 to 4. None leads back, so the
// recursion ends.
void VintageBassline::apply(int index)
{
    const float v = getParameterValue(index);
    const float T = m_T;
    auto p = [this](int i) { return getParameterValue(i); };
    switch (index) {
    case 0:
        // m_w runs from 1.5 at v = 0 through 1 at the middle to 0 at the top. It is the downward
        // slope per cycle: 1 gives a plain saw, 0 a pulse wave.
        m_w = v >= 0.5f ? 2.0f - 2.0f * v : 1.5f - v;
        apply(12);
        m_release = std::exp(-T * ((1.0f - v) * (1.0f - v) * 1200.0f + 400.0f));
        break;
    case 1:
        m_sub = 0.71f * v;
        break;
    case 2:
        m_glide = 1.0f - std::exp(-T * std::exp(5.5f - 4.0f * v));
        break;
    case 3: {
        const float mod = p(5) * p(5) * (p(6) >= 0.5f ? 0.5f : -0.5f);
        // v = 0.5 without modulation gives about 4400 Hz. Envelope depth moves this resting point
        // by up to half the range, up for the inverted envelope and down for the normal one.
        m_cutoffBase = std::exp((v + mod) * 6.0f) * 220.0f * T;
        break;
    }
    case 4: {
        // Drive holds resonance back: at v = 1 the damping is 0.02 without drive and 0.079 with
        // full drive.
        const float q = 1.0f - v * (1.0f - 0.2f * p(10));
        m_damping = 1.48f * q * q + 0.02f;
        break;
    }
    case 5:
    case 6: {
        const float mod = p(5);
        // A note starts the cutoff at 1 + m_envAmount times the base. Full depth gives 101 times
        // upwards or 0.01 times when inverted; half depth upwards gives 7.25 times.
        m_envAmount = mod * (p(6) >= 0.5f ? -0.99f : 100.0f * mod * mod * mod);
        apply(3);
        break;
    }
    case 7:
        m_decay = 1.0f - std::exp(-T * std::exp(4.8f - 4.6f * v));
        apply(8);
        break;
    case 8:
        // Equal to the normal decay when parameter 8 is at 0.5, and about 4.5 times faster when it
        // is at 0.
        m_accentDecayCoefficient = 1.0f - std::exp(-T * std::exp(4.8f - 4.6f * p(7) - 3.0f * (p(8) - 0.5f)));
        break;
    case 9:
        m_accentLevel = 3.0f * v;
        break;
    case 10:
        m_clip = v >= 0.01f ? 4.0f : 40.0f;
        m_drive = 8.0f * v * v + 1.0f;
        apply(4);
        break;
    case 11:
        m_bright = v >= 0.5f;
        break;
    case 12:
        m_level = 0.075f * v * v * (0.2f * m_w + 0.8f);
        break;
    default:
        break;
    }
}

const void* VintageBassline::getChunk(uint32_t id, int& size)
{
    if (id == RandomizerChunk) { // the host's randomise buttons
        size = int(sizeof(VintageBasslineRandomizer));
        return m_randomizer.get();
    }
    if (id == InfoChunk) {
        size = int(sizeof m_info);
        return m_info;
    }
    if (id == StateChunk) {
        size = 4;
        int frame = 0;
        if (m_sinceRelease < 0.5) {
            const float step = m_current > 0.0f ? m_current : 1e-9f;
            // The cutoff relative to the pitch step picks a frame: a ratio of 200 gives b = 0.5
            // and frame 9, and 400 or more gives 1. Parameter 0 selects one of three banks of 16,
            // so frames run from 1 to 48, with 0 for rest.
            const float b = 1.0f - 0.0025f * (m_envelope / step);
            frame = b > 1.0f ? 16 : b < 0.0f ? 1 : int(15.0f * b + 0.5f) + 1;
            if (getParameterValue(0) > 0.33f)
                frame += 16;
            if (getParameterValue(0) > 0.66f)
                frame += 16;
        }
        m_display = frame;
        return &m_display;
    }
    size = 0;
    return nullptr;
}

// Starts the envelopes only for the first held key, or when the previous plain note carried the
// cut flag. Otherwise just the target pitch moves and the sound glides on.
void VintageBassline::noteOn(const uint8_t* e, int velocity)
{
    X7MidiEvent copy{};
    std::memcpy(copy.bytes, e, MonoNoteStack::EntryBytes);
    m_stack.press(copy);
    const float note = float(e[1]) + float(NoteEvent::transpose(e)) + NoteEvent::fineTune(e);
    m_target = increment(std::isfinite(note) ? note : 69.0f);
    const bool extended = e[0] == 0x60;
    if (m_stack.count() == 1 || m_retrigger) {
        float start = 1.0f + m_envAmount;
        // A fresh note jumps to its pitch, unless controller 84 has just set the pitch to glide
        // from.
        if (!m_byController)
            m_current = m_target;
        m_ampDecay = std::exp(-0.583f * m_T);
        if (extended) {
            const float bright = std::clamp(NoteEvent::floatAt(e, NoteEvent::CutoffAt), 0.0f, 4.0f);
            start *= std::isfinite(bright) ? bright * bright : 1.0f;
            const float d = NoteEvent::floatAt(e, NoteEvent::DecayAt);
            // d = 1 would give exp(-0.5396) = 0.583, the ordinary decay rate; d = 0 gives about 52
            // per second.
            if (std::isfinite(d) && d < 1.0f)
                m_ampDecay = std::exp(-m_T * std::exp(4.5f * (1.0f - std::max(d, -4.0f)) - 0.5396f));
        }
        m_envelope = m_cutoffBase * start;
        m_accentDecayInUse = false;
        m_g = 1.0f;
        // Below velocity 50 the attack gets slower instead of the level lower: velocity 10 scales
        // the approach by exp(-2.8), about 16 times slower.
        m_follow =
            velocity <= 49 ? 1.0f - (1.0f - m_release) * std::exp(0.07f * float(velocity - 50)) : m_release;
        // An accent lifts the amplifier target above 1, up to 4, and selects the separate filter
        // decay.
        if (velocity > 100) {
            m_accentDecayInUse = true;
            m_g = 1.0f + m_accentLevel;
        }
    }
    if (extended) {
        const float pan = NoteEvent::floatAt(e, NoteEvent::PanAt);
        m_panTarget = std::isfinite(pan) ? std::clamp(pan, 0.0f, 1.0f) : 0.5f;
    } else {
        // Set after the test above, so the flag acts on the next note, not on this one.
        m_retrigger = NoteEvent::cutFlag(e);
    }
    m_byController = false;
}

bool VintageBassline::processMidi(const X7MidiEvent* event, int)
{
    const uint8_t* e = event->bytes;
    const int kind = e[0] & 0xF0;
    // Keys 0 and 1 and velocity 0 count as releases.
    bool on = (kind == 0x90 || kind == 0x10 || kind == 0x60) && e[2] > 0 && e[1] > 1;
    bool off = kind == 0x80 || ((kind == 0x90 || kind == 0x10 || kind == 0x60) && !on);
    if (on && e[0] == 0x60) {
        if (NoteEvent::floatAt(e, NoteEvent::DurationAt) < -0.02f)
            return true;
        if (e[2] < 2 && NoteEvent::cutFlag(e)) {
            on = false;
            off = true;
        }
    }
    if (on) {
        noteOn(e, e[2]);
        return true;
    }
    if (off) {
        // An entry coming back means another held key takes over, so only the pitch target
        // changes. With the stack empty, both amplifier stages switch to the release rate.
        if (const MonoNoteStack::Entry* back = m_stack.release(e[1])) {
            const uint8_t* b = back->bytes;
            const float note = float(b[1]) + float(NoteEvent::transpose(b)) + NoteEvent::fineTune(b);
            m_target = increment(std::isfinite(note) ? note : 69.0f);
        } else if (m_stack.count() == 0) {
            m_ampDecay = m_follow = m_release;
        }
        return true;
    }
    switch (kind) {
    case 0x30: {
        const float amount = NoteEvent::floatAt(e, NoteEvent::TransposeAt);
        const float semis = NoteEvent::fineTune(e) + amount * float(amount > 0.0f ? e[1] : e[2]);
        // 0.5 is the rest position; twelve semitones up give 1. The two data bytes are the ranges
        // upwards and downwards.
        m_bend = std::isfinite(semis) ? 0.5f * std::exp2(std::clamp(semis, -48.0f, 48.0f) / 12.0f) : 0.5f;
        return true;
    }
    case 0xB0:
        switch (e[1]) {
        case 7:
            // Square law that reaches 1 at 127.
            m_volume = float(e[2]) * float(e[2]) * 6.200012e-05f;
            break;
        case 84:
            if (e[2] < 128) {
                m_current = m_target = increment(float(e[2]));
                m_byController = true;
            }
            break;
        case 98:
            m_selector = e[2];
            break;
        case 100:
        case 101:
            m_selector = -1;
            break;
        case 6:
            // Controller 98 selects and controller 6 then writes; the selections 0 to 59 fall into
            // five groups of twelve. Controllers 100 and 101 cancel the selection.
            if (m_selector >= 0 && m_selector < 60)
                m_pattern[m_selector / 12] = e[2];
            break;
        case 120:
        case 123:
            m_stack.clear();
            m_ampDecay = m_follow = m_release;
            break;
        default:
            break;
        }
        return true;
    default:
        return false;
    }
}

void VintageBassline::process(float**, float** outputs, int frames, int* flags, int offset)
{
    if (!outputs || !outputs[0] || !outputs[1] || frames <= 0)
        return;
    if (m_stack.count() > 0)
        m_sinceRelease = 0.0;
    else
        m_sinceRelease += double(frames) * m_T;
    const float levelTarget = m_level * m_volume;
    // With target and amplifier both spent nothing is added and the silent flag stays as it was.
    // The smoothed values jump to their targets, so the next note starts without an old ramp.
    if (m_g + m_amp < 1e-6f) {
        m_driveSmoothed = m_drive;
        m_levelSmoothed = levelTarget;
        return;
    }
    const float driveStep =
        std::fabs(m_drive - m_driveSmoothed) < 1e-8f ? 0.0f : (m_drive - m_driveSmoothed) * m_smoothing;
    const float levelStep = std::fabs(levelTarget - m_levelSmoothed) < 1e-8f
                                ? 0.0f
                                : (levelTarget - m_levelSmoothed) * m_smoothing;
    const float leak = 440.0f * m_T;
    const float decay = m_accentDecayInUse ? m_accentDecayCoefficient : m_decay;
    float* l = outputs[0] + offset;
    float* r = outputs[1] + offset;
    for (int i = 0; i < frames; ++i) {
        m_current += m_glide * (m_target - m_current);
        const float s = m_current * m_bend;
        m_phase -= s;
        if (!m_pending && m_phase <= m_switch) {
            // The phase falls, so its overshoot divided by the step gives the sub-sample time of
            // the crossing. m_pending then blocks a second impulse in this cycle.
            addBandLimitedImpulse(m_ring, m_ringIndex, (m_switch - m_phase) / s, m_w - 1.0f);
            m_pending = true;
        }
        if (m_phase < 0.0f) {
            addBandLimitedImpulse(m_ring, m_ringIndex, -m_phase / s, 1.0f + m_subState);
            // The extra height alternates between plus and minus m_sub, which repeats every two
            // cycles and so adds an octave below. Over such a pair it cancels, and the impulses
            // balance the slope.
            m_subState = m_subState > 0.0f ? -m_subState : m_sub;
            m_phase += 1.0f;
            // For a plain saw the mid-cycle impulse would have height zero, so m_pending stays set
            // and it is skipped.
            if (m_w != 1.0f) {
                m_pending = false;
                m_switch = m_w > 1.0f ? 0.5f : 0.5f - 0.1f * m_w * m_w;
            }
        }
        const float ring = m_ring[m_ringIndex];
        m_ring[m_ringIndex] = 0.0f;
        m_ringIndex = (m_ringIndex + 1) & 15;
        const float x = ring - s * m_w - leak * m_integrator + m_integrator;
        // The sum of two neighbouring samples cancels at half the sample rate and doubles low
        // frequencies.
        const float u = x + m_previous;
        m_previous = x;
        m_integrator = x;

        m_envelope += decay * (m_cutoffBase - m_envelope);
        // The ceiling drops as damping rises, 0.75 at 1.5 and 1.934 at 0.02, and bounds the filter
        // step when the envelope starts far above it.
        const float c = std::min(m_envelope, 1.95f - 0.8f * m_damping);
        m_a += c * (u + m_damping * (u - m_a) - m_b);
        m_b += c * m_a;
        m_onePole += (m_b - m_onePole) * (c < 0.5f ? 2.0f * c : 1.0f);

        // The amplifier follows m_g instead of jumping to it, which rounds off the attack. m_g
        // itself falls quickly while an accent holds it above 1 and then at the note's decay.
        m_amp = m_g + m_follow * (m_amp - m_g);
        const float z = m_onePole * m_amp;
        m_g *= m_g <= 1.0f ? m_ampDecay : m_accentDecay;

        const float G = m_driveSmoothed, k = m_clip;
        float y;
        if (!m_bright) {
            // The difference of absolute values is twice z · G limited to ±k. With z = 1, G = 1
            // and k = 4 the result is (5 + 1 - 3) · 0.67 = 2.01, close to the 2 · z of the other
            // branch.
            y = (std::fabs(k + z * G) + z - std::fabs(z * G - k)) * 0.67f;
        } else {
            const float aG = m_a * G;
            // The bracket is zero until a · G passes the clip level, then it is minus the excess:
            // 6 against 4 adds -2 times the amplifier.
            y = 2.0f * z + m_amp * ((std::fabs(k + aG) - std::fabs(aG - k)) * 0.5f - aG);
        }
        // m_dc slowly follows the output and is subtracted from it; the tiny constant gives it a
        // non-zero value to settle on in silence.
        const float out = m_levelSmoothed * y + 1e-8f - m_dc;
        m_dc += leak * out;
        m_pan += 200.0f * m_T * (m_panTarget - m_pan);
        // Pan 1 is fully left and 0 fully right; the centre sends half to each side.
        l[i] += out * m_pan;
        r[i] += out * (1.0f - m_pan);
        m_driveSmoothed += driveStep;
        m_levelSmoothed += levelStep;
    }
    if (flags)
        *flags &= ~OutputSilent;
}
