/*
 * Plays sample content per note, and swaps that content from the control side while voices still
 * read the old one. installContent exchanges the current item atomically and parks the replaced
 * one in a pending slot. The audio side checks the slots at the start of each block and gives up
 * an item only when no voice refers to it. noteOn picks the zone, derives the pitch and primes a
 * Reader; process then steps that reader, interpolates, filters and adds into the outputs. Each
 * voice holds a plain item pointer without a reference of its own, so the pending slots are what
 * keep its sample alive.
 */
#include "dsp/units/instruments/Sampler.h"

#include "dsp/content/ContentLoading.h"
#include "dsp/content/X7ContentItem.h"
#include "dsp/tables/UnitTables.h"
#include "dsp/units/X7PatchServices.h"
#include "dsp/units/voices/NoteEvent.h"

#include <dsp/framework/wzStreamInfo.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// The natural logarithm of 2 divided by 12, which turns semitones into the log-frequency units
// used for pitch.
constexpr float Ln2Over12 = 0.057762265f;

// Writes two values whatever the channel count, copying a mono frame to both. 16-bit data is
// scaled so that -32768 becomes -1. The caller keeps position inside the sample; nothing is
// checked here.
void readFrame(const Sample* s, int32_t position, float* out)
{
    const int ch = s->channels;
    if (s->bitDepth == 16) {
        const int16_t* d = s->int16Data() + size_t(position) * size_t(ch);
        out[0] = float(d[0]) * (1.0f / 32768.0f);
        out[1] = ch > 1 ? float(d[1]) * (1.0f / 32768.0f) : out[0];
    } else {
        const float* d = s->floatData() + size_t(position) * size_t(ch);
        out[0] = d[0];
        out[1] = ch > 1 ? d[1] : out[0];
    }
}

// Rejects a sample whose data is shorter than its header claims, since readFrame trusts the frame
// count. 1000 stereo 16-bit frames need 1000 * 2 * 2 = 4000 bytes. The product is taken in 64 bits
// so that it cannot overflow for long samples.
bool playable(const Sample* s)
{
    return s && s->data && s->frames > 0 && (s->channels == 1 || s->channels == 2) &&
           (s->bitDepth == 16 || s->bitDepth == 32) &&
           int64_t(s->dataSize) >= int64_t(s->frames) * s->channels * (s->bitDepth / 8);
}

} // namespace

Sampler::Sampler(vey::INode* parent, wzStreamInfo* streamInfo)
    : X7Synth(parent, streamInfo, UnitTables::Sampler)
{
    if (X7PatchServices* services = x7ServicesOf(parent))
        m_cache = services->contentCache();
    // Runs the stored values through this class's setter to fill m_detune; a virtual call made in
    // the base constructor could not have reached it.
    for (int i = 0; i < OwnRowsBefore; ++i)
        setParameterValue(i, getParameterValue(i));
}

Sampler::~Sampler()
{
    // Voices go first because they point into the items released below.
    releaseAllVoices();
    if (X7ContentItem* item = m_content.exchange(nullptr))
        X7ContentItem::release(item);
    for (Pending& p : m_pending) {
        if (X7ContentItem* item = p.item.exchange(nullptr))
            X7ContentItem::release(item);
        // A node still here was never pushed to the release queue, so this unit owns it; a pushed
        // one has been set to null.
        delete p.node;
    }
    delete[] m_name;
}

void Sampler::setParameterValue(int index, float value)
{
    X7Synth::setParameterValue(index, value);
    if (index == 0)
        m_detune = getParameterValue(0);
}

bool Sampler::setStreamInfo(wzStreamInfo* info)
{
    X7Synth::setStreamInfo(info);
    for (int i = 0; i < OwnRowsBefore; ++i)
        setParameterValue(i, getParameterValue(i));
    return true;
}

// Walks the voice list, which the audio side uses, to see whether an item is still referred to.
bool Sampler::plays(const X7ContentItem* item) const
{
    for (X7Voice* v = voices; v; v = v->nextOfUser)
        if (v->unitData<Voice>()->item == item)
            return true;
    return false;
}

// Counts items still waiting for a voice to end; those marked done only await the control side and
// are left out.
int Sampler::pendingReleases() const
{
    int n = 0;
    for (const Pending& p : m_pending)
        n += p.item.load(std::memory_order_acquire) != nullptr && !p.done.load(std::memory_order_acquire);
    return n;
}

