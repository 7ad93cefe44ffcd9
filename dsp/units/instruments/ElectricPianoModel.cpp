/*
 * Plays electric-piano notes by modelling a vibrating tine in front of a pickup, with optional
 * bell and noise layers, then sends the sum through a built-in tremolo. Parameter changes go
 * through applyValue, which turns the 0 to 1 settings into gains and per-sample decay factors; a
 * few settings are read directly at note-on instead. noteOn fixes a voice's pitch, level and
 * pickup geometry, note-off only swaps the tine's decay factor, and renderPart runs the voice list
 * and hands finished voices back. Coefficients depend on the sample rate, so a stream change drops
 * the voices and applies all parameters again.
 */
#include "dsp/units/instruments/ElectricPianoModel.h"

#include "dsp/units/instruments/ElectricPianoRandomizer.h"

#include "dsp/patch/UnitRegistry.h"
#include "dsp/patch/X7Patch.h"
#include "dsp/tables/UnitTables.h"
#include "dsp/units/NoteValueTypes.h"
#include "dsp/units/X7MidiPart.h"
#include "dsp/units/voices/NoteEvent.h"

#include <dsp/framework/wzStreamInfo.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

constexpr float Ln2Over12 = 0.057762265f;
constexpr int NoiseColumns = 4;
constexpr int TremoloDepth = 0, TremoloSync = 1, TremoloRate = 2, TremoloMode = 5;

// A cheap odd, sine-like wave over the phase range -1 to 1. It is 0 at -1, 0 and 1, and its slope
// at both ends is -1, so wrapping causes neither a step nor a kink. The peak is about 0.328, near
// a phase of 0.51.
float shape(float p)
{
    const float p2 = p * p;
    return p * (1.0f - 1.5f * p2 + 0.5f * p2 * p2);
}

// Keeps a growing phase in the range -1 to 1, so one cycle spans 2, not 1. Only the upper end is
// wrapped: 1.25 becomes -0.75, while values below -1 pass through unchanged.
float wrapPhase(float p)
{
    while (p >= 1.0f)
        p -= 2.0f;
    return p;
}

} // namespace

ElectricPianoModel::ElectricPianoModel(vey::INode* parent, wzStreamInfo* streamInfo)
    : wzDSP(parent, streamInfo), m_tremolo(nullptr, streamInfo),
      m_tremoloRate(UnitTables::ElectricPianoModel, TremoloRateRow, &NoteValues::longestFirst)
{
    maxPoly = 1;
    installUnitTable(*this, UnitTables::ElectricPianoModel);
    m_randomizer = std::make_unique<ElectricPianoRandomizer>(this);
    m_patch = x7PatchOf(parent);
    if (m_patch)
        attachToPatch(&m_patch->voices());
    for (float& factor : m_detune)
        factor = 1.0f + 0.0025f * (float(std::rand()) * (1.0f / 1073741824.0f) - 1.0f);
    // Two tables, one per output channel, with NoiseColumns values interleaved per frame. The
    // trailing parentheses zero them.
    for (auto& table : m_noise)
        table.reset(new float[size_t(NoiseFrames) * NoiseColumns]());
    // Fade factor for killed voices: a time constant of 1/400 s, or 2.5 ms, at the current sample
    // rate.
    m_tailCoefficient = std::exp(-400.0f / sampleRate());
    // The tremolo keeps its own defaults until the first stream set-up applies the piano's.
    for (int i = 0; i < ParameterCount; ++i)
        if (i < 27 || i > 31)
            setParameterValue(i, getParameterValue(i));
    // Applying the polyphony parameter above may have raised this flag. No note has been played
    // yet, so the first block has nothing to release.
    m_polyphonyChanged.store(false);
}

ElectricPianoModel::~ElectricPianoModel()
{
    releaseAllVoices();
}

// Falls back to 44100 when there is no stream or its rate is not positive, because callers divide
// by the result.
float ElectricPianoModel::sampleRate() const
{
    return m_streamInfo && m_streamInfo->sampleRate() > 0.0f ? m_streamInfo->sampleRate() : 44100.0f;
}

// Maps velocity to 0 to 1 with an upward curve. The factor makes 127 land on 1: x = 0.618 and
// 0.618 * 1.618 = 1.0. Velocity 64 gives 0.311 * 1.311, about 0.41.
float ElectricPianoModel::velocityCurve(int velocity)
{
    const float x = float(velocity) * 0.0048664f;
    return x * (1.0f + x);
}

