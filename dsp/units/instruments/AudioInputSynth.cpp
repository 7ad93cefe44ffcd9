/*
 * Shapes live input or generated noise with note-driven voices and adds the result to the outputs.
 * setParameterValue turns normalised values into working fields and raises m_changes; each voice
 * compares its stamp with that counter in process and refreshes itself. processMidi starts voices
 * or moves them into a release stage, and process hands a voice back once its envelope is off.
 * setStreamInfo has to run before rendering at a new rate, since m_T, the envelope tick rate and
 * the noise buffer are set there.
 */
#include "dsp/units/instruments/AudioInputSynth.h"

#include "dsp/patch/UnitRegistry.h"
#include "dsp/patch/X7Patch.h"
#include "dsp/tables/UnitTables.h"
#include "dsp/units/X7MidiPart.h"
#include "dsp/units/X7PatchServices.h"
#include "dsp/units/voices/NoteEvent.h"

#include <dsp/framework/wzStreamInfo.h>

#include <algorithm>
#include <cmath>

AudioInputSynth::AudioInputSynth(vey::INode* parent, wzStreamInfo* streamInfo) : wzDSP(parent, streamInfo)
{
    setPriority(1);
    installUnitTable(*this, UnitTables::AudioInputSynth);
    if (X7PatchServices* services = x7ServicesOf(parent))
        m_context = services->renderContext();
    if (X7Patch* patch = x7PatchOf(parent))
        attachToPatch(&patch->voices());
    // Writing each value back to itself runs the conversions in setParameterValue, so the working
    // fields agree with the stored parameters.
    for (int i = 0; i < Parameters; ++i)
        setParameterValue(i, getParameterValue(i));
    m_thru = m_thruTarget;
}

AudioInputSynth::~AudioInputSynth()
{
    releaseAllVoices();
}

float AudioInputSynth::sampleRate() const
{
    return m_streamInfo && m_streamInfo->sampleRate() > 0.0f ? m_streamInfo->sampleRate() : 44100.0f;
}

void AudioInputSynth::recomputePitch()
{
    m_ratio = std::exp2((m_pitch + m_bend) / 12.0f);
}

void AudioInputSynth::setParameterValue(int index, float value)
{
    wzDSP::setParameterValue(index, value);
    if (index < 0 || index >= Parameters)
        return;
    const float x = getParameterValue(index);
    switch (index) {
    case 0:
    case 1:
        // Whole semitones from -24 to 24 plus a fine part from -1 to 1: values of 0.75 and 0.5
        // give 36 - 24 + 0 = 12, one octave up.
        m_pitch = float(std::lround(getParameterValue(0) * 48.0f) - 24) + 2.0f * getParameterValue(1) - 1.0f;
        recomputePitch();
        break;
    case 2:
        setMaxPoly(1 + int(std::lround(x * 7.0f)));
        break;
    case 3:
        m_source = std::clamp(int(x * 3.0f + 0.5f), 0, 3);
        break;
    case 4:
        m_mode = std::clamp(int(x * 2.0f + 0.5f), 0, 2);
        break;
    case 5:
        // After StopChunk the stored parameter still changes, but the thru target stays at zero.
        if (!m_thruOff)
            m_thruTarget = 4.0f * x * x;
        break;
    case 6:
        m_envelope.setParameter(1, x);
        break;
    case 7:
        m_envelope.setParameter(5, x);
        // Written after setParameter, so that this hold time is the one that stands.
        m_envelope.stages[EnvelopeParams::Hold].time = x * 0.35356f;
        break;
    case 8:
        m_envelope.setParameter(9, x);
        break;
    case 9:
        m_envelope.setParameter(12, x);
        break;
    case 10:
        m_envelope.setParameter(14, x);
        break;
    case 11:
        m_level = 4.0f * x * x;
        break;
    case 12:
        m_envelope.setParameter(19, x);
        break;
    default:
        break;
    }
    ++m_changes;
}

