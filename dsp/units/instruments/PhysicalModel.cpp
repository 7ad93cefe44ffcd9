/*
 * Plays notes as a string loop: a sample, read at its zone's tuning, feeds a delay line whose
 * output returns through an allpass and a one-pole lowpass. Note-on sets up the voice; process
 * gives it a delay buffer, tunes the loop and renders. Work is split so that process neither
 * allocates nor frees: it asks for more buffers by raising a demand and flags a replaced sample
 * map that no voice plays, and idle acts on both. Voices have to let go of their buffers before
 * the cache is rebuilt.
 */
#include "dsp/units/instruments/PhysicalModel.h"

#include "dsp/content/ContentLoading.h"
#include "dsp/content/X7ContentItem.h"
#include "dsp/patch/X7Debug.h"
#include "dsp/patch/UnitRegistry.h"
#include "dsp/patch/X7Patch.h"
#include "dsp/tables/UnitTables.h"
#include "dsp/units/X7MidiPart.h"
#include "dsp/units/X7PatchServices.h"
#include "dsp/units/voices/NoteEvent.h"

#include <dsp/framework/wzStreamInfo.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {
// Demand stops growing at one buffer for each voice the manager has.
constexpr int MaxDemand = X7VoiceManager::Voices;
} // namespace

// --- RealtimeBufferCache ----------------------------------------------------------------------

RealtimeBufferCache::~RealtimeBufferCache()
{
    freeAll();
}

void RealtimeBufferCache::freeAll()
{
    // The chain through m_all owns the nodes; the free and fresh lists only link the same nodes
    // through nextFree, so deleting along them as well would free twice.
    for (Node* n = m_all; n;) {
        Node* next = n->chain;
        delete[] n->data;
        delete n;
        n = next;
    }
    m_all = nullptr;
    m_free = nullptr;
    m_fresh.store(nullptr);
    m_allocated = 0;
    m_available.store(0);
}

void RealtimeBufferCache::rebuild(int length)
{
    if (length != m_length) {
        freeAll();
        m_length = std::max(0, length);
    }
    m_demand.store(Reserve);
    // topUp gives up while a fresh list is waiting, so that list is cleared first. The one topUp
    // then publishes is dropped again, because the loop below puts the whole chain on the free
    // list.
    m_fresh.store(nullptr);
    topUp();
    // Every buffer made so far is free again: the voices were all returned first.
    m_fresh.store(nullptr);
    m_free = nullptr;
    int count = 0;
    for (Node* n = m_all; n; n = n->chain) {
        n->nextFree = m_free;
        m_free = n;
        ++count;
    }
    // Overwrites what topUp added, so the count matches the rebuilt list.
    m_available.store(count);
}

void RealtimeBufferCache::topUp()
{
    const int demand = m_demand.load(std::memory_order_acquire);
    if (m_length <= 0 || m_allocated > demand + 7 || m_fresh.load(std::memory_order_acquire) ||
        demand <= m_allocated)
        return;
    const int n = demand - m_allocated;
    Node* head = nullptr;
    for (int i = 0; i < n; ++i) {
        Node* node = new Node;
        node->length = m_length;
        node->data = new float[size_t(m_length)]();
        node->chain = m_all;
        m_all = node;
        // A node joins both the owning chain and the new list. The list stays private until the
        // release store at the end, which pairs with the exchange in take.
        node->nextFree = head;
        head = node;
    }
    m_allocated = demand;
    m_available.fetch_add(n);
    x7DebugPrintf(X7DebugLevel::Always, "RealtimeBufferCache assigned %d new buffers", n);
    m_fresh.store(head, std::memory_order_release);
}