const wzParameterDescription* ElectricPianoModel::parameterInfo(int index)
{
    // The tremolo's rate row turns to note values while the tremolo is synced; the piano's row
    // keeps its own index and name so that patches still find it.
    if (index == TremoloRateRow)
        return m_tremoloRate.show(m_tremolo.parameterInfo(VintageTremolo::RateRow)->type ==
                                  &NoteValues::longestFirst);
    return wzDSP::parameterInfo(index);
}

// The three ids handled here return pointers to memory the model owns, so the answers live no
// longer than the model. The meter answer is rewritten at each request and runs from 0 to 16, for
// example 8 for a meter of 0.5.
const void* ElectricPianoModel::getChunk(uint32_t id, int& size)
{
    if (id == 0x72616e64) { // 'rand': the host's randomise buttons
        size = int(sizeof(ElectricPianoRandomizer));
        return m_randomizer.get();
    }
    if (id == InfoChunk) {
        size = int(sizeof m_info);
        return m_info;
    }
    if (id == MeterChunk) {
        m_meterAnswer = int32_t(std::lround(std::clamp(m_meter, 0.0f, 1.0f) * 16.0f));
        size = int(sizeof m_meterAnswer);
        return &m_meterAnswer;
    }
    return wzDSP::getChunk(id, size);
}

bool ElectricPianoModel::setStreamInfo(wzStreamInfo* info)
{
    // The tremolo is set up first, with its own values. The loop over the piano's parameters
    // further down then overrides its depth, sync, rate and mode.
    m_tremolo.setStreamInfo(info);
    for (int i = 0; i < m_tremolo.parameterCount(true); ++i)
        m_tremolo.setParameterValue(i, m_tremolo.getParameterValue(i));
    // Sounding voices hold increments and decay factors computed for the old sample rate, so they
    // are dropped before the rate changes.
    releaseAllVoices();
    wzDSP::setStreamInfo(info);
    m_tailCoefficient = std::exp(-400.0f / sampleRate());
    for (int i = 0; i < ParameterCount; ++i)
        setParameterValue(i, getParameterValue(i));
    return true;
}

void ElectricPianoModel::tempoChanged(unsigned flags)
{
    m_tremolo.tempoChanged(flags);
}

void ElectricPianoModel::setParameterValue(int index, float value)
{
    // Store before applying: applyValue takes no value but reads it back through
    // getParameterValue.
    wzDSP::setParameterValue(index, value);
    applyValue(index);
    // The next randomisation starts from the sound as it now is.
    if (m_randomizer)
        m_randomizer->restart();
}

void ElectricPianoModel::copyValues(float* out) const
{
    for (int i = 0; i < ParameterCount; ++i)
        out[i] = value(i);
}

// Stores the whole set before applying any of it, since some cases combine several parameters,
// such as 13 to 15, and would otherwise mix old and new values. Unlike setParameterValue, this
// does not restart the randomizer.
void ElectricPianoModel::loadValues(const float* in)
{
    for (int i = 0; i < ParameterCount; ++i)
        m_values[i].store(in[i], std::memory_order_relaxed);
    for (int i = 0; i < ParameterCount; ++i)
        applyValue(i);
}