bool AudioInputSynth::setStreamInfo(wzStreamInfo* info)
{
    // Sounding voices carry frequencies and gate coefficients computed from the old m_T, so they
    // go before the rate changes.
    releaseAllVoices();
    wzDSP::setStreamInfo(info);
    m_T = 1.0f / sampleRate();
    m_scratch.resizeAndClear(std::max(1, m_streamInfo ? m_streamInfo->blockSize() : 1024));
    m_peakHold = m_levelValue = m_voiceLevel = 0.0f;
    m_display = 0;
    // process steps the envelope once per 32 samples, hence a tick rate of one thirty-second of
    // the sample rate.
    m_envelope.tickRate = sampleRate() / 32.0f;
    m_envelope.velocityCurve = EnvelopeParams::Squared;
    m_envelope.stages[EnvelopeParams::FastRelease].time = 0.05f;
    m_envelope.changeCount += 2;
    m_bend = m_bendOffset;
    for (int i = 0; i < Parameters; ++i)
        setParameterValue(i, getParameterValue(i));
    m_thru = m_thruTarget;
    return true;
}

bool AudioInputSynth::setChunk(uint32_t id, const void*, int)
{
    if (id != StopChunk)
        return false;
    m_thruTarget = 0.0f;
    m_thruOff = true;
    return true;
}

const void* AudioInputSynth::getChunk(uint32_t id, int& size)
{
    switch (id) {
    case LevelChunk:
        // Reading has a side effect: each level or meter query halves the held peak, so the
        // display falls at the pace of the queries. The lower value shows only after the next
        // process call.
        m_peakHold *= 0.5f;
        size = 4;
        return &m_levelValue;
    case VoiceLevelChunk:
        size = 4;
        return &m_voiceLevel;
    case InfoChunk:
        size = int(sizeof m_info);
        return m_info;
    case MeterChunk:
        m_peakHold *= 0.5f;
        size = 4;
        return &m_display;
    default:
        size = 0;
        return nullptr;
    }
}

void AudioInputSynth::releaseVoice(X7Voice* voice, float*)
{
    // The voice stays linked and fades through the fast release stage until process finds its
    // envelope off. Callers can therefore keep walking the voice list.
    voice->state = X7Voice::Killed;
    auto* d = voice->unitData<Voice>();
    d->envelope.modulation[EnvelopeParams::FastRelease] = 0.0f;
    d->envelope.enterStage(EnvelopeParams::FastRelease);
}

void AudioInputSynth::release(X7Voice* v, bool kill)
{
    auto* d = v->unitData<Voice>();
    if (kill) {
        releaseVoice(v, nullptr);
        return;
    }
    v->state = X7Voice::Released;
    // A one-shot envelope runs to its own end, so only the state changes.
    if (!d->envelope.oneShot)
        d->envelope.enterStage(EnvelopeParams::Release);
}

void AudioInputSynth::start(const uint8_t* e, float velocity, bool extended)
{
    // A voice becomes cuttable after its first rendered block, so notes started together ahead of
    // one block do not cut each other.
    if (NoteEvent::cutFlag(e))
        for (X7Voice* v = voices; v; v = v->nextOfUser)
            if (v->unitData<Voice>()->cuttable && v->state > X7Voice::Released)
                release(v, false);
    X7Voice* v = allocateVoice(0, nullptr);
    if (!v)
        return;
    v->note = e[1];
    v->state = X7Voice::Held;
    auto* d = v->unitData<Voice>();
    *d = Voice{};
    d->cut = extended ? NoteEvent::cutFlag(e) : false;
    // One behind the counter, so the first process call refreshes the envelope and the gain.
    d->paramStamp = m_changes - 1;
    const float note = float(e[1]) + (extended ? float(NoteEvent::transpose(e)) : 0.0f);
    // Cycles per sample: note 69 at 44100 Hz gives 440 / 44100, about 0.00998.
    d->frequency = 440.0f * std::exp2(std::clamp(note - 69.0f, -96.0f, 96.0f) / 12.0f) * m_T;
    d->increment = d->frequency * m_ratio;
    d->damping = 0.01f;
    d->gateCoefficient = 125.0f * m_T;
    d->pan = 0.5f;
    d->velocity = std::isfinite(velocity) ? std::clamp(velocity, 0.0f, 4.0f) : 1.0f;
    d->gain = d->velocity * m_level;
    if (e[0] == 0x60) {
        const float pan = NoteEvent::floatAt(e, NoteEvent::PanAt);
        d->pan = std::isfinite(pan) ? std::clamp(pan, 0.0f, 1.0f) : 0.5f;
        const float decay = NoteEvent::floatAt(e, NoteEvent::DecayAt);
        // A decay of 1 gives no modulation, 0 subtracts the whole decay parameter and 2 adds it
        // once more.
        if (std::isfinite(decay))
            d->envelope.modulation[EnvelopeParams::Decay] =
                getParameterValue(8) * (std::clamp(decay, 0.0f, 4.0f) - 1.0f);
    }
    const float a = d->envelope.trigger(m_envelope, float(std::min<int>(e[2], 127)) / 127.0f, 0.0f);
    d->gainRight = d->gain * a * d->pan;
    d->gainLeft = d->gain * a - d->gainRight;
}