bool Sampler::setChunk(uint32_t id, const void* data, int size)
{
    if (id != uint32_t(ContentIndex))
        return X7Synth::setChunk(id, data, size);
    const char* text = static_cast<const char*>(data);
    const int length = text && size > 0 ? int(strnlen(text, size_t(size))) : 0;
    if (length == 0)
        return false;
    // Setting the current name again succeeds without loading or disturbing anything.
    if (m_name && int(std::strlen(m_name)) == length && std::memcmp(m_name, text, size_t(length)) == 0)
        return true;
    char* name = new char[size_t(length) + 1];
    std::memcpy(name, text, size_t(length));
    name[length] = 0;
    X7ContentItem* item = content::load(m_cache, name, true, false);
    // installContent consumes the loaded reference whether it succeeds or not, so there is nothing
    // to release here.
    const bool ok = item && installContent(item, name);
    delete[] name;
    return ok;
}

bool Sampler::installContent(X7ContentItem* item, const char* name)
{
    if (!item || !name || !*name) {
        X7ContentItem::release(item);
        return false;
    }
    // Items the audio side has finished with, when the unit has no cache to hand them to.
    for (Pending& p : m_pending)
        if (p.done.load(std::memory_order_acquire)) {
            // The item is cleared before the done flag. In the other order the audio side could
            // find a released item not marked done and process it a second time.
            X7ContentItem::release(p.item.exchange(nullptr));
            p.done.store(false, std::memory_order_release);
        }
    Pending* slot = nullptr;
    for (Pending& p : m_pending)
        if (!p.item.load(std::memory_order_acquire)) {
            slot = &p;
            break;
        }
    // A slot is needed only when there is content to replace. With all eight slots taken, the new
    // item is refused and the current content and name stay.
    if (!slot && content()) {
        // Every replaced item still sounds: taking another would free one under a voice.
        X7ContentItem::release(item);
        return false;
    }

    const size_t length = std::strlen(name);
    char* copy = new char[length + 1];
    std::memcpy(copy, name, length + 1);
    delete[] m_name;
    m_name = copy;
    m_nameSize = int(length) + 1;

    X7ContentItem* old = m_content.exchange(item, std::memory_order_acq_rel);
    if (old) {
        // The node is allocated here so that the audio side can queue the item without allocating.
        // It must be written before the item is stored, because that release store publishes the
        // slot.
        if (m_cache)
            slot->node = X7ContentReleaseQueue::makeNode(old);
        slot->item.store(old, std::memory_order_release);
    }
    return true;
}

const void* Sampler::getChunk(uint32_t id, int& size)
{
    if (id != uint32_t(ContentIndex))
        return X7Synth::getChunk(id, size);
    if (!m_name || !content()) {
        size = 0;
        return nullptr;
    }
    // The size includes the terminating zero. The pointer is valid until the next successful
    // installContent, which deletes the name.
    size = m_nameSize;
    return m_name;
}

void Sampler::releasePending()
{
    // One item a block, once no voice of this unit plays it: handed to the cache's queue, or
    // without a cache marked done for the control side to release.
    for (Pending& p : m_pending) {
        X7ContentItem* item = p.item.load(std::memory_order_acquire);
        if (!item || p.done.load(std::memory_order_acquire) || plays(item))
            continue;
        if (m_cache && p.node) {
            m_cache->releaseQueue().push(p.node);
            // The node is cleared before the item, since a null item tells the control side that
            // the slot is free to be filled again.
            p.node = nullptr;
            p.item.store(nullptr, std::memory_order_release);
        } else {
            p.done.store(true, std::memory_order_release);
        }
        return;
    }
}

X7Voice* Sampler::noteOn(const uint8_t* e, bool glide)
{
    X7ContentItem* item = content();
    auto* map = dynamic_cast<SampleMap*>(item);
    if (!map)
        return nullptr;
    X7Voice* v = allocateVoice(0, nullptr);
    if (!v)
        return nullptr;
    VoiceCore& core = startVoice(v, e, glide);
    auto* d = v->unitData<Voice>();
    // Voice data may hold a previous note's values, and a note with no playable zone returns early
    // below. Clearing here leaves such a voice with no item and no sample, so it renders silence.
    d->item = nullptr;
    d->reader = Reader{};
    std::memset(d->filter, 0, sizeof d->filter);
    d->lastTap = 0.0f;
    core.detuneBase = core.detune = m_detune;
    d->coefficient = d->feedback = 0.0f;
    const int key = std::min(127, std::max(0, int(e[1]) + NoteEvent::transpose(e)));
    const X7SampleMapEntry* zone = map->lookup(key, e[2]);
    const Sample* sample = zone ? dynamic_cast<const Sample*>(zone->item) : nullptr;
    if (!playable(sample))
        return v;
    d->item = item;
    // A plain sample's own zone carries the sample's root key.
    const int rootKey = zone->item == map && sample->rootKey > 0 ? sample->rootKey : zone->rootKey;
    const int root = rootKey < 1 ? 60 : rootKey;
    // The unit's pitch counts from note 60; the zone moves it to the sample's root and tune.
    core.baseLog = std::log(sample->sampleRate / sampleRate()) + (float(60 - root) + zone->tune) * Ln2Over12;
    core.increment = std::exp(core.pitchLog + core.baseLog);
    Reader& r = d->reader;
    r.sample = sample;
    // Starts one step before frame 0. With an increment of 1 the first output sample steps twice:
    // previous holds frame 0, current frame 1 and the fraction is 0, so frame 0 is heard first.
    r.position = -1;
    r.fraction = 1.0f;
    // A loop that ends past the data is ignored. The length is limited to loopEnd so that jumping
    // back never gives a negative position.
    r.loopLength = sample->loopLength > 0 && sample->loopEnd > 0 && sample->loopEnd <= sample->frames
                       ? std::min(sample->loopLength, sample->loopEnd)
                       : 0;
    r.end = r.loopLength > 0 ? sample->loopEnd : sample->frames;
    readFrame(sample, 0, r.current);
    r.previous[0] = r.current[0];
    r.previous[1] = r.current[1];
    r.moving = true;
    return v;
}