// Derives the working coefficients from the stored value. Parameters 2, 3, 4, 8 and 26 have no
// case because noteOn reads them directly, so they affect new notes only; changing them still
// raises the change count. An index out of range does nothing.
void ElectricPianoModel::applyValue(int index)
{
    if (index < 0 || index >= ParameterCount)
        return;
    const float v = getParameterValue(index);
    const float sr = sampleRate();
    // The mix is squared and then scaled by its switch: a mix of 0.5 with the switch at 1 gives
    // 0.25.
    auto mixOf = [this](int on, int mix) {
        return getParameterValue(mix) * getParameterValue(mix) * getParameterValue(on);
    };
    switch (index) {
    case 0:
        m_pickupOn = v;
        break;
    case 1:
        m_pickupType = v;
        break;
    case 5:
        m_veloToLevel = v;
        break;
    case 6:
        m_veloToCharacter = v;
        break;
    case 7:
        m_decay = v;
        break;
    case 9:
        m_attack = 1.0f - v;
        break;
    case 10:
        // The exponent is a decay rate per second, from about 440 at v = 0 down to 44 at v = 1, so
        // the time constant runs from 2.3 to 23 ms.
        m_peakDecay = std::exp((-44.0f / sr) * std::exp(2.3f - 2.3f * v));
        break;
    case 11:
        m_attackVelo = v;
        break;
    case 12:
        // The time constant runs from about 2.5 ms at v = 0 to 1 s at v = 1.
        m_release = std::exp((-1.0f / sr) * std::exp(6.0f - 6.0f * v));
        break;
    case 13:
    case 14:
    case 15: {
        // Parameter 15 moves the bell from the direct path to the pickup path. At 0 it is only
        // direct, at 0.5 both paths are at full gain, and at 1 it is only heard through the
        // pickup. At 0.75 the direct gain is halved while the pickup gain stays full.
        const float mix = mixOf(13, 14), pu = getParameterValue(15);
        m_bellDry = mix * 2.5f * (pu <= 0.5f ? 1.0f : 1.0f - 2.0f * (pu - 0.5f));
        m_bellPU = mix * (pu < 0.5f ? 2.0f * pu : 1.0f);
        break;
    }
    case 16:
        m_bellKeytrack = 2.0f * (v - 0.5f);
        break;
    case 17:
        m_bellDecay = std::exp((-0.75f / sr) * std::exp(6.0f - 6.0f * v));
        break;
    case 18:
        m_bellTune = int(std::lround(v * 60.0f));
        break;
    case 19:
        m_bellKey2Tune = v;
        break;
    case 20:
    case 21:
        m_noiseLevel = mixOf(20, 21) * 3.0f;
        break;
    case 22:
        m_noiseDecay = std::exp((-1.0f / sr) * std::exp(5.0f - 5.0f * v));
        break;
    case 23:
        m_noiseFreq = v;
        break;
    case 24:
        m_noiseRand = v;
        break;
    case 25:
        m_noiseFreqKeytrack = v;
        break;
    case 27:
    case 28:
        m_tremolo.setParameterValue(TremoloDepth, getParameterValue(27) * getParameterValue(28));
        break;
    case 29:
        m_tremolo.setParameterValue(TremoloSync, v);
        // The rate is sent again after the sync switch, because the rate row stands for note
        // values while synced.
        m_tremolo.setParameterValue(TremoloRate, getParameterValue(30));
        break;
    case 30:
        m_tremolo.setParameterValue(TremoloRate, v);
        break;
    case 31:
        m_tremolo.setParameterValue(TremoloMode, v);
        break;
    case 32: {
        // Maps 0 to 1 onto 1 to 48 voices. Only a changed count raises the flag; process then
        // releases the voices at the start of its next block.
        const int polyphony = 1 + int(std::lround(v * 47.0f));
        setMaxPoly(polyphony);
        if (polyphony != m_polyphony) {
            m_polyphony = polyphony;
            m_polyphonyChanged.store(true, std::memory_order_release);
        }
        break;
    }
    default:
        break;
    }
    ++m_changeCount;
}

// Does not free the voice. It only marks it as killed, and renderPart fades its last output sample
// to silence before returning it, which avoids a click.
void ElectricPianoModel::releaseVoice(X7Voice* voice, float*)
{
    voice->state = X7Voice::Killed;
    voice->unitData<Voice>()->tailDecay = m_tailCoefficient;
}