// Runs while rendering, so it never allocates. With fewer than Reserve buffers left it raises the
// demand by one for idle to fill; if the exchange fails, a later call can ask again. Returns null
// when both lists are empty.
RealtimeBufferCache::Node* RealtimeBufferCache::take()
{
    if (m_available.load(std::memory_order_relaxed) < Reserve) {
        int demand = m_demand.load(std::memory_order_relaxed);
        if (demand < MaxDemand)
            m_demand.compare_exchange_strong(demand, demand + 1);
    }
    // The fresh list is adopted only once the free list has run out, so the two never need
    // joining.
    if (!m_free)
        m_free = m_fresh.exchange(nullptr, std::memory_order_acq_rel);
    Node* n = m_free;
    if (!n)
        return nullptr;
    m_free = n->nextFree;
    n->nextFree = nullptr;
    m_available.fetch_sub(1, std::memory_order_relaxed);
    return n;
}

// The buffer is not cleared, so its next user finds the old samples in it.
void RealtimeBufferCache::give(Node* node)
{
    if (!node)
        return;
    node->nextFree = m_free;
    m_free = node;
    m_available.fetch_add(1, std::memory_order_relaxed);
}

// --- PhysicalModel ----------------------------------------------------------------------------

PhysicalModel::PhysicalModel(vey::INode* parent, wzStreamInfo* streamInfo) : wzDSP(parent, streamInfo)
{
    installUnitTable(*this, UnitTables::PhysicalModel);
    if (X7Patch* patch = x7PatchOf(parent))
        attachToPatch(&patch->voices());
    if (X7PatchServices* services = x7ServicesOf(parent))
        m_contentCache = services->contentCache();
    for (int i = 0; i < ContentIndex; ++i)
        setParameterValue(i, getParameterValue(i));
}

PhysicalModel::~PhysicalModel()
{
    // Voices go first: they hold buffers from m_cache and point at the sample maps released next.
    releaseAllVoices();
    X7ContentItem::release(m_content.exchange(nullptr));
    X7ContentItem::release(m_retired.exchange(nullptr));
    delete[] m_name;
}

void PhysicalModel::setParameterValue(int index, float value)
{
    wzDSP::setParameterValue(index, value);
    // Reads back what the base class stored rather than trusting the argument. At 0.5 the
    // transpose is 0 semitones; damping runs from 0.1 to 1.
    const float v = getParameterValue(index);
    if (index == 0)
        m_transpose = 48.0f * v - 24.0f;
    else if (index == 1)
        m_damping = 0.1f + 0.9f * v;
    else if (index == 2)
        m_stretch = 0.5f * v;
    ++m_changes;
}

bool PhysicalModel::setStreamInfo(wzStreamInfo* info)
{
    // Rebuilding may delete the buffers and puts them all on the free list, so no voice may still
    // hold one.
    releaseAllVoices();
    wzDSP::setStreamInfo(info);
    const float rate =
        m_streamInfo && m_streamInfo->sampleRate() > 0.0f ? m_streamInfo->sampleRate() : 44100.0f;
    // Room for 50 ms, 2205 samples at 44100 Hz, which bounds the lowest pitch at about 20 Hz.
    m_cache.rebuild(int(rate * 0.05f));
    m_inverseRate = 1.0f / rate;
    for (int i = 0; i < ContentIndex; ++i)
        setParameterValue(i, getParameterValue(i));
    return true;
}

void PhysicalModel::idle()
{
    m_cache.topUp();
    releaseRetired();
}

// Second half of a handshake: process stores the pointer in m_retiredUnused once no voice plays
// the map. Only a match with m_retired lets it be freed here.
void PhysicalModel::releaseRetired()
{
    X7ContentItem* retired = m_retired.load();
    if (retired && m_retiredUnused.load() == retired) {
        m_retired.store(nullptr);
        m_retiredUnused.store(nullptr);
        X7ContentItem::release(retired);
    }
}

bool PhysicalModel::plays(const X7ContentItem* item) const
{
    for (X7Voice* v = voices; v; v = v->nextOfUser)
        if (v->unitData<Voice>()->item == item)
            return true;
    return false;
}

