/*
 * Synthesises a buzzing voice source for sung notes: pulses at the note's pitch are integrated,
 * smoothed by a brightness filter, mixed with noise and a resonance, then high-passed and added to
 * both outputs. MIDI events start, retune or release voices, while parameter changes write derived
 * coefficients into shared members and bump a change counter. process() compares that counter with
 * the voice's own and copies the coefficients when they differ. Pitches are kept as cycles per
 * sample, so a new sample rate drops the voices and derives everything again.
 */
#include "dsp/units/instruments/VocalCords.h"

#include "dsp/patch/UnitRegistry.h"
#include "dsp/patch/X7Patch.h"
#include "dsp/tables/UnitTables.h"
#include "dsp/units/X7MidiPart.h"
#include "dsp/units/blocks/BandLimitedImpulse.h"
#include "dsp/units/voices/NoteEvent.h"

#include <dsp/framework/wzStreamInfo.h>

#include <algorithm>
#include <cmath>

namespace {

constexpr float TwoPi = 6.28318531f;

// One-pole coefficient of a normalised frequency.
float onePole(float w)
{
    // Close to 2 pi w for small w. At w = 0.5 it gives 0.5 * (6.283 - 4.425) = 0.929, the value
    // process() uses for brightness at or above that limit.
    return w * (TwoPi + 17.7f * (w * w - w));
}

} // namespace

const float* VocalCords::pulseTable()
{
    return blit::kernel();
}

VocalCords::VocalCords(vey::INode* parent, wzStreamInfo* streamInfo) : wzDSP(parent, streamInfo)
{
    installUnitTable(*this, UnitTables::VocalCords);
    if (X7Patch* patch = x7PatchOf(parent))
        attachToPatch(&patch->voices());
    m_inverseRate = 1.0f / sampleRate();
    m_noiseCoefficient = onePole(2800.0f * m_inverseRate);
    for (int i = 0; i < Parameters; ++i)
        setParameterValue(i, getParameterValue(i));
}

VocalCords::~VocalCords()
{
    releaseAllVoices();
}

float VocalCords::sampleRate() const
{
    return m_streamInfo && m_streamInfo->sampleRate() > 0.0f ? m_streamInfo->sampleRate() : 44100.0f;
}

bool VocalCords::setStreamInfo(wzStreamInfo* info)
{
    // Voices go first because their stored pitches are fractions of the old sample rate.
    releaseAllVoices();
    wzDSP::setStreamInfo(info);
    m_aftertouch = 0.0f;
    m_bend = 1.0f;
    m_pedal = false;
    m_stack.clear();
    m_inverseRate = 1.0f / sampleRate();
    m_noiseCoefficient = onePole(std::min(0.5f, 2800.0f * m_inverseRate));
    for (int i = 0; i < Parameters; ++i)
        setParameterValue(i, getParameterValue(i));
    return true;
}

void VocalCords::setParameterValue(int index, float value)
{
    wzDSP::setParameterValue(index, value);
    if (index < 0 || index >= Parameters)
        return;
    const float x = getParameterValue(index);
    switch (index) {
    case 0:
        m_mono = x > 0.5f;
        break;
    case 1:
        m_octave = int(std::lround(x * 4.0f)) - 2;
        break;
    case 2:
        // At x = 1 this is 0.970, about half a semitone. start() applies it twice, so a fresh note
        // begins roughly a semitone flat, and release() applies it once to let the pitch sag.
        m_scoop = std::exp(-0.03f * x);
        break;
    case 3:
        m_jitter = 0.7f * x * x * x;
        break;
    case 4:
        // A vibrato rate of 2.75 to 11 Hz as radians per control tick; the factor 32 matches the
        // 32-sample countdown in process().
        m_vibStep = 2.75f * std::pow(4.0f, x) * TwoPi * 32.0f * m_inverseRate;
        break;
    case 5:
        m_vibDepth = 0.06f * x * x;
        break;
    case 6:
        m_vibAT = 0.06f * x * x;
        break;
    case 7:
        m_bright = 2.0f * x;
        break;
    case 8:
        // Exponent per semitone. At x = 0.5 it halves the factor for an octave up, which cancels
        // the doubled f0 and keeps the cutoff fixed; at x = 1 the cutoff follows the key.
        m_keyBright = (x - 1.0f) * 0.1155f;
        break;
    case 9:
        m_velBright = 3.0f * x;
        break;
    case 10:
        // Runs from -0.3 to 1. Below zero, softer notes come out louder than hard ones, as start()
        // scales by 1 + m_velLevel * (velocity squared - 1).
        m_velLevel = 1.3f * x - 0.3f;
        break;
    case 11:
        m_breath = 0.06f * x * x + 0.000001f;
        break;
    case 12:
        m_buzz = 0.12f * x * x + 0.000001f;
        break;
    case 13:
        m_nose = 0.7f * x - 0.5f;
        break;
    case 14:
        m_body = onePole(std::min(0.5f, std::exp(6.4f - 2.2f * x) * m_inverseRate));
        break;
    default:
        break;
    }
    // Makes sounding voices copy the new coefficients at their next process() call.
    ++m_changes;
}

