/*
 * Renders notes as a sine-like carrier whose phase step is pushed about by two modulators.
 * setParameterValue turns the parameters into ratios and depths shared by the voices and raises
 * m_changes; processMidi starts a voice or puts it into release; process refreshes voices that
 * have not seen the latest change, then mixes them into the outputs. A voice goes back to the pool
 * at the end of a block once its envelope has faded.
 */
#include "dsp/units/instruments/FMSynth.h"

#include "dsp/patch/UnitRegistry.h"
#include "dsp/patch/X7Patch.h"
#include "dsp/tables/UnitTables.h"

#include <dsp/framework/wzStreamInfo.h>

#include <cmath>

namespace {

// Phases run from -1 up to 1, so one cycle spans 2, not 1.
inline float wrap(float phase)
{
    while (phase >= 1.0f)
        phase -= 2.0f;
    while (phase < -1.0f)
        phase += 2.0f;
    return phase;
}
// Zero at -1, 0 and 1, which keeps the modulator continuous where its phase wraps.
inline float shape(float x)
{
    return x - x * x * x;
}

} // namespace

FMSynth::FMSynth(vey::INode* parent, wzStreamInfo* streamInfo) : wzDSP(parent, streamInfo)
{
    installUnitTable(*this, UnitTables::FMSynth);
    if (X7Patch* patch = x7PatchOf(parent))
        attachToPatch(&patch->voices());
    // Storing values is not enough: the setter derives m_ratio and m_depth from them.
    for (int i = 0; i < parameterCount(false); ++i)
        setParameterValue(i, getParameterValue(i));
}

FMSynth::~FMSynth()
{
    releaseAllVoices();
}

bool FMSynth::setStreamInfo(wzStreamInfo* info)
{
    wzDSP::setStreamInfo(info);
    for (int i = 0; i < parameterCount(false); ++i)
        setParameterValue(i, getParameterValue(i));
    return true;
}

void FMSynth::setParameterValue(int index, float v)
{
    wzDSP::setParameterValue(index, v);
    // Whole ratios from 0 to 32, to which the squared fine value adds up to 1: 0.0625 gives
    // int(2.5) = 2, and a fine value of 0.5 makes it 2.25.
    auto coarse = [this](int i) { return float(int(getParameterValue(i) * 32.0f + 0.5f)); };
    auto sq = [this](int i) { return getParameterValue(i) * getParameterValue(i); };
    switch (index) {
    case M1Ratio:
    case M1Fine:
        m_ratio[0] = coarse(M1Ratio) + sq(M1Fine);
        break;
    case M1Depth:
        m_depth[0] = sq(M1Depth);
        break;
    case M2Ratio:
    case M2Fine:
        m_ratio[1] = coarse(M2Ratio) + sq(M2Fine);
        break;
    case M2Depth:
        m_depth[1] = sq(M2Depth);
        break;
    default:
        break;
    }
    ++m_changes;
}

bool FMSynth::processMidi(const X7MidiEvent* event, int)
{
    const uint8_t* e = event->bytes;
    const int kind = e[0] & 0xF0;
    const bool on = (kind == 0x10 || kind == 0x60 || kind == 0x90) && e[2] > 0;
    if (on) {
        X7Voice* v = allocateVoice(0, nullptr);
        if (!v)
            return true;
        auto* d = v->unitData<Voice>();
        const float rate = streamInfo() ? streamInfo()->sampleRate() : 44100.0f;
        const float velocity = float(e[2]);
        v->note = e[1];
        d->note = e[1];
        // !m_changes differs from m_changes for any value (0 gives 1, the rest give 0), so the
        // first block has to compute the increments and levels.
        d->seenChange = !m_changes;
        d->carrierPhase = d->modPhase[0] = d->modPhase[1] = 0.0f;
        // 0.0577622 is ln 2 / 12, one semitone. 880 is twice 440 Hz because a cycle spans 2.
        d->carrierIncrement = std::exp((float(e[1]) - 69.0f) * 0.0577622f) * 880.0f / rate;
        const float k = std::exp((float(e[1]) - 60.0f) * 0.0577622f);
        // Runs from -0.5 at velocity 1 to about 0.5 at 127, so full sensitivity scales the depth
        // from 0 to 1 and zero sensitivity holds it at 0.5.
        const float u = (velocity * velocity - 1.0f) * 0.000062f - 0.5f;
        d->depthFactor[0] = (0.5f + getParameterValue(M1VelSens) * u) * k;
        d->depthFactor[1] = (0.5f + getParameterValue(M2VelSens) * u) * k;
        const float level = (velocity / 127.0f) * (velocity / 127.0f);
        d->mod2Envelope = d->ampEnvelope = level;
        d->mod2Factor = 0.999f;
        // Holds the level until the note-off below sets 0.99, which takes a full-level voice under
        // the cut-off in about 1375 samples.
        d->ampFactor = 1.0f;
        return true;
    }
    if (kind == 0x80 || ((kind == 0x90 || kind == 0x10 || kind == 0x60) && e[2] == 0)) {
        for (X7Voice* v = voices; v; v = v->nextOfUser)
            if (v->unitData<Voice>()->note == e[1])
                v->unitData<Voice>()->ampFactor = 0.99f;
        return true;
    }
    return false;
}

void FMSynth::process(float**, float** outputs, int frames, int* flags, int offset)
{
    float* l = outputs[0] + offset;
    float* r = outputs[1] + offset;
    for (X7Voice* v = voices; v;) {
        // Read before the voice can be returned, since its link may not survive that.
        X7Voice* next = v->nextOfUser;
        auto* d = v->unitData<Voice>();
        if (d->seenChange != m_changes) {
            d->seenChange = m_changes;
            for (int m = 0; m < 2; ++m) {
                d->modIncrement[m] = d->carrierIncrement * m_ratio[m];
                d->modLevel[m] = m_depth[m] * d->depthFactor[m];
                // A modulator stopped at another phase would add a constant to each carrier step
                // and shift the pitch; at phase 0 it adds nothing.
                if (m_ratio[m] == 0.0f)
                    d->modPhase[m] = 0.0f;
            }
        }
        for (int i = 0; i < frames; ++i) {
            const float m = d->mod2Envelope;
            d->mod2Envelope *= d->mod2Factor;
            d->modPhase[0] = wrap(d->modPhase[0] + d->modIncrement[0]);
            d->modPhase[1] = wrap(d->modPhase[1] + d->modIncrement[1]);
            float p = d->carrierPhase + d->carrierIncrement + d->modLevel[0] * shape(d->modPhase[0]) +
                      m * d->modLevel[1] * shape(d->modPhase[1]);
            while (p > 1.0f)
                p -= 2.0f;
            while (p < -1.0f)
                p += 2.0f;
            // The modulation is stored along with the phase, so it accumulates from sample to
            // sample.
            d->carrierPhase = p;
            // p - 1.5p^3 + 0.5p^5 stands in for a sine: zero at 0 and at both ends, about 0.328 at
            // 0.5.
            const float y = p + p * p * p * (0.5f * p * p - 1.5f);
            l[i] += d->ampEnvelope * y;
            r[i] += d->ampEnvelope * y;
            d->ampEnvelope *= d->ampFactor;
        }
        v->stealScore = v->priority + d->ampEnvelope;
        if (d->ampEnvelope <= 0.000001f && unlinkFromUser(v))
            returnVoice(v);
        v = next;
    }
    if (voices && flags)
        *flags &= ~OutputSilent;
}