bool PhysicalModel::setChunk(uint32_t id, const void* data, int size)
{
    if (id != uint32_t(ContentIndex))
        return false;
    const char* text = static_cast<const char*>(data);
    // The text need not end in a zero byte; the length is bounded by size and the copy adds the
    // terminator.
    const int length = text && size > 0 ? int(strnlen(text, size_t(size))) : 0;
    if (length == 0)
        return false;
    char* name = new char[size_t(length) + 1];
    std::memcpy(name, text, size_t(length));
    name[length] = 0;
    X7ContentItem* item = content::load(m_contentCache, name, true, false);
    const bool ok = item && installContent(item, name);
    delete[] name;
    return ok;
}

// Takes over the item whether it succeeds or fails, so the caller must not release it. Fails for
// anything but a sample map, for an empty name, or while an earlier map is still retired.
bool PhysicalModel::installContent(X7ContentItem* item, const char* name)
{
    releaseRetired();
    if (!dynamic_cast<SampleMap*>(item) || !name || !*name || m_retired.load()) {
        // A second replacement while the first one still sounds would free it under a voice.
        X7ContentItem::release(item);
        return false;
    }
    const size_t length = std::strlen(name);
    char* copy = new char[length + 1];
    std::memcpy(copy, name, length + 1);
    delete[] m_name;
    m_name = copy;
    m_nameSize = int(length) + 1;
    // New notes use the new map from here on; sounding voices keep reading the old one, which is
    // parked instead of released.
    if (X7ContentItem* old = m_content.exchange(item))
        m_retired.store(old);
    return true;
}

const void* PhysicalModel::getChunk(uint32_t id, int& size)
{
    if (id != uint32_t(ContentIndex) || !m_name || !m_content.load()) {
        size = 0;
        return nullptr;
    }
    // Includes the terminator. The pointer stays valid until the next successful install replaces
    // the name.
    size = m_nameSize;
    return m_name;
}

static void readFrame(const Sample* s, int32_t position, float* out)
{
    if (s->bitDepth == 16) {
        const int16_t* d = s->int16Data() + size_t(position) * size_t(s->channels);
        out[0] = float(d[0]) * (1.0f / 32768.0f);
        out[1] = s->channels > 1 ? float(d[1]) * (1.0f / 32768.0f) : out[0];
    } else {
        const float* d = s->floatData() + size_t(position) * size_t(s->channels);
        out[0] = d[0];
        out[1] = s->channels > 1 ? d[1] : out[0];
    }
}

