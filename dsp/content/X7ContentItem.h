#pragma once

#include "dsp/units/X7MidiPart.h"

#include <cstdint>
#include <vector>

class X7ContentCache;

// One file a patch needs besides its own text, held in memory with a reference count. Items
// loaded with sharing stay listed in their cache and age there once nobody holds them, so a
// unit that reloads the same file shortly after finds it still there.
class X7ContentItem
{
public:
    // Back-slashes of the path become slashes.
    explicit X7ContentItem(const char* path);
    virtual ~X7ContentItem();
    X7ContentItem(const X7ContentItem&) = delete;
    X7ContentItem& operator=(const X7ContentItem&) = delete;

    // Drops one reference. An item of a cache stays listed and ages (the cache's maintenance
    // unloads it); any other item is deleted at 0. Never on the audio thread: hand the item to
    // the cache's release queue there.
    static void release(X7ContentItem* item);
    void retain();

    const char* path() const { return m_path; }
    void setPath(const char* path);
    // Takes the buffer (new[]).
    void setData(uint8_t* data, int32_t size);

    uint8_t* data = nullptr;
    int32_t dataSize = 0;
    bool isSample = false;
    X7ContentItem* next = nullptr;
    X7ContentCache* cache = nullptr;
    int32_t refCount = 1;
    bool notAnnounced = false;

private:
    char* m_path = nullptr;
};

// What an instrument plays for one note and velocity.
struct X7SampleMapEntry
{
    X7ContentItem* item = nullptr;
    // 0: the pitch does not follow the key.
    int32_t rootKey = 60;
    float tune = 0.0f;
    float gain = 1.0f;
    int32_t reserved = 0;
    uint8_t lowKey = 0, highKey = 127, lowVelocity = 0, highVelocity = 127;
    X7SampleMapEntry* next = nullptr;
};

class SampleMap : public X7ContentItem
{
public:
    using X7ContentItem::X7ContentItem;
    // Releases the item of every entry.
    ~SampleMap() override;
    // The first entry whose ranges hold note and velocity, or null.
    virtual const X7SampleMapEntry* lookup(int note, int velocity) const;
    // Links an entry by low key, then low velocity, behind the entries of the same position;
    // the map owns it and one reference to its item.
    void insertEntry(X7SampleMapEntry* entry);
    const X7SampleMapEntry* entries() const { return m_entries; }
    int entryCount() const;

private:
    X7SampleMapEntry* m_entries = nullptr;
};

// Audio in one of the engine's two sample formats: int16 (bit depth 16) or float (32).
class Sample : public SampleMap
{
public:
    // An analysis record kept on the sample; the head of the list owns the rest.
    class Metadata
    {
    public:
        Metadata(uint32_t tag, Metadata* next) : tag(tag), next(next) {}
        virtual ~Metadata();
        Metadata(const Metadata&) = delete;
        Metadata& operator=(const Metadata&) = delete;
        // The record as it is stored in a sample file.
        virtual const uint8_t* getRecord(uint32_t& tagOut, int32_t& sizeOut) const;

        uint32_t tag;
        Metadata* next;
    };

    struct Marker
    {
        int32_t frame;
        float beat;
    };

    explicit Sample(const char* path);
    ~Sample() override;

    const X7SampleMapEntry* lookup(int note, int velocity) const override;

    Metadata* findMetadata(uint32_t tag) const;
    // Restores an analysis record; wrongly sized records are refused. The swap flag marks
    // records written big-endian.
    void addMetadata(uint32_t tag, int32_t size, const uint8_t* bytes, bool swap);
    // "24 bit, 2 channel, 48000 Hz, 2.0 sec (96000 frames), 120.0 bpm"; replaces the text in
    // the slot (new[]).
    void describe(char*& slot) const;

    const int16_t* int16Data() const { return reinterpret_cast<const int16_t*>(data); }
    const float* floatData() const { return reinterpret_cast<const float*>(data); }

    float sampleRate = 44100.0f;
    int32_t channels = 0;
    int32_t frames = 0;
    int8_t bitDepth = 0;
    uint8_t declaredBitDepth = 0;
    int32_t framesNotLoaded = 0;
    int32_t loopEnd = 0;
    int32_t loopLength = 0;
    float loopFraction = 0.0f;
    int32_t reserved = 0;
    int32_t rootKey = 60;
    float fineTune = 0.0f;
    float tempo = 0.0f;
    int32_t markerCount = 0;
    // markerCount + 1 entries; the last is {frames, beats}.
    std::vector<Marker> markers;
    int32_t minfFlag = 0;
    std::vector<uint8_t> analysisChunk;
    Metadata* metadata = nullptr;

private:
    X7SampleMapEntry m_ownEntry;
};

class ProToolsRegion : public Sample
{
public:
    using Sample::Sample;
};

class SampleREX : public Sample
{
public:
    using Sample::Sample;
    char message[64] = {};
};

// Names the content a unit uses, in answer to the state queries 'X7ls' and 'X7ms'.
struct X7ContentReference
{
    // Both texts are copied; text may be null.
    X7ContentReference(const char* path, const char* text, X7ContentReference* next);
    ~X7ContentReference();
    X7ContentReference(const X7ContentReference&) = delete;
    X7ContentReference& operator=(const X7ContentReference&) = delete;

    char* path;
    char* text;
    X7ContentReference* next;
};