bool AudioInputSynth::processMidi(const X7MidiEvent* event, int)
{
    const uint8_t* e = event->bytes;
    const int kind = e[0] & 0xF0;
    switch (kind) {
    case 0x10:
    case 0x60:
        start(e, NoteEvent::gain(e), true);
        return true;
    case 0x90:
        if (e[2] > 0) {
            // A plain note-on becomes a bare event with extended false, so its zeroed extra fields
            // are not read as a transpose or a cut flag.
            uint8_t plain[NoteEvent::Bytes] = {0x10, e[1], e[2]};
            start(plain, 1.0f, false);
            return true;
        }
        [[fallthrough]];
    case 0x80: {
        // Only a real note-off carrying 128 kills; a note-on with velocity zero releases normally.
        const bool kill = kind == 0x80 && e[2] == 128;
        for (X7Voice* v = voices; v; v = v->nextOfUser)
            if (v->note == e[1])
                release(v, kill);
        return true;
    }
    case 0x30: {
        const float b = NoteEvent::floatAt(e, NoteEvent::TransposeAt);
        const float offset = NoteEvent::fineTune(e);
        // Bytes 1 and 2 hold the upward and downward range: b = 0.5 with an upward range of 2
        // bends by one semitone, plus the offset that controller 121 later returns to.
        const float bend = b * float(b > 0.0f ? e[1] : e[2]) + offset;
        if (std::isfinite(bend)) {
            m_bendOffset = std::clamp(offset, -96.0f, 96.0f);
            m_bend = std::clamp(bend, -96.0f, 96.0f);
            recomputePitch();
        }
        return true;
    }
    case 0xB0:
        if (e[1] == 120 || e[1] == 123) {
            for (X7Voice* v = voices; v; v = v->nextOfUser)
                release(v, false);
        } else if (e[1] == 121) {
            m_bend = m_bendOffset;
            recomputePitch();
        }
        return true;
    default:
        return false;
    }
}