bool PhysicalModel::processMidi(const X7MidiEvent* event, int)
{
    const uint8_t* e = event->bytes;
    const bool noteOn = (e[0] == 0x90 || e[0] == 0x10) && e[2] > 0;
    if (!noteOn && e[0] != 0x80 && e[0] != 0x90 && e[0] != 0x10)
        return false;
    if (!noteOn) {
        // A third byte of 0x80, above MIDI's data range, picks the faster fade: down to a tenth in
        // about 229 samples instead of about 2301.
        const float factor = e[2] == 0x80 ? 0.99f : 0.999f;
        for (X7Voice* v = voices; v; v = v->nextOfUser)
            if (v->note == e[1] && v->state != X7Voice::Released) {
                v->state = X7Voice::Released;
                v->unitData<Voice>()->amplitudeFactor = factor;
            }
        return true;
    }
    X7ContentItem* item = m_content.load(std::memory_order_acquire);
    auto* map = dynamic_cast<SampleMap*>(item);
    const X7SampleMapEntry* zone = map ? map->lookup(e[1], e[2]) : nullptr;
    const Sample* sample = zone ? dynamic_cast<const Sample*>(zone->item) : nullptr;
    // The data has to cover every frame: 1000 stereo frames of 16 bits need 4000 bytes. The
    // product is taken in 64 bits so that large counts cannot overflow.
    const bool readable =
        sample && sample->data && sample->frames > 0 && (sample->channels == 1 || sample->channels == 2) &&
        (sample->bitDepth == 16 || sample->bitDepth == 32) &&
        int64_t(sample->dataSize) >= int64_t(sample->frames) * sample->channels * (sample->bitDepth / 8);
    if (!zone)
        return true;
    X7Voice* v = allocateVoice(0, nullptr);
    if (!v)
        return true;
    const float rate = 1.0f / m_inverseRate;
    v->note = e[1];
    v->state = X7Voice::Held;
    auto* d = v->unitData<Voice>();
    *d = Voice{};
    d->item = item;
    // Any value other than m_changes will do; it makes process tune the loop before the first
    // sample.
    d->changes = m_changes - 1;
    // Primes the reader: the first advance moves to position 0, with frame 0 as previous and frame
    // 1 as next.
    d->position = -1;
    d->fraction = 1.0f;
    if (readable) {
        d->sample = sample;
        const bool looped =
            sample->loopLength > 0 && sample->loopEnd > 0 && sample->loopEnd <= sample->frames;
        // Capped at loopEnd so that a jump back cannot land before the first frame.
        d->loopLength = looped ? std::min(sample->loopLength, sample->loopEnd) : 0;
        d->end = looped ? sample->loopEnd : sample->frames;
        // Source frames per output sample: 12 semitones up on a 22050 Hz sample at a 44100 Hz
        // output gives 2 x 0.5 = 1.
        d->step = std::exp2((zone->tune + m_transpose) / 12.0f) * sample->sampleRate / rate;
        if (!std::isfinite(d->step) || d->step < 0.0f)
            d->step = 0.0f;
        readFrame(sample, 0, d->previous);
        d->next[0] = d->previous[0];
        d->next[1] = d->previous[1];
    }
    // In cycles per sample, so its inverse in tune is the period in samples.
    d->frequency = 440.0f * std::exp2((float(e[1]) - 69.0f) / 12.0f) * m_inverseRate;
    d->amplitudeFactor = 0.99999f;
    d->noiseScale = 1.0f / 2147483648.0f;
    // Velocity 127 gives 16256 x 0.00002 = 0.325 at unit gain, velocity 1 about 0.0026.
    d->amplitude = (float(e[2]) * float(e[2]) + 127.0f) * zone->gain * 2e-5f;
    return true;
}

void PhysicalModel::tune(Voice& d)
{
    d.changes = m_changes;
    const float f = d.frequency;
    const float period = 1.0f / f;
    // Stretch moves whole samples from the line to the allpass, which delays high partials less
    // than the fundamental and so spreads them sharp.
    const float s = std::floor(period * m_stretch);
    d.damping = m_damping;
    // 1 / damping - 1 is the lowpass's own delay at low frequencies: 1 sample at 0.5, 9 at 0.1.
    const float p = period - (1.0f / d.damping - 1.0f);
    // The loop cannot be longer than its buffer: the lowest keys sound at the buffer's pitch.
    const int D = std::clamp(int(p - 0.5f - s), 1, d.buffer->length - 2);
    d.read = d.write - D;
    if (d.read < 0)
        d.read += d.buffer->length;
    const float t = std::tan(float(M_PI) * f * (p - float(D) - 1.0f));
    const float w = 2.0f * float(M_PI) * f;
    const float denominator = std::sin(w) + t * std::cos(w);
    const float a = std::fabs(denominator) > 1e-9f ? -t / denominator : 0.0f;
    // Below 1 in magnitude the allpass stays stable.
    d.allpassCoefficient = std::isfinite(a) ? std::clamp(a, -0.999f, 0.999f) : 0.0f;
}

void PhysicalModel::advanceReader(Voice& d)
{
    d.fraction += d.step;
    while (d.fraction >= 1.0f && d.sample) {
        d.fraction -= 1.0f;
        d.previous[0] = d.next[0];
        d.previous[1] = d.next[1];
        ++d.position;
        int next = d.position + 1;
        if (next >= d.end) {
            if (d.loopLength > 0) {
                // With end 100 and loop length 40, position 99 and next 100 become 59 and 60.
                d.position -= d.loopLength;
                next -= d.loopLength;
            } else {
                // Played once: the excitation falls silent and the string rings on.
                d.sample = nullptr;
                d.position = 0;
                d.fraction = d.step = 0.0f;
                d.previous[0] = d.previous[1] = d.next[0] = d.next[1] = 0.0f;
                return;
            }
        }
        readFrame(d.sample, std::max(0, next), d.next);
    }
}

