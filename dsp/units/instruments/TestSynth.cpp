/*
 * Plays a cubic oscillator per note and adds the sounding notes equally to both outputs.
 * processMidi takes a voice and fills in its data. A release or kill only changes decay and state,
 * so the tone fades inside process, which hands the voice back once its envelope has run out.
 * Parameter 0 sets one gain shared by the voices.
 */
#include "dsp/units/instruments/TestSynth.h"

#include "dsp/patch/UnitRegistry.h"
#include "dsp/patch/X7Patch.h"
#include "dsp/tables/UnitTables.h"
#include "dsp/units/voices/NoteEvent.h"

#include <dsp/framework/wzStreamInfo.h>

#include <cmath>

TestSynth::TestSynth(vey::INode* parent, wzStreamInfo* streamInfo) : wzDSP(parent, streamInfo)
{
    installUnitTable(*this, UnitTables::TestSynth);
    if (X7Patch* patch = x7PatchOf(parent))
        attachToPatch(&patch->voices());
    setParameterValue(0, getParameterValue(0));
}

TestSynth::~TestSynth()
{
    releaseAllVoices();
}

const void* TestSynth::getChunk(uint32_t id, int& size)
{
    if (id == RenderCountChunk) {
        // The caller gets a pointer to this copy, so the count it reads stays put while m_renders
        // goes on rising.
        m_answer = m_renders;
        size = 4;
        return &m_answer;
    }
    size = 0;
    return nullptr;
}

bool TestSynth::setStreamInfo(wzStreamInfo* info)
{
    wzDSP::setStreamInfo(info);
    setParameterValue(0, getParameterValue(0));
    return true;
}

void TestSynth::setParameterValue(int index, float value)
{
    wzDSP::setParameterValue(index, value);
    if (index == 0) {
        const float x = getParameterValue(0);
        // Square law with unity in the middle: 0.5 gives 4 · 0.25 = 1, and 1 gives 4.
        m_gain = 4.0f * x * x;
    }
}

void TestSynth::releaseVoice(X7Voice* voice, float*)
{
    voice->state = X7Voice::Killed;
    voice->unitData<Voice>()->decay = ReleaseFactor;
}

bool TestSynth::processMidi(const X7MidiEvent* event, int)
{
    const uint8_t* e = event->bytes;
    const int kind = e[0] & 0xF0;
    if (kind == 0x10) {
        X7Voice* v = allocateVoice(0, nullptr);
        if (!v)
            return true;
        const float note = float(e[1]) + float(NoteEvent::transpose(e)) + NoteEvent::fineTune(e);
        const float rate = streamInfo() ? streamInfo()->sampleRate() : 44100.0f;
        auto* d = v->unitData<Voice>();
        v->note = e[1];
        d->phase = 0.0f;
        // 0.0577623 is ln 2 / 12. The phase spans 2 per cycle, hence 880 and not 440: note 69 at
        // 44100 Hz steps by 0.01995, about 100 samples a cycle.
        d->increment = std::exp((note - 69.0f) * 0.057762265f) * 880.0f / rate;
        d->decay = 1.0f;
        // Velocity 100 gives 1 before the note's own gain. With decay at 1 a held note keeps this
        // level; velocity 0 starts at zero, so process returns the voice after one block.
        d->envelope = float(e[2]) * float(e[2]) * 0.0001f * NoteEvent::gain(e);
        return true;
    }
    if (kind == 0x80 || kind == 0x90) {
        const bool kill = e[2] == 128;
        for (X7Voice* v = voices; v; v = v->nextOfUser) {
            if (v->note != e[1])
                continue;
            v->unitData<Voice>()->decay = ReleaseFactor;
            v->state = kill ? X7Voice::Killed : X7Voice::Released;
        }
        return true;
    }
    if (kind == 0x30)
        return true;
    if (kind == 0xB0 && (e[1] == 120 || e[1] == 123)) {
        for (X7Voice* v = voices; v; v = v->nextOfUser) {
            v->state = X7Voice::Killed;
            v->unitData<Voice>()->decay = ReleaseFactor;
        }
        return true;
    }
    return false;
}

void TestSynth::process(float**, float** outputs, int frames, int* flags, int offset)
{
    float* l = outputs[0] + offset;
    float* r = outputs[1] + offset;
    for (X7Voice* v = voices; v;) {
        // The link is read first because handing the voice back takes it out of this chain.
        X7Voice* next = v->nextOfUser;
        auto* d = v->unitData<Voice>();
        for (int i = 0; i < frames; ++i) {
            d->phase += d->increment;
            if (d->phase > 1.0f)
                d->phase -= 2.0f;
            // x - x³ is zero at -1, 0 and 1, so the wrap makes no step; its peak is about 0.385.
            const float y = (d->phase - d->phase * d->phase * d->phase) * m_gain * d->envelope;
            l[i] += y;
            r[i] += y;
            d->envelope *= d->decay;
        }
        v->stealScore = float(v->state) + v->priority + d->envelope;
        if (d->envelope <= 0.000001f && unlinkFromUser(v))
            returnVoice(v);
        v = next;
    }
    if (voices && flags)
        *flags &= ~OutputSilent;
    ++m_renders;
    if (wzObserver* o = observer())
        o->notify(this, 5, int(RenderCountChunk), 0.0f, 0, 0);
}