// Compares the whole status byte, so only the listed values match and others return false. A
// note-on with velocity 0 leaves the switch and is handled as a note-off.
bool ElectricPianoModel::processMidi(const X7MidiEvent* event, int)
{
    const uint8_t* e = event->bytes;
    switch (e[0]) {
    case 0x90:
    case 0x10:
    case 0x60: {
        if (e[2] == 0)
            break;
        float pan = 0.5f, brightness = 1.0f, decay = 1.0f;
        if (e[0] == 0x60) {
            // A step with a negative duration is consumed without starting a note.
            if (NoteEvent::floatAt(e, NoteEvent::DurationAt) < 0.0f)
                return true;
            pan = NoteEvent::floatAt(e, NoteEvent::PanAt);
            brightness = NoteEvent::floatAt(e, NoteEvent::CutoffAt);
            decay = NoteEvent::floatAt(e, NoteEvent::DecayAt);
            // The step values come from sequencer data: keep them where the maths holds.
            pan = std::isfinite(pan) ? std::clamp(pan, 0.0f, 1.0f) : 0.5f;
            brightness = std::isfinite(brightness) ? std::clamp(brightness, 0.0f, 4.0f) : 1.0f;
            decay = std::isfinite(decay) ? std::clamp(decay, 0.0f, 4.0f) : 1.0f;
        }
        noteOn(e[1], e[2], pan, brightness, decay);
        return true;
    }
    case 0x80:
        break;
    case 0xB0:
        if (e[1] == 123)
            for (X7Voice* v = voices; v; v = v->nextOfUser)
                v->unitData<Voice>()->tineDecay = m_release;
        return true;
    case 0x20: {
        // Bends only the voices of one key, by a ratio: 12 semitones give 2.0. A value that is not
        // finite means no bend.
        const float amount = NoteEvent::floatAt(e, NoteEvent::TransposeAt);
        const float ratio =
            std::isfinite(amount) ? std::exp2(std::clamp(amount, -48.0f, 48.0f) / 12.0f) : 1.0f;
        for (X7Voice* v = voices; v; v = v->nextOfUser)
            if (v->note == int(e[1]) + Transpose)
                v->unitData<Voice>()->noteBend = ratio;
        return true;
    }
    case 0x30: {
        const float amount = NoteEvent::floatAt(e, NoteEvent::TransposeAt);
        const float fine = NoteEvent::fineTune(e);
        // The two data bytes are the bend ranges in semitones, the first for upward and the second
        // for downward bends. An amount of -0.5 with a downward range of 2 and no fine tuning
        // gives -1 semitone, a ratio of about 0.944.
        const float semis = fine + amount * float(amount > 0.0f ? e[1] : e[2]);
        m_bend = std::isfinite(semis) ? std::exp2(std::clamp(semis, -96.0f, 96.0f) / 12.0f) : 1.0f;
        return true;
    }
    default:
        return false;
    }
    // Note-off: the tine rings out with the release time.
    for (X7Voice* v = voices; v; v = v->nextOfUser)
        if (v->note == int(e[1]) + Transpose && v->state != X7Voice::Killed)
            v->unitData<Voice>()->tineDecay = m_release;
    return true;
}