float VocalCords::voicePitch(const X7Voice* voice) const
{
    return const_cast<X7Voice*>(voice)->unitData<Voice>()->m / m_inverseRate;
}

// With fresh false the voice keeps its phase, filter state and level and only gets a new note,
// pitch and loudness, which is how mono playing stays legato. Note 69 at octave 0 is 9 semitones
// above 60, giving 440 Hz.
void VocalCords::start(X7Voice* v, int note, int velocity, bool fresh)
{
    auto* d = v->unitData<Voice>();
    if (fresh)
        *d = Voice{};
    v->note = note;
    v->state = X7Voice::Held;
    d->semitones = float(note + 12 * m_octave - 60);
    const float vel = float(velocity) / 127.0f;
    d->velocity2 = vel * vel;
    d->f0 = std::exp2(d->semitones / 12.0f) * 261.62558f * m_inverseRate;
    d->target = (1.0f + m_velLevel * (d->velocity2 - 1.0f)) * (0.3f + 0.2f * m_velLevel);
    // One off the current count, so process() is bound to see a difference and refresh the voice.
    d->changes = m_changes - 1;
    if (!fresh)
        return;
    d->m = m_scoop * m_scoop * d->f0;
    d->vibPhase = 6.0f * m_random.unit() - 3.0f;
    // Expires on the first sample, so pitch and vibrato are updated before any pulse is made.
    d->countdown = 1;
    d->rate = 100.0f * m_inverseRate;
}

void VocalCords::release(X7Voice* v, float rate)
{
    auto* d = v->unitData<Voice>();
    v->state = X7Voice::Released;
    d->f0 *= m_scoop;
    // A rate of 0 keeps the voice's present fade speed; 0.01 fades with a time constant of about
    // 100 samples.
    if (rate > 0.0f)
        d->rate = rate;
    d->target = 0.0f;
    d->changes = m_changes - 1;
}

bool VocalCords::processMidi(const X7MidiEvent* event, int)
{
    const uint8_t* e = event->bytes;
    switch (e[0] & 0xF0) {
    case 0x10: {
        if (m_mono) {
            m_stack.press(*event);
            // A voice that is still fading out also counts here and is taken over; a new one is
            // allocated when none is left.
            if (voices) {
                start(voices, e[1], std::min<int>(e[2], 127), false);
                return true;
            }
        }
        if (X7Voice* v = allocateVoice(0, nullptr))
            start(v, e[1], std::min<int>(e[2], 127), true);
        return true;
    }
    case 0x80:
    case 0x90: {
        const MonoNoteStack::Entry* back = m_stack.release(e[1]);
        // 128 lies outside the 7-bit MIDI data range, so an ordinary note-off can't trigger this.
        // It is tested before the pedal and therefore cuts sustained notes too.
        const bool choke = (e[0] & 0xF0) == 0x80 && e[2] == 128;
        for (X7Voice* v = voices; v; v = v->nextOfUser) {
            if (v->note != e[1])
                continue;
            if (choke)
                release(v, 0.01f);
            else if (m_pedal)
                v->state = X7Voice::Sustained;
            else if (m_mono && back)
                start(v, back->note(), std::min<int>(back->bytes[2], 127), false);
            else
                release(v, 0.0f);
        }
        return true;
    }
    case 0x30: {
        const float b = NoteEvent::floatAt(e, NoteEvent::TransposeAt);
        // The two bytes are separate ranges for upward and downward bends: b = 1 with e[1] = 2
        // gives 2 semitones, a factor of about 1.122.
        const float semis = b * float(b > 0.0f ? e[1] : e[2]) + NoteEvent::fineTune(e);
        m_bend = std::isfinite(semis) ? std::exp2(std::clamp(semis, -96.0f, 96.0f) / 12.0f) : 1.0f;
        return true;
    }
    case 0xD0:
        m_aftertouch = std::min(1.0f, float(e[1]) / 127.0f);
        ++m_changes;
        return true;
    case 0xB0:
        if (e[1] == 120 || e[1] == 123) {
            for (X7Voice* v = voices; v; v = v->nextOfUser)
                release(v, 0.01f);
        } else if (e[1] == 121) {
            m_aftertouch = 0.0f;
            X7MidiEvent off{};
            NoteEvent::make(off.bytes, 0xB0, 64, 0);
            // Goes through the pedal branch below, so voices held by the pedal are released as
            // well.
            processMidi(&off, 0);
            ++m_changes;
        } else if (e[1] == 64) {
            const bool down = e[2] > 63;
            if (m_pedal && !down)
                for (X7Voice* v = voices; v; v = v->nextOfUser)
                    if (v->state == X7Voice::Sustained)
                        release(v, 0.01f);
            m_pedal = down;
        }
        return true;
    default:
        return false;
    }
}

