/*
 * Implements counted content items, the sample maps and samples built on them, and the records
 * chained to a sample. release and retain work in two ways: a listed item is counted under its
 * cache's lock and left for the cache to delete, an unlisted one is deleted at its last release. A
 * map owns its entries and one reference for each; a sample acts as a map with a single entry,
 * itself.
 */
#include "dsp/content/X7ContentItem.h"

#include "dsp/content/SampleAnalysis.h"
#include "dsp/content/X7ContentCache.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace {

char* copyText(const char* text)
{
    const size_t n = text ? std::strlen(text) : 0;
    char* copy = new char[n + 1];
    if (n)
        std::memcpy(copy, text, n);
    copy[n] = 0;
    return copy;
}

uint32_t swap32(uint32_t v)
{
    return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
}

float floatAt(const uint8_t* p, bool swap)
{
    uint32_t bits;
    std::memcpy(&bits, p, 4);
    if (swap)
        bits = swap32(bits);
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

} // namespace

X7ContentItem::X7ContentItem(const char* path)
{
    setPath(path);
}

X7ContentItem::~X7ContentItem()
{
    delete[] m_path;
    delete[] data;
}

void X7ContentItem::setPath(const char* path)
{
    // Copied before the old path is freed, so the argument may be the item's own path.
    char* copy = copyText(path);
    for (char* c = copy; *c; ++c)
        if (*c == '\\')
            *c = '/';
    delete[] m_path;
    m_path = copy;
}

void X7ContentItem::setData(uint8_t* bytes, int32_t size)
{
    // The item takes over the buffer and frees it with delete[], so it must come from new[] and
    // not be the one already held.
    delete[] data;
    data = bytes;
    dataSize = bytes ? size : 0;
}

void X7ContentItem::release(X7ContentItem* item)
{
    if (!item)
        return;
    if (X7ContentCache* owner = item->cache) {
        // The maintenance step ages the same counts on its own thread.
        std::lock_guard<std::recursive_mutex> lock(owner->mutex());
        // Reaching 0 deletes nothing here; it tells the cache to start aging. The lock is
        // recursive because idle drains its queue into this method while holding it.
        if (--item->refCount <= 0)
            owner->noteReleased();
        return;
    }
    if (--item->refCount <= 0)
        delete item;
}

void X7ContentItem::retain()
{
    if (X7ContentCache* owner = cache) {
        std::lock_guard<std::recursive_mutex> lock(owner->mutex());
        ++refCount;
        return;
    }
    ++refCount;
}

SampleMap::~SampleMap()
{
    for (X7SampleMapEntry* e = m_entries; e;) {
        X7SampleMapEntry* following = e->next;
        X7ContentItem::release(e->item);
        delete e;
        e = following;
    }
}

const X7SampleMapEntry* SampleMap::lookup(int note, int velocity) const
{
    // Both ends of each range are inclusive. Where ranges overlap the earliest entry in the list
    // wins, and a gap gives null.
    for (const X7SampleMapEntry* e = m_entries; e; e = e->next)
        if (note >= e->lowKey && note <= e->highKey && velocity >= e->lowVelocity &&
            velocity <= e->highVelocity)
            return e;
    return nullptr;
}

void SampleMap::insertEntry(X7SampleMapEntry* entry)
{
    // Key 60 with velocity 64 sorts at 60 * 128 + 64 = 7744. Velocities have to stay below 128 or
    // they would run into the next key.
    const int key = entry->lowKey * 128 + entry->lowVelocity;
    X7SampleMapEntry** slot = &m_entries;
    // Passing equal positions puts a new entry behind those already there.
    while (*slot && (*slot)->lowKey * 128 + (*slot)->lowVelocity <= key)
        slot = &(*slot)->next;
    entry->next = *slot;
    *slot = entry;
}

int SampleMap::entryCount() const
{
    int n = 0;
    for (const X7SampleMapEntry* e = m_entries; e; e = e->next)
        ++n;
    return n;
}

Sample::Metadata::~Metadata()
{
    // Deletes the whole rest of the chain, so a record taken out alone needs its next cleared
    // first.
    delete next;
}

const uint8_t* Sample::Metadata::getRecord(uint32_t& tagOut, int32_t& sizeOut) const
{
    tagOut = tag;
    sizeOut = 0;
    return nullptr;
}

Sample::Sample(const char* path) : SampleMap(path)
{
    isSample = true;
    // No reference is taken for this entry, and it isn't in the map's list, so the base destructor
    // doesn't release it.
    m_ownEntry.item = this;
}

Sample::~Sample()
{
    delete metadata;
}

const X7SampleMapEntry* Sample::lookup(int, int) const
{
    return &m_ownEntry;
}

Sample::Metadata* Sample::findMetadata(uint32_t wanted) const
{
    for (Metadata* m = metadata; m; m = m->next)
        if (m->tag == wanted)
            return m;
    return nullptr;
}

void Sample::addMetadata(uint32_t recordTag, int32_t size, const uint8_t* bytes, bool swap)
{
    if (!bytes || size <= 0)
        return;
    if (recordTag == x7Tag("B3ta")) {
        // Four bytes hold just a tempo, which fills in an unknown one but doesn't replace a value
        // already set.
        if (size == 4) {
            if (tempo == 0.0f)
                tempo = floatAt(bytes, swap);
            return;
        }
        if (size <= BeatAnalysis::EntryBytes || size % BeatAnalysis::EntryBytes || findMetadata(recordTag))
            return;
        auto* record = new BeatAnalysis(metadata, bytes, size);
        if (record->tempo > 10.0f && record->tempo < 1000.0f && size / BeatAnalysis::EntryBytes >= 2) {
            metadata = record;
        } else {
            // The rejected record already points at the sample's chain, and deleting it with that
            // link would take the existing records along.
            record->next = nullptr;
            delete record;
        }
    } else if (recordTag == x7Tag("PitA")) {
        // The number of 8-byte entries must match the frame count, so frames has to be set before
        // this record is added.
        if (findMetadata(recordTag) || size / 8 != frames / PitchAnalysis::Hop + 2 || size % 8)
            return;
        metadata = new PitchAnalysis(metadata, bytes, size, swap);
    }
}

void Sample::describe(char*& slot) const
{
    char text[100];
    // The duration includes frames not loaded, while the count in brackets doesn't: 44100 loaded
    // and 88200 not loaded at 44100 Hz read as 3.0 sec (44100 frames).
    const double seconds =
        sampleRate > 0 ? (double(framesNotLoaded) + double(frames)) / double(sampleRate) : 0.0;
    int n = std::snprintf(text, sizeof text, "%d bit, %d channel, %d Hz, %.1f sec (%d frames)",
                          int(declaredBitDepth), int(channels), int(std::lround(sampleRate)), seconds,
                          int(frames));
    // snprintf returns the length it wanted, so n below the buffer size means there was no cut and
    // the tempo can follow at n.
    if (tempo > 0 && n > 0 && n < int(sizeof text))
        std::snprintf(text + n, sizeof text - size_t(n), ", %.1f bpm", double(tempo));
    delete[] slot;
    slot = copyText(text);
}

// A null path is stored as an empty string, but a null text stays null.
X7ContentReference::X7ContentReference(const char* p, const char* t, X7ContentReference* following)
    : path(copyText(p)), text(t ? copyText(t) : nullptr), next(following)
{
}

// next is not deleted, so the holder of the list has to walk it.
X7ContentReference::~X7ContentReference()
{
    delete[] path;
    delete[] text;
}