void ElectricPianoModel::noteOn(int note, int velocity, float pan, float brightness, float decayFactor)
{
    const int k = note + Transpose;
    if (k < 0 || k > 127)
        return;
    // Without a free voice the note is dropped.
    X7Voice* v = allocateVoice(0, nullptr);
    if (!v)
        return;
    const float sr = sampleRate();
    v->note = k;
    v->state = X7Voice::Held;
    // The voice's data is reset completely, so fields not set below, such as the bell phase and
    // the filter memories, start from their defaults.
    auto* d = v->unitData<Voice>();
    *d = Voice{};
    d->gainLeft = pan;
    d->gainRight = 1.0f - pan;
    d->noteBend = 1.0f;
    // Starting at the target means a new note does not glide into the current bend.
    d->bend = d->bendTarget = m_bend;
    // Phase 0.5 is close to the peak of the wave, and the velocity read half a unit later wraps to
    // -1, where it is 0. The tine thus starts deflected and at rest.
    d->tinePhase = 0.5f;
    // The factor is 880 rather than 440 because a cycle spans 2 phase units. Key 69 at 44100 Hz
    // advances 0.01995 per sample, which is 440 Hz.
    d->tineIncrement = 880.0f * std::exp2(float(k - 69) / 12.0f) / sr;
    d->bellIncrement = 880.0f * std::exp2((float(m_bellTune) + float(k - 69) * m_bellKey2Tune) / 12.0f) / sr;

    // Key scaling of the bell level. Positive tracking thins out the keys above 24, negative
    // tracking those below 70; the far side of the pivot rises gently above 1. Results under 1 are
    // squared: t = 0.5 at key 50 gives 1 - 26 / 103 = 0.748, then 0.56.
    const float t = m_bellKeytrack;
    float g;
    if (t >= 0.0f)
        g = k <= 24 ? 1.0f - 0.5f * t * float(k - 24) / 103.0f : 1.0f - 2.0f * t * float(k - 24) / 103.0f;
    else
        g = k < 70 ? 1.0f + 2.0f * t * float(70 - k) / 70.0f : 1.0f + 0.5f * t * float(70 - k) / 70.0f;
    if (g < 0.0f)
        g = 0.0f;
    else if (g < 1.0f)
        g *= g;
    d->bellDry = g * m_bellDry;
    d->bellPickup = g * m_bellPU;
    d->bellActive = d->bellDry > 0.01f || d->bellPickup > 0.01f;
    d->bellAmplitude = 1.0f;
    d->bellDecay = m_bellDecay;

    const float w = velocityCurve(velocity);
    // The attack setting, reduced for soft notes, chooses between two shapes. From 0.5 up the note
    // starts with a peak gain of 1 to 5 that decays towards 1. Below 0.5 it fades in over up to
    // 0.2 s: a = 0.25 gives s = 0.5 and about 552 samples at 44100 Hz.
    const float a = m_attack * (1.0f - (1.0f - w) * m_attackVelo);
    if (a >= 0.5f) {
        d->peakMode = 1;
        d->peakGain = 1.0f + 8.0f * (a - 0.5f);
        d->peakDecay = m_peakDecay;
        d->rampGain = 1.0f;
    } else {
        const float s = 2.0f * (0.5f - a);
        d->rampStep = d->rampGain = 1.0f / (sr * 0.2f * s * s * s * s + 1.0f);
        d->peakGain = 1.0f;
    }

    d->level = (1.0f - m_veloToLevel) + w * m_veloToLevel;
    // With no velocity influence the character is 0.5 for all velocities. Its square sets the
    // tine's swing, and so how strongly the pickup distorts it. Dividing the gain by the character
    // takes back part of the loudness that a wider swing brings; the check avoids a division by
    // zero.
    d->character = w * m_veloToCharacter + 0.5f * (1.0f - m_veloToCharacter);
    d->tineAmplitude = d->character * d->character;
    const float levelOverCharacter = d->character > 1e-6f ? d->level / d->character : 0.0f;
    d->gainLeft *= levelOverCharacter;
    d->gainRight *= levelOverCharacter;

    const float n = getParameterValue(26);
    d->noiseRampStep = d->noiseRamp = 1.0f / (sr * 0.1f * n * n * n * n + 1.0f);

    const float dk = std::exp((-0.3f / sr) * std::exp(5.5f - 5.5f * decayFactor * m_decay));
    // Scales the loss per sample, not the factor itself, around key 60. With parameter 8 at 1, key
    // 80 loses its energy e times, about 2.7 times, as fast.
    d->tineDecay = 1.0f - (1.0f - dk) * std::exp(getParameterValue(8) * 0.05f * float(k - 60));

    const float height = getParameterValue(2);
    d->x0 = 0.07f * height * height;
    const float q = 1.0f - brightness * (1.0f - getParameterValue(3));
    // Distance between tine and pickup; smaller values make the response sharper. With q = 0.5 at
    // key 48 it is 0.0125 + 0.002 = 0.0145.
    const float dist = (0.1f * q * q * q + 0.002f) * std::exp(getParameterValue(4) * 0.15f * float(k - 48));
    d->emOffset = 0.7f * d->x0;
    d->emDistance = 0.25f * dist;
    d->esDistance = dist;
    // The value the electrostatic term has with the tine at rest. Starting its high-pass there
    // keeps the constant offset from being heard as a thump.
    d->esState = -1.0f / (dist + d->x0 * d->x0);
    d->emState = 0.0f;
    const float p = m_pickupOn * m_pickupOn;
    // The pickup type crossfades the two pickup models. Both gains grow with the distance, which
    // offsets the division by it in renderPart.
    d->emGain = (dist + 0.01f) * 0.2f * (1.0f - m_pickupType) * p;
    d->esGain = m_pickupType * dist * p;

    if (m_noiseLevel > 0.01f) {
        d->noiseActive = 1;
        // Above 1 the one-pole filter overshoots, above 2 it diverges: high keys with a high
        // noise frequency reach that.
        d->noiseCoefficient = std::min(
            1.0f,
            880.0f * std::exp(m_noiseFreqKeytrack * Ln2Over12 * float(k - 69) + m_noiseFreq * 3.3f) / sr);
        d->noiseAmplitude = 1.0f;
        d->noiseDecay = m_noiseDecay;
        d->randomGain = m_random.unit() * m_noiseRand + 1.0f - m_noiseRand;
        // Draws a new random noise gain 20 times per second.
        d->randomRate = 20.0f / sr;
    }
    d->bendRate = 1.0f / (sr * 0.005f);
}