void AudioInputSynth::process(float**, float** outputs, int frames, int* flags, int offset)
{
    if (!outputs || !outputs[0] || !outputs[1] || frames <= 0)
        return;
    float* outL = outputs[0] + offset;
    float* outR = outputs[1] + offset;
    const float k = 32.0f * m_T;
    // Snaps the last sliver of the glide, so a closed thru reaches exactly zero and no longer
    // counts as sound at the end.
    if (std::fabs(m_thru - m_thruTarget) < 1e-8f)
        m_thru = m_thruTarget;

    const float* inL = nullptr;
    const float* inR = nullptr;
    if (m_source == Noise) {
        const int n = std::min(frames, m_scratch.length());
        float* s = m_scratch.data();
        // 31 random bits are scaled to -1..1 and then quartered, so the noise peaks at 0.25.
        for (int i = 0; i < n; ++i)
            s[i] = (float(m_random.next() >> 1) * (1.0f / 1073741824.0f) - 1.0f) * 0.25f;
        inL = inR = s;
        frames = n;
    } else if (m_context && m_context->deviceInputCount > 0 && m_context->deviceInputs) {
        float* const* in = m_context->deviceInputs;
        const bool mono = m_context->deviceInputCount < 2;
        const float* c0 = in[0] ? in[0] + offset : nullptr;
        const float* c1 = mono ? c0 : (in[1] ? in[1] + offset : nullptr);
        inL = m_source == Right ? c1 : c0;
        inR = m_source == Left ? c0 : c1;
    }
    // With either side absent both are dropped; voices then run on zeros, so their envelopes still
    // finish.
    if (!inL || !inR)
        inL = inR = nullptr;

    for (int i = 0; i < frames; ++i) {
        m_thru += k * (m_thruTarget - m_thru);
        if (inL) {
            outL[i] += m_thru * inL[i];
            outR[i] += m_thru * inR[i];
        }
    }

    for (X7Voice* v = voices; v;) {
        X7Voice* next = v->nextOfUser;
        auto& d = *v->unitData<Voice>();
        if (d.paramStamp != m_changes) {
            d.paramStamp = m_changes;
            d.gain = d.velocity * m_level;
            d.envelope.refresh();
        }
        float coefficient = d.coefficient;
        for (int i = 0; i < frames; ++i) {
            // The counter belongs to the voice, so control steps stay 32 samples apart whatever
            // the block size.
            if (--d.controlCounter <= 0) {
                d.controlCounter = 32;
                d.increment = d.frequency * m_ratio;
                const float w = 2.0f * float(M_PI) * d.increment;
                // w - w³ / 24 approximates 2 sin(w / 2), the usual coefficient of a state-variable
                // filter; above w = 1 it is held at 0.9584.
                d.coefficient = coefficient = w <= 1.0f ? w - 0.0416f * w * w * w : 0.9584f;
                float a = d.envelope.step() * d.gain;
                if (m_mode == Reso)
                    a *= 0.5f;
                // Measured from the present gain, so the ramp arrives after 32 samples and
                // rounding errors do not add up.
                d.gainLeftStep = ((1.0f - d.pan) * a - d.gainLeft) / 32.0f;
                d.gainRightStep = (d.pan * a - d.gainRight) / 32.0f;
            }
            const float l = inL ? inL[i] : 0.0f;
            const float r = inR ? inR[i] : 0.0f;
            if (m_mode == Gate) {
                // A slow follower at 125 radians per second, about 20 Hz, is subtracted to remove
                // DC; the tiny offset keeps it out of the denormal range.
                d.gate[0] += d.gateCoefficient * (l + 1e-8f - d.gate[0]);
                d.gate[1] += d.gateCoefficient * (r + 1e-8f - d.gate[1]);
                outL[i] += (l + 1e-8f - d.gate[0]) * d.gainLeft;
                outR[i] += (r + 1e-8f - d.gate[1]) * d.gainRight;
            } else if (m_mode == Ring) {
                d.phase += 2.0f * d.increment;
                while (d.phase >= 1.0f)
                    d.phase -= 2.0f;
                const float p = d.phase;
                // An odd polynomial standing in for a sine: zero at p = 0 and p = 1, and 0.984 at
                // p = 0.5.
                const float m = 3.0f * (p + p * p * p * (0.5f * p * p - 1.5f));
                outL[i] += l * m * d.gainLeft;
                outR[i] += r * m * d.gainRight;
            } else {
                const float x[2] = {l, r};
                float y[2];
                for (int c = 0; c < 2; ++c) {
                    d.band[c] += coefficient * (x[c] - d.damping * d.band[c] - d.low[c] + 1e-8f);
                    d.low[c] += coefficient * d.band[c];
                    y[c] = d.band[c];
                }
                outL[i] += y[0] * d.gainLeft;
                outR[i] += y[1] * d.gainRight;
            }
            d.gainLeft += d.gainLeftStep;
            d.gainRight += d.gainRightStep;
        }
        if (d.cut)
            d.cuttable = true;
        v->stealScore = float(v->state) + v->priority + d.gainLeft + d.gainRight;
        if (d.envelope.off() && unlinkFromUser(v))
            returnVoice(v);
        v = next;
    }

    // This floor makes silence read about 0, since 1 + 0.1 * ln(4.5e-5) is close to zero; a peak
    // of 1 reads 1.
    float peak = 4.5e-5f;
    for (int i = 0; i < frames; ++i) {
        peak = std::max(peak, std::max(std::fabs(outL[i]), std::fabs(outR[i])));
        m_thru += k * (m_thruTarget - m_thru);
    }
    m_peakHold = std::max(m_peakHold, peak);
    m_levelValue = std::min(1.0f, 1.0f + 0.1f * std::log(m_peakHold));
    m_voiceLevel = voices ? voices->unitData<Voice>()->gainLeft + voices->unitData<Voice>()->gainRight : 0.0f;
    const float shown = m_levelValue + 0.1f * m_voiceLevel;
    m_display = shown > 1.0f ? 31 : std::max(0, int(std::floor(31.0f * shown)));
    if (flags && (voices || m_thru > 0.0f || m_thruTarget > 0.0f))
        *flags &= ~OutputSilent;
}