void VocalCords::process(float**, float** outputs, int frames, int* flags, int offset)
{
    if (!outputs || !outputs[0] || !outputs[1] || frames <= 0)
        return;
    float* l = outputs[0] + offset;
    float* r = outputs[1] + offset;
    const float nasal = std::min(0.9f, 12000.0f * m_inverseRate);
    for (X7Voice* v = voices; v;) {
        // Read beforehand, since the voice may be unlinked and returned at the end of the pass.
        X7Voice* next = v->nextOfUser;
        auto& d = *v->unitData<Voice>();
        if (d.changes != m_changes) {
            d.changes = m_changes;
            d.body = m_body;
            d.nose = m_nose;
            d.buzz = m_buzz;
            d.breath = m_breath;
            d.jitter = m_jitter;
            d.vibStep = m_vibStep;
            d.vibDepth = m_vibDepth + m_aftertouch * (m_vibAT - m_vibDepth);
            const float w =
                d.f0 *
                std::max(std::exp(m_bright + m_keyBright * d.semitones + m_velBright * (d.velocity2 - 1.0f)),
                         0.5f);
            d.brightTarget = w < 0.5f ? onePole(w) : 0.929f;
        }
        // A fresh voice starts at its brightness instead of opening up from zero.
        if (d.brightCoefficient == 0.0f)
            d.brightCoefficient = d.brightTarget;
        const float F0 = d.f0 * m_bend;
        for (int i = 0; i < frames; ++i) {
            if (--d.countdown <= 0) {
                d.countdown = 32;
                d.brightCoefficient += d.vibStep * (d.brightTarget - d.brightCoefficient);
                d.vibPhase += d.vibStep;
                if (d.vibPhase > float(M_PI))
                    d.vibPhase -= TwoPi;
                const float vib = d.vibPhase - 0.101324f * d.vibPhase * d.vibPhase * d.vibPhase;
                const float target =
                    F0 * (1.0f + d.vibDepth * vib) + F0 * d.jitter * (m_random.unit() - 0.5f);
                // The pitch chases its target like a damped spring, with o as its velocity.
                // vibStep sets the speed, so the vibrato rate also governs how fast the scoop and
                // brightness settle.
                d.o += d.vibStep * (target - 0.7f * d.o - d.m);
                // Never at or below zero, never a pulse per sample or faster.
                d.m = std::clamp(d.m + d.vibStep * d.o, 1e-7f, 0.5f);
            }
            d.u -= d.m;
            if (d.u < 0.0f) {
                // The phase counts down, and -u / m is how far back within the sample it crossed
                // zero: from 0.01 with m = 0.04 it lands on -0.03, giving 0.75.
                addBandLimitedImpulse(d.ring, d.ringIndex, -d.u / d.m, 1.0f);
                d.u += 1.0f;
            }
            const float pulse = d.ring[d.ringIndex];
            d.ring[d.ringIndex] = 0.0f;
            d.ringIndex = (d.ringIndex + 1) & (Taps - 1);
            // Subtracting m removes the average of one unit pulse per period, so the integrator
            // does not drift.
            d.z += (pulse - d.m) - d.z * d.m;
            d.K += d.brightCoefficient * (d.z - d.K);
            const float amplitude = d.u < 0.25f ? d.breath + d.buzz : d.breath;
            const float n = amplitude * float(m_random.next() >> 1) * (1.0f / 2147483648.0f);
            d.M += nasal * d.B;
            d.B += nasal * (d.K + d.D - d.M - d.B);
            d.D = d.K;
            // G moves towards n - K, so taking it away below strips the slow part of the noise and
            // adds a smoothed copy of the buzz.
            d.G += m_noiseCoefficient * (n - d.G - d.K);
            const float y = d.B * d.nose - d.H + n - d.G;
            d.H += d.body * y;
            l[i] += y * d.level;
            r[i] += y * d.level;
            d.level += d.rate * (d.target - d.level);
        }
        v->stealScore = float(v->state) + v->priority + d.level;
        // The target is part of the test so that a new voice, still at level 0 but about to rise,
        // is kept.
        if (d.level + d.target <= 0.000001f && unlinkFromUser(v))
            returnVoice(v);
        v = next;
    }
    if (voices && flags)
        *flags &= ~OutputSilent;
}