void ElectricPianoModel::process(float**, float** outputs, int frames, int* flags, int offset)
{
    // The exchange clears the flag, so one change of polyphony releases the voices once.
    if (m_polyphonyChanged.exchange(false, std::memory_order_acq_rel))
        releaseAllVoices();
    m_meter = 0.0f;
    if (!outputs || !outputs[0] || !outputs[1] || frames <= 0)
        return;
    float* l = outputs[0] + offset;
    float* r = outputs[1] + offset;
    // Taken before rendering, because the last voice may end and leave the list during this block.
    const bool sounded = voices != nullptr;
    for (int done = 0; done < frames;) {
        // The noise tables hold NoiseFrames frames, so longer blocks are rendered in parts.
        const int n = std::min(frames - done, NoiseFrames);
        renderPart(l + done, r + done, n);
        done += n;
    }
    if (sounded && flags)
        *flags &= ~OutputSilent;
    // The tremolo is told of silence only if no voice was listed and the flags do not report sound
    // already in the buffers. It runs in place over the whole buffer, including whatever the
    // voices were added to.
    int tremoloFlags = sounded || (flags && !(*flags & OutputSilent)) ? 0 : InputSilent | OutputSilent;
    m_tremolo.process(outputs, outputs, frames, &tremoloFlags, offset);
}