void PhysicalModel::process(float**, float** outputs, int frames, int* flags, int offset)
{
    if (outputs && outputs[0] && outputs[1] && frames > 0) {
        float* l = outputs[0] + offset;
        float* r = outputs[1] + offset;
        for (X7Voice* v = voices; v;) {
            X7Voice* next = v->nextOfUser;
            auto& d = *v->unitData<Voice>();
            if (!d.buffer)
                d.buffer = m_cache.take();
            // No buffer is free yet: the voice is skipped, not dropped, and tries again in the
            // next block.
            if (!d.buffer) {
                v = next;
                continue;
            }
            if (d.changes != m_changes)
                tune(d);
            float* line = d.buffer->data;
            const int length = d.buffer->length;
            for (int i = 0; i < frames; ++i) {
                advanceReader(d);
                const float e = d.previous[0] + d.fraction * (d.next[0] - d.previous[0]);
                const float noise = float(m_random.next() >> 1) * d.noiseScale;
                // The small offset keeps the decaying loop clear of denormals.
                const float u = e * (2.0f + noise) + d.gate * line[d.read] + 1e-18f;
                // The line may still hold an earlier voice's samples, so feedback is scaled by the
                // gate, which is fully open once the reader wraps to the start.
                if (++d.read >= length) {
                    d.read = 0;
                    d.gate = 1.0f;
                }
                const float y = d.previousInput + d.allpassCoefficient * (u - d.allpassState);
                d.previousInput = u;
                d.allpassState = y;
                d.lowpass += d.damping * (y - d.lowpass);
                line[d.write] = d.lowpass;
                if (++d.write >= length)
                    d.write = 0;
                // The direct sample is scaled by the amplitude squared, so it stands out more on
                // hard notes and fades faster than the string. The fade acts on the output alone;
                // the loop decays by its own filter.
                const float o = d.amplitude * (d.lowpass + d.amplitude * e);
                l[i] += o;
                r[i] += o;
                d.amplitude *= d.amplitudeFactor;
            }
            if (v->state == X7Voice::Released) {
                v->stealScore = v->priority + d.amplitude;
                // The buffer is given back only after unlinking succeeds; a voice still in the
                // list would go on using it.
                if (d.amplitude <= 1e-6f && unlinkFromUser(v)) {
                    m_cache.give(d.buffer);
                    d.buffer = nullptr;
                    returnVoice(v);
                }
            } else {
                // A held voice scores a full point more than a released one of equal priority and
                // amplitude.
                v->stealScore = v->priority + 1.0f + d.amplitude;
            }
            v = next;
        }
        if (voices && flags)
            *flags &= ~OutputSilent;
    }
    X7ContentItem* retired = m_retired.load(std::memory_order_acquire);
    // Checked after rendering, when voices that ended in this block are already unlinked.
    if (retired && m_retiredUnused.load(std::memory_order_relaxed) != retired && !plays(retired))
        m_retiredUnused.store(retired, std::memory_order_release);
}

void PhysicalModel::detachVoice(X7Voice* voice)
{
    auto* d = voice->unitData<Voice>();
    // give ignores null, so a voice that never got a buffer passes through. Clearing the pointer
    // keeps the same buffer from entering the free list twice.
    m_cache.give(d->buffer);
    d->buffer = nullptr;
    X7VoiceUser::detachVoice(voice);
}

// Only starts a fast fade; process returns the voice once it is quiet.
void PhysicalModel::releaseVoice(X7Voice* voice, float*)
{
    voice->state = X7Voice::Released;
    voice->unitData<Voice>()->amplitudeFactor = 0.99f;
}

void PhysicalModel::releaseAllVoices()
{
    // Buffers are collected while the list can still be walked; the base class call then lets the
    // voices go.
    for (X7Voice* v = voices; v; v = v->nextOfUser) {
        auto* d = v->unitData<Voice>();
        m_cache.give(d->buffer);
        d->buffer = nullptr;
    }
    X7VoiceUser::releaseAllVoices();
}