void Sampler::process(float**, float** outputs, int frames, int* flags, int offset)
{
    releasePending();
    blockUpdate(frames);
    float* outL = outputs[0] + offset;
    float* outR = outputs[1] + offset;
    for (X7Voice* v = voices; v;) {
        X7Voice* next = v->nextOfUser;
        auto* d = v->unitData<Voice>();
        VoiceCore& c = d->core;
        int first = 0;
        // A delay beyond this block is only counted down. A delay of 100 with 64-frame blocks
        // leaves 36, and the note starts at frame 36 of the next block.
        if (c.delay >= frames) {
            c.delay -= frames;
            v = next;
            continue;
        }
        first = c.delay;
        c.delay = 0;
        if (c.seenChange != changeCounter())
            c.detuneBase = m_detune;
        Reader& r = d->reader;
        float tapSum = 0.0f;
        for (int i = first; i < frames; ++i) {
            if (voiceFrame(c))
                Ladder::coefficients(c.cutoff, c.resonance, d->coefficient, d->feedback);
            float in[2] = {0.0f, 0.0f};
            if (r.sample) {
                if (r.moving) {
                    r.fraction += c.increment;
                    // Several frames may be passed in one output sample at high pitches; each goes
                    // through previous and current so that both stay adjacent.
                    while (r.fraction >= 1.0f) {
                        r.fraction -= 1.0f;
                        if (++r.position >= r.end) {
                            if (r.loopLength > 0) {
                                // With loopEnd 1000 and loopLength 400, reaching position 1000
                                // continues at 600.
                                r.position -= r.loopLength;
                            } else {
                                r.position = 0;
                                r.fraction = 0.0f;
                                r.moving = false;
                                r.previous[0] = r.previous[1] = 0.0f;
                                r.current[0] = r.current[1] = 0.0f;
                                if (r.sample->channels == 1) {
                                    readFrame(r.sample, 0, r.current);
                                    r.previous[0] = r.previous[1] = r.current[0];
                                }
                                // Leaves before the shift and read below, which would overwrite
                                // the resting values just set.
                                break;
                            }
                        }
                        r.previous[0] = r.current[0];
                        r.previous[1] = r.current[1];
                        readFrame(r.sample, r.position, r.current);
                    }
                }
                in[0] = r.previous[0] + r.fraction * (r.current[0] - r.previous[0]);
                in[1] = r.previous[1] + r.fraction * (r.current[1] - r.previous[1]);
            }
            // The tiny constant keeps the filter state from decaying into denormal floats, which
            // are slow on many processors.
            const float tap[2] = {d->filter[0].run(in[0] + 1e-8f, d->coefficient, d->feedback),
                                  d->filter[1].run(in[1] + 1e-8f, d->coefficient, d->feedback)};
            outL[i] += c.leftGain * tap[0];
            outR[i] += c.rightGain * tap[1];
            c.leftGain += c.leftStep;
            c.rightGain += c.rightStep;
            tapSum = std::fabs(tap[0]) + std::fabs(tap[1]);
        }
        d->lastTap = tapSum;
        // After the sample ends the voice goes on until the last filtered frame drops below 1e-6,
        // so that the filter can ring out. The threshold lies well above the 1e-8 constant added
        // to the input.
        finishVoice(v, r.moving || tapSum >= 1e-6f);
        v = next;
    }
    if (voices && flags)
        *flags &= ~OutputSilent;
}