void ElectricPianoModel::renderPart(float* l, float* r, int frames)
{
    int noiseVoices = 0, listed = 0;
    for (X7Voice* v = voices; v; v = v->nextOfUser) {
        ++listed;
        if (v->state != X7Voice::Killed && v->unitData<Voice>()->noiseActive)
            ++noiseVoices;
    }
    if (noiseVoices > 0) {
        // Each voice reads the column of its place in the list: fill those in use.
        const int columns = std::min(NoiseColumns, listed);
        for (int i = 0; i < frames; ++i)
            for (int c = 0; c < columns; ++c) {
                m_noise[0][size_t(i) * NoiseColumns + size_t(c)] = m_random.bipolar();
                m_noise[1][size_t(i) * NoiseColumns + size_t(c)] = m_random.bipolar();
            }
    }
    int column = 0;
    for (X7Voice* v = voices; v;) {
        // The voice may be unlinked and returned below, so its successor is read first.
        X7Voice* next = v->nextOfUser;
        auto* d = v->unitData<Voice>();
        if (v->state == X7Voice::Killed) {
            for (int i = 0; i < frames; ++i) {
                d->tailLeft *= d->tailDecay;
                d->tailRight *= d->tailDecay;
                l[i] += d->tailLeft;
                r[i] += d->tailRight;
            }
            // Once both channels are below 1e-6 the voice goes back, but only if it could be
            // unlinked; otherwise the next part tries again.
            if (std::fabs(d->tailLeft) < 1e-6f && std::fabs(d->tailRight) < 1e-6f && unlinkFromUser(v))
                returnVoice(v);
            v = next;
            continue;
        }
        d->bendTarget = m_bend * d->noteBend;
        // Ends the exponential glide, which would otherwise only creep closer to its target.
        if (std::fabs(d->bend - d->bendTarget) < 1e-5f)
            d->bend = d->bendTarget;
        // An increment of 1 is half the sample rate, so a higher bell would alias. It stays off
        // for the rest of the note.
        if ((1.0f + (1.0f - d->bendTarget) * m_bellKey2Tune) * d->bellIncrement > 1.0f)
            d->bellActive = 0;
        const float* noiseL = m_noise[0].get() + column;
        const float* noiseR = m_noise[1].get() + column;
        float attackGain = d->peakMode ? d->peakGain : d->rampGain;
        for (int i = 0; i < frames; ++i) {
            d->bend += d->bendRate * (d->bendTarget - d->bend);
            float b = 0.0f;
            if (d->bellActive) {
                d->bellPhase =
                    wrapPhase(d->bellPhase + (1.0f + (1.0f - d->bend) * m_bellKey2Tune) * d->bellIncrement);
                b = shape(d->bellPhase) * d->bellAmplitude * d->tineAmplitude;
            }
            float nl = 0.0f, nr = 0.0f;
            if (d->noiseActive) {
                d->randomCounter += d->randomRate;
                if (d->randomCounter >= 1.0f) {
                    d->randomCounter -= 1.0f;
                    d->randomGain = m_random.unit() * m_noiseRand + 1.0f - m_noiseRand;
                }
                d->noiseLeft += d->noiseCoefficient * (noiseL[size_t(i) * NoiseColumns] - d->noiseLeft);
                d->noiseRight += d->noiseCoefficient * (noiseR[size_t(i) * NoiseColumns] - d->noiseRight);
                const float gain =
                    d->noiseAmplitude * d->tineAmplitude * d->noiseRamp * m_noiseLevel * d->randomGain;
                nl = d->noiseLeft * gain;
                nr = d->noiseRight * gain;
            }
            const float amplitudeBefore = d->tineAmplitude;
            d->bellAmplitude *= d->bellDecay;
            d->noiseAmplitude *= d->noiseDecay;
            // Lowering the filter coefficient with the amplitude makes the noise darker as it
            // fades.
            d->noiseCoefficient *= d->noiseDecay;
            d->tineAmplitude *= d->tineDecay;
            if (d->noiseRamp < 1.0f)
                d->noiseRamp += d->noiseRampStep;
            // Noise stereo mix: an output gets 0.8 of its own side and 0.2 of the other. The
            // fade-in scales it, but the peak gain does not.
            float near = 0.2f, far = 0.8f;
            if (d->peakMode) {
                if (d->peakGain > 1.0f)
                    d->peakGain *= d->peakDecay;
                attackGain = d->peakGain;
            } else {
                if (d->rampGain < 1.0f)
                    d->rampGain += d->rampStep;
                near *= d->rampGain;
                far *= d->rampGain;
                attackGain = d->rampGain;
            }
            d->tinePhase = wrapPhase(d->tinePhase + d->bend * d->tineIncrement);
            const float x = shape(d->tinePhase) * amplitudeBefore + b * d->bellPickup + d->emOffset;
            // Half a phase unit is a quarter cycle, so this reads the tine's velocity from the
            // same wave as its position.
            const float vel = b * d->bellPickup + d->tineAmplitude * shape(wrapPhase(d->tinePhase + 0.5f));
            const float e = vel / (d->emDistance + x * x) - d->emState;
            // The state slowly follows the signal and is subtracted from it, a high-pass that
            // removes the constant part. The corner is near 70 Hz at 44100 Hz.
            d->emState += 0.01f * e;
            const float xs = vel + d->x0;
            const float s = -1.0f / (d->esDistance + xs * xs) - d->esState;
            d->esState += 0.01f * s;
            const float pickup = e * d->emGain + s * d->esGain + b * d->bellDry;
            const float outL = (nr * near + nl * far + pickup * attackGain) * d->gainLeft;
            const float outR = (nl * near + nr * far + pickup * attackGain) * d->gainRight;
            l[i] += outL;
            r[i] += outR;
            // Kept at each sample so that a kill at any moment can fade from the last output.
            d->tailLeft = outL;
            d->tailRight = outR;
        }
        const float c2 = d->character * d->character;
        if (c2 > 0.0f) {
            // Dividing by the squared character leaves level times attack times remaining decay.
            // The parabola lifts middle values: 0.5 shows as 0.75. The loudest voice of the block
            // wins.
            const float m = 1.0f - d->level * attackGain * d->tineAmplitude / c2;
            m_meter = std::max(m_meter, 1.0f - m * m);
        }
        v->stealScore = v->priority + d->tineAmplitude;
        if (d->noiseAmplitude < 1e-6f)
            d->noiseActive = 0;
        if (d->bellAmplitude < 1e-6f)
            d->bellActive = 0;
        column = (column + 1) % NoiseColumns;
        // Bell and noise are both multiplied by the tine's amplitude, so the voice is inaudible as
        // a whole once the tine has died away.
        if (d->tineAmplitude <= 1e-6f && unlinkFromUser(v))
            returnVoice(v);
        v = next;
    }
}
